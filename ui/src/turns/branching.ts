// New chats made from a finished turn of another: a fork that continues the
// conversation up to that turn (natively in the agent's own history where
// the agent can, else from a copy with the conversation so far in the
// composer), a handoff to another agent with a card that carries the work so
// far, and a second opinion of another agent on the turn.

import { harnessLabel } from "../harness/types";
import type { TranscriptBlock } from "../transcript/reducer";
import { branchOriginLabel, summaryReasonText, type BranchOrigin, type BranchReason } from "../transcript/branchOrigin";
import { newSession, type Session } from "../workspace";
import { continuationText } from "./contextCards";
import { copiedConversationSummary, copyTranscriptUpTo, prefixWithCopiedSummary } from "./copiedConversation";
import { buildContinuationPrompt, buildLocalBrief, editLabels, makeHandoffCard, sessionUpToTurn, truncate } from "./handoff";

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

export { branchOriginLabel, summaryReasonText, type BranchOrigin, type BranchReason };

const NATIVE_FORK_AGENTS = new Set(["claude", "codex", "opencode"]);
const FILES_MAX = 40;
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

export const titleWithoutHarness = (s: Session): string => s.title.replace(new RegExp(`^${s.harness.replace(/[-/\\^$*+?.()|[\]{}]/g, "\\$&")} · `), "");

/** The conversation up to a block as the copied summary a new chat starts from. */
export function conversationSoFar(blocks: readonly TranscriptBlock[], endBlockId: string): string {
  return copiedConversationSummary(copyTranscriptUpTo(blocks, endBlockId)).text;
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

/** The origin of the session's open fork: the last one naming it that is not done. */
export function activeBranchOrigin(s: Session): BranchOrigin | undefined {
  const at = activeOriginIndex(s);
  return at < 0 ? undefined : (s.blocks[at].branchOrigin as unknown as BranchOrigin);
}

function activeOriginIndex(s: Session): number {
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const o = s.blocks[i].branchOrigin as unknown as BranchOrigin | undefined;
    if (o && o.sessionId === s.id && o.status !== "done") return i;
  }
  return -1;
}

/** The session with its open origin changed and its notice written again. */
export function updateBranchOrigin(s: Session, change: (o: BranchOrigin) => BranchOrigin): Session {
  const at = activeOriginIndex(s);
  if (at < 0) return s;
  const origin = change(s.blocks[at].branchOrigin as unknown as BranchOrigin);
  const blocks = s.blocks.slice();
  blocks[at] = { ...blocks[at], branchOrigin: origin as never, text: branchOriginLabel(origin) };
  return { ...s, blocks };
}

/** The fork no longer fits: the first message goes out with the copied summary in front. */
export function fallBackToSummary(s: Session, reason: BranchReason): Session {
  return updateBranchOrigin(s, (o) => {
    const { fork: _fork, ...rest } = o;
    return { ...rest, mode: "summary", summaryDelivery: "prefix", status: "pending", reason };
  });
}

/** A fork's first message with the copied summary of the blocks before its origin notice in front. */
export function prefixWithBranchSummary(s: Session, text: string): string {
  const at = s.blocks.findIndex((b) => (b.branchOrigin as BranchOrigin | undefined)?.sessionId === s.id);
  const before = at >= 0 ? s.blocks.slice(0, at) : s.blocks;
  return before.length ? prefixWithCopiedSummary(copiedConversationSummary(before).text, text) : text;
}

/** How a fork's first message goes out: continuing the source conversation, or with the copied summary in front. */
export interface BranchSend {
  fork?: NativeFork;
  prefix: boolean;
  /** The session with its origin as it now stands (a fork that no longer fits fell back to the summary). */
  session: Session;
  notice?: string;
}

/** The plan of a fork's first message; `sourceOf` finds the source chat when it is open. */
export function branchSend(s: Session, checkout: string, samePath: (a: string, b: string) => boolean, sourceOf: (id: string) => Session | undefined): BranchSend {
  const origin = s.providerSessionId ? undefined : activeBranchOrigin(s);
  if (!origin) return { prefix: false, session: s };
  if (origin.mode === "summary") return { prefix: origin.summaryDelivery === "prefix" && origin.status === "pending", session: s };
  const f = origin.fork;
  let reason: BranchReason | undefined;
  if (!f || s.harness !== origin.harness || (f.providerAccountId ?? "") !== (s.providerAccountId ?? "") || !samePath(f.workCwd, checkout)) reason = "branch-changed";
  else if (f.sourceLastUserBlockId) {
    const src = sourceOf(origin.sourceSessionId);
    const last = src?.blocks.filter((b) => b.role === "user" && !b.draft).at(-1);
    if (!src || src.busy || last?.id !== f.sourceLastUserBlockId) reason = "source-continued";
  }
  if (reason) {
    return { prefix: true, session: fallBackToSummary(s, reason), notice: `Continued from a copied summary because ${summaryReasonText(reason, harnessLabel(origin.harness))}.` };
  }
  return { fork: { sourceProviderSessionId: f!.sourceProviderSessionId, ...(f!.forkPoint ? { forkPoint: f!.forkPoint } : {}) }, prefix: false, session: s };
}

/** The tool could not reopen the source conversation: the message goes out again with the copied summary in front. */
export function forkFailed(s: Session): { session: Session; notice: string } | undefined {
  const o = activeBranchOrigin(s);
  if (o?.mode !== "native") return undefined;
  return { session: fallBackToSummary(s, "fork-failed"), notice: `Couldn't reopen ${harnessLabel(o.harness)}'s original conversation. Continued from a copied summary.` };
}

/**
 * The first message went out on the fork but the tool never said it bound the
 * conversation: the origin reads as uncertain and, once, the chat says so.
 */
export function markBranchUncertain(s: Session): { session: Session; notice?: string } {
  const o = activeBranchOrigin(s);
  if (o?.mode !== "native" || o.status === "uncertain") return { session: s };
  const notice = `Couldn't confirm that ${harnessLabel(o.harness)} received your first message in this branch. Orvex didn't resend it. If no reply appears, send your message again.`;
  const session = updateBranchOrigin(s, (x) => ({ ...x, status: "uncertain" }));
  return s.blocks.some((b) => b.role === "system" && b.text === notice) ? { session } : { session, notice };
}

/** After a fork's first message went out with the copied summary, its origin is done. */
export function branchSent(s: Session): Session {
  const o = activeBranchOrigin(s);
  return o?.mode === "summary" ? updateBranchOrigin(s, (x) => ({ ...x, status: "done" })) : s;
}

/** Where the agent's own conversation can be forked at the end of the turn, if anywhere. */
function forkPointOf(s: Session, range: TurnRange): { forkPoint?: string; atEnd?: boolean } | null {
  const user = s.blocks[range.start];
  const laterUsers = s.blocks.slice(range.end + 1).filter((b) => b.role === "user" && !b.draft);
  let point: string | undefined;
  if (s.harness === "claude") point = user.providerForkPoint;
  else if (s.harness === "codex") point = user.providerTurnId && !laterUsers.some((b) => b.providerTurnId === user.providerTurnId) ? user.providerTurnId : undefined;
  else point = laterUsers[0]?.providerTurnId;
  if (point) return { forkPoint: point };
  return laterUsers.length === 0 && !s.busy ? { atEnd: true } : null;
}

/**
 * The fork of `s` at the turn: the conversation continues natively when the
 * turn came from the session's own agent (one that can fork), which still has
 * its conversation, no pending switch and a point to fork at; otherwise the
 * copied transcript and the conversation so far in the composer. The origin
 * notice at the end of the copy keeps the choice with the stored chat.
 */
export function forkSession(s: Session, range: TurnRange, target?: AgentTarget): Session {
  const fork = newSession({ harness: s.harness, cwd: s.cwd, model: target?.model ?? s.model, runtimeMode: s.runtimeMode, modelSettings: target?.modelSettings ?? s.modelSettings });
  fork.title = `${s.title || "Untitled"} (branch)`;
  fork.blocks = copyTranscriptUpTo(s.blocks, s.blocks[range.end].id, uuid);
  fork.relation = { parentId: s.id, relation: "fork" };
  const seed = copiedConversationSummary(fork.blocks).text;
  if (!NATIVE_FORK_AGENTS.has(s.harness)) {
    fork.composerSeed = seed;
    return fork;
  }
  const turnAgent = turnAgentOf(s, range);
  let reason: BranchReason | undefined =
    turnAgent !== s.harness ? "different-provider" : s.orchestrationWorker ? "orchestration-worker" : s.pendingSwitch ? "pending-switch" : !s.providerSessionId ? "not-started" : undefined;
  const point = reason ? null : forkPointOf(s, range);
  if (!reason && !point) reason = "no-fork-point";
  const base = { sessionId: fork.id, sourceSessionId: s.id, sourceTitle: titleWithoutHarness(s) || "Untitled", harness: reason === "different-provider" ? turnAgent : s.harness };
  const origin: BranchOrigin = reason
    ? { ...base, mode: "summary", status: "done", reason, summaryDelivery: "composer" }
    : {
        ...base,
        mode: "native",
        status: "pending",
        fork: {
          sourceProviderSessionId: s.providerSessionId!,
          ...(point!.forkPoint ? { forkPoint: point!.forkPoint } : {}),
          ...(s.providerAccountId ? { providerAccountId: s.providerAccountId } : {}),
          workCwd: s.worktreeCwd || s.cwd,
          ...(point!.atEnd ? { sourceLastUserBlockId: s.blocks[range.start].id } : {}),
        },
      };
  fork.blocks.push({ id: uuid(), role: "system", text: branchOriginLabel(origin), branchOrigin: origin as never });
  if (origin.mode === "native") {
    if (s.providerAccountId) fork.providerAccountId = s.providerAccountId;
    if (s.worktreeCwd) fork.worktreeCwd = s.worktreeCwd;
    if (s.branch) fork.branch = s.branch;
  } else fork.composerSeed = seed;
  return fork;
}

/** A chat of the target agent with the handoff card that carries the work up to the turn. */
export function handoffSession(s: Session, range: TurnRange, target: AgentTarget): Session {
  const source = titleWithoutHarness(s);
  const next = sibling(s, target, `${target.harness} · ${!source || source === DEFAULT_TITLE ? "Handoff" : source}`);
  const cut = sessionUpToTurn(s, s.blocks.slice(range.start, range.end + 1));
  const files = editLabels(cut.blocks, s.cwd);
  const card: HandoffCard = { request: "", files: files.length, ...makeHandoffCard(turnAgentOf(s, range), target.harness, buildLocalBrief(cut, ""), s.blocks[range.start].text, files) };
  next.handoffCard = card;
  return next;
}

const SO_REQUEST_MAX = 400;
const SO_REPORT_MAX = 900;
const SO_PROMPT_MAX = 1800;
const SO_PROMPT_WITH_CI = 900;

/** The title of a second opinion's chat. */
export const secondOpinionTitle = (title: string) => `Second opinion — ${title.trim() || "Untitled"}`;

/** The prompt that asks another agent to review a turn's work. */
export function secondOpinionPrompt(from: string, request: string, report: string, files: readonly string[], ci?: string): string {
  const name = harnessLabel(from);
  const body = [
    `Give a second opinion on work ${name} just finished in this same working copy. The files are already on disk.`,
    "Review that work: what is wrong, what is missing, and what you would have done differently. Fix anything you agree is broken or incomplete. If you would leave it, say so and stop. Do not redo the task from scratch unless the work is actually wrong. Read the listed files before changing anything.",
    `## User request\n${request ? truncate(request, SO_REQUEST_MAX) : "(no user message on this turn)"}`,
    `## What ${name} reported\n${report ? truncate(report, SO_REPORT_MAX) : "(no written summary — inspect the files)"}`,
    `## Files it edited\n${files.length ? files.map((f) => `- ${f}`).join("\n") : "(none recorded on this turn)"}`,
  ].join("\n\n");
  if (!ci) return truncate(body, SO_PROMPT_MAX);
  const head = body.length > SO_PROMPT_WITH_CI ? `${body.slice(0, SO_PROMPT_WITH_CI - 13)}\n\n[truncated]` : body;
  const prefix = `${head}\n\n## CI context\n`;
  return prefix + ci.slice(0, Math.max(0, SO_PROMPT_MAX - prefix.length));
}

const lineEnds = (t: string) => t.replace(/\r\n?/g, "\n").trim();

/** A chat of the target agent that is asked for its view of the turn. */
export function secondOpinionSession(s: Session, range: TurnRange, target: AgentTarget): { session: Session; card: SecondOpinionCard; prompt: string } {
  const next = sibling(s, target, secondOpinionTitle(titleWithoutHarness(s)));
  next.relation = { parentId: s.id, relation: "secondOpinion" };
  const turn = s.blocks.slice(range.start, range.end + 1);
  const first = s.blocks[range.start];
  const files = turnFiles(s, range);
  const card: SecondOpinionCard = { from: turnAgentOf(s, range), to: target.harness, userRequest: first.text, files };
  const report = turn
    .filter((b) => b.role === "assistant" || b.role === "plan" || b.role === "tasks")
    .map((b) => lineEnds(b.text))
    .filter(Boolean)
    .join("\n\n");
  const ci = typeof first.ciContext === "string" && first.ciContext ? first.ciContext : undefined;
  return { session: next, card, prompt: secondOpinionPrompt(card.from, lineEnds(first.text), report, files, ci) };
}

/** The prompt a handed-off chat sends with its first message. */
export function handoffPrompt(card: HandoffCard, text: string, earlierMessages: readonly string[] = []): string {
  const continued = (card as { kind?: string }).kind === "continue" ? continuationText(card, text.trim() || "Continue from where you left off.", earlierMessages) : null;
  if (continued !== null) return continued;
  return buildContinuationPrompt(card.brief, card.from, text, earlierMessages);
}
