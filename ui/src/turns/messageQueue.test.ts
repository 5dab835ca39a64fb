import type { ChatState, QueuedMessage } from "../transcript/reducer";
import {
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
