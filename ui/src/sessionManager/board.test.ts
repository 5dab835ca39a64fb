import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { boardStore } from "./testing/boardStore";
import { newSession, type Session } from "../workspace";
import { blockedLabel, cleanBoardText, createBoardClient, currentRunId, deriveBoardCard, laneOf, REASON, tagOf, visibleBoardCards, type SessionBoardCard } from "./board";

type Block = Session["blocks"][number];
const user = (id: string, extra: Partial<Block> = {}): Block => ({ id, role: "user", text: `message ${id}`, ...extra });
const reply = (id: string, extra: Partial<Block> = {}): Block => ({ id, role: "assistant", text: "ok", ...extra });
const conv = (over: Partial<Session> = {}): Session => ({ ...newSession({ id: "s1", cwd: "/work/app", harness: "claude", model: "opus" }), title: "Fix the login", ...over });
const stored = (over: Partial<SessionBoardCard> = {}): SessionBoardCard => ({
  sessionId: "s1",
  runId: "u1",
  title: "Fix the login",
  cwd: "/work/app",
  harness: "claude",
  model: "opus",
  status: "todo",
  queuedCount: 0,
  updatedAt: 50,
  ...over,
});

describe("card derivation", () => {
  const now = 1000;
  it("gives each conversation state its status and reason", () => {
    const cases: [string, Session, SessionBoardCard | undefined, boolean, Partial<SessionBoardCard> | null][] = [
      ["idle with a sent message and no card", conv({ blocks: [user("u1"), reply("a")] }), undefined, false, null],
      ["the same, forced by a run end", conv({ blocks: [user("u1"), reply("a")] }), undefined, true, { status: "todo", runId: "u1" }],
      ["stored in_progress, now idle", conv({ blocks: [user("u1"), reply("a")] }), stored({ status: "in_progress" }), false, { status: "blocked", reason: REASON.interrupted }],
      ["working", conv({ busy: true, blocks: [user("u1")] }), undefined, false, { status: "in_progress" }],
      ["working with background tasks", conv({ busy: true, backgroundTasks: [{}], blocks: [user("u1")] }), undefined, false, { status: "in_progress", reason: REASON.background }],
      ["waiting for approval", conv({ busy: true, blocks: [user("u1"), { id: "p", role: "approval", text: "", approval: { requestId: "r" } }] }), undefined, false, { status: "needs_attention", reason: REASON.permission }],
      ["a question", conv({ busy: true, pendingQuestion: { requestId: "q", questions: [] }, blocks: [user("u1")] }), undefined, false, { status: "needs_attention", reason: REASON.answer }],
      ["a paused queue is not Queued", conv({ queueStatus: "paused", queuedMessages: [{ id: "m", text: "x" }], blocks: [user("u1"), reply("a")] }), stored(), false, { status: "todo", queuedCount: 1 }],
      ["an active queue is", conv({ queueStatus: "active", queuedMessages: [{ id: "m", text: "x" }], blocks: [user("u1"), reply("a")] }), undefined, false, { status: "todo", reason: REASON.queued, queuedCount: 1 }],
      ["a held queue without reason", conv({ queueStatus: "held", blocks: [user("u1"), reply("a")] }), undefined, false, { status: "blocked", reason: REASON.queueReview }],
      ["an error notice after the turn", conv({ blocks: [user("u1"), { id: "e", role: "system", text: "Agent crashed", notice: "error" }] }), undefined, false, { status: "blocked", reason: "Agent crashed" }],
      ["stopped stays stopped while idle", conv({ blocks: [user("u1"), reply("a")] }), stored({ status: "stopped", reason: REASON.stopped }), false, { status: "stopped", reason: REASON.stopped }],
      ["a draft after a stop", conv({ blocks: [user("u1"), reply("a"), user("d", { draft: true })] }), stored({ status: "stopped" }), false, { status: "todo", reason: REASON.draft, runId: "draft:d" }],
      ["an ephemeral conversation", conv({ ephemeral: true, busy: true, blocks: [user("u1")] }), undefined, true, null],
      ["no user message", conv({ blocks: [] }), undefined, true, null],
    ];
    for (const [name, s, card, force, expected] of cases) {
      const got = deriveBoardCard(s, card, now, force);
      if (expected === null) expect(got, name).toBeNull();
      else expect(got, name).toMatchObject(expected);
      if (name.startsWith("a paused")) expect(got && tagOf(got).label).toBe("Draft");
    }
  });

  it("cleans titles and models, keeps the time of unchanged content", () => {
    const s = conv({ title: "   ", model: "\u0001\u0002", blocks: [user("u1")], busy: true });
    const card = deriveBoardCard(s, undefined, 7)!;
    expect(card).toMatchObject({ title: "New session", model: "Unknown model", updatedAt: 7 });
    expect(deriveBoardCard(s, { ...card, updatedAt: 3 }, 9)!.updatedAt).toBe(3);
    expect(deriveBoardCard({ ...s, busy: false, blocks: [user("u1"), reply("a")] }, { ...card, updatedAt: 3 }, 9)!.updatedAt).toBe(9);
    expect(cleanBoardText("a\r\nb\rc\td\u0007", 100)).toBe("a\nb\nc\td");
    expect(cleanBoardText("😀😀😀", 2)).toBe("😀😀");
  });

  it("takes the run from the last sent message while working, else the last message", () => {
    const blocks = [user("u1"), user("d", { draft: true })];
    expect(currentRunId(conv({ blocks, busy: true }))).toBe("u1");
    expect(currentRunId(conv({ blocks }))).toBe("draft:d");
    expect(currentRunId(conv({ blocks: [user("d", { draft: true })], busy: true }))).toBe("draft:d");
  });

  it("puts cards in lanes under their tags", () => {
    const rows: [Partial<SessionBoardCard>, string, string][] = [
      [{ status: "todo", reason: REASON.queued }, "in_progress", "Queued"],
      [{ status: "todo", reason: REASON.draft }, "draft", "Draft"],
      [{ status: "needs_attention", reason: REASON.permission }, "needs_attention", "Permission"],
      [{ status: "needs_attention", reason: REASON.answer }, "needs_attention", "Question"],
      [{ status: "blocked", reason: REASON.interrupted }, "needs_attention", "Interrupted"],
      [{ status: "stopped" }, "done", "Stopped"],
    ];
    for (const [card, lane, label] of rows) {
      const c = stored(card);
      expect([laneOf(c), tagOf(c).label]).toEqual([lane, label]);
    }
    expect(blockedLabel("The provider reached its usage limit. Review the notice, then resume the queue.")).toBe("Usage limit");
    expect(blockedLabel("segfault")).toBe("Failed");
    expect(visibleBoardCards([stored({ sessionId: "b", updatedAt: 1 }), stored({ sessionId: "a", updatedAt: 1 }), stored({ sessionId: "h", hiddenRunId: "u1", updatedAt: 9 })]).map((c) => c.sessionId)).toEqual(["a", "b"]);
  });
});

describe("the board client", () => {
  let bridge: FakeBridge;
  let rows: Map<string, SessionBoardCard>;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    rows = boardStore(bridge);
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("marks live runs interrupted on the main window's first load only", async () => {
    rows.set("s1", stored({ status: "in_progress" }));
    const second = createBoardClient({ now: () => 5, isMainWindow: () => false });
    await second.reload();
    expect(second.snapshot().cards[0].status).toBe("in_progress");
    const main = createBoardClient({ now: () => 5, isMainWindow: () => true });
    await main.reload();
    expect(main.snapshot().cards[0]).toMatchObject({ status: "blocked", reason: REASON.interrupted });
    await main.reload();
    expect(bridge.commands("session_board_upsert")).toHaveLength(1);
  });

  it("saves only changed cards, strips the automation flag and keeps it on the card", async () => {
    const client = createBoardClient({ now: () => 10, isMainWindow: () => false });
    const s = conv({ busy: true, automationId: "nightly", blocks: [user("u1")] });
    await client.sync([s]);
    await client.sync([s]);
    await client.sync([{ ...s }]);
    expect(bridge.commands("session_board_upsert")).toHaveLength(1);
    expect(client.snapshot().cards[0]).toMatchObject({ status: "in_progress", automation: true });
  });

  it("lets a status change void a pending sync, and hides only the current run", async () => {
    const client = createBoardClient({ now: () => 10, isMainWindow: () => false });
    const working = conv({ busy: true, blocks: [user("u1")] });
    const done = { ...working, busy: false, blocks: [user("u1"), reply("a")] };
    const sync = client.sync([working]);
    const status = client.setStatus(done, "done");
    await Promise.all([sync, status]);
    expect(rows.get("s1")).toMatchObject({ status: "done", runId: "u1" });
    await client.hide([client.snapshot().cards[0]]);
    expect(visibleBoardCards(client.snapshot().cards)).toEqual([]);
    await client.sync([{ ...done, busy: true, blocks: [...done.blocks, user("u2")] }]);
    expect(visibleBoardCards(client.snapshot().cards).map((c) => c.runId)).toEqual(["u2"]);
  });

  it("hides 2,500 cards in calls of 1,000, 1,000 and 500", async () => {
    const client = createBoardClient({ isMainWindow: () => false });
    const many = Array.from({ length: 2500 }, (_, i) => ({ sessionId: `s${i}`, runId: "r" }));
    await client.hide(many);
    expect(bridge.commands("session_board_hide").map((c) => (c.args.cards as unknown[]).length)).toEqual([1000, 1000, 500]);
  });

  it("keeps the last cards and reports the error when the store fails", async () => {
    const client = createBoardClient({ isMainWindow: () => false });
    await client.sync([conv({ busy: true, blocks: [user("u1")] })]);
    bridge.handle("session_board_upsert", () => {
      throw new Error("database is locked");
    });
    await expect(client.setStatus(conv({ blocks: [user("u1")] }), "done")).rejects.toThrow("database is locked");
    expect(client.snapshot()).toMatchObject({ error: "database is locked", ready: true });
    expect(client.snapshot().cards).toHaveLength(1);
    bridge.handle("session_board_list", () => {
      throw new Error("no such table");
    });
    const cold = createBoardClient({ isMainWindow: () => false });
    await expect(cold.remove("s1")).rejects.toThrow("no such table");
    await flush();
  });
});
