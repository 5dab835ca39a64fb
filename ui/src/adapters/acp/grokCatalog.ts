// Grok Build's model catalogue: from the models an ACP answer carries, from
// the `grok models` listing, or the built-in pair when the tool lists none.
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";
import { stripEscapes } from "./acpPresentation";
import { obj, str, type Obj } from "../../harness/pick";

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : undefined);

const EFFORT_LABELS: Record<string, string> = { xhigh: "Extra High", high: "High", medium: "Medium", low: "Low" };

const capitalise = (id: string) => id.replace(/[_-]+/g, " ").replace(/(^|\s)([a-z])/g, (_m, s: string, c: string) => s + c.toUpperCase());

function effortSetting(model: Obj): ModelSetting | undefined {
  const list = Array.isArray(model.reasoningEfforts) ? model.reasoningEfforts : [];
  const options: { value: string; label: string }[] = [];
  let marked: string | undefined;
  for (const raw of list) {
    const o = obj(raw);
    const value = o ? str(o.value ?? o.id ?? o.effort ?? o.reasoningEffort) : str(raw);
    if (!value || options.some((x) => x.value === value)) continue;
    const given = o ? str(o.label ?? o.name ?? o.displayName) : "";
    const label = given.replace(/\s+Effort$/i, "").trim() || EFFORT_LABELS[value.toLowerCase()] || capitalise(value);
    options.push({ value, label });
    if (o && (o.default === true || o.isDefault === true)) marked ??= value;
  }
  if (!options.length) return undefined;
  const stated = str(model.reasoningEffort ?? model.defaultReasoningEffort);
  const value = (stated && options.some((x) => x.value === stated) ? stated : undefined) ?? marked ?? options[0].value;
  return { id: "effort", label: "Reasoning", kind: "select", value, options };
}

export function grokModelEntry(model: Obj): ModelRecord | undefined {
  const id = str(model.modelId ?? model.model_id ?? model.id ?? model.value);
  if (!id) return undefined;
  const entry: ModelRecord = {
    id: `grok:${id}`,
    harness: "grok",
    name: str(model.name ?? model.displayName).trim() || capitalise(id),
    nativeId: id,
  };
  const setting = effortSetting(model);
  if (setting) entry.settings = [setting];
  const window = num(model.totalContextTokens) ?? num(model.contextWindow);
  if (window) entry.contextWindow = window;
  return entry;
}

export interface GrokCatalogue {
  models: ModelRecord[];
  currentModelId?: string;
  contextWindow?: number;
}

// The models of an "initialize" or "session/new" answer.
export function grokModelCatalogue(response: unknown): GrokCatalogue {
  const r = obj(response) ?? {};
  const models = obj(r.models);
  const meta = obj(r._meta);
  const state = obj(meta?.modelState);
  const current = str(models?.currentModelId) || str(state?.currentModelId) || str(meta?.currentModelId) || undefined;
  const lists = [models?.availableModels, state?.availableModels ?? r.availableModels];
  const out: ModelRecord[] = [];
  for (const list of lists) {
    if (!Array.isArray(list)) continue;
    for (const raw of list) {
      const entry = obj(raw) ? grokModelEntry(obj(raw)!) : typeof raw === "string" ? grokModelEntry({ id: raw }) : undefined;
      if (entry && !out.some((x) => x.nativeId === entry.nativeId)) out.push(entry);
    }
  }
  const currentEntry = current ? out.find((x) => x.nativeId === current) : undefined;
  const contextWindow = (currentEntry ?? out[0])?.contextWindow;
  return { models: out, ...(current ? { currentModelId: current } : {}), ...(contextWindow ? { contextWindow } : {}) };
}

// `grok models`: each line that starts with "*", "+" or "-" and a blank names
// a model, its id first.
export function parseGrokModelListing(text: string): GrokCatalogue {
  const out: ModelRecord[] = [];
  let current: string | undefined;
  for (const raw of stripEscapes(text).split(/\r?\n/)) {
    const m = /^\s*([*+-])\s+(\S+)(.*)$/.exec(raw);
    if (!m) continue;
    const id = m[2].replace(/[,:]$/, "");
    if (out.some((x) => x.nativeId === id)) continue;
    const rest = m[3].replace(/\((?:default|current)\)/gi, "").replace(/^[\s:—–-]+/, "").trim();
    out.push({ id: `grok:${id}`, harness: "grok", name: rest || capitalise(id), nativeId: id });
    if (m[1] === "*" || /\((?:default|current)\)/i.test(m[3])) current ??= id;
  }
  return { models: out, ...(current ? { currentModelId: current } : {}) };
}
