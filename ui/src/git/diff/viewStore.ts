// The small external store every git view keeps its state in: React reads it
// through useSyncExternalStore, a patch replaces the state and tells readers.

export class ViewStore<S extends object> {
  private listeners = new Set<() => void>();

  constructor(protected state: S) {}

  get = (): S => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  protected set(patch: Partial<S>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
