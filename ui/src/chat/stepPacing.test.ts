import { describe, expect, it } from "vitest";
import { paceFor, StepPacer } from "./stepPacing";

describe("StepPacer", () => {
  it("lets ten steps of one burst enter one after another within about two seconds, later ones faster", () => {
    const pacer = new StepPacer(["old"]);
    const ids = Array.from({ length: 10 }, (_, i) => `s${i}`);
    pacer.arrive(ids, 1000, true);
    const slots = ids.map((id) => ({ pace: pacer.pace(id)! }));
    expect(slots[0].pace).toBe(480);
    for (let i = 1; i < slots.length; i += 1) expect(slots[i].pace).toBeLessThanOrEqual(slots[i - 1].pace);
    expect(slots[9].pace).toBe(160);
    const end = slots.reduce((t, s) => t + s.pace, 0);
    expect(end).toBeGreaterThan(1800);
    expect(end).toBeLessThan(2800);
    // States follow the slots: the first enters at once, the last waits its turn.
    expect(pacer.state("old", 1000)).toBe("settled");
    expect(pacer.state("s0", 1000)).toBe("entering");
    expect(pacer.state("s9", 1000)).toBe("waiting");
    expect(pacer.state("s9", 1000 + end - 1)).toBe("entering");
    pacer.settleDue(1000 + end);
    expect(pacer.pending).toBe(0);
  });

  it("shows steps at once when not paced and settles everything when asked", () => {
    const pacer = new StepPacer([]);
    pacer.arrive(["a"], 0, false);
    expect(pacer.state("a", 0)).toBe("settled");
    pacer.arrive(["b", "c"], 0, true);
    pacer.settleAll();
    expect([pacer.state("b", 0), pacer.state("c", 0)]).toEqual(["settled", "settled"]);
  });

  it("paces a backlog by its wait", () => {
    expect([0, 960, 1440, 1800, 3000].map((w) => Math.round(paceFor(w)))).toEqual([480, 480, 258, 160, 160]);
  });
});
