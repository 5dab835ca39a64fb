// Reading Claude Code's interactive terminal screen: whether a dialog is open,
// whether the prompt is ready for typing, which texts can be typed in, and
// whether the typed text has shown up on the screen.

const DIALOG_PATTERNS = [
  /enter to (confirm|select)/,
  /esc to (cancel|close|interrupt|exit)/,
  /select (a|the) model/,
  /do you (want|trust)/,
  /trust this/,
  /trust the files/,
  /type to search/,
  /choose the text style/,
  /select login method/,
];

export function claudeScreenShowsDialog(screen: string): boolean {
  const lower = screen.toLowerCase();
  return DIALOG_PATTERNS.some((p) => p.test(lower));
}

export interface ClaudeScreen {
  // The visible rows, top to bottom.
  lines: string[];
  // Cursor position: row into `lines`, column in code points.
  cursorRow: number;
  cursorCol: number;
  // The terminal draws the text after the cursor dimmed (a placeholder).
  dimAfterCursor?: boolean;
}

export interface ClaudePromptState {
  cursorAtPrompt: boolean;
  emptyDraft: boolean;
  frameAbove: boolean;
  frameBelow: boolean;
  dialogFree: boolean;
}

const FRAME = /[─━]{8}/;
const HINT = /^Try\s+(".*"|“.*”)\s*$/;

function nearestNonBlank(lines: string[], from: number, step: number): string | undefined {
  for (let i = from; i >= 0 && i < lines.length; i += step) if (lines[i].trim()) return lines[i];
  return undefined;
}

export function claudePromptState(screen: ClaudeScreen): ClaudePromptState {
  const row = [...(screen.lines[screen.cursorRow] ?? "")];
  const col = Math.max(0, Math.min(screen.cursorCol, row.length));
  const before = row.slice(0, col).join("");
  const after = row.slice(col).join("").trim();
  return {
    cursorAtPrompt: before.includes("❯") && /^[\s❯]*$/.test(before),
    emptyDraft: !after || screen.dimAfterCursor === true || HINT.test(after),
    frameAbove: FRAME.test(nearestNonBlank(screen.lines, screen.cursorRow - 1, -1) ?? ""),
    frameBelow: FRAME.test(nearestNonBlank(screen.lines, screen.cursorRow + 1, 1) ?? ""),
    dialogFree: !claudeScreenShowsDialog(screen.lines.join("\n")),
  };
}

export function claudePromptReady(state: ClaudePromptState): boolean {
  return state.cursorAtPrompt && state.emptyDraft && state.frameAbove && state.frameBelow && state.dialogFree;
}

export const CLAUDE_TYPED_TEXT_LIMIT = 16_384;

// Texts typed into the terminal: anything a slash command or an option could
// mistake for its own, or that carries control characters, goes another way.
export function claudeCanTypeText(text: string): boolean {
  if (!text.trim() || [...text].length > CLAUDE_TYPED_TEXT_LIMIT) return false;
  if (text.startsWith("-") || text.startsWith("/")) return false;
  if (!/\s/.test(text)) return false;
  // eslint-disable-next-line no-control-regex
  return !/[\u0000-\u0009\u000b-\u001f\u007f]/.test(text);
}

// Whether the draft on the screen shows the typed text: an empty draft, a
// placeholder hint, or only the first letter the terminal echoed so far does not.
export function claudeEchoShown(draft: string, typed: string): boolean {
  const shown = draft.replace(/\s+/g, "");
  if (!shown) return false;
  if (HINT.test(draft.trim())) return false;
  const first = /^[\p{L}\p{N}]/u.test(typed) ? [...typed][0] : "";
  return shown !== first;
}
