// The window's one store of usage readings: a reading per provider account,
// fetched on demand, shared by every view, one fetch per key at a time (and
// at most one forced fetch queued behind it), refreshed in the background
// while the window is in use.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { invoke } from "../bridge/core";
import { providerBinaryPath } from "../harness/binaryPaths";
import { errorMessage } from "../harness/errors";
import { recordQuotaSnapshot } from "../harness/trace";
import {
  fetchAntigravityUsage,
  fetchClaudeUsage,
  fetchCodexUsage,
  fetchCommandCodeUsage,
  fetchDevinUsage,
  fetchOpenCodeGoUsage,
  rememberedDevinIdentity,
  resetFetchersForTests,
} from "./fetchers";
import { durationLabel, errorUsage, fetchingUsage, idleUsage, latestBlockingReset, usageWindows, type UsageSnapshot } from "./snapshot";

export const STALE_AFTER_MS = 300_000;
export const REFRESH_PERIOD_MS = 900_000;
export const REFRESH_GAP_MS = 750;
export const CLOCK_TICK_MS = 30_000;
export const LOW_HEADROOM = 20;

export type UsageCache = Readonly<Record<string, UsageSnapshot>>;

let cache: UsageCache = {};
const inFlight = new Map<string, Promise<UsageSnapshot>>();
const followUps = new Map<string, Promise<UsageSnapshot>>();
const listeners = new Set<() => void>();

// Each binary of the Antigravity CLI keeps its own reading.
export function usageKey(provider: string, account = "default"): string {
  if (provider === "antigravity-cli") return `${provider}:${providerBinaryPath(provider) ?? "default"}`;
  return `${provider}:${account}`;
}

export function usageCache(): UsageCache {
  return cache;
}

export function cachedUsage(provider: string, account = "default"): UsageSnapshot {
  return cache[usageKey(provider, account)] ?? idleUsage(provider);
}

export function storeUsage(provider: string, account: string, record: UsageSnapshot): void {
  cache = { ...cache, [usageKey(provider, account)]: record };
  for (const listener of [...listeners]) listener();
  const windows: Record<string, unknown> = {};
  if (record.session) windows.session = record.session;
  if (record.weekly) windows.weekly = record.weekly;
  if (record.monthly) windows.monthly = record.monthly;
  recordQuotaSnapshot({ provider, accountId: account, status: record.status, updatedAt: record.updatedAt, windows });
}

export function clearUsage(provider?: string, account?: string): void {
  if (provider === undefined || account === undefined) cache = {};
  else {
    const next = { ...cache };
    delete next[usageKey(provider, account)];
    cache = next;
  }
  for (const listener of [...listeners]) listener();
}

export function subscribeUsage(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function runFetcher(provider: string, account: string, previous: UsageSnapshot | undefined): Promise<UsageSnapshot> {
  switch (provider) {
    case "claude":
      return fetchClaudeUsage(account, previous);
    case "codex":
      return fetchCodexUsage(account, previous);
    case "antigravity-cli":
      return fetchAntigravityUsage();
    case "devin":
      return fetchDevinUsage(previous);
    case "command-code":
      return fetchCommandCodeUsage(previous);
    default:
      return fetchOpenCodeGoUsage(previous);
  }
}

function startFetch(provider: string, account: string): Promise<UsageSnapshot> {
  const key = usageKey(provider, account);
  const previous = cache[key];
  storeUsage(provider, account, fetchingUsage(provider, previous));
  const run = (async () => {
    let record: UsageSnapshot;
    try {
      record = await runFetcher(provider, account, previous);
    } catch (error) {
      record = errorUsage(provider, errorMessage(error), cache[key]);
    }
    storeUsage(provider, account, record);
    return record;
  })();
  inFlight.set(key, run);
  void run.finally(() => {
    if (inFlight.get(key) === run) inFlight.delete(key);
  });
  return run;
}

export function fetchUsage(provider: string, account = "default", force = false): Promise<UsageSnapshot> {
  const key = usageKey(provider, account);
  const running = inFlight.get(key);
  if (running) {
    if (!force) return running;
    const queued = followUps.get(key);
    if (queued) return queued;
    const next = running.then(
      () => startFetch(provider, account),
      () => startFetch(provider, account),
    );
    followUps.set(key, next);
    void next.finally(() => {
      if (followUps.get(key) === next) followUps.delete(key);
    });
    return next;
  }
  if (!force && cache[key]) return Promise.resolve(cache[key]);
  return startFetch(provider, account);
}

export function isUsageStale(record: UsageSnapshot | undefined, now = Date.now()): boolean {
  return !!record && record.status !== "idle" && record.status !== "fetching" && now - record.updatedAt >= STALE_AFTER_MS;
}

export function fetchUsageIfStale(provider: string, account = "default"): Promise<UsageSnapshot> {
  const key = usageKey(provider, account);
  const running = inFlight.get(key);
  if (running) return running;
  const cached = cache[key];
  if (cached && !isUsageStale(cached)) return Promise.resolve(cached);
  return fetchUsage(provider, account, true);
}

export function refreshUsage(provider: string, account = "default", force = false): Promise<UsageSnapshot> {
  const cached = cache[usageKey(provider, account)];
  const now = Date.now();
  const resetPassed = usageWindows(cached).some((w) => w.resetsAt !== null && w.resetsAt <= now);
  return fetchUsage(provider, account, force || resetPassed || isUsageStale(cached, now));
}

export function resetUsageStoreForTests(): void {
  cache = {};
  inFlight.clear();
  followUps.clear();
  listeners.clear();
  resetFetchersForTests();
}

// --- headroom, status and suggestions --------------------------------------------

export function usageHeadroom(record: UsageSnapshot | undefined | null, now = Date.now()): number | null {
  const windows = usageWindows(record);
  if (!windows.length) return null;
  return Math.min(...windows.map((w) => (w.resetsAt !== null && w.resetsAt <= now ? 100 : 100 - Math.min(100, Math.max(0, w.usedPercent)))));
}

export type UsageTone = "checking" | "unknown" | "exhausted" | "low" | "ready";

export interface UsageStatusView {
  tone: UsageTone;
  label: string;
  detail?: string;
}

export function usageStatus(record: UsageSnapshot | undefined | null, now = Date.now()): UsageStatusView {
  const headroom = usageHeadroom(record, now);
  if (!record || headroom === null) {
    if (!record || record.status === "idle" || record.status === "fetching") return { tone: "checking", label: "Checking…" };
    return { tone: "unknown", label: record.error || (record.status === "unavailable" ? "Not signed in" : "Usage unavailable") };
  }
  if (headroom <= 0) {
    const reset = latestBlockingReset(record);
    return reset !== null && reset > now ? { tone: "exhausted", label: "Exhausted", detail: `back in ${durationLabel(reset - now)}` } : { tone: "exhausted", label: "Exhausted" };
  }
  if (headroom <= LOW_HEADROOM) return { tone: "low", label: "Running low", detail: `${Math.round(headroom)}% left` };
  return { tone: "ready", label: "Ready" };
}

export interface UsageAccount {
  id: string;
  provider: string;
  label?: string;
}

// Among the other accounts given, the one with the most headroom above the
// low threshold (the first on a tie).
export function bestAlternativeAccount<A extends UsageAccount>(
  accounts: A[],
  usageFor: (account: A) => UsageSnapshot | undefined,
  now = Date.now(),
): A | undefined {
  let best: A | undefined;
  let bestHeadroom = LOW_HEADROOM;
  for (const account of accounts) {
    const headroom = usageHeadroom(usageFor(account), now);
    if (headroom !== null && headroom > bestHeadroom) {
      best = account;
      bestHeadroom = headroom;
    }
  }
  return best;
}

// --- identities -----------------------------------------------------------------

export interface AccountIdentity {
  email: string | null;
  name: string | null;
  plan: string | null;
  organization?: string | null;
}

export async function accountIdentity(provider: string, accountId: string): Promise<AccountIdentity | null> {
  if (provider === "devin") {
    await fetchUsage("devin", "default");
    return rememberedDevinIdentity();
  }
  try {
    return ((await invoke("provider_account_identity", { provider, accountId })) as AccountIdentity | null) ?? null;
  } catch {
    return null;
  }
}

export function organizationBadge(identity: AccountIdentity | null | undefined): string | undefined {
  const name = identity?.organization?.trim();
  if (!name) return undefined;
  return /['’]s Organization$/.test(name) ? "Personal" : name;
}

export function useAccountIdentities(accounts: UsageAccount[], key = ""): Record<string, AccountIdentity | null> {
  const [map, setMap] = useState<Record<string, AccountIdentity | null>>({});
  const signature = accounts.map((a) => `${a.provider}:${a.id}`).join("|") + "#" + key;
  useEffect(() => {
    let live = true;
    void Promise.all(accounts.map(async (a) => [`${a.provider}:${a.id}`, await accountIdentity(a.provider, a.id)] as const)).then((entries) => {
      if (live) setMap(Object.fromEntries(entries));
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature]);
  return map;
}

// --- hooks over the store -----------------------------------------------------------

export function useUsage(provider: string, account = "default"): UsageSnapshot {
  return useSyncExternalStore(subscribeUsage, () => cachedUsage(provider, account));
}

export function useUsageCache(): UsageCache {
  return useSyncExternalStore(subscribeUsage, usageCache);
}

export interface UsageTarget {
  provider: string;
  accountId: string;
}

const windowActive = () => typeof document !== "undefined" && document.visibilityState === "visible" && document.hasFocus();

const pause = (ms: number) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      window.removeEventListener("blur", done);
      resolve();
    }
    window.addEventListener("blur", done);
  });

// One pass: the stale readings one after another, 750 ms apart, stopping as
// soon as the window is no longer in use.
export async function refreshStaleUsage(targets: UsageTarget[], active: () => boolean = windowActive): Promise<void> {
  let first = true;
  for (const t of targets) {
    if (!active()) return;
    if (!isUsageStale(cache[usageKey(t.provider, t.accountId)])) continue;
    if (!first) {
      await pause(REFRESH_GAP_MS);
      if (!active()) return;
    }
    first = false;
    await fetchUsageIfStale(t.provider, t.accountId);
  }
}

export function useUsageRefreshLoop(targets: UsageTarget[]): void {
  const latest = useRef(targets);
  latest.current = targets;
  const signature = targets.map((t) => `${t.provider}:${t.accountId}`).join("|");
  useEffect(() => {
    let running = false;
    const pass = () => {
      if (running || !windowActive()) return;
      running = true;
      void refreshStaleUsage(latest.current).finally(() => {
        running = false;
      });
    };
    pass();
    const timer = setInterval(pass, REFRESH_PERIOD_MS);
    window.addEventListener("focus", pass);
    document.addEventListener("visibilitychange", pass);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", pass);
      document.removeEventListener("visibilitychange", pass);
    };
  }, [signature]);
}

export function useAccountsUsage(
  accounts: UsageAccount[],
  options: { provider?: string; enabled?: boolean } = {},
): { usage: UsageCache; now: number; refreshing: number; refresh: () => Promise<void> } {
  const enabled = options.enabled ?? true;
  const wanted = options.provider ? [options.provider] : ["claude", "codex", "devin"];
  const targets = enabled ? accounts.filter((a) => wanted.includes(a.provider)).map((a) => ({ provider: a.provider, accountId: a.id })) : [];
  const usage = useUsageCache();
  const [now, setNow] = useState(Date.now());
  const signature = targets.map((t) => `${t.provider}:${t.accountId}`).join("|");
  useEffect(() => {
    for (const t of targets) if (!cache[usageKey(t.provider, t.accountId)]) void fetchUsage(t.provider, t.accountId);
    const tick = setInterval(() => setNow(Date.now()), CLOCK_TICK_MS);
    return () => clearInterval(tick);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature]);
  useUsageRefreshLoop(targets);
  const refreshing = targets.filter((t) => usage[usageKey(t.provider, t.accountId)]?.status === "fetching").length;
  const refresh = async () => {
    await Promise.all(targets.map((t) => fetchUsage(t.provider, t.accountId, true)));
  };
  return { usage, now, refreshing, refresh };
}
