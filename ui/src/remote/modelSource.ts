// The composer's models for a session on another machine: the machine's
// catalogue as model records, with the settings each one offers there, and
// the choices written to the pane's session (the pane sends them on).

import { modelsFor, type ModelRecord, type ModelSetting } from "../harness/modelRegistry";
import { LOADING_MODELS, type ModelSource } from "../models";
import { matchCatalogueModel, type CatalogueModel, type ModelCatalogue } from "./catalogue";

const REASONING_LABELS: Record<string, string> = {
  none: "None",
  minimal: "Minimal",
  low: "Low",
  medium: "Medium",
  high: "High",
  xhigh: "Extra High",
  max: "Max",
  ultracode: "Ultracode",
  ultrathink: "Ultrathink",
};

const reasoning = (id: string, values: string[]): ModelSetting => ({
  id,
  label: "Reasoning",
  kind: "select",
  value: "high",
  options: values.map((value) => ({ value, label: REASONING_LABELS[value] ?? value })),
});

const onOff = (id: string, label: string): ModelSetting => ({
  id,
  label,
  kind: "toggle",
  value: "false",
  options: [
    { value: "true", label: "On" },
    { value: "false", label: "Off" },
  ],
});

/** The settings a host's tools are known to take, the reasoning setting first. */
const KNOWN_SETTINGS: Record<string, ModelSetting[]> = {
  codex: [
    reasoning("reasoningEffort", ["low", "medium", "high", "xhigh"]),
    { id: "serviceTier", label: "Service Tier", kind: "select", value: "default", options: [{ value: "default", label: "Standard" }, { value: "fast", label: "Fast" }] },
  ],
  claude: [
    reasoning("effort", ["low", "medium", "high", "max", "ultrathink"]),
    onOff("fast", "Fast"),
    onOff("thinking", "Thinking"),
    { id: "context", label: "Context", kind: "select", value: "200k", options: [{ value: "200k", label: "200k" }, { value: "1M", label: "1M" }] },
  ],
};

/** Choices of this computer's own way of running a tool; the host runs its tools its own way. */
const DESKTOP_ONLY = new Set(["claudeExecution", "claudeThinkingDisplay", "antigravityAgent"]);

const isSetting = (v: unknown): v is ModelSetting => {
  const s = v as ModelSetting | null;
  return (
    typeof s === "object" && s !== null && typeof s.id === "string" && typeof s.label === "string" && (s.kind === "select" || s.kind === "toggle") &&
    typeof s.value === "string" && Array.isArray(s.options) && s.options.every((o) => typeof o?.value === "string" && typeof o?.label === "string")
  );
};

/** The desktop's own record of the same model of that tool, if it lists one. */
const desktopTwin = (provider: string, id: string): ModelRecord | undefined => {
  const own = modelsFor(provider);
  const match = matchCatalogueModel(own.map((m) => ({ ...m, provider })), id, provider);
  return match ? own.find((m) => m.id === match.id) : undefined;
};

/**
 * A model's settings on the host: the catalogue's own, else those of the
 * desktop's twin; completed by the tool's reasoning setting and a setting for
 * every saved value (a known one, else a choice of that value alone); a saved
 * value no option has is offered as "{value} (saved)".
 */
export function hostModelSettings(provider: string, own: ModelSetting[] | undefined, saved: Record<string, string>): ModelSetting[] {
  const known = KNOWN_SETTINGS[provider] ?? [];
  const settings = (own ?? []).map((s) => ({ ...s, options: [...s.options] }));
  const has = (id: string) => settings.some((s) => s.id === id);
  if (known[0] && !has(known[0].id)) settings.unshift({ ...known[0], options: [...known[0].options] });
  for (const [key, value] of Object.entries(saved)) {
    if (has(key) || DESKTOP_ONLY.has(key) || typeof value !== "string") continue;
    const setting = known.find((s) => s.id === key);
    settings.push(setting ? { ...setting, options: [...setting.options] } : { id: key, label: key, kind: "select", value, options: [{ value, label: value }] });
  }
  for (const s of settings) {
    const value = saved[s.id];
    if (typeof value !== "string" || s.options.some((o) => o.value === value)) continue;
    // A toggle without options holds "true" or "false".
    if (s.kind === "toggle" && s.options.length === 0 && (value === "true" || value === "false")) continue;
    s.options.push({ value, label: `${value} (saved)` });
  }
  return settings;
}

/** A catalogue model as the picker's record. */
export function hostModelRecord(model: CatalogueModel, saved: Record<string, string>): ModelRecord {
  const own = Array.isArray(model.settings) && model.settings.every(isSetting) ? (model.settings as ModelSetting[]) : desktopTwin(model.provider, model.id)?.settings;
  return { id: model.id, harness: model.provider, name: model.name ?? model.id, ...(model.nativeId ? { nativeId: model.nativeId } : {}), settings: hostModelSettings(model.provider, own, saved) };
}

/**
 * The record of a session's choice: its catalogue model; a model the catalogue
 * lacks keeps its id with the desktop twin's name and settings, and is named
 * "Loading models…" while the catalogue has not arrived.
 */
export function chosenHostModel(catalogue: ModelCatalogue | null, provider: string, id: string | undefined, saved: Record<string, string>): ModelRecord {
  const wanted = id?.trim() ?? "";
  const match = catalogue && wanted ? matchCatalogueModel(catalogue.models, wanted, provider) : null;
  if (match) return hostModelRecord(match, saved);
  if (catalogue && !wanted) {
    const first = catalogue.models.find((m) => m.provider === provider);
    if (first) return hostModelRecord(first, saved);
  }
  const twin = wanted ? desktopTwin(provider, wanted) : undefined;
  const name = catalogue ? (twin?.name ?? (wanted || LOADING_MODELS)) : LOADING_MODELS;
  return { id: wanted, harness: provider, name, settings: hostModelSettings(provider, twin?.settings, saved) };
}

/** The values a model takes over: each current value one of its options, else the setting's default. */
export function settingsForModel(model: ModelRecord, values: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const s of model.settings ?? []) {
    const value = values[s.id];
    const offered = typeof value === "string" && (s.options.some((o) => o.value === value) || (s.kind === "toggle" && s.options.length === 0 && (value === "true" || value === "false")));
    out[s.id] = offered ? value : s.value;
  }
  return out;
}

export interface HostModelChoice {
  harness: string;
  model: string;
  modelSettings: Record<string, string>;
}

/**
 * The composer's source for a pane: the offered tools as tabs, the catalogue's
 * models per tool, and choices handed to `apply` (a model's settings keep the
 * values it offers, the rest take their defaults).
 */
export function hostModelSource(
  catalogue: ModelCatalogue | null,
  offered: readonly string[],
  current: { harness: string; model: string | undefined; settings: Record<string, string> },
  apply: (choice: HostModelChoice) => void,
): ModelSource {
  return {
    harnesses: offered,
    loading: catalogue === null,
    models: (harness) => (catalogue?.models ?? []).filter((m) => m.provider === harness).map((m) => hostModelRecord(m, {})),
    resolve: (harness, id, settings) => chosenHostModel(catalogue, harness, id, settings),
    choose(harness, id) {
      const tool = offered.includes(harness) ? harness : current.harness;
      const record = chosenHostModel(catalogue, tool, id, {});
      apply({ harness: tool, model: record.id, modelSettings: settingsForModel(record, current.settings) });
    },
    setSettings(values) {
      const record = chosenHostModel(catalogue, current.harness, current.model, values);
      apply({ harness: current.harness, model: current.model ?? record.id, modelSettings: settingsForModel(record, values) });
    },
  };
}
