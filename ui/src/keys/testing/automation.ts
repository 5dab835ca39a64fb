// What the page offers WebDriver automation of the shortcut table: saving
// and reading overrides as the Keybindings page does. Loaded only into a page
// that automation controls.
import { loadOverrides, saveOverride, shortcutLabel } from "..";

export function exposeKeysToAutomation(): void {
  (window as unknown as { __orvexKeys?: object }).__orvexKeys = { saveOverride, loadOverrides, shortcutLabel };
}
