// The compact view of a conversation the phone shows: its turns, each a list
// of items (header, user messages, prose, notices, work with its phases) and
// a footer once complete, built from the desktop transcript's own grouping.

import {
  activeTurnIndex,
  dropSignInNotices,
  emojiOnly,
  isReactionOnly,
  orvoReactions,
  orvoTurnDuration,
  orvoWorkStatus,
  toolLabel,
  turnCopyText,
  turnStartTime,
  userShownText,
  workRange,
} from "../../chat";
import { catalogueModelName } from "../../models";
import { orvoStartedSessionState, startedSessionsOfBlock } from "../../orvos";
import { usageLimitStatus, type UsageLimitSession } from "../../usage";
import { activitySummary, groupTranscriptTurns, turnDisplayItems, type DisplayItem } from "../../transcript/grouping";
import { phaseLabel, phases, textSummary } from "../../transcript/phases";
import type { TranscriptBlock } from "../../transcript/reducer";
import type { Session } from "../../workspace";
import type { JsonValue, WatchTurn, WatchView } from "./edits";

type Block = TranscriptBlock;

export const READ_TURNS = 30;
export const DEFAULT_TAIL = 3;
export const MAX_PAGE = 100;
export const WORK_STEPS = 40;
export const MESSAGE_COUNT = 200;
export const STAMP_GAP_MS = 3_600_000;

/** What an orvo's conversation needs besides its session: the orvo's name and the window's sessions. */
export interface OrvoContext {
  name: string;
  /** A session open in this window, for the state of the sessions the orvo launched. */
  liveSession(id: string): Session | undefined;
}

export interface ConversationView extends WatchView {
  id: string;
  messages: { id: string; role: string; text: string }[];
}

/** A page size or tail as the phone may ask: 0, none or not a number gives 3; then 1 to 100. */
export function pageSize(value: unknown): number {
  const n = typeof value === "number" && Number.isFinite(value) && value !== 0 ? Math.trunc(value) : DEFAULT_TAIL;
  return Math.min(MAX_PAGE, Math.max(1, n));
}

/** The turns of the conversation; an orvo's are read as its chat shows them (reactions on the messages they answer). */
export function conversationTurns(session: Session, orvo = false): Block[][] {
  const blocks = session.blocks.filter((b) => !b.draft);
  const shown = orvo ? orvoReactions(dropSignInNotices(blocks, session.harness)) : blocks;
  return groupTranscriptTurns(shown).filter((g) => g.length > 0);
}

const asTurn = (blocks: Block[]) => ({ id: blocks[0].id, blocks });

/** The turn a busy session works on: that of its external turn, else its last one that is neither a habit's post nor a hand-off. */
const liveTurnIndex = (session: Session, all: Block[][]) =>
  session.busy ? activeTurnIndex(all.map(asTurn), typeof session.externalTurnId === "string" ? session.externalTurnId : undefined) : -1;

/** The habit whose run posted this turn, when one did. */
function habitOf(blocks: Block[]): { name: string; at: number | null } | null {
  const h = blocks[0]?.orvoHabit as { name?: unknown; at?: unknown } | undefined;
  if (!h || typeof h !== "object") return null;
  return { name: typeof h.name === "string" ? h.name : "", at: typeof h.at === "number" && Number.isFinite(h.at) ? h.at : null };
}

const waitingApproval = (b: Block) => !!b.approval && !b.approval.decided;
const failedTool = (b: Block) => ["rejected", "denied", "failed", "cancelled", "error"].includes(String(b.tool?.status ?? b.approval?.decided ?? ""));

function stepLabel(b: Block): string {
  if (b.role === "tool" || b.role === "approval") return toolLabel(b);
  return textSummary(typeof b.text === "string" ? b.text : "") || "Thinking";
}

/** The phases of an activity run, 40 steps at most, the latest of each phase kept first come first served. */
export function workPhases(blocks: Block[], live: boolean): JsonValue[] {
  let left = WORK_STEPS;
  return phases(blocks).map((phase) => {
    const kept = left > 0 ? phase.steps.slice(-left) : [];
    left -= kept.length;
    const steps = kept.map((s) => ({ id: s.id, label: stepLabel(s), failed: failedTool(s) }));
    if (!phase.headline && phase.steps.length === 1) return { id: phase.id, kind: phase.kind, title: stepLabel(phase.steps[0]), steps: [] };
    return { id: phase.id, kind: phase.kind, title: phaseLabel(phase, live), steps };
  });
}

function taskListText(b: Block): string {
  return (b.taskList?.items ?? []).map((t) => (t.status === "completed" ? `- ~~${t.text}~~` : `- ${t.text}`)).join("\n");
}

function userItem(b: Block): JsonValue {
  const text = userShownText(b);
  const attachments = b.attachments ?? [];
  return {
    type: "user",
    id: b.id,
    text,
    at: b.startedAt ?? b.sentAt ?? null,
    reaction: typeof b.orvoReaction === "string" ? b.orvoReaction : null,
    emojiOnly: !!emojiOnly(text),
    attachments: attachments.length,
    files: attachments.map((a) => ({ id: String(a.id ?? ""), name: String(a.name ?? ""), mimeType: String(a.mimeType ?? ""), kind: String(a.kind ?? "") })),
    compact: false,
  };
}

function blockItem(b: Block): JsonValue | null {
  switch (b.role) {
    case "user":
      return b.text || b.attachments?.length ? userItem(b) : null;
    case "assistant":
      return { type: "text", id: b.id, text: b.text ?? "", streaming: !!b.streaming };
    case "plan":
      return b.orchestration || !(b.text ?? "").trim() ? null : { type: "text", id: b.id, text: b.text, streaming: !!b.streaming };
    case "tasks":
      return { type: "text", id: b.id, text: taskListText(b), streaming: false };
    case "tool":
    case "approval":
      return { type: "notice", id: b.id, text: (waitingApproval(b) ? "Waiting for approval on desktop: " : "") + toolLabel(b), error: failedTool(b) };
    case "handoff":
      return { type: "notice", id: b.id, text: (b.text ?? "").trim() || "Handed off", error: false };
    case "system":
      return (b.text ?? "").trim() ? { type: "notice", id: b.id, text: b.text, error: b.interjection?.severity === "error" || b.notice === "error" } : null;
    default:
      return null;
  }
}

function itemOf(item: DisplayItem, live: boolean, orvo: OrvoContext | undefined): JsonValue[] {
  if (item.type === "block") {
    const one = blockItem(item.block);
    return one ? [one] : [];
  }
  // An orvo's chat shows no activity, only what waits for the user on the desktop.
  if (orvo) return item.blocks.filter(waitingApproval).map((b) => ({ type: "notice", id: b.id, text: `Waiting for approval on desktop: ${toolLabel(b)}`, error: false }));
  const first = item.blocks[0];
  return [{ type: "work", id: first?.id ?? "", live, phases: workPhases(item.blocks, live) }];
}

/** The work range's items inside the header: prose, and each activity's phases. */
function headerEntries(item: DisplayItem, live: boolean): JsonValue[] {
  if (item.type === "block") return item.block.role === "assistant" ? [{ type: "prose", id: item.block.id, text: item.block.text ?? "" }] : [];
  return workPhases(item.blocks, live).map((phase) => ({ type: "phase", ...(phase as Record<string, JsonValue>) }));
}

const folderName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

/** The sessions an orvo launched from one display item, each shown once per turn. */
function launchedItem(item: DisplayItem, orvo: OrvoContext, shown: Set<string>): JsonValue | null {
  const blocks = item.type === "block" ? [item.block] : item.blocks;
  const sessions: JsonValue[] = [];
  for (const b of blocks)
    for (const launch of startedSessionsOfBlock(b).launches) {
      if (shown.has(launch.sessionId)) continue;
      shown.add(launch.sessionId);
      const open = orvo.liveSession(launch.sessionId);
      sessions.push({
        id: launch.sessionId,
        projectId: encodeURIComponent(launch.cwd),
        project: folderName(launch.cwd),
        title: open?.title || launch.title,
        harness: open?.harness ?? launch.harness,
        state: open ? orvoStartedSessionState(open) : "done",
      });
    }
  return sessions.length ? { type: "sessions", id: `${blocks[0]?.id ?? ""}:sessions`, sessions } : null;
}

/** When a turn started: its user message's start, else its habit's time, else its first block's. */
const turnStart = (blocks: Block[]): number | null =>
  turnStartTime(
    asTurn(blocks),
    blocks.find((b) => b.role === "user"),
  ) ?? null;

function turnDuration(blocks: Block[]): number | null {
  const d = blocks.map((b) => b.durationMs).find((t) => typeof t === "number" && Number.isFinite(t));
  return d ?? null;
}

/** When a finished turn ended: a habit's post at the habit's time, an orvo's at the end of its last prompt, else its start plus its duration. */
function completedAt(blocks: Block[], startedAt: number | null, durationMs: number | null, orvo: boolean): number | null {
  const habit = habitOf(blocks);
  if (habit?.at != null) return habit.at;
  if (orvo) {
    const last = [...blocks].reverse().find((b) => b.role === "user" && typeof b.startedAt === "number" && typeof b.durationMs === "number");
    if (last) return (last.startedAt as number) + (last.durationMs as number);
  }
  return startedAt === null || durationMs === null ? startedAt : startedAt + durationMs;
}

const typeOf = (item: JsonValue | undefined) => (item as { type?: string } | null | undefined)?.type;

/** One turn as the phone shows it. */
export function phoneTurn(session: Session, blocks: Block[], live: boolean, orvo?: OrvoContext): WatchTurn {
  const display = turnDisplayItems(blocks.filter((b) => !b.orchestration), { settled: !live });
  // Ordinary conversations fold the turn's last work range into the header's entries.
  const range = orvo ? new Set<number>() : workRange(display, !live);
  const items: JsonValue[] = [];
  const entries: JsonValue[] = [];
  const launched = new Set<string>();
  const atEnd: JsonValue[] = [];
  let headerAt = -1;
  display.forEach((d, i) => {
    if (range.has(i)) {
      if (headerAt < 0) headerAt = items.length;
      entries.push(...headerEntries(d, live));
      return;
    }
    items.push(...itemOf(d, live, orvo));
    if (!orvo) return;
    const sessions = launchedItem(d, orvo, launched);
    if (sessions) (d.type === "block" && d.block.role === "user" ? atEnd : items).push(sessions);
  });
  items.push(...atEnd);
  items.forEach((item, i) => {
    if (typeOf(item) === "user" && typeOf(items[i + 1]) === "user") (item as Record<string, JsonValue>).compact = true;
  });
  const startedAt = turnStart(blocks);
  // An orvo's turn lasts as long as all of its prompts together.
  const durationMs = orvo ? (orvoTurnDuration(blocks) ?? turnDuration(blocks)) : turnDuration(blocks);
  const hasWork = entries.length > 0 || items.some((i) => typeOf(i) === "work");
  const habit = orvo ? habitOf(blocks) : null;
  const reactionOnly = !!orvo && isReactionOnly(asTurn(blocks));
  const turn: WatchTurn = { id: blocks[0].id, items };
  if ((live || durationMs !== null || hasWork || habit) && !reactionOnly) {
    const model = live ? (session.activeTurnModel ?? null) : (blocks.find((b) => b.turnModel)?.turnModel ?? null);
    const header: Record<string, JsonValue> = {
      type: "header",
      id: `${blocks[0].id}:header`,
      live,
      startedAt,
      durationMs,
      harness: orvo ? orvo.name : (model?.harness ?? session.harness),
      model: orvo ? orvo.name : (model?.name ?? catalogueModelName(session.harness, session.model ?? "")),
      entries,
    };
    if (orvo) {
      const assistantOnly = !blocks.some((b) => b.role === "user");
      if (habit) header.label = habit.name || orvo.name;
      else if (assistantOnly) header.label = orvo.name;
      else if (live)
        header.label = orvoWorkStatus(blocks, { active: true, pendingQuestion: !!session.pendingQuestion, backgroundTasks: session.backgroundTasks?.length ?? 0 }).text;
    } else if (live && blocks.some(waitingApproval)) header.waiting = "Waiting for approval";
    else if (live && session.pendingQuestion) header.waiting = "Waiting for answers";
    else if (!live && durationMs === null) header.label = activitySummary(blocks.filter((b) => b.role !== "user" && b.role !== "assistant"));
    if (headerAt < 0) headerAt = items.findIndex((i) => typeOf(i) !== "user");
    items.splice(headerAt < 0 ? items.length : headerAt, 0, header);
  }
  const orvoFooter = !!orvo && !reactionOnly && (!blocks.some((b) => b.role === "user") || items.some((i) => typeOf(i) !== "user" && typeOf(i) !== "header"));
  if (!live && !reactionOnly && (durationMs !== null || orvoFooter)) {
    turn.footer = true;
    turn.completedAt = completedAt(blocks, startedAt, durationMs, !!orvo);
    turn.copyText = turnCopyText({ id: blocks[0].id, blocks });
    if (durationMs !== null) turn.durationMs = durationMs;
    const metrics = blocks.find((b) => b.turnMetrics)?.turnMetrics;
    if (metrics) turn.metrics = metrics as JsonValue;
  }
  return turn;
}

/** An orvo turn's time stamp: shown on the first turn, after an hour's gap, or on a new day. */
export function stampAt(previousStart: number | null, start: number | null): number | null {
  if (start === null) return null;
  if (previousStart === null || start - previousStart > STAMP_GAP_MS) return start;
  return new Date(previousStart).toDateString() === new Date(start).toDateString() ? null : start;
}

export interface TurnRange {
  /** Turns from the one with this id (when it still exists). */
  from?: string;
  /** Otherwise the last `tail` turns. */
  tail: number;
  /** Set for an orvo's conversation. */
  orvo?: OrvoContext;
}

export interface ChosenView extends ConversationView {
  /** The id of the first turn shown. */
  first: string | null;
}

/** How the phone may send a queued message ahead: not at all in an orvo's conversation. */
export function queueSteerOffer(session: Session, orvo: boolean): "send-now" | "steer" | null {
  if (orvo) return null;
  return session.busy ? "send-now" : "steer";
}

function queueOf(session: Session, orvo: boolean): JsonValue {
  const queued = session.queuedMessages ?? [];
  if (!queued.length) return null;
  return {
    status: session.queueStatus ?? "active",
    ...(session.queueHoldReason ? { holdReason: session.queueHoldReason } : {}),
    ...(session.sendingQueuedMessageId ? { sendingId: session.sendingQueuedMessageId } : {}),
    steer: queueSteerOffer(session, orvo),
    messages: queued.map((m) => ({
      id: m.id,
      label: m.text.trim() || `${m.attachments?.length ?? 0} attachment${(m.attachments?.length ?? 0) === 1 ? "" : "s"}`,
      text: m.text,
      attachments: m.attachments?.length ?? 0,
      ...(m.error ? { error: m.error } : {}),
      canEdit: !orvo && !m.orvoSessionCompletion,
    })),
  };
}

/** The phone's turns `start` to `end` of the conversation; an orvo's carry their time stamps. */
function turnsOf(session: Session, all: Block[][], start: number, end: number, liveIndex: number, orvo: OrvoContext | undefined): WatchTurn[] {
  return all.slice(start, end).map((blocks, i) => {
    const turn = phoneTurn(session, blocks, start + i === liveIndex, orvo);
    if (orvo) {
      const at = stampAt(start + i > 0 ? turnStart(all[start + i - 1]) : null, turnStart(blocks));
      if (at !== null) turn.stampAt = at;
    }
    return turn;
  });
}

/** The view of the session's conversation, its turns chosen by `range`. */
export function mobileConversationView(id: string, session: Session | null, range: TurnRange): ChosenView {
  if (!session) return { id, messages: [], turns: [], busy: false, older: false, usageLimit: null, queue: null, question: null, first: null };
  const all = conversationTurns(session, !!range.orvo);
  let start = range.from ? all.findIndex((t) => t[0].id === range.from) : -1;
  if (start < 0) start = Math.max(0, all.length - range.tail);
  const liveIndex = liveTurnIndex(session, all);
  const turns = turnsOf(session, all, start, all.length, liveIndex, range.orvo);
  const messages = session.blocks
    .filter((b) => (b.role === "user" || b.role === "assistant") && !b.internal && !b.draft)
    .slice(-MESSAGE_COUNT)
    .map((b) => ({ id: b.id, role: b.role, text: b.role === "user" ? userShownText(b) : (b.text ?? "") }));
  const q = session.pendingQuestion;
  return {
    id,
    messages,
    turns,
    busy: !!session.busy,
    older: start > 0,
    usageLimit: (usageLimitStatus(session as UsageLimitSession) ?? null) as JsonValue,
    queue: queueOf(session, !!range.orvo),
    question: q ? ({ requestId: q.requestId, title: q.title ?? "", questions: q.questions as JsonValue, autoResolveAt: q.autoResolveAt ?? null } as JsonValue) : null,
    first: all[start]?.[0].id ?? null,
  };
}

/** "conversation.older": up to `limit` turns before `before`. */
export function olderTurns(session: Session | null, before: string, limit: unknown, orvo?: OrvoContext): { turns: WatchTurn[]; older: boolean } {
  const all = session ? conversationTurns(session, !!orvo) : [];
  const end = all.findIndex((t) => t[0].id === before);
  if (!session || end < 0) throw new Error("This part of the conversation is no longer available");
  const start = Math.max(0, end - pageSize(limit));
  return { turns: turnsOf(session, all, start, end, liveTurnIndex(session, all), orvo), older: start > 0 };
}
