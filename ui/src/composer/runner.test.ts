import { describe, expect, it } from "vitest";
import { RUNNER_SIZE, startRunner, stepRunner, type RunnerState, type RunnerWorld } from "./runner";

function run(s: RunnerState, frames: number, world: Partial<RunnerWorld> = {}, startAt = 0): { s: RunnerState; now: number } {
  let now = startAt;
  for (let i = 0; i < frames; i++) {
    now += world.dtMs ?? 33;
    s = stepRunner(s, { dtMs: 33, width: 300, busy: true, obstacle: null, random: () => 0.5, ...world, now });
  }
  return { s, now };
}

describe("composer runner", () => {
  it("runs back and forth between the ends", () => {
    const xs: number[] = [];
    let s = startRunner(0);
    for (let i = 1; i < 400; i++) {
      s = stepRunner(s, { dtMs: 33, now: i * 33, width: 300, busy: true, obstacle: null, random: () => 0.9 });
      xs.push(s.x);
    }
    expect(Math.max(...xs)).toBe(300 - RUNNER_SIZE);
    expect(Math.min(...xs)).toBe(0);
  });

  it("caps a long frame to one short step", () => {
    const s = stepRunner(startRunner(0), { dtMs: 5000, now: 5000, width: 300, busy: true, obstacle: null, random: () => 0 });
    expect(s.x).toBeLessThan(5);
  });

  it("collects a coin and lays the next one no sooner than two seconds later", () => {
    // The coin appears at once, in the middle of the track.
    let { s, now } = run(startRunner(0), 1);
    expect(s.coin).toBe(Math.round(0.5 * (300 - RUNNER_SIZE)));
    ({ s, now } = run(s, 70, {}, now));
    expect(s.coins).toBe(1);
    const collectedAt = s.lastCoinAt;
    while (s.coin === null) ({ s, now } = run(s, 1, {}, now));
    expect(now - collectedAt).toBeGreaterThanOrEqual(2000);
  });

  it("bonks the jump button once, dazed and turned round, then jumps over it", () => {
    const obstacle = [100, 130] as const;
    let { s, now } = run(startRunner(0), 1, { obstacle, random: () => 0 });
    while (!s.bumped) ({ s, now } = run(s, 1, { obstacle, random: () => 0 }, now));
    expect(s.x + RUNNER_SIZE).toBeLessThanOrEqual(100);
    expect(s.dir).toBe(-1);
    const dazedAt = s.x;
    ({ s, now } = run(s, 5, { obstacle }, now));
    expect(s.x).toBe(dazedAt);
    // Back and forth again: over the button this time, lifted off the edge.
    let lifted = 0;
    for (let i = 0; i < 600; i++) {
      ({ s, now } = run(s, 1, { obstacle }, now));
      lifted = Math.max(lifted, s.lift);
    }
    expect(lifted).toBeGreaterThan(RUNNER_SIZE);
    expect(s.stunnedUntil).toBeLessThan(now);
  });

  it("runs off when the turn ends and is then gone", () => {
    let { s } = run(startRunner(0), 20);
    ({ s } = run(s, 200, { busy: false }));
    expect(s.leaving).toBe(true);
    expect(s.gone).toBe(true);
    expect(s.coin).toBeNull();
  });
});
