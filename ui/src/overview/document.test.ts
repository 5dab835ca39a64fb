import { describe, expect, it, beforeEach } from "vitest";
import { addBookmark, addPoints, deleteBookmark, deletePoint, editPoint, emptyDocument, newEntryId, readDocument, writeDocument, type PanelDocument } from "./panelDoc";
import { appendNotes, leftOffOf, parseNotes } from "./notes";
import { readStoredView, PANEL_VIEW_KEY } from "./viewPrefs";
import { autoOn, setAutoOn, setNotesMark, notesMark, AUTO_NOTES_KEY } from "./autoNotes";
import { plainTranscript, taggedTranscript } from "./transcripts";
import { filesChanged, timelineByDay } from "./entries";
import { folderInChat } from "./actions";
import type { TranscriptBlock } from "../transcript/reducer";

const point = (id: string, extra: Record<string, unknown> = {}) => ({ id, kind: "event", text: `point ${id}`, at: 1, source: "ai", ...extra });

describe("panel document", () => {
  it("drops entries that break the rules and keeps the rest cleaned", () => {
    const doc = readDocument(
      JSON.stringify({
        version: 1,
        points: [point("a", { text: "  many   spaces\nhere ", source: "user", edited: true, blockId: "" }), point("b", { kind: "note" }), point("c", { text: "   " }), point("d", { at: "x", edited: "yes" })],
        bookmarks: [{ id: "b1", blockId: "x", text: "t", quote: "  " }, { id: "b2", text: "no block" }],
        after: "",
      }),
    );
    expect(doc.points).toEqual([
      { id: "a", kind: "event", text: "many spaces here", at: 1, source: "user", edited: true },
      { id: "d", kind: "event", text: "point d", at: 0, source: "ai" },
    ]);
    expect(doc.bookmarks).toEqual([{ id: "b1", blockId: "x", text: "t", at: 0 }]);
    expect(doc.after).toBeUndefined();
    for (const bad of ["{", "[]", "null", 5, undefined]) expect(readDocument(bad)).toEqual(emptyDocument());
  });

  it("writes the last 800 points and 300 bookmarks in key order, and the empty text when nothing is left", () => {
    const doc: PanelDocument = {
      version: 1,
      points: Array.from({ length: 1000 }, (_, i) => readDocument({ points: [point(`p${i}`)] }).points[0]),
      bookmarks: Array.from({ length: 301 }, (_, i) => ({ id: `b${i}`, blockId: "x", text: "", at: 0 })),
      after: "blk",
    };
    const written = JSON.parse(writeDocument(doc));
    expect(Object.keys(written)).toEqual(["version", "points", "bookmarks", "after"]);
    expect(written.points).toHaveLength(800);
    expect(written.points[0].id).toBe("p200");
    expect(written.bookmarks).toHaveLength(300);
    const one = { ...emptyDocument(), points: [readDocument({ points: [point("x")] }).points[0]] };
    expect(writeDocument(deletePoint(one, "x"))).toBe("");
  });

  it("makes ids of prefix, base-36 time and a page counter", () => {
    const a = newEntryId("p", 1_700_000_000_000);
    const b = newEntryId("b", 1_700_000_000_000);
    const [, time, n] = a.split("-");
    expect(time).toBe((1_700_000_000_000).toString(36));
    expect(b).toBe(`b-${time}-${(parseInt(n, 36) + 1).toString(36)}`);
  });

  it("edits points: same text saves nothing, a new text marks an AI point edited, blanks delete", () => {
    const doc = readDocument({ points: [point("a")] });
    expect(editPoint(doc, "a", "  point   a ")).toBe(doc);
    expect(editPoint(doc, "a", "new").points[0]).toMatchObject({ text: "new", edited: true });
    expect(editPoint(doc, "a", "  ").points).toEqual([]);
  });

  it("replaces a bookmark of the same block and quote, keeps one with another quote", () => {
    let doc = addBookmark(emptyDocument(), "blk", "first", 5, "quote one");
    doc = addBookmark(doc, "blk", "second", 6, "quote  one");
    expect(doc.bookmarks.map((b) => b.text)).toEqual(["second"]);
    doc = addBookmark(doc, "blk", "third", 7, "other");
    expect(doc.bookmarks).toHaveLength(2);
    expect(deleteBookmark(doc, doc.bookmarks[0].id).bookmarks.map((b) => b.text)).toEqual(["third"]);
  });

  it("adds writer points with prefix p and source ai, and moves after also for nothing new", () => {
    const doc = addPoints(emptyDocument(), [{ kind: "found", text: "x", blockId: "b1" }], "b9", 42);
    expect(doc.points[0]).toMatchObject({ kind: "found", text: "x", blockId: "b1", at: 42, source: "ai" });
    expect(doc.points[0].id).toMatch(/^p-/);
    expect(doc.after).toBe("b9");
    expect(addPoints(doc, null, "b10", 43)).toMatchObject({ points: doc.points, after: "b10" });
  });
});

describe("view preferences and the auto-notes table", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    [{ width: 100, tab: "notes" }, 260, "summary"],
    [{ width: 900, tab: "files" }, 520, "files"],
    [{ width: "wide" }, 320, "summary"],
  ])("reads %j as width %i and tab %s", (stored, width, tab) => {
    localStorage.setItem(PANEL_VIEW_KEY, JSON.stringify(stored));
    expect(readStoredView()).toEqual({ width, tab });
  });

  it("keeps the 500 most recently written chats and follows autoDefault for untouched ones", () => {
    localStorage.setItem("orvex.sessionMetadataAi", JSON.stringify({ autoDefault: true }));
    expect(autoOn("fresh")).toBe(true);
    setAutoOn("off", false);
    expect(autoOn("off")).toBe(false);
    for (let i = 0; i < 500; i++) setNotesMark(`s${i}`, "b");
    const table = JSON.parse(localStorage.getItem(AUTO_NOTES_KEY)!);
    expect(Object.keys(table)).toHaveLength(500);
    expect(table.off).toBeUndefined();
    expect(notesMark("s499")).toBe("b");
    localStorage.setItem(AUTO_NOTES_KEY, "{nope");
    expect(notesMark("s1")).toBeUndefined();
  });
});

describe("notes structure", () => {
  it("takes the last Left off line and merges topics that went on later", () => {
    const notes = ["- **Left off:** waiting for review", "## Login (fix)", "- one", "**Search**", "- two", "**Login (continued)**", "- three", "* **left off** done"].join("\n");
    const s = parseNotes(notes);
    expect(s.leftOff).toBe("done");
    expect(s.topics.map((t) => [t.name, t.kind, t.body])).toEqual([
      ["Login", "fix", "- one\n- three"],
      ["Search", undefined, "- two"],
    ]);
    expect(leftOffOf("no line")).toBeNull();
  });

  it("joins equal headings and continuation endings of every form", () => {
    for (const cont of ["Login (contd.)", "Login [Cont]", "Login — continued", "Login: continued"]) {
      expect(parseNotes(`**Login**\n- a\n**Other**\n- b\n**${cont}**\n- c`).topics[0]).toMatchObject({ name: "Login", body: "- a\n- c" });
    }
    expect(parseNotes("intro\n**A**\n- x\n**A**\n- y").topics.map((t) => t.heading)).toEqual(["A", ""]);
  });

  it("appends after one line break for a list item, else after an empty line, dropping the old Left off", () => {
    const old = "**A**\n- one\n\n\n- **Left off:** old\n";
    expect(appendNotes(old, "- two\n**Left off:** new")).toBe("**A**\n- one\n- two\n**Left off:** new");
    expect(appendNotes("**A**\n- one", "**B**\n- x")).toBe("**A**\n- one\n\n**B**\n- x");
    expect(appendNotes(old, "  ")).toBe(old);
    expect(appendNotes("**Left off:** only", "1. first")).toBe("1. first");
  });
});

const b = (id: string, role: TranscriptBlock["role"], text: string, extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id, role, text, ...extra });

describe("transcripts and entries", () => {
  it("writes the plain transcript within its budget, newest kept, long texts marked", () => {
    const blocks = [b("u1", "user", "x".repeat(7000)), b("t1", "tool", "", { tool: { title: "Run   tests" } }), b("r1", "reasoning", "hidden"), b("a1", "assistant", "done")];
    const text = plainTranscript(blocks, "short");
    expect(text.startsWith("User: " + "x".repeat(6000) + "\n\n[truncated]\n\nTool: Run tests\n\nAssistant: done")).toBe(true);
    const many = Array.from({ length: 30 }, (_, i) => b(`u${i}`, "user", "y".repeat(5000)));
    expect(plainTranscript(many, "short")).toMatch(/^\[19 earlier items omitted\]\n\nUser: y/);
    expect(plainTranscript([b("u", "user", "z".repeat(100_000))], "short")).toContain("[truncated]");
  });

  it("tags lines for the timeline and maps the tags back to blocks", () => {
    const t = taggedTranscript([b("u1", "user", "hi"), b("k", "tasks", "- a"), b("a1", "assistant", "ok")]);
    expect(t.text).toBe("[m1] User: hi\n\n[m2] Assistant: ok");
    expect([...t.tags]).toEqual([["m1", "u1"], ["m2", "a1"]]);
    const long = taggedTranscript(Array.from({ length: 20 }, (_, i) => b(`u${i}`, "user", "w".repeat(5990))));
    expect(long.text).toMatch(/^\[7 earlier messages omitted\]\n\n\[m8\] User/);
  });

  it("lists files changed by finished edits, the latest first, with folders inside the chat exactly", () => {
    const edit = (id: string, path: string, status = "completed") => b(id, "tool", "", { tool: { kind: "edit", status, paths: [path] } });
    const files = filesChanged([edit("1", "/p/a.ts"), edit("2", "/p/src/b.ts"), edit("3", "/p/a.ts"), edit("4", "/p/c.ts", "failed"), b("5", "tool", "", { tool: { kind: "read", status: "completed", paths: ["/p/d.ts"] } })]);
    expect(files).toEqual([
      { path: "/p/a.ts", firstBlockId: "1", lastBlockId: "3", edits: 2 },
      { path: "/p/src/b.ts", firstBlockId: "2", lastBlockId: "2", edits: 1 },
    ]);
    expect(folderInChat("C:\\p\\src\\x.ts", "C:\\p")).toBe("src");
    expect(folderInChat("/P/src/x.ts", "/p")).toBeNull();
  });

  it("groups the timeline by day at the time of the user message before each point", () => {
    const now = new Date(2026, 11, 27, 12).getTime();
    const yesterday = new Date(2026, 11, 26, 9).getTime();
    const doc = readDocument({ points: [point("a", { blockId: "a1", at: now }), point("b", { at: 0 }), point("c", { at: now - 1000 })] });
    const sections = timelineByDay(doc.points, [b("u1", "user", "q", { sentAt: yesterday }), b("a1", "assistant", "x")], now);
    expect(sections.map((s) => [s.heading, s.points.map((p) => p.point.id)])).toEqual([
      ["Today", ["c"]],
      ["Yesterday", ["a"]],
      ["Earlier", ["b"]],
    ]);
  });
});
