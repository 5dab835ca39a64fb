import { act, render } from "@testing-library/react";
import {
  burstMarks,
  celebrationFor,
  claimCelebration,
  constellation,
  effortTiles,
  effortTone,
  introFigure,
  planDotCount,
  planSteps,
  sparkleParticles,
  welcomeSceneFor,
} from "./effects";
import { TurnCelebration } from "./TurnCelebration";

function seeded(seed = 7) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

describe("celebration rules", () => {
  it("celebrates only a block that started under 4s ago, and only once", () => {
    const now = 1_000_000;
    expect(claimCelebration("b1", now - 3999, now)).toBe(true);
    expect(claimCelebration("b1", now - 10, now)).toBe(false);
    expect(claimCelebration("b2", now - 4000, now)).toBe(false);
    expect(claimCelebration("b3", now, now, true)).toBe(false);
  });

  it.each([
    [{ text: "/orvex status" }, "sparkles"],
    [{ text: "/orvo" }, "sparkles"],
    [{ text: "/orvexing" }, null],
    [{ text: "plan it", intent: "plan" }, "plan"],
    [{ text: "go", intent: "orchestrate" }, "constellation"],
    [{ text: "hello" }, null],
  ])("%j → %s", (message, kind) => {
    expect(celebrationFor(message)).toBe(kind);
  });

  it("shows nothing for a stale block and unmounts after its lifetime", () => {
    vi.useFakeTimers();
    const stale = render(<TurnCelebration kind="sparkles" blockId="old" blockStartedAt={Date.now() - 5000} width={300} height={60} />);
    expect(stale.container.innerHTML).toBe("");
    const fresh = render(<TurnCelebration kind="plan" blockId="fresh" blockStartedAt={Date.now()} width={500} height={60} />);
    expect(fresh.container.querySelectorAll(".plan-step")).toHaveLength(6);
    act(() => void vi.advanceTimersByTime(3200));
    expect(fresh.container.innerHTML).toBe("");
    const again = render(<TurnCelebration kind="plan" blockId="fresh" blockStartedAt={Date.now()} width={500} height={60} />);
    expect(again.container.innerHTML).toBe("");
    vi.useRealTimers();
  });
});

describe("particle ranges", () => {
  it.each([
    [100, 2],
    [500, 6],
    [200, 3],
    [2000, 6],
  ])("a %dpx bubble shows %d plan dots", (width, dots) => {
    expect(planDotCount(width)).toBe(dots);
  });

  it("keeps sparkles within their ranges", () => {
    const particles = sparkleParticles(seeded());
    expect(particles).toHaveLength(18);
    expect(particles.filter((p) => p.kind === "ember")).toHaveLength(6);
    for (const p of particles) {
      expect(p.x).toBeGreaterThanOrEqual(4);
      expect(p.x).toBeLessThanOrEqual(96);
      expect(p.delay).toBeGreaterThanOrEqual(150);
      expect(p.delay).toBeLessThanOrEqual(1100);
      expect(Math.abs(p.spin)).toBeGreaterThanOrEqual(90);
      expect(Math.abs(p.spin)).toBeLessThanOrEqual(210);
      expect(p.size).toBeLessThanOrEqual(p.kind === "ember" ? 4.5 : 13);
    }
  });

  it("staggers plan steps and alternates their drift", () => {
    const { steps, embers } = planSteps(300, seeded());
    expect(steps.map((s) => s.delay)).toEqual([250, 420, 590, 760]);
    expect(steps.map((s) => s.drift)).toEqual([-8, 8, -8, 8]);
    expect(embers).toHaveLength(6);
  });

  it("builds a constellation with children on every second primary node", () => {
    const { hub, nodes } = constellation(400, 80, seeded());
    expect(hub).toEqual({ x: 200, y: 72 });
    const primaries = nodes.filter((n) => !n.child);
    expect(primaries).toHaveLength(4);
    expect(nodes.filter((n) => n.child)).toHaveLength(2);
    expect(primaries.map((n) => n.edgeDelay)).toEqual([280, 360, 440, 520]);
    for (const n of primaries) {
      expect(n.y).toBeGreaterThanOrEqual(28);
      expect(n.y).toBeLessThanOrEqual(56);
    }
  });

  it("makes burst marks, three glyphs in four", () => {
    const marks = burstMarks(seeded());
    expect(marks.filter((m) => m.kind === "glyph")).toHaveLength(12);
    for (const m of marks) expect(m.rise).toBeGreaterThanOrEqual(110);
  });

  it("marches intro figures in pairs from the outside in", () => {
    expect([0, 1, 2, 3].map((i) => introFigure(i, 4))).toEqual([
      { offset: -25.5, from: -140, delay: 0 },
      { offset: -8.5, from: -140, delay: 140 },
      { offset: 8.5, from: 140, delay: 210 },
      { offset: 25.5, from: 140, delay: 70 },
    ]);
  });

  it("fills effort tiles by their formula", () => {
    const tiles = effortTiles();
    expect(tiles).toHaveLength(160);
    expect(tiles[0].filled).toBe(23 < 65);
    expect(tiles[0].distance).toBeCloseTo(Math.hypot(-1, -1));
    expect(effortTone("MAX")).toBe("max");
    expect(effortTone("high")).toBeNull();
  });

  it.each([
    [{ id: "astra-1" }, "astra"],
    [{ name: "Claude Opus 5.5" }, "opus"],
    [{ id: "opus-5-5" }, "opus"],
    [{ id: "opus-5.55" }, null],
    [{ id: "opus-5.5.1" }, null],
    [{ id: "gpt" }, null],
  ])("welcome scene for %j is %s", (model, scene) => {
    expect(welcomeSceneFor(model)).toBe(scene);
  });
});
