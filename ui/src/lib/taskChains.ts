// Ordered task chains by key: a task starts once the previous task of its
// key has settled, whatever its outcome, and its caller gets the task's own
// result or failure. Tasks of different keys run side by side. A key's tail
// never rejects and leaves the table when it drains.

const settled = (): void => undefined;

function startNow<T>(task: () => Promise<T>): Promise<T> {
  try {
    return Promise.resolve(task());
  } catch (error) {
    return Promise.reject(error);
  }
}

export class KeyedTaskChains {
  private readonly tails = new Map<string, Promise<void>>();

  /** `onDrain` runs when a key's last task has settled and nothing followed it. */
  constructor(private readonly onDrain?: (key: string) => void) {}

  run<T>(key: string, task: () => Promise<T>): Promise<T> {
    const previous = this.tails.get(key);
    // With nothing queued the task starts at once.
    const result = previous ? previous.then(task) : startNow(task);
    const tail = result.then(settled, settled);
    this.tails.set(key, tail);
    void tail.then(() => {
      if (this.tails.get(key) !== tail) return;
      this.tails.delete(key);
      this.onDrain?.(key);
    });
    return result;
  }

  /** Settles when every task queued under the key so far has settled. */
  pending(key: string): Promise<void> {
    return this.tails.get(key) ?? Promise.resolve();
  }

  has(key: string): boolean {
    return this.tails.has(key);
  }

  /** Settles when every chain that exists now has settled. */
  async settleAll(): Promise<void> {
    await Promise.all([...this.tails.values()]);
  }

  clear(): void {
    this.tails.clear();
  }
}
