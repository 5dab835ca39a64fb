// A session stopped by a usage limit: resume it now, dismiss the limit, or
// let it resume by itself 30 seconds after the reset. A refused resume puts
// the limit back with the automatic resume off, so it does not loop.

import type { SessionHost } from "../workspace";
import type { TurnDriver } from "./driver";
import { resumeAfterUsageLimit } from "./messageQueue";
import { RESUME_TEXT } from "./prompts";

export const RESUME_AFTER_RESET_MS = 30_000;
export const RECHECK_MIN_MS = 1_000;
export const RECHECK_MAX_MS = 60_000;

/** Resumes a limited session that runs no turn; answers whether the resume was sent. */
export function resumeNow(host: SessionHost, driver: TurnDriver, id: string): boolean {
  const s = host.session(id);
  if (!s?.usageLimit || s.busy) return false;
  const limit = s.usageLimit;
  host.updateSession(id, (x) => resumeAfterUsageLimit(x));
  if (driver.submitTurn(id, RESUME_TEXT, [], { followUpBehavior: "steer" })) return true;
  host.updateSession(id, (x) => ({ ...x, usageLimit: { ...limit, resumeAtReset: false } }));
  return false;
}

export function setResumeAtReset(host: SessionHost, id: string, on: boolean): void {
  host.updateSession(id, (x) => (x.usageLimit ? { ...x, usageLimit: { ...x.usageLimit, resumeAtReset: on } } : x));
}

export function dismissUsageLimit(host: SessionHost, id: string): void {
  host.updateSession(id, (x) => {
    if (!x.usageLimit) return x;
    const next = { ...x };
    delete next.usageLimit;
    return next;
  });
}

export interface ResetClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: ResetClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/**
 * Watches the sessions: a session with "Resume at reset" on resumes (once,
 * on a zero-delay timer) when it is idle and 30 s past its reset; otherwise
 * one re-check runs at the earliest such moment, between 1 and 60 s away.
 */
export function watchResumeAtReset(host: SessionHost, resume: (id: string) => void, clock: ResetClock = realClock): () => void {
  let recheck: unknown = null;
  const fired = new Set<string>();
  const check = () => {
    if (recheck !== null) clock.clearTimeout(recheck);
    recheck = null;
    const now = clock.now();
    let earliest = Infinity;
    const waiting = new Set<string>();
    for (const s of host.sessions()) {
      const limit = s.usageLimit;
      if (!limit?.resumeAtReset || typeof limit.resetsAt !== "number") continue;
      waiting.add(s.id);
      const due = limit.resetsAt + RESUME_AFTER_RESET_MS;
      if (now >= due && !s.busy) {
        if (fired.has(s.id)) continue;
        fired.add(s.id);
        clock.setTimeout(() => resume(s.id), 0);
      } else earliest = Math.min(earliest, due);
    }
    // A session whose limit went away may wait for a reset again later.
    for (const id of [...fired]) if (!waiting.has(id)) fired.delete(id);
    if (earliest < Infinity) recheck = clock.setTimeout(check, Math.max(RECHECK_MIN_MS, Math.min(RECHECK_MAX_MS, earliest - now)));
  };
  check();
  const off = host.subscribe(check);
  return () => {
    off();
    if (recheck !== null) clock.clearTimeout(recheck);
  };
}
