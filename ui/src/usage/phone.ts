// The phone's two usage requests, answered from the store: the accounts of
// one provider, and every provider's readings.
import { prefs } from "../lib/preferences";
import { errorUsage, hasUsageData, windowLabel, durationLabel, clampPercent, type UsageSnapshot, type UsageWindow } from "./snapshot";
import { cachedUsage, fetchUsage, refreshUsage, storeUsage, usageStatus, type UsageAccount, type UsageStatusView } from "./store";

export interface PhoneMeter {
  title: string;
  usedPercent: number;
  percent: number;
  label: string;
  reset: string;
}

export interface PhoneMeterSummary {
  status: UsageStatusView;
  updatedAt: number;
  stale: boolean;
  meters: PhoneMeter[];
}

// `orvex.showRemainingUsage`: on unless stored as something other than "1" or "true".
export const showRemainingUsage = (): boolean => prefs.showRemainingUsage.load();

export function meterSummary(record: UsageSnapshot, now = Date.now(), remaining = showRemainingUsage()): PhoneMeterSummary {
  const meters: PhoneMeter[] = [];
  const add = (title: string, w: UsageWindow | null) => {
    if (!w) return;
    const used = clampPercent(w.usedPercent);
    const percent = remaining ? 100 - used : used;
    const reset = w.resetsAt === null ? windowLabel(w.windowMinutes) : w.resetsAt <= now ? "reset due" : `Resets in ${durationLabel(w.resetsAt - now)}`;
    meters.push({ title, usedPercent: used, percent, label: `${Math.round(percent)}% ${remaining ? "left" : "used"}`, reset });
  };
  add("5h", record.session);
  add("Weekly", record.weekly);
  add("Monthly", record.monthly);
  return { status: usageStatus(record, now), updatedAt: record.updatedAt, stale: record.status === "error" || record.status === "fetching", meters };
}

export type AccountsFor = (provider: string) => UsageAccount[];

// "accounts.usage" {provider, refresh}.
export async function phoneAccountsUsage(params: { provider?: unknown; refresh?: unknown }, accountsFor: AccountsFor): Promise<{ accounts: Record<string, PhoneMeterSummary> }> {
  const provider = String(params.provider ?? "");
  if (provider !== "claude" && provider !== "codex") throw new Error("Usage is only available for Claude Code and Codex accounts");
  const out: Record<string, PhoneMeterSummary> = {};
  for (const account of accountsFor(provider)) {
    let record = await refreshUsage(provider, account.id, params.refresh === true);
    if (record.status === "error" && !hasUsageData(record)) {
      const kept = errorUsage(provider, record.error ?? "Usage unavailable", cachedUsage(provider, account.id));
      if (hasUsageData(kept)) storeUsage(provider, account.id, kept);
      record = kept;
    }
    out[account.id] = meterSummary(record);
  }
  return { accounts: out };
}

interface PhoneProvider {
  provider: string;
  label: string;
  accounts: { id: string; label: string; usage: PhoneMeterSummary }[];
}

const SINGLE: [string, string][] = [
  ["command-code", "Command Code"],
  ["opencode", "OpenCode Go"],
  ["devin", "Devin"],
];

// "usage.all" {refresh}.
export async function phoneUsageAll(params: { refresh?: unknown }, accountsFor: AccountsFor): Promise<{ providers: PhoneProvider[] }> {
  const force = params.refresh === true;
  const read = (provider: string, account: string) => (force ? fetchUsage(provider, account, true) : refreshUsage(provider, account));
  const providers: PhoneProvider[] = [];
  for (const [provider, label] of [["claude", "Claude Code"], ["codex", "Codex"]] as const) {
    const accounts = accountsFor(provider);
    if (!accounts.length) continue;
    const rows = [];
    for (const account of accounts) rows.push({ id: account.id, label: account.label ?? account.id, usage: meterSummary(await read(provider, account.id)) });
    providers.push({ provider, label, accounts: rows });
  }
  const answered = (record: UsageSnapshot) => record.status !== "error" && record.status !== "unavailable";
  for (const [provider, label] of SINGLE) {
    const record = await read(provider, "default");
    if (!answered(record)) continue;
    providers.push({ provider, label, accounts: [{ id: "default", label, usage: meterSummary(record) }] });
  }
  const agy = await read("antigravity-cli", "default");
  // Like the others, Antigravity is listed only when it answered (a missing CLI reads as an error).
  if (answered(agy)) {
    const groups = agy.modelGroups ?? [];
    const accounts = groups.length
      ? groups.map((g) => ({ id: g.name, label: g.name, usage: meterSummary({ ...agy, session: g.session, weekly: g.weekly, monthly: null }) }))
      : [{ id: "default", label: "Antigravity", usage: meterSummary(agy) }];
    providers.push({ provider: "antigravity-cli", label: "Antigravity", accounts });
  }
  return { providers };
}
