// The two images behind the interface: the window wallpaper (loaded through
// the core, optionally re-rendered with an effect, replaced without flicker
// or leaks when choices change quickly) and the chat background. All state
// lives on the root element; generations make the newest choice win, and a
// stale load or render never touches the document.

import { convertFileSrc } from "../bridge/core";
import { decodeBase64 } from "../lib/base64";
import { call } from "../lib/bridgeCall";
import { hasDesktopShellFeatures } from "../lib/platform";
import { prefs, WALLPAPER_EFFECTS, type WallpaperEffect } from "../lib/preferences";
import { clamp } from "../lib/preferences/store";
import { persistWallpaper, retainManagedWallpaper } from "../files";

export const WALLPAPER_EFFECT_OPTIONS: ReadonlyArray<{ value: WallpaperEffect; label: string; description: string }> = [
  { value: "none", label: "None", description: "Shows the original artwork." },
  { value: "dither", label: "Dither", description: "Rebuilds the artwork with a dithered color palette." },
  { value: "ascii", label: "ASCII", description: "Recreates the artwork with colored characters on black." },
  { value: "halftone", label: "Halftone", description: "Recreates the artwork with colored print dots on black." },
  { value: "scanlines", label: "Scanlines", description: "Adds a pronounced horizontal display-line texture." },
  { value: "gradient-blur", label: "Haze", description: "Blurs and fades the artwork into the background below." },
];

export const WALLPAPER_EFFECT_ERROR = "Wallpaper effect could not be applied.";

/** Renders an image with an effect: (source key, image address, effect, light scheme) → the new image. */
export type BackgroundEffectRenderer = (sourceKey: string, imageUrl: string, effect: WallpaperEffect, light: boolean) => Promise<Blob>;

let renderer: BackgroundEffectRenderer | null = null;

/** Installed by the desktop utilities; until then every effect shows the unaltered image. */
export function setBackgroundEffectRenderer(next: BackgroundEffectRenderer | null): void {
  renderer = next;
}

function renderBackgroundEffect(sourceKey: string, imageUrl: string, effect: WallpaperEffect, light: boolean): Promise<Blob> {
  if (!renderer) return Promise.reject(new Error("The background effect renderer is not available."));
  return renderer(sourceKey, imageUrl, effect, light);
}

// ---- the document -------------------------------------------------------------------

function rootEl(): HTMLElement | null {
  return typeof document === "undefined" ? null : document.documentElement;
}
function setProp(name: string, value: string | null): void {
  const el = rootEl();
  if (!el) return;
  if (value === null) el.style.removeProperty(name);
  else el.style.setProperty(name, value);
}
function toggleClass(name: string, on: boolean): void {
  rootEl()?.classList.toggle(name, on);
}
const isLight = () => rootEl()?.classList.contains("theme-light") ?? false;
const cssUrl = (address: string) => `url(${JSON.stringify(address)})`;

/** The object-address maker; tests watch creation and release through it. */
export const objectUrls = {
  create: (blob: Blob): string => URL.createObjectURL(blob),
  release: (url: string): void => URL.revokeObjectURL(url),
};

// ---- window wallpaper ----------------------------------------------------------------

export type WallpaperFailure = "read" | "render" | "persistence";
export interface WallpaperResult {
  success: boolean;
  stale?: boolean;
  failure?: WallpaperFailure;
  message?: string;
  effectError?: string;
}

export interface ShowWallpaperOptions {
  canCommit?(): boolean;
  getEffect?(): WallpaperEffect;
  rejectEffectError?: boolean;
  publishError?: boolean;
  /** Called just before showing; may throw, or answer false to drop the choice. */
  commit?(): boolean | void | Promise<boolean | void>;
}

const wp = {
  baseUrl: null as string | null,
  sourceKey: "",
  effectUrl: null as string | null,
  loadGeneration: 0,
  renderGeneration: 0,
  saves: 0,
  error: null as string | null,
  listeners: new Set<(error: string | null) => void>(),
};

function publish(result: WallpaperResult, options?: ShowWallpaperOptions): void {
  if (options?.publishError === false || !result.success || result.stale) return;
  const next = result.effectError ? WALLPAPER_EFFECT_ERROR : null;
  if (next === wp.error) return;
  wp.error = next;
  for (const l of [...wp.listeners]) l(next);
}

export function subscribeWallpaperError(listener: (error: string | null) => void): () => void {
  wp.listeners.add(listener);
  listener(wp.error);
  return () => wp.listeners.delete(listener);
}

export function applyWallpaperOpacity(percent: number): number {
  const value = Math.round(clamp(Number.isFinite(percent) ? percent : 40, 0, 100));
  setProp("--app-wallpaper-opacity", String(value / 100));
  return value;
}

export function applyGlassStrength(percent: number): number {
  const value = Math.round(clamp(Number.isFinite(percent) ? percent : 0, 0, 100));
  setProp("--window-glass-tint-opacity", `${Math.round(value * 0.3)}%`);
  setProp("--window-wallpaper-blur", `${Math.round(value * 0.36)}px`);
  setProp("--window-wallpaper-scale", String(1 + value * 0.0005));
  return value;
}

const MIME: Record<string, string> = { jpg: "image/jpeg", jpeg: "image/jpeg", webp: "image/webp", gif: "image/gif", bmp: "image/bmp", avif: "image/avif" };
function mimeOf(path: string): string {
  const ext = /\.([A-Za-z0-9]+)$/.exec(path)?.[1]?.toLowerCase() ?? "";
  return MIME[ext] ?? "image/png";
}

function releaseHeld(keep: ReadonlySet<string | null>): void {
  for (const url of [wp.baseUrl, wp.effectUrl]) if (url && !keep.has(url)) objectUrls.release(url);
}

function clearShown(): void {
  wp.loadGeneration++;
  wp.renderGeneration++;
  toggleClass("has-app-wallpaper", false);
  setProp("--app-wallpaper-image", null);
  releaseHeld(new Set());
  wp.baseUrl = null;
  wp.effectUrl = null;
  wp.sourceKey = "";
}

interface Rendered {
  displayUrl: string;
  effectUrl: string | null;
  effectError?: string;
}

/** Renders the unaltered image with the effect; null when the render generation moved meanwhile. */
async function render(sourceKey: string, baseUrl: string, effect: WallpaperEffect, generation: number): Promise<Rendered | null> {
  if (effect === "none") return { displayUrl: baseUrl, effectUrl: null };
  try {
    const blob = await renderBackgroundEffect(sourceKey, baseUrl, effect, isLight());
    if (generation !== wp.renderGeneration) return null;
    const url = objectUrls.create(blob);
    return { displayUrl: url, effectUrl: url };
  } catch (error) {
    if (generation !== wp.renderGeneration) return null;
    return { displayUrl: baseUrl, effectUrl: null, effectError: errorText(error) || "Unable to render the wallpaper effect." };
  }
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}

function storedEffect(): WallpaperEffect {
  return prefs.wallpaperEffect.load();
}

/** Loads and shows a wallpaper, or clears it for an empty path. */
export async function showWallpaper(path: string, effect: WallpaperEffect, options?: ShowWallpaperOptions): Promise<WallpaperResult> {
  if (!options) {
    wp.loadGeneration++;
    wp.renderGeneration++;
  }
  const load = wp.loadGeneration;
  const superseded = () => (options ? options.canCommit?.() === false : load !== wp.loadGeneration);
  if (!hasDesktopShellFeatures || !path) {
    clearShown();
    const result: WallpaperResult = path ? { success: false, failure: "read", message: "Wallpapers are not available here." } : { success: true };
    publish(result, options);
    return result;
  }
  let baseUrl: string | null = null;
  try {
    const text = await call<string>("read_wallpaper_base64", { path });
    const bytes = decodeBase64(text);
    baseUrl = objectUrls.create(new Blob([bytes as BlobPart], { type: mimeOf(path) }));
    if (superseded()) {
      objectUrls.release(baseUrl);
      return { success: false, stale: true };
    }
    let generation = wp.renderGeneration;
    let currentEffect = effect;
    let rendered: Rendered | null = null;
    for (;;) {
      const sourceKey = `${path}?v=${generation}`;
      rendered = await render(sourceKey, baseUrl, currentEffect, generation);
      if (rendered && generation === wp.renderGeneration) break;
      if (rendered?.effectUrl) objectUrls.release(rendered.effectUrl);
      if (superseded()) {
        objectUrls.release(baseUrl);
        return { success: false, stale: true };
      }
      generation = wp.renderGeneration;
      currentEffect = options?.getEffect?.() ?? storedEffect();
    }
    const releaseAll = () => {
      if (rendered?.effectUrl) objectUrls.release(rendered.effectUrl);
      objectUrls.release(baseUrl!);
    };
    if (options?.rejectEffectError && rendered.effectError) {
      releaseAll();
      return { success: false, failure: "render", message: rendered.effectError };
    }
    if (superseded()) {
      releaseAll();
      return { success: false, stale: true };
    }
    if (options?.commit) {
      let answer: boolean | void;
      try {
        answer = await options.commit();
      } catch (error) {
        releaseAll();
        return { success: false, failure: "persistence", message: errorText(error) || "Unable to save the wallpaper choice." };
      }
      if (answer === false) {
        releaseAll();
        return { success: false, stale: true };
      }
    }
    wp.loadGeneration++;
    wp.renderGeneration++;
    setProp("--app-wallpaper-image", cssUrl(rendered.displayUrl));
    toggleClass("has-app-wallpaper", true);
    releaseHeld(new Set([baseUrl, rendered.effectUrl]));
    wp.baseUrl = baseUrl;
    wp.effectUrl = rendered.effectUrl;
    wp.sourceKey = `${path}?v=${generation}`;
    const result: WallpaperResult = { success: true, ...(rendered.effectError ? { effectError: rendered.effectError } : {}) };
    publish(result, options);
    return result;
  } catch (error) {
    if (baseUrl && baseUrl !== wp.baseUrl) objectUrls.release(baseUrl);
    if (superseded()) return { success: false, stale: true };
    return { success: false, failure: "read", message: errorText(error) || "Unable to load the wallpaper image." };
  }
}

export interface ChooseWallpaperOptions extends Omit<ShowWallpaperOptions, "commit"> {
  /** Receives the saved copy's path when the choice is shown. */
  commit?(savedPath: string): boolean | void | Promise<boolean | void>;
}

/** Saves a copy of the chosen file through the core and shows the copy. */
export async function chooseWallpaper(path: string, effect: WallpaperEffect, options: ChooseWallpaperOptions = {}): Promise<WallpaperResult> {
  wp.saves++;
  try {
    let saved: string;
    try {
      saved = String(await persistWallpaper(path));
    } catch (error) {
      return { success: false, failure: "persistence", message: errorText(error) || "Unable to save the wallpaper image." };
    }
    if (options.canCommit?.() === false) return { success: false, stale: true };
    return await showWallpaper(saved, effect, {
      ...options,
      rejectEffectError: options.rejectEffectError ?? true,
      canCommit: options.canCommit ?? (() => true),
      commit: options.commit ? () => options.commit!(saved) : undefined,
    });
  } finally {
    wp.saves--;
    if (wp.saves === 0) {
      const stored = prefs.wallpaperPath.load();
      void retainManagedWallpaper(stored || null).catch((error) => console.warn("[orvex] wallpaper cleanup", error));
    }
  }
}

/** Renders the shown wallpaper with another effect. */
export async function applyWallpaperEffect(effect: WallpaperEffect): Promise<WallpaperResult> {
  const generation = ++wp.renderGeneration;
  if (!hasDesktopShellFeatures || !wp.baseUrl) return { success: true };
  const baseUrl = wp.baseUrl;
  const path = wp.sourceKey.replace(/\?v=\d+$/, "");
  const rendered = await render(`${path}?v=${generation}`, baseUrl, effect, generation);
  if (!rendered || generation !== wp.renderGeneration || wp.baseUrl !== baseUrl) {
    if (rendered?.effectUrl) objectUrls.release(rendered.effectUrl);
    return { success: false, stale: true };
  }
  setProp("--app-wallpaper-image", cssUrl(rendered.displayUrl));
  const previous = wp.effectUrl;
  if (previous && previous !== baseUrl && previous !== rendered.effectUrl) objectUrls.release(previous);
  wp.effectUrl = rendered.effectUrl;
  const result: WallpaperResult = { success: true, ...(rendered.effectError ? { effectError: rendered.effectError } : {}) };
  publish(result);
  return result;
}

/**
 * The boot step: shows the stored wallpaper from a fresh copy of it, which
 * replaces the older copy. Windows that start beside the one that does this
 * (`freshCopy` false) show the saved copy as it is: two windows renewing it
 * at once would each delete the copy the other just made.
 */
export async function restoreWallpaper(freshCopy = true): Promise<void> {
  const load = wp.loadGeneration;
  const stored = prefs.wallpaperPath.load();
  if (!hasDesktopShellFeatures || !stored || !freshCopy) {
    await showWallpaper(stored, storedEffect());
    return;
  }
  const untouched = () => wp.loadGeneration === load;
  const result = await chooseWallpaper(stored, storedEffect(), {
    rejectEffectError: false,
    canCommit: untouched,
    commit: (saved) => {
      prefs.wallpaperPath.save(saved);
    },
  });
  if (!result.success && !result.stale && untouched()) await showWallpaper(stored, storedEffect());
}

/** Clears the shown wallpaper (the stored path is the caller's). */
export function clearWallpaper(): void {
  clearShown();
}

// ---- chat background -------------------------------------------------------------------

const chat = {
  version: Date.now(),
  renders: 0,
  effectUrl: null as string | null,
};

function releaseChatEffect(): void {
  if (chat.effectUrl) objectUrls.release(chat.effectUrl);
  chat.effectUrl = null;
}

function nextFrame(run: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  else setTimeout(run, 0);
}

async function renderChatBackground(path: string, effect: WallpaperEffect): Promise<void> {
  const asset = `${convertFileSrc(path)}?v=${chat.version}`;
  const sourceKey = `${path}?v=${chat.version}`;
  const render = ++chat.renders;
  toggleClass("chat-background-effect-ready", false);
  toggleClass("chat-background-gradient-blur", effect === "gradient-blur");
  const ready = () => nextFrame(() => render === chat.renders && toggleClass("chat-background-effect-ready", true));
  if (effect === "none" || effect === "gradient-blur") {
    releaseChatEffect();
    setProp("--chat-background-image", cssUrl(asset));
    ready();
    return;
  }
  try {
    const blob = await renderBackgroundEffect(sourceKey, asset, effect, isLight());
    if (render !== chat.renders) return;
    const url = objectUrls.create(blob);
    setProp("--chat-background-image", cssUrl(url));
    releaseChatEffect();
    chat.effectUrl = url;
    ready();
  } catch {
    if (render !== chat.renders) return;
    releaseChatEffect();
    setProp("--chat-background-image", cssUrl(asset));
    ready();
  }
}

export function applyChatBackgroundPath(path: string | null): void {
  toggleClass("has-chat-background", !!path);
  if (path) {
    chat.version++;
    void renderChatBackground(path, prefs.newThreadBackgroundEffect.load());
    return;
  }
  chat.renders++;
  releaseChatEffect();
  setProp("--chat-background-image", null);
  toggleClass("chat-background-effect-ready", false);
  toggleClass("chat-background-gradient-blur", false);
}

export function applyChatBackgroundEffect(effect: WallpaperEffect): WallpaperEffect {
  const value = (WALLPAPER_EFFECTS as readonly string[]).includes(effect) ? effect : "none";
  prefs.newThreadBackgroundEffect.save(value);
  const path = prefs.chatBackgroundPath.load();
  if (path) void renderChatBackground(path, value);
  return value;
}

function chatOpacity(value: number): number {
  return clamp(Number.isFinite(value) ? value : 0.24, 0.05, 0.65);
}
export function applyChatBackgroundEmptyOpacity(value: number): number {
  const v = chatOpacity(value);
  setProp("--chat-background-empty-opacity", String(v));
  return v;
}
export function applyChatBackgroundSessionOpacity(value: number): number {
  const v = chatOpacity(value);
  setProp("--chat-background-session-opacity", String(v));
  return v;
}
export function applyChatBackgroundScope(scope: string): "empty" | "all" {
  const value = scope === "empty" ? "empty" : "all";
  toggleClass("chat-background-empty-only", value === "empty");
  return value;
}

// ---- boot and scheme changes ----------------------------------------------------------------

let following = false;

/** Applies the stored wallpaper and chat background and follows scheme changes; once per page. */
export function restoreBackgrounds({ freshWallpaperCopy = true }: { freshWallpaperCopy?: boolean } = {}): void {
  applyWallpaperOpacity(prefs.wallpaperOpacity.load());
  applyGlassStrength(prefs.windowGlassStrength.load());
  applyChatBackgroundEmptyOpacity(prefs.chatBackgroundEmptyOpacity.load());
  applyChatBackgroundSessionOpacity(prefs.chatBackgroundSessionOpacity.load());
  applyChatBackgroundScope(prefs.chatBackgroundScope.load());
  applyChatBackgroundPath(prefs.chatBackgroundPath.load());
  void restoreWallpaper(freshWallpaperCopy);
  if (following || typeof window === "undefined") return;
  following = true;
  window.addEventListener("orvex:schemechange", () => {
    const effect = storedEffect();
    if (effect !== "none" && wp.baseUrl) void applyWallpaperEffect(effect);
    const path = prefs.chatBackgroundPath.load();
    if (path && rootEl()?.classList.contains("has-chat-background")) {
      const chatEffect = prefs.newThreadBackgroundEffect.load();
      if (chatEffect === "gradient-blur") toggleClass("chat-background-gradient-blur", true);
      else void renderChatBackground(path, chatEffect);
    }
  });
}

/** Test hook: forget module state between cases. */
export function resetBackgroundState(): void {
  wp.baseUrl = null;
  wp.effectUrl = null;
  wp.sourceKey = "";
  wp.saves = 0;
  wp.error = null;
  wp.listeners.clear();
  chat.renders = 0;
  chat.effectUrl = null;
  renderer = null;
}
