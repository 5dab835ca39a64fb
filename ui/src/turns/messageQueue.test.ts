import { setReducerClockForTests, type ChatState, type QueuedMessage, type TranscriptBlock } from "../transcript/reducer";
import {
  blocksWithQueued,
  dispatchQueued,
  finishTurnQueue,
  messageDeliveries,
  queueAsBlock,
  queuedBlockStates,
  setPlanStatus,
  visibleOrvoCompletions,
  FAILED_STEER_HOLD,
  FAILED_TURN_HOLD,
  USAGE_LIMIT_HOLD,
  canSendQueuedNow,
  canSteerWithFirst,
  enqueueMessage,
  finishSteering,
  holdForUsageLimit,
  lastReplyText,
  pickQueued,
  queueAfterTurn,
  readsAsProviderFailure,
  removeQueued,
  resumeAfterUsageLimit,
  resumeHeldQueue,
  startSteering,
  turnFailureReason,
  waitForStops,
} from "./messageQueue";

const m = (id: string, over: Partial<QueuedMessage> = {}): QueuedMessage => ({ id, text: `text ${id}`, attachments: [], ...over });
const base = (over: Partial<ChatState> = {}): ChatState => ({ id: "s", harness: "codex", cwd: "/p", blocks: [], ...over });
const pick = (s: ChatState) => ({
  ids: (s.queuedMessages ?? []).map((q) => q.id),
  status: s.queueStatus,
  reason: s.queueHoldReason,
  limit: s.usageLimit,
  busy: !!s.busy,
  editing: s.editingQueuedMessageId,
});

describe("queue operations", () => {
  const cases: [string, ChatState, (s: ChatState) => ChatState, Partial<ReturnType<typeof pick>>][] = [
    ["enqueue makes an idle queue active", base(), (s) => enqueueMessage(s, m("a")), { ids: ["a"], status: "active" }],
    ["enqueue keeps a paused queue paused", base({ queuedMessages: [m("a")], queueStatus: "paused" }), (s) => enqueueMessage(s, m("b")), { ids: ["a", "b"], status: "paused" }],
    ["enqueue under a usage limit holds with the limit text", base({ usageLimit: {} }), (s) => enqueueMessage(s, m("a")), { status: "held", reason: USAGE_LIMIT_HOLD }],
    ["enqueue under a limit keeps a present reason", base({ usageLimit: {}, queueHoldReason: "why" }), (s) => enqueueMessage(s, m("a")), { status: "held", reason: "why" }],
    ["enqueue under a limit leaves steering alone", base({ usageLimit: {}, queueStatus: "steering" }), (s) => enqueueMessage(s, m("a")), { status: "steering" }],
    ["hold for a limit without a limit changes nothing", base({ queuedMessages: [m("a")] }), holdForUsageLimit, { ids: ["a"], status: undefined }],
    ["hold for a limit with waiting messages", base({ usageLimit: {}, queuedMessages: [m("a")] }), holdForUsageLimit, { status: "held", reason: USAGE_LIMIT_HOLD, limit: undefined }],
    ["hold for a limit of a busy empty queue", base({ usageLimit: {}, busy: true }), holdForUsageLimit, { status: "held", busy: true }],
    ["hold for a limit of an idle empty queue only clears it", base({ usageLimit: {} }), holdForUsageLimit, { status: undefined, limit: undefined }],
    ["resume held", base({ queueStatus: "held", queueHoldReason: "x", usageLimit: {} }), resumeHeldQueue, { status: "active", reason: undefined, limit: undefined }],
    ["resume held leaves paused alone", base({ queueStatus: "paused" }), resumeHeldQueue, { status: "paused" }],
    ["resume after limit with messages", base({ usageLimit: {}, queuedMessages: [m("a")], queueStatus: "held" }), resumeAfterUsageLimit, { status: "resuming", limit: undefined }],
    ["resume after limit without messages clears", base({ usageLimit: {}, queueStatus: "held", queueHoldReason: "x" }), resumeAfterUsageLimit, { status: undefined, reason: undefined }],
    ["removing the last message clears state and reason", base({ queuedMessages: [m("a")], queueStatus: "held", queueHoldReason: "x", editingQueuedMessageId: "a" }), (s) => removeQueued(s, "a"), { ids: [], status: undefined, reason: undefined, editing: undefined }],
    ["removing one of two keeps the status", base({ queuedMessages: [m("a"), m("b")], queueStatus: "paused" }), (s) => removeQueued(s, "a"), { ids: ["b"], status: "paused" }],
    ["steering moves the message first and stays busy", base({ busy: true, queuedMessages: [m("a"), m("b")], queueHoldReason: "x" }), (s) => startSteering(s, "b"), { ids: ["b", "a"], status: "steering", busy: true, reason: undefined }],
    ["a finished steer that stopped is active", base({ busy: true, queueStatus: "steering", queuedMessages: [m("a")] }), (s) => finishSteering(s, true), { status: "active", busy: false }],
    ["a steer whose stop failed holds", base({ busy: true, queueStatus: "steering", queuedMessages: [m("a")] }), (s) => finishSteering(s, false), { status: "held", reason: FAILED_STEER_HOLD }],
    ["a failed turn holds what waits", base({ busy: true, queuedMessages: [m("a")] }), (s) => queueAfterTurn(s, true), { status: "held", reason: FAILED_TURN_HOLD, busy: false }],
    ["a held empty queue loses its hold after a turn", base({ busy: true, queueStatus: "held", queueHoldReason: "x" }), (s) => queueAfterTurn(s, false), { status: undefined, reason: undefined }],
  ];
  it.each(cases)("%s", (_name, session, op, expected) => {
    const before = JSON.stringify(session);
    expect(pick(op(session))).toMatchObject(expected);
    expect(JSON.stringify(session)).toBe(before);
  });

  it("tells when the head may go out now and when it may steer", () => {
    const ready = base({ queuedMessages: [m("a")] });
    const running = base({ busy: true, turnReady: true, queuedMessages: [m("a")] });
    const send: [Partial<ChatState>, boolean][] = [
      [{}, true],
      [{ busy: true }, false],
      [{ usageLimit: {} }, false],
      [{ queueStatus: "paused" }, false],
      [{ queueStatus: "active" }, true],
      [{ editingQueuedMessageId: "a" }, false],
      [{ worktreePreparing: true }, false],
      [{ queuedMessages: [] }, false],
      [{ blocks: [{ id: "h", role: "handoff", text: "", handoff: { from: "claude", to: "codex", status: "preparing" } }] }, false],
      [{ blocks: [{ id: "h", role: "handoff", text: "brief", handoff: { from: "claude", to: "codex", status: "ready", pending: true } }] }, true],
    ];
    for (const [over, want] of send) expect([over, canSendQueuedNow({ ...ready, ...over })]).toEqual([over, want]);
    const steer: [Partial<ChatState>, boolean][] = [
      [{}, true],
      [{ turnReady: false }, false],
      [{ pendingQuestion: { requestId: "q", questions: [] } }, false],
      [{ pendingQuestion: { requestId: "q", questions: [], autoResolveAt: 1 } }, true],
      [{ queuedMessages: [m("a", { intent: "plan" })] }, false],
      [{ queuedMessages: [m("a", { orvoSessionCompletion: {} })] }, false],
      [{ queueStatus: "held" }, false],
    ];
    for (const [over, want] of steer) expect([over, canSteerWithFirst({ ...running, ...over })]).toEqual([over, want]);
    expect(pickQueued({ ...ready, queuedMessages: [m("a"), m("b")] }, "b", "send")).toBeUndefined();
    expect(pickQueued({ ...ready, queuedMessages: [m("a"), m("b")] }, "b", "steer")?.id).toBe("b");
  });

  it("reads provider failures and the reason a turn failed", () => {
    const reads: [string, boolean][] = [
      ["Upgrade your plan to continue.", true],
      ["  upgrade your plan to continue!", true],
      ["Some text\nYou've reached your usage limit for today", true],
      ["Rate limit exceeded", true],
      ["Please log in to continue", true],
      ["Upgrade your plan to continue using this feature", false],
      ["The usage limit is fine", false],
      ["", false],
    ];
    for (const [text, want] of reads) expect([text, readsAsProviderFailure(text)]).toEqual([text, want]);
    const turn = (blocks: ChatState["blocks"]) => base({ blocks: [{ id: "u", role: "user", text: "hi" }, ...blocks] });
    expect(turnFailureReason(turn([{ id: "a", role: "assistant", text: "Upgrade your plan to continue." }]))).toBe("Upgrade your plan to continue.");
    expect(turnFailureReason(turn([{ id: "e", role: "system", notice: "error", text: " boom " }]))).toBe("boom");
    expect(turnFailureReason(turn([{ id: "a", role: "assistant", text: "fine" }]))).toBe(FAILED_TURN_HOLD);
    expect(lastReplyText(turn([{ id: "a", role: "assistant", text: "one" }, { id: "b", role: "assistant", text: " " }]))).toBe("one");
  });

  it("waits for stops: all fine, one failing, or time running out", async () => {
    vi.useFakeTimers();
    try {
      await expect(waitForStops([Promise.resolve(), Promise.resolve()])).resolves.toBe(true);
      await expect(waitForStops([Promise.reject(new Error("no"))])).resolves.toBe(false);
      const never = waitForStops([new Promise(() => undefined)]);
      await vi.advanceTimersByTimeAsync(15_000);
      await expect(never).resolves.toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("queued messages in the transcript", () => {
  beforeAll(() => setReducerClockForTests(() => 1000));
  afterAll(() => setReducerClockForTests(() => Date.now(), () => crypto.randomUUID()));
  const user = (id: string, over: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id, role: "user", text: id, startedAt: 1, ...over });
  const shape = (s: ChatState) => s.blocks.map((b) => [b.id, b.text, b.sentAt ?? null, b.startedAt ?? null]);

  it("queues a message as its block and sends it in place or appended", () => {
    const busy = base({ busy: true, blocks: [user("u1")] });
    const queued = queueAsBlock(busy, m("q", { attachments: [{ kind: "image", name: "a.png", data: "AAA", path: "/a.png" }] }), { noteCard: { title: "N" } });
    expect(queued.queuedMessages).toEqual([expect.objectContaining({ id: "q", blockId: "q" })]);
    expect(queued.blocks[1]).toMatchObject({ id: "q", role: "user", text: "text q", sentAt: 1000, noteCard: { title: "N" }, attachments: [{ name: "a.png", data: "AAA", path: "/a.png" }] });
    expect([queued.busy, queued.queueStatus]).toEqual([true, "active"]);

    setReducerClockForTests(() => 2000);
    const idle = { ...queued, busy: false, blocks: [...queued.blocks, { id: "a1", role: "assistant" as const, text: "reply" }] };
    const sent = dispatchQueued(idle, idle.queuedMessages![0], "new-turn", "text q", []);
    expect(shape(sent)).toEqual([["u1", "u1", null, 1], ["q", "text q", 1000, 2000], ["a1", "reply", null, null]]);
    expect([sent.busy, sent.turnReady, sent.queuedMessages, sent.queueStatus]).toEqual([true, false, undefined, undefined]);

    const loose = enqueueMessage(base({ busy: true, blocks: [user("u1")] }), m("x"));
    const steered = dispatchQueued(loose, m("x"), "follow-up", "edited", []);
    expect(shape(steered)).toEqual([["u1", "u1", null, 1], ["x", "edited", 2000, null]]);
    expect(steered.busy).toBe(true);
    setReducerClockForTests(() => 1000);
  });

  it("gives each waiting message its delivery state and shows the completion reports", () => {
    const list = [m("a", { blockId: "ba" }), m("b", { error: "nope" }), m("c", { orvoSessionCompletion: {} }), m("d", { orvoSessionCompletion: {}, error: "x" })];
    const states = (over: Partial<ChatState>) => Object.fromEntries(queuedBlockStates(base({ queuedMessages: list, ...over })));
    expect(states({})).toEqual({ ba: { state: "pending" }, b: { state: "failed", error: "nope" } });
    for (const status of ["paused", "held", "steering", "resuming"] as const) expect(states({ queueStatus: status }).ba).toEqual({ state: "paused" });
    const shown = (over: Partial<ChatState>) => Object.fromEntries(messageDeliveries(base({ queuedMessages: list, ...over })));
    expect(shown({ sendingQueuedMessageId: "a" })).toEqual({ ba: { state: "sending" }, b: { state: "failed", error: "nope" } });
    expect(shown({ sendingQueuedMessageId: "b" }).b).toEqual({ state: "failed", error: "nope" });
    const ids = (over: Partial<ChatState>) => visibleOrvoCompletions(base({ queuedMessages: [m("c", { orvoSessionCompletion: {} }), m("d", { orvoSessionCompletion: {}, error: "x" })], ...over })).map((q) => q.id);
    expect(ids({})).toEqual(["d"]);
    expect(ids({ busy: true })).toEqual(["c", "d"]);
  });

  it("draws waiting messages: previews kept per message, image data lent to the block, the list kept when nothing changes", () => {
    const blocks = [user("u1"), user("ba", { sentAt: 5, startedAt: undefined })];
    const img = { kind: "image", name: "p.png", data: "QQ" };
    const loose = m("b");
    const s = base({ queuedMessages: [m("a", { blockId: "ba", attachments: [img] }), loose, m("c", { orvoSessionCompletion: {} })] });
    const drawn = blocksWithQueued(s, blocks);
    expect(drawn.map((b) => b.id)).toEqual(["u1", "ba", "b"]);
    expect(drawn[1].attachments).toEqual([expect.objectContaining({ name: "p.png", data: "QQ" })]);
    expect(drawn[2]).toMatchObject({ role: "user", text: "text b" });
    expect(blocksWithQueued(s, blocks)[2]).toBe(drawn[2]);
    expect(blocksWithQueued(base({ queuedMessages: [m("x", { blockId: "u1" })] }), blocks)).toBe(blocks);
    expect(blocksWithQueued(base(), blocks)).toBe(blocks);
    expect(blocksWithQueued(base({ queuedMessages: [m("u1")] }), blocks)).toBe(blocks);
  });

  it("ends a turn: plan answers become plans, builds settle, failures hold", () => {
    const planAnswer = "## Plan\n- one\n- two";
    const turn = (reply: string, over: Partial<ChatState> = {}) =>
      base({ busy: true, blocks: [user("u"), { id: "r", role: "assistant", text: reply, streaming: true }], ...over });
    const cases: [string, ChatState, boolean, Parameters<typeof queueAfterTurn>[2], (s: ChatState) => unknown, unknown][] = [
      ["a plan turn's answer becomes a ready plan with the turn's key", turn(planAnswer), false, { intent: "plan", planKey: "turn:3:k" }, (s) => s.blocks[1].role + ":" + s.blocks[1].plan?.key + ":" + s.blocks[1].plan?.status, "plan:turn:3:k:ready"],
      ["not when the agent sent its own plan", turn(planAnswer), false, { intent: "plan", planKey: "k", nativePlanSeen: true }, (s) => s.blocks[1].role, "assistant"],
      ["not when the turn failed", turn(planAnswer), true, { intent: "plan", planKey: "k" }, (s) => s.blocks[1].role, "assistant"],
      ["not for an answer that is no plan", turn("Sure."), false, { intent: "plan", planKey: "k" }, (s) => s.blocks[1].role, "assistant"],
      ["a build that worked marks the plan built", turn("done", { blocks: [{ id: "p", role: "plan", text: "x", plan: { status: "building" } }] }), false, { intent: "build", planBlockId: "p", built: true }, (s) => s.blocks[0].plan?.status, "built"],
      ["a build that failed leaves it ready", turn("done", { blocks: [{ id: "p", role: "plan", text: "x", plan: { status: "building" } }] }), true, { intent: "build", planBlockId: "p", built: true }, (s) => s.blocks[0].plan?.status, "ready"],
      ["a failed turn holds what waits", turn("x", { queuedMessages: [m("a")] }), true, {}, (s) => [s.queueStatus, s.busy], ["held", false]],
    ];
    for (const [name, session, failed, ended, read, want] of cases) expect([name, read(queueAfterTurn(session, failed, ended))]).toEqual([name, want]);
    expect(setPlanStatus(base({ blocks: [{ id: "p", role: "plan", text: "x" }] }), "p", "building").blocks[0].plan).toEqual({ status: "building" });
    const none = base({ blocks: [user("p")] });
    expect(setPlanStatus(none, "p", "built")).toBe(none);
  });

  it("commits a failed turn before its checkpoint, a good one after", async () => {
    const run = async (reply: string, providerFailure: boolean) => {
      let s: ChatState = base({ busy: true, queuedMessages: [m("a")], blocks: [user("u"), { id: "r", role: "assistant", text: reply }] });
      const steps: string[] = [];
      const failed = await finishTurnQueue({
        sessionId: "s",
        session: () => s,
        updateSession: (_id, next) => {
          s = next(s);
          steps.push(`commit:${s.queueStatus ?? "-"}`);
        },
        providerFailure,
        adjust: (x) => ({ ...x, adjusted: true }),
        beforeFailureCheckpoint: () => void steps.push("stop"),
        flushCheckpoint: () => void steps.push("checkpoint"),
        updateBadge: () => void steps.push("badge"),
      });
      return { failed, steps, adjusted: s.adjusted, busy: s.busy };
    };
    expect(await run("fine", false)).toEqual({ failed: false, steps: ["checkpoint", "commit:-", "badge"], adjusted: true, busy: false });
    expect(await run("Usage limit reached", false)).toEqual({ failed: true, steps: ["commit:held", "badge", "stop", "checkpoint"], adjusted: true, busy: false });
    expect(await run("fine", true)).toMatchObject({ failed: true });
    expect(await finishTurnQueue({ sessionId: "gone", session: () => undefined, updateSession: () => undefined, providerFailure: false, flushCheckpoint: () => undefined })).toBeUndefined();
  });
});
