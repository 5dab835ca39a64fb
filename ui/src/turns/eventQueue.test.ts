import type { HarnessEvent } from "../harness/types";
import { createSessionEventQueue, type FrameClock } from "./eventQueue";

// A frame clock the test moves by hand: timers by time, frames on demand.
function manualClock() {
  let t = 0;
  const timers: { at: number; run: () => void; live: boolean }[] = [];
  const frames: (() => void)[] = [];
  const clock: FrameClock = {
    now: () => t,
    frame: (run) => void frames.push(run),
    after(ms, run) {
      const timer = { at: t + ms, run, live: true };
      timers.push(timer);
      return () => void (timer.live = false);
    },
  };
  return {
    clock,
    advance(ms: number) {
      const end = t + ms;
      for (;;) {
        const next = timers.filter((x) => x.live && x.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!next) break;
        t = next.at;
        next.live = false;
        next.run();
      }
      t = end;
    },
    frame() {
      const list = frames.splice(0);
      for (const f of list) f();
    },
  };
}

function setup(visible: Set<string>) {
  const m = manualClock();
  const applied: Map<string, HarnessEvent[]>[] = [];
  const q = createSessionEventQueue({ updateSessionsState: (b) => void applied.push(new Map(b)), isVisible: (id) => visible.has(id) }, m.clock);
  return { ...m, q, applied };
}

const delta = (text: string): HarnessEvent => ({ type: "message.delta", text });

describe("session event queue", () => {
  it("applies 500 deltas of a visible session in one batch on the next frame, then at most every 30 ms", () => {
    const { q, applied, frame, advance } = setup(new Set(["a"]));
    for (let i = 0; i < 500; i++) q.enqueueEvent("a", delta("x"));
    expect(applied).toHaveLength(0);
    frame();
    expect(applied).toHaveLength(1);
    expect(applied[0].get("a")).toHaveLength(500);
    q.enqueueEvent("a", delta("y"));
    frame();
    expect(applied).toHaveLength(1);
    advance(29);
    frame();
    expect(applied).toHaveLength(1);
    advance(1);
    frame();
    expect(applied).toHaveLength(2);
  });

  it("applies background sessions after 250 ms, together, and a session that left the screen with them", () => {
    const visible = new Set(["a"]);
    const { q, applied, advance, frame } = setup(visible);
    q.enqueueEvent("b", delta("1"));
    q.enqueueEvent("c", delta("2"));
    q.enqueueEvent("a", delta("3"));
    visible.delete("a");
    frame();
    expect(applied).toHaveLength(0);
    advance(249);
    expect(applied).toHaveLength(0);
    advance(1);
    expect(applied).toHaveLength(1);
    expect([...applied[0].keys()].sort()).toEqual(["a", "b", "c"]);
  });

  it.each(["turn.ready", "approval.requested", "session.error", "question.asked", "approval.resolved", "question.resolved"])("applies %s at once with its own session's events only", (type) => {
    const { q, applied } = setup(new Set());
    q.enqueueEvent("a", delta("1"));
    q.enqueueEvent("b", delta("2"));
    q.enqueueEvent("a", { type });
    expect(applied).toHaveLength(1);
    expect([...applied[0].keys()]).toEqual(["a"]);
    expect(applied[0].get("a")!.map((e) => e.type)).toEqual(["message.delta", type]);
    expect(q.pending("b")).toBe(1);
  });

  it("flushes named sessions on demand and nothing after disposal", () => {
    const { q, applied, advance } = setup(new Set());
    q.enqueueEvent("a", delta("1"));
    q.enqueueEvent("b", delta("2"));
    q.flushEvents(["b"]);
    expect([...applied[0].keys()]).toEqual(["b"]);
    q.dispose();
    advance(1000);
    q.enqueueEvent("a", { type: "turn.ready" });
    expect(applied).toHaveLength(1);
  });
});
