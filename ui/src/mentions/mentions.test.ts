import { describe, expect, it } from "vitest";
import {
  appendMentionFooter,
  insertMention,
  isValidRelative,
  mentionAtCaret,
  mentionedFiles,
  mentionIndexFor,
  mentionLabelOf,
  mentionSuggestions,
  splitMentions,
  type MentionEntry,
} from "./mentions";

const file = (relative: string): MentionEntry => ({ path: `/w/p/${relative}`, relative, name: relative.split("/").pop()!, isDir: false });

const files = [file("src/index.ts"), file("lib/index.ts"), file("README.md"), file("my docs/guide.md"), file("my-docs"), file("src/app.ts")];

describe("labels", () => {
  it("shared names get relative paths, unique names their own; spaces dash, clashes count", () => {
    const index = mentionIndexFor(files);
    expect(mentionLabelOf(files[0], index)).toBe("src/index.ts");
    expect(mentionLabelOf(files[1], index)).toBe("lib/index.ts");
    expect(mentionLabelOf(files[2], index)).toBe("README.md");
    expect(mentionLabelOf(files[3], index)).toBe("guide.md");
    // The folder "my docs" dashes to "my-docs", which the file "my-docs" already holds.
    const folder = [...index.labels.values()].find((e) => e.relative === "my docs")!;
    expect(folder.isDir).toBe(true);
    expect(mentionLabelOf(folder, index)).toBe("my-docs~2");
    expect(mentionIndexFor(files)).toBe(index);
  });

  it("rejects unsafe relative paths", () => {
    for (const bad of ["", "../x", "a/./b", "/abs", "\\x", "http://x", "a\u0007b", "a//b", "x".repeat(481)]) expect(isValidRelative(bad)).toBe(false);
    expect(isValidRelative("a/b.ts")).toBe(true);
    const index = mentionIndexFor([file("../etc/passwd"), file("ok.ts")]);
    expect([...index.labels.keys()]).toEqual(["ok.ts"]);
  });
});

describe("typing a mention", () => {
  it("finds the token at the caret, not on quoted lines or past 120 characters", () => {
    expect(mentionAtCaret("see @src/ap now", 11)).toEqual({ start: 4, end: 11, query: "src/ap" });
    expect(mentionAtCaret("see @", 5)).toEqual({ start: 4, end: 5, query: "" });
    expect(mentionAtCaret("a@b", 3)).toBeNull();
    expect(mentionAtCaret("  > quote @x", 12)).toBeNull();
    expect(mentionAtCaret("@a@b", 4)).toBeNull();
    const long = "@" + "x".repeat(121);
    expect(mentionAtCaret(long, long.length)).toBeNull();
    expect(mentionSuggestions(files, "x".repeat(121))).toEqual([]);
    expect(mentionAtCaret("@" + "x".repeat(120), 121)?.query).toHaveLength(120);
  });

  it("replaces the token and adds one space", () => {
    const m = mentionAtCaret("fix @ap please", 7)!;
    expect(insertMention("fix @ap please", m, "app.ts")).toBe("fix @app.ts please");
    expect(insertMention("fix @ap", mentionAtCaret("fix @ap", 7)!, "app.ts")).toBe("fix @app.ts ");
  });

  it("suggests shallow entries first without a query, matches with one", () => {
    const top = mentionSuggestions(files, "", ["/w/p/src/app.ts"]).map((e) => e.relative);
    expect(top[0]).toBe("src/app.ts");
    expect(top.slice(1, 4)).toEqual(["lib", "my docs", "src"]);
    expect(mentionSuggestions(files, "app/").map((e) => e.relative)[0]).toBe("src/app.ts");
  });
});

describe("mentions in text", () => {
  const index = mentionIndexFor(files);

  it("keeps trailing punctuation outside and joins a line-range suffix", () => {
    const parts = splitMentions("look at @app.ts, then @README.md (lines 3–9) and @nothing", index);
    expect(parts.filter((p) => p.kind === "mention").map((p) => p.text)).toEqual(["@app.ts", "@README.md (lines 3–9)"]);
    expect(parts.map((p) => p.text).join("")).toBe("look at @app.ts, then @README.md (lines 3–9) and @nothing");
    expect(mentionedFiles("> @app.ts\n@app.ts @app.ts", index)).toEqual([files[5]]);
    expect(splitMentions("> @app.ts", index)).toEqual([{ kind: "text", text: "> @app.ts" }]);
  });

  it("the footer lists labels that are not their paths, and nothing else", async () => {
    const load = async () => files;
    expect(await appendMentionFooter("fix @app.ts and @src/index.ts", "/w/p", load)).toBe(
      "fix @app.ts and @src/index.ts\n\n---\nReferenced with @ above:\n- @app.ts → src/app.ts",
    );
    expect(await appendMentionFooter("fix @src/index.ts", "/w/p", load)).toBe("fix @src/index.ts");
    expect(await appendMentionFooter("mail a@b.c", "/w/p", async () => { throw new Error("never asked"); })).toBe("mail a@b.c");
    expect(await appendMentionFooter("fix @app.ts", "/w/p", async () => { throw new Error("index down"); })).toBe("fix @app.ts");
  });
});
