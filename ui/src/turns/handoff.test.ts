// The texts a change of agent carries a conversation with, and the choices a
// harness pick makes.
import type { TranscriptBlock } from "../transcript/reducer";
import { branchOriginLabel } from "../transcript/branchOrigin";
import { newSession, type Session } from "../workspace";
import { secondOpinionSession, turnRange } from "./branching";
import { copiedConversationSummary, copyTranscriptUpTo, prefixWithCopiedSummary } from "./copiedConversation";
import {
  applyHarnessChange,
  appendPreparingHandoff,
  buildContinuationPrompt,
  buildLocalBrief,
  buildRecapPrompt,
  capWithCiContext,
  classifyHarnessChange,
  handoffTextFromRecap,
  markHandoffReady,
  pendingHandoffDelivery,
  preparingHandoffBrief,
  stripGoalSections,
} from "./handoff";

const user = (id: string, text: string, extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id, role: "user", text, ...extra });
const said = (id: string, text: string): TranscriptBlock => ({ id, role: "assistant", text });
const chat = (over: Partial<Session> = {}): Session => ({ ...newSession({ harness: "claude", cwd: "/p", id: "s1", model: "claude:opus" }), providerSessionId: "conv-a", providerAccountId: "work", blocks: [user("u1", "Fix it"), said("a1", "Fixed.")], ...over });

describe("switching agents within a chat", () => {
  it("B then C keeps the switch from A, and A again restores its conversation and account", () => {
    const b = applyHarnessChange(chat(), "codex", "codex:gpt");
    expect(b.pendingSwitch).toEqual({ from: "claude", fromModel: "claude:opus", fromSettings: {}, fromProviderSessionId: "conv-a", fromProviderAccountId: "work" });
    expect(b.providerSessionId).toBeUndefined();
    const c = applyHarnessChange({ ...b, providerSessionId: "thread-b" }, "cursor", "cursor:auto");
    expect(c.pendingSwitch).toEqual(b.pendingSwitch);
    expect(classifyHarnessChange(c, "claude")).toEqual({ kind: "revert", providerSessionId: "conv-a", providerAccountId: "work" });
    const a = applyHarnessChange(c, "claude", "claude:opus");
    expect([a.pendingSwitch, a.providerSessionId, a.providerAccountId]).toEqual([undefined, "conv-a", "work"]);
  });

  it("an empty chat arms nothing; a usage-limited one skips the recap", () => {
    expect(classifyHarnessChange(chat({ blocks: [] }), "codex")).toEqual({ kind: "empty", forget: "claude" });
    expect(classifyHarnessChange(chat(), "claude")).toEqual({ kind: "model" });
    const limited = classifyHarnessChange(chat({ usageLimit: { resetsAt: 1 } }), "codex");
    expect(limited.kind === "arm" && limited.pendingSwitch.skipOutgoingRecap).toBe(true);
  });
});

describe("handoff texts", () => {
  const five = chat({ blocks: ["one", "two", "three", "four", "five"].flatMap((t, i) => [user(`u${i}`, t), said(`a${i}`, `answer ${t}`)]) });

  it("the local brief counts the messages it leaves out and shows the last two", () => {
    expect(buildLocalBrief(five, "six")).toBe("## Session so far\n(3 earlier messages omitted)\nUser: four\nUser: five\nAssistant: answer five");
    // The new message itself is not part of the brief.
    expect(buildLocalBrief(five, "five")).toBe("## Session so far\n(2 earlier messages omitted)\nUser: three\nUser: four\nAssistant: answer five");
  });

  it("a recap of 39 characters gives way to the local brief; one of 40 is used", () => {
    const short = "x".repeat(39);
    const enough = "y".repeat(40);
    expect(handoffTextFromRecap(short, five, "six")).toBe(buildLocalBrief(five, "six"));
    expect(handoffTextFromRecap(enough, five, "six")).toBe(enough);
  });

  it("goal sections and a Goal line leave the recap", () => {
    expect(stripGoalSections("Intro\n## Goal\nShip it\n## Next\nTest it\nGoal: done soon\nEnd")).toBe("Intro\n## Next\nTest it\nEnd");
  });

  it("the recap prompt reads exactly", () => {
    expect(buildRecapPrompt("  ")).toBe(
      [
        "The user is switching to another coding agent. Their new message will be sent separately — do not repeat it, and do not add a Goal heading.",
        "<user_request>\n(no text)\n</user_request>",
        "Write a short recap of this conversation so the next agent can continue. Under 120 words. Plain markdown. No title card. No greeting. Do not paste the whole transcript.",
        "Rules:\n- Use only this conversation.\n- Do not run git, do not inspect the working tree, do not read files, do not call tools.\n- Mention files only if this chat edited them.\n- If the chat was a greeting or has no task yet, say that in one sentence. Do not invent work from uncommitted repo files.",
        "Include only sections that have session-specific content:\n- Session so far (a few bullets, not a transcript)\n- Files edited in this session\n- Suggested next step",
      ].join("\n\n"),
    );
  });

  it("the continuation prompt holds the handoff and the messages sent after the switch", () => {
    expect(buildContinuationPrompt("Did X.", "claude", " Go on ", ["first", " "])).toBe(
      "You are continuing an existing conversation handed off from Claude Code. This is not a new session. Do not say you have no prior context.\n\nGo on\n\nAfter the switch, before this message, the user also sent:\n\nfirst\n\nPrior conversation from Claude Code — this is the thread you are joining, not optional background:\n\n<handoff>\nDid X.\n</handoff>",
    );
    expect(buildContinuationPrompt("## Goal\nonly a goal", "codex", "")).toBe(
      "You are continuing an existing conversation handed off from Codex. This is not a new session. Do not say you have no prior context.\n\nContinue from where you left off.\n\nContinue from a Codex session. Do not invent prior work.",
    );
  });

  it("the CI context is cut only after its evidence marker", () => {
    const ci = `Job failed.\n\nCI evidence:\n${"e".repeat(3000)}`;
    const out = capWithCiContext("brief", ci);
    expect(out.startsWith("brief\n\n## CI context\nJob failed.\n\nCI evidence:\neee")).toBe(true);
    expect(out.endsWith("e\n\n[CI evidence truncated]")).toBe(true);
    expect(out.length).toBeLessThanOrEqual(1800);
    const unmarked = "x".repeat(3000);
    expect(capWithCiContext("brief", unmarked)).toBe(`brief\n\n## CI context\n${unmarked}`);
  });

  it("a preparing handoff gives its brief, and once ready the next message carries it", () => {
    const preparing = appendPreparingHandoff(five, "claude", "codex");
    expect(preparingHandoffBrief(five)).toBeNull();
    expect(preparingHandoffBrief(preparing)).toBe(buildLocalBrief(five, ""));
    expect(pendingHandoffDelivery(preparing)).toBeUndefined();
    const ready = markHandoffReady(preparing, "## Goal\nx\n");
    expect(pendingHandoffDelivery(ready)).toEqual({ from: "claude", to: "codex", text: buildLocalBrief(five, "") });
  });
});

describe("copied conversations and second opinions", () => {
  it("copies drop undecided approvals and preparing handoffs and get new ids", () => {
    const blocks: TranscriptBlock[] = [user("u1", "Hi", { providerTurnId: "t", streaming: true }), { id: "p", role: "approval", text: "ok?", approval: { requestId: "r" } }, { id: "h", role: "handoff", text: "", handoff: { status: "preparing" } }, said("a1", "Hello")];
    let n = 0;
    const copy = copyTranscriptUpTo(blocks, "a1", () => `n${++n}`);
    expect(copy).toEqual([{ id: "n1", role: "user", text: "Hi" }, { id: "n2", role: "assistant", text: "Hello" }]);
    const summary = copiedConversationSummary([...copy, said("a2", "x".repeat(4001))]);
    expect(summary.text.startsWith("Conversation so far (3 turns, capped) — continue from here.\n\nUser:\nHi\n\nAssistant:\nHello\n\nAssistant:\nxxx")).toBe(true);
    expect(summary.text.endsWith("x… [truncated]")).toBe(true);
    expect(prefixWithCopiedSummary("S", "M")).toBe("S\n\nContinue from the conversation above. The user's new message:\n\nM");
  });

  it("a second opinion on an empty turn says what is missing, titled after the source", () => {
    const s = chat({ title: "Fix the parser", blocks: [user("u1", "")] });
    const { session, prompt } = secondOpinionSession(s, turnRange(s.blocks, "u1")!, { harness: "codex", model: "codex:gpt" });
    expect(session.title).toBe("Second opinion — Fix the parser");
    expect(prompt).toContain("## User request\n(no user message on this turn)");
    expect(prompt).toContain("## What Claude Code reported\n(no written summary — inspect the files)");
    expect(prompt).toContain("## Files it edited\n(none recorded on this turn)");
  });

  it("a source title of 61 characters shows 60 and an ellipsis", () => {
    const title = "t".repeat(61);
    const label = branchOriginLabel({ sessionId: "b", sourceSessionId: "s", sourceTitle: title, harness: "claude", mode: "native", status: "pending" });
    expect(label).toBe(`Branched from “${"t".repeat(60)}…” · keeps Claude Code's full history`);
  });
});
