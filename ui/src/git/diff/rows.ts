// Rows of the diff viewer: what each file draws, where every row sits, which
// rows the visible window needs, and the hunk a reader is at.

import type { DiffBlock, DiffLine } from "./lineDiff";

export interface DiffFileModel {
  id: string;
  path: string;
  label: string;
  binary?: boolean;
  tooLarge?: boolean;
  emptyMessage?: string;
  additions: number;
  deletions: number;
  blocks: DiffBlock[];
  canStage?: boolean;
  canDiscard?: boolean;
  canStageHunk?: boolean;
}

export type DiffRow =
  | { kind: "header"; fileId: string; height: number }
  | { kind: "notice"; fileId: string; text: string; height: number }
  | { kind: "hunk"; fileId: string; text: string; height: number }
  | { kind: "line"; fileId: string; line: DiffLine; stagePos?: number; height: number }
  | { kind: "gap"; fileId: string; height: number };

export const ROW_HEIGHT = { header: 40, notice: 44, hunk: 28, line: 20, gap: 8 } as const;
export const OVERSCAN_PX = 600;
export const HUNK_MARGIN_PX = 48;

export function fileNotice(file: DiffFileModel): string | null {
  if (file.binary) return "Binary file changed";
  if (file.tooLarge) return "Diff is too large to display";
  if (file.emptyMessage) return file.emptyMessage;
  if (file.blocks.length === 0) return "No textual diff";
  return null;
}

export function hunkHeaderText(lines: readonly DiffLine[]): string {
  let a = 0;
  let b = 0;
  let c = 0;
  let d = 0;
  for (const line of lines) {
    if (line.oldNumber !== null) {
      if (b === 0) a = line.oldNumber;
      b++;
    }
    if (line.newNumber !== null) {
      if (d === 0) c = line.newNumber;
      d++;
    }
  }
  return `@@ -${a},${b} +${c},${d} @@`;
}

/** The body rows of one file (its header and gap are added by the layout). */
export function buildFileRows(file: DiffFileModel): DiffRow[] {
  const notice = fileNotice(file);
  if (notice !== null) return [{ kind: "notice", fileId: file.id, text: notice, height: ROW_HEIGHT.notice }];
  const rows: DiffRow[] = [];
  for (const block of file.blocks) {
    if (block.kind === "fold") continue;
    const changed = block.lines.some((l) => l.kind === "add" || l.kind === "del");
    const parsed = block.lines.some((l) => l.kind === "hunk");
    if (changed && !parsed) rows.push({ kind: "hunk", fileId: file.id, text: hunkHeaderText(block.lines), height: ROW_HEIGHT.hunk });
    for (const line of block.lines) {
      if (line.kind === "hunk") {
        rows.push({ kind: "hunk", fileId: file.id, text: line.text, height: ROW_HEIGHT.hunk });
        continue;
      }
      const row: DiffRow = { kind: "line", fileId: file.id, line, height: ROW_HEIGHT.line };
      if (file.canStageHunk && (line.kind === "add" || line.kind === "del")) row.stagePos = line.pos ?? block.pos;
      rows.push(row);
    }
  }
  return rows;
}

export interface DiffLayout {
  rows: DiffRow[];
  offsets: number[];
  total: number;
  hunks: number[];
  digits: number;
  widest: number;
}

export function layoutRows(
  files: readonly DiffFileModel[],
  bodyOf: (file: DiffFileModel) => DiffRow[],
  expanded: ReadonlySet<string>,
  cards = false,
): DiffLayout {
  const rows: DiffRow[] = [];
  let digits = 3;
  let widest = 40;
  for (const file of files) {
    rows.push({ kind: "header", fileId: file.id, height: ROW_HEIGHT.header });
    if (expanded.has(file.id)) {
      for (const row of bodyOf(file)) {
        rows.push(row);
        if (row.kind === "line") {
          digits = Math.max(digits, String(row.line.oldNumber ?? 0).length, String(row.line.newNumber ?? 0).length);
          widest = Math.max(widest, codeWidth(row.line.text));
        }
      }
    }
    if (cards) rows.push({ kind: "gap", fileId: file.id, height: ROW_HEIGHT.gap });
  }
  const offsets = new Array<number>(rows.length);
  const hunks: number[] = [];
  let y = 0;
  rows.forEach((row, i) => {
    offsets[i] = y;
    y += row.height;
    if (row.kind === "hunk") hunks.push(i);
  });
  return { rows, offsets, total: y, hunks, digits, widest };
}

const WIDE = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\p{Extended_Pictographic}]/u;
const COMBINING = /\p{M}/u;

const PRINTABLE_ASCII = /^[\x20-\x7e]*$/;

export function codeWidth(text: string): number {
  if (PRINTABLE_ASCII.test(text)) return text.length;
  let col = 0;
  for (const ch of text) {
    if (ch === "\t") col = (Math.floor(col / 4) + 1) * 4;
    else if (ch.charCodeAt(0) < 128) col += 1;
    else if (COMBINING.test(ch)) col += 0;
    else col += WIDE.test(ch) ? 2 : 1;
  }
  return col;
}

/** Index of the last offset at or below y (0 when none). */
function lastAtOrAbove(offsets: readonly number[], y: number): number {
  let lo = 0;
  let hi = offsets.length - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid] <= y) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** The index of the row at offset y in the content, or -1 outside every row. */
export function rowAt(layout: DiffLayout, y: number): number {
  if (layout.rows.length === 0 || y < 0 || y >= layout.total) return -1;
  return lastAtOrAbove(layout.offsets, y);
}

/**
 * The line row that takes the keyboard among the drawn rows [start, end): `cursor` while it is
 * drawn, else the first line at or below the window top `top`; -1 when none is drawn.
 */
export function lineTabStop(layout: DiffLayout, start: number, end: number, cursor: number, top: number): number {
  if (cursor >= start && cursor < end && layout.rows[cursor]?.kind === "line") return cursor;
  for (let i = Math.max(start, rowAt(layout, top)); i < end; i++) if (layout.rows[i].kind === "line") return i;
  return -1;
}

/** The nearest line row past `from` in the direction `step`, or `from` when there is none. */
export function nextLine(layout: DiffLayout, from: number, step: 1 | -1): number {
  for (let i = from + step; i >= 0 && i < layout.rows.length; i += step) if (layout.rows[i].kind === "line") return i;
  return from;
}

/** The rows [start, end) to draw for the visible window top..bottom. */
export function visibleRange(layout: DiffLayout, top: number, bottom: number, overscan = OVERSCAN_PX): [number, number] {
  const from = top - overscan;
  const to = bottom + overscan;
  if (layout.rows.length === 0 || to <= 0 || from >= layout.total) return [0, 0];
  const start = lastAtOrAbove(layout.offsets, from);
  let end = lastAtOrAbove(layout.offsets, to);
  if (layout.offsets[end] < to) end++;
  return [start, Math.min(end, layout.rows.length)];
}

/** The index (into layout.hunks) of the hunk at the window top, or -1 without hunks. */
export function currentHunk(layout: DiffLayout, top: number): number {
  if (layout.hunks.length === 0) return -1;
  let lo = 0;
  let hi = layout.hunks.length - 1;
  let current = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (layout.offsets[layout.hunks[mid]] <= top + HUNK_MARGIN_PX) {
      current = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return current;
}

/**
 * Recycled slots for line rows. A row keeps its slot while it is drawn; a row that leaves frees its
 * slot for one that enters, so its elements are reused and the engine updates their text in place
 * instead of building and styling new rows. An entering row takes a freed slot that last showed a row
 * of its own look (`lookOf`) where there is one, which keeps the element's class and children as
 * they are. Slots are added only when none is free.
 */
export class RowSlots {
  private readonly slotOf = new Map<number, number>();
  private readonly rows: number[] = [];
  private readonly looks: string[] = [];

  /** The row index in each slot for the rows `drawn`, -1 where a slot is free. */
  place(drawn: readonly number[], lookOf: (at: number) => string): number[] {
    const keep = new Set(drawn);
    const free = new Map<string, number[]>();
    this.rows.forEach((at, slot) => {
      if (at >= 0 && keep.has(at)) return;
      if (at >= 0) this.slotOf.delete(at);
      this.rows[slot] = -1;
      const look = this.looks[slot];
      const same = free.get(look);
      if (same) same.push(slot);
      else free.set(look, [slot]);
    });
    const take = (look: string): number | undefined => {
      const same = free.get(look);
      if (same?.length) return same.pop();
      for (const other of free.values()) if (other.length) return other.pop();
      return undefined;
    };
    for (const at of drawn) {
      if (this.slotOf.has(at)) continue;
      const look = lookOf(at);
      const slot = take(look) ?? this.rows.length;
      this.rows[slot] = at;
      this.looks[slot] = look;
      this.slotOf.set(at, slot);
    }
    while (this.rows.length > 0 && this.rows[this.rows.length - 1] < 0) {
      this.rows.pop();
      this.looks.pop();
    }
    return [...this.rows];
  }
}

/** What a line row's element shows apart from its text: its kind and whether it can be staged. */
function lineLook(row: DiffRow): string {
  return row.kind === "line" ? `${row.line.kind}${row.stagePos !== undefined ? "+" : ""}` : row.kind;
}

/**
 * How the drawn rows [start, end) are placed in the page. The rows a reader can reach by keyboard
 * (file headers with their buttons, hunk rows, notices, gaps, and the line in the tab order
 * `tabStop`) are `ordered`, in page order, so Tab and the reading order follow the view. Every other
 * line row takes a recycled slot of `slots`: `pooled[slot]` is its row index, or -1 for a free slot.
 */
export function placeRows(layout: DiffLayout, start: number, end: number, tabStop: number, slots: RowSlots): { ordered: number[]; pooled: number[] } {
  const ordered: number[] = [];
  const lines: number[] = [];
  for (let at = start; at < end; at++) (layout.rows[at].kind !== "line" || at === tabStop ? ordered : lines).push(at);
  return { ordered, pooled: slots.place(lines, (at) => lineLook(layout.rows[at])) };
}

export function diffCommentText(path: string, line: DiffLine, comment: string): string | null {
  const body = comment.replace(/\r\n?/g, "\n").trim();
  if (!body) return null;
  const number = line.kind === "del" ? line.oldNumber : line.newNumber;
  const marker = line.kind === "add" ? "+" : line.kind === "del" ? "-" : " ";
  const where = `${path.replace(/`/g, "\\`")}${number !== null ? `:${number}` : ""}`;
  const heading = `Diff comment on \`${where}\`${line.kind === "del" ? " (deleted line)" : ""}:`;
  return [heading, "", `> ${marker}${line.text}`, "", body].join("\n");
}
