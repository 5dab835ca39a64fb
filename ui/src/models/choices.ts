// The user's model choices in the webview's local storage: favourites, recents,
// per-harness defaults, the last choice and its settings, providers hidden from
// the picker, and per-project provider defaults. Every read is defensive:
// unreadable or ill-typed content reads as empty.

import { announce, onStorageChange, onWindowEvent, readRaw, removeRaw, writeRaw } from "../lib/preferences/store";
import { pathKey } from "../lib/paths";
import { defaultModelId, harnessAvailable, harnessChecked, HARNESS_ORDER } from "../harness/modelRegistry";
import { isObj } from "../harness/pick";

const KNOWN = new Set(HARNESS_ORDER);
const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

function readJson(key: string): unknown {
  const raw = readRaw(key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}

function writeJson(key: string, value: unknown): void {
  writeRaw(key, JSON.stringify(value));
}

const textList = (v: unknown) => (Array.isArray(v) ? v.filter(isText) : []);

export interface ModelChoice {
  harness: string;
  model: string;
}

function choice(v: unknown): ModelChoice | undefined {
  return isObj(v) && isText(v.harness) && isText(v.model) ? { harness: v.harness, model: v.model } : undefined;
}

// ---- favourites and recents ---------------------------------------------------

export const favoriteModels = (): string[] => textList(readJson("orvex.favoriteModels"));
export const saveFavoriteModels = (ids: string[]) => writeJson("orvex.favoriteModels", [...new Set(ids.filter(isText))]);

export const RECENT_MODELS_LIMIT = 6;

export function recentModels(): ModelChoice[] {
  const raw = readJson("orvex.recentModels");
  const out: ModelChoice[] = [];
  for (const item of Array.isArray(raw) ? raw : []) {
    const c = choice(item);
    if (c && !out.some((x) => x.harness === c.harness && x.model === c.model)) out.push(c);
    if (out.length === RECENT_MODELS_LIMIT) break;
  }
  return out;
}

export function pushRecentModel(harness: string, model: string): ModelChoice[] {
  const next = [{ harness, model }, ...recentModels().filter((x) => x.harness !== harness || x.model !== model)].slice(
    0,
    RECENT_MODELS_LIMIT,
  );
  writeJson("orvex.recentModels", next);
  return next;
}

// ---- defaults and the last choice -----------------------------------------------

export function defaultModels(): Record<string, string> {
  const raw = readJson("orvex.defaultModels");
  const out: Record<string, string> = {};
  if (isObj(raw)) for (const [h, m] of Object.entries(raw)) if (KNOWN.has(h) && isText(m)) out[h] = m;
  return out;
}

export function setDefaultModel(harness: string, model: string): void {
  writeJson("orvex.defaultModels", { ...defaultModels(), [harness]: model });
}

export const lastModel = (): ModelChoice | undefined => choice(readJson("orvex.lastModel"));

export function preferredModel(harness: string): string {
  const stored = defaultModels()[harness];
  if (stored) return stored;
  const last = lastModel();
  return last && last.harness === harness ? last.model : defaultModelId(harness);
}

export function chooseModel(harness: string, model: string): void {
  setDefaultModel(harness, model);
  writeJson("orvex.lastModel", { harness, model });
}

export function readLastModelSettings(): Record<string, string> {
  const raw = readJson("orvex.lastModelSettings");
  const out: Record<string, string> = {};
  if (isObj(raw)) for (const [k, v] of Object.entries(raw)) if (typeof v === "string") out[k] = v;
  return out;
}
export const lastModelSettings = readLastModelSettings;

export function saveLastModelSettings(values: Record<string, string | undefined>, mode: "overwrite" | "fill" = "overwrite"): void {
  const clean: Record<string, string> = {};
  for (const [k, v] of Object.entries(values)) if (typeof v === "string") clean[k] = v;
  const saved = readLastModelSettings();
  writeJson("orvex.lastModelSettings", mode === "overwrite" ? { ...saved, ...clean } : { ...clean, ...saved });
}

// ---- picker visibility ---------------------------------------------------------

export const hiddenProviders = (): string[] => textList(readJson("orvex.hiddenPickerProviders")).filter((h) => KNOWN.has(h));

export function setProviderShown(harness: string, shown: boolean): void {
  const rest = hiddenProviders().filter((h) => h !== harness);
  writeJson("orvex.hiddenPickerProviders", shown ? rest : [...rest, harness]);
}

export const shownInPicker = (harness: string) => !hiddenProviders().includes(harness);

export function pickerEligible(harness: string, available = harnessAvailable(harness), checked = harnessChecked(harness)): boolean {
  return shownInPicker(harness) && (!checked || available);
}

export function pickerTabs(filter: (harness: string) => boolean): string[] {
  return ["favorites", ...HARNESS_ORDER.filter(filter)];
}

export function pickerTab(tab: string, filter: (harness: string) => boolean): string {
  return pickerTabs(filter).includes(tab) ? tab : "favorites";
}

// ---- project provider settings ----------------------------------------------------

export interface ProjectProviderSettings {
  defaultHarness?: string;
  defaultModel?: string;
  models?: Record<string, string>;
  hidden?: string[];
}

export const PROJECT_PROVIDERS_KEY = "orvex.projectProviderSettings.v1";
export const PROJECT_PROVIDERS_EVENT = "orvex:project-providers-change";

function cleanProject(v: unknown): ProjectProviderSettings | undefined {
  if (!isObj(v)) return undefined;
  const out: ProjectProviderSettings = {};
  if (isText(v.defaultHarness)) out.defaultHarness = v.defaultHarness;
  if (isText(v.defaultModel)) out.defaultModel = v.defaultModel;
  if (isObj(v.models)) {
    const models: Record<string, string> = {};
    for (const [h, m] of Object.entries(v.models)) if (isText(m)) models[h] = m;
    if (Object.keys(models).length) out.models = models;
  }
  const hidden = [...new Set(textList(v.hidden))];
  if (hidden.length) out.hidden = hidden;
  return Object.keys(out).length ? out : undefined;
}

let cachedText: string | null | undefined;
let cachedTable: Record<string, ProjectProviderSettings> = {};
let projectVersion = 0;

function projectTable(): Record<string, ProjectProviderSettings> {
  const raw = readRaw(PROJECT_PROVIDERS_KEY);
  if (raw === cachedText) return cachedTable;
  let parsed: unknown;
  try {
    parsed = raw === null ? undefined : JSON.parse(raw);
  } catch {
    parsed = undefined;
  }
  const table: Record<string, ProjectProviderSettings> = {};
  if (isObj(parsed)) {
    for (const [key, entry] of Object.entries(parsed)) {
      const clean = cleanProject(entry);
      if (clean) table[key] = clean;
    }
  }
  cachedText = raw;
  cachedTable = table;
  projectVersion += 1;
  return table;
}

function writeProjectTable(table: Record<string, ProjectProviderSettings>): void {
  const clean: Record<string, ProjectProviderSettings> = {};
  for (const [key, entry] of Object.entries(table)) {
    const c = cleanProject(entry);
    if (c) clean[key] = c;
  }
  writeJson(PROJECT_PROVIDERS_KEY, clean);
  projectTable();
  announce(PROJECT_PROVIDERS_EVENT);
}

function updateProject(project: string, change: (entry: ProjectProviderSettings) => ProjectProviderSettings): void {
  const table = { ...projectTable() };
  const key = pathKey(project);
  table[key] = change({ ...(table[key] ?? {}) });
  writeProjectTable(table);
}

export const projectProviderSettings = (project: string): ProjectProviderSettings => projectTable()[pathKey(project)] ?? {};

export const providerHiddenInProject = (project: string, harness: string) =>
  (projectProviderSettings(project).hidden ?? []).includes(harness);

export function setProjectDefault(project: string, harness: string, model: string): void {
  updateProject(project, (e) => ({ ...e, defaultHarness: harness, defaultModel: model }));
}

export function setProjectModel(project: string, harness: string, model: string): void {
  updateProject(project, (e) => ({ ...e, models: { ...(e.models ?? {}), [harness]: model } }));
}

export function setProjectProviderHidden(project: string, harness: string, hidden: boolean): void {
  updateProject(project, (e) => {
    const rest = (e.hidden ?? []).filter((h) => h !== harness);
    return { ...e, hidden: hidden ? [...rest, harness] : rest };
  });
}

export function forgetProjectProviderSettings(project: string): void {
  const table = { ...projectTable() };
  delete table[pathKey(project)];
  writeProjectTable(table);
}

export function moveProjectProviderSettings(from: string, to: string): void {
  const a = pathKey(from);
  const b = pathKey(to);
  if (a === b) return;
  const table = { ...projectTable() };
  if (!table[a]) return;
  table[b] = table[a];
  delete table[a];
  writeProjectTable(table);
}

/** Rises whenever the project table changes, in this window or another. */
export function projectProvidersVersion(): number {
  projectTable();
  return projectVersion;
}

export function subscribeProjectProviders(listener: () => void): () => void {
  const stops = [onWindowEvent(PROJECT_PROVIDERS_EVENT, listener), onStorageChange([PROJECT_PROVIDERS_KEY], listener)];
  return () => stops.forEach((stop) => stop());
}

// ---- the harness a new session starts with ---------------------------------------------

function usable(project: string, harness: string): boolean {
  return !providerHiddenInProject(project, harness) && pickerEligible(harness);
}

export function firstUsableHarness(project: string, harness: string): string {
  if (usable(project, harness)) return harness;
  return HARNESS_ORDER.find((h) => usable(project, h)) ?? harness;
}

export function projectStartChoice(project: string): ModelChoice {
  const s = projectProviderSettings(project);
  const harness = firstUsableHarness(project, s.defaultHarness ?? lastModel()?.harness ?? "cursor");
  const model =
    s.models?.[harness] ?? (s.defaultHarness === harness && s.defaultModel ? s.defaultModel : preferredModel(harness));
  return { harness, model };
}

/** Harness and model for a session started in (or moved to) a project, from session `from` when there is one. */
export function projectChoiceFrom(project: string, from?: { harness: string; model?: string }): { harness: string; model?: string } {
  const s = projectProviderSettings(project);
  const harness = firstUsableHarness(project, s.defaultHarness ?? from?.harness ?? "claude");
  const model =
    s.models?.[harness] ??
    (s.defaultHarness === harness && s.defaultModel
      ? s.defaultModel
      : !s.defaultHarness && from && from.harness === harness
        ? from.model
        : undefined);
  return { harness, model };
}

export function resetChoiceCachesForTests(): void {
  cachedText = undefined;
  cachedTable = {};
  removeRaw(PROJECT_PROVIDERS_KEY);
}
