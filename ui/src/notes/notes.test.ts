import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { deleteNote, deriveNoteTitle, insertImages, listNotes, normalizeNoteTags, noteExcerpt, pastedImageName, queueNoteWork, saveNote } from "./index";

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

describe("tags typed different ways", () => {
  it('"#Big Idea", "BIG IDEA" and "big   idea" collapse into one tag, and a 21st is dropped', () => {
    expect(normalizeNoteTags(["#Big Idea", "BIG IDEA", "big   idea"])).toEqual(["big-idea"]);
    const twenty = Array.from({ length: 20 }, (_, i) => `tag${i}`);
    expect(normalizeNoteTags([...twenty, "one-more"])).toEqual(twenty);
  });
});

describe("a list row's preview line", () => {
  it("skips headings, code, rules, bullets and the title, and cuts at 120 characters", () => {
    expect(noteExcerpt("# Plan\nPlan\n```\nhidden\n```\n---\n- first *point*\n+ [second](http://x)", "Plan")).toBe("first point second");
    const long = noteExcerpt(Array.from({ length: 30 }, () => "word word").join("\n"), "");
    expect(long).toHaveLength(120);
    expect(long.endsWith("…")).toBe(true);
  });
});

describe("the notes client against the store", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = new FakeBridge().install();
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("shares one load, serves the cache until forced, and keeps the cache when a forced load fails", async () => {
    let reads = 0;
    let fail = false;
    bridge.handle("notes_list", () => {
      reads++;
      if (fail) throw new Error("store closed");
      return [{ id: "n1", slug: "a", title: "A", body: "", tags: [], slugPending: false, createdAt: 1, updatedAt: 1 }];
    });
    const [a, b] = await Promise.all([listNotes(true), listNotes(true)]);
    expect(reads).toBe(1);
    expect(a).toBe(b);
    await listNotes();
    expect(reads).toBe(1);
    fail = true;
    expect((await listNotes(true)).map((n) => n.id)).toEqual(["n1"]);
    expect(reads).toBe(2);
  });

  it("a delete queued behind a pending save runs after it", async () => {
    const order: string[] = [];
    let release = () => undefined as void;
    bridge.handle("notes_upsert", async ({ note }) => {
      await new Promise<void>((r) => (release = r));
      order.push("save");
      return note;
    });
    bridge.handle("notes_delete", () => void order.push("delete"));
    const save = queueNoteWork("n1", () => saveNote({ id: "n1", title: "T", body: "b" }, false));
    const remove = queueNoteWork("n1", () => deleteNote("n1", false));
    await flush();
    expect(order).toEqual([]);
    release();
    await Promise.all([save, remove]);
    expect(order).toEqual(["save", "delete"]);
  });
});

describe("images put into a body", () => {
  const a = { name: "shot [1].png", markdownPath: "/note-assets/n1/a.png" };
  const b = { name: "two\nlines", markdownPath: "/note-assets/n1/b.png" };
  it("two images pasted mid-paragraph become one block with an empty line on both sides", () => {
    const text = "Before this after";
    const at = "Before this".length;
    const out = insertImages(text, at, at, [a, b]);
    expect(out.text).toBe("Before this\n\n![shot \\[1\\].png](/note-assets/n1/a.png)\n\n![two lines](/note-assets/n1/b.png)\n\n after");
    expect(out.text.slice(0, out.cursor).endsWith("b.png)")).toBe(true);
  });
  it.each([
    ["", 0, 0, "![x](/p)"],
    ["line\n", 5, 5, "line\n\n![x](/p)"],
    ["para\n\nnext", 6, 6, "para\n\n![x](/p)\n\nnext"],
    ["replace ME here", 8, 10, "replace \n\n![x](/p)\n\n here"],
  ])("%j with the selection %i–%i reads %j", (text, start, end, expected) => {
    expect(insertImages(text, start, end, [{ name: "x", markdownPath: "/p" }]).text).toBe(expected);
  });
  it("names pasted files by the time and their type", () => {
    expect(pastedImageName({ name: "image.png", type: "image/jpeg" }, 42)).toBe("pasted-42.jpg");
    expect(pastedImageName({ name: "", type: "image/svg+xml" }, 7)).toBe("pasted-7.svg");
    expect(pastedImageName({ name: "diagram.webp", type: "image/webp" }, 7)).toBe("diagram.webp");
  });
});
