// What the three tracker clients share: the hidden lists in local storage,
// the visible-ids rule and the thread requests that callers asking at the
// same time share.

export function readHiddenIds(key: string): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? "null");
    return Array.isArray(parsed) ? parsed.filter((v): v is string => typeof v === "string" && v !== "") : [];
  } catch {
    return [];
  }
}

export function writeHiddenIds(key: string, ids: readonly string[], changeEvent: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(ids));
  } catch {
    // storage full or refused: the change is still signalled
  }
  window.dispatchEvent(new Event(changeEvent));
}

/** Null (no filter) when nothing listed is hidden; else the ids still shown, maybe none. */
export function visibleIds(listed: readonly { id: string }[], hidden: readonly string[]): string[] | null {
  if (hidden.length === 0) return null;
  const hiddenSet = new Set(hidden);
  const shown = listed.filter((t) => !hiddenSet.has(t.id));
  return shown.length === listed.length ? null : shown.map((t) => t.id);
}

/** The cached answers and pending requests of one kind of fetch, by item key. */
export class FetchCache<T> {
  readonly cached = new Map<string, T>();
  readonly pending = new Map<string, Promise<T>>();

  /** Shares a pending request for the key; `store` decides whether an answer is cached. */
  fetch(key: string, run: () => Promise<T>, options: { force?: boolean; share?: boolean; store?: () => boolean } = {}): Promise<T> {
    if (options.force) this.drop(key);
    const share = options.share ?? true;
    const running = share ? this.pending.get(key) : undefined;
    if (running) return running;
    const request: Promise<T> = run().then((answer) => {
      if ((options.store ?? (() => !share || this.pending.get(key) === request))()) this.cached.set(key, answer);
      return answer;
    });
    if (share) {
      this.pending.set(key, request);
      const settle = () => {
        if (this.pending.get(key) === request) this.pending.delete(key);
      };
      request.then(settle, settle);
    }
    return request;
  }

  get(key: string): T | null {
    return this.cached.get(key) ?? null;
  }

  drop(key: string): void {
    this.cached.delete(key);
    this.pending.delete(key);
  }

  clear(): void {
    this.cached.clear();
    this.pending.clear();
  }
}

/** An error's message, or the rejection as text. */
export const failureText = (e: unknown): string => (e instanceof Error ? e.message : String(e));
