import { describe, expect, it } from "vitest";
import { blurRadius, lumaOf, renderEffectPixels, renderingKey, scaledSize, sourceVersion, trimVersions, type SourcePixels } from "./effects";

function uniform(value: number, size = 8): SourcePixels {
  const rgba = new Uint8ClampedArray(size * size * 4);
  for (let i = 0; i < rgba.length; i += 4) rgba.set([value, value, value, 255], i);
  return { width: size, height: size, rgba, luma: lumaOf(rgba) };
}
const at = (px: Uint8ClampedArray, x: number, y: number, w = 8) => [...px.slice((y * w + x) * 4, (y * w + x) * 4 + 4)];

describe("background effect pixels", () => {
  it("sizes and radii", () => {
    expect(scaledSize(4000, 1000)).toEqual({ width: 2048, height: 512 });
    expect(scaledSize(100, 50)).toEqual({ width: 100, height: 50 });
    expect(blurRadius(200, 200)).toBe(3);
    expect(blurRadius(2048, 2048)).toBe(16);
  });

  it.each([
    ["scanlines dark", uniform(100), "scanlines", false, [[0, 0, [52, 52, 52, 255]], [0, 1, [100, 100, 100, 255]], [0, 3, [52, 52, 52, 255]]]],
    ["scanlines light", uniform(100), "scanlines", true, [[0, 0, [174, 174, 174, 255]]]],
    ["an unknown effect as scanlines", uniform(100), "sparkle", false, [[3, 0, [52, 52, 52, 255]]]],
    ["dither bright", uniform(200), "dither", false, [[0, 0, [255, 255, 255, 255]], [3, 3, [255, 255, 255, 255]]]],
    ["dither dim", uniform(100), "dither", true, [[0, 0, [255, 255, 255, 255]], [2, 0, [8, 8, 8, 255]], [3, 1, [8, 8, 8, 255]]]],
    ["halftone", uniform(255), "halftone", false, [[0, 0, [192, 192, 192, 255]], [1, 1, [255, 255, 255, 255]]]],
    ["ascii", uniform(255), "ascii", false, [[0, 0, [153, 153, 153, 255]], [1, 0, [255, 255, 255, 255]], [5, 0, [153, 153, 153, 255]]]],
    ["haze", uniform(90), "gradient-blur", false, [[0, 0, [90, 90, 90, 255]], [0, 7, [90, 90, 90, 0]]]],
    ["none", uniform(77), "none", true, [[4, 4, [77, 77, 77, 255]]]],
  ] as const)("%s matches the worked pixels", (_name, source, effect, light, expected) => {
    const out = renderEffectPixels(source, effect, light);
    for (const [x, y, pixel] of expected) expect(at(out, x, y)).toEqual(pixel);
  });

  it("blurs towards the bottom only", () => {
    const s = uniform(0);
    for (let y = 0; y < 8; y++) s.rgba.set([255, 255, 255, 255], (y * 8 + 4) * 4);
    const out = renderEffectPixels(s, "gradient-blur", false);
    expect(at(out, 3, 0)).toEqual([0, 0, 0, 255]);
    expect(at(out, 3, 6)[0]).toBeGreaterThan(0);
  });

  it("keys renderings by version, effect and forced scheme, trimming old versions", () => {
    expect(renderingKey("/a.png?v=1", "dither", true)).toBe(renderingKey("/a.png?v=1", "dither", false));
    expect(renderingKey("/a.png?v=1", "halftone", true)).not.toBe(renderingKey("/a.png?v=1", "halftone", false));
    expect([sourceVersion("/a?v=12"), sourceVersion("/a?x=1&v=3"), sourceVersion("/a")]).toEqual([12, 3, 0]);
    const cache = new Map(["/a?v=1", "/a?v=2", "/b?v=2", "/a?v=3", "/a?v=4"].map((k) => [k, 0]));
    trimVersions(cache);
    expect([...cache.keys()]).toEqual(["/a?v=2", "/b?v=2", "/a?v=3", "/a?v=4"]);
  });
});
