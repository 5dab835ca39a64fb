// The Debug Inspector's reads and the pure pieces of its views: the bounded
// local transcript evidence (checked before it is shown), the usage table's
// rows and sums, the latest turn usage per dispatch and the quota comparison.

import { invokeRaw } from "../bridge/core";
import { traceCount, traceName, type QuotaSnapshot, type TraceEvent } from "../harness/trace";

export const LOCAL_READ_FAILED =
  "Could not read scoped local metadata. Check the native ID/account and that an uncompressed, readable transcript exists. No provider was started.";
export const CHRONOLOGY = "Choose two distinct observations in chronological order.";
export const RESET_UNKNOWN = "Window reset identity changed or is unknown; percentage delta is not comparable.";
export const USAGE_SCOPES = ["message", "turn", "session-cumulative", "sdk-result", "last-response"] as const;
export type UsageScope = (typeof USAGE_SCOPES)[number];

export const USAGE_COLUMNS = [
  ["uncachedInput", "Uncached input"],
  ["input", "Inclusive input"],
  ["output", "Output"],
  ["cacheRead", "Cache read"],
  ["cacheWrite", "Cache write"],
  ["cacheWrite5m", "Write · 5m TTL"],
  ["cacheWrite1h", "Write · 1h TTL"],
  ["reasoning", "Reasoning"],
  ["costUsd", "Reported USD"],
] as const;
export type UsageKey = (typeof USAGE_COLUMNS)[number][0];

export const LIMITATION_TEXTS: Record<string, string> = {
  headAndTailReadOnly: "Only a bounded head and tail were read; the middle is omitted.",
  incompleteLinesSkipped: "Partially written or boundary-crossing lines were skipped.",
  malformedLinesSkipped: "Malformed records were skipped.",
  oversizedLineSkipped: "Records larger than 128 KiB were skipped.",
  fileChangedDuringRead: "The transcript changed during the read; measurements may span snapshots.",
  lineLimitReached: "The complete-line limit was reached.",
  measurementLimitReached: "The 1,000 measurement limit was reached; later usage is omitted.",
  recordIdentityMismatchSkipped: "Records with a different native identity were skipped.",
  assistantMessageIdentityMissing: "Assistant usage without a message identity was skipped.",
  assistantMessageIdentityInvalid: "Assistant usage with an unsupported identity was skipped.",
  sdkResultIdentityMissing: "Some SDK-result snapshots lack a trusted identity and must not be summed.",
};

export interface Measurement {
  identity: string;
  scope: string;
  model?: string;
  timestamp?: string;
  uncachedInput?: number;
  input?: number;
  output?: number;
  cacheRead?: number;
  cacheWrite?: number;
  cacheWrite5m?: number;
  cacheWrite1h?: number;
  reasoning?: number;
  costUsd?: number;
}

export interface LocalEvidence {
  provider: "claude" | "codex";
  nativeId: string;
  accountId: string;
  source: string;
  observedAt: number;
  fileBytes: number;
  readBytes: number;
  truncated: boolean;
  changedDuringRead: boolean;
  malformedLines: number;
  partialLines: number;
  limitations: string[];
  measurements: Measurement[];
}

type Call = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The command's answer, or "Local metadata read timed out." after `ms`. */
export function invokeWithTimeout(name: string, args: Record<string, unknown>, call: Call = (n, a) => invokeRaw(n, a ?? {}), ms = 15_000): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("Local metadata read timed out.")), ms);
    call(name, args).then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}

const ID = /^[a-zA-Z0-9_-]{1,128}$/;
export const countOf = traceCount;
const obj = (v: unknown): Record<string, unknown> | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null);

export async function readSessionIdentity(chatId: string, ofOrvo: boolean, call?: Call): Promise<{ provider: "claude" | "codex"; nativeId: string; accountId: string }> {
  const a = obj(await invokeWithTimeout("debug_inspector_session_identity", { sessionId: chatId }, call));
  if (!a || a.sessionId !== chatId || (a.provider !== "claude" && a.provider !== "codex") || typeof a.nativeId !== "string" || typeof a.accountId !== "string")
    throw new Error("This chat has no supported native identity.");
  if (ofOrvo && a.provider === "codex") throw new Error("Orvo's private Codex store is not supported by this reader.");
  if (!ID.test(a.nativeId) || !ID.test(a.accountId)) throw new Error("Native identity is unavailable.");
  return { provider: a.provider, nativeId: a.nativeId, accountId: a.accountId };
}

export async function readLocalEvidence(provider: "claude" | "codex", nativeId: string, accountId: string, call?: Call): Promise<LocalEvidence> {
  if (!ID.test(nativeId) || !ID.test(accountId)) throw new Error("Choose a valid native session and account.");
  const a = obj(await invokeWithTimeout("debug_inspector_local_evidence", { provider, nativeId, accountId }, call));
  if (!a || a.provider !== provider || a.nativeId !== nativeId || a.accountId !== accountId || !Array.isArray(a.measurements) || a.measurements.length > 1000)
    throw new Error("Local evidence identity or format did not match.");
  const counts = ["observedAt", "fileBytes", "readBytes", "malformedLines", "partialLines"].map((k) => countOf(a[k]));
  if (counts.some((c) => c === undefined)) throw new Error("Local evidence metadata was incomplete.");
  const measurements = a.measurements.map((m): Measurement => {
    const r = obj(m);
    if (!r || !(USAGE_SCOPES as readonly string[]).includes(r.scope as string) || typeof r.identity !== "string" || r.identity.length > 256)
      throw new Error("Unsupported local usage record.");
    const out: Measurement = { identity: r.identity, scope: r.scope as string };
    const model = traceName(r.model);
    if (model) out.model = model;
    if (typeof r.timestamp === "string" && r.timestamp.length < 40 && !Number.isNaN(Date.parse(r.timestamp))) out.timestamp = r.timestamp;
    for (const [key] of USAGE_COLUMNS) {
      const c = countOf(r[key]);
      if (c !== undefined) out[key] = c;
    }
    return out;
  });
  const limitations = [
    "Historical file snapshot; no provider activity was requested.",
    "Only the bounded read region is covered. Other applications and compressed/database formats may be unavailable.",
    ...(Array.isArray(a.limitations) ? a.limitations : []).flatMap((c) => (typeof c === "string" && LIMITATION_TEXTS[c] ? [LIMITATION_TEXTS[c]] : [])),
  ];
  return {
    provider,
    nativeId,
    accountId,
    source: provider === "claude" ? "Claude Code JSONL" : "Codex rollout JSONL",
    observedAt: counts[0]!,
    fileBytes: counts[1]!,
    readBytes: counts[2]!,
    malformedLines: counts[3]!,
    partialLines: counts[4]!,
    truncated: a.truncated === true,
    changedDuringRead: a.changedDuringRead === true,
    limitations,
    measurements,
  };
}

export interface UsageTableModel {
  sums: Record<UsageKey, number | null> | null;
  rows: Measurement[];
  clipped: boolean;
  cacheWriters: number;
}

/** The sum row (a column is null as soon as one measurement lacks it) and the last 100 rows. */
export function usageTableModel(measurements: readonly Measurement[], aggregate: boolean): UsageTableModel {
  const sums = aggregate
    ? (Object.fromEntries(
        USAGE_COLUMNS.map(([key]) => [key, measurements.every((m) => typeof m[key] === "number") ? measurements.reduce((s, m) => s + (m[key] as number), 0) : null]),
      ) as Record<UsageKey, number | null>)
    : null;
  return {
    sums,
    rows: measurements.slice(-100),
    clipped: measurements.length > 100,
    cacheWriters: measurements.filter((m) => (m.cacheWrite ?? 0) > 0).length,
  };
}

/** The latest "turn" (or Claude "sdk-result") usage under each dispatch, in first-seen order. */
export function latestTurnUsage(events: readonly TraceEvent[]): Measurement[] {
  const kept = new Map<string, Measurement>();
  for (const e of events) {
    const u = e.usage as unknown as Measurement | undefined;
    if (!u) continue;
    const attempt = e.attemptId ?? (e.activity === "remote-control" ? e.turnId : undefined);
    const turn = attempt && u.scope === "turn";
    const claudeResult = e.provider === "claude" && e.purpose !== "subagent" && u.scope === "sdk-result";
    if (!turn && !claudeResult) continue;
    const key = [e.provider, e.accountId, e.sessionId, attempt].join(":");
    kept.set(key, u);
  }
  return [...kept.values()];
}

export interface QuotaRow {
  name: string;
  before: number;
  after: number;
  change: number | null;
}

interface WindowReading {
  usedPercent?: number;
  windowMinutes?: number;
  resetsAt?: string | number | null;
}

/** The windows of two readings of one account, "from" strictly earlier; [] otherwise. */
export function compareQuota(from: QuotaSnapshot | undefined, to: QuotaSnapshot | undefined): QuotaRow[] {
  if (!from || !to || from.provider !== to.provider || from.accountId !== to.accountId || !(from.updatedAt < to.updatedAt)) return [];
  const rows: QuotaRow[] = [];
  for (const [name, raw] of Object.entries(from.windows)) {
    const a = raw as WindowReading;
    const b = to.windows[name] as WindowReading | undefined;
    if (!b || typeof a.usedPercent !== "number" || typeof b.usedPercent !== "number") continue;
    const same = a.resetsAt != null && a.resetsAt === b.resetsAt && a.windowMinutes === b.windowMinutes;
    rows.push({ name, before: 100 - a.usedPercent, after: 100 - b.usedPercent, change: same ? b.usedPercent - a.usedPercent : null });
  }
  return rows;
}

export interface TimelineModel {
  providers: string[];
  kinds: string[];
  /** The last 200 matching events, newest first. */
  shown: TraceEvent[];
  /** Every matching event, in capture order. */
  matching: TraceEvent[];
}

/** The Timeline's filter choices (providers as first seen, kinds sorted) and its rows; "" is "all". */
export function timelineModel(events: readonly TraceEvent[], provider: string, kind: string): TimelineModel {
  const providers = [...new Set(events.map((e) => e.provider).filter((p): p is string => !!p))];
  const kinds = [...new Set(events.map((e) => e.kind))].sort();
  const matching = events.filter((e) => (!provider || e.provider === provider) && (!kind || e.kind === kind));
  return { providers, kinds, shown: matching.slice(-200).reverse(), matching };
}

/** The usages of the events with that scope, as the live usage table lists them. */
export function liveUsage(events: readonly TraceEvent[], scope: string): Measurement[] {
  return events.map((e) => e.usage as unknown as Measurement | undefined).filter((u): u is Measurement => !!u && u.scope === scope);
}

/** The event card's label and value pairs, "Unknown" where the event has no value. */
export function eventDetails(e: TraceEvent): [string, string][] {
  const text = (v: string | undefined) => (v === undefined || v === "" ? "Unknown" : v);
  const grouped = (n: number | undefined) => (typeof n === "number" ? n.toLocaleString() : "Unknown");
  return [
    ["Source", text(e.source)],
    ["Session", text(e.sessionId)],
    ["Native session", text(e.nativeId)],
    ["Account", text(e.accountId)],
    ["Submission", text(e.submissionId)],
    ["Dispatch", text(e.attemptId)],
    ["Turn", text(e.turnId)],
    ["Process", text(e.processId)],
    ["Deduplication identity", text(e.identity)],
    ["Observed response / item ID", text(e.responseId)],
    ["Provider turn ID", text(e.providerTurnId)],
    ["Observed request ID", text(e.requestId)],
    ["Authorship", text(e.authorship)],
    ["Model", text(e.model)],
    ["Effort", text(e.effort)],
    ["Known settings", e.settings ? JSON.stringify(e.settings) : "Unknown"],
    ["Context used", grouped(e.contextUsed)],
    ["Context window", grouped(e.contextWindow)],
    ["Runtime mode", text(e.runtimeMode)],
    ["Tool category", text(e.toolName)],
    ["Duration", typeof e.durationMs === "number" ? `${e.durationMs} ms` : "Unknown"],
    ["Last observed", new Date(e.updatedAt).toLocaleString()],
  ];
}

/** The accounts of the quota readings ("provider:accountId"), in order of first appearance. */
export function quotaAccounts(quotas: readonly QuotaSnapshot[]): string[] {
  return [...new Set(quotas.map((q) => `${q.provider}:${q.accountId}`))];
}

export interface QuotaInterval {
  submissions: number;
  dispatches: number;
  responses: number;
  /** The latest turn usage of each settled operation of the interval. */
  settled: Measurement[];
  /** The local evidence placed in the interval; null when none of this account is held. */
  local: Measurement[] | null;
}

const SETTLED_KINDS = new Set(["dispatch", "helper", "external-turn"]);
const SETTLED_STATES = new Set(["completed", "failed", "cancelled"]);

/** What happened between two readings of one account: its events, settled operations and local evidence. */
export function quotaInterval(events: readonly TraceEvent[], from: QuotaSnapshot, to: QuotaSnapshot, evidence: LocalEvidence | null): QuotaInterval {
  const inside = events.filter((e) => e.provider === from.provider && e.accountId === from.accountId && e.at >= from.updatedAt && e.updatedAt <= to.updatedAt);
  const count = (kind: string) => inside.filter((e) => e.kind === kind).length;
  const keys = new Set(
    inside
      .filter((e) => SETTLED_KINDS.has(e.kind) && SETTLED_STATES.has(e.state ?? "") && typeof e.durationMs === "number" && e.updatedAt - e.durationMs >= from.updatedAt)
      .map((e) => e.attemptId ?? e.turnId)
      .filter((k): k is string => !!k),
  );
  const settled = latestTurnUsage(inside.filter((e) => { const key = e.attemptId ?? e.turnId; return key !== undefined && keys.has(key); }));
  let local: Measurement[] | null = null;
  if (evidence && evidence.provider === from.provider && evidence.accountId === from.accountId) {
    const scope = evidence.provider === "claude" ? "message" : "session-cumulative";
    local = evidence.measurements.filter((m) => {
      const at = m.timestamp ? Date.parse(m.timestamp) : NaN;
      return m.scope === scope && at >= from.updatedAt && at <= to.updatedAt;
    });
  }
  return { submissions: count("submission"), dispatches: count("dispatch"), responses: count("response"), settled, local };
}
