import { describe, expect, it } from "vitest";
import { buildDiffBlocks, computeUnifiedDiff, detectLineEnding, lineDiff, stagedContentsForHunk } from "./lineDiff";

const numbered = (n: number, change: Record<number, string> = {}) =>
  Array.from({ length: n }, (_, i) => change[i + 1] ?? `line ${i + 1}`).join("\n");

function hunkHeader(lines: { oldNumber: number | null; newNumber: number | null }[]) {
  const olds = lines.filter((l) => l.oldNumber !== null);
  const news = lines.filter((l) => l.newNumber !== null);
  return `@@ -${olds[0]?.oldNumber ?? 0},${olds.length} +${news[0]?.newNumber ?? 0},${news.length} @@`;
}

describe("computeUnifiedDiff", () => {
  it("gives one hunk with three lines of context and folds around it", () => {
    const result = computeUnifiedDiff(numbered(100), numbered(100, { 50: "changed" }));
    expect([result.additions, result.deletions]).toEqual([1, 1]);
    expect(result.blocks.map((b) => b.kind)).toEqual(["fold", "hunk", "fold"]);
    const hunk = result.blocks[1];
    expect(hunkHeader(hunk.lines)).toBe("@@ -47,7 +47,7 @@");
    expect(result.blocks[0].lines.length).toBe(46);
    expect(result.blocks[2].lines.at(-1)?.newNumber).toBe(100);
  });

  it.each([
    ["", "a\nb\n", "@@ -0,0 +1,2 @@"],
    ["a\nb\n", "", "@@ -1,2 +0,0 @@"],
    ["a\n", "a\nb\n", "@@ -1,1 +1,2 @@"],
    ["a", "a\nb", "@@ -1,1 +1,2 @@"],
  ])("counts no line after a final line feed: %j to %j is %s", (a, b, header) => {
    const result = computeUnifiedDiff(a, b);
    expect(result.lines.every((l) => l.text !== "" || l.kind !== "context")).toBe(true);
    expect(hunkHeader(result.blocks.find((x) => x.kind === "hunk")!.lines)).toBe(header);
  });

  it.each([
    [6, ["fold", "hunk", "fold"]],
    [7, ["fold", "hunk", "fold", "hunk", "fold"]],
  ])("changes %i context lines apart", (gap, kinds) => {
    const second = 20 + gap + 1;
    const result = computeUnifiedDiff(numbered(60), numbered(60, { 20: "x", [second]: "y" }));
    expect(result.blocks.map((b) => b.kind)).toEqual(kinds);
    if (gap === 7) expect(result.blocks[2].lines.length).toBe(1);
  });

  it("sees no change in line endings alone, and none between equal texts", () => {
    expect(computeUnifiedDiff("a\r\nb\r\nc\r\n", "a\nb\nc\n").additions).toBe(0);
    const same = computeUnifiedDiff("a\nb", "a\nb");
    expect(same.lines.every((l) => l.kind === "context")).toBe(true);
  });

  it("stays a line diff past 63,488 distinct lines (line numbers are no string of code units)", () => {
    const many = Array.from({ length: 64000 }, (_, i) => `l${i}`).join("\n");
    const result = computeUnifiedDiff(many, many.replace("l31999\n", "lX\n"));
    expect([result.additions, result.deletions]).toEqual([1, 1]);
    expect(result.lines.filter((l) => l.kind !== "context").map((l) => [l.kind, l.text, l.oldNumber ?? l.newNumber])).toEqual([
      ["del", "l31999", 32000],
      ["add", "lX", 32000],
    ]);
    expect(lineDiff("a\nb\n", "a\nc\n").map((c) => [c.fromA, c.toA, c.fromB, c.toB])).toEqual([[2, 4, 2, 4]]);
  });

  it("keeps hunk lines out of context when regrouping parsed lines", () => {
    const blocks = buildDiffBlocks([
      { kind: "hunk", text: "@@ -1 +1 @@", oldNumber: null, newNumber: null },
      { kind: "del", text: "a", oldNumber: 1, newNumber: null, pos: 0 },
      { kind: "add", text: "b", oldNumber: null, newNumber: 1, pos: 0 },
    ]);
    expect(blocks).toHaveLength(1);
    expect(blocks[0].kind === "hunk" && blocks[0].pos).toBe(0);
  });

  it("detects the dominant line ending, the first seen winning a tie", () => {
    expect(detectLineEnding("a\r\nb\nc\r\n")).toBe("\r\n");
    expect(detectLineEnding("a\nb\r\n")).toBe("\n");
    expect(detectLineEnding("abc")).toBeUndefined();
  });
});

describe("the line diff against the longest common subsequence", () => {
  // A seeded generator: the same cases on every run.
  function random(seed: number) {
    return () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  }
  /** The length of the longest common subsequence, by the textbook table. */
  function lcs(a: string[], b: string[]): number {
    const row = new Array<number>(b.length + 1).fill(0);
    for (let i = 1; i <= a.length; i++) {
      let diag = 0;
      for (let j = 1; j <= b.length; j++) {
        const up = row[j];
        row[j] = a[i - 1] === b[j - 1] ? diag + 1 : Math.max(row[j], row[j - 1]);
        diag = up;
      }
    }
    return row[b.length];
  }

  it("is a shortest edit that rebuilds the new text from the old, on 300 random pairs", () => {
    const next = random(7);
    const pick = (n: number) => Math.floor(next() * n);
    for (let round = 0; round < 300; round++) {
      const alphabet = 2 + pick(8);
      const a = Array.from({ length: pick(40) }, () => `w${pick(alphabet)}`);
      const b = a.filter(() => next() > 0.2).flatMap((w) => (next() < 0.15 ? [w, `w${pick(alphabet)}`] : [w]));
      const result = computeUnifiedDiff(a.map((l) => l + "\n").join(""), b.map((l) => l + "\n").join(""));
      expect(result.lines.filter((l) => l.kind !== "del").map((l) => l.text)).toEqual(b);
      expect(result.lines.filter((l) => l.kind !== "add").map((l) => l.text)).toEqual(a);
      expect(result.additions + result.deletions).toBe(a.length + b.length - 2 * lcs(a, b));
    }
  });
});

describe("stagedContentsForHunk", () => {
  const index = numbered(30) + "\n";
  const work = numbered(30, { 3: "first", 25: "second" }) + "\n";
  const posOf = (text: string, needle: string) => text.indexOf(needle);

  it.each([
    ["the second of two hunks alone", index, work, posOf(work, "second"), numbered(30, { 25: "second" }) + "\n"],
    ["a delete-only hunk", "a\nb\nc\nd\n", "a\nd\n", 2, "a\nd\n"],
    ["with CRLF kept", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\nD\r\n", 2, "a\r\nB\r\nc\r\n"],
    ["an insertion at the end", "a\n", "a\nb\n", 2, "a\nb\n"],
  ])("stages %s", (_name, original, current, pos, expected) => {
    expect(stagedContentsForHunk(original, current, pos as number)).toBe(expected);
  });

  it("stages two of three replaced lines in place, and two of three inserted ones", () => {
    const current = "x\nA\nB\nC\ny\n";
    const from = current.indexOf("A");
    const to = current.indexOf("C");
    expect(stagedContentsForHunk("x\na\nb\nc\ny\n", current, from, { from, to })).toBe("x\nA\nB\nc\ny\n");
    expect(stagedContentsForHunk("x\ny\n", current, from, { from, to })).toBe("x\nA\nB\ny\n");
  });

  it("stages nothing where no hunk lies", () => {
    expect(stagedContentsForHunk(index, work, posOf(work, "line 12"))).toBeNull();
  });
});
