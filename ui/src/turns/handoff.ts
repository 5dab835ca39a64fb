// Carrying a conversation across a change of agent: the pending switch a
// harness choice arms, the handoff block, the brief the view builds itself
// from the transcript, the recap prompt the outgoing agent answers and the
// prompt the incoming agent's first message goes out with.

import { harnessLabel } from "../harness/types";
import type { TranscriptBlock } from "../transcript/reducer";
import type { PendingSwitch } from "../usage";

export type { PendingSwitch };

const USER_MAX = 240;
const REPLY_MAX = 500;
const PLAN_MAX = 400;
const BRIEF_MAX = 1800;
const BRIEF_WITH_CI_MAX = 1400;
const REQUEST_IN_RECAP_MAX = 1500;
const SHOWN_USER_MESSAGES = 2;
export const RECAP_MIN = 40;
export const FILES_MAX = 40;
export const REQUEST_MAX = 240;
export const RECAP_WAIT_MS = 45_000;
const EVIDENCE_MARKER = "\n\nCI evidence:";
const EMPTY_MESSAGE = "Continue from where you left off.";

/** The fields of a session the handoff reads. */
export interface HandoffSession {
  harness: string;
  model?: string;
  modelSettings?: Record<string, string>;
  providerSessionId?: string;
  providerAccountId?: string;
  pendingSwitch?: unknown;
  usageLimit?: unknown;
  cwd?: string;
  blocks: TranscriptBlock[];
}

export interface HandoffInfo {
  from: string;
  to: string;
  status: "preparing" | "ready";
  pending?: boolean;
}

/** The first `max` characters, and an empty line and "[truncated]" when the text was longer. */
export function truncate(text: string, max: number): string {
  return text.length > max ? `${text.slice(0, max)}\n\n[truncated]` : text;
}

const oneLine = (text: string) => text.replace(/\s+/g, " ").trim();

// ---- switching within a session ------------------------------------------------------------

export type HarnessChange =
  | { kind: "model" }
  | { kind: "revert"; providerSessionId?: string; providerAccountId?: string }
  | { kind: "empty"; forget: string }
  | { kind: "arm"; pendingSwitch: PendingSwitch };

const pendingOf = (s: HandoffSession): PendingSwitch | undefined => {
  const p = s.pendingSwitch as PendingSwitch | undefined;
  return p && typeof p === "object" && typeof p.from === "string" ? p : undefined;
};
const hasUserMessage = (s: HandoffSession) => s.blocks.some((b) => b.role === "user" && !b.draft);

export function classifyHarnessChange(s: HandoffSession, chosen: string): HarnessChange {
  if (chosen === s.harness) return { kind: "model" };
  const pending = pendingOf(s);
  if (pending && chosen === pending.from) {
    return { kind: "revert", ...(pending.fromProviderSessionId ? { providerSessionId: pending.fromProviderSessionId } : {}), ...(pending.fromProviderAccountId ? { providerAccountId: pending.fromProviderAccountId } : {}) };
  }
  if (!hasUserMessage(s) && !pending) return { kind: "empty", forget: s.harness };
  return {
    kind: "arm",
    pendingSwitch: pending ?? {
      from: s.harness,
      ...(s.model ? { fromModel: s.model } : {}),
      ...(s.modelSettings ? { fromSettings: s.modelSettings } : {}),
      ...(s.usageLimit ? { skipOutgoingRecap: true } : {}),
      ...(s.providerSessionId ? { fromProviderSessionId: s.providerSessionId } : {}),
      ...(s.providerAccountId ? { fromProviderAccountId: s.providerAccountId } : {}),
    },
  };
}

/** The session after a harness choice (the forgetting of an empty chat's agent is the caller's). */
export function applyHarnessChange<S extends HandoffSession>(s: S, harness: string, model: string, modelSettings: Record<string, string> = {}): S {
  const change = classifyHarnessChange(s, harness);
  const next: S = { ...s, harness, model, modelSettings };
  if (change.kind === "model") return next;
  delete next.providerSessionId;
  delete next.providerAccountId;
  if (change.kind === "arm") next.pendingSwitch = change.pendingSwitch;
  else delete next.pendingSwitch;
  if (change.kind === "revert") {
    if (change.providerSessionId) next.providerSessionId = change.providerSessionId;
    if (change.providerAccountId) next.providerAccountId = change.providerAccountId;
  }
  return next;
}

export function effectivePendingSwitch(s: HandoffSession): PendingSwitch | undefined {
  const p = pendingOf(s);
  if (!p) return undefined;
  return p.from !== s.harness || (p.fromProviderAccountId || "default") !== (s.providerAccountId || "default") ? p : undefined;
}

const handoffOf = (b: TranscriptBlock) => b.handoff as HandoffInfo | undefined;

export function lastHandoffBlock(s: HandoffSession): TranscriptBlock | undefined {
  for (let i = s.blocks.length - 1; i >= 0; i--) if (s.blocks[i].role === "handoff") return s.blocks[i];
  return undefined;
}

export const hasPreparingHandoff = (s: HandoffSession) => s.blocks.some((b) => b.role === "handoff" && handoffOf(b)?.status === "preparing");

export function harnessesToStop(s: HandoffSession): string[] {
  const out = [s.harness];
  const p = pendingOf(s);
  if (p) out.push(p.from);
  const last = lastHandoffBlock(s);
  if (last && handoffOf(last)?.status === "preparing") out.push(handoffOf(last)!.from);
  return [...new Set(out)];
}

export function pendingHandoffDelivery(s: HandoffSession): { from: string; to: string; text: string } | undefined {
  const last = lastHandoffBlock(s);
  const h = last && handoffOf(last);
  if (!last || !h || h.status !== "ready" || !h.pending) return undefined;
  const text = last.text || buildLocalBrief(s, "");
  return text ? { from: h.from, to: h.to, text } : undefined;
}

const newId = () => crypto.randomUUID();

export function appendPreparingHandoff<S extends HandoffSession>(s: S, from: string, to: string): S {
  return { ...s, blocks: [...s.blocks, { id: newId(), role: "handoff", text: "", handoff: { from, to, status: "preparing" } }] };
}

export function appendReadyHandoff<S extends HandoffSession>(s: S, from: string, to: string, text: string): S {
  return { ...s, blocks: [...s.blocks, { id: newId(), role: "handoff", text, handoff: { from, to, status: "ready", pending: true } }] };
}

function changeLastHandoff<S extends HandoffSession>(s: S, change: (b: TranscriptBlock) => TranscriptBlock): S {
  const last = lastHandoffBlock(s);
  if (!last) return s;
  return { ...s, blocks: s.blocks.map((b) => (b === last ? change(b) : b)) };
}

export function markHandoffReady<S extends HandoffSession>(s: S, text: string): S {
  const brief = stripGoalSections(text) || buildLocalBrief(s, "");
  return changeLastHandoff(s, (b) => ({ ...b, text: brief, handoff: { ...handoffOf(b)!, status: "ready", pending: true } }));
}

export function clearHandoffPending<S extends HandoffSession>(s: S): S {
  return changeLastHandoff(s, (b) => {
    const { pending: _pending, ...rest } = handoffOf(b)!;
    return { ...b, handoff: rest };
  });
}

/** The user messages after the last handoff block: their CI context, else their text. */
export function messagesAfterHandoff(s: HandoffSession): string[] {
  const last = lastHandoffBlock(s);
  const from = last ? s.blocks.indexOf(last) + 1 : 0;
  return s.blocks
    .slice(from)
    .filter((b) => b.role === "user")
    .map((b) => (typeof b.ciContext === "string" && b.ciContext ? b.ciContext : b.text).trim())
    .filter(Boolean);
}

/** The session cut after the turn's last block (unchanged for an empty or unknown turn). */
export function sessionUpToTurn<S extends HandoffSession>(s: S, turn: readonly { id: string }[]): S {
  const lastId = turn.at(-1)?.id;
  const at = lastId ? s.blocks.findIndex((b) => b.id === lastId) : -1;
  return at < 0 ? s : { ...s, blocks: s.blocks.slice(0, at + 1) };
}

/** What the first message after a switch of agent carries over from the outgoing agent. */
export interface StartedHandoff {
  from: string;
  fromModel?: string;
  fromSettings?: Record<string, string>;
  fromProviderSessionId?: string;
  fromProviderAccountId?: string;
  /** Whether the outgoing agent is asked for a recap before the incoming one is sent the message. */
  recap: boolean;
}

/**
 * The first message after a switch of agent: the pending switch gives way to
 * a preparing handoff block, which the message follows. Nothing when no
 * switch is pending.
 */
export function beginHandoff<S extends HandoffSession>(s: S): { next: S; handoff: StartedHandoff } | null {
  const p = effectivePendingSwitch(s);
  if (!p) return null;
  const handoff: StartedHandoff = {
    from: p.from,
    ...(p.fromModel ? { fromModel: p.fromModel } : {}),
    ...(p.fromSettings ? { fromSettings: p.fromSettings } : {}),
    ...((p.fromProviderSessionId ?? s.providerSessionId) ? { fromProviderSessionId: p.fromProviderSessionId ?? s.providerSessionId } : {}),
    ...(p.fromProviderAccountId ? { fromProviderAccountId: p.fromProviderAccountId } : {}),
    recap: wantsOutgoingRecap(s),
  };
  const cleared = { ...s };
  delete cleared.pendingSwitch;
  return { next: appendPreparingHandoff(cleared, p.from, s.harness), handoff };
}

/** Makes the last handoff block ready with the text while it still prepares (pending, so a message carries it). */
export function settleHandoff<S extends HandoffSession>(s: S, text: string): S {
  const last = lastHandoffBlock(s);
  return last && handoffOf(last)?.status === "preparing" ? markHandoffReady(s, text) : s;
}

/**
 * The brief of a session whose handoff is still preparing: what the next
 * message carries when no recap arrives. Null when no handoff prepares.
 */
export function preparingHandoffBrief(s: HandoffSession): string | null {
  return hasPreparingHandoff(s) ? capWithCiContext(stripGoalSections(buildLocalBrief(s, "")), localBriefCi(s, "")) : null;
}

// ---- texts ---------------------------------------------------------------------------------------

/** The text without its "Goal" sections and its first "Goal: " line. */
export function stripGoalSections(text: string): string {
  const pieces = text.trim().split(/^(?=#{1,6}\s)/m);
  const kept = pieces.filter((p) => !/^#{1,6}\s+goal\b/i.test(p));
  const joined = kept.join("").trim();
  return joined.replace(/^goal:\s.*(?:\n|$)/im, "").trim();
}

const EDIT_KINDS = new Set(["edit", "write", "delete", "move"]);

/** Whether a tool or approval step changed a file. */
export function isEditStep(b: TranscriptBlock): boolean {
  if (b.role !== "tool" && b.role !== "approval") return false;
  const tool = (b.tool ?? {}) as { kind?: string; title?: string; preview?: { kind?: string } };
  if (tool.preview?.kind === "write") return true;
  const kind = (tool.kind ?? "").trim().toLowerCase();
  if (EDIT_KINDS.has(kind)) return true;
  if (kind === "" || kind === "other") return /^(edit|write|delete|update)\b/i.test((tool.title ?? b.text ?? "").trim());
  return false;
}

function relative(path: string, folder?: string): string {
  const p = path.replace(/\\/g, "/");
  const f = folder?.replace(/\\/g, "/").replace(/\/+$/, "");
  if (f && p.startsWith(f + "/")) return p.slice(f.length + 1);
  return p.split("/").filter(Boolean).at(-1) ?? p;
}

/** How an edit step is named in a brief: its title, with its path when the title lacks it. */
export function editedFileLabel(b: TranscriptBlock, folder?: string): string {
  const tool = (b.tool ?? {}) as { title?: string; paths?: unknown; path?: unknown };
  const raw = Array.isArray(tool.paths) && typeof tool.paths[0] === "string" ? tool.paths[0] : typeof tool.path === "string" ? tool.path : "";
  const path = raw ? relative(raw, folder).trim() : "";
  const title = (b.text || tool.title || "").trim();
  if (path && title) return title.toLowerCase().includes(path.toLowerCase()) ? title : `${title} (${path})`;
  return path || title;
}

/** The labels of the edit steps, one per label ignoring case, first-seen order, last spelling. */
export function editLabels(blocks: readonly TranscriptBlock[], folder?: string): string[] {
  const seen = new Map<string, string>();
  for (const b of blocks) {
    if (!isEditStep(b)) continue;
    const label = editedFileLabel(b, folder);
    if (label) seen.set(label.toLowerCase(), label);
  }
  return [...seen.values()];
}

function briefParts(s: HandoffSession, message: string, folder = s.cwd) {
  let users: TranscriptBlock[] = [];
  let reply = "";
  let plan = "";
  let tasks = "";
  const kept = s.blocks.filter((b) => b.role !== "handoff" && b.role !== "reasoning");
  for (const b of kept) {
    if (b.role === "user" && !b.draft) users.push(b);
    else if (b.role === "assistant" && b.text.trim()) reply = b.text;
    else if (b.role === "plan" && b.text.trim()) plan = b.text;
    else if (b.role === "tasks" && b.text.trim()) tasks = b.text;
  }
  if (users.length && users.at(-1)!.text.trim() === message.trim()) users = users.slice(0, -1);
  const lastUser = users.at(-1);
  const ci = lastUser && typeof lastUser.ciContext === "string" && lastUser.ciContext ? lastUser.ciContext : undefined;
  return { users, reply, plan, tasks, files: editLabels(kept, folder), ci };
}

const localBriefCi = (s: HandoffSession, message: string) => briefParts(s, message).ci;

/** The brief the view builds itself from the transcript (without its CI context). */
export function buildLocalBrief(s: HandoffSession, message: string, folder?: string): string {
  const { users, reply, plan, tasks, files } = briefParts(s, message, folder);
  const sections: string[] = [];
  const lines: string[] = [];
  if (users.length > SHOWN_USER_MESSAGES) lines.push(`(${users.length - SHOWN_USER_MESSAGES} earlier messages omitted)`);
  for (const u of users.slice(-SHOWN_USER_MESSAGES)) lines.push(`User: ${oneLine(truncate(u.text, USER_MAX))}`);
  if (reply) lines.push(`Assistant: ${oneLine(truncate(reply, REPLY_MAX))}`);
  if (lines.length) sections.push(["## Session so far", ...lines].join("\n"));
  if (files.length) sections.push(["## Files edited in this session", ...files.slice(0, FILES_MAX).map((f) => `- ${f}`)].join("\n"));
  if (plan) sections.push(`## Plan\n${truncate(plan, PLAN_MAX)}`);
  if (tasks) sections.push(`## Current tasks\n${truncate(tasks, PLAN_MAX)}`);
  return sections.join("\n\n");
}

/** The brief within its limit, with the CI context cut only in its evidence. */
export function capWithCiContext(brief: string, ci?: string): string {
  if (!ci) return truncate(brief, BRIEF_MAX);
  const head = truncate(brief, BRIEF_WITH_CI_MAX);
  const prefix = `${head}${head ? "\n\n" : ""}## CI context\n`;
  const room = BRIEF_MAX - prefix.length;
  const marker = ci.indexOf(EVIDENCE_MARKER);
  if (marker < 0 || ci.length <= room) return prefix + ci;
  const keep = ci.slice(0, marker + EVIDENCE_MARKER.length);
  const tail = "\n\n[CI evidence truncated]";
  const evidence = ci.slice(keep.length, keep.length + Math.max(0, room - keep.length - tail.length));
  return `${prefix}${keep}${evidence}${tail}`;
}

export function wantsOutgoingRecap(s: HandoffSession): boolean {
  const p = pendingOf(s);
  if (s.usageLimit || p?.skipOutgoingRecap) return false;
  const outgoing = p?.fromProviderSessionId ?? s.providerSessionId;
  return !!outgoing && s.blocks.some(isEditStep);
}

export function buildRecapPrompt(request: string): string {
  const text = truncate(request.trim() || "(no text)", REQUEST_IN_RECAP_MAX);
  return [
    "The user is switching to another coding agent. Their new message will be sent separately — do not repeat it, and do not add a Goal heading.",
    `<user_request>\n${text}\n</user_request>`,
    "Write a short recap of this conversation so the next agent can continue. Under 120 words. Plain markdown. No title card. No greeting. Do not paste the whole transcript.",
    [
      "Rules:",
      "- Use only this conversation.",
      "- Do not run git, do not inspect the working tree, do not read files, do not call tools.",
      "- Mention files only if this chat edited them.",
      "- If the chat was a greeting or has no task yet, say that in one sentence. Do not invent work from uncommitted repo files.",
    ].join("\n"),
    ["Include only sections that have session-specific content:", "- Session so far (a few bullets, not a transcript)", "- Files edited in this session", "- Suggested next step"].join("\n"),
  ].join("\n\n");
}

/** The handoff text: the recap when it says enough, else the local brief; within its limit. */
export function handoffTextFromRecap(recap: string, s: HandoffSession, message: string): string {
  const stripped = stripGoalSections(recap);
  const text = stripped.length >= RECAP_MIN ? stripped : stripGoalSections(buildLocalBrief(s, message));
  return capWithCiContext(text, localBriefCi(s, message));
}

export function buildContinuationPrompt(handoffText: string, from: string, message: string, earlier: readonly string[] = []): string {
  const name = harnessLabel(from);
  let out = `You are continuing an existing conversation handed off from ${name}. This is not a new session. Do not say you have no prior context.\n\n${message.trim() || EMPTY_MESSAGE}`;
  const before = earlier.map((m) => m.trim()).filter(Boolean);
  if (before.length) out += `\n\nAfter the switch, before this message, the user also sent:\n\n${before.join("\n\n")}`;
  const text = stripGoalSections(handoffText);
  out += text
    ? `\n\nPrior conversation from ${name} — this is the thread you are joining, not optional background:\n\n<handoff>\n${text}\n</handoff>`
    : `\n\nContinue from a ${name} session. Do not invent prior work.`;
  return out;
}

// ---- cards of a new session ----------------------------------------------------------------------

export interface HandoffCardRecord {
  from: string;
  to: string;
  brief: string;
  request?: string;
  files?: number;
}

export function makeHandoffCard(from: string, to: string, brief: string, request: string, files: readonly string[]): HandoffCardRecord {
  const r = oneLine(request).slice(0, REQUEST_MAX);
  return { from, to, brief, ...(r ? { request: r } : {}), ...(files.length ? { files: files.length } : {}) };
}

export function handoffTurnMarker(card: HandoffCardRecord & { kind?: string }): Record<string, unknown> {
  return {
    from: card.from,
    to: card.to,
    kind: "handoff",
    ...(card.kind === "continue" ? { continued: true } : {}),
    ...(card.request ? { request: card.request } : {}),
    ...(card.files ? { files: card.files } : {}),
  };
}
