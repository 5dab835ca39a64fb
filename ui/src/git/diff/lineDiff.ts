// The line diff behind every diff view: two whole texts become unified-diff
// lines grouped into hunks and folds, and one hunk of the working text can be
// applied to the index text for staging.

import { Change, Chunk, type DiffConfig } from "@codemirror/merge";
import { Text } from "@codemirror/state";
import { diffLineCodes, type LineRange } from "./sequenceDiff";

export type DiffLineKind = "context" | "add" | "del" | "hunk";

export interface DiffLine {
  kind: DiffLineKind;
  text: string;
  oldNumber: number | null;
  newNumber: number | null;
  /** Offset in the current text where the change starts (add and del lines). */
  pos?: number;
}

export type DiffBlock = { kind: "fold"; id: string; lines: DiffLine[] } | { kind: "hunk"; lines: DiffLine[]; pos?: number };

export interface UnifiedDiffResult {
  additions: number;
  deletions: number;
  lines: DiffLine[];
  blocks: DiffBlock[];
}

export type LineEnding = "\n" | "\r\n" | "\r";

const LINE_BREAK = /\r+\n|\r|\n/g;

export function normalizeLineEndings(text: string): { text: string; dominant: LineEnding; found: boolean } {
  const counts = new Map<LineEnding, number>();
  const order: LineEnding[] = [];
  const normalized = text.replace(LINE_BREAK, (m) => {
    const kind: LineEnding = m.endsWith("\n") ? (m.startsWith("\r") ? "\r\n" : "\n") : "\r";
    if (!counts.has(kind)) order.push(kind);
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
    return "\n";
  });
  let dominant: LineEnding = "\n";
  let best = 0;
  for (const kind of order) {
    const n = counts.get(kind)!;
    if (n > best) {
      best = n;
      dominant = kind;
    }
  }
  return { text: normalized, dominant, found: order.length > 0 };
}

export function detectLineEnding(text: string): LineEnding | undefined {
  const result = normalizeLineEndings(text);
  return result.found ? result.dominant : undefined;
}

const LINE_SCAN = { scanLimit: 5000, timeout: 200 };

function splitKeepingBreaks(text: string): string[] {
  const parts: string[] = [];
  let start = 0;
  for (;;) {
    const nl = text.indexOf("\n", start);
    if (nl < 0) break;
    parts.push(text.slice(start, nl + 1));
    start = nl + 1;
  }
  if (start < text.length) parts.push(text.slice(start));
  return parts;
}

interface LineChanges {
  /** Changes in line indices of the two texts cut after each line feed. */
  changes: readonly LineRange[];
  offsetsA: number[];
  offsetsB: number[];
}

/** Each distinct line gets a number shared by both texts; the numbers are diffed within the time-out. */
function lineChanges(a: string, b: string): LineChanges {
  const linesA = splitKeepingBreaks(a);
  const linesB = splitKeepingBreaks(b);
  const codes = new Map<string, number>();
  const encode = (lines: string[]) => {
    const out = new Int32Array(lines.length);
    for (let i = 0; i < lines.length; i++) {
      let code = codes.get(lines[i]);
      if (code === undefined) codes.set(lines[i], (code = codes.size));
      out[i] = code;
    }
    return out;
  };
  const codesA = encode(linesA);
  const codesB = encode(linesB);
  const changes = diffLineCodes(codesA, codesB, codes.size, Date.now() + LINE_SCAN.timeout);
  return { changes, offsetsA: prefixSums(linesA), offsetsB: prefixSums(linesB) };
}

/** Diffs two texts line by line, as changes in character offsets (the merge view's override). */
export function lineDiff(a: string, b: string): readonly Change[] {
  const { changes, offsetsA, offsetsB } = lineChanges(a, b);
  return changes.map((c) => new Change(offsetsA[c.fromA], offsetsA[c.toA], offsetsB[c.fromB], offsetsB[c.toB]));
}

function prefixSums(lines: string[]): number[] {
  const sums = new Array<number>(lines.length + 1);
  sums[0] = 0;
  for (let i = 0; i < lines.length; i++) sums[i + 1] = sums[i] + lines[i].length;
  return sums;
}

export const lineDiffSettings: DiffConfig = { ...LINE_SCAN, override: lineDiff };
export const gutterDiffSettings: DiffConfig = { scanLimit: 5000, timeout: 100 };

export function textOf(normalized: string): Text {
  return Text.of(normalized.split("\n"));
}

/** The line numbers (1-based, inclusive) a chunk covers in one document; empty when from === to. */
function chunkLines(doc: Text, from: number, to: number): [number, number] {
  if (to <= from) {
    const line = from >= doc.length + 1 ? doc.lines + 1 : doc.lineAt(from).number;
    return [line, line - 1];
  }
  return [doc.lineAt(from).number, doc.lineAt(Math.min(to - 1, doc.length)).number];
}

/** A whole-line change: 1-based first lines and line counts on both sides, and where it starts in the current text. */
interface LineChunk {
  fromLineA: number;
  countA: number;
  fromLineB: number;
  countB: number;
  pos: number;
}

function lineChunks(textA: string, textB: string): LineChunk[] {
  if (textA === textB) return [];
  const found = lineChanges(textA, textB);
  return found.changes.map((c) => ({ fromLineA: c.fromA + 1, countA: c.toA - c.fromA, fromLineB: c.fromB + 1, countB: c.toB - c.fromB, pos: found.offsetsB[c.fromB] }));
}

/** Normalised line endings; a text without carriage returns is already normal. */
const normalText = (text: string) => (text.includes("\r") ? normalizeLineEndings(text).text : text);

export function computeUnifiedDiff(original: string, current: string, context = 3): UnifiedDiffResult {
  const textA = normalText(original);
  const textB = normalText(current);
  const a = textA.split("\n");
  const b = textB.split("\n");
  const lines: DiffLine[] = [];
  let lineA = 1;
  let lineB = 1;
  const contextUntil = (endB: number) => {
    for (; lineB <= endB; lineB++, lineA++) lines.push({ kind: "context", text: b[lineB - 1], oldNumber: lineA, newNumber: lineB });
  };
  for (const chunk of lineChunks(textA, textB)) {
    contextUntil(chunk.fromLineB - 1);
    for (let n = chunk.fromLineA; n < chunk.fromLineA + chunk.countA; n++) lines.push({ kind: "del", text: a[n - 1], oldNumber: n, newNumber: null, pos: chunk.pos });
    for (let n = chunk.fromLineB; n < chunk.fromLineB + chunk.countB; n++) lines.push({ kind: "add", text: b[n - 1], oldNumber: null, newNumber: n, pos: chunk.pos });
    lineA = chunk.fromLineA + chunk.countA;
    lineB = chunk.fromLineB + chunk.countB;
  }
  contextUntil(b.length);
  // The empty piece after a final line feed (or of an empty text) is no line
  // of the file: drawn, it would count in the hunk header as git never does.
  const ended = (t: string) => t === "" || t.endsWith("\n");
  if (ended(textA) && ended(textB) && lines.at(-1)?.kind === "context" && lines.at(-1)!.text === "") lines.pop();
  let additions = 0;
  let deletions = 0;
  for (const line of lines) {
    if (line.kind === "add") additions++;
    else if (line.kind === "del") deletions++;
  }
  return { additions, deletions, lines, blocks: buildDiffBlocks(lines, context) };
}

export function buildDiffBlocks(linesIn: readonly DiffLine[], context = 3): DiffBlock[] {
  const lines = linesIn.slice();
  const marked = new Uint8Array(lines.length);
  for (let i = 0; i < lines.length; i++) {
    const kind = lines[i].kind;
    if (kind !== "add" && kind !== "del") continue;
    marked[i] = 1;
    if (context <= 0) continue;
    for (let j = Math.max(0, i - context); j <= Math.min(lines.length - 1, i + context); j++) {
      if (lines[j].kind === "context") marked[j] = 1;
    }
  }
  const blocks: DiffBlock[] = [];
  let folds = 0;
  let i = 0;
  while (i < lines.length) {
    const isFold = !marked[i] && lines[i].kind === "context";
    let j = i;
    while (j < lines.length && (!marked[j] && lines[j].kind === "context") === isFold) j++;
    const run = lines.slice(i, j);
    if (isFold) blocks.push({ kind: "fold", id: `fold-${folds++}`, lines: run });
    else {
      const withPos = run.find((l) => l.pos !== undefined);
      blocks.push(withPos ? { kind: "hunk", lines: run, pos: withPos.pos } : { kind: "hunk", lines: run });
    }
    i = j;
  }
  return blocks;
}

export interface Selection {
  from: number;
  to: number;
}

/** One hunk's two ranges: its part of the original (A) and of the current text (B). */
export interface HunkRanges {
  oldFrom: number;
  oldTo: number;
  newFrom: number;
  newTo: number;
}

/**
 * The hunk at `position` of B among the chunks of A against B, narrowed to the
 * selected lines of B when a selection is given; null when no hunk lies there.
 */
export function hunkAt(a: Text, b: Text, chunks: readonly Chunk[], position: number, selection: Selection | null = null): HunkRanges | null {
  const pos = Math.max(0, Math.min(position, b.length));
  let chunk = chunks.find((c) => c.fromB <= pos && pos <= c.endB);
  if (!chunk && b.length === 0) chunk = chunks[0];
  if (!chunk) {
    const line = b.lineAt(pos);
    chunk = chunks.find((c) => c.fromB === c.toB && c.fromB >= line.from && c.fromB <= line.to + 1);
  }
  if (!chunk) return null;
  const ranges = { oldFrom: chunk.fromA, oldTo: chunk.toA, newFrom: chunk.fromB, newTo: chunk.toB };
  if (selection && selection.to > selection.from && chunk.toB > chunk.fromB) {
    const selFirst = b.lineAt(selection.from).number;
    let selLast = b.lineAt(selection.to).number;
    if (b.line(selLast).from === selection.to && selLast > selFirst) selLast--;
    const [insFirst, insLast] = chunkLines(b, chunk.fromB, chunk.toB);
    const first = Math.max(selFirst, insFirst);
    const last = Math.min(selLast, insLast);
    if (first <= last && !(first === insFirst && last === insLast)) {
      ranges.newFrom = b.line(first).from;
      ranges.newTo = Math.min(b.line(last).to + 1, b.length + 1);
      const [delFirst, delLast] = chunkLines(a, chunk.fromA, chunk.toA);
      if (delLast - delFirst === insLast - insFirst) {
        ranges.oldFrom = a.line(delFirst + (first - insFirst)).from;
        ranges.oldTo = Math.min(a.line(delFirst + (last - insFirst)).to + 1, a.length + 1);
      }
    }
  }
  return ranges;
}

/**
 * The text that replaces `target`'s part [from, to) with `source`'s part
 * [sourceFrom, sourceTo): the source part without its last line break, plus a
 * line feed when that part is not empty and the target part ends inside the target.
 */
export function hunkReplacement(targetLength: number, to: number, source: string, sourceFrom: number, sourceTo: number): string {
  let replacement = source.slice(sourceFrom, Math.min(sourceTo, source.length));
  if (sourceTo > sourceFrom) {
    if (replacement.endsWith("\n")) replacement = replacement.slice(0, -1);
    if (to <= targetLength) replacement += "\n";
  }
  return replacement;
}

/**
 * The index text with the one hunk at `position` of the working text applied
 * (narrowed to the selected lines when given), or null when no hunk lies there.
 */
export function stagedContentsForHunk(
  original: string,
  current: string,
  position: number,
  selection: Selection | null = null,
  settings: DiffConfig = gutterDiffSettings,
): string | null {
  const ending = detectLineEnding(original) ?? detectLineEnding(current) ?? "\n";
  const a = textOf(normalizeLineEndings(original).text);
  const b = textOf(normalizeLineEndings(current).text);
  const hunk = hunkAt(a, b, Chunk.build(a, b, settings), position, selection);
  if (!hunk) return null;
  const docA = a.toString();
  const replacement = hunkReplacement(docA.length, hunk.oldTo, b.toString(), hunk.newFrom, hunk.newTo);
  const staged = docA.slice(0, hunk.oldFrom) + replacement + docA.slice(Math.min(hunk.oldTo, docA.length));
  return ending === "\n" ? staged : staged.replace(/\n/g, ending);
}
