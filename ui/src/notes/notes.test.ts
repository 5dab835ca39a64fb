import { describe, expect, it } from "vitest";
import { deriveNoteTitle, normalizeNoteTags } from "./index";

describe("a new note's title and tags", () => {
  it.each([
    ["intro\n## The **plan** [link](http://x)\nrest", "The plan link"],
    ["```\ncode first\n```\n---\n\n  `Use` the ![pic](a.png)cache  ", "Use the cache"],
    ["\n  \n---\n", "Untitled"],
    ["x".repeat(250), "x".repeat(200)],
  ])("%j is titled %j", (body, title) => {
    expect(deriveNoteTitle(body)).toBe(title);
  });

  it("normalises tags: no leading #, blanks as dashes, lower case, no repeats, at most 20", () => {
    expect(normalizeNoteTags(["#Release Notes ", "release-notes", "  ", "##UI", 3, `${"a".repeat(47)} b`])).toEqual(["release-notes", "ui", "a".repeat(47)]);
    expect(normalizeNoteTags(Array.from({ length: 30 }, (_, i) => `t${i}`)).length).toBe(20);
  });
});
