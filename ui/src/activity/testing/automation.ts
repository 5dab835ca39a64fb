// What the page offers benchmark automation of the activity tracker: sample
// sessions and the timed pass over them after one session changed. Loaded
// only into a page that automation controls.
import { createActivityTracker, type TrackedBlock, type TrackedSession } from "../tracker";

export interface ActivityAutomation {
  sampleSessions(sessions: number, blocks: number): TrackedSession[];
  /** The best of `runs` passes over the sessions with one of them changed, after a pass that saw them all. */
  timeTrackerPass(sessions: number, blocks: number, runs: number): { ms: number; events: number };
}

declare global {
  interface Window {
    __orvexActivity?: ActivityAutomation;
  }
}

const START = 1_750_000_000_000;

function sampleSessions(count: number, blocks: number): TrackedSession[] {
  return Array.from({ length: count }, (_, s) => {
    const list: TrackedBlock[] = [];
    for (let b = 0; b < blocks; b++) {
      const user = b % 5 === 0;
      list.push({ id: `s${s}-b${b}`, role: user ? "user" : "assistant", text: user ? `Prompt ${b} of session ${s}: look at the parser` : "Done, with ```ts\ncode\n``` and notes.", ...(user ? { startedAt: START + b * 1_000, durationMs: 800 } : {}) });
    }
    return { id: `s${s}`, cwd: `/work/project-${s % 12}`, harness: "claude", model: "claude:sonnet", title: `Session ${s}`, busy: s % 7 === 0, blocks: list };
  });
}

// The page's clock is coarse, so the passes of a run are timed together: each
// with its own tracker that has seen every session, then one session changed.
function timeTrackerPass(count: number, blocks: number, runs: number) {
  const sessions = sampleSessions(count, blocks);
  const now = START + blocks * 1_000 + 10_000;
  const PER_RUN = 100;
  let best = Infinity;
  let events = 0;
  for (let r = 0; r < runs; r++) {
    const prepared = Array.from({ length: PER_RUN }, (_, k) => {
      const tracker = createActivityTracker();
      tracker.pass(sessions, now, 0);
      const changed = sessions.slice();
      const at = (r * PER_RUN + k) % count;
      const s = changed[at];
      changed[at] = { ...s, busy: false, blocks: [...s.blocks, { id: `${s.id}-new-${r}-${k}`, role: "user", text: "One more prompt", startedAt: now - 500 }] };
      return { tracker, changed };
    });
    const start = performance.now();
    for (const { tracker, changed } of prepared) events = tracker.pass(changed, now, 0).length;
    best = Math.min(best, (performance.now() - start) / PER_RUN);
  }
  return { ms: best, events };
}

export function exposeActivityToAutomation(): void {
  window.__orvexActivity = { sampleSessions, timeTrackerPass };
}
