// When the workspace is written: the snapshot 250 ms after the last change
// (an identical text is not written again), idle sessions in a batch 650 ms
// after the last change and urgent ones at once, and the in-flight list only
// when its ids change. Background write errors are ignored.

import { resumeListKey, shouldStoreResumeList, type ResumeEntry } from "../shell";
import type { Session } from "../workspace";

export const SNAPSHOT_DELAY_MS = 250;
export const SESSION_BATCH_MS = 650;

export interface SnapshotAutosave {
  /** Schedules a write of this text unless it equals the last one scheduled. */
  schedule(text: string): void;
  /** Cancels a pending write. */
  cancel(): void;
}

export function createSnapshotAutosave(write: (text: string) => Promise<unknown>, delay = SNAPSHOT_DELAY_MS): SnapshotAutosave {
  let last: string | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    schedule(text) {
      if (text === last) return;
      last = text;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void write(text).catch(() => undefined);
      }, delay);
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}

export interface SessionPersistence {
  /**
   * Looks at the sessions after a change of the store. With `restored`, the
   * sessions are the ones the window restored from the store and count as
   * written; otherwise a session seen for the first time is written in the
   * next batch unless it was read from the store.
   */
  observe(sessions: readonly Session[], shown: ReadonlySet<string>, restored?: boolean): void;
  /** Writes every queued session now. */
  flush(): Promise<void>;
  dispose(): void;
}

interface Seen {
  session: Session;
  providerSessionId?: string;
  lastUserBlockId?: string;
  queue: unknown;
}

function lastUserBlockId(s: Session): string | undefined {
  for (let i = s.blocks.length - 1; i >= 0; i--) if (s.blocks[i].role === "user") return s.blocks[i].id;
  return undefined;
}

export interface SessionPersistenceOptions {
  write: (s: Session) => Promise<boolean>;
  key: (s: Session) => string;
  persistable: (s: Session) => boolean;
  /** Sessions being removed or changing working copy are never written. */
  held?: (id: string) => boolean;
  /** Whether the window read this session from the store (what it holds needs no write). */
  stored?: (id: string) => boolean;
  delay?: number;
}

export function createSessionPersistence(options: SessionPersistenceOptions): SessionPersistence {
  const delay = options.delay ?? SESSION_BATCH_MS;
  const seen = new Map<string, Seen>();
  const written = new Map<string, string>();
  const queued = new Map<string, Session>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  const held = options.held ?? (() => false);
  const stored = options.stored ?? (() => false);

  const writeOne = async (s: Session): Promise<void> => {
    if (held(s.id) || !options.persistable(s)) return;
    const key = options.key(s);
    if (written.get(s.id) === key) return;
    try {
      if (await options.write(s)) written.set(s.id, key);
    } catch {
      // A later change writes it again.
    }
  };

  const flush = async (): Promise<void> => {
    if (timer) clearTimeout(timer);
    timer = null;
    const batch = [...queued.values()];
    queued.clear();
    await Promise.all(batch.filter((s) => !s.busy).map(writeOne));
  };

  const enqueue = (s: Session): void => {
    queued.set(s.id, s);
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => void flush(), delay);
  };

  return {
    observe(sessions, shown, restored = false) {
      const live = new Set<string>();
      for (const s of sessions) {
        live.add(s.id);
        if (held(s.id)) continue;
        const before = seen.get(s.id);
        if (before && before.session === s) continue;
        const now: Seen = { session: s, providerSessionId: s.providerSessionId, lastUserBlockId: lastUserBlockId(s), queue: s.queuedMessages };
        seen.set(s.id, now);
        if (!before) {
          // First sight: a session read from the store is written when it
          // changes, not now; one that appeared otherwise (imported,
          // branched, handed off) has never been written and goes in the batch.
          if (restored || stored(s.id)) written.set(s.id, options.key(s));
          else if (!s.busy || !shown.has(s.id)) enqueue(s);
          continue;
        }
        const bound = !!now.providerSessionId && now.providerSessionId !== before.providerSessionId;
        const turned = !!now.lastUserBlockId && now.lastUserBlockId !== before.lastUserBlockId;
        const queueChanged = now.queue !== before.queue;
        // The end of a turn is written at once: the answer must outlive a quit right after it.
        const settled = !!before.session.busy && !s.busy;
        if (bound || turned || queueChanged || settled) {
          queued.delete(s.id);
          void writeOne(s);
          continue;
        }
        if (!s.busy || !shown.has(s.id)) enqueue(s);
      }
      for (const id of [...seen.keys()]) {
        if (live.has(id)) continue;
        seen.delete(id);
        written.delete(id);
        queued.delete(id);
      }
    },
    flush,
    dispose() {
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}

export interface InFlightWriter {
  update(list: ResumeEntry[]): void;
}

/** Writes the running chats only when their newline-joined ids change. */
export function createInFlightWriter(write: (list: ResumeEntry[]) => Promise<unknown>): InFlightWriter {
  let previous: string | null = null;
  let seenNonEmpty = false;
  return {
    update(list) {
      const key = resumeListKey(list);
      if (!shouldStoreResumeList(key, list, previous, seenNonEmpty)) return;
      if (list.length > 0) seenNonEmpty = true;
      previous = key;
      void write(list).catch(() => undefined);
    },
  };
}
