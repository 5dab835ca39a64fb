// The message queue of a session: messages typed while the agent works wait
// here and go out one by one when the turn ends, or the first of them joins
// the running turn. Pure operations on the session record; the turn driver
// decides when to call them.

import { harnessAdapterLive, harnessCanSteer } from "../harness/client";
import { finishTurn, type ChatState, type QueuedMessage } from "../transcript/reducer";

export type QueueStatus = NonNullable<ChatState["queueStatus"]>;

export type QueuedChatMessage = QueuedMessage;
export type QueueSession = ChatState;

export const USAGE_LIMIT_HOLD = "The provider reached its usage limit. Review the notice, then resume the queue.";
export const FAILED_STEER_HOLD = "The current turn could not be stopped. Review it before resuming the queue.";
export const FAILED_TURN_HOLD = "The last turn failed. Review the error before resuming the queue.";
export const STOP_WAIT_MS = 15_000;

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

/** The session after a turn: its live state ended, a failure holding what waits, an empty held queue cleared. */
export function queueAfterTurn<T extends QueueSession>(s: T, failed: boolean): T {
  let next = finishTurn(s) as T;
  if (failed && queueOf(next).length) next = { ...next, queueStatus: "held", queueHoldReason: turnFailureReason(next) };
  if (!queueOf(next).length && next.queueStatus === "held") next = withoutHold(next);
  return next;
}
