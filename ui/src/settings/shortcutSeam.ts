// Where the settings pages meet the keyboard-shortcut table: the display text
// of a stored accelerator.

import { isMac } from "../lib/platform";

const MODS: Record<string, string> = isMac
  ? { Command: "⌘", Control: "⌃", Option: "⌥", Shift: "⇧" }
  : { Command: "Win+", Control: "Ctrl+", Option: "Alt+", Shift: "Shift+" };

/** "Control+Shift+Space" as the user reads it ("Ctrl+Shift+Space"). */
export function acceleratorDisplay(accelerator: string): string {
  const parts = accelerator.split("+");
  const key = parts.pop() ?? "";
  const keyText = /^Key[A-Z]$/.test(key) ? key.slice(3) : /^Digit[0-9]$/.test(key) ? key.slice(5) : key;
  return parts.map((m) => MODS[m] ?? "").join("") + keyText;
}
