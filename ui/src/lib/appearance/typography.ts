// Typography, interface scale and menu surfaces on the root element.

import { call } from "../bridgeCall";
import { prefs, UI_FONTS, TERMINAL_FONTS, type TerminalFont, type UiFont } from "../preferences";
import { clamp, onWindowEvent, type Unsubscribe } from "../preferences/store";
import { setRootProperty, toggleRootClass } from "./root";

export const UI_FONT_OPTIONS: ReadonlyArray<{ value: UiFont; label: string; family: string }> = [
  { value: "system", label: "System UI", family: 'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI Variable Text", "Segoe UI", sans-serif' },
  { value: "sf-pro", label: "SF Pro", family: '"SF Pro", "SF Pro Text", "SF Pro Display", system-ui, -apple-system, sans-serif' },
  { value: "segoe-ui", label: "Segoe UI", family: '"Segoe UI Variable Text", "Segoe UI", system-ui, sans-serif' },
  { value: "inter", label: "Inter", family: '"Inter", system-ui, sans-serif' },
  { value: "geist", label: "Geist", family: '"Geist", system-ui, sans-serif' },
];

export const TERMINAL_FONT_OPTIONS: ReadonlyArray<{ value: TerminalFont; label: string; family: string }> = [
  { value: "system-mono", label: "System monospace", family: 'ui-monospace, "Cascadia Mono", Consolas, monospace' },
  { value: "sf-mono", label: "SF Mono", family: '"SF Mono", ui-monospace, "Cascadia Mono", Consolas, monospace' },
  { value: "jetbrains-mono", label: "JetBrains Mono", family: '"JetBrainsMonoNL Nerd Font Mono", "JetBrains Mono", ui-monospace, monospace' },
  { value: "cascadia-mono", label: "Cascadia Mono", family: '"Cascadia Mono", ui-monospace, Consolas, monospace' },
  { value: "consolas", label: "Consolas", family: "Consolas, ui-monospace, monospace" },
  { value: "geist-mono", label: "Geist Mono", family: '"Geist Mono", ui-monospace, monospace' },
];

const TEXT_TOKENS: ReadonlyArray<[string, number, number]> = [
  ["xs", 12, 16],
  ["sm", 14, 20],
  ["lg", 18, 28],
  ["2xl", 24, 32],
];

export const SCALED_PIXEL_SIZES = [7, 8, 10, 10.5, 11, 12, 13, 14, 15, 20] as const;

/** Offered interface scales: 50% to 200% in steps of ten. */
export const INTERFACE_SCALES: readonly number[] = Array.from({ length: 16 }, (_, i) => Number((0.5 + i * 0.1).toFixed(1)));

function typographyChanged(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent("orvex:typographychange"));
}

function whole(value: number, min: number, max: number, fallback: number): number {
  return Number.isFinite(value) ? Math.round(clamp(value, min, max)) : fallback;
}

/** A pixel length without binary noise: 10.5 × 1.2 gives "12.6px". */
function px(value: number): string {
  return `${Number(value.toFixed(4))}px`;
}

export function applyUiFont(value: string): UiFont {
  const font = (UI_FONTS as readonly string[]).includes(value) ? (value as UiFont) : "system";
  setRootProperty("--font-sans", UI_FONT_OPTIONS.find((option) => option.value === font)!.family);
  typographyChanged();
  return font;
}

export function applyTerminalFont(value: string): TerminalFont {
  const font = (TERMINAL_FONTS as readonly string[]).includes(value) ? (value as TerminalFont) : "system-mono";
  setRootProperty("--font-terminal", TERMINAL_FONT_OPTIONS.find((option) => option.value === font)!.family);
  typographyChanged();
  return font;
}

export function applyUiFontSize(percent: number): number {
  const size = whole(percent, 90, 120, 100);
  const scale = size / 100;
  setRootProperty("--ui-font-scale", String(scale));
  for (const [token, fontSize, lineHeight] of TEXT_TOKENS) {
    setRootProperty(`--text-${token}`, px(fontSize * scale));
    setRootProperty(`--text-${token}--line-height`, px(lineHeight * scale));
  }
  for (const fixed of SCALED_PIXEL_SIZES) {
    setRootProperty(`--ui-font-size-${String(fixed).replace(".", "-")}`, px(fixed * scale));
  }
  typographyChanged();
  return size;
}

export function applyTerminalFontSize(size: number): number {
  const value = whole(size, 10, 20, 13);
  setRootProperty("--terminal-font-size", `${value}px`);
  typographyChanged();
  return value;
}

export function applyMenuSurfaceTint(percent: number): number {
  const value = whole(percent, 0, 30, 10);
  setRootProperty("--popover-surface-opacity", `${value}%`);
  return value;
}

export function applyMenuBackdropBlur(size: number): number {
  const value = whole(size, 0, 48, 24);
  setRootProperty("--popover-backdrop-blur", `${value}px`);
  return value;
}

export function applyMenuItemHighlight(percent: number): number {
  const value = Number.isFinite(percent) ? Math.round(clamp(percent, 0, 100) / 10) * 10 : 10;
  setRootProperty("--popover-highlight-opacity", `${value}%`);
  toggleRootClass("popover-highlight-invert", value >= 50);
  return value;
}

// ---- interface scale ------------------------------------------------------------

export function normaliseInterfaceScale(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 1;
  return Math.round(clamp(value, 0.5, 2) * 10) / 10;
}

/** Zooms the web view; falls back to the root's zoom property when the web view cannot. */
export async function applyInterfaceScale(value: number): Promise<number> {
  const scale = normaliseInterfaceScale(value);
  try {
    await call("plugin:webview|set_webview_zoom", { value: scale });
    setRootProperty("zoom", null);
  } catch {
    setRootProperty("zoom", String(scale));
  }
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent("orvex:uiscalechange", { detail: scale }));
  return scale;
}

async function storeAndApplyScale(scale: number): Promise<number> {
  const next = normaliseInterfaceScale(scale);
  prefs.uiScale.save(next);
  return applyInterfaceScale(next);
}

export function zoomIn(): Promise<number> {
  return storeAndApplyScale(normaliseInterfaceScale(prefs.uiScale.load() + 0.1));
}

export function zoomOut(): Promise<number> {
  return storeAndApplyScale(normaliseInterfaceScale(prefs.uiScale.load() - 0.1));
}

export function zoomReset(): Promise<number> {
  return storeAndApplyScale(1);
}

export function subscribeInterfaceScale(listener: (scale: number) => void): Unsubscribe {
  return onWindowEvent("orvex:uiscalechange", (event) => {
    listener(normaliseInterfaceScale((event as CustomEvent).detail));
  });
}

export type ZoomAction = "zoom-in" | "zoom-out" | "zoom-reset";

/** Which zoom step a key stands for, before the modifier rule of the shortcut layer. */
export function zoomActionForKey(event: { code?: string; key?: string }): ZoomAction | null {
  if (event.code === "NumpadAdd" || event.key === "+" || event.key === "=") return "zoom-in";
  if (event.code === "NumpadSubtract" || event.key === "-" || event.key === "_") return "zoom-out";
  if (event.code === "Numpad0" || event.key === "0") return "zoom-reset";
  return null;
}

/** Applies the stored typography and menu surfaces (or only the scale) at boot. */
export function applyStoredTypography(options: { scaleOnly?: boolean } = {}): void {
  void applyInterfaceScale(prefs.uiScale.load());
  if (options.scaleOnly) return;
  applyUiFont(prefs.uiFont.load());
  applyUiFontSize(prefs.uiFontSize.load());
  applyTerminalFont(prefs.terminalFont.load());
  applyTerminalFontSize(prefs.terminalFontSize.load());
  applyMenuSurfaceTint(prefs.popoverSurfaceOpacity.load());
  applyMenuBackdropBlur(prefs.popoverBlur.load());
  applyMenuItemHighlight(prefs.popoverHighlight.load());
}
