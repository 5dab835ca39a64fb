// Reading Claude Code's interactive terminal screen: whether a dialog is open,
// whether the prompt is ready for typing, which texts can be typed in, and
// whether the typed text has shown up on the screen.

const DIALOG =
  /enter to (?:confirm|select)|esc to (?:cancel|close|interrupt|exit)|select (?:a |the )?model|do you (?:want|trust)|trust this|trust the files|type to search|choose the text style|select login method/i;

export function claudeScreenShowsDialog(screen: string): boolean {
  return DIALOG.test(screen);
}

/** Claude's greyed suggestion in an empty input box: Try "…". */
export function isSuggestionPlaceholder(text: string): boolean {
  return /^Try\s+["“][^\n\r]*["”]\s*$/u.test(text.trim());
}

/** What the prompt checks read of the screen around the prompt position. */
export interface ClaudePromptRows {
  /** The prompt row's text before the prompt column. */
  before: string;
  /** The rest of the prompt row. */
  after: string;
  /** Every visible character of that rest is dim. */
  afterIsDim: boolean;
  /** The rows directly above and below the prompt row. */
  above: string;
  below: string;
  /** The screen text from the prompt row down. */
  screen: string;
}

export interface ClaudePromptState {
  cursorAtPrompt: boolean;
  emptyDraft: boolean;
  frameAbove: boolean;
  frameBelow: boolean;
  dialogFree: boolean;
}

const FRAME = /[─━]{8}/;

export function claudePromptState(rows: ClaudePromptRows): ClaudePromptState {
  const after = rows.after.trim();
  return {
    cursorAtPrompt: /^\s*❯\s*$/u.test(rows.before),
    emptyDraft: !after || rows.afterIsDim || isSuggestionPlaceholder(after),
    frameAbove: FRAME.test(rows.above),
    frameBelow: FRAME.test(rows.below),
    dialogFree: !claudeScreenShowsDialog(rows.screen),
  };
}

export function claudePromptReady(state: ClaudePromptState): boolean {
  return state.cursorAtPrompt && state.emptyDraft && state.frameAbove && state.frameBelow && state.dialogFree;
}

/** At most this many UTF-16 units go to the CLI on its command line. */
export const CLAUDE_TYPED_TEXT_LIMIT = 16_384;

// Texts given to the CLI at launch: anything a slash command or an option could
// mistake for its own, or that carries control characters, goes another way.
export function claudeCanTypeText(text: string): boolean {
  const trimmed = text.trim();
  if (!trimmed || text.length > CLAUDE_TYPED_TEXT_LIMIT) return false;
  if (trimmed.startsWith("-") || trimmed.startsWith("/")) return false;
  if (!/\s/u.test(trimmed)) return false;
  // eslint-disable-next-line no-control-regex
  return !/[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/u.test(text);
}

const ALNUM = /[\p{Alphabetic}\p{N}]/u;

/** The first letter or number of a text, anywhere in it. */
export function firstAlphanumeric(text: string): string | undefined {
  return ALNUM.exec(text)?.[0];
}

// Whether the input box shows the sent text: an empty box, a placeholder hint,
// or only the message's first letter the terminal echoed so far does not.
export function claudeEchoShown(draft: string, typed: string): boolean {
  const shown = draft.replace(/\s+/gu, "");
  if (!shown || isSuggestionPlaceholder(draft)) return false;
  if (typed.trim() === "/compact") return true;
  const first = firstAlphanumeric(typed);
  return !(first !== undefined && shown === first && typed.replace(/\s+/gu, "") !== first);
}
