// Readers of the structured preference values: tab orders, session-id sets,
// the AI helper's model choice and global accelerators.

import { hasDesktopShellFeatures, isMac, isWindows } from "../platform";

export type SidebarTab = "sessions" | "inbox" | "files" | "changes";
export const SIDEBAR_TABS: readonly SidebarTab[] = ["sessions", "inbox", "files", "changes"];

export type RightPanelTab = "files" | "changes" | "graph";
export const RIGHT_PANEL_TABS: readonly RightPanelTab[] = ["files", "changes", "graph"];

export function parseSidebarTabOrder(value: unknown): SidebarTab[] {
  if (!Array.isArray(value)) return [...SIDEBAR_TABS];
  const order = value.filter((tab): tab is SidebarTab => SIDEBAR_TABS.includes(tab as SidebarTab));
  for (const tab of SIDEBAR_TABS) if (!order.includes(tab)) order.push(tab);
  return order.length === SIDEBAR_TABS.length ? order : [...SIDEBAR_TABS];
}

export function defaultRightPanelTabOrder(sidebarOrder: readonly SidebarTab[]): RightPanelTab[] {
  const order = sidebarOrder.filter((tab): tab is "files" | "changes" => tab === "files" || tab === "changes");
  return [...order, "graph"];
}

export function parseRightPanelTabOrder(value: unknown, fallback: readonly RightPanelTab[]): RightPanelTab[] {
  if (!Array.isArray(value)) return [...fallback];
  const order: RightPanelTab[] = [];
  for (const tab of value) {
    if (RIGHT_PANEL_TABS.includes(tab as RightPanelTab) && !order.includes(tab as RightPanelTab)) {
      order.push(tab as RightPanelTab);
    }
  }
  for (const tab of fallback) if (!order.includes(tab)) order.push(tab);
  return order;
}

export function parseIdSet(value: unknown): Set<string> {
  const ids = new Set<string>();
  if (!Array.isArray(value)) return ids;
  for (const item of value) {
    if (typeof item === "string" && item.trim() !== "") ids.add(item.trim());
  }
  return ids;
}

export function serialiseIdSet(ids: Iterable<string>): string[] {
  return [...new Set([...ids].map((id) => id.trim()).filter((id) => id !== ""))].sort();
}

// ---- AI helper --------------------------------------------------------------

export const AI_HELPER_PROVIDERS = ["claude", "codex", "opencode", "antigravity-cli", "command-code"] as const;
export type AiHelperProvider = (typeof AI_HELPER_PROVIDERS)[number];

export interface ProviderTarget {
  provider: AiHelperProvider;
  accountId?: string;
  model?: string;
}

export type AiHelperSetting =
  | { mode: "automatic" }
  | { mode: "custom"; primary: ProviderTarget; fallback: ProviderTarget | null };

const AUTOMATIC: AiHelperSetting = { mode: "automatic" };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function parseTarget(value: unknown): ProviderTarget | null {
  if (!isRecord(value)) return null;
  const provider = value.provider;
  if (!AI_HELPER_PROVIDERS.includes(provider as AiHelperProvider)) return null;
  const target: ProviderTarget = { provider: provider as AiHelperProvider };
  if (Object.prototype.hasOwnProperty.call(value, "accountId")) {
    const account = value.accountId;
    if (typeof account !== "string" || account.trim() === "" || account.length > 200) return null;
    if (provider !== "claude" && provider !== "codex") return null;
    target.accountId = account;
  }
  if (Object.prototype.hasOwnProperty.call(value, "model")) {
    const model = value.model;
    if (typeof model !== "string") return null;
    const trimmed = model.trim();
    if (trimmed === "" || trimmed.length > 200) return null;
    target.model = trimmed;
  }
  return target;
}

export function sameTarget(a: ProviderTarget, b: ProviderTarget): boolean {
  return a.provider === b.provider && (a.accountId ?? "default") === (b.accountId ?? "default") && a.model === b.model;
}

export function parseAiHelper(value: unknown): AiHelperSetting {
  if (!isRecord(value) || value.mode !== "custom") return { ...AUTOMATIC };
  const primary = parseTarget(value.primary);
  if (!primary) return { ...AUTOMATIC };
  const fallback = parseTarget(value.fallback);
  return { mode: "custom", primary, fallback: fallback && !sameTarget(fallback, primary) ? fallback : null };
}

// ---- global accelerators ----------------------------------------------------

const NAMED_KEYS = new Set([
  "Space", "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Equal", "Minus", "Period",
  "Quote", "Semicolon", "Slash", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter", "NumpadEnter",
  "Tab", "Backspace", "Delete", "Home", "End", "PageUp", "PageDown",
]);
/** The modifiers of a canonical shortcut, in their fixed order. */
export const SHORTCUT_MODIFIERS = ["Command", "Control", "Option", "Shift"] as const;
const MODIFIERS = new Set<string>(SHORTCUT_MODIFIERS);

/** Whether a physical key code may end a canonical shortcut. */
export function isShortcutKeyCode(part: string): boolean {
  if (/^Key[A-Z]$/.test(part) || /^Digit[0-9]$/.test(part)) return true;
  const f = /^F([1-9]|1[0-9]|2[0-4])$/.exec(part);
  return !!f || NAMED_KEYS.has(part);
}

/** Whether Option alone (with Shift) may carry a global shortcut: on the desktop shell but not macOS. */
const optionCounts = isWindows || (hasDesktopShellFeatures && !isMac);

export function isValidGlobalAccelerator(text: unknown): text is string {
  if (typeof text !== "string" || text === "") return false;
  const parts = text.split("+");
  const key = parts.pop()!;
  if (!isShortcutKeyCode(key)) return false;
  if (parts.length < 1 || parts.length > 4) return false;
  if (new Set(parts).size !== parts.length || !parts.every((part) => MODIFIERS.has(part))) return false;
  return parts.some((part) => part === "Command" || part === "Control" || (optionCounts && part === "Option"));
}
