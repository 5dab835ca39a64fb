import { elementSummary, exportFileName, nextSheetName, parseChatFile, parseIndex, readBackground, serializeIndex, type SceneElement } from "./model";

const el = (id: string, extra: Partial<SceneElement> = {}): SceneElement => ({ id, type: "rectangle", x: 0, y: 0, width: 10, height: 10, version: 1, ...extra });

describe("whiteboard data", () => {
  it("names a new sheet with the first free number, ignoring case", () => {
    expect(nextSheetName([{ name: "Sheet 1" }, { name: "sheet 2" }, { name: "Ideas" }])).toBe("Sheet 3");
    expect(nextSheetName([])).toBe("Sheet 1");
  });

  it("keeps well-formed index entries, the first of an id, and reads bad JSON as empty", () => {
    const text = JSON.stringify({
      version: 1,
      lastOpenedId: "gone",
      sheets: [
        { id: "a", name: "  Big   plan ", createdAt: 1, updatedAt: 2 },
        { id: "a", name: "again", createdAt: 1, updatedAt: 2 },
        { id: "bad id!", name: "x", createdAt: 1, updatedAt: 2 },
        { id: "b", name: "", createdAt: 1, updatedAt: 3, saved: false, locked: true, background: { pattern: "waves", color: "#FFFFFF", opacity: 2 } },
        { id: "c", name: "no times" },
      ],
    });
    const index = parseIndex(text);
    expect(index.sheets.map((s) => [s.id, s.name, s.saved, s.locked])).toEqual([
      ["a", "Big plan", true, false],
      ["b", "Untitled", false, true],
    ]);
    expect(index.sheets[1].background).toEqual({ pattern: "none", color: "#ffffff", opacity: 1 });
    expect(index.lastOpenedId).toBeUndefined();
    expect(parseIndex("{not json").sheets).toEqual([]);
    const written = serializeIndex({ ...index, lastOpenedId: "a" });
    expect(written.endsWith("}\n")).toBe(true);
    expect(written.split("\n")[1]).toBe('  "version": 1,');
    expect(parseIndex(written)).toEqual({ ...index, lastOpenedId: "a" });
  });

  it("stores no default background", () => {
    expect(readBackground({ pattern: "none", color: null })).toBeUndefined();
    expect(readBackground({ pattern: "dots" })).toEqual({ pattern: "dots", color: null, opacity: 1 });
    expect(serializeIndex({ version: 1, sheets: [{ id: "a", name: "A", createdAt: 1, updatedAt: 1, locked: false, saved: true, background: { pattern: "none", color: null, opacity: 1 } }] })).not.toContain("background");
  });

  it("drops the characters file systems refuse from export names", () => {
    expect(exportFileName('a<b>c:d"e/f\\g|h?i*j. .', "png")).toBe("abcdefghij.png");
    expect(exportFileName("???", "svg")).toBe("Whiteboard.svg");
  });

  it("summarises 120 elements and counts the rest, telling labels with their shape", () => {
    const many = Array.from({ length: 130 }, (_, i) => el(`e${i}`));
    const lines = elementSummary(many);
    expect(lines).toHaveLength(121);
    expect(lines.at(-1)).toBe("\u2026 and 10 more");
    const labelled = elementSummary([
      el("a", { x: 10.4, y: 20.6, width: 180, height: 70, strokeColor: "#1e1e1e", backgroundColor: "transparent" }),
      el("a-label", { type: "text", containerId: "a", text: "Hello\n  world" }),
      el("arr", { type: "arrow", startBinding: { elementId: "a" }, endBinding: { elementId: "b" }, strokeColor: "#e03131" }),
      el("t", { type: "text", text: "x".repeat(90), backgroundColor: "#ffec99" }),
      el("gone", { isDeleted: true }),
    ]);
    expect(labelled).toEqual([
      'a rectangle x=10 y=21 w=180 h=70 "Hello world"',
      "arr arrow from=a to=b x=0 y=0 w=10 h=10 stroke=#e03131",
      `t text x=0 y=0 w=10 h=10 "${"x".repeat(79)}\u2026" fill=#ffec99`,
    ]);
    expect(elementSummary([el("gone", { isDeleted: true })])).toEqual(["(the sheet is empty)"]);
  });

  it("reads earlier chat messages that have a role, text and time", () => {
    const text = JSON.stringify({ version: 1, messages: [{ role: "user", text: "hi", at: 1, images: [{ name: "a.png", path: "/a.png" }, { bad: 1 }] }, { role: "bot", text: "x", at: 2 }, { role: "assistant", text: "ok", at: 3, error: true, note: "n" }] });
    expect(parseChatFile(text)).toEqual([
      { role: "user", text: "hi", at: 1, images: [{ name: "a.png", path: "/a.png" }] },
      { role: "assistant", text: "ok", at: 3, error: true, note: "n" },
    ]);
    expect(parseChatFile("garbage")).toEqual([]);
  });
});
