import { describe, expect, it } from "vitest";
import { diffSides, languageForPath, lineColours, MAX_COLOURED_SIDE, type DiffToken } from "./colours";
import { computeUnifiedDiff } from "./lineDiff";

describe("languageForPath", () => {
  it.each([
    ["src/App.tsx", "tsx"],
    ["a/b.jsx", "jsx"],
    ["lib/x.mjs", "javascript"],
    ["types.ts", "typescript"],
    ["package-lock.json", "json"],
    ["tsconfig.jsonc", "jsonc"],
    ["style.SASS", "sass"],
    ["main.rs", "rust"],
    ["core.c", "c"],
    ["core.h", "cpp"],
    ["Gemfile", "ruby"],
    ["tasks.rake", "ruby"],
    [".zshrc", "shellscript"],
    ["deploy.sh", "shellscript"],
    [".env", "dotenv"],
    [".env.local", "dotenv"],
    ["Dockerfile", "docker"],
    ["dockerfile.dev", "docker"],
    ["view.mm", "objective-cpp"],
    ["C:\\work\\Makefile.txt", null],
    ["README", null],
    ["notes.txt", null],
  ])("%s is %s", (path, language) => expect(languageForPath(path)).toBe(language));
});

describe("diff colours", () => {
  it("gives deleted lines the old side's pieces and the others the new side's", () => {
    const diff = computeUnifiedDiff("keep\nold\n", "keep\nnew\n");
    const sides = diffSides({ blocks: diff.blocks })!;
    expect(sides.oldText).toBe("keep\nold");
    expect(sides.newText).toBe("keep\nnew");
    const piece = (content: string, color: string) => [{ content, color, offset: 0 } as DiffToken];
    const colours = lineColours(sides, [piece("keep", "a"), piece("old", "b"), []], [piece("keep", "c"), piece("wrong", "d"), []]);
    const byText = new Map([...colours].map(([line, tokens]) => [line.text, tokens[0].color]));
    // "new" got pieces that do not spell it: drawn plain.
    expect(Object.fromEntries(byText)).toEqual({ keep: "c", old: "b" });
  });

  it("draws a side past the limit without colours", () => {
    const line = "x".repeat(99);
    const fits = Array.from({ length: MAX_COLOURED_SIDE / 100 }, () => line).join("\n");
    // 2,500 lines of 100 characters with their line feeds: exactly at the limit.
    expect(diffSides({ blocks: computeUnifiedDiff("", fits).blocks })).not.toBeNull();
    expect(diffSides({ blocks: computeUnifiedDiff("", fits + "y").blocks })).toBeNull();
    expect(diffSides({ blocks: [], binary: true })).toBeNull();
  });
});
