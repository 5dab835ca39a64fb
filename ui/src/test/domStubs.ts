// What jsdom lacks and the views expect: a resize observer that never reports,
// so views measured by one keep their first layout in tests.
export function stubResizeObserver(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
