// A change counter with listeners: views subscribe and re-read on each change.
export interface ChangeSignal {
  subscribe(listener: () => void): () => void;
  version(): number;
  notify(): void;
}

export function changeSignal(): ChangeSignal {
  const listeners = new Set<() => void>();
  let count = 0;
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    version: () => count,
    notify() {
      count++;
      for (const l of [...listeners]) l();
    },
  };
}
