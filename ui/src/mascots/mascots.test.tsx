import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import { colourText, MASCOT_NAMES, mascotFor, mascotLayers, parseColour, stringHash } from "./mascots";
import { PixelMascot } from "./PixelMascot";

describe("choosing a mascot", () => {
  it("keeps a chosen name, else picks by the path hash h × 131 + c", () => {
    expect(mascotFor("frog", "/any")).toBe("frog");
    for (const path of ["/home/dev/app", "/work/ü-project", ""]) {
      let h = 0;
      for (const c of path) h = (h * 131 + c.charCodeAt(0)) % 2 ** 32;
      expect(mascotFor("unknown", path)).toBe(MASCOT_NAMES[h % 10]);
      expect(mascotFor(undefined, path)).toBe(MASCOT_NAMES[h % 10]);
    }
    expect(stringHash("ab", 131)).toBe(97 * 131 + 98);
  });
});

describe("colours", () => {
  it("reads hsl and six-digit hex, falls back to hue 280, and writes clamped hsl", () => {
    const cases: [string, number[]][] = [
      ["hsl(200, 50%, 40%)", [200, 50, 40]],
      ["hsl(200 50% 40%)", [200, 50, 40]],
      ["#ff0000", [0, 100, 50]],
      ["#808080", [0, 0, 50.19607843137255]],
      ["red", [280, 60, 66]],
      ["#fff", [280, 60, 66]],
    ];
    for (const [text, hsl] of cases) expect(parseColour(text)).toEqual(hsl);
    expect(colourText([-30, 120, -4])).toBe("hsl(330 100% 0%)");
    expect(colourText([359.6, 50.4, 49.5])).toBe("hsl(0 50% 50%)");
  });
});

describe("layers", () => {
  it("draws an unknown name as the ghost and caches per name, colour and frame", () => {
    const ghost = mascotLayers("ghost", "#3366cc", false);
    expect(mascotLayers("nobody", "#3366cc", false)).toEqual(ghost);
    expect(mascotLayers("ghost", "#3366cc", false)).toBe(ghost);
    expect(mascotLayers("ghost", "#3366cc", true)).not.toEqual(ghost);
    // Shadows first, one per filled cell, then the cells; the grid fills 12 units inside a 2-unit margin.
    const filled = ["..####..", ".######.", "##.##.##", "########", "########", "########", "########", "#.##.##."].join("").split("#").length - 1;
    expect(ghost.body[0]).toMatchObject({ x: 2 + 1.5 * 2.14, y: 2 + 1.5 * 0.0924, width: 1.5, height: 1.5 });
    expect(ghost.body[filled]).toMatchObject({ x: 5, y: 2, width: 1.5, height: 1.5 });
    expect(ghost.open.map((r) => [r.x, r.y].map((v) => Math.round(v * 1000) / 1000))).toEqual([[5, 5], [5.225, 5.225], [9.5, 5], [9.725, 5.225]]);
    expect(ghost.closed).toHaveLength(4);
    expect(mascotLayers("rocket", "#3366cc", false).open.filter((r) => r.fill === "#acd9d6")).toHaveLength(2);
  });

  it("uses the fallback hue for a colour it cannot read", () => {
    const hue = (fill: string) => Number(/hsl\((\d+)/.exec(fill)?.[1]);
    expect(hue(mascotLayers("invader", "not a colour", false).body[0].fill)).toBe(280);
  });
});

describe("PixelMascot", () => {
  const classes = (el: Element) => [...el.querySelectorAll("g")].map((g) => g.getAttribute("class")).filter(Boolean);

  it("bobs when idle, hops with both frames when working, and stops for the bulb", () => {
    const idle = render(<PixelMascot name="cat" color="#cc6633" />).container.querySelector("svg")!;
    expect(idle.getAttribute("class")).toBe("pixel-mascot size-7 shrink-0");
    expect(idle.getAttribute("viewBox")).toBe("0 0 16 16");
    expect(idle.getAttribute("aria-hidden")).toBe("true");
    expect(classes(idle)).toEqual(["pixel-bob", "pixel-eyes-open", "pixel-eyes-closed"]);

    const working = render(<PixelMascot name="cat" color="#cc6633" status="working" />).container.querySelector("svg")!;
    expect(classes(working)).toEqual(["pixel-hop", "pixel-frame-a", "pixel-eyes-open", "pixel-eyes-closed", "pixel-frame-b", "pixel-eyes-open", "pixel-eyes-closed"]);

    const needs = render(<PixelMascot name="cat" color="#cc6633" status="needs-you" />).container.querySelector("svg")!;
    expect(classes(needs)).toEqual(["pixel-eyes-open", "pixel-eyes-closed", "pixel-bulb"]);
    expect(needs.querySelector(".pixel-bulb")?.getAttribute("transform")).toBe("translate(12.5 -2.5)");

    const still = render(<PixelMascot name="cat" color="#cc6633" still className="size-4" />).container.querySelector("svg")!;
    expect(still.getAttribute("class")).toBe("pixel-mascot size-4");
    expect(classes(still)).toEqual([]);
    const rest = mascotLayers("cat", "#cc6633", false);
    expect(still.querySelectorAll("rect").length).toBe(rest.body.length + rest.open.length);
  });

  it("blinks out of step: the eye delay comes from the name and colour", () => {
    const delay = (name: string, color: string) =>
      (render(<PixelMascot name={name} color={color} />).container.querySelector(".pixel-eyes-open") as SVGGElement).style.animationDelay;
    expect(delay("cat", "#cc6633")).toBe(`${-(stringHash("cat#cc6633", 31) % 5200) / 1000}s`);
    expect(delay("cat", "#cc6633")).not.toBe(delay("dino", "#cc6633"));
  });
});
