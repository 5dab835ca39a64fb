// The quick composer's model selector: which tabs it shows, which models a tab
// and search list, and the effort and speed settings it offers as a slider and
// a switch.
import { favoriteModels, pickerEligible } from "./choices";
import { findModel, HARNESS_ORDER, modelsFor, type ModelRecord, type ModelSetting } from "../harness/modelRegistry";
import { effortSetting, initialModelSettings } from "./resolve";
import { harnessLabel } from "../harness/types";

export const FAVORITES_TAB = "favorites";

/** "Favorites" and every harness, in display order, that the window lists as available. */
export function quickSelectorTabs(available: readonly string[]): string[] {
  return [FAVORITES_TAB, ...HARNESS_ORDER.filter((h) => pickerEligible(h, available.includes(h), true))];
}

export const openingTab = (tabs: readonly string[], harness: string) => (tabs.includes(harness) ? harness : FAVORITES_TAB);

/** The models of a tab whose name, id, provider or harness name holds the search text. */
export function quickSelectorModels(tab: string, search: string, tabs: readonly string[]): ModelRecord[] {
  const listed =
    tab === FAVORITES_TAB
      ? favoriteModels().map((id) => findModel(id)).filter((m): m is ModelRecord => !!m && tabs.includes(m.harness))
      : modelsFor(tab);
  const needle = search.trim().toLowerCase();
  if (!needle) return listed;
  return listed.filter((m) => [m.name, m.id, m.provider?.name ?? "", harnessLabel(m.harness)].join(" ").toLowerCase().includes(needle));
}

export function quickSelectorEmptyText(tab: string, search: string): string {
  if (search.trim()) return "No matching models";
  return tab === FAVORITES_TAB ? "No favorite models" : "Loading models…";
}

export const quickRowEnabled = (m: ModelRecord, available: readonly string[]) => available.includes(m.harness) && !m.locked;

const EFFORT_LABELS = new Set(["effort", "reasoning effort", "reasoning"]);

/** The effort-like select, else a select labelled effort, reasoning effort or reasoning. */
export function quickEffortSetting(model: ModelRecord): ModelSetting | undefined {
  return effortSetting(model) ?? model.settings?.find((s) => s.kind === "select" && EFFORT_LABELS.has(s.label.trim().toLowerCase()));
}

const ON_VALUES = new Set(["true", "fast", "priority"]);
const ON_LABELS = new Set(["on", "fast"]);
const OFF_VALUES = new Set(["false", "default", "standard", "normal"]);
const OFF_LABELS = new Set(["off", "standard", "normal"]);

/** The speed setting with both an on and an off option, and those two values. */
export function quickFastSetting(model: ModelRecord): { setting: ModelSetting; on: string; off: string } | undefined {
  for (const s of model.settings ?? []) {
    const label = s.label.trim().toLowerCase();
    if (!(s.id === "fast" || s.id === "serviceTier" || label === "fast" || label === "fast mode")) continue;
    const on = s.options.find((o) => ON_VALUES.has(o.value) || ON_LABELS.has(o.label.trim().toLowerCase()));
    const off = s.options.find((o) => o !== on && (OFF_VALUES.has(o.value) || OFF_LABELS.has(o.label.trim().toLowerCase())));
    if (on && off) return { setting: s, on: on.value, off: off.value };
  }
  return undefined;
}

/** Effort and speed back at the model's saved defaults; other values kept. */
export function resetQuickSettings(model: ModelRecord, values: Record<string, string>): Record<string, string> {
  const saved = initialModelSettings(model);
  const out = { ...values };
  for (const s of [quickEffortSetting(model), quickFastSetting(model)?.setting]) {
    if (!s) continue;
    const v = saved[s.id];
    if (v === undefined) delete out[s.id];
    else out[s.id] = v;
  }
  return out;
}
