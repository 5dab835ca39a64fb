import { describe, expect, it } from "vitest";
import { Glide } from "./glide";

const run = (glide: Glide, frames: number) => {
  const offsets: number[] = [];
  for (let i = 0; i < frames; i += 1) {
    glide.step(16.7);
    offsets.push(glide.offset);
  }
  return offsets;
};

describe("Glide", () => {
  it("eases a growth back to rest without overshooting, and ends", () => {
    const glide = new Glide();
    glide.grow(120, 0);
    const offsets = run(glide, 240);
    expect(offsets[0]).toBeLessThan(120);
    for (let i = 1; i < offsets.length; i += 1) expect(offsets[i]).toBeLessThanOrEqual(offsets[i - 1]);
    expect(offsets.at(-1)).toBe(0);
    expect(glide.idle).toBe(true);
  });

  it("caps the speed in bottom-aligned views and keeps the offset within its limit", () => {
    const capped = new Glide(18, 300);
    capped.grow(1000, 0);
    expect(capped.offset).toBe(300);
    const before = capped.offset;
    capped.step(16.7);
    expect(before - capped.offset).toBeLessThanOrEqual(18 + 1e-9);
  });

  it("lets a shrink decay and stops where asked", () => {
    const glide = new Glide();
    glide.grow(-50, 0);
    glide.step(85);
    expect(glide.offset).toBeCloseTo(-50 * Math.exp(-64 / 85));
    expect(glide.stop()).toBeLessThan(0);
    expect(glide.offset).toBe(0);
  });
});
