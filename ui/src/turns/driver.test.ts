// The driver against the real harness client (over the fake bridge), a
// scripted agent adapter and the workspace's real session store.
import { prefs } from "../lib/preferences";
import { dispatchStop, registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { RpcPeer } from "../harness/testing/rpcPeer";
import { CodexAdapter } from "../adapters/codex/codexAdapter";
import { HarnessNotActiveError } from "../harness/errors";
import { flush, until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { ApprovalDecision, HarnessAdapter, QuestionReply, SteerRequest, TurnRequest } from "../harness/types";
import { newSession, type Session } from "../workspace";
import { bindSessionHost, sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver, notConnectedText, cannotGuideText, cannotSteerText, STEER_NOTICE, type TurnOutcome } from "./driver";
import { RESUME_TEXT } from "./prompts";
import { applyHarnessChange, buildLocalBrief, buildRecapPrompt, RECAP_WAIT_MS } from "./handoff";
import { installEscapeToStop, windowTurnDriver } from "./index";
import { CLAUDE_ANSWER_FIRST, EXTERNAL_TURN_RESUME, FAILED_STEER_HOLD, FAILED_TURN_HOLD, STEER_STOP_FAILED, queuedBlockStates } from "./messageQueue";
import { setOrvoSessionTest } from "../sessionStore";
import { folderNotFoundText } from "./projectFolder";
import { setTurnWorkspaceHooks } from "./workspaceHooks";
import { answerTurnChecks } from "./testing/checks";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;

// An agent whose turns the test ends by hand.
function scriptedAgent(over: Partial<HarnessAdapter> = {}) {
  const turns: { request: TurnRequest; end: (error?: Error) => void }[] = [];
  const steers: SteerRequest[] = [];
  const adapter: HarnessAdapter = {
    id: "codex",
    live: true,
    sendTurn: (request) =>
      new Promise<void>((resolve, reject) => {
        turns.push({ request, end: (error) => (error ? reject(error) : resolve()) });
      }),
    steerTurn: async (s) => void steers.push(s),
    cancelTurn: async () => undefined,
    stopSession: async () => undefined,
    ...over,
  };
  registerHarnessAdapter(adapter);
  return { adapter, turns, steers };
}

function window1(harness = "codex", over: Partial<Session> = {}) {
  const session: Session = { ...newSession({ harness, cwd: "/p", id: "s1" }), ...over };
  const store = workspaceStoreWith([session]);
  const host = sessionHostOf(store);
  const badges: number[] = [];
  const driver = createTurnDriver(host, { setDockBadge: (n) => void badges.push(n) });
  return { store, host, driver, badges, s: () => host.session("s1")! };
}

const texts = (s: Session) => s.blocks.map((b) => [b.role, b.text]);

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  localStorage.clear();
});

describe("turn driver", () => {
  it("dispatches a first message after authorising it, streams the answer and settles", async () => {
    const agent = scriptedAgent();
    const w = window1();
    const outcomes: TurnOutcome[] = [];
    const line = "x".repeat(100);
    expect(w.driver.submitTurn("s1", line, [], { onSettled: (o) => outcomes.push(o) })).toBe(true);
    expect(w.s().busy).toBe(true);
    expect(w.s().title).toBe(`codex · ${"x".repeat(71)}…`);
    await until(() => agent.turns.length === 1);
    expect(bridge.commands("control_authorize_turn")[0].args).toMatchObject({ sessionId: "s1", cwd: "/p" });
    const { request, end } = agent.turns[0];
    for (const t of ["Hel", "lo"]) request.onEvent({ type: "message.delta", text: t });
    end();
    await until(() => outcomes.length === 1);
    expect(outcomes[0]).toEqual({ status: "completed", text: "Hello" });
    expect(texts(w.s())).toEqual([["user", line], ["assistant", "Hello"]]);
    expect(w.s().busy).toBe(false);
    expect(bridge.commands("control_turn_finished")).toHaveLength(1);
  });

  it("sends the plan and build prompts word for word and a note alone as its text", async () => {
    const agent = scriptedAgent();
    const w = window1();
    w.driver.submitTurn("s1", "Add a cache", [], { intent: "plan" });
    await until(() => agent.turns.length === 1);
    expect(agent.turns[0].request.text).toBe(
      "You are in plan mode. Investigate the request and the repository, but do not modify files, run destructive commands, or start implementing.\n" +
        "Resolve important implementation details and finish with one self-contained Markdown plan. The plan must be specific enough to build after explicit user approval.\n" +
        "Structure the final plan with a Markdown heading and concrete implementation steps.\n" +
        "Do not ask the user to approve inside the response; the application provides a separate Build action.\n\n## Request\n\nAdd a cache",
    );
    agent.turns[0].request.onEvent({ type: "message.delta", text: "# Plan\n1. a\n2. b" });
    agent.turns[0].end();
    await until(() => !w.s().busy);
    // An agent without plan events of its own: its answer becomes the plan, known by the turn's key.
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "plan", text: "# Plan\n1. a\n2. b", plan: { status: "ready", key: expect.stringMatching(/^turn:\d+:[0-9a-f-]{36}$/) } });
    w.store.set((st) => ({ sessions: st.sessions.map((s) => ({ ...s, blocks: [...s.blocks, { id: "p1", role: "plan", text: "Do X", plan: { status: "ready" } }] })) }));
    expect(w.driver.submitTurn("s1", "", [], { intent: "build", planBlockId: "missing" })).toBe(false);
    expect(w.driver.submitTurn("s1", "", [], { intent: "build", planBlockId: "p1" })).toBe(true);
    await until(() => agent.turns.length === 2);
    expect(agent.turns[1].request.text).toBe(
      "The user reviewed and explicitly approved the following implementation plan. Implement it now, using this exact edited version as the source of truth.\n\n<approved_plan>\nDo X\n</approved_plan>",
    );
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "user", text: "Build approved plan" });
    agent.turns[1].end();
    await until(() => !w.s().busy);
    w.driver.submitTurn("s1", "", [], { noteCard: { text: "" } });
    await until(() => agent.turns.length === 3);
    expect(agent.turns[2].request.text).toBe("Use this note.");
  });

  it("steers a busy session by default, queues with the queue preference, and keeps a queued id once", async () => {
    const agent = scriptedAgent();
    const w = window1();
    w.driver.submitTurn("s1", "first");
    await until(() => agent.turns.length === 1);
    expect(w.driver.submitTurn("s1", "steer me")).toBe(true);
    await until(() => agent.steers.length === 1);
    expect(agent.steers[0]).toMatchObject({ sessionId: "s1", text: "steer me" });
    prefs.followUpBehavior.save("queue");
    expect(w.driver.submitTurn("s1", "later")).toBe(true);
    expect(w.driver.submitTurn("s1", "plan it", [], { intent: "plan", followUpBehavior: "steer" })).toBe(true);
    const id = w.s().queuedMessages![0].id;
    expect(w.driver.submitTurn("s1", "later", [], { queuedMessageId: id })).toBe(true);
    expect(w.s().queuedMessages!.map((m) => m.text)).toEqual(["later", "plan it"]);
    // The queue drains in order when the turn ends.
    agent.turns[0].end();
    await until(() => agent.turns.length === 2);
    expect(agent.turns[1].request.text).toBe("later");
    agent.turns[1].end();
    await until(() => agent.turns.length === 3);
    expect(agent.turns[2].request.text).toMatch(/## Request\n\nplan it$/);
    agent.turns[2].end();
    await until(() => !w.s().busy);
    expect(w.s().queuedMessages).toBeUndefined();
  });

  it("refuses a follow-up the agent cannot take with its notice", async () => {
    const agent = scriptedAgent({ canSteer: false, steerTurn: undefined });
    const w = window1();
    w.driver.submitTurn("s1", "first");
    await until(() => agent.turns.length === 1);
    expect(w.driver.submitTurn("s1", "more", [], { followUpBehavior: "steer" })).toBe(false);
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", notice: "error", text: cannotSteerText("codex") });
  });

  it("answers a lead's guidance with the worker's own refusals", async () => {
    const agent = scriptedAgent({ canSteer: false, steerTurn: undefined });
    const w = window1();
    await expect(w.driver.steerTurn("gone", "look at b")).rejects.toThrow("This agent is no longer available");
    await expect(w.driver.steerTurn("s1", "look at b")).rejects.toThrow("This agent is not running a turn; send it a fresh one with message.");
    w.driver.submitTurn("s1", "first");
    await until(() => agent.turns.length === 1);
    await expect(w.driver.steerTurn("s1", "look at b")).rejects.toThrow(cannotGuideText("codex"));
    expect(cannotGuideText("codex")).toBe("codex cannot take guidance mid-turn. Wait for the turn to finish, then use message.");
    expect(texts(w.s())).toEqual([["user", "first"]]);
  });

  it("keeps the message of an agent that is not connected, with its notice", () => {
    scriptedAgent({ live: false });
    const w = window1();
    const outcomes: TurnOutcome[] = [];
    expect(w.driver.submitTurn("s1", "hi", [], { onSettled: (o) => outcomes.push(o) })).toBe(true);
    expect(texts(w.s())).toEqual([["user", "hi"], ["system", notConnectedText("codex")]]);
    expect(w.s().busy).toBe(false);
    expect(outcomes).toEqual([{ status: "failed", text: "", error: "Harness is not connected" }]);
  });

  it("ignores events after Stop, pauses the queue, and resumes with the continue message first", async () => {
    const agent = scriptedAgent();
    const w = window1();
    prefs.followUpBehavior.save("queue");
    const outcomes: TurnOutcome[] = [];
    w.driver.submitTurn("s1", "first", [], { onSettled: (o) => outcomes.push(o) });
    await until(() => agent.turns.length === 1);
    w.driver.submitTurn("s1", "queued one");
    await w.driver.stopTurn("s1");
    expect(w.s().busy).toBe(false);
    expect(w.s().queueStatus).toBe("paused");
    const before = texts(w.s());
    agent.turns[0].request.onEvent({ type: "message.delta", text: "late" });
    agent.turns[0].end();
    await until(() => outcomes.length === 1);
    w.driver.events.flushEvents();
    expect(texts(w.s())).toEqual(before);
    expect(outcomes[0].status).toBe("cancelled");
    await flush();
    expect(agent.turns).toHaveLength(1);
    w.driver.resumeQueue("s1");
    await until(() => agent.turns.length === 2);
    expect(agent.turns[1].request.text).toBe(RESUME_TEXT);
    agent.turns[1].end();
    await until(() => agent.turns.length === 3);
    expect(agent.turns[2].request.text).toBe("queued one");
  });

  it("a stop of an idle chat whose agent is not running leaves the next managed turn to reach the agent", async () => {
    // The real Codex adapter, its app-server scripted: a cancel that comes before its process is up
    // would mark the next turn cancelled, so that turn would end at once without reaching the model.
    registerHarnessAdapter(new CodexAdapter());
    const w = window1();
    const peer = new RpcPeer(
      bridge,
      "s1",
      {
        initialize: () => ({ userAgent: "codex" }),
        "thread/start": () => ({ thread: { id: "thr-1" } }),
        "turn/start": (_p, p) => {
          queueMicrotask(() => {
            p.notify("item/completed", { threadId: "thr-1", item: { id: "m1", type: "agentMessage", text: "Read the note." } });
            p.notify("turn/completed", { threadId: "thr-1", turn: { id: "turn-1", status: "completed" } });
          });
          return { turn: { id: "turn-1" } };
        },
      },
      false,
    );
    await w.driver.stopTurn("s1", true);
    const outcomes: TurnOutcome[] = [];
    expect(w.driver.submitTurn("s1", "Previous interruption: the program ended", [], { managed: true, onSettled: (o) => outcomes.push(o) })).toBe(true);
    await until(() => outcomes.length === 1);
    expect(peer.requests("turn/start")).toHaveLength(1);
    expect(JSON.stringify(peer.requests("turn/start")[0].params)).toContain("Previous interruption: the program ended");
    expect(outcomes[0]).toEqual({ status: "completed", text: "Read the note." });
    await dispatchStop("codex", "s1");
  });

  it("keeps a native plan under the turn's key and does not make the answer a plan", async () => {
    const agent = scriptedAgent();
    const w = window1();
    w.driver.submitTurn("s1", "Add a cache", [], { intent: "plan" });
    await until(() => agent.turns.length === 1);
    agent.turns[0].request.onEvent({ type: "plan", text: "1. native" });
    agent.turns[0].request.onEvent({ type: "message.delta", text: "# Summary\n- a\n- b" });
    agent.turns[0].end();
    await until(() => !w.s().busy);
    const roles = w.s().blocks.map((b) => b.role);
    expect(roles).toEqual(["user", "plan", "assistant"]);
    expect(w.s().blocks[1].plan?.key).toMatch(/^turn:\d+:/);
  });

  it("steers by stopping a turn the agent cannot take input in, and holds the queue when the stop fails", async () => {
    const agent = scriptedAgent({ canSteer: false, steerTurn: undefined, cancelTurn: async () => Promise.reject(new Error("stuck")), stopSession: async () => Promise.reject(new Error("stuck")) });
    const w = window1();
    prefs.followUpBehavior.save("queue");
    w.driver.submitTurn("s1", "first");
    await until(() => agent.turns.length === 1);
    w.driver.submitTurn("s1", `  ${"y".repeat(90)}  `);
    w.driver.steerQueuedMessage("s1", w.s().queuedMessages![0].id);
    expect(w.s().queueStatus).toBe("steering");
    expect(w.s().blocks.at(-1)?.text).toBe(STEER_NOTICE("y".repeat(80)));
    expect(STEER_NOTICE("   ")).toBe('Stopping this turn to steer — "queued follow-up" will send next.');
    await until(() => w.s().queueStatus === "held");
    w.driver.events.flushEvents();
    expect([w.s().busy, w.s().queueHoldReason]).toEqual([false, FAILED_STEER_HOLD]);
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", notice: "error", text: STEER_STOP_FAILED });
    expect(w.s().queuedMessages).toHaveLength(1);
  });

  it("resumes a held queue behind a turn Claude started itself, saying the queue waits for it", () => {
    scriptedAgent({ id: "claude" });
    const w = window1("claude", { modelSettings: { claudeExecution: "interactive" }, externalTurnId: "t1", queuedMessages: [{ id: "m", text: "hi", attachments: [] }], queueStatus: "held", queueHoldReason: "why" });
    w.driver.resumeQueue("s1");
    expect([w.s().queueStatus, w.s().queueHoldReason]).toEqual(["active", undefined]);
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", notice: "info", text: EXTERNAL_TURN_RESUME });
  });

  it("\"Send now\" first ends a turn Claude's terminal no longer reports, then sends the message at once", async () => {
    // Nothing to stop: a stop would fail and hold the queue.
    const agent = scriptedAgent({ id: "claude", cancelTurn: async () => Promise.reject(new Error("no such turn")), stopSession: async () => Promise.reject(new Error("no such turn")) });
    const w = window1("claude", { modelSettings: { claudeExecution: "interactive" }, externalTurnId: "t-gone", queuedMessages: [{ id: "m", text: "go on", attachments: [] }], queueStatus: "active" });
    w.driver.steerQueuedMessage("s1", "m");
    expect(w.s().externalTurnId).toBeUndefined();
    expect(w.s().queueStatus).not.toBe("steering");
    await until(() => agent.turns.length === 1);
    expect(agent.turns[0].request.text).toBe("go on");
    expect(w.s().queuedMessages ?? []).toHaveLength(0);
    expect(w.s().blocks.some((b) => b.text === STEER_NOTICE("go on"))).toBe(false);
  });

  it("keeps the message queued while interactive Claude waits for an answer", async () => {
    scriptedAgent({ id: "claude" });
    const w = window1("claude", { busy: true, modelSettings: { claudeExecution: "interactive" }, pendingQuestion: { requestId: "q", questions: [] }, queuedMessages: [{ id: "m", text: "hi", attachments: [] }], queueStatus: "active" });
    w.driver.steerQueuedMessage("s1", "m");
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", text: CLAUDE_ANSWER_FIRST });
    expect([w.s().queueStatus, w.s().queuedMessages?.length]).toEqual(["active", 1]);
  });

  describe("an orvo's messages", () => {
    beforeEach(() => setOrvoSessionTest((id) => id === "s1"));
    afterEach(() => setOrvoSessionTest(() => false));

    it("shows a message to a working orvo at once and steers it into the turn once the agent is ready", async () => {
      let refuse = false;
      const agent = scriptedAgent({ steerTurn: async (r) => (refuse ? Promise.reject(new Error("agent busy")) : void agent.steers.push(r)) });
      const w = window1();
      w.driver.submitTurn("s1", "first");
      await until(() => agent.turns.length === 1);
      // Its Codex threads are kept in its private Codex home.
      expect(agent.turns[0].request.codexStore).toBe("orvo");
      // Queued before the agent is ready: it waits, and goes in once it is.
      expect(w.driver.submitTurn("s1", "second")).toBe(true);
      const id = w.s().queuedMessages![0].id;
      await flush();
      expect(agent.steers).toHaveLength(0);
      agent.turns[0].request.onEvent({ type: "turn.ready" });
      expect(w.s().blocks.at(-1)).toMatchObject({ id, role: "user", text: "second" });
      expect(w.s().queuedMessages![0].blockId).toBe(id);
      await until(() => agent.steers.length === 1);
      await until(() => !w.s().queuedMessages);
      expect(w.s().blocks.filter((b) => b.id === id)).toEqual([expect.objectContaining({ text: "second", sentAt: expect.any(Number) })]);
      expect([w.s().busy, w.s().sendingQueuedMessageId]).toEqual([true, undefined]);

      refuse = true;
      w.driver.submitTurn("s1", "third");
      await until(() => w.s().queueStatus === "paused");
      const third = w.s().queuedMessages![0];
      expect(Object.fromEntries(queuedBlockStates(w.s()))).toEqual({ [third.id]: { state: "failed", error: "agent busy" } });
      // Retrying while the turn runs steers it again.
      refuse = false;
      w.driver.resumeQueue("s1");
      await until(() => agent.steers.length === 2);
      await until(() => !w.s().queuedMessages);
    });

    it("keeps a message the running turn cannot take yet queued, and steers it in at the next turn.ready", async () => {
      let notYet = true;
      const agent = scriptedAgent({ steerTurn: async (r) => (notYet ? Promise.reject(new HarnessNotActiveError("No active turn to steer")) : void agent.steers.push(r)) });
      const w = window1();
      w.driver.submitTurn("s1", "first");
      await until(() => agent.turns.length === 1);
      agent.turns[0].request.onEvent({ type: "turn.ready" });
      w.driver.submitTurn("s1", "second");
      const id = w.s().queuedMessages![0].id;
      await until(() => w.s().turnReady === false);
      await flush();
      expect([w.s().queueStatus, w.s().queuedMessages?.map((m) => [m.id, m.error])]).toEqual(["active", [[id, undefined]]]);
      expect(Object.fromEntries(queuedBlockStates(w.s()))[id]?.state).not.toBe("failed");
      notYet = false;
      agent.turns[0].request.onEvent({ type: "turn.ready" });
      await until(() => agent.steers.length === 1);
      expect(agent.steers[0].text).toBe("second");
      await until(() => !w.s().queuedMessages);

      // Not ready again, and the turn ends: the message goes as the next turn.
      notYet = true;
      w.driver.submitTurn("s1", "third");
      await until(() => w.s().turnReady === false);
      agent.turns[0].end();
      await until(() => agent.turns.length === 2);
      expect(agent.turns[1].request.text).toBe("third");
    });

    it("sends a message queued behind an orvo's turn as the next turn in its own block", async () => {
      const agent = scriptedAgent({ canSteer: false, steerTurn: undefined });
      const w = window1();
      w.driver.submitTurn("s1", "first");
      await until(() => agent.turns.length === 1);
      w.driver.submitTurn("s1", "second");
      const block = w.s().blocks.at(-1)!;
      agent.turns[0].request.onEvent({ type: "message.delta", text: "answer" });
      agent.turns[0].end();
      await until(() => agent.turns.length === 2);
      expect(agent.turns[1].request.text).toBe("second");
      expect(texts(w.s())).toEqual([["user", "first"], ["user", "second"], ["assistant", "answer"]]);
      expect(w.s().blocks[1]).toMatchObject({ id: block.id, sentAt: block.sentAt, startedAt: expect.any(Number) });
    });
    it("runs a completion report as the orvo's next turn in an internal block that keeps the report", async () => {
      const agent = scriptedAgent({ canSteer: false, steerTurn: undefined });
      const w = window1();
      w.driver.submitTurn("s1", "start two sessions");
      await until(() => agent.turns.length === 1);
      const completion = { sessionId: "w1", title: "2 session results", status: "completed", sessionCount: 2 };
      const report = { id: "orvo-completion-b1", text: "Orvex completion notification: …", attachments: [], orvoSessionCompletion: completion };
      w.store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === "s1" ? { ...x, queuedMessages: [report], queueStatus: "active" } : x)) }));
      agent.turns[0].end();
      await until(() => agent.turns.length === 2);
      expect(agent.turns[1].request.text).toContain("Orvex completion notification");
      const user = w.s().blocks.filter((b) => b.role === "user").at(-1)!;
      expect(user).toMatchObject({ internal: true, orvoSessionCompletion: completion, appRequestId: "orvo-completion-b1" });
    });
  });

  it("sends a draft as the next message, the draft block leaving the transcript", async () => {
    const agent = scriptedAgent();
    const draft = { id: "d1", role: "user" as const, text: "Fix the login", draft: true };
    const w = window1("codex", { title: "codex · Fix the login", blocks: [draft] });
    expect(w.driver.submitTurn("s1", "Fix the login", [], { draftBlockId: "nope" })).toBe(false);
    expect(w.driver.submitTurn("s1", "Fix the login", [], { draftBlockId: "d1" })).toBe(true);
    await until(() => agent.turns.length === 1);
    expect(agent.turns[0].request.text).toBe("Fix the login");
    expect(w.s().blocks.map((b) => [b.role, b.text, !!b.draft])).toEqual([["user", "Fix the login", false]]);
  });

  it("closes a stopped turn's checkpoint only once the agent has stopped", async () => {
    let stopped!: () => void;
    const order: string[] = [];
    const agent = scriptedAgent({
      cancelTurn: async () => void agent.turns[0].end(),
      stopSession: () => new Promise<void>((r) => (stopped = () => (order.push("stopped"), r()))),
    });
    setTurnWorkspaceHooks({ beginTurnCheckpoint: () => "turn-1", finishTurnCheckpoint: (_id, checkpoint) => void order.push(`finish ${checkpoint}`) });
    try {
      const w = window1();
      w.driver.submitTurn("s1", "first");
      await until(() => agent.turns.length === 1);
      const stopping = w.driver.stopTurn("s1");
      await flush();
      expect(order).toEqual([]);
      stopped();
      await stopping;
      await until(() => order.length === 2);
      expect(order).toEqual(["stopped", "finish turn-1"]);
    } finally {
      setTurnWorkspaceHooks(null);
    }
  });

  it("holds the queue after a failed turn with the failure's notice", async () => {
    const agent = scriptedAgent();
    const w = window1();
    prefs.followUpBehavior.save("queue");
    const outcomes: TurnOutcome[] = [];
    w.driver.submitTurn("s1", "first", [], { onSettled: (o) => outcomes.push(o) });
    await until(() => agent.turns.length === 1);
    w.driver.submitTurn("s1", "next");
    agent.turns[0].end(new Error("the tool crashed"));
    await until(() => outcomes.length === 1);
    expect(outcomes[0]).toMatchObject({ status: "failed", error: "the tool crashed" });
    expect(w.s().queueStatus).toBe("held");
    expect(w.s().queueHoldReason).toBe("the tool crashed");
    await flush();
    expect(agent.turns).toHaveLength(1);
    // A reply that is a provider refusal counts as a failed turn too.
    w.driver.removeQueuedMessage("s1", w.s().queuedMessages![0].id);
    expect(w.s().queueStatus).toBeUndefined();
    w.driver.submitTurn("s1", "again", [], { onSettled: (o) => outcomes.push(o) });
    await until(() => agent.turns.length === 2);
    w.driver.submitTurn("s1", "after");
    agent.turns[1].request.onEvent({ type: "message.delta", text: "Upgrade your plan to continue." });
    agent.turns[1].end();
    await until(() => outcomes.length === 2);
    expect(outcomes[1].status).toBe("failed");
    expect(w.s().queueHoldReason).toBe("Upgrade your plan to continue.");
    expect(FAILED_TURN_HOLD).toMatch(/^The last turn failed/);
  });

  it("follows a moved project folder before the turn, and keeps the message of a deleted one with its notice", async () => {
    const agent = scriptedAgent();
    const other: Session = { ...newSession({ harness: "codex", cwd: "/p", id: "s2" }), blocks: [{ id: "u", role: "user", text: "old" }] };
    const store = workspaceStoreWith([newSession({ harness: "codex", cwd: "/p", id: "s1" }), other]);
    const host = sessionHostOf(store);
    const driver = createTurnDriver(host);
    answerTurnChecks(bridge, { "/p": "/moved/p" });
    driver.submitTurn("s1", "hello");
    await until(() => agent.turns.length === 1);
    expect(agent.turns[0].request.cwd).toBe("/moved/p");
    expect(host.sessions().map((s) => s.cwd)).toEqual(["/moved/p", "/moved/p"]);
    agent.turns[0].end();
    await until(() => !host.session("s1")!.busy);

    answerTurnChecks(bridge, { "/moved/p": null });
    prefs.followUpBehavior.save("queue");
    const outcomes: TurnOutcome[] = [];
    driver.submitTurn("s1", "where did it go", [], { onSettled: (o) => outcomes.push(o) });
    driver.submitTurn("s1", "and this one");
    await until(() => outcomes.length === 1);
    const notFound = folderNotFoundText("/moved/p");
    expect(notFound).toBe("Project folder not found: /moved/p. Reopen the folder to reconnect it.");
    expect(outcomes[0]).toMatchObject({ status: "failed", error: notFound });
    expect(texts(host.session("s1")!).slice(-2)).toEqual([["user", "where did it go"], ["system", notFound]]);
    // Nothing was sent into the missing folder, and the queued message waits.
    expect(agent.turns).toHaveLength(1);
    expect(host.session("s1")!.queuedMessages!.map((m) => m.text)).toEqual(["and this one"]);
    expect(host.session("s1")!.queueStatus).toBe("held");
    driver.dispose();
  });

  it("sends a native conversation's turns only in its own folder, resuming the recorded conversation", async () => {
    const agent = scriptedAgent();
    const w = window1();
    answerTurnChecks(bridge, {}, { key: "codex:abc", cwd: "/elsewhere" });
    const outcomes: TurnOutcome[] = [];
    w.driver.submitTurn("s1", "hi", [], { onSettled: (o) => outcomes.push(o) });
    await until(() => outcomes.length === 1);
    expect(outcomes[0].error).toBe("This native conversation must use its original project folder.");
    expect(agent.turns).toHaveLength(0);
    answerTurnChecks(bridge, {}, { key: "codex:abc", cwd: "/p" });
    w.driver.submitTurn("s1", "again");
    await until(() => agent.turns.length === 1);
    expect(agent.turns[0].request.nativeResume).toEqual({ providerSessionId: "native-1" });
  });

  it("resends an edited last message once the agent took its turn back, and gives it back when it could not", async () => {
    const rewinds: (string | undefined)[] = [];
    let refuse = false;
    const agent = scriptedAgent({
      rewindLastTurn: async (turn) => {
        rewinds.push(turn.providerTurnId);
        if (refuse) throw new Error("Stop the current turn before editing the last message");
        return { submitted: false };
      },
    });
    const w = window1();
    w.driver.submitTurn("s1", "first try");
    await until(() => agent.turns.length === 1);
    expect(w.driver.submitTurn("s1", "edited", [], { resendEdited: true })).toBe(false);
    agent.turns[0].request.onEvent({ type: "message.delta", text: "answer" });
    agent.turns[0].end();
    await until(() => !w.s().busy);
    w.host.updateSession("s1", (s) => ({ ...s, providerSessionId: "conv", blocks: s.blocks.map((b) => (b.role === "user" ? { ...b, providerTurnId: "turn-1" } : b)) }));

    expect(w.driver.submitTurn("s1", "edited", [], { resendEdited: true })).toBe(true);
    expect(texts(w.s())).toEqual([["user", "first try"], ["assistant", "answer"]]);
    await until(() => agent.turns.length === 2);
    expect(rewinds).toEqual(["turn-1"]);
    expect(agent.turns[1].request.text).toBe("edited");
    expect(texts(w.s())).toEqual([["user", "edited"]]);
    agent.turns[1].end();
    await until(() => !w.s().busy);

    refuse = true;
    const back: string[] = [];
    w.driver.submitTurn("s1", "edited again", [], { resendEdited: true, onResendRejected: (t) => back.push(t) });
    await until(() => back.length === 1);
    expect(back).toEqual(["edited again"]);
    await until(() => !w.s().busy);
    expect(texts(w.s())).toEqual([["user", "edited"], ["system", "Stop the current turn before editing the last message"]]);
    expect(agent.turns).toHaveLength(2);
  });

  it("applies an approval at once and sets the dock badge only when the count changes", async () => {
    const agent = scriptedAgent();
    const w = window1();
    w.driver.submitTurn("s1", "first");
    await until(() => agent.turns.length === 1);
    const ev = agent.turns[0].request.onEvent;
    ev({ type: "approval.requested", requestId: "r1", title: "Run ls", kind: "execute" });
    expect(w.s().blocks.some((b) => b.approval?.requestId === "r1")).toBe(true);
    ev({ type: "approval.requested", requestId: "r2", title: "Run pwd", kind: "execute" });
    expect(w.badges).toEqual([1]);
  });
});

describe("a switch of agent", () => {
  const HANDED = "You are continuing an existing conversation handed off from Claude Code.";
  const edited: Session["blocks"] = [
    { id: "u1", role: "user", text: "Fix the login" },
    { id: "t1", role: "tool", text: "Edit src/login.ts", tool: { callId: "c1", kind: "edit", title: "Edit src/login.ts", status: "completed" } },
    { id: "a1", role: "assistant", text: "The login is fixed." },
  ];
  // A Claude chat that talked (and edited a file when asked), switched to Codex in the picker.
  function switched(blocks = edited) {
    const claude = scriptedAgent({ id: "claude", cancelTurn: async () => claude.turns.at(-1)?.end(new Error("cancelled")) });
    const answers: [string, ApprovalDecision | QuestionReply][] = [];
    const forgotten: string[] = [];
    Object.assign(claude.adapter, {
      respondApproval: (_s: string, id: string, d: ApprovalDecision) => void answers.push([id, d]),
      respondQuestion: (_s: string, id: string, r: QuestionReply) => void answers.push([id, r]),
      forgetSession: async (s: string) => void forgotten.push(s),
    });
    const codex = scriptedAgent({ id: "codex" });
    const talked = { ...newSession({ harness: "claude", cwd: "/p", id: "s1", model: "claude:opus" }), providerSessionId: "conv-a", blocks };
    const w = window1("claude", applyHarnessChange(talked, "codex", "codex:gpt-5.2"));
    return { w, claude, codex, answers, forgotten };
  }
  const handoffBlock = (s: Session) => s.blocks.find((b) => b.role === "handoff");

  it("asks the outgoing agent for a recap in its own conversation, denies what it asks, and hands the recap over", async () => {
    const { w, claude, codex, answers, forgotten } = switched();
    w.driver.submitTurn("s1", "Now add a test");
    expect(w.s().pendingSwitch).toBeUndefined();
    expect(w.s().blocks.slice(-2).map((b) => [b.role, b.handoff ?? b.text])).toEqual([["handoff", { from: "claude", to: "codex", status: "preparing" }], ["user", "Now add a test"]]);
    await until(() => claude.turns.length === 1);
    const asked = claude.turns[0].request;
    expect(asked).toMatchObject({ sessionId: "s1", model: "claude:opus", runtimeMode: "supervised", nativeResume: { providerSessionId: "conv-a" }, text: buildRecapPrompt("Now add a test") });
    asked.onEvent({ type: "approval.requested", requestId: "r1", tool: { title: "Bash git status" } });
    asked.onEvent({ type: "question.asked", requestId: "q1", questions: [] });
    for (const t of ["- Fixed the login in src/login.ts", " (token refresh).\n- Next: add a test."]) asked.onEvent({ type: "message.delta", text: t });
    claude.turns[0].end();
    await until(() => codex.turns.length === 1);
    expect(answers).toEqual([["r1", "deny"], ["q1", { kind: "skipped" }]]);
    expect(forgotten).toEqual(["s1"]);
    const recap = "- Fixed the login in src/login.ts (token refresh).\n- Next: add a test.";
    expect(codex.turns[0].request.text).toBe(
      `${HANDED} This is not a new session. Do not say you have no prior context.\n\nNow add a test\n\nPrior conversation from Claude Code — this is the thread you are joining, not optional background:\n\n<handoff>\n${recap}\n</handoff>`,
    );
    expect(codex.turns[0].request.nativeResume).toBeUndefined();
    // The recap is the agents' business: nothing of it reaches the transcript.
    expect(w.s().blocks.some((b) => b.role === "approval" || b.text.includes("token refresh") && b.role !== "handoff")).toBe(false);
    codex.turns[0].request.onAccepted?.();
    expect(handoffBlock(w.s())).toMatchObject({ text: recap, handoff: { from: "claude", to: "codex", status: "ready" } });
    expect((handoffBlock(w.s())!.handoff as { pending?: boolean }).pending).toBeUndefined();
    codex.turns[0].end();
    await until(() => !w.s().busy);
  });

  it("cancels a recap that takes longer than the wait and sends the local brief instead", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { w, claude, codex } = switched();
      w.driver.submitTurn("s1", "Now add a test");
      await until(() => claude.turns.length === 1);
      claude.turns[0].request.onEvent({ type: "message.delta", text: "Still thinking about what this chat did…" });
      await vi.advanceTimersByTimeAsync(RECAP_WAIT_MS - 1000);
      expect(codex.turns).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1000);
      await until(() => codex.turns.length === 1);
      const brief = buildLocalBrief(w.s(), "Now add a test");
      expect(brief).toContain("## Files edited in this session\n- Edit src/login.ts");
      expect(codex.turns[0].request.text).toContain(`<handoff>\n${brief}\n</handoff>`);
      codex.turns[0].end();
      await until(() => !w.s().busy);
    } finally {
      vi.useRealTimers();
    }
  });

  it("asks nothing of the outgoing agent when the chat edited no file", async () => {
    const { w, claude, codex } = switched(edited.filter((b) => b.role !== "tool"));
    w.driver.submitTurn("s1", "Now add a test");
    await until(() => codex.turns.length === 1);
    expect(claude.turns).toHaveLength(0);
    expect(codex.turns[0].request.text).toContain("<handoff>\n## Session so far\nUser: Fix the login\nAssistant: The login is fixed.\n</handoff>");
    codex.turns[0].end();
    await until(() => !w.s().busy);
  });

  it("a slash command of the incoming agent goes out as it is, and the handoff rides on the next message", async () => {
    const { w, claude, codex } = switched(edited.filter((b) => b.role !== "tool"));
    w.driver.submitTurn("s1", "/status");
    await until(() => codex.turns.length === 1);
    expect(codex.turns[0].request.text).toBe("/status");
    codex.turns[0].request.onAccepted?.();
    codex.turns[0].end();
    await until(() => !w.s().busy);
    expect(handoffBlock(w.s())!.handoff).toEqual({ from: "claude", to: "codex", status: "ready", pending: true });
    w.driver.submitTurn("s1", "Go on");
    await until(() => codex.turns.length === 2);
    expect(codex.turns[1].request.text).toMatch(/^You are continuing an existing conversation handed off from Claude Code\.[\s\S]*\n\nGo on\n\nAfter the switch, before this message, the user also sent:\n\n\/status\n\n[\s\S]*<handoff>\n## Session so far\nUser: Fix the login\nAssistant: The login is fixed\.\n<\/handoff>$/);
    codex.turns[1].end();
    await until(() => !w.s().busy);
    expect(handoffBlock(w.s())!.handoff).toEqual({ from: "claude", to: "codex", status: "ready" });
    expect(claude.turns).toHaveLength(0);
  });

  it("a stop during the recap leaves the handoff ready with the local brief, and the next message carries it", async () => {
    const { w, claude, codex } = switched();
    w.driver.submitTurn("s1", "Now add a test");
    await until(() => claude.turns.length === 1);
    await w.driver.stopTurn("s1");
    const brief = buildLocalBrief(w.s(), "");
    expect(handoffBlock(w.s())).toMatchObject({ text: brief, handoff: { status: "ready", pending: true } });
    await flush();
    expect(codex.turns).toHaveLength(0);
    w.driver.submitTurn("s1", "Try again");
    await until(() => codex.turns.length === 1);
    expect(codex.turns[0].request.text).toBe(
      `${HANDED} This is not a new session. Do not say you have no prior context.\n\nTry again\n\nAfter the switch, before this message, the user also sent:\n\nNow add a test\n\nPrior conversation from Claude Code — this is the thread you are joining, not optional background:\n\n<handoff>\n${brief}\n</handoff>`,
    );
    codex.turns[0].end();
    await until(() => !w.s().busy);
    expect(handoffBlock(w.s())!.handoff).toEqual({ from: "claude", to: "codex", status: "ready" });
  });
});

describe("Escape", () => {
  it("stops the focused busy session's turn, but not with a modifier or once a handler took the key", async () => {
    const agent = scriptedAgent();
    const w = window1();
    const unbind = bindSessionHost(w.host);
    const uninstall = installEscapeToStop();
    try {
      windowTurnDriver()!.submitTurn("s1", "first");
      await until(() => agent.turns.length === 1);
      const press = (init: KeyboardEventInit, take = false) => {
        const e = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true, ...init });
        document.dispatchEvent(e);
        if (take) e.preventDefault();
      };
      press({ shiftKey: true });
      press({}, true);
      await flush();
      expect(w.s().busy).toBe(true);
      press({});
      await until(() => !w.s().busy);
    } finally {
      uninstall();
      unbind();
    }
  });
});
