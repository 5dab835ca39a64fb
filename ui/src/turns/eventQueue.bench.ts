// 10,000 message deltas of one visible session through the event queue and
// the reducer (frames every 16 ms, 500 deltas every 10 ms), beside the same events
// applied to the session list one at a time, measured in the same run. The
// batched run makes at most one list update per 100 events. Run with
// `npx vitest bench --run`.
import { bench, describe } from "vitest";
import type { HarnessEvent } from "../harness/types";
import { applyHarnessEvent, applyHarnessEvents, startTurn, type ChatState } from "../transcript/reducer";
import { createSessionEventQueue, type FrameClock } from "./eventQueue";

const EVENTS: HarnessEvent[] = Array.from({ length: 10_000 }, (_, i) => ({ type: "message.delta", text: `word${i} ` }));
const start = (): ChatState[] => [startTurn({ id: "s", harness: "codex", cwd: "/p", blocks: [] }, "go")];

// Time moves by the events' arrival: 50 deltas a millisecond, a frame every 16 ms.
function simulatedClock() {
  let now = 0;
  let frames: (() => void)[] = [];
  let timers: { at: number; run: () => void; live: boolean }[] = [];
  const clock: FrameClock = {
    now: () => now,
    frame: (run) => void frames.push(run),
    after: (ms, run) => {
      const t = { at: now + ms, run, live: true };
      timers.push(t);
      return () => void (t.live = false);
    },
  };
  const tick = () => {
    now += 1;
    const due = timers.filter((t) => t.live && t.at <= now);
    timers = timers.filter((t) => t.live && t.at > now);
    for (const t of due) t.run();
    if (now % 16 === 0) {
      const run = frames;
      frames = [];
      for (const f of run) f();
    }
  };
  return { clock, tick };
}

let lastRatio = "";

describe("10,000 deltas of a visible session", () => {
  bench("batched through the event queue", () => {
    let sessions = start();
    let updates = 0;
    const { clock, tick } = simulatedClock();
    const q = createSessionEventQueue(
      {
        isVisible: () => true,
        updateSessionsState(batches) {
          updates++;
          sessions = sessions.map((s) => (batches.has(s.id) ? applyHarnessEvents(s, batches.get(s.id)!) : s));
        },
      },
      clock,
    );
    EVENTS.forEach((e, i) => {
      q.enqueueEvent("s", e);
      if (i % 50 === 49) tick();
    });
    q.flushEvents();
    const ratio = `${updates}:${EVENTS.length}`;
    if (ratio !== lastRatio) {
      lastRatio = ratio;
      console.log(`session-list updates ${ratio} (at most 1:100: ${updates * 100 <= EVENTS.length ? "yes" : "no"})`);
    }
  });

  bench("applied one at a time", () => {
    let sessions = start();
    for (const e of EVENTS) sessions = sessions.map((s) => applyHarnessEvent(s, e));
  });
});
