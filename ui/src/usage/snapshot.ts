// One provider account's rate-limit reading: up to three windows (session,
// weekly, monthly), the states a reading goes through, the parsers of each
// provider's answer and the labels the views print.
import { parseUsageTime } from "../transcript/usage";
import { obj, type Obj } from "../harness/pick";

export { parseUsageTime };

export type UsageStatus = "idle" | "fetching" | "ok" | "unavailable" | "error";

export interface UsageWindow {
  usedPercent: number;
  windowMinutes: number;
  resetsAt: number | null;
}

export interface ResetCredit {
  id: string;
  resetType: "codexRateLimits" | "unknown";
  status: "available" | "redeeming" | "redeemed" | "unknown";
  grantedAt: number | null;
  expiresAt: number | null;
  title: string | null;
  description: string | null;
}

export interface ResetCredits {
  availableCount: number;
  credits: ResetCredit[];
}

export interface ModelGroupUsage {
  name: string;
  session: UsageWindow | null;
  weekly: UsageWindow | null;
}

export interface UsageSnapshot {
  provider: string;
  session: UsageWindow | null;
  weekly: UsageWindow | null;
  monthly: UsageWindow | null;
  resetCredits: ResetCredits | null;
  updatedAt: number;
  error: string | null;
  status: UsageStatus;
  modelGroups?: ModelGroupUsage[];
  creditBalance?: number;
  creditError?: string;
  extraUsageBalance?: number | null;
}

export const SESSION_MINUTES = 300;
export const DAY_MINUTES = 1_440;
export const WEEK_MINUTES = 10_080;
export const MONTH_MINUTES = 43_200;

export function clampPercent(v: unknown): number {
  const x = typeof v === "number" ? v : Number.NaN;
  if (!Number.isFinite(x)) return 0;
  return Math.min(100, Math.max(0, x));
}

function usageWindow(usedPercent: unknown, windowMinutes: number, resetsAt: number | null): UsageWindow {
  return { usedPercent: clampPercent(usedPercent), windowMinutes, resetsAt };
}

// The first numeric value (a number, or a text that is a number) of the keys.
function firstNumber(o: Obj | undefined, keys: string[]): number | undefined {
  if (!o) return undefined;
  for (const key of keys) {
    const v = o[key];
    if (typeof v === "number" && Number.isFinite(v)) return v;
    if (typeof v === "string" && v.trim() && Number.isFinite(Number(v))) return Number(v);
  }
  return undefined;
}

function firstTime(o: Obj | undefined, keys: string[]): number | null {
  if (!o) return null;
  for (const key of keys) if (o[key] !== undefined && o[key] !== null) return parseUsageTime(o[key]);
  return null;
}

// --- states ---------------------------------------------------------------

export function idleUsage(provider: string): UsageSnapshot {
  return { provider, session: null, weekly: null, monthly: null, resetCredits: null, updatedAt: 0, error: null, status: "idle" };
}

export function hasUsageData(s: UsageSnapshot | undefined | null): boolean {
  return !!s && !!(s.session || s.weekly || s.monthly || s.resetCredits || s.modelGroups?.length || (s.creditBalance ?? 0) > 0);
}

export function fetchingUsage(provider: string, previous?: UsageSnapshot | null): UsageSnapshot {
  if (previous && hasUsageData(previous)) return { ...previous, status: "fetching" };
  return { ...idleUsage(provider), status: "fetching", updatedAt: previous?.updatedAt ?? 0 };
}

export function unavailableUsage(provider: string, message: string, now = Date.now()): UsageSnapshot {
  return { ...idleUsage(provider), status: "unavailable", error: message, updatedAt: now };
}

export function errorUsage(provider: string, message: string, previous?: UsageSnapshot | null, now = Date.now()): UsageSnapshot {
  if (previous && hasUsageData(previous)) return { ...previous, status: "error", error: message, updatedAt: now };
  return { ...idleUsage(provider), status: "error", error: message, updatedAt: now };
}

function okUsage(provider: string, parts: Partial<UsageSnapshot>): UsageSnapshot {
  return { ...idleUsage(provider), ...parts, updatedAt: Date.now(), error: null, status: "ok" };
}

// --- parsers --------------------------------------------------------------

function claudeWindow(v: unknown, minutes: number): UsageWindow | null {
  const o = obj(v);
  if (!o) return null;
  const used = firstNumber(o, ["used_percentage", "usedPercent", "utilization"]);
  if (used === undefined) return null;
  return usageWindow(used, minutes, firstTime(o, ["resets_at", "resetsAt"]));
}

export function parseClaudeUsage(text: string): UsageSnapshot {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return errorUsage("claude", "Claude usage response was not JSON");
  }
  const o = obj(parsed);
  if (!o) return errorUsage("claude", "Claude usage response was empty");
  return okUsage("claude", { session: claudeWindow(o.five_hour, SESSION_MINUTES), weekly: claudeWindow(o.seven_day, WEEK_MINUTES) });
}

// A reported length within a minute of a known window counts as it.
function knownLength(minutes: number | undefined): number | undefined {
  if (minutes === undefined) return undefined;
  return [SESSION_MINUTES, WEEK_MINUTES, MONTH_MINUTES].find((m) => Math.abs(minutes - m) <= 1);
}

function resetCreditsOf(v: unknown): ResetCredits | null {
  const o = obj(v);
  const count = firstNumber(o, ["availableCount", "available_count"]);
  if (!o || count === undefined) return null;
  const list = Array.isArray(o.credits) ? o.credits : [];
  const credits: ResetCredit[] = [];
  for (const item of list) {
    const c = obj(item);
    const id = typeof c?.id === "string" ? c.id.trim() : "";
    if (!c || !id) continue;
    const text = (k: string) => (typeof c[k] === "string" ? (c[k] as string) : null);
    const status = ["available", "redeeming", "redeemed"].includes(String(c.status)) ? (c.status as ResetCredit["status"]) : "unknown";
    credits.push({
      id,
      resetType: c.resetType === "codexRateLimits" || c.reset_type === "codexRateLimits" ? "codexRateLimits" : "unknown",
      status,
      grantedAt: parseUsageTime(c.grantedAt ?? c.granted_at),
      expiresAt: parseUsageTime(c.expiresAt ?? c.expires_at),
      title: text("title"),
      description: text("description"),
    });
  }
  return { availableCount: Math.max(0, Math.floor(count)), credits };
}

export function parseCodexRateLimits(value: unknown): UsageSnapshot {
  const root = obj(value) ?? {};
  const limits = obj(root.rateLimits) ?? root;
  const slots: { session: UsageWindow | null; weekly: UsageWindow | null; monthly: UsageWindow | null } = { session: null, weekly: null, monthly: null };
  for (const [key, fallback] of [["primary", "session"], ["secondary", "weekly"]] as const) {
    const w = obj(limits[key]);
    if (!w) continue;
    const length = firstNumber(w, ["windowDurationMins", "window_duration_mins"]);
    const known = knownLength(length);
    const slot = known === SESSION_MINUTES ? "session" : known === WEEK_MINUTES ? "weekly" : known === MONTH_MINUTES ? "monthly" : fallback;
    if (slots[slot]) continue;
    slots[slot] = usageWindow(firstNumber(w, ["usedPercent", "used_percent", "used_percentage"]), known ?? length ?? (slot === "session" ? SESSION_MINUTES : WEEK_MINUTES), firstTime(w, ["resetsAt", "resets_at"]));
  }
  return okUsage("codex", { ...slots, resetCredits: resetCreditsOf(limits.rateLimitResetCredits ?? limits.rate_limit_reset_credits ?? root.rateLimitResetCredits ?? root.rate_limit_reset_credits) });
}

export function parseDevinUsage(value: unknown): UsageSnapshot {
  const u = obj(value) ?? {};
  const left = (k: string) => (typeof u[k] === "number" ? 100 - (u[k] as number) : undefined);
  const daily = left("dailyRemainingPercent");
  const weekly = left("weeklyRemainingPercent");
  const micros = typeof u.extraUsageBalanceMicros === "number" ? u.extraUsageBalanceMicros : null;
  return okUsage("devin", {
    session: daily === undefined ? null : usageWindow(daily, DAY_MINUTES, parseUsageTime(u.dailyResetsAt)),
    weekly: weekly === undefined ? null : usageWindow(weekly, WEEK_MINUTES, parseUsageTime(u.weeklyResetsAt)),
    extraUsageBalance: micros === null ? null : micros / 1_000_000,
  });
}

function openCodeWindow(v: unknown, minutes: number): UsageWindow | null {
  const o = obj(v);
  if (!o || (o.status !== "ok" && o.status !== "rate-limited")) return null;
  const used = firstNumber(o, ["percent", "usedPercent"]);
  if (used === undefined) return null;
  return usageWindow(used, minutes, firstTime(o, ["resetsAt", "resets_at"]));
}

export function parseOpenCodeUsage(value: unknown): UsageSnapshot {
  const root = obj(value) ?? {};
  const u = obj(root.usage) ?? root;
  return okUsage("opencode", {
    session: openCodeWindow(u.rolling, SESSION_MINUTES),
    weekly: openCodeWindow(u.weekly, WEEK_MINUTES),
    monthly: openCodeWindow(u.monthly, MONTH_MINUTES),
  });
}

const PLAN_ALLOWANCES: [string, number][] = [
  ["individual-go", 10],
  ["individual-go-v1", 10],
  ["individual-goat", 70],
  ["individual-pro", 30],
  ["individual-pro-v1", 80],
  ["individual-provider", 15],
  ["individual-max", 150],
  ["individual-ultra", 300],
  ["teams-pro", 40],
];

// The allowance of the longest plan prefix of the id ("_" read as "-").
export function commandCodePlanAllowance(planId: string): number | undefined {
  const id = planId.toLowerCase().replace(/_/g, "-");
  let best: [string, number] | undefined;
  for (const entry of PLAN_ALLOWANCES) if (id.startsWith(entry[0]) && (!best || entry[0].length > best[0].length)) best = entry;
  return best?.[1];
}

function capWindow(v: unknown, minutes: number): UsageWindow | null {
  const o = obj(v);
  const used = firstNumber(o, ["used"]);
  const cap = firstNumber(o, ["cap"]);
  if (!o || used === undefined || cap === undefined || !(cap > 0)) return null;
  return usageWindow((used / cap) * 100, minutes, firstTime(o, ["resetAt", "resetsAt"]));
}

export function parseCommandCodeUsage(value: unknown): UsageSnapshot {
  const root = obj(value) ?? {};
  const credits = obj(root.credits) ?? {};
  const limits = obj(credits.windowLimits);
  const inner = obj(credits.credits);
  const amount = (k: string) => Math.max(0, firstNumber(inner, [k]) ?? 0);
  const monthlyCredits = amount("monthlyCredits");
  const balance = monthlyCredits + amount("purchasedCredits") + amount("freeCredits");
  const cost = Math.max(0, firstNumber(obj(root.summary), ["totalCost"]) ?? 0);
  const subscription = obj(obj(root.subscription)?.data);
  const allowance = subscription?.status === "active" && typeof subscription.planId === "string" ? commandCodePlanAllowance(subscription.planId) : undefined;
  const total = allowance !== undefined ? Math.max(allowance, monthlyCredits) + amount("purchasedCredits") + amount("freeCredits") : cost + balance;
  const monthly =
    (balance > 0 || cost > 0) && total > 0 ? usageWindow(((total - balance) / total) * 100, MONTH_MINUTES, parseUsageTime(subscription?.currentPeriodEnd)) : null;
  const out = okUsage("command-code", { session: capWindow(limits?.fiveHour, SESSION_MINUTES), weekly: capWindow(limits?.weekly, WEEK_MINUTES), monthly });
  if (balance > 0) out.creditBalance = balance;
  return out;
}

// --- labels ---------------------------------------------------------------

export const percentUsedLabel = (p: number): string => `${Math.round(clampPercent(p))}% used`;
export const percentLeftLabel = (p: number): string => `${Math.round(100 - clampPercent(p))}% left`;

export function windowLabel(minutes: number): string {
  if (minutes === WEEK_MINUTES) return "wk";
  if (minutes === MONTH_MINUTES) return "mo";
  if (minutes === SESSION_MINUTES) return "5h";
  if (minutes === 60) return "1h";
  if (minutes < 60) return `${minutes}m`;
  if (minutes % WEEK_MINUTES === 0) return `${minutes / WEEK_MINUTES}wk`;
  if (minutes % DAY_MINUTES === 0) return `${minutes / DAY_MINUTES}d`;
  if (minutes % 60 === 0) return `${minutes / 60}h`;
  return `${minutes}m`;
}

export function durationLabel(ms: number): string {
  if (ms <= 0) return "now";
  const minutes = Math.floor(ms / 60_000);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return minutes % 60 ? `${hours}h ${minutes % 60}m` : `${hours}h`;
  const days = Math.floor(hours / 24);
  return hours % 24 ? `${days}d ${hours % 24}h` : `${days}d`;
}

export function resetLabel(resetsAt: number, now: number): string {
  const left = resetsAt - now;
  return left <= 0 ? "Resets now" : `Resets in ${durationLabel(left)}`;
}

export function windowSummary(w: UsageWindow, now: number, remaining = false): string {
  const share = remaining ? percentLeftLabel(w.usedPercent) : percentUsedLabel(w.usedPercent);
  return `${share} · ${w.resetsAt !== null ? resetLabel(w.resetsAt, now) : `${windowLabel(w.windowMinutes)} window`}`;
}

export function shortResetLabel(w: UsageWindow, now: number): string {
  return w.resetsAt !== null ? durationLabel(w.resetsAt - now) : windowLabel(w.windowMinutes);
}

export function usageWindows(s: UsageSnapshot | undefined | null): UsageWindow[] {
  if (!s) return [];
  return [s.session, s.weekly, s.monthly].filter((w): w is UsageWindow => !!w);
}

// The latest reset among the windows at 100 % that have one.
export function latestBlockingReset(s: UsageSnapshot | undefined | null): number | null {
  let latest: number | null = null;
  for (const w of usageWindows(s)) if (w.usedPercent >= 100 && w.resetsAt !== null && (latest === null || w.resetsAt > latest)) latest = w.resetsAt;
  return latest;
}
