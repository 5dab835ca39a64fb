import { describe, expect, it } from "vitest";
import { completeWords, pacedTarget, snapToWord } from "./reveal";
import { copyableCode, fenceIconName, highlightLanguage, inlineCodeIsFile, parseFence } from "./codeFence";

describe("reveal", () => {
  it.each([
    ["Hello wor", true, "Hello"],
    ["Hello world ", true, "Hello world"],
    ["Hello wor", false, "Hello wor"],
    ["Hel", true, ""],
    ["line one\nline tw", true, "line one\nline"],
  ])("%j streaming=%s shows %j", (text, streaming, shown) => expect(completeWords(text, streaming)).toBe(shown));

  it("snaps a position forward to the next white space", () => {
    expect(snapToWord("one two three", 5, true)).toBe(7);
    expect(snapToWord("one two three", 9, false)).toBe(13);
    expect(snapToWord("one two three", 9, true)).toBe(7);
  });

  it("paces at least 90 characters a second and closes large gaps faster", () => {
    expect(pacedTarget(0, 1000, 0.1)).toBeGreaterThanOrEqual(9);
    expect(pacedTarget(0, 10_000, 0.1)).toBeGreaterThan(3000);
    expect(pacedTarget(990, 1000, 1)).toBe(1000);
  });
});

describe("code fences", () => {
  it.each([
    ["10:1:src/x.rs", "", { path: "src/x.rs", fileName: "x.rs", startLine: 10, language: "rust" }, "x.rs"],
    ["10:20:src/a.ts", "", { path: "src/a.ts", startLine: 10, language: "typescript" }, "a.ts"],
    ["src/lib/util.py", "", { path: "src/lib/util.py", startLine: 1, language: "python" }, "util.py"],
    ["rust", "startLine=7", { startLine: 7, language: "rust", label: "rust" }, "code.rs"],
    ["text", "", { language: "text", label: "text" }, "code.text"],
    ["", "", { language: "", label: "" }, "code.txt"],
    ["docker/Dockerfile", "", { language: "dockerfile" }, "Dockerfile"],
  ])("%j %j", (info, meta, expected, icon) => {
    const f = parseFence(info, meta);
    expect(f).toMatchObject(expected);
    expect(fenceIconName(f)).toBe(icon);
  });

  it("reads noLineNumbers from the meta data", () => {
    expect(parseFence("js", "noLineNumbers").lineNumbers).toBe(false);
    expect(parseFence("js", "").lineNumbers).toBe(true);
  });

  it.each([["", "js"], ["txt", "js"], ["text", "js"], ["plaintext", "js"], ["zsh", "zsh"], ["rust", "rust"]])(
    "%j highlights as %j",
    (lang, as) => expect(highlightLanguage(lang)).toBe(as),
  );

  it("copies code without its last line break", () => {
    expect(copyableCode("a\nb\n")).toBe("a\nb");
    expect(copyableCode("a\r\n")).toBe("a");
    expect(copyableCode("a\n\n")).toBe("a\n");
  });

  it.each([
    ["src/a.ts", true],
    ["src/a.ts:12", true],
    ["src/a.ts:12:3", true],
    ["a.ts#L3-L9", true],
    ["Makefile", true],
    [" src/a.ts", false],
    ["src/a b.ts", false],
    ["npm install", false],
    ["foo()", false],
    [`${"d/".repeat(120)}a.ts`, false],
    ["v1.2", false],
  ])("inline code %j names a file: %s", (text, file) => expect(inlineCodeIsFile(text)).toBe(file));
});
