// The header text of a turn at work: how long it has been working, paused
// while it waits for the user, with the tasks it runs in the background.

import { useEffect, useRef, useState } from "react";
import { formatDuration } from "./turns";

export type WaitReason = "approval" | "answers" | "orchestrator";

const WAITING: Record<WaitReason, string> = {
  approval: "Waiting for approval",
  answers: "Waiting for answers",
  orchestrator: "Waiting for orchestrator",
};

/** "Working for 12s" (or "{agent} working for …"), a waiting text while paused, the background suffix. */
export function liveStatusText(elapsedMs: number, opts: { waiting?: WaitReason; agentName?: string; backgroundTasks?: readonly string[] } = {}): string {
  const working = opts.agentName ? `${opts.agentName} working` : "Working";
  let text = opts.waiting ? WAITING[opts.waiting] : `${working} for ${formatDuration(elapsedMs)}`;
  const n = opts.backgroundTasks?.length ?? 0;
  if (n === 1) text += " · running in background";
  else if (n > 1) text += ` · ${n} tasks running in background`;
  return text;
}

/** "1 task running in background", "3 tasks running in background". */
export const backgroundTasksText = (n: number) => `${n} ${n === 1 ? "task" : "tasks"} running in background`;

/**
 * Milliseconds a turn has been working since `start`, ticking every second;
 * the time spent paused is left out and the clock stands still while paused.
 */
export function useElapsed(start: number | undefined, paused: boolean, running: boolean): number {
  const pausedFor = useRef(0);
  const pausedAt = useRef<number | null>(null);
  const [, tick] = useState(0);
  const now = Date.now();
  if (paused && pausedAt.current === null) pausedAt.current = now;
  if (!paused && pausedAt.current !== null) {
    pausedFor.current += now - pausedAt.current;
    pausedAt.current = null;
  }
  useEffect(() => {
    if (!running || paused) return;
    const id = setInterval(() => tick((n) => n + 1), 1000);
    return () => clearInterval(id);
  }, [running, paused]);
  if (start === undefined) return 0;
  const until = pausedAt.current ?? now;
  return Math.max(0, until - start - pausedFor.current);
}
