import { describe, expect, it } from "vitest";
import { Text } from "@codemirror/state";
import { imageTypeOfBytes, mediaTypeOf, svgTypeOf } from "./media";
import { checkName, cleanName, TypeAhead } from "./names";
import { expandAbbreviation } from "./tagExpand";
import { chatReference, fileLineEnding, selectionLines, sizeText, splitFrontMatter, toLf, withEnding } from "./text";
import { sourceCaretFor } from "./sourceCaret";

const bytes = (...values: (number | string)[]) => new Uint8Array(values.flatMap((v) => (typeof v === "string" ? [...v].map((c) => c.charCodeAt(0)) : [v])));

describe("line endings", () => {
  it.each([
    ["a\r\nb\r\n", "\r\n", "a\r\nb\r\n"],
    ["a\nb\n", "\n", "a\nb\n"],
    ["a\r\nb\nc\rd", "\r\n", "a\r\nb\r\nc\r\nd"],
    ["a\rb", "\r", "a\rb"],
  ])("%j is read with %j and saved as %j", (raw, ending, saved) => {
    expect(fileLineEnding(raw)).toBe(ending);
    expect(toLf(raw)).not.toMatch(/\r/);
    expect(withEnding(toLf(raw), fileLineEnding(raw))).toBe(saved);
  });
});

describe("chat reference", () => {
  it.each([
    ["/p/src/a.ts", "/p", 3, 5, "@src/a.ts (lines 3-5)"],
    ["/p/src/a.ts", "/p", 4, 4, "@src/a.ts (line 4)"],
    ["/p/my file.ts", "/p", 1, 2, "`my file.ts` (lines 1-2)"],
    ["/other/x.ts", "/p", 1, 1, "`/other/x.ts` (line 1)"],
    ["/p/a` b.ts", "/p", 1, 1, "`a' b.ts` (line 1)"],
    ["/p/../x.ts", "/p", 1, 1, "`../x.ts` (line 1)"],
  ])("%s in %s lines %i-%i", (path, cwd, from, to, text) => expect(chatReference(path, cwd, from, to)).toBe(text));

  it("leaves out a last line the selection only touches at its start", () => {
    const doc = Text.of(["one", "two", "three", "four"]);
    expect(selectionLines(doc, 0, doc.line(3).from)).toEqual({ from: 1, to: 2 });
    expect(selectionLines(doc, doc.line(3).from, doc.line(5 - 1).to)).toEqual({ from: 3, to: 4 });
  });
});

describe("media types", () => {
  it.each([
    [bytes(0x89, "PNG", 0x0d, 0x0a, 0x1a, 0x0a, 0), "image/png"],
    [bytes(0xff, 0xd8, 0xff, 0xe0), "image/jpeg"],
    [bytes("GIF89a"), "image/gif"],
    [bytes("BM", 0, 0), "image/bmp"],
    [bytes(0, 0, 1, 0, 1), "image/x-icon"],
    [bytes("RIFF", 0, 0, 0, 0, "WEBPVP8"), "image/webp"],
    [bytes(0, 0, 0, 0x1c, "ftypavif"), "image/avif"],
    [bytes("plain text"), null],
  ])("first bytes %# give %s", (head, type) => expect(imageTypeOfBytes(head)).toBe(type));

  it("lets the first bytes decide for images and the extension for videos", () => {
    const png = bytes(0x89, "PNG", 0x0d, 0x0a, 0x1a, 0x0a);
    expect(mediaTypeOf("/p/photo.jpg", png)).toBe("image/png");
    expect(mediaTypeOf("/p/fake.png", bytes("hello"))).toBeNull();
    expect(mediaTypeOf("/p/clip.MOV", bytes("x"))).toBe("video/quicktime");
    expect(svgTypeOf("/p/a.svg", bytes("<?xml?>\n<SVG\nwidth='1'>"))).toBe("image/svg+xml");
    expect(svgTypeOf("/p/a.svg", bytes("<svgfoo>"))).toBeNull();
    expect(svgTypeOf("/p/a.svg", bytes("<svg>", 0))).toBeNull();
  });

  it.each([
    [512, "512 B"],
    [2.5 * 1024 * 1024, "2.5 MB"],
    [340 * 1024, "340 KB"],
    [3 * 1024 ** 4, "3072 GB"],
  ])("%i bytes read %s", (n, text) => expect(sizeText(n)).toBe(text));
});

describe("front matter", () => {
  it.each([
    ["---\na: 1\n...\n# Title\n", "a: 1", "# Title\n"],
    ["\uFEFF--- \r\nb: 2\r\n---\r\nbody", "b: 2", "body"],
    ["---\nnever closed\n# Title\n", null, "---\nnever closed\n# Title\n"],
    ["# No front matter\n---\n", null, "# No front matter\n---\n"],
  ])("%j", (text, frontMatter, body) => expect(splitFrontMatter(text)).toEqual({ frontMatter, body }));
});

describe("explorer names", () => {
  const siblings = ["Readme.md", "src"];
  it.each([
    ["", "A file or folder name must be provided."],
    ["/abs", "A file or folder name cannot start with a slash."],
    ["README.MD", "A file or folder README.MD already exists at this location. Please choose a different name."],
    ["a/../b", "The name a/../b is not valid as a file or folder name. Please choose a different name."],
    ["x".repeat(256), `The name ${"x".repeat(256)} is not valid as a file or folder name. Please choose a different name.`],
    ["notes.txt ", "Leading or trailing whitespace detected in file or folder name."],
  ])("%j", (text, message) => expect(checkName(text, siblings)?.text).toBe(message));

  it("accepts nested names and cleans trailing slashes and tabs", () => {
    expect(checkName("a/b/c.txt", siblings)).toBeNull();
    expect(checkName("notes.txt ", siblings)?.kind).toBe("warning");
    expect(cleanName("\tdocs/\t")).toBe("docs");
    expect(cleanName("docs//")).toBe("docs");
  });

  it("steps through the rows that start with a letter typed again and again", () => {
    const names = ["ROOT", "alpha", "beta", "bravo", "box", "charlie"];
    const ahead = new TypeAhead();
    let at = 0;
    const picks: number[] = [];
    for (const t of [0, 100, 200, 300]) {
      at = ahead.press("b", names, at, t) ?? at;
      picks.push(at);
    }
    expect(picks).toEqual([2, 3, 4, 2]);
    expect(ahead.press("c", names, at, 5000)).toBe(5);
    expect(new TypeAhead().press("r", names, 0, 0)).toBeNull();
  });
});

describe("tag abbreviations", () => {
  it("expands nested levels with repeats, classes and ids", () => {
    const ul = expandAbbreviation("ul>li.item*3")!;
    expect(ul.text).toBe('<ul>\n  <li class="item"></li>\n  <li class="item"></li>\n  <li class="item"></li>\n</ul>');
    expect(ul.text.slice(0, ul.cursor)).toBe('<ul>\n  <li class="item">');
    expect(expandAbbreviation("#main.a.b")!.text).toBe('<div id="main" class="a b"></div>');
    expect(expandAbbreviation(".row", { jsx: true })!.text).toBe('<div className="row"></div>');
    const img = expandAbbreviation("img")!;
    expect(img).toEqual({ text: "<img />", cursor: 7 });
    expect(expandAbbreviation("Card", { jsx: true })!.text).toBe("<Card></Card>");
  });

  it.each(["notatag", "Card", "ul>", "li*0", "3x"])("%j is no abbreviation", (text) => expect(expandAbbreviation(text)).toBeNull());
});

describe("preview double-click source line", () => {
  it("takes the occurrence among identical list items", () => {
    const source = "# List\n\n- same item\n- same item\n- same item\n";
    const third = sourceCaretFor(source, { blockText: "same item", occurrence: 2, lineInBlock: 0, word: "" });
    expect(source.slice(0, third).split("\n").length).toBe(5);
    expect(source.slice(third)).toBe("same item\n");
  });

  it("puts the caret on the word, else after the prefix, else at the end", () => {
    const source = "Intro line\n\n## A **bold** heading ##\n";
    expect(source.slice(sourceCaretFor(source, { blockText: "A bold heading", occurrence: 0, lineInBlock: 0, word: "heading" }))).toBe("heading ##\n");
    expect(sourceCaretFor(source, { blockText: "nothing", occurrence: 0, lineInBlock: 0, word: "" })).toBe(source.length);
  });
});
