import { describe, expect, it } from "vitest";
import { clampZoom, IDENTITY, wheelFactor, zoomAt } from "./imageZoom";

const image = { width: 400, height: 300 };
const box = { width: 800, height: 600 };

describe("image zoom", () => {
  it("keeps the point under the pointer fixed and stays within 1 to 8", () => {
    const at = { x: 100, y: 50 };
    const z = zoomAt(IDENTITY, 4, at, image, box);
    // The image point under `at` before (at / 1) is still under it after: offset + p * scale = at.
    expect(z).toEqual({ scale: 4, x: -300, y: -150 });
    expect(zoomAt(z, 100, at, image, box).scale).toBe(8);
    expect(zoomAt(z, 0.5, at, image, box)).toEqual(IDENTITY);
  });

  it("clamps the offset so no gap shows at an edge", () => {
    expect(clampZoom({ scale: 4, x: 5000, y: -5000 }, image, box)).toEqual({ scale: 4, x: 400, y: -300 });
    expect(clampZoom({ scale: 1.5, x: 50, y: 50 }, image, box)).toEqual({ scale: 1.5, x: 0, y: 0 });
  });

  it("turns wheel deltas into a factor, lines counting 16 px", () => {
    expect(wheelFactor(-100, 0)).toBeCloseTo(Math.E);
    expect(wheelFactor(1, 1)).toBeCloseTo(Math.exp(-0.16));
  });
});
