import { describe, expect, it } from "vitest";
import { EXTRA_FACES, extraFaceCss } from "./fontFiles";

describe("the extra fonts' faces", () => {
  it("names a Latin file for each extra font and inlines the used ones as @font-face rules", async () => {
    expect(Object.entries(EXTRA_FACES).map(([id, faces]) => [Number(id), faces[0].family, faces.length])).toEqual([
      [101, "Kalam", 2],
      [102, "Shantell Sans", 2],
      [103, "Caveat", 2],
      [104, "Geist Sans", 2],
      [105, "Geist Mono", 1],
    ]);
    const css = await extraFaceCss([101, 5, 101, 105]);
    const rules = css.split("\n");
    expect(rules.map((r) => /font-family: "([^"]+)"/.exec(r)?.[1])).toEqual(["Kalam", "Kalam", "Geist Mono"]);
    // Each rule carries its woff2 file ("wOF2" in base64) and its letters.
    for (const rule of rules) expect(rule).toMatch(/src: url\(data:font\/woff2;base64,d09GMg[A-Za-z0-9+/=]+\) format\("woff2"\); unicode-range: U\+/);
    expect(await extraFaceCss([5, 1])).toBe("");
  });
});
