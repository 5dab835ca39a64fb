// The Keybindings page's logic: what a key press does while a shortcut is
// being recorded, and the apply, disable and reset of the three kinds of
// rows (ordinary commands, and the quick composer's and share bar's global
// shortcuts, which are registered with the core instead of stored as overrides).

import { checkShortcut, displayShortcut, eventShortcut, hasOverride, isDisabled, QUICK_COMPOSER_COMMAND, saveOverride, SHARE_BAR_COMMAND, type KeyLike } from "../keys";
import { hasDesktopShellFeatures, isMac } from "../lib/platform";
import { isValidGlobalAccelerator, prefs, SHORTCUT_MODIFIERS } from "../lib/preferences";
import { setQuickComposerEnabled, setShareBarEnabled, type SwitchResult } from "./neighbours";

type Modifier = (typeof SHORTCUT_MODIFIERS)[number];

const MODIFIER_OF: Record<string, Modifier> = { Meta: "Command", OS: "Command", Control: "Control", Alt: "Option", Shift: "Shift" };

/** The modifier a key stands for, by its key name or its code's prefix. */
export function modifierOf(e: { key?: string; code?: string }): Modifier | null {
  if (e.key && MODIFIER_OF[e.key]) return MODIFIER_OF[e.key];
  for (const prefix of Object.keys(MODIFIER_OF)) if (e.code?.startsWith(prefix)) return MODIFIER_OF[prefix];
  return null;
}

function heldFrom(e: KeyLike, held: ReadonlySet<Modifier>): Modifier[] {
  const on: Record<Modifier, boolean> = {
    Command: !!e.metaKey || held.has("Command"),
    Control: !!e.ctrlKey || held.has("Control"),
    Option: !!e.altKey || held.has("Option"),
    Shift: !!e.shiftKey || held.has("Shift"),
  };
  return SHORTCUT_MODIFIERS.filter((m) => on[m]);
}

/** The live text while recording: the held modifiers and, unless only modifiers are down, the key. */
export function recordingText(mods: readonly Modifier[], code: string | null): string {
  const modText = mods.length ? displayShortcut([...mods, "X"].join("+")).slice(0, -1) : "";
  if (!code) return modText;
  const shifted = displayShortcut(`Shift+${code}`);
  const keyText = shifted.slice(displayShortcut("Shift+X").length - 1);
  return modText + keyText;
}

export type RecorderStep =
  | { kind: "stop"; clearError: boolean; letFocusMove: boolean }
  | { kind: "disable" }
  | { kind: "apply"; shortcut: string; live: string }
  | { kind: "live"; text: string; held: Set<Modifier> };

/** What a key press does while recording. */
export function recorderKeyDown(e: KeyLike, held: ReadonlySet<Modifier>): RecorderStep {
  const plain = !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey;
  if (e.key === "Tab" && plain) return { kind: "stop", clearError: false, letFocusMove: true };
  if (e.key === "Escape") return { kind: "stop", clearError: true, letFocusMove: false };
  if ((e.key === "Backspace" || e.key === "Delete") && plain) return { kind: "disable" };
  const modifier = modifierOf(e);
  const nextHeld = new Set(held);
  if (modifier) nextHeld.add(modifier);
  const mods = heldFrom(e, nextHeld);
  const live = recordingText(mods, modifier ? null : (e.code ?? null));
  if (modifier) return { kind: "live", text: live, held: nextHeld };
  const shortcut = eventShortcut(e);
  return shortcut ? { kind: "apply", shortcut, live } : { kind: "live", text: live, held: nextHeld };
}

/** A modifier let go while recording: it is no longer held; the text shows the rest. */
export function recorderKeyUp(e: KeyLike, held: ReadonlySet<Modifier>): { held: Set<Modifier>; text: string } | null {
  const modifier = modifierOf(e);
  if (!modifier) return null;
  const next = new Set(held);
  next.delete(modifier);
  return { held: next, text: recordingText(SHORTCUT_MODIFIERS.filter((m) => next.has(m)), null) };
}

// ---- row actions ----------------------------------------------------------------------

const failed = (error: string): SwitchResult => ({ ok: false, error });
const saved = (result: { ok: boolean; error?: string }): SwitchResult => (result.ok ? { ok: true } : failed(result.error ?? "Could not save shortcuts"));

export const ordinaryRow = {
  apply: (command: string, shortcut: string) => saved(saveOverride(command, { kind: "set", shortcut })),
  disable: (command: string) => saved(saveOverride(command, { kind: "disable" })),
  reset: (command: string) => saved(saveOverride(command, { kind: "reset" })),
  display: (command: string, keys: string) => (isDisabled(command) ? null : keys),
  resetVisible: (command: string) => hasOverride(command),
};

interface GlobalShortcut {
  command: string;
  invalid: string;
  enabled: { load(): boolean; save(v: boolean): void };
  shortcut: { load(): string; save(v: string): { ok: boolean; error?: string }; readonly fallback: string };
  register(enabled: boolean, shortcut: string): Promise<SwitchResult>;
}

function globalRow(g: GlobalShortcut) {
  return {
    display: (): string | null => (g.enabled.load() ? displayShortcut(g.shortcut.load()) : null),
    resetVisible: () => !g.enabled.load() || g.shortcut.load() !== g.shortcut.fallback,
    async apply(shortcut: string): Promise<SwitchResult> {
      if (!isValidGlobalAccelerator(shortcut)) return failed(g.invalid);
      const checked = checkShortcut(g.command, shortcut);
      if (!checked.ok) return failed(checked.error);
      if (g.enabled.load()) {
        const registered = await g.register(true, checked.value);
        if (!registered.ok) return registered;
      }
      return saved(g.shortcut.save(checked.value));
    },
    async reset(): Promise<SwitchResult> {
      const fallback = g.shortcut.fallback;
      const checked = checkShortcut(g.command, fallback);
      if (!checked.ok) return failed(checked.error);
      const registered = await g.register(true, checked.value);
      if (!registered.ok) return registered;
      g.enabled.save(true);
      return saved(g.shortcut.save(checked.value));
    },
    async disable(): Promise<SwitchResult> {
      const registered = await g.register(false, g.shortcut.load());
      if (!registered.ok) return registered;
      g.enabled.save(false);
      return { ok: true };
    },
  };
}

const QUICK_INVALID = isMac ? "Quick Composer needs ⌘ or Ctrl as a global hotkey" : "Quick Composer needs Ctrl, Win or Alt as a global hotkey";

export const quickComposerRow = globalRow({
  command: QUICK_COMPOSER_COMMAND,
  invalid: QUICK_INVALID,
  enabled: prefs.quickComposerEnabled,
  shortcut: prefs.quickComposerShortcut,
  register: setQuickComposerEnabled,
});

export const shareBarRow = globalRow({
  command: SHARE_BAR_COMMAND,
  invalid: "The Share bar needs Ctrl, Win or Alt as a global hotkey",
  enabled: prefs.shareBarEnabled,
  shortcut: prefs.shareBarShortcut,
  register: setShareBarEnabled,
});

/** The Windows preset of the quick composer row. */
export const QUICK_COMPOSER_PRESET = hasDesktopShellFeatures
  ? { shortcut: "Option+Space", label: "Use Alt+Space", title: "Alt+Space normally opens the Windows window menu. Assign it to Quick Composer while Orvex is running." }
  : null;

export function bindingCountText(count: number): string {
  return `${count} ${count === 1 ? "binding" : "bindings"}`;
}
