import { describe, expect, it } from "vitest";
import { PROMPT_DISSOLVE } from "./ImproverViews";
import { TITLE_DISSOLVE, dissolveDone, edgeAt, particlesFrom, timeAtEdge, type DissolveFigures } from "../lib/motion";

// A repeatable stand-in for Math.random.
const seeded = () => {
  let n = 7;
  return () => (n = (n * 9301 + 49297) % 233280) / 233280;
};

describe("one dissolve, each text with its own figures", () => {
  it.each<[string, DissolveFigures, number, number]>([
    // figures, box of solid text, expected spacing of samples, most particles
    ["a title", TITLE_DISSOLVE, 1.5, Infinity],
    ["the prompt", PROMPT_DISSOLVE, 2, 3_500],
  ])("%s: samples, lives and the sweep follow the figures", (_name, f, step, most) => {
    const particles = particlesFrom(() => 1, 60, 12, f, seeded());
    const xs = [...new Set(particles.map((p) => p.x))].sort((a, b) => a - b);
    expect(Math.min(...xs.slice(1).map((x, i) => x - xs[i]))).toBeCloseTo(step);
    expect(particles.length).toBeLessThanOrEqual(most);
    for (const p of particles) {
      expect(p.life).toBeGreaterThanOrEqual(f.particleMs * 0.7);
      expect(p.life).toBeLessThanOrEqual(f.particleMs * 1.2);
      // Each particle leaves as the edge passes it.
      expect(edgeAt(p.start, 60, f)).toBeGreaterThanOrEqual(p.x - 0.01);
    }
    expect(edgeAt(f.sweepMs, 60, f)).toBe(60 + f.edgePx);
    expect(timeAtEdge(60 + f.edgePx, 60, f)).toBeCloseTo(f.sweepMs, 0);
    expect(dissolveDone(particles, f.sweepMs - 1, f)).toBe(false);
    expect(dissolveDone(particles, Math.max(...particles.map((p) => p.start + p.life)), f)).toBe(true);
  });

  it("a long prompt is thinned to 3500 particles spread over its whole width", () => {
    const particles = particlesFrom(() => 1, 800, 200, PROMPT_DISSOLVE, seeded());
    expect(particles).toHaveLength(3_500);
    expect(Math.min(...particles.map((p) => p.x))).toBeLessThan(10);
    expect(Math.max(...particles.map((p) => p.x))).toBeGreaterThan(790);
  });

  it("blank or faint pixels give no particles", () => {
    expect(particlesFrom(() => 0.2, 100, 20, PROMPT_DISSOLVE, seeded())).toEqual([]);
  });
});
