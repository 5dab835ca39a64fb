// fx's model catalogue from `fx models --json`: a JSON list (or an object
// holding one under `models`, `ids` or `data`), possibly after other text,
// else plain lines of an id, a dash and a name; the model `fx status --json`
// names joins the list.
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";
import { obj, str, type Obj } from "../../harness/pick";
import { stripEscapes } from "./acpPresentation";
import { EFFORT_LABELS } from "./cursorCatalog";

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined);
const words = (s: string) => s.replace(/(^|\s)([a-z])/g, (_m, b: string, c: string) => b + c.toUpperCase());

/** The name an id reads as when fx gives none: without its provider, dashes as blanks, words capitalised. */
export const fxDefaultName = (id: string) => words(id.slice(id.lastIndexOf("/") + 1).replace(/-+/g, " ").trim()) || id;

// The first JSON value in the text that parses to its end.
function firstJson(text: string): unknown {
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c !== "[" && c !== "{") continue;
    try {
      return JSON.parse(text.slice(i));
    } catch {
      /* try the next bracket */
    }
  }
  return undefined;
}

function effortSetting(m: Obj): ModelSetting | undefined {
  const raw = [m.efforts, m.effortLevels, m.reasoningEfforts, m.supportedReasoningEfforts, m.supportedEfforts].find(Array.isArray) as unknown[] | undefined;
  const values: string[] = [];
  for (const e of raw ?? []) {
    const v = obj(e) ? str(obj(e)!.value ?? obj(e)!.id ?? obj(e)!.effort) : str(e);
    if (v && !values.includes(v)) values.push(v);
  }
  if (values.length < 2) return undefined;
  const stated = str(m.defaultEffort ?? m.defaultReasoningEffort ?? m.effort);
  const value = values.includes(stated) ? stated : values.includes("medium") ? "medium" : values[0];
  return { id: "effort", label: "Effort", kind: "select", value, options: values.map((v) => ({ value: v, label: EFFORT_LABELS[v.toLowerCase()] ?? words(v) })) };
}

const supportsFast = (m: Obj) => [m.fast, m.supportsFast, m.supportsFastMode, m.fastMode].some((v) => v === true);

function fxEntry(raw: unknown): ModelRecord | undefined {
  const m = obj(raw);
  const id = m ? str(m.id ?? m.modelId ?? m.model_id ?? m.model ?? m.value).trim() : str(raw).trim();
  if (!id) return undefined;
  const entry: ModelRecord = { id: `fx:${id}`, harness: "fx", name: (m && str(m.name ?? m.displayName ?? m.title).trim()) || fxDefaultName(id), nativeId: id };
  if (!m) return entry;
  const settings: ModelSetting[] = [];
  const effort = effortSetting(m);
  if (effort) settings.push(effort);
  if (supportsFast(m)) settings.push({ id: "fast", label: "Fast", kind: "toggle", value: "false", options: [{ value: "false", label: "Off" }, { value: "true", label: "On" }] });
  if (settings.length) entry.settings = settings;
  const window = num(m.contextWindow) ?? num(m.context_window) ?? num(m.window);
  if (window) entry.contextWindow = window;
  return entry;
}

function listOf(value: unknown): unknown[] | undefined {
  if (Array.isArray(value)) return value;
  const o = obj(value);
  return o ? ([o.models, o.ids, o.data].find(Array.isArray) as unknown[] | undefined) : undefined;
}

/** The entries `fx models --json` printed, de-duplicated by id. */
export function parseFxModels(text: string): ModelRecord[] {
  const clean = stripEscapes(text);
  const out: ModelRecord[] = [];
  const add = (e: ModelRecord | undefined) => {
    if (e && !out.some((x) => x.nativeId === e.nativeId)) out.push(e);
  };
  const list = listOf(firstJson(clean));
  if (list) for (const raw of list) add(fxEntry(raw));
  else {
    for (const line of clean.split(/\r?\n/)) {
      const m = /^\s*(\S+)\s+[-–—]\s+(.+?)\s*$/.exec(line);
      if (m) add({ id: `fx:${m[1]}`, harness: "fx", name: m[2], nativeId: m[1] });
    }
  }
  return out;
}

/** The model `fx status --json` reports as in use, if any. */
export function fxStatusModel(text: string): ModelRecord | undefined {
  const status = obj(firstJson(stripEscapes(text)));
  if (!status) return undefined;
  const model = status.model ?? status.currentModel ?? status.modelId ?? status.defaultModel;
  return fxEntry(model);
}

/** The listed models with the status model added (first when it is new), and the one in use. */
export function fxCatalogue(modelsText: string, statusText: string): { models: ModelRecord[]; currentModelId?: string } {
  const models = parseFxModels(modelsText);
  const current = statusText ? fxStatusModel(statusText) : undefined;
  if (!current) return { models };
  if (!models.some((m) => m.nativeId === current.nativeId)) models.unshift(current);
  return { models, currentModelId: current.nativeId };
}
