// New chats made from a finished turn of another: a fork that continues the
// conversation up to that turn (natively in the agent's own history where
// the agent can, else from a copy with the conversation so far in the
// composer), a handoff to another agent with a card that carries the work so
// far, and a second opinion of another agent on the turn.

import { harnessLabel } from "../harness/types";
import type { TranscriptBlock } from "../transcript/reducer";
import { newSession, type Session } from "../workspace/sessions";
import { conversationSnapshot } from "./sideQuestions";

export interface AgentTarget {
  harness: string;
  model: string;
  modelSettings?: Record<string, string>;
}

export interface HandoffCard {
  kind?: "continue";
  from: string;
  to: string;
  brief: string;
  request: string;
  files: number;
  status?: "preparing" | "ready";
}

export interface SecondOpinionCard {
  from: string;
  to: string;
  userRequest: string;
  files: string[];
}

/** Where a fork continues the agent's own conversation on its first send. */
export interface NativeFork {
  sourceProviderSessionId: string;
  forkPoint?: string;
}

const NATIVE_FORK_AGENTS = new Set(["claude", "codex", "opencode"]);
const REQUEST_MAX = 240;
const FILES_MAX = 40;
export const CONVERSATION_SO_FAR = "Conversation so far";
const DEFAULT_TITLE = "New session";

export interface TurnRange {
  /** Index of the turn's user message. */
  start: number;
  /** Index of the turn's last block. */
  end: number;
}

/** The turn whose user message is `userBlockId`: up to the next user message. */
export function turnRange(blocks: readonly TranscriptBlock[], userBlockId: string): TurnRange | null {
  const start = blocks.findIndex((b) => b.id === userBlockId && b.role === "user");
  if (start < 0) return null;
  let end = start;
  while (end + 1 < blocks.length && !(blocks[end + 1].role === "user" && !blocks[end + 1].draft)) end++;
  return { start, end };
}

/**
 * The agent that answered the turn: the harness its user message records,
 * else the target of the last handoff before it, else the first handoff's
 * source, else the session's harness.
 */
export function turnAgentOf(s: Session, range: TurnRange): string {
  const user = s.blocks[range.start];
  if (user.turnModel?.harness) return user.turnModel.harness;
  const handoffs = s.blocks.filter((b) => b.role === "handoff");
  const before = s.blocks.slice(0, range.start).filter((b) => b.role === "handoff").at(-1);
  const to = (before?.handoff as { to?: string } | undefined)?.to;
  if (to) return to;
  const from = (handoffs[0]?.handoff as { from?: string } | undefined)?.from;
  return from || s.harness;
}

/** The files the turn's tools wrote, at most 40, each once. */
export function turnFiles(s: Session, range: TurnRange): string[] {
  const files = new Set<string>();
  for (const b of s.blocks.slice(range.start, range.end + 1)) {
    const paths = (b.tool as { paths?: unknown; kind?: string } | undefined)?.paths;
    if (Array.isArray(paths)) for (const p of paths) if (typeof p === "string" && files.size < FILES_MAX) files.add(p);
  }
  return [...files];
}

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();
const titleWithoutHarness = (s: Session) => s.title.replace(new RegExp(`^${s.harness.replace(/[-/\\^$*+?.()|[\]{}]/g, "\\$&")} · `), "");

/** The transcript up to the turn's end, as a new chat holds it: undecided approvals and unfinished handoffs dropped, fresh ids. */
export function copiedTranscript(blocks: readonly TranscriptBlock[], end: number, newId: () => string): TranscriptBlock[] {
  return blocks
    .slice(0, end + 1)
    .filter((b) => !(b.role === "approval" && !b.approval?.decided) && !(b.role === "handoff" && (b.handoff as { status?: string } | undefined)?.status === "preparing"))
    .map((b) => {
      const copy: TranscriptBlock = { ...b, id: newId() };
      delete copy.streaming;
      delete copy.providerTurnId;
      if (copy.approval && !copy.approval.decided) delete copy.approval;
      return copy;
    });
}

/** The conversation up to a block as the text a new chat starts from. */
export function conversationSoFar(blocks: readonly TranscriptBlock[], endBlockId: string): string {
  const snapshot = conversationSnapshot(blocks, endBlockId) ?? "";
  return `${CONVERSATION_SO_FAR}:\n\n${snapshot}\n\n---\n\n`;
}

const uuid = () => crypto.randomUUID();

/** A new chat beside `s`: same folder, working copy and branch, the given agent. */
function sibling(s: Session, target: AgentTarget, title: string): Session {
  const next = newSession({ harness: target.harness, cwd: s.cwd, model: target.model, runtimeMode: s.runtimeMode, modelSettings: target.modelSettings ?? {} });
  next.title = title;
  if (s.worktreeCwd) next.worktreeCwd = s.worktreeCwd;
  if (s.branch) next.branch = s.branch;
  return next;
}

/**
 * The fork of `s` at the turn: the conversation continues natively when the
 * turn came from the session's own agent (one that can fork), which still has
 * its conversation and no pending switch; otherwise the copied transcript
 * and the conversation so far in the composer.
 */
export function forkSession(s: Session, range: TurnRange): Session {
  const fork = newSession({ harness: s.harness, cwd: s.cwd, model: s.model, runtimeMode: s.runtimeMode, modelSettings: s.modelSettings });
  fork.title = `${s.title || "Untitled"} (branch)`;
  fork.blocks = copiedTranscript(s.blocks, range.end, uuid);
  fork.relation = { parentId: s.id, relation: "fork" };
  const native = NATIVE_FORK_AGENTS.has(s.harness) && turnAgentOf(s, range) === s.harness && !s.pendingSwitch && !!s.providerSessionId && !s.orchestrationWorker;
  if (native) {
    const user = s.blocks[range.start];
    const point = s.blocks
      .slice(range.start, range.end + 1)
      .map((b) => b.providerForkPoint as string | undefined)
      .filter(Boolean)
      .at(-1);
    fork.nativeFork = { sourceProviderSessionId: s.providerSessionId!, ...(point || user.providerTurnId ? { forkPoint: point ?? user.providerTurnId } : {}) } satisfies NativeFork;
    if (s.providerAccountId) fork.providerAccountId = s.providerAccountId;
    if (s.worktreeCwd) fork.worktreeCwd = s.worktreeCwd;
    if (s.branch) fork.branch = s.branch;
  } else fork.composerSeed = conversationSoFar(s.blocks, s.blocks[range.end].id);
  return fork;
}

/** A chat of the target agent with the handoff card that carries the work up to the turn. */
export function handoffSession(s: Session, range: TurnRange, target: AgentTarget): Session {
  const source = titleWithoutHarness(s);
  const next = sibling(s, target, `${target.harness} · ${!source || source === DEFAULT_TITLE ? "Handoff" : source}`);
  const card: HandoffCard = {
    from: turnAgentOf(s, range),
    to: target.harness,
    brief: conversationSnapshot(s.blocks, s.blocks[range.end].id) ?? "",
    request: collapse(s.blocks[range.start].text).slice(0, REQUEST_MAX),
    files: turnFiles(s, range).length,
  };
  next.handoffCard = card;
  return next;
}

/** A chat of the target agent that is asked for its view of the turn. */
export function secondOpinionSession(s: Session, range: TurnRange, target: AgentTarget): { session: Session; card: SecondOpinionCard; prompt: string } {
  const next = sibling(s, target, `Second opinion — ${titleWithoutHarness(s) || "Untitled"}`);
  next.relation = { parentId: s.id, relation: "secondOpinion" };
  const turn = s.blocks.slice(range.start, range.end + 1);
  const card: SecondOpinionCard = { from: turnAgentOf(s, range), to: target.harness, userRequest: s.blocks[range.start].text, files: turnFiles(s, range) };
  const report = turn
    .filter((b) => b.role === "assistant" || b.role === "plan" || b.role === "tasks")
    .map((b) => b.text)
    .filter((t) => t.trim())
    .join("\n\n");
  const prompt = [
    `You are giving a second opinion on work that ${harnessLabel(card.from)} did in this repository. Review it critically: check whether the request was met, look for bugs, risks and missed cases, and say what you would do differently. Do not change files.`,
    "",
    "## The request",
    "",
    card.userRequest,
    "",
    `## What ${harnessLabel(card.from)} reported`,
    "",
    report || "(no report)",
    ...(card.files.length ? ["", "## Files it changed", "", ...card.files.map((f) => `- ${f}`)] : []),
  ].join("\n");
  return { session: next, card, prompt };
}

/** The prompt a handed-off chat sends with its first message. */
export function handoffPrompt(card: HandoffCard, text: string): string {
  return [
    `You are continuing an existing conversation handed off from ${harnessLabel(card.from)}. This is not a new session. Do not say you have no prior context.`,
    "",
    text.trim() || "Continue from where you left off.",
    "",
    "## The conversation so far",
    "",
    card.brief,
  ].join("\n");
}
