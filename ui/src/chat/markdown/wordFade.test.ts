import { describe, expect, it } from "vitest";
import { FadeRhythm, rehypeWordFade } from "./wordFade";

const el = (tagName: string, children: unknown[]) => ({ type: "element", tagName, properties: {}, children });
const text = (value: string) => ({ type: "text", value });

describe("word fade", () => {
  it("wraps words, keeps white space as text and leaves links and code alone", () => {
    const tree = { type: "root", children: [el("p", [text("Hi  there "), el("code", [text("a b")]), el("a", [text("link me")])])] };
    rehypeWordFade()(tree as never);
    const p = tree.children[0] as unknown as { properties: { className: string[] }; children: { type: string; tagName?: string; value?: string; children?: { value: string }[] }[] };
    expect(p.properties.className).toEqual(["word-fade-content"]);
    expect(p.children.map((c) => (c.tagName === "span" ? `[${c.children![0].value}]` : c.tagName ?? c.value))).toEqual(["[Hi]", "  ", "[there]", " ", "code", "a"]);
    expect((p.children[4] as { children: { value: string }[] }).children[0].value).toBe("a b");
  });

  it("follows the stream's rhythm within 120 to 400 ms", () => {
    const r = new FadeRhythm();
    expect(r.durationMs).toBe(400);
    [0, 20, 40, 60, 80, 100, 120, 140].forEach((t) => r.grow(t + 1));
    expect(r.durationMs).toBeGreaterThanOrEqual(120);
    expect(r.durationMs).toBeLessThan(200);
  });
});
