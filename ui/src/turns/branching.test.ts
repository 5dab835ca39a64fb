// Chats made from a turn: the fork's transcript and where it continues, the
// handoff card and the second opinion, sent through the real driver over the
// fake bridge to a scripted agent.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import { NativeForkError } from "../harness/errors";
import type { TurnRequest } from "../harness/types";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { activeBranchOrigin, conversationSoFar, forkSession, handoffSession, secondOpinionSession, turnAgentOf, turnRange } from "./branching";
import { createTurnDriver, SECOND_OPINION_TEXT } from "./driver";
import { answerTurnChecks } from "./testing/checks";

const bridge = useFakeBridge(resetHarnessClientForTests);
beforeEach(() => answerTurnChecks(bridge()));

const source = (over: Partial<Session> = {}): Session => ({
  ...newSession({ harness: "codex", cwd: "/p", id: "src", model: "codex:gpt-5.2" }),
  title: "codex · Fix the parser",
  providerSessionId: "thread-1",
  worktreeCwd: "/p-wt",
  branch: "ox/fix",
  blocks: [
    { id: "u1", role: "user", text: "Fix the  parser\\nplease", turnModel: { harness: "codex", id: "codex:gpt-5.2", name: "GPT-5.2" }, durationMs: 1, providerTurnId: "turn-a" },
    { id: "t1", role: "tool", text: "edit", tool: { title: "Edit", status: "completed", paths: ["src/parse.rs", "src/lex.rs"] } },
    { id: "a1", role: "assistant", text: "Fixed the parser." },
    { id: "u2", role: "user", text: "Now the docs", turnModel: { harness: "codex", id: "codex:gpt-5.2", name: "GPT-5.2" } },
    { id: "p2", role: "approval", text: "Run", approval: { requestId: "r" } },
  ],
  ...over,
});

describe("chats made from a turn", () => {
  it("forks natively from the agent's own turn, else from a copy with the conversation so far", () => {
    const s = source();
    const range = turnRange(s.blocks, "u1")!;
    expect(range).toEqual({ start: 0, end: 2 });
    const native = forkSession(s, range);
    expect(native).toMatchObject({ title: "codex · Fix the parser (branch)", harness: "codex", worktreeCwd: "/p-wt", branch: "ox/fix" });
    // The origin notice closes the copy and keeps where the agent's conversation forks.
    expect(native.blocks.map((b) => b.text)).toEqual(["Fix the  parser\\nplease", "edit", "Fixed the parser.", "Branched from “Fix the parser” · keeps Codex's full history"]);
    expect(activeBranchOrigin(native)).toMatchObject({ sessionId: native.id, sourceSessionId: "src", mode: "native", status: "pending", fork: { sourceProviderSessionId: "thread-1", forkPoint: "turn-a", workCwd: "/p-wt" } });
    expect(native.blocks.map((b) => b.id)).not.toContain("u1");
    expect(native.composerSeed).toBeUndefined();
    // Why a fork starts from a copy instead, first reason first.
    const noPoint = { ...s.blocks[0], providerTurnId: undefined };
    const cases: [string, Partial<Session>, string][] = [
      ["different-provider", { blocks: s.blocks.map((b) => (b.id === "u1" ? { ...b, turnModel: { harness: "claude", id: "claude:opus", name: "Opus" } } : b)) }, "this turn came from Claude Code"],
      ["not-started", { providerSessionId: undefined }, "the original chat had no Codex conversation yet"],
      ["no-fork-point", { blocks: [noPoint, ...s.blocks.slice(1)] }, "Codex didn't record where this turn ends"],
    ];
    for (const [reason, over, phrase] of cases) {
      const from = source(over);
      const copied = forkSession(from, range);
      const origin = copied.blocks.at(-1)!.branchOrigin;
      expect(origin, reason).toMatchObject({ mode: "summary", status: "done", reason, summaryDelivery: "composer" });
      expect(copied.blocks.at(-1)!.text).toBe(`Branched from “Fix the parser” · starts from a copied summary in the message box (${phrase})`);
      expect(copied.composerSeed).toBe(conversationSoFar(from.blocks, "a1"));
      expect(copied.composerSeed).toMatch(/^Conversation so far \(2 turns\) — continue from here\.\n\nUser:\nFix the {2}parser/);
    }
    // The last turn forks at the conversation's end even without a point.
    const last = source({ blocks: [noPoint, ...s.blocks.slice(1, 3)] });
    expect(activeBranchOrigin(forkSession(last, range))!.fork).toEqual({ sourceProviderSessionId: "thread-1", workCwd: "/p-wt", sourceLastUserBlockId: "u1" });
    // The undecided approval of a later turn never comes along.
    expect(forkSession(s, turnRange(s.blocks, "u2")!).blocks.some((b) => b.role === "approval")).toBe(false);
  });

  it("hands the turn to another agent with a card the first message carries in its prompt", async () => {
    const sent: TurnRequest[] = [];
    registerHarnessAdapter({ id: "claude", live: true, sendTurn: async (t) => void sent.push(t) });
    const s = source();
    const chat = handoffSession(s, turnRange(s.blocks, "u1")!, { harness: "claude", model: "claude:sonnet-4.6" });
    expect(chat).toMatchObject({ title: "claude · Fix the parser", cwd: "/p", worktreeCwd: "/p-wt", handoffCard: { from: "codex", to: "claude", request: "Fix the parser\\nplease", files: 1 } });
    const host = sessionHostOf(workspaceStoreWith([s, chat]));
    const driver = createTurnDriver(host);
    // The card alone is a message.
    expect(driver.submitTurn(chat.id, "")).toBe(true);
    expect(host.session(chat.id)!.handoffCard).toBeUndefined();
    await until(() => sent.length === 1);
    expect(sent[0].text).toMatch(/^You are continuing an existing conversation handed off from Codex\. This is not a new session\. Do not say you have no prior context\.\n\nContinue from where you left off\.\n\nPrior conversation from Codex — this is the thread you are joining, not optional background:\n\n<handoff>\n## Session so far\nUser: Fix the parser/);
    driver.dispose();
  });

  it("asks another agent for a second opinion on the turn, the message reading as one", async () => {
    const sent: TurnRequest[] = [];
    registerHarnessAdapter({ id: "claude", live: true, sendTurn: async (t) => void sent.push(t) });
    const s = source();
    const { session, card, prompt } = secondOpinionSession(s, turnRange(s.blocks, "u1")!, { harness: "claude", model: "claude:sonnet-4.6" });
    expect(session.title).toBe("Second opinion — Fix the parser");
    expect(card).toEqual({ from: "codex", to: "claude", userRequest: "Fix the  parser\\nplease", files: ["src/parse.rs", "src/lex.rs"] });
    const host = sessionHostOf(workspaceStoreWith([s, session]));
    const driver = createTurnDriver(host);
    expect(driver.submitTurn(session.id, "", [], { secondOpinion: { card, prompt } })).toBe(true);
    await until(() => sent.length === 1);
    expect(sent[0].text).toBe(prompt);
    expect(prompt).toContain("Fixed the parser.");
    expect(host.session(session.id)!.blocks[0]).toMatchObject({ role: "user", text: SECOND_OPINION_TEXT, secondOpinion: card });
    driver.dispose();
  });

  it("sends a native fork's first message as a fork of the source conversation", async () => {
    const sent: TurnRequest[] = [];
    registerHarnessAdapter({ id: "codex", live: true, sendTurn: async (t) => void sent.push(t) });
    const s = source();
    const fork = forkSession(s, turnRange(s.blocks, "u1")!);
    const host = sessionHostOf(workspaceStoreWith([fork]));
    const driver = createTurnDriver(host);
    driver.submitTurn(fork.id, "Try another way");
    await until(() => sent.length === 1);
    expect(sent[0].fork).toEqual({ sourceProviderSessionId: "thread-1", forkPoint: "turn-a" });
    expect(sent[0].nativeResume).toBeUndefined();
    driver.dispose();
  });

  it("falls back to the copied summary when the fork no longer fits the chat", async () => {
    const sent: TurnRequest[] = [];
    registerHarnessAdapter({ id: "codex", live: true, sendTurn: async (t) => void sent.push(t) });
    const s = source();
    const fork = { ...forkSession(s, turnRange(s.blocks, "u1")!), worktreeCwd: "/elsewhere" };
    const host = sessionHostOf(workspaceStoreWith([fork]));
    const driver = createTurnDriver(host);
    driver.submitTurn(fork.id, "Try another way");
    await until(() => sent.length === 1);
    expect(sent[0].fork).toBeUndefined();
    expect(sent[0].text).toMatch(/^Conversation so far \(2 turns\) — continue from here\.\n\nUser:\nFix the {2}parser[\s\S]*Fixed the parser\.\n\nContinue from the conversation above\. The user's new message:\n\nTry another way$/);
    const blocks = host.session(fork.id)!.blocks;
    expect(blocks.find((b) => b.branchOrigin)!).toMatchObject({
      text: "Branched from “Fix the parser” · continued from a copied summary sent with your first message (this branch's provider, account or folder changed)",
      branchOrigin: { mode: "summary", summaryDelivery: "prefix", reason: "branch-changed" },
    });
    expect(blocks.some((b) => b.text === "Continued from a copied summary because this branch's provider, account or folder changed.")).toBe(true);
    await until(() => host.session(fork.id)!.blocks.find((b) => b.branchOrigin)!.branchOrigin!.status === "done");
    driver.dispose();
  });

  it("tells how a native fork's first message went: confirmed, unconfirmed, or sent again with the summary", async () => {
    const uncertain = "Couldn't confirm that Codex received your first message in this branch. Orvex didn't resend it. If no reply appears, send your message again.";
    const reopenFailed = "Couldn't reopen Codex's original conversation. Continued from a copied summary.";
    const cases: [string, (t: TurnRequest) => Promise<void>, object, string | null][] = [
      ["bound", async (t) => t.onEvent?.({ type: "session.providerBound", providerSessionId: "thread-2" }), { mode: "native", status: "done" }, null],
      ["unconfirmed", async () => undefined, { mode: "native", status: "uncertain" }, uncertain],
      [
        "fork refused",
        async (t) => {
          if (t.fork) throw new NativeForkError("no such thread");
        },
        { mode: "summary", summaryDelivery: "prefix", reason: "fork-failed", status: "done" },
        reopenFailed,
      ],
    ];
    for (const [name, send, origin, said] of cases) {
      const sent: TurnRequest[] = [];
      registerHarnessAdapter({ id: "codex", live: true, sendTurn: async (t) => (sent.push({ ...t }), send(t)) });
      const s = source();
      const fork = forkSession(s, turnRange(s.blocks, "u1")!);
      const host = sessionHostOf(workspaceStoreWith([fork]));
      const driver = createTurnDriver(host);
      const outcomes: string[] = [];
      driver.submitTurn(fork.id, "Try another way", [], { onSettled: (o) => outcomes.push(o.status) });
      await until(() => outcomes.length === 1);
      expect(outcomes, name).toEqual(["completed"]);
      const blocks = host.session(fork.id)!.blocks;
      expect(blocks.find((b) => b.branchOrigin)!.branchOrigin, name).toMatchObject(origin);
      const notices = blocks.filter((b) => b.text === uncertain || b.text === reopenFailed).map((b) => b.text);
      expect(notices, name).toEqual(said ? [said] : []);
      if (name === "unconfirmed") expect(blocks.find((b) => b.branchOrigin)!.text).toBe("Branched from “Fix the parser” · Codex may not have received your first message. Nothing was resent.");
      if (name === "fork refused") {
        expect(sent.map((t) => !!t.fork)).toEqual([true, false]);
        expect(sent[1].text).toMatch(/^Conversation so far \(2 turns\) — continue from here\.\n\nUser:\nFix the[\s\S]*\n\nContinue from the conversation above\. The user's new message:\n\nTry another way$/);
        expect(blocks.filter((b) => b.role === "user")).toHaveLength(2);
      }
      driver.dispose();
    }
  });
});
