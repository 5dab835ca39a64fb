// De-duplication of the phone's commands by command id: a repeat with the
// same input waits for the first run's outcome, a repeat with other input is
// refused, and the oldest entry goes once the cache is full.

export const REUSED_COMMAND_ID = "Command ID was already used with different input";

interface Entry {
  signature: string;
  outcome: Promise<unknown>;
}

export interface CommandCacheOptions {
  limit: number;
  /** Whether a failed run leaves the cache, so a retry runs again. */
  forgetFailures: boolean;
}

export class CommandCache {
  private entries = new Map<string, Entry>();
  constructor(private readonly options: CommandCacheOptions) {}

  run<T>(commandId: string, signature: string, start: () => Promise<T>): Promise<T> {
    const hit = this.entries.get(commandId);
    if (hit) {
      if (hit.signature !== signature) return Promise.reject(new Error(REUSED_COMMAND_ID));
      return hit.outcome as Promise<T>;
    }
    while (this.entries.size >= this.options.limit) this.entries.delete(this.entries.keys().next().value as string);
    const outcome = Promise.resolve().then(start);
    const entry: Entry = { signature, outcome };
    this.entries.set(commandId, entry);
    if (this.options.forgetFailures)
      outcome.catch(() => {
        if (this.entries.get(commandId) === entry) this.entries.delete(commandId);
      });
    else outcome.catch(() => undefined);
    return outcome;
  }

  get size(): number {
    return this.entries.size;
  }
}

export const PENDING = Symbol("pending");

/** The outcome, or PENDING when it is not ready within `ms`. */
export function within<T>(outcome: Promise<T>, ms: number): Promise<T | typeof PENDING> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<typeof PENDING>((resolve) => {
    timer = setTimeout(() => resolve(PENDING), ms);
  });
  return Promise.race([outcome, late]).finally(() => clearTimeout(timer));
}
