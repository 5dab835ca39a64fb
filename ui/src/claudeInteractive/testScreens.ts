// Claude's prompt screens as the CLI draws them, for the tests that feed the mirror.
import { MIRROR_COLS } from "./mirror";

export const FRAME = "─".repeat(MIRROR_COLS);

/** Claude's prompt: a rule, the prompt row, a rule, the hints; the cursor back on the prompt row after the draft. */
export function promptScreen(draft = "", dimDraft = false): string {
  const box = dimDraft ? `\x1b[2m${draft}\x1b[22m` : draft;
  return `\x1b[2J\x1b[H╭ Claude Code\r\n\r\n${FRAME}\r\n❯ ${box}\r\n${FRAME}\r\n  ? for shortcuts\x1b[4;${3 + (dimDraft ? 0 : [...draft].length)}H`;
}
