// Turning a stored or requested model id into a model record, and a model's
// settings into the values a session carries.

import { defaultModelId, findModel, modelsFor, type ModelRecord, type ModelSetting } from "../harness/modelRegistry";
import { readLastModelSettings } from "./choices";

/** The part of an id the tool understands: after the first ":", cut before "[". */
export function nativePart(id: string): string {
  const trimmed = id.trim();
  const colon = trimmed.indexOf(":");
  const rest = colon >= 0 ? trimmed.slice(colon + 1) : trimmed;
  const bracket = rest.indexOf("[");
  return bracket >= 0 ? rest.slice(0, bracket) : rest;
}

/**
 * A model's catalogue name; a model the catalogue does not list (yet) goes by
 * the id its tool knows, without this program's "{harness}:" prefix.
 */
export function catalogueModelName(harness: string, id: string): string {
  const found = id ? findModel(id) : undefined;
  if (found) return found.name;
  const own = !id.includes(":") || id.startsWith(`${harness}:`);
  return own ? nativePart(id) || id : id;
}

function compared(harness: string, native: string): string {
  return harness === "claude" && native.startsWith("claude-") ? native.slice(7) : native;
}

const modelNative = (model: ModelRecord) => model.nativeId ?? nativePart(model.id);
const hasDigit = (text: string) => /\d/.test(text);
const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** Claude's own form of an id: dots before digits become dashes, "claude-" leads when a version is named. */
function claudeNative(native: string, fromText: boolean): string {
  let out = fromText ? native.replace(/\.(?=\d)/g, "-") : native;
  if (hasDigit(out) && !out.startsWith("claude-")) out = `claude-${out}`;
  return out;
}

function withSettings(model: ModelRecord): ModelRecord {
  if (model.settings?.length) return model;
  const own = compared(model.harness, modelNative(model));
  const donor = modelsFor(model.harness).find(
    (x) => x.settings?.length && x.aliasTarget !== undefined && compared(model.harness, x.aliasTarget) === own,
  );
  return donor ? { ...model, settings: donor.settings } : model;
}

function syntheticName(native: string, harness: string): string {
  if (!native) return capitalised(harness);
  return native.replace(/^gpt/, "GPT").replace(/-([a-z])/g, (_, c: string) => `-${c.toUpperCase()}`);
}

export function resolveModel(harness: string, wanted?: string | null): ModelRecord {
  const models = modelsFor(harness);
  const w = (wanted ?? "").trim();
  if (w) {
    const exact = models.find((x) => x.id === w);
    if (exact) return withSettings(exact);
    const n = nativePart(w);
    const cn = compared(harness, n);
    const byNative = models.find((x) => compared(harness, modelNative(x)) === cn);
    if (byNative) return withSettings(byNative);
    if (harness === "claude" && ["opus", "sonnet", "haiku"].includes(n)) {
      return { id: `claude:${n}`, harness, name: `Claude ${capitalised(n)}`, nativeId: n };
    }
    if (cn) {
      const prefixed = models.filter((x) => {
        const c = compared(harness, modelNative(x));
        return c !== "" && (c.startsWith(cn) || cn.startsWith(c));
      });
      let hit: ModelRecord | undefined;
      if (hasDigit(cn)) {
        hit = prefixed.find((x) => compared(harness, modelNative(x)) === cn);
        if (!hit && harness !== "claude" && prefixed.length === 1 && !hasDigit(modelNative(prefixed[0]))) hit = prefixed[0];
      } else {
        hit = prefixed[0];
      }
      if (hit) return withSettings(hit);
    }
    const builtIn = findModel(w);
    if (builtIn && builtIn.harness === harness) return withSettings(builtIn);
    if (harness === "claude" && /^claude:[a-z]+-\d/.test(w)) {
      const native = claudeNative(n, true);
      return withSettings({ id: w, harness, name: native, nativeId: native });
    }
  }
  if (!models.length) {
    const id = !w.includes(":") || w.startsWith(`${harness}:`) ? w : "";
    const native = id ? nativePart(id) : "";
    return { id, harness, name: syntheticName(native, harness), nativeId: native };
  }
  const fallbackId = defaultModelId(harness);
  return models.find((x) => x.id === fallbackId) ?? models[0];
}

/** The id the tool understands, for a model record or a catalogue id. */
export function nativeModelId(model: ModelRecord | string | undefined | null): string {
  if (!model) return "";
  if (typeof model !== "string") {
    const native = modelNative(model);
    return model.harness === "claude" ? claudeNative(native, false) : native;
  }
  const found = findModel(model);
  if (found) return nativeModelId(found);
  const native = nativePart(model);
  return model.trim().startsWith("claude:") ? claudeNative(native, true) : native;
}

export function contextWindowOf(id: string | undefined): number | undefined {
  const window = id ? findModel(id)?.contextWindow : undefined;
  return window && window > 0 ? window : undefined;
}

// ---- settings ---------------------------------------------------------------

export type ModelSettingsValues = Record<string, string>;

const EFFORT_IDS = ["effort", "reasoning", "reasoningEffort", "thinking", "variant"];
export const THINKING_DISPLAY_OPTIONS = [
  { value: "omitted", label: "Off" },
  { value: "highlights", label: "Highlights" },
  { value: "summarized", label: "Summaries" },
] as const;

export function defaultModelSettings(model: ModelRecord): ModelSettingsValues {
  const out: ModelSettingsValues = {};
  for (const s of model.settings ?? []) out[s.id] = s.value;
  return out;
}

function twin(value: string): string | undefined {
  return value === "extra-high" ? "xhigh" : value === "xhigh" ? "extra-high" : undefined;
}

function optionFor(setting: ModelSetting, value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  if (setting.kind === "toggle" && !setting.options.length) return value === "true" || value === "false" ? value : undefined;
  if (setting.options.some((o) => o.value === value)) return value;
  const other = twin(value);
  return other && setting.options.some((o) => o.value === other) ? other : undefined;
}

export function normalizeModelSettings(model: ModelRecord, values: Record<string, unknown> | undefined): ModelSettingsValues {
  const given = values ?? {};
  if (!modelsFor(model.harness).length) {
    const copy: ModelSettingsValues = {};
    for (const [k, v] of Object.entries(given)) if (typeof v === "string") copy[k] = v;
    return copy;
  }
  const out = defaultModelSettings(model);
  if (model.harness === "claude") {
    const execution = given.claudeExecution;
    if (execution === "interactive" || execution === "structured") out.claudeExecution = execution;
    const display = given.claudeThinkingDisplay;
    if (THINKING_DISPLAY_OPTIONS.some((o) => o.value === display)) out.claudeThinkingDisplay = display as string;
  }
  if (model.harness === "antigravity-cli" && typeof given.antigravityAgent === "string") {
    out.antigravityAgent = given.antigravityAgent;
  }
  for (const setting of model.settings ?? []) {
    const value = optionFor(setting, given[setting.id]);
    if (value !== undefined) out[setting.id] = value;
  }
  return out;
}

export function initialModelSettings(model: ModelRecord, values?: Record<string, unknown>): ModelSettingsValues {
  const merged: Record<string, unknown> = { ...(values ?? {}), ...readLastModelSettings() };
  if (model.harness === "antigravity-cli") {
    merged.antigravityAgent = typeof values?.antigravityAgent === "string" ? values.antigravityAgent : "default";
  }
  return normalizeModelSettings(model, merged);
}

export function effortSetting(model: ModelRecord | undefined): ModelSetting | undefined {
  return model?.settings?.find((s) => s.kind === "select" && EFFORT_IDS.includes(s.id));
}

export function effortLabel(model: ModelRecord | undefined, values: Record<string, string> | undefined): string | undefined {
  const setting = effortSetting(model);
  if (!setting) return undefined;
  const value = values?.[setting.id] ?? setting.value;
  return setting.options.find((o) => o.value === value)?.label;
}

export function thinkingDisplay(values: Record<string, string> | undefined): "omitted" | "highlights" | "summarized" {
  const v = values?.claudeThinkingDisplay;
  return v === "omitted" || v === "highlights" ? v : "summarized";
}
