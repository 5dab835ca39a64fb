// What the workspace keeps track of between renders: sessions that finished
// while the user looked elsewhere, unseen replies of tracked sessions, which
// pending approvals and questions must raise a notification, and when the
// window is under resource pressure.

import { updateUnseenFinished } from "../sidebar";

export interface TrackedSession {
  id: string;
  busy?: boolean;
  inboxAsk?: unknown;
  orchestration?: unknown;
  blocks: readonly { approval?: { requestId: string; decided?: string } }[];
  pendingQuestion?: { requestId: string };
}

/** Inbox questions and orchestration leads never count as unseen. */
export function untrackedIds(sessions: readonly TrackedSession[]): Set<string> {
  return new Set(sessions.filter((s) => !!s.inboxAsk || (s.orchestration !== undefined && s.orchestration !== null)).map((s) => s.id));
}

export function busyIds(sessions: readonly TrackedSession[]): Set<string> {
  return new Set(sessions.filter((s) => s.busy).map((s) => s.id));
}

/** A session waits for the user: an approval not yet decided, or a pending question. */
export function needsApproval(s: TrackedSession): boolean {
  return !!s.pendingQuestion || s.blocks.some((b) => b.approval && !b.approval.decided);
}

/** The unseen set across changes of the busy set and the focused session. `shown`: chats drawn
 *  elsewhere than the tabs (a Whiteboard sheet's chat), seen while they are. */
export function createUnseenTracker() {
  let unseen: ReadonlySet<string> = new Set();
  let prevBusy: ReadonlySet<string> = new Set();
  return {
    update(sessions: readonly TrackedSession[], focused: string | null, shown: ReadonlySet<string> = new Set()): ReadonlySet<string> {
      const busy = busyIds(sessions);
      const unmarked = untrackedIds(sessions);
      for (const id of shown) unmarked.add(id);
      unseen = updateUnseenFinished(unseen, prevBusy, busy, focused, unmarked);
      prevBusy = busy;
      return unseen;
    },
  };
}

/** Reply counts of tracked sessions (the orvos' own). */
export function createReplyCounter() {
  let counts: ReadonlyMap<string, number> = new Map();
  let prevBusy: ReadonlySet<string> = new Set();
  return {
    update(tracked: ReadonlySet<string>, busy: ReadonlySet<string>, focused: string | null): ReadonlyMap<string, number> {
      const next = new Map(counts);
      let changed = false;
      for (const id of prevBusy) {
        if (busy.has(id) || id === focused || !tracked.has(id)) continue;
        next.set(id, (next.get(id) ?? 0) + 1);
        changed = true;
      }
      if (focused && next.delete(focused)) changed = true;
      for (const id of [...next.keys()]) if (!tracked.has(id) && next.delete(id)) changed = true;
      prevBusy = busy;
      if (changed) counts = next;
      return counts;
    },
    noteReply(id: string, tracked: ReadonlySet<string>, focused: string | null): ReadonlyMap<string, number> {
      if (!tracked.has(id) || id === focused) return counts;
      const next = new Map(counts);
      next.set(id, (next.get(id) ?? 0) + 1);
      counts = next;
      return counts;
    },
  };
}

export interface AttentionEvent {
  kind: "approval" | "question";
  requestId: string;
}

export type AttentionTrigger = (session: TrackedSession, event: AttentionEvent, focused: boolean) => void;

/** Raises at most one notification per session per pass, each pending key once. */
export function createAttentionNotifier(trigger: AttentionTrigger) {
  const seen = new Set<string>();
  return {
    pass(sessions: readonly TrackedSession[], focused: string | null): void {
      const pending = new Map<string, { session: TrackedSession; event: AttentionEvent }>();
      for (const s of sessions) {
        if (s.inboxAsk) continue;
        for (const b of s.blocks) {
          if (b.approval && !b.approval.decided) pending.set(`${s.id}:approval:${b.approval.requestId}`, { session: s, event: { kind: "approval", requestId: b.approval.requestId } });
        }
        if (s.pendingQuestion) pending.set(`${s.id}:question:${s.pendingQuestion.requestId}`, { session: s, event: { kind: "question", requestId: s.pendingQuestion.requestId } });
      }
      for (const key of [...seen]) if (!pending.has(key)) seen.delete(key);
      const notified = new Set<string>();
      for (const [key, { session, event }] of pending) {
        if (seen.has(key) || notified.has(session.id)) continue;
        seen.add(key);
        notified.add(session.id);
        trigger(session, event, session.id === focused);
      }
    },
  };
}

// ---------------------------------------------------------------------------
// Resource pressure

export interface PressureSample {
  cpuPercent?: number;
  memoryPressure?: number;
  stallShare?: number;
}

export interface PressureState {
  active: boolean;
  high: number;
  low: number;
  lastNotice: number;
  reasons: string[];
}

export const initialPressure = (): PressureState => ({ active: false, high: 0, low: 0, lastNotice: -Infinity, reasons: [] });

export function pressureReasons(s: PressureSample): string[] {
  const out: string[] = [];
  if ((s.cpuPercent ?? 0) >= 85) out.push("CPU saturation");
  if ((s.memoryPressure ?? 0) >= 2) out.push("Memory pressure");
  if ((s.stallShare ?? 0) >= 0.1) out.push("UI stalls");
  return out;
}

export function isCalm(s: PressureSample): boolean {
  return (s.cpuPercent ?? 0) < 65 && (s.memoryPressure ?? 0) < 2 && (s.stallShare ?? 0) < 0.03;
}

export function nextPressureState(state: PressureState, sample: PressureSample, now: number): PressureState {
  const reasons = pressureReasons(sample);
  const high = reasons.length ? state.high + 1 : 0;
  const low = isCalm(sample) ? state.low + 1 : 0;
  if (!state.active && high >= 3 && now - state.lastNotice >= 60_000) return { active: true, high, low, lastNotice: now, reasons };
  if (state.active && low >= 6) return { active: false, high: 0, low, lastNotice: state.lastNotice, reasons: [] };
  return { ...state, high, low, reasons: state.active && reasons.length ? reasons : state.reasons };
}
