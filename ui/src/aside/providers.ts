// What the program offers Aside: the harnesses, and per harness (and per
// account, when there are several) one provider of its unlocked models.

import type { ModelRecord } from "../harness/modelRegistry";
import { effortSetting } from "../models";

export interface AsideHarness {
  harness: string;
  providerId: string;
  name: string;
}

export const asideHarnesses: readonly AsideHarness[] = [
  { harness: "claude", providerId: "orvex-claude-interactive", name: "Orvex · Claude (Interactive)" },
  { harness: "command-code", providerId: "orvex-command-code", name: "Orvex · Command Code" },
  { harness: "antigravity-cli", providerId: "orvex-antigravity", name: "Orvex · Antigravity" },
];

export const ASIDE_HARNESS_IDS = asideHarnesses.map((h) => h.harness);

const LEVELS = ["off", "minimal", "low", "medium", "high", "xhigh", "max"] as const;

export interface AsideModelEntry {
  id: string;
  name: string;
  reasoning: boolean;
  thinkingLevelMap?: Record<string, string | null>;
  input: string[];
  cost: { input: number; output: number; cacheRead: number; cacheWrite: number };
  contextWindow: number;
  maxTokens: number;
  compat: { supportsReasoningEffort: boolean; supportsDeveloperRole: boolean; sendSessionAffinityHeaders: boolean };
}

export function asideModelEntry(harness: string, model: ModelRecord, accountId?: string): AsideModelEntry {
  const offered = new Set(effortSetting(model)?.options.map((o) => o.value) ?? []);
  const levels = LEVELS.filter((l) => offered.has(l));
  const reasoning = levels.length > 0;
  const entry: AsideModelEntry = {
    id: `${harness}${accountId ? `@${accountId}` : ""}/${model.id}`,
    name: model.name,
    reasoning,
    input: ["text"],
    cost: { input: 0, output: 0, cacheRead: 0, cacheWrite: 0 },
    contextWindow: model.contextWindow ?? 200000,
    maxTokens: 32000,
    compat: { supportsReasoningEffort: reasoning, supportsDeveloperRole: false, sendSessionAffinityHeaders: true },
  };
  if (reasoning) entry.thinkingLevelMap = Object.fromEntries(LEVELS.map((l) => [l, offered.has(l) ? l : null]));
  return entry;
}

export interface AsideProvider {
  name: string;
  models: AsideModelEntry[];
}

export interface AsideOfferSources {
  /** The harness's unlocked models. */
  models(harness: string): ModelRecord[];
  /** Its accounts, the default first, when it keeps several; else none. */
  accounts(harness: string): { id: string; label: string }[];
}

/** An account label as a provider id's tail. */
export function accountSlug(label: string, providerId: string, position: number): string {
  const room = 64 - providerId.length - 4;
  const slug = label
    .normalize("NFKD")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, room)
    .replace(/-+$/, "");
  return slug || String(position);
}

/** The provider map for the available harnesses, in the order of asideHarnesses. */
export function asideProviders(available: readonly string[], sources: AsideOfferSources): Record<string, AsideProvider> {
  const out: Record<string, AsideProvider> = {};
  for (const h of asideHarnesses) {
    if (!available.includes(h.harness)) continue;
    const models = sources.models(h.harness).filter((m) => m.harness === h.harness && !m.locked);
    if (!models.length) continue;
    const accounts = sources.accounts(h.harness).filter((a) => /^[A-Za-z0-9_-]{1,80}$/.test(a.id));
    if (accounts.length < 2) {
      out[h.providerId] = { name: h.name, models: models.map((m) => asideModelEntry(h.harness, m)) };
      continue;
    }
    const used = new Set<string>();
    accounts.forEach((account, index) => {
      const base = `${h.providerId}-${accountSlug(account.label, h.providerId, index + 1)}`;
      let id = base;
      for (let n = 2; used.has(id); n++) id = `${base}-${n}`;
      used.add(id);
      out[id] = { name: `${h.name} · ${account.label}`, models: models.map((m) => asideModelEntry(h.harness, m, account.id)) };
    });
  }
  return out;
}

export const asideModelIds = (providers: Record<string, AsideProvider>): string[] => Object.values(providers).flatMap((p) => p.models.map((m) => m.id));
