// Sessions a provider's usage limit paused: when they may continue, how a
// resume request is checked, and what a switch of provider account changes.

import { isRemotePath } from "../lib/paths";
import { durationLabel } from "./snapshot";

export interface UsageLimitSession {
  id: string;
  harness: string;
  model?: string;
  cwd: string;
  busy?: boolean;
  worktreeRemoved?: boolean;
  blocks: { id: string }[];
  usageLimit?: { resetsAt?: number | null; resumeAtReset?: boolean };
  queuedMessages?: { error?: string; [k: string]: unknown }[];
  queueStatus?: string;
  providerAccountId?: string;
  providerSessionId?: string;
  modelSettings?: Record<string, string>;
  pendingSwitch?: PendingSwitch;
  [key: string]: unknown;
}

export interface PendingSwitch {
  from: string;
  fromModel?: string;
  fromSettings?: Record<string, string>;
  fromProviderSessionId?: string;
  fromProviderAccountId?: string;
  skipOutgoingRecap?: boolean;
}

export interface UsageLimitStatus {
  token: string;
  resetsAt: number | null;
  resumeAtReset: boolean;
  canResume: boolean;
  canAutoResume: boolean;
  resetLabel: string;
  limitation: string;
}

/** An automatic resume waits this long past the reset time. */
export const AUTO_RESUME_GRACE_MS = 30_000;

const LOCAL_LIMITATION =
  "Automatic continuation requires Orvex running with this session loaded. This preference is kept only until the session closes or the app restarts.";
const REMOVED_LIMITATION = "This session’s working copy was removed. Open it on desktop to recover.";
const REMOTE_LIMITATION = "Continue this session on its remote desktop. Mobile usage-limit recovery is unavailable for this session.";

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

function clockText(at: number, now: number): string {
  const d = new Date(at);
  const today = new Date(now);
  const time = `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
  const sameDay = d.toDateString() === today.toDateString();
  return sameDay ? time : `${MONTHS[d.getMonth()]} ${d.getDate()}, ${time}`;
}

const knownReset = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export function usageLimitStatus(session: UsageLimitSession, now = Date.now()): UsageLimitStatus | undefined {
  const limit = session.usageLimit;
  if (!limit) return undefined;
  const resetsAt = knownReset(limit.resetsAt);
  const local = !isRemotePath(session.cwd) && !session.worktreeRemoved;
  const pending = resetsAt !== null && resetsAt > now;
  const busy = !!session.busy;
  const last = session.blocks[session.blocks.length - 1];
  const token = JSON.stringify([
    session.id,
    session.harness,
    session.model ?? null,
    session.providerAccountId ?? null,
    session.providerSessionId ?? null,
    session.blocks.length,
    last?.id ?? null,
    limit,
  ]);
  return {
    token,
    resetsAt,
    resumeAtReset: !!limit.resumeAtReset,
    canResume: local && !busy && !pending,
    canAutoResume: local && !busy && pending,
    resetLabel:
      resetsAt === null
        ? "Reset time unknown"
        : pending
          ? `Resets ${clockText(resetsAt, now)} · in ${durationLabel(resetsAt - now)}`
          : "Limit has reset",
    limitation: session.worktreeRemoved ? REMOVED_LIMITATION : local ? LOCAL_LIMITATION : REMOTE_LIMITATION,
  };
}

/** Null when the resume may go ahead, else the reason it may not. */
export function checkUsageLimitResume(session: UsageLimitSession, token: string, automatic: boolean, now = Date.now()): string | null {
  const status = usageLimitStatus(session, now);
  if (!status) return "This session is no longer paused by a usage limit";
  if (status.token !== token) return "This session changed. Wait for it to refresh and try again.";
  if (automatic ? status.canAutoResume : status.canResume) return null;
  if (!automatic && status.resetsAt !== null && status.resetsAt > now) {
    return `${status.resetLabel}. Enable Resume at reset or try again after the allowance resets.`;
  }
  return "This session cannot continue right now. Check it on desktop and try again.";
}

/** Whether the session asked to continue by itself and its reset (plus the grace) has passed. */
export function usageLimitAutoResumeDue(session: UsageLimitSession, now = Date.now()): boolean {
  const limit = session.usageLimit;
  const resetsAt = knownReset(limit?.resetsAt);
  return !!limit?.resumeAtReset && resetsAt !== null && !session.busy && now >= resetsAt + AUTO_RESUME_GRACE_MS;
}

export function clearUsageLimit<S extends UsageLimitSession>(session: S): S {
  if (!session.usageLimit || session.busy) return session;
  const next = { ...session };
  delete next.usageLimit;
  const queued = session.queuedMessages ?? [];
  if (queued.length) {
    next.queueStatus = "active";
    next.queuedMessages = queued.map((m) => {
      const copy = { ...m };
      delete copy.error;
      return copy;
    });
  } else {
    delete next.queueStatus;
  }
  return next;
}

export function switchProviderAccount<S extends UsageLimitSession>(session: S, accountId: string, keepConversation: boolean): S {
  const next = { ...session, providerAccountId: accountId };
  if (keepConversation) return next;
  delete next.providerSessionId;
  next.pendingSwitch = {
    ...(session.pendingSwitch ?? {
      from: session.harness,
      fromModel: session.model,
      fromSettings: session.modelSettings,
      fromProviderSessionId: session.providerSessionId,
      fromProviderAccountId: session.providerAccountId,
    }),
    skipOutgoingRecap: true,
  };
  return next;
}
