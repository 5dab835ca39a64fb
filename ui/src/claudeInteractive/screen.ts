// Reading Claude Code's screen from a terminal emulator's buffer: where the
// prompt is and what the prompt checks say, the text of the input box, and
// the last rows for a snapshot. Works on any emulator with xterm.js's buffer
// interface (the window's and the headless one).
import { claudePromptState, claudeScreenShowsDialog, isSuggestionPlaceholder, type ClaudePromptState } from "../adapters/claude/claudeTerminal";

export interface ScreenCell {
  getChars(): string;
  getWidth(): number;
  isDim(): number;
}
export interface ScreenLine {
  translateToString(trimRight?: boolean, start?: number, end?: number): string;
  getCell(x: number): ScreenCell | undefined;
  readonly length: number;
}
export interface ScreenSource {
  readonly cols: number;
  readonly rows: number;
  readonly buffer: { readonly active: { readonly cursorX: number; readonly cursorY: number; readonly viewportY: number; getLine(y: number): ScreenLine | undefined } };
}

/** The rows below the prompt row the dialog test reads. */
export const DIALOG_ROWS = 14;

const FRAME_CHARS = "─━";

function visibleRow(term: ScreenSource, row: number): ScreenLine | undefined {
  return term.buffer.active.getLine(term.buffer.active.viewportY + row);
}

export function visibleRows(term: ScreenSource): string[] {
  const rows: string[] = [];
  for (let r = 0; r < term.rows; r++) rows.push(visibleRow(term, r)?.translateToString(true) ?? "");
  return rows;
}

function isRuleRun(text: string, min: number): boolean {
  let run = 0;
  for (const ch of text) {
    if (!FRAME_CHARS.includes(ch)) return false;
    run++;
  }
  return run >= min;
}

/** A rule across the screen, optionally with a label in it. */
export function isFrameLine(row: string, cols: number): boolean {
  const t = row.trim();
  if ([...t].length < cols - 2) return false;
  const m = /^([─━]+)(?: ([^─━]+) ([─━]+))?$/u.exec(t);
  return !!m && isRuleRun(m[1], 8);
}

/** A rule that says how many more lines a list has above or below. */
export function isMoreLine(row: string, cols: number): boolean {
  const t = row.trim();
  if ([...t].length < cols - 2) return false;
  return /^[─━]+ [↑↓] \d+ more [─━]+$/u.test(t);
}

export interface PromptReading {
  checks: ClaudePromptState;
  dialogOnScreen: boolean;
  cursorX: number;
  cursorY: number;
}

/** The prompt checks at the cursor's row and column. */
export function readPrompt(term: ScreenSource): PromptReading {
  const rows = visibleRows(term);
  const cursorX = term.buffer.active.cursorX;
  const cursorY = term.buffer.active.cursorY;
  const line = visibleRow(term, cursorY);
  let afterIsDim = true;
  if (line) {
    for (let x = cursorX; x < term.cols; x++) {
      const cell = line.getCell(x);
      const chars = cell?.getChars() ?? "";
      if (chars.trim() && !cell?.isDim()) {
        afterIsDim = false;
        break;
      }
    }
  }
  const checks = claudePromptState({
    before: line?.translateToString(false, 0, cursorX) ?? "",
    after: line?.translateToString(true, cursorX) ?? "",
    afterIsDim,
    above: rows[cursorY - 1] ?? "",
    below: rows[cursorY + 1] ?? "",
    screen: rows.slice(cursorY, cursorY + DIALOG_ROWS).join("\n"),
  });
  return { checks, dialogOnScreen: claudeScreenShowsDialog(rows.join("\n")), cursorX, cursorY };
}

function cellText(line: ScreenLine, cols: number): string {
  let out = "";
  for (let x = 0; x < cols; x++) {
    const cell = line.getCell(x);
    if (!cell || cell.getWidth() === 0) continue;
    out += cell.isDim() ? " " : cell.getChars() || " ";
  }
  return out.trimEnd();
}

/** The text of Claude's input box: "" when empty, null when it is not found once. */
export function composerText(term: ScreenSource): string | null {
  const rows = visibleRows(term);
  const candidates: number[] = [];
  for (let r = 1; r <= term.rows - 2; r++) {
    const above = rows[r - 1];
    if ((isMoreLine(above, term.cols) && above.includes("↑")) || (/^\s*❯/u.test(rows[r]) && isFrameLine(above, term.cols))) candidates.push(r);
  }
  if (candidates.length !== 1) return null;
  const lines: string[] = [];
  for (let r = candidates[0]; r < term.rows; r++) {
    if (r > candidates[0] && (isFrameLine(rows[r], term.cols) || isMoreLine(rows[r], term.cols))) break;
    const line = visibleRow(term, r);
    lines.push(line ? cellText(line, term.cols) : "");
  }
  const text = lines.join("\n").replace(/^\s*❯ ?/u, "").trim();
  return isSuggestionPlaceholder(text) ? "" : text;
}

/** The visible rows, right-trimmed, without trailing blank rows: the last 18. */
export function screenSnapshotLines(term: ScreenSource): string[] {
  const rows = visibleRows(term);
  while (rows.length && !rows[rows.length - 1].trim()) rows.pop();
  return rows.slice(-18);
}
