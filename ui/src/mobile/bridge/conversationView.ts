// The compact view of a conversation the phone shows: its turns, each a list
// of items (header, user messages, prose, notices, work with its phases) and
// a footer once complete, built from the desktop transcript's own grouping.

import { emojiOnly, toolLabel, turnCopyText, userShownText } from "../../chat";
import { groupTranscriptTurns, turnDisplayItems, type DisplayItem } from "../../transcript/grouping";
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

export interface ConversationView extends WatchView {
  id: string;
  messages: { id: string; role: string; text: string }[];
}

/** A page size or tail as the phone may ask: 0, none or not a number gives 3; then 1 to 100. */
export function pageSize(value: unknown): number {
  const n = typeof value === "number" && Number.isFinite(value) && value !== 0 ? Math.trunc(value) : DEFAULT_TAIL;
  return Math.min(MAX_PAGE, Math.max(1, n));
}

export function conversationTurns(session: Session): Block[][] {
  const blocks = session.blocks.filter((b) => !b.draft);
  return groupTranscriptTurns(blocks).filter((g) => g.length > 0);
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

function itemOf(item: DisplayItem, live: boolean): JsonValue | null {
  if (item.type === "block") return blockItem(item.block);
  const first = item.blocks[0];
  return { type: "work", id: first?.id ?? "", live, phases: workPhases(item.blocks, live) };
}

function turnStart(blocks: Block[]): number | null {
  const prompt = blocks.find((b) => b.role === "user");
  const at = [prompt?.startedAt, prompt?.sentAt, ...blocks.map((b) => b.startedAt)].find((t) => typeof t === "number" && Number.isFinite(t));
  return at ?? null;
}

function turnDuration(blocks: Block[]): number | null {
  const d = blocks.map((b) => b.durationMs).find((t) => typeof t === "number" && Number.isFinite(t));
  return d ?? null;
}

/** One turn as the phone shows it. */
export function phoneTurn(session: Session, blocks: Block[], live: boolean): WatchTurn {
  const items: JsonValue[] = [];
  for (const d of turnDisplayItems(blocks.filter((b) => !b.orchestration), { settled: !live })) {
    const item = itemOf(d, live);
    if (item) items.push(item);
  }
  items.forEach((item, i) => {
    const next = items[i + 1] as { type?: string } | undefined;
    if ((item as { type?: string }).type === "user" && next?.type === "user") (item as Record<string, JsonValue>).compact = true;
  });
  const startedAt = turnStart(blocks);
  const durationMs = turnDuration(blocks);
  const hasWork = items.some((i) => (i as { type?: string }).type === "work");
  const turn: WatchTurn = { id: blocks[0].id, items };
  if (live || durationMs !== null || hasWork) {
    const model = live ? (session.activeTurnModel ?? null) : (blocks.find((b) => b.turnModel)?.turnModel ?? null);
    const header: Record<string, JsonValue> = {
      type: "header",
      id: `${blocks[0].id}:header`,
      live,
      startedAt,
      durationMs,
      harness: model?.harness ?? session.harness,
      model: model?.name ?? session.model ?? "",
      entries: [],
    };
    if (live && blocks.some(waitingApproval)) header.waiting = "Waiting for approval";
    else if (live && session.pendingQuestion) header.waiting = "Waiting for answers";
    const at = items.findIndex((i) => (i as { type?: string }).type !== "user");
    items.splice(at < 0 ? items.length : at, 0, header);
  }
  if (!live && durationMs !== null) {
    turn.footer = true;
    turn.completedAt = (startedAt ?? 0) + durationMs;
    turn.copyText = turnCopyText({ id: blocks[0].id, blocks });
    turn.durationMs = durationMs;
    const metrics = blocks.find((b) => b.turnMetrics)?.turnMetrics;
    if (metrics) turn.metrics = metrics as JsonValue;
  }
  return turn;
}

export interface TurnRange {
  /** Turns from the one with this id (when it still exists). */
  from?: string;
  /** Otherwise the last `tail` turns. */
  tail: number;
}

export interface ChosenView extends ConversationView {
  /** The id of the first turn shown. */
  first: string | null;
}

function queueOf(session: Session): JsonValue {
  const queued = session.queuedMessages ?? [];
  if (!queued.length) return null;
  return {
    status: session.queueStatus ?? "active",
    ...(session.queueHoldReason ? { holdReason: session.queueHoldReason } : {}),
    ...(session.sendingQueuedMessageId ? { sendingId: session.sendingQueuedMessageId } : {}),
    steer: session.busy ? "send-now" : "steer",
    messages: queued.map((m) => ({
      id: m.id,
      label: m.text.trim() || `${m.attachments?.length ?? 0} attachment${(m.attachments?.length ?? 0) === 1 ? "" : "s"}`,
      text: m.text,
      attachments: m.attachments?.length ?? 0,
      ...(m.error ? { error: m.error } : {}),
      canEdit: !m.orvoSessionCompletion,
    })),
  };
}

/** The view of the session's conversation, its turns chosen by `range`. */
export function mobileConversationView(id: string, session: Session | null, range: TurnRange): ChosenView {
  if (!session) return { id, messages: [], turns: [], busy: false, older: false, usageLimit: null, queue: null, question: null, first: null };
  const all = conversationTurns(session);
  let start = range.from ? all.findIndex((t) => t[0].id === range.from) : -1;
  if (start < 0) start = Math.max(0, all.length - range.tail);
  const liveIndex = session.busy ? all.length - 1 : -1;
  const turns = all.slice(start).map((blocks, i) => phoneTurn(session, blocks, start + i === liveIndex));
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
    usageLimit: session.usageLimit ? ({ resetsAt: session.usageLimit.resetsAt ?? null, resumeAtReset: !!session.usageLimit.resumeAtReset } as JsonValue) : null,
    queue: queueOf(session),
    question: q ? ({ requestId: q.requestId, title: q.title ?? "", questions: q.questions as JsonValue, autoResolveAt: q.autoResolveAt ?? null } as JsonValue) : null,
    first: all[start]?.[0].id ?? null,
  };
}

/** "conversation.older": up to `limit` turns before `before`. */
export function olderTurns(session: Session | null, before: string, limit: unknown): { turns: WatchTurn[]; older: boolean } {
  const all = session ? conversationTurns(session) : [];
  const end = all.findIndex((t) => t[0].id === before);
  if (!session || end < 0) throw new Error("This part of the conversation is no longer available");
  const start = Math.max(0, end - pageSize(limit));
  return { turns: all.slice(start, end).map((blocks) => phoneTurn(session, blocks, false)), older: start > 0 };
}
