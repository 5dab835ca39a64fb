// After a restart, a chat whose turn was cut off by the quit continues by
// itself: once it is idle, still has its agent conversation and working copy,
// and its agent tool is connected, "Continue from where you left off." is
// sent on a zero-delay timer. Each session continues at most once per start.

import { harnessAdapterLive } from "../harness/client";
import { canResumeAfterQuit } from "../shell";
import type { Session } from "../workspace";
import type { SessionHost } from "../workspace";
import { realClock, type ResetClock } from "./usageLimits";

export const continuesAfterRestart = (s: Session): boolean => canResumeAfterQuit(s) && harnessAdapterLive(s.harness);

/**
 * Watches the session list and calls `resume` once for each interrupted chat
 * that can continue. The timers are laid again whenever the set of such
 * sessions changes. Returns the function that stops watching.
 */
export function watchInterruptedTurns(host: SessionHost, resume: (sessionId: string) => void, clock: ResetClock = realClock): () => void {
  const done = new Set<string>();
  const timers = new Map<string, unknown>();
  let key = "";

  const check = () => {
    const ready = host
      .sessions()
      .filter((s) => !done.has(s.id) && continuesAfterRestart(s))
      .map((s) => s.id);
    const next = ready.join("\n");
    if (next === key) return;
    key = next;
    for (const t of timers.values()) clock.clearTimeout(t);
    timers.clear();
    for (const id of ready) {
      timers.set(
        id,
        clock.setTimeout(() => {
          timers.delete(id);
          const s = host.session(id);
          if (done.has(id) || !s || !continuesAfterRestart(s)) return;
          done.add(id);
          resume(id);
        }, 0),
      );
    }
  };

  check();
  const off = host.subscribe(check);
  return () => {
    off();
    for (const t of timers.values()) clock.clearTimeout(t);
    timers.clear();
  };
}
