// The recorded changes of each (session, folder) pair as the review card and
// the session's changes tab show them: fetched while a view watches, again
// 200 ms after a burst of change notices, and an answer that a newer notice
// overtook is dropped.

import { subscribeGitChanged, type CheckpointFile, checkpointStatus } from "../git";
import { onReviewChanged } from "../review";

export interface ReviewSnapshot {
  files: CheckpointFile[];
  error: string | null;
}

export const EMPTY_SNAPSHOT: ReviewSnapshot = Object.freeze({ files: [], error: null }) as ReviewSnapshot;
export const RELOAD_DELAY_MS = 200;

interface Entry {
  sessionId: string;
  cwd: string;
  snapshot: ReviewSnapshot;
  dirty: boolean;
  revision: number;
  listeners: Set<() => void>;
  scope?: string;
  timer?: ReturnType<typeof setTimeout>;
  inFlight?: { revision: number; promise: Promise<void> };
}

const entries = new Map<string, Entry>();
let listening = false;

const keyOf = (sessionId: string, cwd: string) => JSON.stringify([sessionId, cwd]);

function entryOf(sessionId: string, cwd: string): Entry {
  const key = keyOf(sessionId, cwd);
  let e = entries.get(key);
  if (!e) entries.set(key, (e = { sessionId, cwd, snapshot: EMPTY_SNAPSHOT, dirty: true, revision: 0, listeners: new Set() }));
  return e;
}

function cancelTimer(e: Entry): void {
  if (e.timer !== undefined) clearTimeout(e.timer);
  e.timer = undefined;
}

function store(e: Entry, snapshot: ReviewSnapshot): void {
  e.snapshot = snapshot;
  for (const l of [...e.listeners]) l();
}

function load(e: Entry): Promise<void> {
  if (e.inFlight && e.inFlight.revision === e.revision) return e.inFlight.promise;
  if (!e.dirty) return Promise.resolve();
  cancelTimer(e);
  e.dirty = false;
  const revision = e.revision;
  const scope = e.scope === undefined ? undefined : (JSON.parse(e.scope) as string[]);
  const promise = checkpointStatus(e.sessionId, e.cwd, scope).then(
    (answer) => {
      if (e.revision === revision) store(e, { files: Array.isArray(answer?.files) ? answer.files : [], error: null });
    },
    (error: unknown) => {
      if (e.revision === revision) store(e, { files: [], error: error instanceof Error ? error.message : String(error) });
    },
  );
  e.inFlight = { revision, promise };
  void promise.then(() => {
    if (e.inFlight?.promise === promise) e.inFlight = undefined;
  });
  return promise;
}

function invalidate(e: Entry): void {
  e.revision++;
  e.dirty = true;
  cancelTimer(e);
  if (!e.listeners.size) return;
  e.timer = setTimeout(() => {
    e.timer = undefined;
    if (e.listeners.size) void load(e);
  }, RELOAD_DELAY_MS);
}

function listenOnce(): void {
  if (listening) return;
  listening = true;
  onReviewChanged((sessionId) => {
    for (const e of entries.values()) if (!sessionId || e.sessionId === sessionId) invalidate(e);
  });
  subscribeGitChanged(() => {
    for (const e of entries.values()) invalidate(e);
  });
}

export const reviewStore = {
  getSnapshot(sessionId: string, cwd: string): ReviewSnapshot {
    return entries.get(keyOf(sessionId, cwd))?.snapshot ?? EMPTY_SNAPSHOT;
  },

  /** Watches the pair; `scope` is the JSON text of the edited paths to ask about, if any. */
  subscribe(sessionId: string, cwd: string, scope: string | undefined, listener: () => void): () => void {
    listenOnce();
    const e = entryOf(sessionId, cwd);
    if (scope !== e.scope) {
      e.scope = scope;
      e.revision++;
      e.dirty = true;
    }
    e.listeners.add(listener);
    void load(e);
    return () => {
      e.listeners.delete(listener);
      if (!e.listeners.size) cancelTimer(e);
    };
  },

  refresh(sessionId: string, cwd: string): Promise<void> {
    const e = entryOf(sessionId, cwd);
    e.revision++;
    e.dirty = true;
    return load(e);
  },

  /** A turn began: the previous turn's list is gone at once. */
  startTurn(sessionId: string, cwd: string): void {
    const e = entryOf(sessionId, cwd);
    e.revision++;
    e.dirty = true;
    cancelTimer(e);
    if (e.snapshot !== EMPTY_SNAPSHOT) store(e, EMPTY_SNAPSHOT);
  },

  /** The list a keep or an undo answered, stored as current. */
  setFiles(sessionId: string, cwd: string, files: CheckpointFile[]): void {
    const e = entryOf(sessionId, cwd);
    e.revision++;
    cancelTimer(e);
    e.dirty = false;
    store(e, { files, error: null });
  },
};
