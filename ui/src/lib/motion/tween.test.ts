import { describe, expect, it } from "vitest";
import { cubicBezier, tween } from "./tween";

describe("cubicBezier", () => {
  it("is linear for the linear curve and ends at 0 and 1", () => {
    const linear = cubicBezier(0, 0, 1, 1);
    for (const t of [0, 0.25, 0.5, 0.9, 1]) expect(linear(t)).toBeCloseTo(t, 5);
    const ease = cubicBezier(0.32, 0.72, 0, 1);
    expect(ease(0)).toBe(0);
    expect(ease(1)).toBe(1);
    // This curve runs ahead early.
    expect(ease(0.25)).toBeGreaterThan(0.5);
  });
});

describe("tween", () => {
  function frames() {
    const queue: Array<(now: number) => void> = [];
    return {
      schedule: (step: (now: number) => void) => queue.push(step),
      unschedule: () => undefined,
      run(now: number) {
        const step = queue.shift();
        step?.(now);
      },
      pending: () => queue.length,
    };
  }

  it("paints from start to end and reports done once", () => {
    const f = frames();
    const painted: number[] = [];
    let done = 0;
    tween({ from: 0, to: 100, duration: 100, easing: (t) => t, frame: (v) => painted.push(v), done: () => done++, ...f });
    f.run(1000);
    f.run(1050);
    f.run(1100);
    expect(painted).toEqual([0, 50, 100]);
    expect(done).toBe(1);
    expect(f.pending()).toBe(0);
  });

  it("stops where it is when cancelled, and its value is the last painted", () => {
    const f = frames();
    let done = 0;
    const t = tween({ from: 200, to: 0, duration: 100, easing: (x) => x, frame: () => undefined, done: () => done++, ...f });
    f.run(0);
    f.run(25);
    t.cancel();
    f.run(200);
    expect(t.current()).toBe(150);
    expect(done).toBe(0);
  });
});
