// The Chat page's choices that do more than store one value: the AI helper's
// model choice and the Session overview's AI settings with their notes
// instructions.

import { harnessAvailable } from "../harness/modelRegistry";
import { AI_HELPER_PROVIDERS, parseAiHelper, prefs, type AiHelperProvider, type AiHelperSetting, type ProviderTarget } from "../lib/preferences";
import { onStorageChange, onWindowEvent, readRaw, writeRaw, announce } from "../lib/preferences/store";

/** "Choose a model" starts with the first installed of these tools. */
const PRIMARY_CANDIDATES: readonly AiHelperProvider[] = ["claude", "codex", "opencode"];

export function aiHelperForMode(mode: "automatic" | "custom", available: (p: string) => boolean = harnessAvailable): AiHelperSetting {
  if (mode === "automatic") return { mode: "automatic" };
  const provider = PRIMARY_CANDIDATES.find((p) => available(p)) ?? "claude";
  return { mode: "custom", primary: { provider }, fallback: null };
}

/** The setting with one target replaced, normalised (a backup equal to the main model is dropped). */
export function withAiHelperTarget(setting: AiHelperSetting, which: "primary" | "fallback", target: ProviderTarget | null): AiHelperSetting {
  if (setting.mode !== "custom") return setting;
  return parseAiHelper({ ...setting, [which]: target });
}

/** "Add backup": the first helper provider other than the main model's, else the main model's own. */
export function withBackupAdded(setting: AiHelperSetting): AiHelperSetting {
  if (setting.mode !== "custom" || setting.fallback) return setting;
  const provider = AI_HELPER_PROVIDERS.find((p) => p !== setting.primary.provider) ?? setting.primary.provider;
  return { ...setting, fallback: { provider } };
}

export function saveAiHelper(setting: AiHelperSetting): void {
  prefs.aiHelper.save(setting);
}

// ---- Session overview AI settings --------------------------------------------------

export const SESSION_OVERVIEW_AI_KEY = "orvex.sessionMetadataAi";
export const SESSION_OVERVIEW_AI_EVENT = "orvex:session-metadata-ai-change";

/** The notes style used while the stored instructions are blank. */
export const DEFAULT_NOTES_INSTRUCTIONS = [
  "Group points by thread of work: one feature, bug, screen or task per bold heading, with its kind in brackets, e.g. **Rubrics (open-ended)** or **KaTeX in question bank (bug fix)**.",
  "- Under each heading, short bullets, keywords first, no full sentences. Name the feature, screen, file or endpoint.",
  '- Mark decisions as "Decided: …" and surprises or gotchas as "Found: …".',
  "- No intro and no overall summary.",
].join("\n");

export type OverviewEffort = "low" | "medium" | "high";

export interface SessionOverviewAiSettings {
  helper: ProviderTarget | null;
  effort?: OverviewEffort;
  autoDefault: boolean;
  instructions: string;
}

export function readSessionOverviewAi(): SessionOverviewAiSettings {
  let value: unknown;
  try {
    value = JSON.parse(readRaw(SESSION_OVERVIEW_AI_KEY) ?? "null");
  } catch {
    value = null;
  }
  const record = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const helperSetting = parseAiHelper({ mode: "custom", primary: record.helper });
  const effort = record.effort === "low" || record.effort === "medium" || record.effort === "high" ? record.effort : undefined;
  return {
    helper: helperSetting.mode === "custom" ? helperSetting.primary : null,
    ...(effort ? { effort } : {}),
    autoDefault: record.autoDefault === true,
    instructions: typeof record.instructions === "string" ? record.instructions : "",
  };
}

export function writeSessionOverviewAi(settings: SessionOverviewAiSettings): void {
  writeRaw(SESSION_OVERVIEW_AI_KEY, JSON.stringify(settings));
  announce(SESSION_OVERVIEW_AI_EVENT, settings);
}

export function subscribeSessionOverviewAi(listener: () => void): () => void {
  const a = onWindowEvent(SESSION_OVERVIEW_AI_EVENT, listener);
  const b = onStorageChange([SESSION_OVERVIEW_AI_KEY], listener);
  return () => {
    a();
    b();
  };
}

/** What an edit of the instructions stores: the default's text (ignoring surrounding blanks) stores "". */
export function storedInstructions(typed: string): string {
  return typed.trim() === DEFAULT_NOTES_INSTRUCTIONS.trim() ? "" : typed;
}
