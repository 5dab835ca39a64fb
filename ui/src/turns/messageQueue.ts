// The message queue of a session: messages typed while the agent works wait
// here and go out one by one when the turn ends, or the first of them joins
// the running turn. Pure operations on the session record; the turn driver
// decides when to call them.

import { harnessAdapterLive, harnessCanSteer } from "../harness/client";
import { normalizeAttachment, type Attachment } from "../harness/types";
import {
  finishTurn,
  promotePlanAnswer,
  queueUserMessage,
  startTurn,
  type ChatState,
  type MessageOptions,
  type QueuedMessage,
  type TranscriptBlock,
} from "../transcript/reducer";

export type QueueStatus = NonNullable<ChatState["queueStatus"]>;

export type QueuedChatMessage = QueuedMessage;
export type QueueSession = ChatState;

export const USAGE_LIMIT_HOLD = "The provider reached its usage limit. Review the notice, then resume the queue.";
export const FAILED_STEER_HOLD = "The current turn could not be stopped. Review it before resuming the queue.";
export const FAILED_TURN_HOLD = "The last turn failed. Review the error before resuming the queue.";
export const STOP_WAIT_MS = 15_000;
export const STEER_STOP_FAILED = "Could not stop the active turn before steering. The queue remains held.";
export const CLAUDE_ANSWER_FIRST = "Claude is waiting for your answer. Answer it first; the message stays queued.";
export const EXTERNAL_TURN_RESUME = "Claude is still working on a turn it started itself. The queue sends when it finishes, or use Steer to stop it and send now.";
export const DELIVERY_UNAVAILABLE = "Delivery is unavailable. Retry when the agent is ready.";

const STOPPED = new Set<string>(["paused", "held", "steering", "resuming"]);
const KEEPS_ON_LIMIT = new Set<string>(["paused", "steering", "resuming"]);

const queueOf = (s: QueueSession): QueuedMessage[] => s.queuedMessages ?? [];

export const isInteractiveClaude = (s: ChatState) => s.harness === "claude" && s.modelSettings?.claudeExecution === "interactive";
export const hasExternalTurn = (s: ChatState) => !!s.externalTurnId && isInteractiveClaude(s);
export const isOtherExternalTurn = (s: ChatState, turnId: string) => hasExternalTurn(s) && s.externalTurnId !== turnId;
export const canSteerAgent = (s: ChatState) => !isInteractiveClaude(s) && harnessAdapterLive(s.harness) && harnessCanSteer(s.harness);

/** Input-method composition: Enter then belongs to the composition, not to the field. */
export function isImeComposing(e: { isComposing?: boolean; keyCode?: number; nativeEvent?: { isComposing?: boolean } }): boolean {
  return !!(e.isComposing || e.nativeEvent?.isComposing || e.keyCode === 229);
}

const FAILURE_LINE = [
  /^upgrade your plan to continue[.!]?$/i,
  /^((you've|you have)\s+)?reached\s+(your\s+)?(usage|request|spend)\s+limit/i,
  /^(usage|rate|request)\s+limit\s+(reached|exceeded)/i,
  /^(authentication required|please sign in to continue|please log in to continue)/i,
];

/** A reply that is the provider refusing (a limit, a sign-in), not an answer. */
export function readsAsProviderFailure(text: string): boolean {
  if (!text.trim()) return false;
  return text.split("\n").some((line) => {
    const l = line.trimStart().trimEnd();
    return FAILURE_LINE.some((re) => re.test(l));
  });
}

export function firstQueued(s: QueueSession): QueuedChatMessage | undefined {
  return queueOf(s)[0];
}

function withoutHold<T extends QueueSession>(s: T): T {
  const next = { ...s };
  delete next.queueStatus;
  delete next.queueHoldReason;
  return next;
}

export function enqueueMessage<T extends QueueSession>(s: T, message: QueuedChatMessage): T {
  const queuedMessages = [...queueOf(s), message];
  const status = s.queueStatus;
  if (s.usageLimit && !KEEPS_ON_LIMIT.has(status ?? "")) {
    return { ...s, queuedMessages, queueStatus: "held", queueHoldReason: s.queueHoldReason || USAGE_LIMIT_HOLD };
  }
  return { ...s, queuedMessages, queueStatus: status && STOPPED.has(status) ? status : "active" };
}

export function holdForUsageLimit<T extends QueueSession>(s: T): T {
  if (!s.usageLimit) return s;
  const next = { ...s };
  delete next.usageLimit;
  const waiting = queueOf(s).length > 0;
  if ((waiting && !KEEPS_ON_LIMIT.has(s.queueStatus ?? "")) || (!waiting && s.busy)) {
    next.queueStatus = "held";
    next.queueHoldReason = s.queueHoldReason || USAGE_LIMIT_HOLD;
  }
  return next;
}

export function resumeHeldQueue<T extends QueueSession>(s: T): T {
  if (s.queueStatus !== "held") return s;
  const next: T = { ...s, queueStatus: "active" };
  delete next.queueHoldReason;
  delete next.usageLimit;
  return next;
}

export function resumeAfterUsageLimit<T extends QueueSession>(s: T): T {
  if (!s.usageLimit) return s;
  const next = { ...s };
  delete next.usageLimit;
  if (queueOf(s).length) return { ...next, queueStatus: "resuming" };
  return withoutHold(next);
}

export const isEditingFirstQueued = (s: QueueSession) => !!s.editingQueuedMessageId && firstQueued(s)?.id === s.editingQueuedMessageId;

export function removeQueued<T extends QueueSession>(s: T, id: string): T {
  const list = queueOf(s);
  if (!list.some((m) => m.id === id)) return s;
  let next = { ...s, queuedMessages: list.filter((m) => m.id !== id) } as T;
  if (next.queuedMessages!.length === 0) {
    next = withoutHold(next);
    delete next.queuedMessages;
  }
  if (next.editingQueuedMessageId === id) delete next.editingQueuedMessageId;
  return next;
}

/** The chat's context card is still being written: sends wait for it. */
export const contextCardPreparing = (s: QueueSession) => (s.handoffCard as { status?: unknown } | undefined)?.status === "preparing";
const handoffPreparing = (s: QueueSession) =>
  contextCardPreparing(s) || s.blocks.some((b) => b.role === "handoff" && (b as { handoff?: { status?: unknown } }).handoff?.status === "preparing");

export function canSendQueuedNow(s: QueueSession): boolean {
  return !(
    s.busy ||
    hasExternalTurn(s) ||
    s.worktreePreparing ||
    s.worktreeRemoved ||
    s.usageLimit ||
    STOPPED.has(s.queueStatus ?? "") ||
    !firstQueued(s) ||
    isEditingFirstQueued(s) ||
    handoffPreparing(s)
  );
}

export function canSteerWithFirst(s: QueueSession): boolean {
  const first = firstQueued(s);
  return !!(
    first &&
    !first.orvoSessionCompletion &&
    s.busy &&
    s.turnReady &&
    !s.worktreePreparing &&
    !s.worktreeRemoved &&
    !s.pendingSwitch &&
    !s.usageLimit &&
    (!s.pendingQuestion || s.pendingQuestion.autoResolveAt !== undefined) &&
    !STOPPED.has(s.queueStatus ?? "") &&
    !isEditingFirstQueued(s) &&
    !handoffPreparing(s) &&
    first.intent !== "plan" &&
    first.intent !== "orchestrate"
  );
}

export function pickQueued(s: QueueSession, id: string, mode: "steer" | "send"): QueuedChatMessage | undefined {
  const list = queueOf(s);
  if (mode === "steer") return list.find((m) => m.id === id && !m.orvoSessionCompletion);
  return list[0]?.id === id && canSendQueuedNow(s) ? list[0] : undefined;
}

export function startSteering<T extends QueueSession>(s: T, id: string): T {
  const list = queueOf(s);
  const message = list.find((m) => m.id === id);
  if (!message) return s;
  const ended = finishTurn(s) as T;
  const next: T = { ...ended, busy: true, queuedMessages: [message, ...list.filter((m) => m !== message)], queueStatus: "steering" };
  delete next.queueHoldReason;
  delete next.editingQueuedMessageId;
  return next;
}

export function finishSteering<T extends QueueSession>(s: T, stopped: boolean): T {
  if (s.queueStatus !== "steering") return s;
  const next: T = { ...s, busy: false };
  if (stopped) {
    next.queueStatus = "active";
    delete next.queueHoldReason;
  } else {
    next.queueStatus = "held";
    next.queueHoldReason = FAILED_STEER_HOLD;
  }
  return next;
}

/** True when every stop succeeded within the wait; a failure or the time-out gives false. */
export function waitForStops(stops: Promise<unknown>[], timeoutMs = STOP_WAIT_MS): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), timeoutMs);
  });
  const all = Promise.all(stops).then(
    () => true,
    () => false,
  );
  return Promise.race([all, timeout]).finally(() => clearTimeout(timer));
}

function sinceLastUser(s: ChatState) {
  const out = [];
  for (let i = s.blocks.length - 1; i >= 0 && s.blocks[i].role !== "user"; i--) out.push(s.blocks[i]);
  return out;
}

export function lastReplyText(s: ChatState): string {
  return sinceLastUser(s).find((b) => b.role === "assistant" && b.text.trim())?.text ?? "";
}

export function turnFailureReason(s: ChatState): string {
  for (const b of sinceLastUser(s)) {
    if (b.role === "system" && b.notice === "error" && b.text.trim()) return b.text.trim();
    if (b.role === "assistant" && b.text.trim() && readsAsProviderFailure(b.text)) return b.text.trim();
  }
  return FAILED_TURN_HOLD;
}

type PlanStatus = NonNullable<TranscriptBlock["plan"]>["status"];

/** The plan block's plan takes `status` (a block without a plan counts as a ready one). */
export function setPlanStatus<T extends QueueSession>(s: T, planBlockId: string, status: PlanStatus): T {
  let changed = false;
  const blocks = s.blocks.map((b) => {
    if (b.id !== planBlockId || b.role !== "plan") return b;
    changed = true;
    return { ...b, plan: { ...(b.plan ?? { status: "ready" as const }), status } };
  });
  return changed ? { ...s, blocks } : s;
}

/** What a turn that ends tells the queue about itself. */
export interface EndedTurn {
  intent?: string;
  /** The approved plan a "build" turn built. */
  planBlockId?: string;
  built?: boolean;
  /** The agent sent plan events of its own this turn. */
  nativePlanSeen?: boolean;
  /** The key the turn's plan is known by. */
  planKey?: string;
}

/**
 * The session after a turn: its live state ended; a plan turn's answer made
 * its plan block when the agent sent none of its own; a build's plan built
 * or ready again; a failure holding what waits; an empty held queue cleared.
 */
export function queueAfterTurn<T extends QueueSession>(s: T, failed: boolean, turn: EndedTurn = {}): T {
  let next = finishTurn(s) as T;
  if (turn.intent === "plan" && !turn.nativePlanSeen && !failed && turn.planKey) next = promotePlanAnswer(next, turn.planKey) as T;
  if (turn.intent === "build" && turn.planBlockId) next = setPlanStatus(next, turn.planBlockId, turn.built && !failed ? "built" : "ready");
  if (failed && queueOf(next).length) next = { ...next, queueStatus: "held", queueHoldReason: turnFailureReason(next) };
  if (!queueOf(next).length && next.queueStatus === "held") next = withoutHold(next);
  return next;
}

export interface FinishTurnQueue extends EndedTurn {
  sessionId: string;
  session(id: string): QueueSession | undefined;
  updateSession(id: string, next: (s: QueueSession) => QueueSession): void;
  /** The adapter reported a failure (an error event, a send that never went out). */
  providerFailure: boolean;
  /** A last change of the session, made together with the queue's. */
  adjust?: (s: QueueSession) => QueueSession;
  /** Runs after a failed turn is committed, before its checkpoint is flushed (the agent stopped once more). */
  beforeFailureCheckpoint?: () => Promise<unknown> | unknown;
  flushCheckpoint(): Promise<unknown> | unknown;
  updateBadge?: () => void;
}

/**
 * Settles the queue at the end of a turn. A failed turn is committed first
 * and its checkpoint flushed after; a good one flushes the checkpoint first
 * (which may change the session) and is committed after. Gives whether the
 * turn failed, or undefined when the session is gone (before or after the flush).
 */
export async function finishTurnQueue(t: FinishTurnQueue): Promise<boolean | undefined> {
  const s = t.session(t.sessionId);
  if (!s) return undefined;
  const failed = t.providerFailure || readsAsProviderFailure(lastReplyText(s));
  const commit = () => {
    t.updateSession(t.sessionId, (x) => {
      const next = queueAfterTurn(x, failed, t);
      return t.adjust ? t.adjust(next) : next;
    });
    t.updateBadge?.();
  };
  if (failed) {
    commit();
    await t.beforeFailureCheckpoint?.();
    await t.flushCheckpoint();
  } else {
    await t.flushCheckpoint();
    if (!t.session(t.sessionId)) return undefined;
    commit();
  }
  return failed;
}

/** A queued message's attachments as a transcript block holds them, image data kept for the preview. */
function queuedAttachments(list: readonly Attachment[] | undefined): Attachment[] {
  return (list ?? []).flatMap((a) => {
    const n = normalizeAttachment(a);
    if (!n) return [];
    if (typeof a.data === "string" && a.data) n.data = a.data;
    return [n];
  });
}

const hasData = (list: readonly Attachment[] | undefined) => (list ?? []).some((a) => typeof a.data === "string" && a.data !== "");

/** The message shown in the transcript at once (its block has the message's id) and queued behind it. */
export function queueAsBlock<T extends QueueSession>(s: T, message: QueuedChatMessage, cards?: MessageOptions): T {
  const made = queueUserMessage(s, message.text, queuedAttachments(message.attachments), cards);
  const block = { ...made.blocks[made.blocks.length - 1], id: message.id };
  return enqueueMessage({ ...s, blocks: [...s.blocks, block] }, { ...message, blockId: message.id });
}

/**
 * The queued message goes out: it leaves the queue and its user block
 * starts a new turn ("new-turn") or joins the running one. A block that
 * already showed it is replaced where it stands, keeping its id and the
 * time it was sent; otherwise the block is appended with the message's id.
 */
export function dispatchQueued<T extends QueueSession>(
  s: T,
  message: QueuedChatMessage,
  mode: "new-turn" | "follow-up",
  text: string,
  attachments: Attachment[],
  cards?: MessageOptions,
): T {
  const removed = removeQueued(s, message.id);
  const made = (mode === "new-turn" ? startTurn(removed, text, attachments, cards) : queueUserMessage(removed, text, attachments, cards)) as T;
  const block = made.blocks[made.blocks.length - 1];
  const rest = made.blocks.slice(0, -1);
  const at = message.blockId ? rest.findIndex((b) => b.id === message.blockId) : -1;
  if (at < 0) return { ...made, blocks: [...rest, { ...block, id: message.id }] };
  const old = rest[at];
  const placed: TranscriptBlock = { ...block, id: old.id };
  if (old.sentAt !== undefined) placed.sentAt = old.sentAt;
  const blocks = rest.slice();
  blocks[at] = placed;
  return { ...made, blocks };
}

export interface QueuedBlockState {
  state: "pending" | "paused" | "failed";
  error?: string;
}

/** The delivery state of every waiting message, by the block that shows it. */
export function queuedBlockStates(s: QueueSession): Map<string, QueuedBlockState> {
  const out = new Map<string, QueuedBlockState>();
  const stopped = STOPPED.has(s.queueStatus ?? "");
  for (const m of queueOf(s)) {
    if (m.orvoSessionCompletion) continue;
    const id = m.blockId ?? m.id;
    if (m.error) out.set(id, { state: "failed", error: m.error });
    else out.set(id, { state: stopped ? "paused" : "pending" });
  }
  return out;
}

/** A delivery failed: the queue pauses and the message keeps the error until it is retried. */
export function failDelivery<T extends QueueSession>(s: T, id: string, error: string): T {
  const list = queueOf(s);
  if (!list.some((m) => m.id === id)) return s;
  return { ...s, queueStatus: "paused", queuedMessages: list.map((m) => (m.id === id ? { ...m, error } : m)) };
}

/** The cards a queued message's user block carries. */
export function queuedCards(m: QueuedChatMessage): MessageOptions | undefined {
  const cards: MessageOptions = {};
  if (m.noteCard) cards.noteCard = m.noteCard;
  if (m.intent === "plan" || m.intent === "orchestrate") cards.intent = m.intent;
  return Object.keys(cards).length ? cards : undefined;
}

/** What the transcript's delivery rows show: the queued states, the message being sent into the turn as "sending". */
export function messageDeliveries(s: QueueSession): Map<string, QueuedBlockState | { state: "sending" }> {
  const out: Map<string, QueuedBlockState | { state: "sending" }> = queuedBlockStates(s);
  const sending = s.sendingQueuedMessageId ? queueOf(s).find((m) => m.id === s.sendingQueuedMessageId) : undefined;
  if (sending && !sending.error) out.set(sending.blockId ?? sending.id, { state: "sending" });
  return out;
}

/** The waiting message a transcript block shows. */
export function queuedForBlock(s: QueueSession, blockId: string): QueuedChatMessage | undefined {
  return queueOf(s).find((m) => (m.blockId ?? m.id) === blockId);
}

/** The completion reports to show: all while the queue cannot send, else those that failed. */
export function visibleOrvoCompletions(s: QueueSession): QueuedChatMessage[] {
  const reports = queueOf(s).filter((m) => m.orvoSessionCompletion);
  return canSendQueuedNow(s) ? reports.filter((m) => !!m.error) : reports;
}

const previews = new WeakMap<QueuedChatMessage, TranscriptBlock>();

/**
 * The blocks to draw with the waiting messages among them: a message's own
 * block takes the message's image data when it lacks it, and a message no
 * block shows yet gets a preview block at the end (the same object while
 * the message is the same). The list itself comes back when nothing changed.
 */
export function blocksWithQueued(s: QueueSession, blocks: TranscriptBlock[]): TranscriptBlock[] {
  const waiting = queueOf(s).filter((m) => !m.orvoSessionCompletion);
  if (!waiting.length) return blocks;
  const byBlock = new Map(waiting.filter((m) => m.blockId).map((m) => [m.blockId!, m]));
  let out = blocks;
  blocks.forEach((b, i) => {
    const m = byBlock.get(b.id);
    if (!m || !hasData(m.attachments) || hasData(b.attachments)) return;
    if (out === blocks) out = blocks.slice();
    out[i] = { ...b, attachments: queuedAttachments(m.attachments) };
  });
  const shown = new Set(blocks.map((b) => b.id));
  for (const m of waiting) {
    if (m.blockId || shown.has(m.id)) continue;
    let preview = previews.get(m);
    if (!preview) {
      const empty: QueueSession = { id: s.id, harness: s.harness, cwd: s.cwd, model: s.model, modelSettings: s.modelSettings, blocks: [] };
      preview = queueAsBlock(empty, m, queuedCards(m)).blocks[0];
      previews.set(m, preview);
    }
    if (out === blocks) out = blocks.slice();
    out.push(preview);
  }
  return out;
}
