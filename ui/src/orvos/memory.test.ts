import { describe, expect, it } from "vitest";
import { addMemoryLine, editMemoryLine, lineIndexOnce, memoryEntry, parseMemoryEntries, removeMemoryLine, MEMORY_CHANGED_MESSAGE } from "./memory";
import { memoryUsage } from "./files";

describe("memory entries", () => {
  it("builds checked, redacted entries", () => {
    expect(memoryEntry("  likes   tea ", "2026-01-02", "2026-02-01")).toBe("- 2026-01-02 · likes tea · until 2026-02-01");
    expect(memoryEntry("db password = hunter22 ok", "2026-01-02")).toBe("- 2026-01-02 · db «redacted 19 chars» ok");
    expect(() => memoryEntry("  ", "2026-01-02")).toThrow("fact must not be empty");
    expect(() => memoryEntry("x".repeat(1001), "2026-01-02")).toThrow("fact must be under 1000 characters");
    expect(() => memoryEntry("x", "2026-01-02", "soon")).toThrow("until must be a date like 2026-10-31");
  });

  it("parses lines for display", () => {
    const text = "# Memory\n\n- 2026-01-02 · likes tea · until 2026-03-01\n- ~~2026-01-01 · old fact~~ · superseded 2026-01-02\n* plain note\n- ";
    expect(parseMemoryEntries(text)).toEqual([
      { index: 2, line: "- 2026-01-02 · likes tea · until 2026-03-01", text: "likes tea", struck: false, date: "2026-01-02", until: "2026-03-01" },
      { index: 3, line: "- ~~2026-01-01 · old fact~~ · superseded 2026-01-02", text: "old fact", struck: true, date: "2026-01-01" },
      { index: 4, line: "* plain note", text: "plain note", struck: false },
    ]);
  });

  it("edits, removes and adds lines", () => {
    const text = "- 2026-01-02 · likes tea · until 2026-03-01\n* plain note\n";
    expect(editMemoryLine(text, 0, "likes coffee", "2026-05-05")).toBe("- 2026-05-05 · likes coffee · until 2026-03-01\n* plain note\n");
    expect(editMemoryLine(text, 1, " new  note ")).toBe("- 2026-01-02 · likes tea · until 2026-03-01\n* new note\n");
    expect(() => editMemoryLine(text, 1, " ")).toThrow("fact must not be empty");
    expect(removeMemoryLine(text, 0)).toBe("* plain note\n");
    expect(addMemoryLine(text, "likes tea", "2026-06-01")).toBe(text);
    expect(addMemoryLine("", "new", "2026-06-01")).toBe("- 2026-06-01 · new\n");
    expect(() => lineIndexOnce("a\na", "a")).toThrow(MEMORY_CHANGED_MESSAGE);
    expect(() => lineIndexOnce("a", "b")).toThrow(MEMORY_CHANGED_MESSAGE);
  });

  it("measures the budget", () => {
    const lines = Array.from({ length: 201 }, (_, i) => `- line ${i}`).join("\n") + "\n";
    expect(memoryUsage(lines)).toMatchObject({ lines: 201, notLoaded: 1, share: 1 });
    expect(memoryUsage("")).toMatchObject({ lines: 0, notLoaded: 0 });
  });
});
