// The Appearance page's state: the current value of every appearance
// preference and one handler per preference that applies the value and
// stores it, so a change shows at once and survives a restart. The settings
// view creates it for as long as it is shown.

import {
  applyAccentColor,
  applyBodyGlass,
  applyColorScheme,
  applyDarkLightness,
  applyDiffPalette,
  applyInterfaceScale,
  applyLightLightness,
  applyMenuBackdropBlur,
  applyMenuItemHighlight,
  applyMenuSurfaceTint,
  applySidebarBlur,
  applySidebarOpacity,
  applyTerminalFont,
  applyTerminalFontSize,
  applyThemeTint,
  applyUiFont,
  applyUiFontSize,
  applyWorkspaceTheme,
  isLightScheme,
  normaliseInterfaceScale,
  runWindowGlassStep,
  subscribeInterfaceScale,
} from "../lib/appearance";
import { isLinux } from "../lib/platform";
import { prefs, type ColorSchemePreference, type WallpaperEffect } from "../lib/preferences";
import { call } from "../lib/bridgeCall";
import { clearManagedWallpaper } from "../files";
import {
  applyChatBackgroundEffect,
  applyChatBackgroundEmptyOpacity,
  applyChatBackgroundPath,
  applyChatBackgroundScope,
  applyChatBackgroundSessionOpacity,
  applyGlassStrength,
  applyWallpaperEffect,
  applyWallpaperOpacity,
  chooseWallpaper,
  clearWallpaper,
  subscribeWallpaperError,
  WALLPAPER_EFFECT_ERROR,
} from "./wallpaper";

export interface AppearanceValues {
  themePreference: ColorSchemePreference;
  uiFont: string;
  uiFontSize: number;
  terminalFont: string;
  terminalFontSize: number;
  accentColor: string | null;
  workspaceTheme: string;
  /** Sidebar opacity, 0.15–1. */
  opacity: number;
  blur: number;
  themeHue: number;
  themeSaturation: number;
  themeDarkLightness: number;
  themeLightLightness: number;
  bodyGlass: boolean;
  popoverSurfaceOpacity: number;
  popoverBlur: number;
  popoverHighlight: number;
  wallpaperPath: string;
  wallpaperOpacity: number;
  wallpaperEffect: WallpaperEffect;
  windowGlassStrength: number;
  insetGlass: boolean;
  insetLayout: boolean;
  showExcludedFiles: boolean;
  chatBackgroundPath: string | null;
  chatBackgroundEmptyOpacity: number;
  chatBackgroundSessionOpacity: number;
  chatBackgroundScope: "empty" | "all";
  diffPalette: "default" | "colorblind" | "high-contrast";
  newThreadBackgroundEffect: WallpaperEffect;
  uiScale: number;
  collapsedProjectRailMode: "compact" | "hidden";
  wallpaperEffectBusy: boolean;
  wallpaperEffectError: string | null;
  chatBackgroundBusy: boolean;
  chatBackgroundError: string | null;
}

/** The pickers of the desktop utilities the page asks for files; installed by their owner. */
export interface BackgroundPickers {
  /** The wallpaper image picker; answers the chosen path or null. */
  chooseWallpaperFile(title: string): Promise<string | null>;
  /** Asks for a chat background image and stores it through the core; answers the new path or null. */
  chooseChatBackground(): Promise<string | null>;
  /** Removes the stored chat background through the core. */
  removeChatBackground(): Promise<void>;
}

const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "webp", "gif", "bmp", "avif"];

async function pickImage(title: string): Promise<string | null> {
  const chosen = await call<unknown>("plugin:dialog|open", {
    options: { multiple: false, directory: false, title, filters: [{ name: "Images", extensions: IMAGE_EXTENSIONS }] },
  } as never);
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}

let pickers: BackgroundPickers = {
  chooseWallpaperFile: pickImage,
  async chooseChatBackground() {
    const source = await pickImage("Choose chat background");
    if (!source) return null;
    const saved = await call<unknown>("save_chat_background", { sourcePath: source });
    return typeof saved === "string" && saved !== "" ? saved : null;
  },
  async removeChatBackground() {
    await call("remove_chat_background");
  },
};

/** Replaces the file pickers (the desktop utilities install theirs). */
export function setBackgroundPickers(next: Partial<BackgroundPickers>): void {
  pickers = { ...pickers, ...next };
}

function readValues(): AppearanceValues {
  return {
    themePreference: prefs.colorScheme.load(),
    uiFont: prefs.uiFont.load(),
    uiFontSize: prefs.uiFontSize.load(),
    terminalFont: prefs.terminalFont.load(),
    terminalFontSize: prefs.terminalFontSize.load(),
    accentColor: prefs.accentColor.load(),
    workspaceTheme: prefs.workspaceTheme.load(),
    opacity: prefs.sidebarOpacity.load(),
    blur: prefs.sidebarBlur.load(),
    themeHue: prefs.themeHue.load(),
    themeSaturation: prefs.themeSaturation.load(),
    themeDarkLightness: prefs.themeDarkLightness.load(),
    themeLightLightness: prefs.themeLightLightness.load(),
    bodyGlass: prefs.bodyGlass.load(),
    popoverSurfaceOpacity: prefs.popoverSurfaceOpacity.load(),
    popoverBlur: prefs.popoverBlur.load(),
    popoverHighlight: prefs.popoverHighlight.load(),
    wallpaperPath: prefs.wallpaperPath.load(),
    wallpaperOpacity: prefs.wallpaperOpacity.load(),
    wallpaperEffect: prefs.wallpaperEffect.load(),
    windowGlassStrength: prefs.windowGlassStrength.load(),
    insetGlass: prefs.insetGlass.load(),
    insetLayout: prefs.insetLayout.load(),
    showExcludedFiles: prefs.showExcludedFiles.load(),
    chatBackgroundPath: prefs.chatBackgroundPath.load(),
    chatBackgroundEmptyOpacity: prefs.chatBackgroundEmptyOpacity.load(),
    chatBackgroundSessionOpacity: prefs.chatBackgroundSessionOpacity.load(),
    chatBackgroundScope: prefs.chatBackgroundScope.load(),
    diffPalette: prefs.diffPalette.load(),
    newThreadBackgroundEffect: prefs.newThreadBackgroundEffect.load(),
    uiScale: prefs.uiScale.load(),
    collapsedProjectRailMode: prefs.collapsedProjectRailMode.load(),
    wallpaperEffectBusy: false,
    wallpaperEffectError: null,
    chatBackgroundBusy: false,
    chatBackgroundError: null,
  };
}

const scheme = () => (isLightScheme() ? "light" : "dark");

export interface AppearanceStateOptions {
  /** The host's collapsed-rail mode and its change callback, when the host owns it. */
  onCollapsedProjectRailMode?(mode: "compact" | "hidden"): void;
}

export function createAppearanceState(options: AppearanceStateOptions = {}) {
  let values = readValues();
  const listeners = new Set<() => void>();
  let inFlight = 0;
  // Sequence counters: only the newest effect change or choice may set the error.
  let effectSeq = 0;
  let choiceSeq = 0;
  let commitSeq = 0;
  let lastCommitted = 0;
  let removalSeq = 0;

  const set = (patch: Partial<AppearanceValues>) => {
    values = { ...values, ...patch };
    for (const l of [...listeners]) l();
  };
  const begin = () => set({ wallpaperEffectBusy: ++inFlight > 0 });
  const end = () => set({ wallpaperEffectBusy: --inFlight > 0 });

  const stops = [
    subscribeWallpaperError((error) => set({ wallpaperEffectError: error })),
    subscribeInterfaceScale((scale) => set({ uiScale: scale })),
    prefs.insetLayout.subscribe((inset) => set({ insetLayout: inset })),
  ];

  const handlers = {
    onThemePreference(value: ColorSchemePreference) {
      prefs.colorScheme.save(value);
      applyColorScheme(value);
      set({ themePreference: prefs.colorScheme.load() });
    },
    onUiFont(value: string) {
      const font = applyUiFont(value);
      prefs.uiFont.save(font);
      set({ uiFont: font });
    },
    onTerminalFont(value: string) {
      const font = applyTerminalFont(value);
      prefs.terminalFont.save(font);
      set({ terminalFont: font });
    },
    onUiFontSize(value: number) {
      const size = applyUiFontSize(value);
      prefs.uiFontSize.save(size);
      set({ uiFontSize: size });
    },
    onTerminalFontSize(value: number) {
      const size = applyTerminalFontSize(value);
      prefs.terminalFontSize.save(size);
      set({ terminalFontSize: size });
    },
    onAccentColor(value: string | null) {
      const colour = applyAccentColor(value);
      prefs.accentColor.save(colour);
      set({ accentColor: colour });
    },
    onWorkspaceTheme(id: string) {
      const applied = applyWorkspaceTheme(id);
      prefs.workspaceTheme.save(applied as never);
      set({ workspaceTheme: applied });
    },
    onOpacity(percent: number) {
      const opacity = applySidebarOpacity(percent / 100);
      prefs.sidebarOpacity.save(opacity);
      set({ opacity });
    },
    onBlur(value: number) {
      const blur = applySidebarBlur(value);
      prefs.sidebarBlur.save(blur);
      set({ blur });
    },
    onTint(hue: number, saturation: number) {
      const tint = applyThemeTint(hue, saturation);
      prefs.themeHue.save(tint.hue);
      prefs.themeSaturation.save(tint.saturation);
      set({ themeHue: tint.hue, themeSaturation: tint.saturation });
    },
    onDarkLightness(value: number) {
      const v = applyDarkLightness(value);
      prefs.themeDarkLightness.save(v);
      set({ themeDarkLightness: v });
    },
    onLightLightness(value: number) {
      const v = applyLightLightness(value);
      prefs.themeLightLightness.save(v);
      set({ themeLightLightness: v });
    },
    onBodyGlass(on: boolean) {
      prefs.bodyGlass.save(on);
      applyBodyGlass(on);
      if (isLinux) runWindowGlassStep(scheme());
      set({ bodyGlass: on });
    },
    onPopoverSurfaceOpacity(value: number) {
      const v = applyMenuSurfaceTint(value);
      prefs.popoverSurfaceOpacity.save(v);
      set({ popoverSurfaceOpacity: v });
    },
    onPopoverBlur(value: number) {
      const v = applyMenuBackdropBlur(value);
      prefs.popoverBlur.save(v);
      set({ popoverBlur: v });
    },
    onPopoverHighlight(value: number) {
      const v = applyMenuItemHighlight(value);
      prefs.popoverHighlight.save(v);
      set({ popoverHighlight: v });
    },
    onWallpaperOpacity(value: number) {
      const v = applyWallpaperOpacity(value);
      prefs.wallpaperOpacity.save(v);
      set({ wallpaperOpacity: v });
    },
    onWindowGlassStrength(value: number) {
      const v = applyGlassStrength(value);
      prefs.windowGlassStrength.save(v);
      set({ windowGlassStrength: v });
    },
    async onWallpaperEffect(effect: WallpaperEffect) {
      const seq = ++effectSeq;
      prefs.wallpaperEffect.save(effect);
      set({ wallpaperEffect: prefs.wallpaperEffect.load(), wallpaperEffectError: null });
      begin();
      try {
        const result = await applyWallpaperEffect(effect);
        if (seq === effectSeq && !result.stale) set({ wallpaperEffectError: result.effectError ? WALLPAPER_EFFECT_ERROR : null });
      } finally {
        end();
      }
    },
    async onChooseWallpaper() {
      const choice = ++choiceSeq;
      const removal = removalSeq;
      let counted = false;
      try {
        const path = await pickers.chooseWallpaperFile("Choose Windows wallpaper");
        if (removal !== removalSeq || !path) return;
        begin();
        counted = true;
        const commit = ++commitSeq;
        const seq = ++effectSeq;
        set({ wallpaperEffectError: null });
        const current = () => removal === removalSeq && commit > lastCommitted;
        const result = await chooseWallpaper(path, values.wallpaperEffect, {
          canCommit: current,
          getEffect: () => values.wallpaperEffect,
          publishError: false,
          commit: (saved) => {
            if (!current()) return false;
            prefs.wallpaperPath.save(saved);
            lastCommitted = commit;
            set({ wallpaperPath: saved, ...(seq === effectSeq ? { wallpaperEffectError: null } : {}) });
            return true;
          },
        });
        if (!result.success && !result.stale && seq === effectSeq) {
          const message =
            result.failure === "persistence" ? "Wallpaper could not be saved." : result.failure === "render" ? "Wallpaper could not be applied." : "Wallpaper could not be loaded.";
          set({ wallpaperEffectError: message });
        }
      } catch (error) {
        console.warn("[orvex] wallpaper persist", error);
        if (choice === choiceSeq && removal === removalSeq) {
          effectSeq++;
          set({ wallpaperEffectError: "Wallpaper could not be selected." });
        }
      } finally {
        if (counted) end();
      }
    },
    onRemoveWallpaper() {
      lastCommitted = ++commitSeq;
      removalSeq++;
      effectSeq++;
      prefs.wallpaperPath.save("");
      set({ wallpaperPath: "", wallpaperEffectError: null });
      clearWallpaper();
      void clearManagedWallpaper().catch((error) => console.warn("[orvex] wallpaper cleanup", error));
    },
    onInsetLayout(on: boolean) {
      prefs.newLayoutPromptDismissed.save(true);
      prefs.insetLayout.save(on);
      set({ insetLayout: on });
    },
    onInsetGlass(on: boolean) {
      prefs.insetGlass.save(on);
      runWindowGlassStep(scheme());
      set({ insetGlass: on });
    },
    onShowExcludedFiles(on: boolean) {
      prefs.showExcludedFiles.save(on);
      set({ showExcludedFiles: on });
    },
    async onChooseChatBackground() {
      set({ chatBackgroundBusy: true, chatBackgroundError: null });
      try {
        const path = await pickers.chooseChatBackground();
        if (path) {
          prefs.chatBackgroundPath.save(path);
          applyChatBackgroundPath(path);
          set({ chatBackgroundPath: path });
        }
      } catch (error) {
        set({ chatBackgroundError: error instanceof Error ? error.message : String(error) });
      } finally {
        set({ chatBackgroundBusy: false });
      }
    },
    async onClearChatBackground() {
      set({ chatBackgroundBusy: true, chatBackgroundError: null });
      try {
        await pickers.removeChatBackground();
        prefs.chatBackgroundPath.save(null);
        applyChatBackgroundPath(null);
        set({ chatBackgroundPath: null });
      } catch (error) {
        set({ chatBackgroundError: error instanceof Error ? error.message : String(error) });
      } finally {
        set({ chatBackgroundBusy: false });
      }
    },
    onChatBackgroundEmptyOpacity(percent: number) {
      const v = applyChatBackgroundEmptyOpacity(percent / 100);
      prefs.chatBackgroundEmptyOpacity.save(v);
      set({ chatBackgroundEmptyOpacity: v });
    },
    onChatBackgroundSessionOpacity(percent: number) {
      const v = applyChatBackgroundSessionOpacity(percent / 100);
      prefs.chatBackgroundSessionOpacity.save(v);
      set({ chatBackgroundSessionOpacity: v });
    },
    onChatBackgroundScope(scope: "empty" | "all") {
      prefs.chatBackgroundScope.save(scope);
      set({ chatBackgroundScope: applyChatBackgroundScope(scope) });
    },
    onDiffPalette(value: "default" | "colorblind" | "high-contrast") {
      prefs.diffPalette.save(value);
      applyDiffPalette(value);
      set({ diffPalette: prefs.diffPalette.load() });
    },
    onNewThreadBackgroundEffect(effect: WallpaperEffect) {
      set({ newThreadBackgroundEffect: applyChatBackgroundEffect(effect) });
    },
    async onUiScale(percent: number) {
      const scale = normaliseInterfaceScale(percent / 100);
      prefs.uiScale.save(scale);
      set({ uiScale: scale });
      await applyInterfaceScale(scale);
    },
    onCollapsedProjectRailMode(mode: "compact" | "hidden") {
      prefs.collapsedProjectRailMode.save(mode);
      set({ collapsedProjectRailMode: mode });
      options.onCollapsedProjectRailMode?.(mode);
    },
    /** Every appearance preference back to its default, in a fixed order. */
    async restoreDefaults() {
      handlers.onThemePreference("dark");
      handlers.onUiFont("system");
      handlers.onUiFontSize(100);
      handlers.onTerminalFont("system-mono");
      handlers.onTerminalFontSize(13);
      handlers.onAccentColor(null);
      handlers.onWorkspaceTheme("default");
      handlers.onOpacity(72);
      handlers.onBlur(24);
      handlers.onTint(240, 0);
      handlers.onDarkLightness(9);
      handlers.onLightLightness(97);
      handlers.onBodyGlass(!isLinux);
      handlers.onPopoverSurfaceOpacity(10);
      handlers.onPopoverBlur(24);
      handlers.onPopoverHighlight(10);
      handlers.onWallpaperOpacity(40);
      const effect = handlers.onWallpaperEffect("none");
      handlers.onWindowGlassStrength(0);
      handlers.onRemoveWallpaper();
      handlers.onInsetLayout(false);
      handlers.onInsetGlass(true);
      handlers.onShowExcludedFiles(false);
      handlers.onChatBackgroundEmptyOpacity(24);
      handlers.onChatBackgroundSessionOpacity(24);
      handlers.onChatBackgroundScope("all");
      handlers.onDiffPalette("default");
      handlers.onNewThreadBackgroundEffect("none");
      const chatCleared = values.chatBackgroundPath ? handlers.onClearChatBackground() : Promise.resolve();
      const scaled = handlers.onUiScale(100);
      handlers.onCollapsedProjectRailMode("compact");
      await Promise.all([effect, chatCleared, scaled]);
    },
  };

  return {
    get: (): AppearanceValues => values,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    ...handlers,
    dispose() {
      for (const stop of stops) stop();
      listeners.clear();
    },
  };
}

export type AppearanceState = ReturnType<typeof createAppearanceState>;
