// The one batching queue between the agents and the session list. Streaming
// output would otherwise re-render the workspace per token: events wait per
// session and are applied in one update per animation frame (at most every
// 30 ms) for sessions on screen and every 250 ms for the others. Events that
// need the user or end something skip the wait.

import type { HarnessEvent } from "../harness/types";
import { noteStreamApplied, noteStreamArrival } from "../perf";

export const FOREGROUND_MS = 30;
export const BACKGROUND_MS = 250;

/** Events applied at once, with their own session's waiting events before them. */
export const IMMEDIATE_EVENTS = new Set([
  "approval.requested",
  "approval.resolved",
  "question.asked",
  "question.updated",
  "question.resolved",
  "session.error",
  "session.ended",
  "turn.ready",
  "usage.limited",
  "form.requested",
]);

export interface FrameClock {
  now(): number;
  frame(run: () => void): void;
  after(ms: number, run: () => void): () => void;
}

export interface SessionEventQueueHost {
  /** Applies every session's waiting events in one update of the session list. */
  updateSessionsState(batches: ReadonlyMap<string, HarnessEvent[]>): void;
  /** The session is on screen in a visible page. */
  isVisible(sessionId: string): boolean;
}

export interface SessionEventQueue {
  enqueueEvent(sessionId: string, event: HarnessEvent): void;
  /** Applies the waiting events of these sessions (all when none are named) now. */
  flushEvents(sessionIds?: readonly string[]): void;
  /** Applies the waiting events of the sessions on screen now. */
  flushForegroundEvents(): void;
  pending(sessionId: string): number;
  dispose(): void;
}

export const browserFrameClock: FrameClock = {
  now: () => performance.now(),
  frame: (run) => {
    if (typeof requestAnimationFrame === "function" && !document.hidden) requestAnimationFrame(() => run());
    else setTimeout(run, 0);
  },
  after: (ms, run) => {
    const t = setTimeout(run, ms);
    return () => clearTimeout(t);
  },
};

export function createSessionEventQueue(host: SessionEventQueueHost, clock: FrameClock = browserFrameClock): SessionEventQueue {
  const waiting = new Map<string, HarnessEvent[]>();
  let lastForeground = -Infinity;
  let foregroundArmed = false;
  let cancelForegroundTimer: (() => void) | null = null;
  let cancelBackground: (() => void) | null = null;
  let disposed = false;

  const take = (ids: Iterable<string>): Map<string, HarnessEvent[]> => {
    const out = new Map<string, HarnessEvent[]>();
    for (const id of ids) {
      const list = waiting.get(id);
      if (list?.length) out.set(id, list);
      waiting.delete(id);
    }
    return out;
  };

  const apply = (batches: Map<string, HarnessEvent[]>) => {
    if (!batches.size) return;
    noteStreamApplied(batches.keys());
    host.updateSessionsState(batches);
  };

  const flushForegroundEvents = () => {
    foregroundArmed = false;
    cancelForegroundTimer = null;
    lastForeground = clock.now();
    apply(take([...waiting.keys()].filter((id) => host.isVisible(id))));
  };

  const armForeground = () => {
    if (foregroundArmed || disposed) return;
    foregroundArmed = true;
    const wait = Math.max(0, lastForeground + FOREGROUND_MS - clock.now());
    const onFrame = () => {
      if (foregroundArmed) flushForegroundEvents();
    };
    if (wait === 0) clock.frame(onFrame);
    else cancelForegroundTimer = clock.after(wait, () => clock.frame(onFrame));
  };

  // Sessions off screen go out with the background flush, those that left
  // the screen since their events came included; the ones on screen wait
  // for their frame.
  const armBackground = () => {
    if (cancelBackground || disposed) return;
    cancelBackground = clock.after(BACKGROUND_MS, () => {
      cancelBackground = null;
      const ids = [...waiting.keys()];
      apply(take(ids.filter((id) => !host.isVisible(id))));
      if (waiting.size) {
        armForeground();
        armBackground();
      }
    });
  };

  return {
    enqueueEvent(sessionId, event) {
      if (disposed) return;
      if (event.type === "message.delta") noteStreamArrival(sessionId);
      const list = waiting.get(sessionId);
      if (list) list.push(event);
      else waiting.set(sessionId, [event]);
      if (IMMEDIATE_EVENTS.has(event.type)) {
        apply(take([sessionId]));
        return;
      }
      if (host.isVisible(sessionId)) armForeground();
      else armBackground();
    },
    flushEvents(sessionIds) {
      apply(take(sessionIds ?? [...waiting.keys()]));
    },
    flushForegroundEvents,
    pending: (id) => waiting.get(id)?.length ?? 0,
    dispose() {
      disposed = true;
      cancelForegroundTimer?.();
      cancelBackground?.();
      waiting.clear();
    },
  };
}
