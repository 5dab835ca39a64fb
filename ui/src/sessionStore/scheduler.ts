// Writes a session again whenever its queued messages change: a short
// debounce after the change, and retries with a growing pause while the
// write keeps failing, until it succeeds, the session leaves or the
// scheduler is disposed.
import { trySaveSession } from "./client";
import type { LiveSession, SessionSummary } from "./records";
import { queueSignature, shouldPersistSession } from "./upsert";

export interface SessionWriteSchedulerOptions {
  getSession: (sessionId: string) => LiveSession | null | undefined;
  writeSession?: (session: LiveSession) => Promise<SessionSummary | null | undefined>;
  onPersisted?: (session: LiveSession, summary: SessionSummary) => void;
  debounceMs?: number;
  baseRetryMs?: number;
  maxRetryMs?: number;
}

interface Track {
  persistedKey: string;
  inFlightKey: string | null;
  inFlightPromise: Promise<void> | null;
  scheduledTimer: ReturnType<typeof setTimeout> | null;
  retryCount: number;
}

export class SessionWriteScheduler {
  private readonly tracks = new Map<string, Track>();
  private disposed = false;
  private readonly getSession: SessionWriteSchedulerOptions["getSession"];
  private readonly writeSession: NonNullable<SessionWriteSchedulerOptions["writeSession"]>;
  private readonly onPersisted?: SessionWriteSchedulerOptions["onPersisted"];
  private readonly debounceMs: number;
  private readonly baseRetryMs: number;
  private readonly maxRetryMs: number;

  constructor(options: SessionWriteSchedulerOptions) {
    this.getSession = options.getSession;
    this.writeSession = options.writeSession ?? trySaveSession;
    this.onPersisted = options.onPersisted;
    this.debounceMs = options.debounceMs ?? 400;
    this.baseRetryMs = options.baseRetryMs ?? 500;
    this.maxRetryMs = options.maxRetryMs ?? 5000;
  }

  // The queue key of the live session; null when it is gone or not persistable.
  private liveKey(sessionId: string): string | null {
    const session = this.getSession(sessionId);
    return session && shouldPersistSession(session) ? queueSignature(session) : null;
  }

  private newTrack(key: string): Track {
    return { persistedKey: key, inFlightKey: null, inFlightPromise: null, scheduledTimer: null, retryCount: 0 };
  }

  private cancelTimer(track: Track): void {
    if (track.scheduledTimer !== null) clearTimeout(track.scheduledTimer);
    track.scheduledTimer = null;
  }

  initSession(sessionId: string, key: string): void {
    if (this.disposed) return;
    const track = this.tracks.get(sessionId);
    if (track) track.persistedKey = key;
    else this.tracks.set(sessionId, this.newTrack(key));
  }

  /** Records a save done outside the scheduler that stored the queue `key`. */
  setPersistedKey(sessionId: string, key: string): void {
    if (this.disposed) return;
    const track = this.tracks.get(sessionId);
    const live = this.liveKey(sessionId);
    if (!track) {
      this.initSession(sessionId, key);
      if (live !== null && live !== key) this.scheduleWrite(sessionId, this.debounceMs);
      return;
    }
    track.persistedKey = key;
    if (live === key) {
      track.retryCount = 0;
      if (!track.inFlightPromise) this.cancelTimer(track);
    } else if (!track.inFlightPromise && track.scheduledTimer === null && live !== null) {
      this.scheduleWrite(sessionId, this.debounceMs);
    }
  }

  getPersistedKey(sessionId: string): string {
    return this.tracks.get(sessionId)?.persistedKey ?? "";
  }

  getPersistedKeys(): Map<string, string> {
    const out = new Map<string, string>();
    for (const [id, t] of this.tracks) if (t.persistedKey) out.set(id, t.persistedKey);
    return out;
  }

  isDirty(sessionId: string): boolean {
    const live = this.liveKey(sessionId);
    return live !== null && live !== this.getPersistedKey(sessionId);
  }

  isScheduled(sessionId: string): boolean {
    return (this.tracks.get(sessionId)?.scheduledTimer ?? null) !== null;
  }

  isInFlight(sessionId: string): boolean {
    return !!this.tracks.get(sessionId)?.inFlightPromise;
  }

  isDisposed(): boolean {
    return this.disposed;
  }

  observeSession(session: LiveSession): void {
    if (this.disposed || !shouldPersistSession(session)) return;
    let track = this.tracks.get(session.id);
    if (!track) {
      track = this.newTrack("");
      this.tracks.set(session.id, track);
    }
    const key = queueSignature(session);
    if (key !== track.persistedKey && key !== track.inFlightKey && !track.inFlightPromise && track.scheduledTimer === null) {
      this.scheduleWrite(session.id, this.debounceMs);
    }
  }

  scheduleWrite(sessionId: string, delayMs: number): void {
    if (this.disposed) return;
    const track = this.tracks.get(sessionId);
    if (!track) return;
    this.cancelTimer(track);
    track.scheduledTimer = setTimeout(() => {
      track.scheduledTimer = null;
      void this.executeWrite(sessionId);
    }, delayMs);
  }

  async executeWrite(sessionId: string): Promise<void> {
    if (this.disposed) return;
    const track = this.tracks.get(sessionId);
    if (!track || track.inFlightPromise) return;
    this.cancelTimer(track);
    const session = this.getSession(sessionId);
    if (!session || !shouldPersistSession(session)) {
      this.tracks.delete(sessionId);
      return;
    }
    const key = queueSignature(session);
    if (key === track.persistedKey) return;
    track.inFlightKey = key;
    const write = (async () => {
      let summary: SessionSummary | null | undefined;
      let failed = false;
      try {
        summary = await this.writeSession(session);
      } catch {
        failed = true;
      }
      if (this.disposed) return;
      if (!failed && summary) {
        track.persistedKey = key;
        track.inFlightKey = null;
        track.retryCount = 0;
        try {
          this.onPersisted?.(session, summary);
        } catch {
          // A listener's failure does not undo the write.
        }
        const live = this.liveKey(sessionId);
        if (live !== null && live !== track.persistedKey && this.tracks.get(sessionId) === track) this.scheduleWrite(sessionId, this.debounceMs);
      } else {
        this.handleWriteFailure(sessionId);
      }
    })();
    track.inFlightPromise = write.finally(() => {
      track.inFlightPromise = null;
    });
    await track.inFlightPromise;
  }

  handleWriteFailure(sessionId: string): void {
    if (this.disposed) return;
    const track = this.tracks.get(sessionId);
    if (!track) return;
    track.inFlightKey = null;
    track.retryCount += 1;
    const live = this.liveKey(sessionId);
    if (live !== null && live !== track.persistedKey) {
      const delay = Math.min(this.baseRetryMs * 2 ** (track.retryCount - 1), this.maxRetryMs);
      this.scheduleWrite(sessionId, delay);
    }
  }

  /** Writes the session now (after a write in flight), when it has a track. */
  async flush(sessionId: string): Promise<void> {
    const track = this.tracks.get(sessionId);
    if (!track) return;
    if (track.inFlightPromise) await track.inFlightPromise;
    this.cancelTimer(track);
    await this.executeWrite(sessionId);
  }

  removeSession(sessionId: string): void {
    const track = this.tracks.get(sessionId);
    if (track) this.cancelTimer(track);
    this.tracks.delete(sessionId);
  }

  trackedSessionIds(): string[] {
    return [...this.tracks.keys()];
  }

  dispose(): void {
    this.disposed = true;
    for (const track of this.tracks.values()) this.cancelTimer(track);
  }
}
