import { describe, expect, it } from "vitest";
import { dropPointInPage } from "./nativeDrops";

describe("a drop's position in the page's pixels", () => {
  it("divides by the screen scale only a position outside the window", () => {
    const window = { width: 800, height: 600 };
    const cases: [string, number, number, number, { x: number; y: number }][] = [
      ["inside, scale 1", 400, 300, 1, { x: 400, y: 300 }],
      ["outside, scale 1 (nothing to convert)", 1200, 300, 1, { x: 1200, y: 300 }],
      ["inside, scale 2 (already page pixels)", 700, 500, 2, { x: 700, y: 500 }],
      ["on the right edge, scale 2", 800, 600, 2, { x: 800, y: 600 }],
      ["past the right edge, scale 2", 1500, 500, 2, { x: 750, y: 250 }],
      ["below the window, scale 2", 100, 900, 2, { x: 50, y: 450 }],
      ["past both edges, scale 1.5", 1200, 750, 1.5, { x: 800, y: 500 }],
      ["left of the window, scale 2", -10, 40, 2, { x: -5, y: 20 }],
      ["a scale of 0 leaves it", 1500, 500, 0, { x: 1500, y: 500 }],
      ["an unknown scale leaves it", 1500, 500, Number.NaN, { x: 1500, y: 500 }],
    ];
    for (const [what, x, y, scale, want] of cases) expect(dropPointInPage(x, y, { ...window, scale }), what).toEqual(want);
  });

  it("reads the window's own scale and size by default", () => {
    const { innerWidth, innerHeight } = window;
    expect(dropPointInPage(innerWidth - 1, innerHeight - 1)).toEqual({ x: innerWidth - 1, y: innerHeight - 1 });
  });
});
