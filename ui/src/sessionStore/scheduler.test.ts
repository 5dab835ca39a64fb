import type { TranscriptBlock } from "../transcript/reducer";
import {
  SessionWriteScheduler,
  queueSignature,
  sessionChangeSignature,
  shouldBatchSave,
  type LiveSession,
  type SessionSummary,
} from "./index";

const user: TranscriptBlock = { id: "u1", role: "user", text: "go" };

function session(over: Partial<LiveSession> = {}): LiveSession {
  return { id: "s1", cwd: "/p", harness: "codex", model: "m", title: "T", blocks: [user], ...over };
}

describe("signatures", () => {
  it("changes only when a block or queued message is replaced or the record changes", () => {
    const message = { id: "q1", blockId: "b", text: "next" };
    const s = session({ queuedMessages: [message], queueStatus: "held" });
    const base = sessionChangeSignature(s);
    expect(sessionChangeSignature({ ...s })).toBe(base);
    expect(sessionChangeSignature({ ...s, blocks: [...s.blocks] })).toBe(base);
    const changed = [
      { ...s, blocks: [{ ...user }] },
      { ...s, blocks: [...s.blocks, user] },
      { ...s, queuedMessages: [{ ...message }] },
      { ...s, queueStatus: "paused" as const },
      { ...s, title: "Renamed" },
      { ...s, orchestrationLeadId: "lead" },
    ].map(sessionChangeSignature);
    expect(new Set([base, ...changed]).size).toBe(changed.length + 1);
  });

  it("keys a queue as it would be saved, empty for none", () => {
    expect(queueSignature(session())).toBe("");
    const q = [{ id: "q1", blockId: "b", text: "x" }];
    const steering = queueSignature(session({ queuedMessages: q, queueStatus: "steering" }));
    expect(JSON.parse(steering)).toEqual({ queuedMessages: q, queueStatus: "paused" });
    expect(queueSignature(session({ queuedMessages: q, queueStatus: "resuming" }))).toBe(steering);
    expect(queueSignature(session({ queuedMessages: q }))).toContain('"queueStatus":"active"');
  });

  it.each([
    [{ hasPersistedBefore: false }, true],
    [{ isNewlyBound: true }, true],
    [{ isNewUserTurn: true }, true],
    [{ isParked: true }, true],
    [{}, false],
    [{ busy: false }, true],
    [{ hasPersistedBefore: false, cwd: "~" }, false],
  ])("batch-saves a busy, saved session %j: %s", (over, expected) => {
    const { hasPersistedBefore = true, isNewlyBound = false, isNewUserTurn = false, isParked = false, ...rest } = over as Record<string, unknown>;
    const s = session({ busy: true, ...(rest as Partial<LiveSession>) });
    expect(shouldBatchSave({ session: s, hasPersistedBefore: hasPersistedBefore as boolean, isNewlyBound: isNewlyBound as boolean, isNewUserTurn: isNewUserTurn as boolean, isParked: isParked as boolean })).toBe(expected);
  });
});

describe("SessionWriteScheduler", () => {
  let live: LiveSession | undefined;
  let writes: number[];
  let answers: (SessionSummary | null | Error)[];
  let persisted: SessionSummary[];
  const summary = { id: "s1" } as SessionSummary;

  function scheduler(): SessionWriteScheduler {
    return new SessionWriteScheduler({
      getSession: () => live,
      writeSession: async () => {
        writes.push(Date.now());
        const a = answers.length ? answers.shift() : summary;
        if (a instanceof Error) throw a;
        return a;
      },
      onPersisted: (_s, sum) => persisted.push(sum),
    });
  }

  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
    live = session({ queuedMessages: [{ id: "q1", blockId: "b", text: "next" }] });
    writes = [];
    answers = [];
    persisted = [];
  });
  afterEach(() => vi.useRealTimers());

  it("writes 400 ms after a queue change, once", async () => {
    const w = scheduler();
    w.observeSession(live!);
    w.observeSession(live!);
    expect(w.isScheduled("s1")).toBe(true);
    await vi.advanceTimersByTimeAsync(399);
    expect(writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toEqual([400]);
    expect(persisted).toEqual([summary]);
    expect(w.isDirty("s1")).toBe(false);
    expect(w.getPersistedKeys()).toEqual(new Map([["s1", queueSignature(live!)]]));
    w.observeSession(live!);
    await vi.advanceTimersByTimeAsync(5000);
    expect(writes).toEqual([400]);
  });

  it("retries a failing write after 500, 1000, 2000, 4000, then every 5000 ms; an empty result is a failure", async () => {
    answers = [new Error("locked"), null, new Error("locked"), null, new Error("locked"), null];
    const w = scheduler();
    w.observeSession(live!);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(writes.map((t, i) => (i ? t - writes[i - 1] : t))).toEqual([400, 500, 1000, 2000, 4000, 5000, 5000]);
    expect(persisted).toHaveLength(1);
    expect(w.isDirty("s1")).toBe(false);
  });

  it.each([
    ["the session is removed", (w: SessionWriteScheduler) => w.removeSession("s1")],
    ["the scheduler is disposed", (w: SessionWriteScheduler) => w.dispose()],
    ["the session leaves the window", () => void (live = undefined)],
  ])("stops retrying when %s", async (_name, stop) => {
    answers = Array.from({ length: 20 }, () => new Error("locked"));
    const w = scheduler();
    w.observeSession(live!);
    await vi.advanceTimersByTimeAsync(400 + 500 + 1000);
    expect(writes).toHaveLength(3);
    stop(w);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(writes).toHaveLength(3);
  });

  it("takes a save done elsewhere as the stored queue and cancels the pending write", async () => {
    const w = scheduler();
    w.observeSession(live!);
    w.setPersistedKey("s1", queueSignature(live!));
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toEqual([]);
    w.setPersistedKey("s1", "an older queue");
    expect(w.isDirty("s1")).toBe(true);
    await vi.advanceTimersByTimeAsync(400);
    expect(writes).toEqual([1400]);
  });

  it("writes again after a write when the queue changed meanwhile, and flushes at once", async () => {
    let release!: () => void;
    const w = new SessionWriteScheduler({
      getSession: () => live,
      writeSession: () =>
        new Promise((resolve) => {
          writes.push(Date.now());
          release = () => resolve(summary);
        }),
    });
    w.observeSession(live!);
    await vi.advanceTimersByTimeAsync(400);
    expect(w.isInFlight("s1")).toBe(true);
    live = { ...live!, queuedMessages: [...live!.queuedMessages!, { id: "q2", blockId: "c", text: "more" }] };
    w.observeSession(live);
    expect(w.isScheduled("s1")).toBe(false);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(w.isScheduled("s1")).toBe(true);
    const flushed = w.flush("s1");
    await vi.advanceTimersByTimeAsync(0);
    expect(writes).toEqual([400, 400]);
    release();
    await flushed;
    expect(w.isDirty("s1")).toBe(false);
    expect(w.trackedSessionIds()).toEqual(["s1"]);
  });

  it("never tracks a session that cannot be saved", async () => {
    const w = scheduler();
    live = session({ cwd: "remote://box/p", queuedMessages: [{ id: "q", blockId: "b", text: "x" }] });
    w.observeSession(live);
    await vi.advanceTimersByTimeAsync(1000);
    expect(w.trackedSessionIds()).toEqual([]);
    expect(writes).toEqual([]);
  });
});
