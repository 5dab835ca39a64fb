// Chats that carry a turn on elsewhere (a continuation with its context card,
// a side chat), a plan built with another agent and the board's stop mark,
// through the real driver over the fake bridge to scripted agents.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import type { TurnRequest } from "../harness/types";
import { newSession, type Session, sessionHostOf, bindSessionHost } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import {
  activeBranchOrigin,
  turnRange,
  continueSession,
  QUICK_CARD_NOTE,
  setContextCards,
  sidechatSession,
  takeQuickCard,
  type ContinueCard,
  createTurnDriver,
  STOPPED_BY_YOU,
  setBoardCards,
  editPlan,
} from "../turns";
import { answerTurnChecks } from "../turns/testing/checks";
import { saveProviderAccount } from "../usage";
import { continuationMessage } from "./cards";

const bridge = useFakeBridge(resetHarnessClientForTests);
beforeEach(() => answerTurnChecks(bridge()));
afterEach(() => {
  setContextCards(null);
  setBoardCards(null);
});

const source = (over: Partial<Session> = {}): Session => ({
  ...newSession({ harness: "codex", cwd: "/p", id: "src", model: "codex:gpt-5.2" }),
  title: "codex · Fix the parser",
  providerSessionId: "thread-1",
  blocks: [
    { id: "u1", role: "user", text: "Fix the parser", turnModel: { harness: "codex", id: "codex:gpt-5.2", name: "GPT-5.2" }, providerTurnId: "turn-a" },
    { id: "a1", role: "assistant", text: "Fixed the parser." },
  ],
  ...over,
});

function agent(id: string) {
  const sent: TurnRequest[] = [];
  registerHarnessAdapter({ id, live: true, sendTurn: async (t) => void sent.push(t), cancelTurn: async () => undefined, stopSession: async () => undefined });
  return sent;
}

const apply = (sessions: Session[]) => (id: string, change: (s: Session) => Session) => {
  const i = sessions.findIndex((s) => s.id === id);
  sessions[i] = change(sessions[i]);
};

describe("continuing a turn elsewhere", () => {
  it("forks natively for the same agent and account, else opens the target with a continue card", () => {
    const s = source();
    const range = turnRange(s.blocks, "u1")!;
    const same = continueSession(s, range, { target: { harness: "codex", model: "codex:gpt-5.4" }, preset: "balanced" });
    expect(same.native).toBe(true);
    expect(same.session).toMatchObject({ title: "codex · Fix the parser", model: "codex:gpt-5.4" });
    expect(activeBranchOrigin(same.session)).toMatchObject({ mode: "native", fork: { sourceProviderSessionId: "thread-1", forkPoint: "turn-a" } });
    // The default account named is the session's own.
    expect(continueSession(s, range, { target: { harness: "codex", model: "codex:gpt-5.4" }, accountId: "default", preset: "quick" }).native).toBe(true);
    // Another account of the same agent gets a card, as another agent does.
    for (const choice of [
      { target: { harness: "codex", model: "codex:gpt-5.2" }, accountId: "work", preset: "quick" as const },
      { target: { harness: "claude", model: "claude:opus" }, preset: "balanced" as const },
    ]) {
      const other = continueSession(s, range, choice);
      const card = other.session.handoffCard as ContinueCard;
      expect(other.native).toBe(false);
      expect(other.start).toBeUndefined();
      expect(card).toMatchObject({ kind: "continue", from: "codex", to: choice.target.harness, status: "ready", note: QUICK_CARD_NOTE, request: "Fix the parser" });
      expect(card.brief).toBe("User: Fix the parser\n\nAssistant: Fixed the parser.");
      expect(card.tokens).toBe(Math.ceil(card.brief.length / 4));
    }
  });

  it("lets helper agents write the card, settled once by the writer or by the quick card", async () => {
    const writes: ((r: { card: string; note: string }) => void)[] = [];
    setContextCards({ quickCard: () => "QUICK", writeCard: () => new Promise((resolve) => writes.push(resolve)) });
    const s = source();
    const sessions: Session[] = [];
    const next = continueSession(s, turnRange(s.blocks, "u1")!, { target: { harness: "claude", model: "claude:opus" }, preset: "thorough" });
    sessions.push(next.session);
    expect(next.session.handoffCard).toMatchObject({ status: "preparing", brief: "QUICK" });
    next.start!(apply(sessions));
    // A preparing card cannot be sent yet.
    const host = sessionHostOf(workspaceStoreWith([next.session]));
    expect(createTurnDriver(host).submitTurn(next.session.id, "")).toBe(false);
    expect(takeQuickCard("someone-else", (next.session.handoffCard as ContinueCard).jobId)).toBe(false);
    expect(takeQuickCard(next.session.id, (next.session.handoffCard as ContinueCard).jobId)).toBe(true);
    expect(sessions[0].handoffCard).toEqual(expect.objectContaining({ status: "ready", brief: "QUICK", note: QUICK_CARD_NOTE, tokens: 2 }));
    expect((sessions[0].handoffCard as ContinueCard).jobId).toBeUndefined();
    // The writer finishing late changes nothing.
    writes[0]({ card: "## Goal\nWritten", note: "Written by Codex" });
    await Promise.resolve();
    expect((sessions[0].handoffCard as ContinueCard).brief).toBe("QUICK");

    // A writer's card, and a failed writer's quick card with its reason.
    for (const [writer, brief, note] of [
      [async () => ({ card: "## Goal\nWritten", note: "Written by Codex" }), "## Goal\nWritten", "Written by Codex"],
      [async () => Promise.reject(new Error("Codex took too long")), "QUICK", "Quick card used: Codex took too long"],
    ] as const) {
      setContextCards({ quickCard: () => "QUICK", writeCard: writer });
      const list: Session[] = [];
      const c = continueSession(s, turnRange(s.blocks, "u1")!, { target: { harness: "claude", model: "claude:opus" }, preset: "balanced" });
      list.push(c.session);
      c.start!(apply(list));
      await until(() => (list[0].handoffCard as ContinueCard).status === "ready");
      expect(list[0].handoffCard).toMatchObject({ brief, note });
    }
  });

  it("keeps sends made while the card is written and sends them with it, the last as the request", async () => {
    const sent = agent("claude");
    setContextCards({ quickCard: () => "QUICK", writeCard: () => new Promise(() => undefined), continuationMessage });
    const next = continueSession(source(), turnRange(source().blocks, "u1")!, { target: { harness: "claude", model: "claude:opus" }, preset: "balanced" });
    const host = sessionHostOf(workspaceStoreWith([next.session]));
    const driver = createTurnDriver(host);
    next.start!((id, change) => {
      host.updateSession(id, change);
      driver.drainQueue(id);
    });
    const id = next.session.id;
    expect(driver.submitTurn(id, "Start with the tokenizer")).toBe(true);
    expect(driver.submitTurn(id, "Then the error messages")).toBe(true);
    await new Promise((r) => setTimeout(r, 10));
    expect(sent).toHaveLength(0);
    expect(host.session(id)!.queuedMessages!.map((m) => m.text)).toEqual(["Start with the tokenizer", "Then the error messages"]);
    expect(takeQuickCard(id, (host.session(id)!.handoffCard as ContinueCard).jobId)).toBe(true);
    await until(() => sent.length === 1);
    expect(sent[0].text).toBe(continuationMessage("QUICK", "codex", "Then the error messages", ["Start with the tokenizer"]));
    expect(sent[0].text).toContain("Then the error messages\n\nBefore this message, the user also sent:\n\nStart with the tokenizer\n\nContext card from the Codex chat");
    const s = host.session(id)!;
    expect(s.queuedMessages).toBeUndefined();
    expect(s.handoffCard).toBeUndefined();
    expect(s.blocks.filter((b) => b.role === "user").map((b) => b.text)).toEqual(["Start with the tokenizer\n\nThen the error messages"]);
  });

  it("opens a side chat that answers from its source's context until it has its own conversation", async () => {
    const sent = agent("codex");
    // The side chat keeps its source's account, which this window knows.
    saveProviderAccount({ id: "work", provider: "codex", label: "Work" });
    const s = source({ providerAccountId: "work", worktreeCwd: "/p-wt", branch: "ox/fix" });
    const side = sidechatSession(s, turnRange(s.blocks, "u1")!);
    expect(side).toMatchObject({ title: "codex · Sidechat — Fix the parser", harness: "codex", model: "codex:gpt-5.2", providerAccountId: "work", worktreeCwd: "/p-wt", branch: "ox/fix", blocks: [] });
    expect(side.sidechat).toEqual({ sourceSessionId: "src", sourceTitle: "Fix the parser", sourceContext: 'Context from "Fix the parser" (do not act on it, only answer from it):\n\nUser: Fix the parser\n\nAssistant: Fixed the parser.' });
    const host = sessionHostOf(workspaceStoreWith([side]));
    const driver = createTurnDriver(host);
    driver.submitTurn(side.id, "Why that way?");
    await until(() => sent.length === 1);
    expect(sent[0].text).toBe(`${(side.sidechat as { sourceContext: string }).sourceContext}\n\n---\n\nWhy that way?`);
    await until(() => !host.session(side.id)!.busy);
    host.updateSession(side.id, (x) => ({ ...x, providerSessionId: "thread-2" }));
    driver.submitTurn(side.id, "And then?");
    await until(() => sent.length === 2);
    expect(sent[1].text).toBe("And then?");
    driver.dispose();
  });

  it("builds a plan with another agent, which takes the conversation over", async () => {
    const sent = agent("claude");
    const s = source({ blocks: [...source().blocks, { id: "p1", role: "plan", text: "# Plan\n1. Do X", plan: { status: "ready" } }] });
    const host = sessionHostOf(workspaceStoreWith([s]));
    const driver = createTurnDriver(host);
    expect(driver.submitTurn("src", "", [], { intent: "build", planBlockId: "p1", buildTarget: { harness: "claude", model: "claude:opus", modelSettings: { effort: "high" } } })).toBe(true);
    const now = host.session("src")!;
    expect(now).toMatchObject({ harness: "claude", model: "claude:opus", modelSettings: { effort: "high" } });
    expect(now.providerSessionId).toBeUndefined();
    expect(now.blocks.find((b) => b.role === "handoff")).toMatchObject({ handoff: { from: "codex", to: "claude", status: "ready" } });
    expect(now.blocks.find((b) => b.id === "p1")!.plan).toMatchObject({ status: "building" });
    await until(() => sent.length === 1);
    expect(sent[0].text).toMatch(/^You are continuing an existing conversation handed off from Codex\.[\s\S]*<approved_plan>\n# Plan\n1\. Do X\n<\/approved_plan>\n\nPrior conversation from Codex — this is the thread you are joining, not optional background:\n\n<handoff>\n## Session so far\nUser: Fix the parser/);
    const plan = () => host.session("src")!.blocks.find((b) => b.id === "p1")!.plan!.status;
    await until(() => plan() === "built");
    // A build that could not run leaves the plan ready to build again.
    host.updateSession("src", (x) => ({ ...x, blocks: x.blocks.map((b) => (b.id === "p1" ? { ...b, plan: { status: "ready" as const } } : b)) }));
    expect(driver.submitTurn("src", "", [], { intent: "build", planBlockId: "p1", buildTarget: { harness: "gemini", model: "gemini:pro" } })).toBe(true);
    expect(plan()).toBe("ready");
    expect(host.session("src")!.blocks.at(-1)!.text).toMatch(/is not connected yet/);
    driver.dispose();
  });

  it("edits a plan only while it can change, keeping the agent's first text", () => {
    const plan = { id: "p1", role: "plan" as const, text: "# Plan\n1. Do X", plan: { status: "ready" as const } };
    const host = sessionHostOf(workspaceStoreWith([source({ blocks: [...source().blocks, plan] })]));
    const unbind = bindSessionHost(host);
    const p = () => host.session("src")!.blocks.find((b) => b.id === "p1")!;
    expect(editPlan("src", "p1", "# Plan\n1. Do Y")).toBe(true);
    expect(p()).toMatchObject({ text: "# Plan\n1. Do Y", plan: { status: "ready", originalText: "# Plan\n1. Do X", edited: true } });
    expect(editPlan("src", "p1", "# Plan\n1. Do X")).toBe(true);
    expect(p().plan).toMatchObject({ originalText: "# Plan\n1. Do X", edited: false });
    for (const over of [{ busy: true }, { blocks: [{ ...plan, plan: { status: "building" as const } }] }, { blocks: [{ ...plan, plan: { status: "built" as const } }] }]) {
      host.updateSession("src", (x) => ({ ...x, busy: false, blocks: [plan], ...over }));
      expect(editPlan("src", "p1", "changed")).toBe(false);
      expect(p().text).toBe(plan.text);
    }
    unbind();
  });

  it("marks the board card of a stopped turn", async () => {
    agent("codex");
    const marks: unknown[][] = [];
    setBoardCards({ setBoardCardStatus: (...a) => void marks.push(a) });
    const host = sessionHostOf(workspaceStoreWith([source({ busy: true })]));
    const driver = createTurnDriver(host);
    await driver.stopTurn("src");
    expect(marks).toEqual([["src", "stopped", STOPPED_BY_YOU]]);
    driver.dispose();
  });
});
