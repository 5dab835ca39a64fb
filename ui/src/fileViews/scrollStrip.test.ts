import { describe, expect, it } from "vitest";
import { setDiagnostics, type Diagnostic } from "@codemirror/lint";
import { EditorState } from "@codemirror/state";
import { diagnosticTicks, leadingColumns, lineShare, MIN_THUMB, scrollForThumb, thumbGeometry } from "./scrollStrip";

describe("diagnostic ticks", () => {
  it("keeps the most severe diagnostic of each line, in line order, and follows edits", () => {
    const base = EditorState.create({ doc: "one\ntwo\nthree\nfour\n" });
    const at = (line: number, col: number) => base.doc.line(line).from + col;
    const found: Diagnostic[] = [
      { from: at(3, 1), to: at(3, 2), severity: "hint", message: "h" },
      { from: at(2, 0), to: at(2, 1), severity: "warning", message: "w" },
      { from: at(2, 2), to: at(2, 3), severity: "error", message: "e" },
      { from: at(2, 1), to: at(2, 2), severity: "error", message: "second error" },
      { from: at(4, 0), to: at(4, 1), severity: "info", message: "i" },
      { from: at(4, 2), to: at(4, 3), severity: "hint", message: "h2" },
    ];
    let state = base.update(setDiagnostics(base, found)).state;
    expect(diagnosticTicks(state)).toEqual([
      { line: 2, severity: "error", pos: at(2, 1) },
      { line: 3, severity: "hint", pos: at(3, 1) },
      { line: 4, severity: "info", pos: at(4, 0) },
    ]);
    state = state.update({ changes: { from: 0, insert: "zero\n" } }).state;
    expect(diagnosticTicks(state).map((t) => t.line)).toEqual([3, 4, 5]);
    expect(diagnosticTicks(EditorState.create({ doc: "x" }))).toEqual([]);
  });
});

describe("strip geometry", () => {
  it.each([
    // scrollTop, scrollHeight, clientHeight, track → thumb
    [0, 500, 500, 500, null],
    [0, 1000, 500, 500, { top: 0, height: 250 }],
    [500, 1000, 500, 500, { top: 250, height: 250 }],
    [9999, 1000, 500, 500, { top: 250, height: 250 }],
    [0, 1_000_000, 500, 500, { top: 0, height: MIN_THUMB }],
    [999_500, 1_000_000, 500, 500, { top: 500 - MIN_THUMB, height: MIN_THUMB }],
  ])("scrolled %d of %d in %d on a %d px track", (scrollTop, scrollHeight, clientHeight, track, thumb) => {
    expect(thumbGeometry(scrollTop, scrollHeight, clientHeight, track)).toEqual(thumb);
  });

  it("maps a thumb place back to the scroll position, clamped to the ends", () => {
    expect(scrollForThumb(125, 1000, 500, 500)).toBe(250);
    expect(scrollForThumb(-40, 1000, 500, 500)).toBe(0);
    expect(scrollForThumb(900, 1000, 500, 500)).toBe(500);
    expect(scrollForThumb(100, 400, 500, 500)).toBe(0);
    const scrollTop = scrollForThumb(234, 1_000_000, 500, 500);
    expect(thumbGeometry(scrollTop, 1_000_000, 500, 500)!.top).toBeCloseTo(234);
  });

  it("places a line at the share of the lines before it", () => {
    expect(lineShare(1, 100)).toBe(0);
    expect(lineShare(51, 100)).toBe(0.5);
    expect(lineShare(100, 100)).toBe(0.99);
    expect(lineShare(1, 1)).toBe(0);
    expect(lineShare(500, 100)).toBe(0.99);
  });
});

describe("hanging indent", () => {
  it.each([
    ["no indent", 4, 0],
    ["    four", 4, 4],
    ["\tone tab", 4, 4],
    ["  \tto the stop", 4, 4],
    ["\t\t", 8, 16],
    [" ".repeat(60) + "deep", 4, 40],
    ["\t".repeat(20), 4, 40],
  ])("%j with tab size %d hangs %d columns", (text, tabSize, columns) => {
    expect(leadingColumns(text, tabSize)).toBe(columns);
  });
});
