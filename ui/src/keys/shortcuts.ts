// The workspace window's keyboard shortcuts: the named table with its default
// keys, the canonical form every combination is stored and compared in, the
// user's overrides (rebinding or disabling a command) and the questions views
// ask so that a rebinding applies everywhere.

import { altModText, isMac, primaryModText, shiftModText } from "../lib/platform";
import { decodeJson } from "../lib/preferences/store";
import { isShortcutKeyCode, prefs, SHORTCUT_MODIFIERS, setShortcutNormaliser, type ShortcutSaveResult } from "../lib/preferences";

export interface ShortcutRow {
  command: string;
  /** Display text of the default combination. */
  keys: string;
  /** Where the shortcut applies. */
  when: string;
  /** True for a shortcut that cannot be rebound. */
  fixed: boolean;
}

export const QUICK_COMPOSER_COMMAND = "App: Quick Composer";
export const SHARE_BAR_COMMAND = "App: Share Bar";
export const ACTIVATE_TAB_COMMAND = "Tab: Activate 1–8";
const NAVIGATION_WHEN = "!overlay && (!textFocus || emptyComposer)";

const P = primaryModText;
const A = altModText;
const S = shiftModText;
/** The tab-cycling rows use the Control key on every system. */
const C = isMac ? "⌃" : "Ctrl+";

type RowSpec = [command: string, keys: string, when: string, fixed?: boolean];

const ROWS: readonly RowSpec[] = [
  ["App: Settings", `${P},`, "Always"],
  ["App: Search", `${P}K`, "Always"],
  ["App: Go to File", `${P}P`, "Always"],
  ["App: Command Palette", `${P}${S}P`, "Always"],
  ["App: Find in Files", `${P}${S}F`, "Always"],
  ["App: Open Project", `${P}O`, "Always"],
  ["App: New Window", `${P}${S}N`, "Always"],
  [QUICK_COMPOSER_COMMAND, `${P}${S}Space`, "Anywhere"],
  [SHARE_BAR_COMMAND, `${P}${A}H`, "Anywhere"],
  ["App: Toggle Sidebar", `${P}B`, "Always"],
  ["App: Toggle Session Sidebar", `${P}${S}B`, "Always"],
  ["App: Switch Model", `${P}.`, "Always"],
  ["App: Toggle Focus", `${P}${S}E`, "Always"],
  ["App: Zen Mode", `${P}${A}Z`, "Always"],
  ["App: Toggle Session Panel", `${P}${S}O`, "Chat open"],
  ["App: Toggle Browser Panel", `${P}${S}U`, "Chat open"],
  ["App: Toggle Orvo", `${P}I`, "Project with a orvo"],
  ["Composer: Toggle Workspace", `${P}${S}G`, "Draft session composer"],
  ["Composer: Improve Prompt", `${P}${A}I`, "Composer"],
  ["View: Reload", `${P}${S}R`, "Always"],
  ["View: Toggle Performance Overlay", `${P}${A}${S}P`, "Always"],
  ["View: Toggle Menu Bar", `${A}O`, "Always"],
  ["View: Zoom In", `${P}+`, "Always"],
  ["View: Zoom Out", `${P}-`, "Always"],
  ["View: Reset Zoom", `${P}0`, "Always"],
  ["Tab: New", `${P}T`, "Always"],
  ["Tab: Close Others", `${P}${A}T`, "Always"],
  ["Tab: Close All", `${P}${S}W`, "Always"],
  ["Tab: Next", `${P}${S}]`, "Always"],
  ["Tab: Previous", `${P}${S}[`, "Always"],
  ["Tab: Cycle Next", `${C}Tab`, "Always"],
  ["Tab: Cycle Previous", `${C}${S}Tab`, "Always"],
  ["Tab: Back", `${P}[`, "Always"],
  ["Tab: Forward", `${P}]`, "Always"],
  [ACTIVATE_TAB_COMMAND, `${P}1 to ${P}8`, "Always"],
  ["Tab: Activate Last", `${P}9`, "Always"],
  ["Session: Archive", `${P}${S}A`, "sessionFocus && !overlay"],
  ["Session: Stop", "Esc", "sessionBusy && !terminalFocus", true],
  ["Session: Previous", `${P}${S}↑`, NAVIGATION_WHEN],
  ["Session: Next", `${P}${S}↓`, NAVIGATION_WHEN],
  ["Session: Previous in Current Tab", `${P}↑`, NAVIGATION_WHEN],
  ["Session: Next in Current Tab", `${P}↓`, NAVIGATION_WHEN],
  ["Project: Previous", `${P}${S}←`, NAVIGATION_WHEN],
  ["Project: Next", `${P}${S}→`, NAVIGATION_WHEN],
  ["Pane: Close", `${P}W`, "Always"],
  ["Pane: Split Right", `${P}D`, "!editorFocus"],
  ["Pane: Split Down", `${P}${S}D`, "!editorFocus"],
  ["Pane: Focus Left", `${P}${A}←`, "Always"],
  ["Pane: Focus Right", `${P}${A}→`, "Always"],
  ["Pane: Focus Up", `${P}${A}↑`, "Always"],
  ["Pane: Focus Down", `${P}${A}↓`, "Always"],
  ["Terminal: New", `${P}\``, "Always"],
  ["Terminal: New Tab", `${P}${S}\``, "Always"],
  ["Terminal: Toggle Dock", `${P}J`, "Always"],
  ["Editor: Find", `${P}F`, "editorFocus"],
  ["Editor: Replace", `${P}${A}F`, "editorFocus"],
];

/** The shortcut table in its order: every row of this system. */
export const SHORTCUT_TABLE: readonly ShortcutRow[] = ROWS.filter(([command]) => !(isMac && (command === SHARE_BAR_COMMAND || command === "View: Toggle Menu Bar"))).map(
  ([command, keys, when, fixed]) => ({ command, keys, when, fixed: fixed === true }),
);

const ROW_BY_COMMAND = new Map(SHORTCUT_TABLE.map((row) => [row.command, row]));

export function isRebindable(command: string): boolean {
  const row = ROW_BY_COMMAND.get(command);
  return !!row && !row.fixed;
}

// ---- canonical form ---------------------------------------------------------------

type Modifier = (typeof SHORTCUT_MODIFIERS)[number];

/** The canonical form of a combination text, or null when it is not a valid shortcut. */
export function normalizeShortcut(text: unknown): string | null {
  if (typeof text !== "string" || text === "") return null;
  const parts = text.split("+");
  const key = parts.pop()!;
  if (!isShortcutKeyCode(key) || parts.length < 1 || parts.length > 4) return null;
  const held = new Set(parts);
  if (held.size !== parts.length || !parts.every((p) => (SHORTCUT_MODIFIERS as readonly string[]).includes(p))) return null;
  if (!held.has("Command") && !held.has("Control") && !held.has("Option")) return null;
  return [...SHORTCUT_MODIFIERS.filter((m) => held.has(m)), key].join("+");
}

export interface KeyLike {
  code?: string;
  key?: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
  isComposing?: boolean;
  repeat?: boolean;
}

/** The canonical form of a key event: only for a known physical key with Meta, Ctrl or Alt held. */
export function eventShortcut(e: KeyLike): string | null {
  if (!e.code || !isShortcutKeyCode(e.code) || !(e.metaKey || e.ctrlKey || e.altKey)) return null;
  const mods: Modifier[] = [];
  if (e.metaKey) mods.push("Command");
  if (e.ctrlKey) mods.push("Control");
  if (e.altKey) mods.push("Option");
  if (e.shiftKey) mods.push("Shift");
  return [...mods, e.code].join("+");
}

const KEY_TEXT: Record<string, string> = {
  Space: "Space", Backquote: "`", Backslash: "\\", BracketLeft: "[", BracketRight: "]", Comma: ",", Equal: "=", Minus: "-",
  Period: ".", Quote: "'", Semicolon: ";", Slash: "/", ArrowUp: "↑", ArrowDown: "↓", ArrowLeft: "←", ArrowRight: "→",
  Enter: "Return", NumpadEnter: "Return", Tab: "Tab", Backspace: "Delete", Delete: "Delete Forward", Home: "Home", End: "End",
  PageUp: "Page Up", PageDown: "Page Down",
};

const MOD_TEXT: Record<Modifier, string> = isMac
  ? { Command: "⌘", Control: "⌃", Option: "⌥", Shift: "⇧" }
  : { Command: "Win+", Control: "Ctrl+", Option: "Alt+", Shift: "Shift+" };

function keyText(code: string): string {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  return KEY_TEXT[code] ?? code;
}

/** The display text of a canonical combination ("Ctrl+Shift+Y"). */
export function displayShortcut(canonical: string): string {
  const parts = canonical.split("+");
  const key = parts.pop()!;
  return parts.map((m) => MOD_TEXT[m as Modifier] ?? "").join("") + keyText(key);
}

/** The accessible shortcut text of a canonical combination ("Control+Shift+Y"). */
export function ariaShortcut(canonical: string): string {
  return canonical
    .split("+")
    .map((part) => (part === "Command" ? "Meta" : part === "Option" ? "Alt" : part.replace(/^(Key|Digit)(?=.)/, "")))
    .join("+");
}

const KEY_CODE_OF: Record<string, string> = {
  Space: "Space", Enter: "Enter", Tab: "Tab", "`": "Backquote", "[": "BracketLeft", "]": "BracketRight", ",": "Comma", ".": "Period",
  "+": "Equal", "-": "Minus", "\\": "Backslash", "↑": "ArrowUp", "↓": "ArrowDown", "←": "ArrowLeft", "→": "ArrowRight",
};

/** Reads one default display text back into its canonical combination. */
function readDisplay(text: string): string | null {
  const mods: Modifier[] = [];
  let rest = text;
  const take = (prefix: string, mod: Modifier) => {
    if (rest.startsWith(prefix) && rest.length > prefix.length) {
      rest = rest.slice(prefix.length);
      mods.push(mod);
    }
  };
  if (isMac) {
    take("⌘", "Command");
    take("⌃", "Control");
    take("⌥", "Option");
    take("⇧", "Shift");
  } else {
    take("Ctrl+", "Control");
    take("Alt+", "Option");
    take("Shift+", "Shift");
  }
  let code: string | undefined;
  if (/^[A-Za-z]$/.test(rest)) code = `Key${rest.toUpperCase()}`;
  else if (/^[0-9]$/.test(rest)) code = `Digit${rest}`;
  else if (/^F([1-9]|1[0-9]|2[0-4])$/.test(rest)) code = rest;
  else code = KEY_CODE_OF[rest];
  return code ? normalizeShortcut([...mods, code].join("+")) : null;
}

/** The canonical default combinations of a row (none for unknown commands or unreadable keys). */
export function defaultShortcutsOf(command: string): string[] {
  const row = ROW_BY_COMMAND.get(command);
  if (!row) return [];
  if (command === QUICK_COMPOSER_COMMAND) return [prefs.quickComposerShortcut.load()];
  if (command === SHARE_BAR_COMMAND) return [prefs.shareBarShortcut.load()];
  if (command === ACTIVATE_TAB_COMMAND) {
    const first = readDisplay(`${P}1`);
    return first ? Array.from({ length: 8 }, (_, i) => first.replace(/Digit1$/, `Digit${i + 1}`)) : [];
  }
  const one = readDisplay(row.keys);
  return one ? [one] : [];
}

// ---- overrides --------------------------------------------------------------------

export type ShortcutOverride = { shortcut: string } | { disabled: true };
export type ShortcutOverrides = Record<string, ShortcutOverride>;

export const OVERRIDES_KEY = "orvex.keybindingOverrides";
export const KEYBINDINGS_CHANGE_EVENT = "orvex:keybindings-change";
export const COULD_NOT_SAVE = "Could not save shortcuts";
export const INVALID_SHORTCUT = "That combination is not a valid shortcut";
export const ACTIVATE_NEEDS_DIGIT = `${ACTIVATE_TAB_COMMAND} needs a number key from 1 to 8`;

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function parseOverrides(raw: string | null): ShortcutOverrides {
  const value = decodeJson(raw);
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const out: ShortcutOverrides = {};
  for (const [command, entry] of Object.entries(value as Record<string, unknown>)) {
    if (!isRebindable(command) || !entry || typeof entry !== "object" || Array.isArray(entry)) continue;
    const e = entry as { shortcut?: unknown; disabled?: unknown };
    const shortcut = normalizeShortcut(e.shortcut);
    if (shortcut) out[command] = { shortcut };
    else if (e.disabled === true) out[command] = { disabled: true };
  }
  return out;
}

let cache: { store: Storage | null; raw: string | null; map: ShortcutOverrides } | null = null;

/** The parsed overrides, re-read only when the stored text (or the store) changed. */
function currentOverrides(): ShortcutOverrides {
  const store = storage();
  let raw: string | null = null;
  try {
    raw = store?.getItem(OVERRIDES_KEY) ?? null;
  } catch {
    raw = null;
  }
  if (!cache || cache.store !== store || cache.raw !== raw) cache = { store, raw, map: parseOverrides(raw) };
  return cache.map;
}

/** A copy of the override map (empty on any storage error). */
export function loadOverrides(): ShortcutOverrides {
  return { ...currentOverrides() };
}

const overrideShortcut = (command: string): string | null => {
  const o = currentOverrides()[command];
  return o && "shortcut" in o ? o.shortcut : null;
};
export const isDisabled = (command: string): boolean => {
  const o = currentOverrides()[command];
  return !!o && "disabled" in o;
};
export const hasOverride = (command: string): boolean => command in currentOverrides();

/** Every combination's owner: the defaults, then the override shortcuts replacing them. */
export function shortcutOwners(): Map<string, string> {
  const owners = new Map<string, string>();
  for (const row of SHORTCUT_TABLE) for (const s of defaultShortcutsOf(row.command)) owners.set(s, row.command);
  for (const [command, o] of Object.entries(currentOverrides())) if ("shortcut" in o) owners.set(o.shortcut, command);
  return owners;
}

export function validateShortcut(command: string, text: string): ShortcutSaveResult {
  const canonical = normalizeShortcut(text);
  if (!canonical) return { ok: false, error: INVALID_SHORTCUT };
  if (command === ACTIVATE_TAB_COMMAND && !/\+Digit[1-8]$/.test(canonical)) return { ok: false, error: ACTIVATE_NEEDS_DIGIT };
  return { ok: true, value: canonical };
}

export function checkShortcut(command: string, text: string): ShortcutSaveResult {
  const valid = validateShortcut(command, text);
  if (!valid.ok) return valid;
  const owner = shortcutOwners().get(valid.value);
  if (owner && owner !== command) return { ok: false, error: `Already used by ${owner}` };
  return valid;
}

export type OverrideChange = { kind: "disable" } | { kind: "set"; shortcut: string } | { kind: "reset" };
export type SaveOverrideResult = { ok: true; overrides: ShortcutOverrides } | { ok: false; error: string };

/** Disables, rebinds or resets a command; nothing is stored when it fails. */
export function saveOverride(command: string, change: OverrideChange): SaveOverrideResult {
  const next = loadOverrides();
  if (change.kind === "disable") next[command] = { disabled: true };
  else if (change.kind === "reset") delete next[command];
  else {
    const checked = checkShortcut(command, change.shortcut);
    if (!checked.ok) return checked;
    next[command] = { shortcut: checked.value };
  }
  try {
    const store = storage();
    if (!store) throw new Error("no storage");
    if (Object.keys(next).length === 0) store.removeItem(OVERRIDES_KEY);
    else store.setItem(OVERRIDES_KEY, JSON.stringify(next));
  } catch {
    return { ok: false, error: COULD_NOT_SAVE };
  }
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(KEYBINDINGS_CHANGE_EVENT));
  return { ok: true, overrides: loadOverrides() };
}

/** The first command whose override shortcut is this key event, or null. */
export function overrideCommandFor(e: KeyLike): string | null {
  const pressed = eventShortcut(e);
  if (!pressed) return null;
  for (const [command, o] of Object.entries(currentOverrides())) if ("shortcut" in o && o.shortcut === pressed) return command;
  return null;
}

/** Whether the key event triggers the command, given the caller's default answer. */
export function commandMatches(command: string, e: KeyLike, defaultResult: boolean): boolean {
  if (isDisabled(command)) return false;
  const own = overrideShortcut(command);
  if (own) return eventShortcut(e) === own;
  return defaultResult;
}

/** The shortcut text a menu or tooltip shows: null when disabled. */
export function shortcutLabel(command: string, defaultText: string | null = ROW_BY_COMMAND.get(command)?.keys ?? null): string | null {
  if (isDisabled(command)) return null;
  const own = overrideShortcut(command);
  return own ? displayShortcut(own) : defaultText;
}

/** The accessible shortcut text: null when disabled. */
export function ariaShortcutOf(command: string, defaultText: string | null): string | null {
  if (isDisabled(command)) return null;
  const own = overrideShortcut(command);
  return own ? ariaShortcut(own) : defaultText;
}

/** Calls the listener when the overrides change in this window or another. */
export function subscribeShortcuts(listener: () => void): () => void {
  if (typeof window === "undefined") return () => {};
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === OVERRIDES_KEY) listener();
  };
  window.addEventListener(KEYBINDINGS_CHANGE_EVENT, listener);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(KEYBINDINGS_CHANGE_EVENT, listener);
    window.removeEventListener("storage", onStorage);
  };
}

/** The table with the effective display texts, as the Keybindings page lists it. */
export function shortcutRows(): ShortcutRow[] {
  return SHORTCUT_TABLE.map((row) => {
    if (row.command === QUICK_COMPOSER_COMMAND || row.command === SHARE_BAR_COMMAND) {
      const quick = row.command === QUICK_COMPOSER_COMMAND;
      const enabled = quick ? prefs.quickComposerEnabled.load() : prefs.shareBarEnabled.load();
      const current = quick ? prefs.quickComposerShortcut.load() : prefs.shareBarShortcut.load();
      return { ...row, keys: enabled ? displayShortcut(current) : "Disabled" };
    }
    if (isDisabled(row.command)) return { ...row, keys: "Disabled" };
    const own = overrideShortcut(row.command);
    return own ? { ...row, keys: displayShortcut(own) } : { ...row };
  });
}

export function filterShortcutRows(rows: readonly ShortcutRow[], query: string): ShortcutRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.command.toLowerCase().includes(q) || r.keys.toLowerCase().includes(q) || r.when.toLowerCase().includes(q));
}

/** Puts the table's conflict check in front of the global shortcut preferences; called at page start. */
export function installShortcutNormaliser(): void {
  setShortcutNormaliser((command, accelerator) => checkShortcut(command, accelerator));
}
