// A yes-or-no value that views subscribe to, such as whether a full-window
// view is shown.

export interface ShownFlag {
  get(): boolean;
  set(value: boolean): void;
  subscribe(listener: () => void): () => void;
}

export function createShownFlag(onChange?: (value: boolean) => void): ShownFlag {
  let value = false;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      if (value === next) return;
      value = next;
      for (const l of [...listeners]) l();
      onChange?.(next);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
