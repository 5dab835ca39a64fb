// The appearance layer: turns the stored appearance preferences into classes
// and custom properties on the root element, switches the native window glass
// through the core and keeps the theme colours of all windows in step. Each
// apply operation validates its value like the preference's read, writes the
// document and returns what it applied; nothing here stores, nothing re-renders.

import type { CommandArgs } from "../../bridge/core";
import { call } from "../bridgeCall";
import { hasDesktopShellFeatures, isLinux, isMac, isWindows } from "../platform";
import { normaliseAccentColor, prefs, type ColorSchemePreference } from "../preferences";
import { clamp, onStorageChange } from "../preferences/store";
import {
  computedRootProperty,
  parseDuration,
  parseLeadingNumber,
  rootHasClass,
  setRootProperty,
  toggleRootClass,
} from "./root";
import { applyStoredTypography } from "./typography";
import { WORKSPACE_THEME_PROPERTY_NAMES, workspaceThemeById, workspaceThemeProperties } from "./workspaceThemes";

export type EffectiveScheme = "dark" | "light";

let currentWorkspaceTheme = "default";
let glassFollows = false;
let glassRequest = 0;
let glassOffTimer: ReturnType<typeof setTimeout> | null = null;

const THEME_KEYS = [
  "orvex.accentColor",
  "orvex.workspaceTheme",
  "orvex.themeHue",
  "orvex.themeSaturation",
  "orvex.themeDarkLightness",
  "orvex.themeLightLightness",
  "orvex.colorScheme",
];

function systemPrefersLight(): boolean {
  try {
    return !!window.matchMedia?.("(prefers-color-scheme: light)").matches;
  } catch {
    return false;
  }
}

export function isLightScheme(): boolean {
  return rootHasClass("theme-light");
}

export function isInsetLayout(): boolean {
  return rootHasClass("layout-inset");
}

function currentScheme(): EffectiveScheme {
  return isLightScheme() ? "light" : "dark";
}

// ---- colour scheme ------------------------------------------------------------

export function applyColorScheme(preference: ColorSchemePreference | string): EffectiveScheme {
  const scheme: EffectiveScheme =
    preference === "light" || (preference === "system" && systemPrefersLight()) ? "light" : "dark";
  toggleRootClass("theme-light", scheme === "light");
  if (glassFollows) runWindowGlassStep(scheme);
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent("orvex:schemechange", { detail: scheme }));
  return scheme;
}

let followingSystem = false;
function followSystemScheme(): void {
  if (followingSystem || typeof window === "undefined" || !window.matchMedia) return;
  followingSystem = true;
  try {
    const query = window.matchMedia("(prefers-color-scheme: light)");
    const onChange = () => {
      if (prefs.colorScheme.load() === "system") applyColorScheme("system");
    };
    if (query.addEventListener) query.addEventListener("change", onChange);
    else query.addListener?.(onChange);
  } catch {
    // no colour-scheme query: the stored scheme stays as applied
  }
}

// ---- accent and tint ------------------------------------------------------------

function linear(channel: number): number {
  const value = channel / 255;
  return value <= 0.04045 ? value / 12.92 : Math.pow((value + 0.055) / 1.055, 2.4);
}

/** The text colour that reads on the accent: "#000000" on light colours, else "#ffffff". */
export function accentForeground(colour: string): string {
  const r = parseInt(colour.slice(1, 3), 16);
  const g = parseInt(colour.slice(3, 5), 16);
  const b = parseInt(colour.slice(5, 7), 16);
  const luminance = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  return luminance > 0.179 ? "#000000" : "#ffffff";
}

export function applyAccentColor(value: string | null | undefined): string | null {
  const colour = normaliseAccentColor(value);
  toggleRootClass("has-user-accent", colour !== null);
  setRootProperty("--user-accent-color", colour);
  setRootProperty("--user-accent-foreground", colour === null ? null : accentForeground(colour));
  return colour;
}

function wholeIn(value: number, min: number, max: number, fallback: number): number {
  return Number.isFinite(value) ? Math.round(clamp(value, min, max)) : fallback;
}

export function applyThemeTint(hue: number, saturation: number): { hue: number; saturation: number } {
  const h = wholeIn(hue, 0, 360, 240);
  const s = wholeIn(saturation, 0, 100, 0);
  const inset = isInsetLayout();
  setRootProperty("--theme-hue", String(inset ? 240 : h));
  setRootProperty("--theme-saturation", `${inset ? 0 : s}%`);
  refreshMacGlass();
  return { hue: h, saturation: s };
}

export function applyDarkLightness(value: number): number {
  const lightness = wholeIn(value, 0, 30, 9);
  setRootProperty("--theme-dark-lightness", `${isInsetLayout() ? 9 : lightness}%`);
  refreshMacGlass();
  return lightness;
}

export function applyLightLightness(value: number): number {
  const lightness = wholeIn(value, 70, 100, 97);
  setRootProperty("--theme-light-lightness", `${isInsetLayout() ? 97 : lightness}%`);
  refreshMacGlass();
  return lightness;
}

export function applyWorkspaceTheme(id: string): string {
  const theme = workspaceThemeById(id);
  currentWorkspaceTheme = theme.id;
  for (const name of WORKSPACE_THEME_PROPERTY_NAMES) setRootProperty(name, null);
  if (theme.id !== "default") {
    for (const [name, value] of workspaceThemeProperties(theme)) setRootProperty(name, value);
  }
  toggleRootClass("has-workspace-theme", theme.id !== "default");
  refreshMacGlass();
  return theme.id;
}

export function currentWorkspaceThemeId(): string {
  return currentWorkspaceTheme;
}

function refreshMacGlass(): void {
  if (isMac && glassFollows) runWindowGlassStep(currentScheme());
}

// ---- sidebar, glass, layout, diff palette -------------------------------------------

export function applySidebarOpacity(value: number): number {
  const opacity = Number.isFinite(value) ? clamp(value, 0.15, 1) : 0.72;
  setRootProperty("--sidebar-opacity", String(opacity));
  refreshMacGlass();
  return opacity;
}

export function applySidebarBlur(value: number): number {
  const blur = wholeIn(value, 1, 64, 24);
  setRootProperty("--window-blur-radius", `${blur}px`);
  if (isMac) void call("set_window_background_blur", { radius: isInsetLayout() ? 60 : blur }).catch(() => {});
  return blur;
}

export function applyBodyGlass(on: boolean): boolean {
  toggleRootClass("glass-body", !!on);
  return !!on;
}

export function applyInsetLayout(on: boolean): boolean {
  toggleRootClass("layout-inset", !!on);
  applySidebarBlur(prefs.sidebarBlur.load());
  applyThemeTint(prefs.themeHue.load(), prefs.themeSaturation.load());
  applyDarkLightness(prefs.themeDarkLightness.load());
  applyLightLightness(prefs.themeLightLightness.load());
  if (glassFollows) runWindowGlassStep(currentScheme());
  return !!on;
}

export function applyDiffPalette(value: string): string {
  toggleRootClass("diff-palette-colorblind", value === "colorblind");
  toggleRootClass("diff-palette-high-contrast", value === "high-contrast");
  return value;
}

// ---- window glass -------------------------------------------------------------------

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** HSL (degrees, per cent, per cent) to 0–255 channels. */
export function hslToRgb(hue: number, saturation: number, lightness: number): Rgb {
  const s = clamp(saturation, 0, 100) / 100;
  const l = clamp(lightness, 0, 100) / 100;
  const h = ((hue % 360) + 360) % 360;
  const chroma = (1 - Math.abs(2 * l - 1)) * s;
  const x = chroma * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - chroma / 2;
  const sixths: Array<[number, number, number]> = [
    [chroma, x, 0],
    [x, chroma, 0],
    [0, chroma, x],
    [0, x, chroma],
    [x, 0, chroma],
    [chroma, 0, x],
  ];
  const [r, g, b] = sixths[Math.floor(h / 60)];
  const channel = (value: number) => Math.round(clamp(value + m, 0, 1) * 255);
  return { r: channel(r), g: channel(g), b: channel(b) };
}

function hexToRgb(colour: string): Rgb {
  return {
    r: parseInt(colour.slice(1, 3), 16),
    g: parseInt(colour.slice(3, 5), 16),
    b: parseInt(colour.slice(5, 7), 16),
  };
}

/** The colour handed to the native window behind the page. */
export function windowBackground(): Rgb {
  if (isInsetLayout()) {
    const theme = workspaceThemeById(currentWorkspaceTheme);
    return hexToRgb((isLightScheme() ? theme.light : theme.dark).surface);
  }
  return hslToRgb(
    parseLeadingNumber(computedRootProperty("--theme-hue"), 240),
    parseLeadingNumber(computedRootProperty("--theme-saturation"), 0),
    parseLeadingNumber(computedRootProperty("--background-lightness"), 9),
  );
}

function glassWanted(scheme: EffectiveScheme): boolean {
  if (scheme !== "dark") return false;
  if (isInsetLayout() || prefs.insetLayout.load()) return !isLinux && prefs.insetGlass.load();
  return !isLinux || prefs.bodyGlass.load();
}

function macOpacity(): number {
  if (isInsetLayout()) return 0.8;
  const sidebar = parseLeadingNumber(computedRootProperty("--sidebar-opacity"), 0.72);
  const window = parseLeadingNumber(computedRootProperty("--window-background-opacity"), 0.4);
  const s = clamp(sidebar, 0.15, 1);
  const w = clamp(window, 0, 1);
  return w + s * (1 - w);
}

/** Switches the native window glass for the scheme; only the newest answer may add the glass classes. */
export function runWindowGlassStep(scheme: EffectiveScheme): void {
  const enabled = glassWanted(scheme);
  const request = ++glassRequest;
  if (glassOffTimer !== null) {
    clearTimeout(glassOffTimer);
    glassOffTimer = null;
  }
  const args: CommandArgs["set_window_glass_enabled"] = { enabled, background: windowBackground() };
  if (isMac) args.opacity = macOpacity();
  if (enabled) {
    void call<unknown>("set_window_glass_enabled", args)
      .catch(() => false)
      .then((answer) => {
        if (request !== glassRequest) return;
        toggleRootClass("has-native-glass", true);
        if (isMac) toggleRootClass("has-native-glass-tint", answer === true);
      });
    return;
  }
  toggleRootClass("has-native-glass", false);
  toggleRootClass("has-native-glass-tint", false);
  const delay = parseDuration(computedRootProperty("--motion-feedback-duration"));
  glassOffTimer = setTimeout(() => {
    glassOffTimer = null;
    void call("set_window_glass_enabled", args).catch(() => {});
  }, delay);
}

/** Called once after the first render: from now on scheme changes drive the native glass. */
export function startWindowGlassSync(): void {
  glassFollows = true;
  runWindowGlassStep(currentScheme());
}

// ---- boot -----------------------------------------------------------------------------

function applyStoredThemeColours(): void {
  applyAccentColor(prefs.accentColor.load());
  applyThemeTint(prefs.themeHue.load(), prefs.themeSaturation.load());
  applyDarkLightness(prefs.themeDarkLightness.load());
  applyLightLightness(prefs.themeLightLightness.load());
  applyWorkspaceTheme(prefs.workspaceTheme.load());
  applyColorScheme(prefs.colorScheme.load());
}

let booted = false;

/** Applies every stored appearance value once; called by the page entry before the first render. */
export function applyStoredAppearance(): void {
  const windowsLike = isWindows || hasDesktopShellFeatures;
  toggleRootClass("is-mac", isMac);
  toggleRootClass("is-windows", windowsLike && !isMac);
  toggleRootClass("has-glass", isMac || windowsLike);
  toggleRootClass("has-native-glass", true);

  applyStoredTypography();

  applyStoredThemeColours();
  if (!booted) {
    booted = true;
    followSystemScheme();
    onStorageChange(THEME_KEYS, applyStoredThemeColours);
  }

  applySidebarOpacity(prefs.sidebarOpacity.load());
  applySidebarBlur(prefs.sidebarBlur.load());
  applyBodyGlass(prefs.bodyGlass.load());
  applyInsetLayout(prefs.insetLayout.load());
  applyDiffPalette(prefs.diffPalette.load());

  applyStoredTypography({ scaleOnly: true });
}

/** Test hook: forget module state between cases. */
export function resetAppearanceState(): void {
  currentWorkspaceTheme = "default";
  glassFollows = false;
  glassRequest = 0;
  if (glassOffTimer !== null) clearTimeout(glassOffTimer);
  glassOffTimer = null;
}

