// A clock the test moves by hand, with the timers it lays.
import type { ResetClock } from "../usageLimits";

export function handClock(start: number) {
  let now = start;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let next = 1;
  const c: ResetClock & { advance(ms: number): void; delays: number[] } = {
    delays: [],
    now: () => now,
    setTimeout(fn, ms) {
      c.delays.push(ms);
      const id = next++;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimeout(id) {
      timers = timers.filter((t) => t.id !== id);
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        now = due.at;
        due.fn();
      }
      now = end;
    },
  };
  return c;
}
