// In-memory diagnostic log of what the adapters did: processes, bindings,
// turns, tools, usage. Nothing here leaves the window unless exported.
import { setBounded } from "./bounded";

export interface TraceContext {
  provider?: string;
  sessionId?: string;
  nativeId?: string;
  processId?: string;
  accountId?: string;
  model?: string;
  effort?: string;
  settings?: Record<string, string>;
  runtimeMode?: string;
  purpose?: string;
  activity?: string;
  submissionId?: string;
  attemptId?: string;
  turnId?: string;
  authorship?: string;
}

export interface TraceEvent extends TraceContext {
  kind: string;
  identity?: string;
  id: string;
  at: number;
  updatedAt: number;
  source?: string;
  state?: string;
  toolName?: string;
  durationMs?: number;
  code?: number;
  usage?: Record<string, unknown>;
  requestId?: string;
  responseId?: string;
  providerTurnId?: string;
  contextUsed?: number;
  contextWindow?: number;
}

export interface QuotaSnapshot {
  provider: string;
  accountId: string;
  updatedAt: number;
  windows: Record<string, unknown>;
}

interface TraceState {
  enabled: boolean;
  events: TraceEvent[];
  quotas: QuotaSnapshot[];
  dropped: number;
  startedAt: number;
}

const MAX_EVENTS = 2000;
const MAX_INDEX = 6000;
const MAX_CONTEXTS = 256;
const MAX_HELPERS = 32;
const MAX_QUOTAS = 200;
const MAX_ID = 256;

const ID_RE = /^[A-Za-z0-9_.:/+-]{1,128}$/;
const SETTING_KEYS = ["effort", "reasoningEffort", "thinking", "fast", "context"];
const SETTING_VALUE_RE =
  /^(true|false|low|medium|high|xhigh|max|minimal|ultracode|ultrathink|auto|none|default|\d+(\.\d+)?[km]?)$/i;

let state: TraceState = fresh();
let counter = 0;
let index = new Map<string, TraceEvent>();
const contexts = new Map<string, TraceContext>();
const helperAttempts: TraceContext[] = [];
const listeners = new Set<() => void>();
let notifyTimer: ReturnType<typeof setTimeout> | null = null;

function fresh(): TraceState {
  return { enabled: true, events: [], quotas: [], dropped: 0, startedAt: Date.now() };
}

function nextId(prefix: string): string {
  counter += 1;
  return `${prefix}-${counter}`;
}

function changed(): void {
  if (notifyTimer || listeners.size === 0) return;
  notifyTimer = setTimeout(() => {
    notifyTimer = null;
    for (const l of [...listeners]) {
      try {
        l();
      } catch {
        /* a listener's fault is its own */
      }
    }
  }, 250);
}

function cleanId(value: unknown): string | undefined {
  return typeof value === "string" && ID_RE.test(value) ? value : undefined;
}

function cleanNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0 ? value : undefined;
}

function cleanSettings(settings: unknown): Record<string, string> | undefined {
  if (!settings || typeof settings !== "object") return undefined;
  const out: Record<string, string> = {};
  for (const key of SETTING_KEYS) {
    const v = (settings as Record<string, unknown>)[key];
    if (typeof v === "string" && v.length <= 32 && SETTING_VALUE_RE.test(v)) out[key] = v;
  }
  return Object.keys(out).length ? out : undefined;
}

const CONTEXT_ID_KEYS: (keyof TraceContext)[] = [
  "provider", "sessionId", "nativeId", "processId", "accountId", "model", "effort", "runtimeMode",
  "purpose", "activity", "submissionId", "attemptId", "turnId", "authorship",
];

function cleanContext(ctx: TraceContext): TraceContext {
  const out: TraceContext = {};
  for (const key of CONTEXT_ID_KEYS) {
    const v = cleanId(ctx[key]);
    if (v !== undefined) (out as Record<string, unknown>)[key] = v;
  }
  const settings = cleanSettings(ctx.settings);
  if (settings) out.settings = settings;
  return out;
}

function tooLong(ctx: TraceContext, identity?: string): boolean {
  if (identity && identity.length > MAX_ID) return true;
  return CONTEXT_ID_KEYS.some((k) => typeof ctx[k] === "string" && (ctx[k] as string).length > MAX_ID);
}

export type RecordFields = Partial<Pick<TraceEvent, "identity" | "source" | "state" | "toolName" | "usage" | "requestId" | "responseId" | "providerTurnId" | "contextUsed" | "contextWindow">> & {
  code?: number | null;
  scope?: string;
};

const FINAL_STATES = new Set(["completed", "failed"]);

export function recordTrace(ctx: TraceContext, kind: string, fields: RecordFields = {}): void {
  try {
    if (!state.enabled || tooLong(ctx, fields.identity)) return;
    const clean = cleanContext(ctx);
    const scope = fields.scope ?? clean.turnId ?? clean.attemptId ?? "";
    const key = JSON.stringify([clean.provider, clean.accountId, clean.sessionId, scope, kind, fields.identity]);
    const now = Date.now();
    const existing = index.get(key);
    const update: Partial<TraceEvent> = { ...clean, updatedAt: now };
    if (fields.identity !== undefined) update.identity = fields.identity;
    if (fields.source) update.source = fields.source;
    if (fields.state) update.state = fields.state;
    if (fields.toolName) update.toolName = fields.toolName;
    const code = cleanNumber(fields.code);
    if (code !== undefined) update.code = code;
    if (fields.usage) update.usage = fields.usage;
    for (const k of ["requestId", "responseId", "providerTurnId"] as const) {
      const v = cleanId(fields[k]);
      if (v) update[k] = v;
    }
    const used = cleanNumber(fields.contextUsed);
    if (used !== undefined) update.contextUsed = used;
    const win = cleanNumber(fields.contextWindow);
    if (win !== undefined) update.contextWindow = win;
    if (existing) {
      if (kind === "tool" && existing.state === update.state && existing.toolName === (update.toolName ?? existing.toolName)) return;
      if (update.state && FINAL_STATES.has(update.state) && ["tool", "subagent-tool", "external-turn"].includes(kind)) {
        update.durationMs = now - existing.at;
      }
      Object.assign(existing, update);
    } else {
      const event: TraceEvent = { ...update, kind, id: nextId("trace"), at: now, updatedAt: now } as TraceEvent;
      state.events.push(event);
      index.set(key, event);
      if (state.events.length > MAX_EVENTS) {
        const removed = state.events.shift()!;
        state.dropped += 1;
        for (const [k, v] of index) if (v === removed) index.delete(k);
      }
      if (index.size > MAX_INDEX) {
        const first = index.keys().next().value;
        if (first !== undefined) index.delete(first);
      }
    }
    changed();
  } catch {
    /* recording never disturbs the caller */
  }
}

export function sessionTraceContext(sessionId: string): TraceContext | undefined {
  return contexts.get(sessionId);
}

export function setSessionTraceContext(sessionId: string, ctx: TraceContext): void {
  if (!state.enabled) return;
  setBounded(contexts, sessionId, ctx, MAX_CONTEXTS);
}

export function runningHelperAttempt(provider: string): TraceContext | undefined {
  const found = helperAttempts.filter((c) => c.provider === provider);
  return found.length === 1 ? found[0] : undefined;
}

export function newSubmissionId(): string {
  return nextId("submission");
}

function isAbort(error: unknown): boolean {
  return !!error && typeof error === "object" && (error as { name?: string }).name === "AbortError";
}

// Wraps an adapter call: records "running", then its outcome and duration.
export async function traceAttempt<T>(kind: string, ctx: TraceContext, run: (ctx: TraceContext) => Promise<T>): Promise<T> {
  const attemptCtx: TraceContext = { ...ctx, attemptId: nextId("attempt") };
  const started = Date.now();
  if (attemptCtx.sessionId) setSessionTraceContext(attemptCtx.sessionId, attemptCtx);
  const helper = kind === "helper";
  if (helper && state.enabled) {
    helperAttempts.push(attemptCtx);
    if (helperAttempts.length > MAX_HELPERS) helperAttempts.shift();
  }
  recordTrace(attemptCtx, kind, { identity: attemptCtx.attemptId, state: "running", source: "harness boundary" });
  const finish = (outcome: string) => {
    const at = helperAttempts.indexOf(attemptCtx);
    if (at >= 0) helperAttempts.splice(at, 1);
    recordTrace(attemptCtx, kind, { identity: attemptCtx.attemptId, state: outcome, source: "harness boundary" });
    const ev = state.events.find((e) => e.kind === kind && e.identity === attemptCtx.attemptId);
    if (ev) ev.durationMs = Date.now() - started;
  };
  try {
    const result = await run(attemptCtx);
    finish("completed");
    return result;
  } catch (error) {
    finish(isAbort(error) ? "cancelled" : "failed");
    throw error;
  }
}

function num(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

type Measured = Record<string, unknown>;

function putCount(out: Measured, key: string, value: unknown): void {
  const n = cleanNumber(value);
  if (n !== undefined) out[key] = n;
}

// A Claude usage object (message or result) as a measurement: its raw input
// is the uncached part; the cost only a result reports.
export function claudeMeasurement(identity: string, scope: string, usage: unknown, costUsd?: unknown): Measured | undefined {
  if (!usage || typeof usage !== "object") return undefined;
  const u = usage as Record<string, unknown>;
  const out: Measured = { identity, scope };
  putCount(out, "uncachedInput", u.input_tokens);
  putCount(out, "output", u.output_tokens);
  putCount(out, "cacheRead", u.cache_read_input_tokens);
  putCount(out, "cacheWrite", u.cache_creation_input_tokens);
  const creation = u.cache_creation && typeof u.cache_creation === "object" ? (u.cache_creation as Record<string, unknown>) : {};
  putCount(out, "cacheWrite5m", creation.ephemeral_5m_input_tokens);
  putCount(out, "cacheWrite1h", creation.ephemeral_1h_input_tokens);
  if (Object.keys(out).length === 2) return undefined;
  const cost = num(costUsd);
  if (cost !== undefined && cost >= 0) out.costUsd = cost;
  return out;
}

// An adapter's normalised turn or session usage as a measurement; Codex's
// inclusive input also gives the uncached part.
export function turnMeasurement(provider: string | undefined, identity: string, scope: string, usage: unknown): Measured | undefined {
  if (!usage || typeof usage !== "object") return undefined;
  const u = usage as Record<string, unknown>;
  const out: Measured = { identity, scope };
  putCount(out, "input", u.input);
  putCount(out, "output", u.output);
  putCount(out, "cacheRead", u.cachedInput);
  putCount(out, "cacheWrite", u.cacheWrite);
  putCount(out, "reasoning", u.reasoning);
  const input = cleanNumber(u.input);
  if (provider === "codex" && input !== undefined && input - (cleanNumber(u.cachedInput) ?? 0) >= 0) out.uncachedInput = input - (cleanNumber(u.cachedInput) ?? 0);
  return Object.keys(out).length > 2 ? out : undefined;
}

// Feeds one harness event into the trace in the given context.
export function recordHarnessEvent(ctx: TraceContext, event: { type: string; [k: string]: unknown }): void {
  try {
    const src = { source: "harness event" };
    switch (event.type) {
      case "session.providerBound": {
        const id = String(event.providerSessionId ?? "");
        ctx.nativeId = cleanId(id) ?? ctx.nativeId;
        recordTrace(ctx, "native-binding", { ...src, identity: id, state: "observed" });
        break;
      }
      case "turn.started":
        recordTrace(ctx, "provider-turn", { ...src, identity: String(event.providerTurnId ?? ""), providerTurnId: String(event.providerTurnId ?? "") });
        break;
      case "turn.model": {
        const m = event.turnModel as { id?: string; settings?: Record<string, string> } | undefined;
        if (m?.id) ctx.model = m.id;
        if (m?.settings) {
          ctx.settings = m.settings;
          ctx.effort = m.settings.effort ?? m.settings.reasoningEffort ?? ctx.effort;
        }
        recordTrace(ctx, "model", { ...src, identity: m?.id });
        break;
      }
      case "tool.started":
      case "tool.updated":
        recordTrace(ctx, "tool", { ...src, identity: String(event.callId ?? ""), state: (event.status as string) ?? "running", toolName: event.kind as string });
        break;
      case "agent.step":
        if (event.kind === "tool") {
          recordTrace({ ...ctx, purpose: "subagent" }, "subagent-tool", { ...src, identity: `${event.callId}:${event.stepId}`, state: event.status as string, toolName: event.toolKind as string });
        }
        break;
      case "remoteControl.changed":
        recordTrace(ctx, "remote-control", { ...src, identity: String(event.status ?? ""), state: String(event.status ?? "") });
        break;
      case "session.error":
        recordTrace(ctx, "error", { ...src, state: "failed" });
        break;
      case "session.started":
        recordTrace(ctx, "session.started", { ...src, state: "started" });
        break;
      case "session.ended":
        recordTrace(ctx, "session.ended", { ...src, code: num(event.code) });
        break;
      case "usage":
        if (ctx.provider !== "claude") {
          recordTrace(ctx, "usage", { ...src, identity: "turn", usage: turnMeasurement(ctx.provider, "turn", "turn", event.turn) });
          const session = turnMeasurement(ctx.provider, "session", "session-cumulative", event.session);
          if (session) recordTrace(ctx, "usage", { ...src, identity: "session", scope: "provider-session", usage: session });
        }
        break;
      case "context":
        recordTrace(ctx, "context", { ...src, contextUsed: num(event.used), contextWindow: num(event.window) });
        break;
      case "diagnostic.measurement": {
        const identity = String(event.identity ?? "");
        const scope = event.scope === "message" ? "message" : String(event.scope ?? "");
        recordTrace(ctx, scope === "message" ? "response" : "usage", {
          source: "provider-reported metadata",
          identity,
          scope: scope === "message" ? "provider-message" : undefined,
          usage: ctx.provider === "claude" ? claudeMeasurement(identity, scope, event.usage, event.costUsd) : turnMeasurement(ctx.provider, identity, scope, event.usage),
        });
        break;
      }
      case "diagnostic.tool":
        recordTrace(ctx, "tool", { source: "provider tool identity", identity: String(event.callId ?? ""), toolName: event.toolName as string });
        break;
      case "diagnostic.lifecycle":
        recordTrace(ctx, String(event.operation ?? "lifecycle"), { source: "provider lifecycle", state: event.state as string });
        break;
      case "externalTurn.started":
      case "externalTurn.finished":
        recordTrace(ctx, "external-turn", { ...src, identity: String(event.turnId ?? ""), state: event.type === "externalTurn.started" ? "running" : "completed" });
        break;
      case "externalTurn.event":
        if (event.event && typeof event.event === "object") recordHarnessEvent(ctx, event.event as { type: string });
        break;
    }
  } catch {
    /* never disturbs the caller */
  }
}

export function recordQuotaSnapshot(snapshot: { provider: string; accountId?: string; status?: string; updatedAt?: number; windows?: Record<string, unknown> }): void {
  if (!state.enabled || snapshot.status !== "ok" || typeof snapshot.updatedAt !== "number") return;
  const account = snapshot.accountId ?? "default";
  if (state.quotas.some((q) => q.provider === snapshot.provider && q.accountId === account && q.updatedAt === snapshot.updatedAt)) return;
  state.quotas.push({ provider: snapshot.provider, accountId: account, updatedAt: snapshot.updatedAt, windows: snapshot.windows ?? {} });
  if (state.quotas.length > MAX_QUOTAS) state.quotas.shift();
  changed();
}

export function traceState(): Readonly<TraceState> {
  return state;
}

export function setTraceEnabled(enabled: boolean): void {
  state.enabled = enabled;
  if (!enabled) {
    contexts.clear();
    helperAttempts.length = 0;
  }
  changed();
}

export function clearTrace(): void {
  const enabled = state.enabled;
  state = fresh();
  state.enabled = enabled;
  index = new Map();
  changed();
}

export function subscribeTrace(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const KNOWN_SOURCES = new Set([
  "harness boundary", "harness event", "provider-reported metadata", "provider lifecycle", "child backend PID",
  "child backend exit", "accepted Orvex submission", "restored provider identity", "provider tool identity",
]);
const KNOWN_EFFORTS = new Set(["minimal", "low", "medium", "high", "xhigh", "max", "ultracode", "ultrathink"]);
const KNOWN_MODES = new Set(["supervised", "auto-accept-edits", "auto", "full-access"]);
const KNOWN_STATES = new Set([
  "running", "completed", "failed", "cancelled", "requested", "started", "observed", "pending", "in_progress",
  "queued", "dispatching", "steering", "on", "off", "connecting", "needs-consent",
]);
const KNOWN_WINDOWS = new Set([
  "session", "weekly", "monthly", "Gemini session", "Gemini weekly", "Claude session", "Claude weekly", "GPT session",
  "GPT weekly", "Claude & GPT session", "Claude & GPT weekly",
]);
const ANON_KEYS = [
  "id", "sessionId", "nativeId", "accountId", "submissionId", "attemptId", "turnId", "processId", "model", "toolName",
  "requestId", "responseId", "providerTurnId", "identity",
];

/** The count check: a finite number from 0 to 2^53 − 1, else absent. */
export const traceCount = (v: unknown): number | undefined =>
  typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= 9_007_199_254_740_991 ? v : undefined;
const NAME = /^[a-zA-Z0-9_.:/+-]{1,128}$/;
/** The name check: a short plain name (a model's), else absent. */
export const traceName = (v: unknown): string | undefined => (typeof v === "string" && NAME.test(v) ? v : undefined);

/** Measurements read from an agent tool's own transcript, for the report. */
export interface TraceLocalEvidence {
  observedAt: number;
  measurements: readonly ({ identity: string; scope: string; model?: string; timestamp?: string } & Partial<Record<(typeof LOCAL_COUNTS)[number], number>>)[];
}
const LOCAL_COUNTS = ["uncachedInput", "input", "output", "cacheRead", "cacheWrite", "cacheWrite5m", "cacheWrite1h", "reasoning", "costUsd"] as const;
const isoOf = (ms: number) => (Number.isFinite(ms) ? new Date(ms).toISOString() : undefined);

// The anonymised JSON report of the debug inspector.
export function exportTrace(local?: TraceLocalEvidence | null): string {
  const ids = new Map<string, string>();
  const anon = (v: string) => {
    let id = ids.get(v);
    if (!id) {
      id = `id-${ids.size + 1}`;
      ids.set(v, id);
    }
    return id;
  };
  const events = state.events.map((e) => {
    const out: Record<string, unknown> = { ...e };
    for (const k of ANON_KEYS) if (typeof out[k] === "string") out[k] = anon(out[k] as string);
    if (typeof out.source === "string" && !KNOWN_SOURCES.has(out.source)) out.source = "diagnostic observation";
    if (out.effort !== undefined && !KNOWN_EFFORTS.has(String(out.effort))) delete out.effort;
    if (out.runtimeMode !== undefined && !KNOWN_MODES.has(String(out.runtimeMode))) delete out.runtimeMode;
    if (out.state !== undefined && !KNOWN_STATES.has(String(out.state))) delete out.state;
    return out;
  });
  const quotas = state.quotas.map((q) => {
    const windows: Record<string, unknown> = {};
    for (const [name, w] of Object.entries(q.windows)) windows[KNOWN_WINDOWS.has(name) ? name : "account window"] = w;
    return { provider: q.provider, accountId: anon(q.accountId), updatedAt: q.updatedAt, windows };
  });
  return JSON.stringify(
    {
      format: "orvex-debug-inspector-v1",
      generatedAt: Date.now(),
      startedAt: state.startedAt,
      enabled: state.enabled,
      dropped: state.dropped,
      limitations: [
        "Observed responses are not network request counts. CLI retries may be hidden.",
        "Usage scopes overlap and must not be added together.",
        "Quota is account-wide; other applications/devices and provider weighting are unknown.",
        "Capture is window-local, memory-only, and may have gaps.",
      ],
      events,
      quotas,
      ...(local
        ? {
            local: {
              source: "native transcript metadata",
              observedAt: isoOf(local.observedAt),
              measurements: local.measurements.map((m) => {
                const out: Record<string, unknown> = { identity: anon(m.identity), scope: m.scope };
                const model = traceName(m.model);
                if (model) out.model = anon(model);
                const at = m.timestamp === undefined ? undefined : isoOf(Date.parse(m.timestamp));
                if (at) out.timestamp = at;
                for (const key of LOCAL_COUNTS) {
                  const count = traceCount(m[key]);
                  if (count !== undefined) out[key] = count;
                }
                return out;
              }),
            },
          }
        : {}),
    },
    null,
    2,
  );
}
