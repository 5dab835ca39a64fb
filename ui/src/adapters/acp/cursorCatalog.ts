// Cursor's model catalogue: the models its ACP child lists (or a new session
// offers), else the lines of `--list-models`, whose effort, thinking and fast
// variants gather under one model with settings.
import type { ModelRecord, ModelSetting } from "../../harness/modelRegistry";
import { obj, str, type Obj } from "../../harness/pick";
import { stripEscapes } from "./acpPresentation";

const OFF_ON = [
  { value: "false", label: "Off" },
  { value: "true", label: "On" },
];

function flatOptions(list: unknown): { value: string; label: string }[] {
  const out: { value: string; label: string }[] = [];
  for (const raw of Array.isArray(list) ? list : []) {
    const o = obj(raw);
    if (!o) continue;
    if (Array.isArray(o.options)) out.push(...flatOptions(o.options));
    else {
      const value = str(o.value ?? o.id);
      if (value) out.push({ value, label: str(o.name ?? o.label) || value });
    }
  }
  return out;
}

function configSetting(option: Obj): ModelSetting | undefined {
  const id = str(option.id);
  if (!id || id === "mode" || id === "model") return undefined;
  const label = str(option.name ?? option.label) || id;
  const current = option.currentValue ?? option.value;
  const options = flatOptions(option.options);
  const values = options.map((o) => o.value).sort().join(",");
  if (option.type === "boolean" || typeof current === "boolean" || values === "false,true") {
    return { id, label, kind: "toggle", value: String(current === true || current === "true"), options: OFF_ON };
  }
  if (!options.length) return undefined;
  const value = typeof current === "string" && options.some((o) => o.value === current) ? current : options[0].value;
  return { id, label, kind: "select", value, options };
}

const entry = (id: string, name: string, settings?: ModelSetting[], harness = "cursor"): ModelRecord => ({
  id: `${harness}:${id}`,
  harness,
  name: name || id,
  nativeId: id,
  ...(settings?.length ? { settings } : {}),
});

/** The answer of "cursor/list_available_models". */
export function cursorListedModels(response: unknown): ModelRecord[] {
  const list = obj(response)?.models;
  const out: ModelRecord[] = [];
  for (const raw of Array.isArray(list) ? list : []) {
    const m = obj(raw);
    const id = m ? str(m.value ?? m.modelId ?? m.id) : "";
    if (!m || !id || out.some((x) => x.nativeId === id)) continue;
    const settings = (Array.isArray(m.configOptions) ? m.configOptions : []).map((o) => obj(o) && configSetting(obj(o)!)).filter(Boolean) as ModelSetting[];
    out.push(entry(id, str(m.name), settings));
  }
  return out;
}

/** The models a "session/new" answer offers. */
export function cursorSessionModels(response: unknown): ModelRecord[] {
  return sessionNewCatalogue(response, "cursor").models;
}

/** The models a "session/new" answer offers to `harness`, and the one in use:
 * `models.availableModels`, else the options of the model config option. */
export function sessionNewCatalogue(response: unknown, harness: string): { models: ModelRecord[]; currentModelId?: string } {
  const r = obj(response) ?? {};
  const models = obj(r.models);
  const available = models?.availableModels;
  const modelOption = (Array.isArray(r.configOptions) ? r.configOptions : []).map(obj).find((o) => o && str(o.id) === "model");
  const out: ModelRecord[] = [];
  const add = (id: string, name: string) => {
    if (id && !out.some((x) => x.nativeId === id)) out.push(entry(id, name, undefined, harness));
  };
  if (Array.isArray(available)) {
    for (const raw of available) {
      const m = obj(raw);
      if (m) add(str(m.modelId ?? m.value), str(m.name));
    }
  } else {
    for (const o of flatOptions(modelOption?.options)) add(o.value, o.label);
  }
  const current = str(models?.currentModelId) || str(modelOption?.currentValue ?? modelOption?.value);
  return { models: out, ...(current && out.some((m) => m.nativeId === current) ? { currentModelId: current } : {}) };
}

const EFFORTS = ["extra-high", "xhigh", "minimal", "medium", "none", "low", "high", "max"];
export const EFFORT_LABELS: Record<string, string> = {
  none: "None",
  minimal: "Minimal",
  low: "Low",
  medium: "Medium",
  high: "High",
  "extra-high": "Extra High",
  xhigh: "Extra High",
  max: "Max",
};
const EFFORT_ORDER = ["none", "minimal", "low", "medium", "high", "extra-high", "xhigh", "max"];

interface Variant {
  id: string;
  name: string;
  effort?: string;
  thinking: boolean;
  fast: boolean;
}

function variantOf(id: string, name: string): { base: string; variant: Variant } {
  let rest = id;
  let fast = false;
  let thinking = false;
  let effort: string | undefined;
  for (let changed = true; changed; ) {
    changed = false;
    if (rest.endsWith("-fast")) {
      rest = rest.slice(0, -5);
      fast = changed = true;
    }
    if (rest.endsWith("-thinking")) {
      rest = rest.slice(0, -9);
      thinking = changed = true;
    }
    const e = EFFORTS.find((x) => rest.endsWith(`-${x}`));
    if (e && !effort) {
      rest = rest.slice(0, -(e.length + 1));
      effort = e;
      changed = true;
    }
  }
  return { base: rest, variant: { id, name, effort, thinking, fast } };
}

const baseName = (name: string) =>
  name.replace(/\s+(Fast|Thinking|None|Minimal|Low|Medium|High|Extra High|XHigh|Max)$/gi, "").replace(/\s+(Fast|Thinking)$/gi, "").trim();

/** `cursor-agent --list-models`: lines of an id, " - " and a name. */
export function parseCursorModelListing(text: string): ModelRecord[] {
  const groups = new Map<string, Variant[]>();
  for (const raw of stripEscapes(text).split(/\r?\n/)) {
    const m = /^\s*([A-Za-z0-9][\w.:/-]*)\s+-\s+(.+?)\s*$/.exec(raw);
    if (!m) continue;
    const name = m[2].replace(/\s*\(default\)\s*$/i, "").trim();
    const { base, variant } = variantOf(m[1], name);
    const list = groups.get(base) ?? [];
    if (!list.some((v) => v.id === variant.id)) list.push(variant);
    groups.set(base, list);
  }
  const out: ModelRecord[] = [];
  for (const [base, variants] of groups) {
    const plain = variants.find((v) => !v.effort && !v.thinking && !v.fast) ?? variants[0];
    const settings: ModelSetting[] = [];
    const efforts = [...new Set(variants.map((v) => v.effort).filter((e): e is string => !!e))];
    if (efforts.length > 1) {
      efforts.sort((a, b) => EFFORT_ORDER.indexOf(a) - EFFORT_ORDER.indexOf(b));
      const id = /^(gpt-|kimi-|glm-)/.test(base) ? "reasoning" : "effort";
      const value = plain.effort ?? (efforts.includes("medium") ? "medium" : efforts[0]);
      settings.push({ id, label: "Effort", kind: "select", value, options: efforts.map((e) => ({ value: e, label: EFFORT_LABELS[e] })) });
    }
    if (variants.some((v) => v.thinking)) settings.push({ id: "thinking", label: "Thinking", kind: "toggle", value: "false", options: OFF_ON });
    if (variants.some((v) => v.fast)) {
      settings.push({ id: "fast", label: "Fast", kind: "toggle", value: "false", options: [{ value: "false", label: "Off" }, { value: "true", label: "Fast" }] });
    }
    out.push(entry(base, baseName(plain.name), settings));
  }
  return out;
}
