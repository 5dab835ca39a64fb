// "Continue in a new chat": the choice stored per project (target agent and
// model, account, context-card preset and helper), where the panel starts
// from, and the estimate line under it.

import { pathKey } from "../lib/paths";
import { harnessAvailable, harnessChecked, HARNESS_ORDER } from "../harness/modelRegistry";
import { isObj } from "../harness/pick";

export const CONTINUE_CHOICE_KEY = "orvex.continueChoice";
export const CONTINUE_CHOICE_LIMIT = 50;

export type CardPreset = "quick" | "balanced" | "thorough";

export interface ContinueChoice {
  target: { harness: string; model: string; modelSettings?: Record<string, string> };
  accountId?: string;
  preset: CardPreset;
  helper?: { provider: string; accountId?: string; model?: string };
  passes?: 1 | 2;
  context?: "short" | "long";
}

export const PRESETS: Record<CardPreset, { label: string; hint: string; helper: boolean; passes: 1 | 2; context: "short" | "long" }> = {
  quick: { label: "Quick", hint: "Built from the chat data, no helper", helper: false, passes: 1, context: "short" },
  balanced: { label: "Balanced", hint: "A helper writes a summary of the recent chat", helper: true, passes: 1, context: "short" },
  thorough: { label: "Thorough", hint: "A helper reads more and checks its summary", helper: true, passes: 2, context: "long" },
};

const isText = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";
const KNOWN = new Set(HARNESS_ORDER);

/** One stored entry read into its shape, or nothing when it does not parse. */
export function parseChoice(raw: unknown): ContinueChoice | undefined {
  if (!isObj(raw) || !isObj(raw.target)) return undefined;
  const { harness, model, modelSettings } = raw.target;
  if (!isText(harness) || !KNOWN.has(harness) || !isText(model)) return undefined;
  const choice: ContinueChoice = { target: { harness, model }, preset: raw.preset === "quick" || raw.preset === "thorough" ? raw.preset : "balanced" };
  if (isObj(modelSettings)) {
    const settings = Object.fromEntries(Object.entries(modelSettings).filter((e): e is [string, string] => typeof e[1] === "string"));
    if (Object.keys(settings).length) choice.target.modelSettings = settings;
  }
  if (raw.accountId !== undefined) {
    if (!isText(raw.accountId)) return undefined;
    choice.accountId = raw.accountId;
  }
  if (raw.helper !== undefined) {
    const h = raw.helper;
    if (!isObj(h) || !isText(h.provider) || !KNOWN.has(h.provider)) return undefined;
    if ((h.accountId !== undefined && !isText(h.accountId)) || (h.model !== undefined && !isText(h.model))) return undefined;
    choice.helper = { provider: h.provider, ...(isText(h.accountId) ? { accountId: h.accountId } : {}), ...(isText(h.model) ? { model: h.model } : {}) };
  }
  if (raw.passes !== undefined) {
    if (raw.passes !== 1 && raw.passes !== 2) return undefined;
    choice.passes = raw.passes;
  }
  if (raw.context !== undefined) {
    if (raw.context !== "short" && raw.context !== "long") return undefined;
    choice.context = raw.context;
  }
  return choice;
}

function readAll(storage: Storage): Record<string, unknown> {
  try {
    const raw = JSON.parse(storage.getItem(CONTINUE_CHOICE_KEY) ?? "{}");
    return isObj(raw) ? raw : {};
  } catch {
    return {};
  }
}

export function storedContinueChoice(project: string, storage: Storage = localStorage): ContinueChoice | undefined {
  return parseChoice(readAll(storage)[pathKey(project)]);
}

/** Stores the project's choice last, keeping the 49 most recently written others; a failed write is ignored. */
export function saveContinueChoice(project: string, choice: ContinueChoice, storage: Storage = localStorage): void {
  const key = pathKey(project);
  const all = readAll(storage);
  delete all[key];
  const kept = Object.entries(all).slice(-(CONTINUE_CHOICE_LIMIT - 1));
  try {
    storage.setItem(CONTINUE_CHOICE_KEY, JSON.stringify(Object.fromEntries([...kept, [key, choice]])));
  } catch {
    /* the choice is still used for this continuation */
  }
}

export interface AccountInfo {
  hasAccounts: boolean;
  accounts: readonly { id: string }[];
}

/**
 * Where the panel starts: the stored choice while its agent tool is
 * installed (its account kept only while it still exists), else the turn's
 * tool and model with the stored preset or "balanced".
 */
export function continueStart(
  project: string,
  from: { harness: string; model: string },
  accounts: (harness: string) => AccountInfo = () => ({ hasAccounts: false, accounts: [] }),
  storage: Storage = localStorage,
): ContinueChoice {
  const stored = storedContinueChoice(project, storage);
  const installed = (h: string) => !harnessChecked(h) || harnessAvailable(h);
  if (stored && installed(stored.target.harness)) {
    const info = accounts(stored.target.harness);
    const keep = stored.accountId && info.hasAccounts && info.accounts.some((a) => a.id === stored.accountId);
    const { accountId: _drop, ...rest } = stored;
    return keep ? stored : rest;
  }
  return { target: { harness: from.harness, model: from.model }, preset: stored?.preset ?? "balanced" };
}

/** The choice's effective helper, passes and context: explicit values over the preset's. */
export function effectiveCard(choice: ContinueChoice): { helper: boolean; passes: 1 | 2; context: "short" | "long" } {
  const p = PRESETS[choice.preset];
  return { helper: p.helper, passes: choice.passes ?? p.passes, context: choice.context ?? p.context };
}

const tokens = (n: number) => (n >= 1000 ? `${(Math.round(n / 100) / 10).toFixed(1)}k` : String(Math.round(n)));

/** "Helper reads ~{n} tokens · " or "No helper · ", then "card ~{n} tokens with your first message". */
export function estimateLine(estimate: { helperReads?: number; card: number }, helper: boolean): string {
  const lead = helper && estimate.helperReads !== undefined ? `Helper reads ~${tokens(estimate.helperReads)} tokens · ` : "No helper · ";
  return `${lead}card ~${tokens(estimate.card)} tokens with your first message`;
}
