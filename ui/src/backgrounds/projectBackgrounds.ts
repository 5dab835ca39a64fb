// Chat backgrounds of a project's (or an orvo's) own: the entries kept in
// local storage by project key, their change announcements and versions,
// the image addresses, and the commands that store and remove the images.

import { useEffect, useState, useSyncExternalStore } from "react";
import { convertFileSrc } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { prefs, WALLPAPER_EFFECTS, type WallpaperEffect } from "../lib/preferences";
import { renderBackgroundEffect } from "./effectClient";

export const PROJECT_BACKGROUNDS_KEY = "orvex:project-chat-backgrounds";
export const PROJECT_BACKGROUNDS_EVENT = "orvex:project-chat-background-changed";
export const MIN_VISIBILITY = 0.05;
export const MAX_VISIBILITY = 0.65;
const ORVO_VISIBILITY = 0.24;

export type BackgroundScope = "empty" | "all";

export interface ProjectChatBackground {
  path: string;
  emptyOpacity: number;
  sessionOpacity: number;
  scope: BackgroundScope;
  effect: WallpaperEffect;
}

export const clampVisibility = (v: number) => Math.min(MAX_VISIBILITY, Math.max(MIN_VISIBILITY, v));
const usable = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isScope = (v: unknown): v is BackgroundScope => v === "empty" || v === "all";
const isEffect = (v: unknown): v is WallpaperEffect => typeof v === "string" && (WALLPAPER_EFFECTS as readonly string[]).includes(v);

let entryVersion = Date.now();
let imageVersion = entryVersion;
export const currentEntryVersion = () => entryVersion;
export const currentImageVersion = () => imageVersion;

function readMap(): Record<string, unknown> {
  try {
    const raw = JSON.parse(localStorage.getItem(PROJECT_BACKGROUNDS_KEY) ?? "null");
    return raw && typeof raw === "object" && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function writeMap(map: Record<string, unknown>): void {
  try {
    localStorage.setItem(PROJECT_BACKGROUNDS_KEY, JSON.stringify(map));
  } catch {
    // A refused write is ignored.
  }
}

function announce(newImage: boolean): void {
  entryVersion++;
  if (newImage) imageVersion++;
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(PROJECT_BACKGROUNDS_EVENT));
}

export function subscribeProjectChatBackgrounds(listener: () => void): () => void {
  window.addEventListener(PROJECT_BACKGROUNDS_EVENT, listener);
  return () => window.removeEventListener(PROJECT_BACKGROUNDS_EVENT, listener);
}

export function readProjectChatBackground(key: string): ProjectChatBackground | null {
  const raw = readMap()[key] as Record<string, unknown> | undefined;
  const path = raw && typeof raw.path === "string" ? raw.path.trim() : "";
  if (!path) return null;
  const legacy = usable(raw!.opacity) ? clampVisibility(raw!.opacity) : undefined;
  const base = legacy ?? clampVisibility(prefs.chatBackgroundEmptyOpacity.load());
  const empty = usable(raw!.emptyOpacity) ? clampVisibility(raw!.emptyOpacity) : base;
  const session = usable(raw!.sessionOpacity)
    ? clampVisibility(raw!.sessionOpacity)
    : usable(raw!.emptyOpacity)
      ? empty
      : legacy !== undefined
        ? base
        : clampVisibility(prefs.chatBackgroundSessionOpacity.load());
  return {
    path,
    emptyOpacity: empty,
    sessionOpacity: session,
    scope: isScope(raw!.scope) ? raw!.scope : prefs.chatBackgroundScope.load(),
    effect: isEffect(raw!.effect) ? raw!.effect : "none",
  };
}

export function writeProjectChatBackground(key: string, entry: ProjectChatBackground, newImage = false): void {
  const path = entry.path.trim();
  if (!key || !path) return;
  const map = readMap();
  map[key] = {
    path,
    emptyOpacity: clampVisibility(entry.emptyOpacity),
    sessionOpacity: clampVisibility(entry.sessionOpacity),
    scope: isScope(entry.scope) ? entry.scope : "all",
    effect: isEffect(entry.effect) ? entry.effect : "none",
  };
  writeMap(map);
  announce(newImage);
}

export function deleteProjectChatBackground(key: string): void {
  const map = readMap();
  if (!(key in map)) return;
  delete map[key];
  writeMap(map);
  announce(true);
}

/** Carries a project's entry to its new key (a moved folder); an entry already there wins. */
export function moveProjectChatBackground(oldKey: string, newKey: string): void {
  if (!oldKey || !newKey || oldKey === newKey) return;
  const map = readMap();
  if (!(oldKey in map)) return;
  if (!(newKey in map)) map[newKey] = map[oldKey];
  delete map[oldKey];
  writeMap(map);
  announce(true);
}

export const orvoChatBackgroundKey = (orvoId: string) => `orvo:${orvoId}`;

/** An orvo's image with the fixed orvo look, or null. */
export function orvoChatBackground(orvoId: string): ProjectChatBackground | null {
  const entry = readProjectChatBackground(orvoChatBackgroundKey(orvoId));
  return entry && { ...entry, emptyOpacity: ORVO_VISIBILITY, sessionOpacity: ORVO_VISIBILITY, scope: "all", effect: "gradient-blur" };
}

export async function removeOrvoChatBackground(orvoId: string): Promise<void> {
  const key = orvoChatBackgroundKey(orvoId);
  if (!readProjectChatBackground(key)) return;
  deleteProjectChatBackground(key);
  await call("remove_project_chat_background", { project: key }).catch(() => undefined);
}

export const projectChatBackgroundUrl = (path: string, version: number = imageVersion) => `${convertFileSrc(path)}?v=${version}`;

async function pickBackground(title: string): Promise<string | null> {
  const chosen = await call<unknown>("plugin:dialog|open", {
    options: { multiple: false, directory: false, title, filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "gif", "webp"] }] },
  } as never);
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}

/** The native dialog, then the project's stored copy: its path, or null when nothing was chosen. */
export async function chooseProjectChatBackground(key: string): Promise<string | null> {
  const source = await pickBackground("Choose project chat background");
  if (!source) return null;
  const saved = await call<unknown>("save_project_chat_background", { project: key, sourcePath: source });
  return typeof saved === "string" && saved !== "" ? saved : null;
}

export const removeProjectChatBackground = (key: string) => call<unknown>("remove_project_chat_background", { project: key });

/** The entry of a key, following announcements. */
export function useProjectChatBackground(key: string | null): ProjectChatBackground | null {
  const version = useSyncExternalStore(subscribeProjectChatBackgrounds, currentEntryVersion, currentEntryVersion);
  const [entry, setEntry] = useState(() => (key ? readProjectChatBackground(key) : null));
  useEffect(() => setEntry(key ? readProjectChatBackground(key) : null), [key, version]);
  return entry;
}

const lightTheme = () => typeof document !== "undefined" && document.documentElement.classList.contains("theme-light");

/** The address to show for a stored image with its effect; null while the effect renders. */
export function useBackgroundEffectImage(path: string | null, effect: WallpaperEffect, version: number): string | null {
  const [light, setLight] = useState(lightTheme);
  useEffect(() => {
    const onScheme = () => setLight(lightTheme());
    window.addEventListener("orvex:schemechange", onScheme);
    return () => window.removeEventListener("orvex:schemechange", onScheme);
  }, []);
  const plain = path ? projectChatBackgroundUrl(path, version) : null;
  const direct = !path || effect === "none" || effect === "gradient-blur";
  const wanted = `${path}?v=${version}:${effect}:${light}`;
  const [shown, setShown] = useState<{ key: string; url: string } | null>(null);
  useEffect(() => {
    if (direct || !path || !plain) return;
    let live = true;
    let objectUrl: string | null = null;
    renderBackgroundEffect(`${path}?v=${version}`, plain, effect, light).then(
      (blob) => {
        if (!live) return;
        objectUrl = URL.createObjectURL(blob);
        setShown({ key: wanted, url: objectUrl });
      },
      () => live && setShown({ key: wanted, url: plain }),
    );
    return () => {
      live = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [direct, path, plain, effect, light, version, wanted]);
  if (direct) return plain;
  return shown?.key === wanted ? shown.url : null;
}
