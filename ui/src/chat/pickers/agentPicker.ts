// The rules of the cascading agent picker (tool, model, effort) shared by the
// second-opinion, handoff, build and change-model variants.

import { refreshHarnessCatalogs } from "../../harness/client";
import { harnessLabel } from "../../harness/types";
import { effortSetting, hiddenProviders, probeAgentTools } from "../../models";
import {
  defaultModelId,
  harnessAvailable,
  harnessChecked,
  HARNESS_ORDER,
  modelsFor,
  type ModelRecord,
  type ModelSetting,
} from "../../harness/modelRegistry";

export interface AgentPick {
  harness: string;
  model: string;
  modelSettings: Record<string, string>;
}

export interface PickerFrom {
  from: string;
  fromModel?: string;
  fromSettings?: Record<string, string>;
  includeCurrent?: boolean;
  excludeFromModel?: boolean;
}

export interface PickerTool {
  harness: string;
  name: string;
  /** A probe found the tool missing: drawn dimmed, cannot be chosen. */
  missing: boolean;
}

const missing = (h: string) => harnessChecked(h) && !harnessAvailable(h);

/** The tools the picker lists: the current one first (with includeCurrent), then every other visible one. */
export function pickerTools({ from, includeCurrent }: PickerFrom): PickerTool[] {
  const hidden = new Set(hiddenProviders());
  const out: PickerTool[] = [];
  if (includeCurrent && !missing(from)) out.push({ harness: from, name: harnessLabel(from), missing: false });
  for (const h of HARNESS_ORDER) {
    if (h === from || hidden.has(h)) continue;
    out.push({ harness: h, name: harnessLabel(h), missing: missing(h) });
  }
  return out;
}

/** The models of a tool, without the turn's own model when it is to be excluded. */
export function pickerModels(tool: string, f: PickerFrom): ModelRecord[] {
  const models = modelsFor(tool);
  return f.excludeFromModel && tool === f.from ? models.filter((m) => m.id !== f.fromModel) : models;
}

/** The model that carries the check mark: the turn's when it is listed, else the tool's default. */
export function checkedModel(tool: string, f: PickerFrom): string {
  if (tool === f.from && f.fromModel && !f.excludeFromModel) return f.fromModel;
  return defaultModelId(tool);
}

/** The effort level of a model: its first setting with options. */
export function effortOf(model: ModelRecord): ModelSetting | undefined {
  return effortSetting(model) ?? model.settings?.find((s) => s.options?.length);
}

/** The effort value checked for a model: the turn's setting for the turn's model, else the default. */
export function checkedEffort(model: ModelRecord, f: PickerFrom): string | undefined {
  const setting = effortOf(model);
  if (!setting) return undefined;
  if (model.id === f.fromModel && f.fromSettings?.[setting.id] !== undefined) return f.fromSettings[setting.id];
  return setting.value;
}

/** A pick: the turn's settings when it is the turn's model, with the chosen effort applied. */
export function pickOf(model: ModelRecord, effort: string | undefined, f: PickerFrom): AgentPick {
  const base = model.id === f.fromModel ? { ...(f.fromSettings ?? {}) } : {};
  const setting = effortOf(model);
  if (setting && effort !== undefined) base[setting.id] = effort;
  return { harness: model.harness, model: model.id, modelSettings: base };
}

/** Disabled with no listed tool, or (excluding the turn's model) when no usable tool has another model. */
export function pickerDisabled(f: PickerFrom, disabled?: boolean): boolean {
  if (disabled) return true;
  const tools = pickerTools(f).filter((t) => !t.missing);
  if (!tools.length) return true;
  if (f.excludeFromModel) return !tools.some((t) => pickerModels(t.harness, f).length > 0);
  return false;
}

/** Opening the picker: the availability probe and the highlighted tool's catalogue. */
export function preparePicker(tool: string): void {
  void probeAgentTools().catch(() => {});
  void refreshHarnessCatalogs([tool]).catch(() => {});
}
