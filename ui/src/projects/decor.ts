// Project decor: the group palette and hash colours, and the "tab group"
// maps that hold each project's label, colour, logo and mascot, keyed by the
// project's comparison key. Reads drop entries that are not texts; a failed
// write leaves the stored maps as they were and raises no event.

import { pathKey, projectName } from "../lib/paths";
import { isMascotName, mascotForText, type MascotName } from "./mascots";
import { allKnownProjects, PROJECT_PATHS_EVENT } from "./memory";
import { announce, isText, readJson, writeJson, writeText } from "./storage";
import { choicePreference, definePreference } from "../lib/preferences";
import { readRaw } from "../lib/preferences/store";
import { colourForName, GROUP_COLOURS } from "../lib/streamText";

// The palette and the hash colour are the ones group colours use everywhere.
export { colourForName, GROUP_COLOURS };

export const isPaletteIndex = (n: unknown): n is number => typeof n === "number" && Number.isInteger(n) && n >= 0 && n < GROUP_COLOURS.length;
const HEX = /^#[0-9a-f]{6}$/i;
export const isCustomColor = (v: unknown): v is string => typeof v === "string" && HEX.test(v);

export const DECOR_KEYS = {
  colors: "orvex:tab-group:colors",
  customColors: "orvex:tab-group:custom-colors",
  labels: "orvex:tab-group:labels",
  logos: "orvex:tab-group:logos",
  mascots: "orvex:tab-group:mascots",
  logoSources: "orvex:tab-group:logo-sources",
} as const;
export const DECOR_KEY_VERSION = "orvex:tab-group:key-version";
export const LABELS_EVENT = "orvex:tab-group-labels-changed";
export const LOGOS_EVENT = "orvex:tab-group-logos-changed";

type MapName = keyof typeof DECOR_KEYS;
type DecorMap = Record<string, string>;

function readMapRaw(name: MapName): DecorMap {
  const raw = readJson(DECOR_KEYS[name]);
  const out: DecorMap = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) if (k !== "" && isText(v)) out[k] = v;
  return out;
}

let rekeyed = false;

/** Maps keyed by a project's display name become keyed by every same-name project's key, once per page. */
export function rekeyDecorMaps(known: readonly string[] = allKnownProjects()): void {
  if (rekeyed) return;
  rekeyed = true;
  if (readRaw(DECOR_KEY_VERSION) === "2") return;
  const byName = new Map<string, string[]>();
  for (const p of known) {
    const name = projectName(p);
    byName.set(name, [...(byName.get(name) ?? []), pathKey(p)]);
  }
  let allWritten = true;
  let bareLeft = false;
  for (const name of Object.keys(DECOR_KEYS) as MapName[]) {
    const map = readMapRaw(name);
    let changed = false;
    for (const [k, v] of Object.entries(map)) {
      const keys = byName.get(k);
      if (keys) {
        for (const key of keys) {
          if (map[key] === undefined) {
            map[key] = v;
          }
        }
        delete map[k];
        changed = true;
      } else if (looksLikeBareName(k)) bareLeft = true;
    }
    if (changed && !writeJson(DECOR_KEYS[name], map)) allWritten = false;
  }
  if (allWritten && !bareLeft) writeText(DECOR_KEY_VERSION, "2");
}

const looksLikeBareName = (key: string) => !key.includes("/") && key !== "~" && !/^[A-Za-z]:$/.test(key);

/** Test hook: the next read re-keys again. */
export function resetDecorRekeyForTests(): void {
  rekeyed = false;
}

function readMap(name: MapName): DecorMap {
  rekeyDecorMaps();
  return readMapRaw(name);
}

function writeMap(name: MapName, map: DecorMap): boolean {
  return writeJson(DECOR_KEYS[name], map);
}

/** Sets or removes one project's value in one map; false when the write failed. */
function setEntry(name: MapName, key: string, value: string | null): boolean {
  const map = readMap(name);
  if (value === null) {
    if (!(key in map)) return true;
    delete map[key];
  } else {
    if (map[key] === value) return true;
    map[key] = value;
  }
  return writeMap(name, map);
}

export interface DecorMaps {
  colors: DecorMap;
  customColors: DecorMap;
  labels: DecorMap;
  logos: DecorMap;
  mascots: DecorMap;
  logoSources: DecorMap;
}

export function readDecorMaps(): DecorMaps {
  return {
    colors: readMap("colors"),
    customColors: readMap("customColors"),
    labels: readMap("labels"),
    logos: readMap("logos"),
    mascots: readMap("mascots"),
    logoSources: readMap("logoSources"),
  };
}

export interface ProjectDecor {
  label: string;
  color: string;
  paletteIndex: number | null;
  customColor: string | null;
  mascot: MascotName;
  logo: string | null;
  logoSource: "found" | "off" | null;
}

/** The decor of one project; the fallback is the text shown without a label (the folder name). */
export function projectDecor(path: string, fallback: string = projectName(path), maps: DecorMaps = readDecorMaps()): ProjectDecor {
  const key = pathKey(path);
  const custom = maps.customColors[key];
  const customColor = isCustomColor(custom) ? custom.toLowerCase() : null;
  const rawIndex = maps.colors[key];
  const index = rawIndex !== undefined && /^\d+$/.test(rawIndex) ? Number(rawIndex) : NaN;
  const paletteIndex = !customColor && isPaletteIndex(index) ? index : null;
  const label = maps.labels[key]?.trim() || fallback || "Group";
  const mascot = maps.mascots[key];
  const source = maps.logoSources[key];
  return {
    label,
    color: customColor ?? (paletteIndex !== null ? GROUP_COLOURS[paletteIndex] : colourForName(fallback || key)),
    paletteIndex,
    customColor,
    mascot: isMascotName(mascot) ? mascot : mascotForText(fallback || key),
    logo: maps.logos[key] || null,
    logoSource: source === "found" || source === "off" ? source : null,
  };
}

export const projectLabel = (path: string, maps?: DecorMaps): string => projectDecor(path, projectName(path), maps).label;

const changedPaths = () => announce(PROJECT_PATHS_EVENT);

export function setProjectPaletteColor(path: string, index: number | null): boolean {
  const key = pathKey(path);
  if (index !== null && !isPaletteIndex(index)) return false;
  const ok = setEntry("colors", key, index === null ? null : String(index)) && setEntry("customColors", key, null);
  if (ok) changedPaths();
  return ok;
}

export function setProjectCustomColor(path: string, color: string | null): boolean {
  const key = pathKey(path);
  const value = isCustomColor(color) ? color.toLowerCase() : null;
  const ok = setEntry("customColors", key, value) && (value === null || setEntry("colors", key, null));
  if (ok) changedPaths();
  return ok;
}

export function setProjectLabel(path: string, label: string): boolean {
  const value = label.trim();
  const ok = setEntry("labels", pathKey(path), value === "" ? null : value);
  if (ok) {
    announce(LABELS_EVENT);
    changedPaths();
  }
  return ok;
}

let logoCounter = 0;
const logosChanged = () => announce(LOGOS_EVENT, ++logoCounter);

export function setProjectLogo(path: string, logo: string | null): boolean {
  const ok = setEntry("logos", pathKey(path), logo || null);
  if (ok) logosChanged();
  return ok;
}

export function setProjectLogoSource(path: string, source: "found" | "off" | null): boolean {
  return setEntry("logoSources", pathKey(path), source);
}

export function setProjectMascot(path: string, mascot: MascotName | null): boolean {
  const ok = setEntry("mascots", pathKey(path), mascot && isMascotName(mascot) ? mascot : null);
  if (ok) changedPaths();
  return ok;
}

/** Removes the project from every map. */
export function forgetProjectDecor(path: string): boolean {
  const key = pathKey(path);
  let ok = true;
  for (const name of Object.keys(DECOR_KEYS) as MapName[]) if (!setEntry(name, key, null)) ok = false;
  if (ok) changedPaths();
  return ok;
}

/** Moves the project's entries to its new key, never overwriting what the new key has. */
export function moveProjectDecor(oldPath: string, newPath: string): boolean {
  const from = pathKey(oldPath);
  const to = pathKey(newPath);
  if (from === to) return true;
  let ok = true;
  for (const name of Object.keys(DECOR_KEYS) as MapName[]) {
    const map = readMap(name);
    if (!(from in map)) continue;
    if (!(to in map)) map[to] = map[from];
    delete map[from];
    if (!writeMap(name, map)) ok = false;
  }
  if (ok) changedPaths();
  return ok;
}

// ---- group colour styles ----------------------------------------------------------

export const GROUP_COLOR_STYLES = ["off", "tint", "background", "border", "background-border", "bar", "tint-bar", "fade"] as const;
export type GroupColorStyle = (typeof GROUP_COLOR_STYLES)[number];
export const GROUP_COLOR_STYLE_LABELS: Record<GroupColorStyle, string> = {
  off: "Off",
  tint: "Tint",
  background: "Background",
  border: "Border",
  "background-border": "Background + border",
  bar: "Side bar",
  "tint-bar": "Tint + side bar",
  fade: "Fade",
};

export const groupColorStylePref = choicePreference("orvex.groupColorStyle", GROUP_COLOR_STYLES, "tint", "orvex:orvex.groupColorStyle");

/** The colour style of nested repositories; a stored "both" reads as "tint-bar". */
export const repoColorModePref = definePreference<GroupColorStyle>({
  key: "orvex.repoColorMode",
  read: (raw) => (raw === "both" ? "tint-bar" : (GROUP_COLOR_STYLES as readonly string[]).includes(raw ?? "") ? (raw as GroupColorStyle) : "tint"),
  write: (value) => ((GROUP_COLOR_STYLES as readonly string[]).includes(value) ? value : undefined),
  event: "orvex:repo-color-mode-change",
  storage: true,
});

const mix = (c: string, p: number) => `color-mix(in srgb, ${c} ${p}%, transparent)`;

/** The inline style that tints a coloured block. */
export function groupColorStyle(style: GroupColorStyle, color: string): Record<string, string> {
  const bar = `inset 2px 0 0 ${color}`;
  switch (style) {
    case "off":
      return {};
    case "tint":
      return { background: mix(color, 12) };
    case "background":
      return { background: mix(color, 22) };
    case "border":
      return { boxShadow: `inset 0 0 0 1px ${mix(color, 45)}` };
    case "background-border":
      return { background: mix(color, 14), boxShadow: `inset 0 0 0 1px ${mix(color, 38)}` };
    case "bar":
      return { boxShadow: bar };
    case "tint-bar":
      return { background: mix(color, 12), boxShadow: bar };
    case "fade":
      return { background: `linear-gradient(to right, ${mix(color, 26)}, transparent 85%)` };
  }
}
