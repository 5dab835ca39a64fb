// The window's only road to the core's harness commands and events: channels
// per session, the adapter registry, and per-session ordered dispatch of every
// chat operation with idle shutdown of agents left without work.
import { bridgeWindowLabel, hasBridge, invoke, listen, type CommandArgs, type CommandWithoutArgs } from "../bridge/core";
import { hasModelCatalog } from "./modelRegistry";
import { providerBinaryPath } from "./binaryPaths";
import { setBounded } from "./bounded";
import { errorMessage, HarnessRemoteControlError } from "./errors";
import {
  recordHarnessEvent,
  newSubmissionId,
  recordTrace,
  runningHelperAttempt,
  sessionTraceContext,
  traceAttempt,
  type TraceContext,
} from "./trace";
import type {
  ApprovalDecision,
  ApprovalScope,
  EventSink,
  HarnessAdapter,
  HarnessEvent,
  QuestionReply,
  SteerRequest,
  TextPromptRequest,
  TurnRequest,
} from "./types";

// ---------------------------------------------------------------------------
// Channel tables

type LineHandler = (line: string) => void;
type ExitHandler = (code: number | null) => void;

const EARLY_LIMIT = 1000;
const EARLY_EXIT_LIMIT = 8;
const PROCESS_CONTEXT_LIMIT = 256;

const stdoutHandlers = new Map<string, LineHandler>();
const exitHandlers = new Map<string, ExitHandler>();
const stderrHandlers = new Map<string, LineHandler>();
const streamHandlers = new Map<string, LineHandler>();
const streamEndHandlers = new Map<string, (error?: string) => void>();
const earlyStdout = new Map<string, string[]>();
const earlyStream = new Map<string, string[]>();
const spawning = new Set<string>();
const streaming = new Set<string>();
const knownPids = new Map<string, number>();
const earlyExits = new Map<string, { code: number | null; pid: number }[]>();
const processContexts = new Map<string, TraceContext>();

function pushBounded<T>(map: Map<string, T[]>, key: string, value: T, limit: number): void {
  let list = map.get(key);
  if (!list) {
    list = [];
    map.set(key, list);
  }
  list.push(value);
  if (list.length > limit) list.splice(0, list.length - limit);
}

function setProcessContext(session: string, ctx: TraceContext): void {
  setBounded(processContexts, session, ctx, PROCESS_CONTEXT_LIMIT);
}

function clearChannelTables(): void {
  for (const m of [stdoutHandlers, exitHandlers, stderrHandlers, streamHandlers, streamEndHandlers, earlyStdout,
    earlyStream, knownPids, earlyExits, processContexts]) m.clear();
  spawning.clear();
  streaming.clear();
}

// ---------------------------------------------------------------------------
// Listener installation

interface Installation {
  ready: Promise<void>;
  unlisten: (() => void)[];
}

let installation: Installation | null = null;
let users = 0;
let removalTimer: ReturnType<typeof setTimeout> | null = null;

function asLines(payload: Record<string, unknown>, many: string, one: string): string[] {
  const list = payload[many];
  if (Array.isArray(list)) return list.map((l) => String(l));
  const single = payload[one];
  return typeof single === "string" ? [single] : [];
}

function onStdout(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  const session = String(p.sessionId ?? "");
  for (const line of asLines(p, "lines", "line")) {
    const handler = stdoutHandlers.get(session);
    if (handler) handler(line);
    else if (spawning.has(session)) pushBounded(earlyStdout, session, line, EARLY_LIMIT);
  }
}

function onStderr(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  const handler = stderrHandlers.get(String(p.sessionId ?? ""));
  if (handler && typeof p.line === "string") handler(p.line);
}

function deliverExit(session: string, code: number | null, source: string): void {
  const ctx = processContexts.get(session);
  if (ctx) recordTrace(ctx, "process-exit", { identity: ctx.processId, source, code: code ?? undefined, state: "completed" });
  processContexts.delete(session);
  knownPids.delete(session);
  exitHandlers.get(session)?.(code);
}

function onExit(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  const session = String(p.sessionId ?? "");
  const pid = typeof p.pid === "number" ? p.pid : NaN;
  if (!exitHandlers.has(session) || !(pid > 0)) return;
  const code = typeof p.code === "number" ? p.code : null;
  const known = knownPids.get(session);
  if (known !== undefined) {
    if (known === pid) deliverExit(session, code, "child backend exit");
    return;
  }
  pushBounded(earlyExits, session, { code, pid }, EARLY_EXIT_LIMIT);
}

function onSse(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  const session = String(p.sessionId ?? "");
  for (const event of asLines(p, "events", "data")) {
    const handler = streamHandlers.get(session);
    if (handler) handler(event);
    else if (streaming.has(session)) pushBounded(earlyStream, session, event, EARLY_LIMIT);
  }
}

function onSseEnd(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  const handler = streamEndHandlers.get(String(p.sessionId ?? ""));
  handler?.(typeof p.error === "string" && p.error ? p.error : undefined);
}

function install(): Installation {
  const inst: Installation = { unlisten: [], ready: Promise.resolve() };
  const pairs: [string, (p: unknown) => void][] = [
    ["harness-stdout", onStdout],
    ["harness-stderr", onStderr],
    ["harness-exit", onExit],
    ["harness-sse", onSse],
    ["harness-sse-end", onSseEnd],
  ];
  try {
    for (const [name, handler] of pairs) inst.unlisten.push(listen(name, handler));
  } catch (error) {
    for (const u of inst.unlisten) u();
    if (installation === inst) installation = null;
    inst.ready = Promise.reject(error);
    inst.ready.catch(() => undefined);
    return inst;
  }
  return inst;
}

function removeInstallation(): void {
  if (!installation) return;
  for (const u of installation.unlisten) {
    try {
      u();
    } catch {
      /* already gone */
    }
  }
  installation = null;
  clearChannelTables();
}

export function acquireHarnessChannels(): () => void {
  users += 1;
  if (removalTimer) {
    clearTimeout(removalTimer);
    removalTimer = null;
  }
  if (!installation) {
    const inst = install();
    installation = inst;
    inst.ready.catch(() => {
      if (installation === inst) installation = null;
    });
  }
  let released = false;
  return () => {
    if (released) return;
    released = true;
    users = Math.max(0, users - 1);
    if (users === 0 && !removalTimer) {
      removalTimer = setTimeout(() => {
        removalTimer = null;
        if (users === 0) removeInstallation();
      }, 0);
    }
  };
}

// The waiting form: resolves once the listeners are installed.
export async function acquireHarnessChannelsReady(): Promise<() => void> {
  const release = acquireHarnessChannels();
  try {
    await installation?.ready;
  } catch (error) {
    release();
    throw error;
  }
  return release;
}

export function listenHarnessProcess(session: string, onLine: LineHandler, onExit: ExitHandler, onStderr?: LineHandler): void {
  stdoutHandlers.set(session, onLine);
  exitHandlers.set(session, onExit);
  if (onStderr) stderrHandlers.set(session, onStderr);
  else stderrHandlers.delete(session);
  const early = earlyStdout.get(session);
  earlyStdout.delete(session);
  if (early) for (const line of early) onLine(line);
}

export function unlistenHarnessProcess(session: string): void {
  stdoutHandlers.delete(session);
  exitHandlers.delete(session);
  stderrHandlers.delete(session);
  earlyStdout.delete(session);
  spawning.delete(session);
  earlyExits.delete(session);
}

export function listenHarnessStream(session: string, onEvent: LineHandler, onEnd?: (error?: string) => void): void {
  streamHandlers.set(session, onEvent);
  if (onEnd) streamEndHandlers.set(session, onEnd);
  else streamEndHandlers.delete(session);
  const early = earlyStream.get(session);
  earlyStream.delete(session);
  if (early) for (const e of early) onEvent(e);
}

export function unlistenHarnessStream(session: string): void {
  streamHandlers.delete(session);
  streamEndHandlers.delete(session);
  earlyStream.delete(session);
  streaming.delete(session);
}

// ---------------------------------------------------------------------------
// Command wrappers

export interface HarnessAccount {
  provider: string;
  id: string;
}

export interface SpawnOptions {
  sessionId: string;
  command: string;
  args: string[];
  cwd: string;
  account?: HarnessAccount | null;
  provider?: string;
  codexStore?: string;
  devinAskEdits?: boolean;
}

function nativeIdFollows(args: string[], nativeId: string | undefined): boolean {
  if (!nativeId) return false;
  for (let i = 0; i + 1 < args.length; i++) {
    if ((args[i] === "--resume" || args[i] === "-r") && args[i + 1] === nativeId) return true;
  }
  return false;
}

export async function spawnHarness(options: SpawnOptions): Promise<unknown> {
  const { sessionId: session, provider } = options;
  knownPids.delete(session);
  earlyExits.delete(session);
  spawning.add(session);
  const args: CommandArgs["harness_spawn"] = {
    sessionId: session,
    command: options.command,
    args: options.args,
    cwd: options.cwd,
    account: options.account ?? null,
    binaryProvider: provider ?? null,
    binaryPath: provider ? providerBinaryPath(provider) ?? null : null,
  };
  if (options.codexStore) args.codexStore = options.codexStore;
  if (options.devinAskEdits) args.devinAskEdits = options.devinAskEdits;
  const pid = await invoke<unknown>("harness_spawn", args);
  if (!(typeof pid === "number" && pid > 0)) return pid;

  let found = sessionTraceContext(session);
  if (!found && session.startsWith("orvex-") && provider) found = runningHelperAttempt(provider);
  const traceProvider = found?.provider ?? provider ?? options.account?.provider;
  if (traceProvider) {
    const processId = `${session}:${pid}`;
    if (found) found.processId = processId;
    const ctx: TraceContext = {
      ...found,
      provider: traceProvider,
      sessionId: found?.sessionId ?? session,
      accountId: found?.accountId ?? options.account?.id ?? "default",
      processId,
      purpose: found?.purpose ?? "unattributed-process",
      activity: found?.activity ?? "unknown",
    };
    setProcessContext(session, ctx);
    recordTrace(ctx, "process-launch", { identity: processId, source: "child backend PID", state: "started" });
    if (nativeIdFollows(options.args, ctx.nativeId)) {
      recordTrace(ctx, "native-resume", { identity: ctx.nativeId, source: "resume argument matched native binding (success unknown)", state: "requested" });
    }
  }
  knownPids.set(session, pid);
  const early = earlyExits.get(session);
  earlyExits.delete(session);
  const match = early?.find((e) => e.pid === pid);
  if (match) deliverExit(session, match.code, "buffered child backend exit");
  return pid;
}

export function writeHarness(session: string, line: string, close = false): Promise<unknown> {
  const args: CommandArgs["harness_write"] = { sessionId: session, line };
  if (close) args.close = true;
  return invoke("harness_write", args);
}

/**
 * The id of a helper process a window keeps for itself (usage probes, text
 * helpers): "{base}-{window}". The core keys processes by id and stops the
 * holder of an id when another process starts under it, so a second window
 * using the bare id would stop this window's helper mid-answer.
 */
export function windowHelperSession(base: string): string {
  return `${base}-${bridgeWindowLabel().replace(/[^A-Za-z0-9_-]/g, "-")}`;
}

export function killHarness(session: string): Promise<unknown> {
  const ctx = processContexts.get(session);
  if (ctx) recordTrace(ctx, "process-stop", { identity: ctx.processId, source: "child backend", state: "requested" });
  processContexts.delete(session);
  knownPids.delete(session);
  earlyExits.delete(session);
  unlistenHarnessProcess(session);
  return invoke("harness_kill", { sessionId: session });
}

export function killAllHarnesses(): Promise<unknown> {
  for (const ctx of processContexts.values()) {
    recordTrace(ctx, "process-stop", { identity: ctx.processId, source: "child backend", state: "requested" });
  }
  clearChannelTables();
  return invoke("harness_kill_all", {});
}

export function probeHarness(provider: string): Promise<unknown> {
  return invoke("harness_probe_provider", { provider, overridePath: providerBinaryPath(provider) ?? null });
}

const RESOLVE_COMMANDS: Record<string, CommandWithoutArgs> = {
  claude: "harness_resolve_claude",
  codex: "harness_resolve_codex",
  cursor: "harness_resolve_cursor",
  grok: "harness_resolve_grok",
  opencode: "harness_resolve_opencode",
  pi: "harness_resolve_pi",
  omp: "harness_resolve_omp",
  fx: "harness_resolve_fx",
  cline: "harness_resolve_cline",
  hermes: "harness_resolve_hermes",
  "antigravity-cli": "harness_resolve_antigravity_cli",
  devin: "harness_resolve_devin",
  "command-code": "harness_resolve_command_code",
};

export async function resolveHarness(provider: string, ...rest: [string?]): Promise<string> {
  const path = rest.length ? (rest[0] ?? "").trim() : providerBinaryPath(provider) ?? "";
  if (path) {
    // The core answers a configured path with {path, args}.
    const resolved = await invoke<string | { path?: unknown }>("harness_resolve_configured", { provider, binaryPath: path });
    return typeof resolved === "string" ? resolved : String(resolved?.path ?? "");
  }
  const command = RESOLVE_COMMANDS[provider];
  if (!command) throw new Error(`No harness adapter registered for "${provider}"`);
  return invoke<string>(command, {});
}

export const resolveClaude = () => resolveHarness("claude");
export const resolveCodex = () => resolveHarness("codex");
export const resolveCursor = () => resolveHarness("cursor");
export const resolveGrok = () => resolveHarness("grok");
export const resolveOpenCode = () => resolveHarness("opencode");
export const resolvePi = () => resolveHarness("pi");
export const resolveOmp = () => resolveHarness("omp");
export const resolveFx = () => resolveHarness("fx");
export const resolveCline = () => resolveHarness("cline");
export const resolveHermes = () => resolveHarness("hermes");
export const resolveAntigravityCli = () => resolveHarness("antigravity-cli");
export const resolveDevin = () => resolveHarness("devin");
export const resolveCommandCode = () => resolveHarness("command-code");

export interface ExecOutput {
  code?: number | null;
  stdout?: string;
  stderr?: string;
}

// The core answers with the tool's standard output as one text.
export async function execHarness(command: string, args: string[], cwd?: string, provider?: string, ...rest: [string?]): Promise<ExecOutput> {
  const binaryPath = rest.length ? rest[0] ?? null : provider ? providerBinaryPath(provider) ?? null : null;
  const out = await invoke<unknown>("harness_exec", { command, args, cwd: cwd ?? null, binaryProvider: provider ?? null, binaryPath });
  if (typeof out === "string") return { stdout: out };
  return out && typeof out === "object" ? (out as ExecOutput) : {};
}

export async function checkHarnessVersion(provider: string, ...rest: [string?]): Promise<{ path: string; version?: string; error?: string }> {
  const path = await resolveHarness(provider, ...rest);
  try {
    const out = await execHarness(path, ["--version"], undefined, provider, ...rest);
    const text = String(out?.stdout ?? "").trim();
    return /\d+\.\d+\.\d+/.test(text) ? { path, version: text } : { path, error: "CLI returned no valid version." };
  } catch (error) {
    return { path, error: errorMessage(error) };
  }
}

export async function updateHarness(provider: string): Promise<unknown> {
  const command = await resolveHarness(provider);
  return invoke("harness_update", { command, binaryProvider: provider, binaryPath: providerBinaryPath(provider) ?? null });
}

export const freeHarnessPort = () => invoke<number>("harness_free_port", {});

export interface HarnessHttpRequest {
  sessionId?: string;
  method: string;
  url: string;
  headers?: Record<string, string>;
  body?: string | null;
  timeoutMs?: number;
  [key: string]: unknown;
}

export interface HarnessHttpResponse {
  status: number;
  body: string;
  headers?: Record<string, string>;
}

export const harnessHttp = (request: HarnessHttpRequest) => invoke<HarnessHttpResponse>("harness_http", request);

export function openHarnessStream(session: string, url: string, headers: Record<string, string>): Promise<unknown> {
  streaming.add(session);
  return invoke("harness_sse_open", { sessionId: session, url, headers });
}

export function closeHarnessStream(session: string): Promise<unknown> {
  unlistenHarnessStream(session);
  return invoke("harness_sse_close", { sessionId: session });
}

export const antigravityCliAgents = (cwd: string) => invoke<unknown>("antigravity_cli_agents", { cwd });
export const readTextFile = (path: string) => invoke<string>("read_text_file", { path });
export const codexOrvoStorePrepare = (providerAccountId?: string, threadId?: string) =>
  invoke<{ home: string; hasThread: boolean }>("codex_orvo_store_prepare", { providerAccountId, threadId });
export const codexOrvoStoreCopy = (providerAccountId: string, threadId: string, paths: string[], sqliteHome?: string | null) =>
  invoke("codex_orvo_store_copy", { providerAccountId, threadId, paths, sqliteHome });
export const codexOrvoStoreRestoreAgentState = (providerAccountId: string, threadId: string) =>
  invoke("codex_orvo_store_restore_agent_state", { providerAccountId, threadId });
/** Absent accounts are the tool's own folder. */
export const providerSessionTransfer = (provider: string, fromAccountId: string | undefined, toAccountId: string | undefined, providerSessionId: string) =>
  invoke("provider_session_transfer", { provider, fromAccountId, toAccountId, providerSessionId });
export const claudeCopySession = (fromAccount: string, toAccount: string, sessionId: string, cwd: string) =>
  invoke("claude_copy_session", { fromAccount, toAccount, sessionId, cwd });

// ---------------------------------------------------------------------------
// Adapter registry

const adapters = new Map<string, HarnessAdapter>();

export function registerHarnessAdapter(adapter: HarnessAdapter): void {
  adapters.set(adapter.id, adapter);
}

export function harnessAdapter(id: string): HarnessAdapter | undefined {
  return adapters.get(id);
}

export function requireHarnessAdapter(id: string): HarnessAdapter {
  const adapter = adapters.get(id);
  if (!adapter) throw new Error(`No harness adapter registered for "${id}"`);
  return adapter;
}

export function harnessAdapterLive(id: string): boolean {
  return adapters.get(id)?.live === true;
}

export function registeredHarnessAdapters(): HarnessAdapter[] {
  return [...adapters.values()];
}

export const harnessCanCompact = (id: string) => harnessAdapterLive(id) && !!adapters.get(id)?.compactContext;
export const harnessCanSteer = (id: string) => harnessAdapterLive(id) && adapters.get(id)?.canSteer !== false;
export const harnessHasRemoteControl = (id: string) => !!adapters.get(id)?.setRemoteControl;
export const harnessCanRewind = (id: string) => harnessAdapterLive(id) && !!adapters.get(id)?.rewindLastTurn;

// ---------------------------------------------------------------------------
// Per-session ordering

const operationQueue = new Map<string, Promise<unknown>>();
const steerQueue = new Map<string, Promise<unknown>>();
const dispatching = new Set<string>();
const remoteControl = new Set<string>();
const idleTimers = new Map<string, { harness: string; timer: ReturnType<typeof setTimeout> }>();
const textPromptTokens = new Map<string, Set<symbol>>();

export interface IdleParkingPolicy {
  limit: () => number;
  keep: (session: string) => boolean;
}

let idlePolicy: IdleParkingPolicy = { limit: () => Number.POSITIVE_INFINITY, keep: () => false };
export const IDLE_PARK_MS = 180_000;

export function setIdleParkingPolicy(policy: IdleParkingPolicy): void {
  idlePolicy = policy;
}

function chain(queue: Map<string, Promise<unknown>>, session: string, after: Promise<unknown> | undefined, run: () => Promise<unknown>) {
  const previous = after ?? Promise.resolve();
  const result = previous.catch(() => undefined).then(run);
  const settled = result.catch(() => undefined);
  queue.set(session, settled);
  settled.then(() => {
    if (queue.get(session) === settled) queue.delete(session);
  });
  return result;
}

function enqueueOperation<T>(session: string, run: () => Promise<T>): Promise<T> {
  return chain(operationQueue, session, operationQueue.get(session), run) as Promise<T>;
}

function enqueueSteer<T>(session: string, run: () => Promise<T>): Promise<T> {
  const prevSteer = steerQueue.get(session);
  const opTail = dispatching.has(session) ? undefined : operationQueue.get(session);
  const after = prevSteer && opTail ? Promise.all([prevSteer, opTail]) : prevSteer ?? opTail;
  return chain(steerQueue, session, after, run) as Promise<T>;
}

function cancelIdleTimer(session: string): void {
  const entry = idleTimers.get(session);
  if (entry) {
    clearTimeout(entry.timer);
    idleTimers.delete(session);
  }
}

function mayPark(harness: string, session: string): boolean {
  const adapter = adapters.get(harness);
  if (!adapter) return false;
  if (adapter.canIdlePark && adapter.canIdlePark(session) === false) return false;
  const wanted = adapter.isRemoteControlDesired ? adapter.isRemoteControlDesired(session) : remoteControl.has(session);
  return !wanted;
}

let trimScheduled = false;

function armIdleTimer(harness: string, session: string): void {
  cancelIdleTimer(session);
  if (!mayPark(harness, session)) return;
  const timer = setTimeout(() => {
    idleTimers.delete(session);
    if (mayPark(harness, session)) void dispatchStop(harness, session);
  }, IDLE_PARK_MS);
  idleTimers.set(session, { harness, timer });
  if (!trimScheduled) {
    trimScheduled = true;
    setTimeout(() => {
      trimScheduled = false;
      trimIdle();
    }, 0);
  }
}

/** Stops the idle agents past the limit at once (the longest idle first). */
export function trimIdleAgents(): void {
  trimIdle();
}

function trimIdle(): void {
  const limit = Math.max(0, idlePolicy.limit());
  for (const [session, entry] of [...idleTimers]) {
    if (!mayPark(entry.harness, session)) cancelIdleTimer(session);
  }
  let excess = idleTimers.size - limit;
  for (const [session, entry] of [...idleTimers]) {
    if (excess <= 0) break;
    if (operationQueue.has(session) || dispatching.has(session)) continue;
    if (limit > 0 && idlePolicy.keep(session)) continue;
    cancelIdleTimer(session);
    void dispatchStop(entry.harness, session);
    excess -= 1;
  }
}

export function idleParkedSessions(): string[] {
  return [...idleTimers.keys()];
}

// ---------------------------------------------------------------------------
// Dispatch

function isDiagnostic(event: HarnessEvent): boolean {
  if (event.type.startsWith("diagnostic.")) return true;
  if (event.type === "externalTurn.event") {
    const inner = event.event as HarnessEvent | undefined;
    return !!inner && typeof inner.type === "string" && inner.type.startsWith("diagnostic.");
  }
  return false;
}

function tracedSink(ctx: TraceContext, onEvent: EventSink): EventSink {
  return (event) => {
    recordHarnessEvent(ctx, event);
    if (!isDiagnostic(event)) onEvent(event);
  };
}

function baseContext(harness: string, session: string, purpose: string, extra: Partial<TraceContext> = {}): TraceContext {
  return { provider: harness, sessionId: session, accountId: "default", activity: "local", purpose, ...extra };
}

function liveAdapter(harness: string): HarnessAdapter {
  const adapter = requireHarnessAdapter(harness);
  if (!adapter.live) throw new Error(`${harness} is not connected yet`);
  return adapter;
}

export interface DispatchTurn extends TurnRequest {
  harness: string;
}

export function dispatchTurn(turn: DispatchTurn): Promise<void> {
  const { harness, sessionId: session } = turn;
  return enqueueOperation(session, async () => {
    const adapter = liveAdapter(harness);
    cancelIdleTimer(session);
    let authorised = false;
    if (hasBridge()) {
      await invoke("control_authorize_turn", { sessionId: session, cwd: turn.cwd, appAccess: turn.appAccess === true });
      authorised = true;
    }
    dispatching.add(session);
    try {
      const purpose = turn.diagnosticPurpose ?? (turn.humanAuthored === false ? "automation" : turn.humanAuthored ? "chat" : "automation");
      const authorship = turn.humanAuthored === true ? "user" : turn.humanAuthored === false ? "automation" : undefined;
      const given = turn.diagnostic;
      const submissionId = given?.submissionId || newSubmissionId();
      const ctx = baseContext(harness, session, purpose, {
        accountId: turn.providerAccountId || "default",
        model: turn.model,
        runtimeMode: turn.runtimeMode,
        authorship,
        nativeId: turn.nativeResume?.providerSessionId,
        submissionId,
      });
      await traceAttempt("dispatch", ctx, async (attemptCtx) => {
        if (turn.nativeResume) {
          recordTrace(attemptCtx, "native-resume-request", { identity: turn.nativeResume.providerSessionId, source: "validated dispatch input", state: "requested" });
        }
        const onEvent = tracedSink(attemptCtx, turn.onEvent);
        await adapter.sendTurn({
          ...turn,
          onEvent,
          onAccepted: () => {
            recordTrace(attemptCtx, "accepted", { source: "provider acceptance", state: "completed" });
            recordTrace(attemptCtx, "submission", { identity: submissionId, scope: "submission", source: "accepted Orvex submission", state: "completed" });
            turn.onEvent({ type: "turn.ready" });
            turn.onAccepted?.();
          },
        });
      });
    } finally {
      dispatching.delete(session);
      if (authorised) {
        try {
          await invoke("control_turn_finished", { sessionId: session });
        } catch (error) {
          console.warn("[orvex] control_turn_finished", errorMessage(error));
        }
      }
      armIdleTimer(harness, session);
    }
  });
}

export function dispatchCompaction(turn: DispatchTurn): Promise<void> {
  const { harness, sessionId: session } = turn;
  return enqueueOperation(session, async () => {
    const adapter = liveAdapter(harness);
    if (!adapter.compactContext) throw new Error(`${harness} does not support manual compaction`);
    cancelIdleTimer(session);
    try {
      await traceAttempt("compaction", baseContext(harness, session, "compaction"), (ctx) =>
        adapter.compactContext!({ ...turn, onEvent: tracedSink(ctx, turn.onEvent) }),
      );
    } finally {
      armIdleTimer(harness, session);
    }
  });
}

export function dispatchRewind(turn: DispatchTurn): Promise<{ submitted: boolean }> {
  const { harness, sessionId: session } = turn;
  return enqueueOperation(session, async () => {
    const adapter = requireHarnessAdapter(harness);
    if (!adapter.live || !adapter.rewindLastTurn) throw new Error(`${harness} does not support editing the last message`);
    cancelIdleTimer(session);
    try {
      return await adapter.rewindLastTurn(turn);
    } finally {
      armIdleTimer(harness, session);
    }
  });
}

export function dispatchSteer(steer: SteerRequest & { harness: string }): Promise<void> {
  const { harness, sessionId: session } = steer;
  return enqueueSteer(session, async () => {
    const adapter = liveAdapter(harness);
    if (!adapter.steerTurn) throw new Error(`${harness} is not connected yet`);
    cancelIdleTimer(session);
    await traceAttempt("steer-dispatch", baseContext(harness, session, steer.diagnosticPurpose ?? "steering"), () => adapter.steerTurn!(steer));
  });
}

export async function dispatchCancel(harness: string, session: string): Promise<void> {
  const adapter = adapters.get(harness);
  if (!adapter || !adapter.live) return;
  cancelIdleTimer(session);
  recordTrace(sessionTraceContext(session) ?? baseContext(harness, session, "chat"), "cancellation", { source: "harness boundary", state: "requested" });
  try {
    await adapter.cancelTurn?.(session);
  } finally {
    armIdleTimer(harness, session);
  }
}

export function dispatchApproval(harness: string, session: string, requestId: string, decision: ApprovalDecision, scope?: ApprovalScope): void {
  const adapter = adapters.get(harness);
  if (!adapter) return;
  adapter.respondApproval?.(session, requestId, decision, scope);
}

export function dispatchQuestionReply(harness: string, session: string, requestId: string, reply: QuestionReply): void {
  adapters.get(harness)?.respondQuestion?.(session, requestId, reply);
}

export function dispatchFormReply(harness: string, session: string, requestId: string, reply: unknown): void {
  adapters.get(harness)?.respondForm?.(session, requestId, reply);
}

export function dispatchKeepQuestionOpen(harness: string, session: string, requestId: string): void {
  adapters.get(harness)?.keepQuestionOpen?.(session, requestId);
}

export async function dispatchStop(harness: string, session: string): Promise<void> {
  cancelIdleTimer(session);
  const adapter = adapters.get(harness);
  if (!adapter || !adapter.live) return;
  await adapter.stopSession?.(session);
}

export async function dispatchForget(harness: string, session: string): Promise<void> {
  cancelIdleTimer(session);
  remoteControl.delete(session);
  const adapter = adapters.get(harness);
  if (!adapter) return;
  adapter.setRemoteControlDesired?.(session, false);
  await adapter.forgetSession?.(session);
}

export function dispatchBind(harness: string, session: string, nativeId: string, cwd: string, accountId?: string, blocks?: { role?: string; taskList?: unknown }[]): void {
  const adapter = adapters.get(harness);
  adapter?.bindSession?.(session, nativeId, cwd, accountId);
  if (!adapter) return;
  recordTrace({ provider: harness, sessionId: session, accountId: accountId || "default", purpose: "native-binding", activity: "local" }, "native-binding", {
    identity: nativeId,
    source: "restored provider identity",
    state: "observed",
  });
  if (blocks && adapter.restoreTaskLists) {
    const lists = blocks.filter((b) => b.role === "tasks").map((b) => b.taskList);
    if (lists.length) adapter.restoreTaskLists(session, lists);
  }
}

export async function dispatchTransfer(request: {
  harness: string;
  threadId: string;
  /** Absent: the tool's own folder. */
  fromAccountId?: string;
  toAccountId?: string;
  providerSessionId: string;
  cwd: string;
  blocks?: { role?: string; taskList?: unknown }[];
}): Promise<void> {
  await dispatchStop(request.harness, request.threadId);
  await providerSessionTransfer(request.harness, request.fromAccountId, request.toAccountId, request.providerSessionId);
  dispatchBind(request.harness, request.threadId, request.providerSessionId, request.cwd, request.toAccountId, request.blocks);
}

export function setRemoteControlWanted(request: { harness: string; sessionId: string; enabled: boolean; name?: string }): void {
  const adapter = requireHarnessAdapter(request.harness);
  if (!adapter.setRemoteControlDesired) {
    if (request.enabled) throw new Error(`${request.harness} does not support Remote Control`);
    remoteControl.delete(request.sessionId);
    return;
  }
  adapter.setRemoteControlDesired(request.sessionId, request.enabled, request.name);
  if (request.enabled) {
    remoteControl.add(request.sessionId);
    cancelIdleTimer(request.sessionId);
  } else remoteControl.delete(request.sessionId);
}

export async function dispatchRemoteControl(request: { harness: string; sessionId: string; enabled: boolean; name?: string; cwd?: string }): Promise<void> {
  const { harness, sessionId: session, enabled } = request;
  const adapter = requireHarnessAdapter(harness);
  if (!adapter.setRemoteControl) throw new Error(`${harness} does not support Remote Control`);
  if (enabled) {
    remoteControl.add(session);
    cancelIdleTimer(session);
  } else remoteControl.delete(session);
  try {
    await traceAttempt("remote-control-operation", sessionTraceContext(session) ?? baseContext(harness, session, "remote-control"), () =>
      adapter.setRemoteControl!(request),
    );
  } catch (error) {
    const failedStart = enabled && error instanceof HarnessRemoteControlError && error.status === "failed";
    if (failedStart) remoteControl.delete(session);
    if ((!enabled || failedStart) && !dispatching.has(session)) armIdleTimer(harness, session);
    throw error;
  }
  if (!enabled && !dispatching.has(session)) armIdleTimer(harness, session);
}

export async function refreshHarnessCatalogs(ids: string[], options: { force?: boolean } = {}): Promise<void> {
  await Promise.all(
    [...adapters.values()]
      .filter((a) => ids.includes(a.id) && a.refreshCatalog)
      .map(async (a) => {
        if (!options.force && hasModelCatalog(a.id)) return;
        try {
          await a.refreshCatalog!({ force: options.force });
        } catch (error) {
          console.warn(`[orvex] ${a.id} catalog`, errorMessage(error));
        }
      }),
  );
}

function helperCall<T>(harness: string, purpose: string, run: (a: HarnessAdapter) => Promise<T> | undefined): Promise<T | null> {
  const adapter = adapters.get(harness);
  if (!adapter) return Promise.resolve(null);
  return traceAttempt("helper", baseContext(harness, `helper:${harness}`, purpose), async () => {
    const out = run(adapter);
    return out === undefined ? null : await out;
  });
}

export const dispatchTitle = (harness: string, request: unknown) =>
  helperCall(harness, "title-generation", (a) => a.generateTitle?.(request));
export const dispatchPrContent = (harness: string, request: unknown) =>
  helperCall(harness, "PR-generation", (a) => a.generatePrContent?.(request));
export const dispatchBranchName = (harness: string, request: unknown) =>
  helperCall(harness, "branch-name", (a) => a.generateBranchName?.(request));

export async function dispatchHelperPrompt(harness: string, request: unknown): Promise<unknown> {
  const adapter = adapters.get(harness);
  if (!adapter?.runHelperPrompt) throw new Error(`${harness} does not support AI helper prompts`);
  return traceAttempt("helper", baseContext(harness, `helper:${harness}`, "AI-helper"), () => adapter.runHelperPrompt!(request));
}

export async function dispatchCommitMessage(harness: string, request: unknown, signal?: AbortSignal, extra?: unknown): Promise<unknown> {
  const adapter = adapters.get(harness);
  if (!adapter?.generateCommitMessage) throw new Error(`${harness} does not support commit message generation`);
  if (signal?.aborted) throw new DOMException("Aborted", "AbortError");
  return traceAttempt("helper", baseContext(harness, `helper:${harness}`, "commit-message"), () =>
    adapter.generateCommitMessage!(request, signal, extra),
  );
}

export async function dispatchInspectContext(harness: string, a: unknown, b: unknown): Promise<unknown> {
  const adapter = adapters.get(harness);
  if (!adapter?.inspectContext) return null;
  return adapter.inspectContext(a, b);
}

const BTW_CANCELLED = "By-the-way request cancelled";

export async function dispatchTextPrompt(request: TextPromptRequest): Promise<unknown> {
  const harness = request.harness;
  const adapter = liveAdapter(harness);
  if (!adapter.runTextPrompt) throw new Error(`${harness} does not support isolated text prompts`);
  const signal = request.signal;
  if (signal?.aborted) throw new Error(BTW_CANCELLED);
  const token = Symbol("text-prompt");
  let tokens = textPromptTokens.get(harness);
  if (!tokens) {
    tokens = new Set();
    textPromptTokens.set(harness, tokens);
  }
  tokens.add(token);
  const drop = () => tokens!.delete(token);
  const ctx = baseContext(harness, request.sessionId ?? `text:${harness}`, "isolated-text", { nativeId: request.threadId });
  const prompt = traceAttempt("helper", ctx, (attemptCtx) =>
    adapter.runTextPrompt!({
      ...request,
      onEvent: request.onEvent ? tracedSink(attemptCtx, request.onEvent) : undefined,
    }),
  );
  prompt.then(drop, drop);
  if (!signal) return prompt;
  let onAbort: (() => void) | undefined;
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => {
      drop();
      reject(new Error(BTW_CANCELLED));
    };
    signal.addEventListener("abort", onAbort, { once: true });
  });
  try {
    return await Promise.race([prompt, aborted]);
  } finally {
    if (onAbort) signal.removeEventListener("abort", onAbort);
  }
}

export function stopAllTextPrompts(): void {
  for (const adapter of adapters.values()) {
    try {
      adapter.stopTextPrompt?.();
    } catch {
      /* failures ignored */
    }
  }
}

// Test support: a clean slate between tests.
export function resetHarnessClientForTests(): void {
  removeInstallation();
  users = 0;
  if (removalTimer) clearTimeout(removalTimer);
  removalTimer = null;
  adapters.clear();
  operationQueue.clear();
  steerQueue.clear();
  dispatching.clear();
  remoteControl.clear();
  for (const e of idleTimers.values()) clearTimeout(e.timer);
  idleTimers.clear();
  textPromptTokens.clear();
  idlePolicy = { limit: () => Number.POSITIVE_INFINITY, keep: () => false };
  clearChannelTables();
}
