import { describe, expect, it } from "vitest";
import { createHighlightCache, type HighlightTokens } from "./highlightCache";
import { normalizeLanguage, ResultCache, TRANSCRIPT_THEMES } from "./languages";

const themes = TRANSCRIPT_THEMES;
const run = (cache: ReturnType<typeof createHighlightCache>, code: string, language = "ts") =>
  new Promise<HighlightTokens>((resolve, reject) => {
    const hit = cache.highlight({ code, language, themes }, resolve);
    if (hit) resolve(hit);
    setTimeout(() => reject(new Error("no result")), 10_000);
  });

describe("the worker's highlighter", () => {
  it("tokenises only the new lines when the code grows, with the tokens of a full run", async () => {
    const cache = createHighlightCache({ themes });
    const lines = ["const a = `x", "${1}` + 2;", "/* open", "still comment */ let b = 3;"];
    let code = "";
    for (let i = 0; i < lines.length; i += 1) {
      code += `${lines[i]}\n`;
      await run(cache, code);
      // The previous complete lines are reused; this step tokenises its new line and the empty tail.
      if (i > 0) expect(cache.lastTokenisedLines).toBe(2);
    }
    const incremental = await run(cache, code + "b++");
    const fresh = await run(createHighlightCache({ themes }), code + "b++");
    expect(incremental.tokens).toEqual(fresh.tokens);
    expect(incremental.tokens[3].find((t) => t.content.includes("let"))?.offset).toBe(code.indexOf("let"));
  });

  it("shares one computation between equal requests", async () => {
    const cache = createHighlightCache({ themes });
    const got: HighlightTokens[] = [];
    expect(cache.highlight({ code: "let x = 1", language: "js", themes }, (r) => got.push(r))).toBeNull();
    expect(cache.highlight({ code: "let x = 1", language: "js", themes }, (r) => got.push(r))).toBeNull();
    await run(cache, "let x = 1", "js");
    expect(got).toHaveLength(2);
    expect(got[0]).toBe(got[1]);
    expect(cache.cachedResults).toBe(1);
  });

  it("answers but does not keep code over 500,000 characters", async () => {
    const cache = createHighlightCache({ themes });
    const big = "x".repeat(500_001);
    await run(cache, big, "text");
    expect(cache.cachedResults).toBe(0);
  });

  it.each([
    ["zsh", "shellscript"],
    ["SH ", "shellscript"],
    ["yml", "yaml"],
    ["md", "markdown"],
    ["mmd", "mermaid"],
    ["nope", "nope"],
  ])("%j reads as %j", (lang, id) => expect(normalizeLanguage(lang)).toBe(id));

  it("highlights zsh with the shell grammar and unknown languages as plain text", async () => {
    const cache = createHighlightCache({ themes });
    const shell = await run(cache, "echo $HOME", "zsh");
    expect(shell.tokens[0].length).toBeGreaterThan(1);
    const plain = await run(cache, "echo $HOME", "no-such-language");
    expect(plain.tokens[0].map((t) => t.content).join("")).toBe("echo $HOME");
  });
});

describe("ResultCache", () => {
  it("drops the least recently used entry past its entry and character bounds", () => {
    const c = new ResultCache<number>(2, 10);
    c.set("a", 1, 3);
    c.set("b", 2, 3);
    c.get("a");
    c.set("c", 3, 3);
    expect([c.get("a"), c.get("b"), c.get("c")]).toEqual([1, undefined, 3]);
    c.set("d", 4, 8);
    expect([c.get("a"), c.get("c"), c.get("d")]).toEqual([undefined, undefined, 4]);
    c.set("e", 5, 11);
    expect(c.get("e")).toBeUndefined();
  });
});
