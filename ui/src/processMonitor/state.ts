// The process monitor's state: the last `process_monitor_stats` answer with
// vanished trees kept as "Exited" for one poll, the poller (every 3 s while
// the popover is open, 10 s while closed, one request at a time), the stops,
// and the resource-pressure watcher.

import { invokeRaw } from "../bridge/core";
import { initialPressure, nextPressureState, type PressureState } from "../tracking";

export interface ProcessRow {
  pid: number;
  identity: string | null;
  parent: number;
  name: string;
  depth: number;
  cpu: number | null;
  memory: number | null;
  gpu: number | null;
}

export interface ProcessGroup {
  pid: number;
  cpu: number | null;
  memory: number | null;
  gpu: number | null;
  processes: number;
  unreadable: number;
  children: ProcessRow[];
}

export interface OwnedRoot {
  id: string;
  pid: number;
  identity: string | null;
  cwd: string;
  kind: "structured" | "interactive" | "terminal";
  idleMs: number;
}

export interface OwnedTree {
  root: OwnedRoot;
  cpu: number | null;
  memory: number | null;
  gpu: number | null;
  processes: number;
  status: "live" | "unavailable" | "exited";
  children: ProcessRow[];
}

export interface ActivityStats {
  phase: "off" | "idle" | "queued" | "writing" | "backoff" | "paused";
  enabled: boolean;
  today: { calls: number; notes: number; failures: number };
  runningPid?: number;
  process: ProcessGroup | null;
}

export interface MonitorStats {
  app: ProcessGroup;
  owned: OwnedTree[];
  browser: ProcessGroup | null;
  activity: ActivityStats;
}

/** An open chat as the monitor sees it. */
export interface MonitorSession {
  id: string;
  title: string;
  cwd: string;
  harness: string;
  worktreeCwd?: string;
  busy?: boolean;
  backgroundTasks?: unknown[];
  pendingForm?: unknown;
  pendingQuestion?: unknown;
  pendingInteraction?: unknown;
}

/** What the workspace gives the monitor. */
export interface MonitorHost {
  sessions(): readonly MonitorSession[];
  stopSession(session: MonitorSession): Promise<void>;
  /** The interactive terminal of the session is ready and idle in this window. */
  interactiveIdle?(sessionId: string): boolean;
  onPressure?(active: boolean): void;
  /** Parks an interactive session after an explicit idle stop; false when it could not confirm a safe idle state. */
  park(sessionId: string): Promise<boolean>;
  /** Closes every browser page; their tabs stay listed as not opened. */
  closeBrowserPages(): void;
}

// ---- formats ------------------------------------------------------------------

export const formatPercent = (value: number) => `${value.toFixed(1)}%`;

export function formatMemory(bytes: number | null | undefined): string {
  if (bytes == null) return "unavailable";
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(1)} GiB`;
  return `${Math.round(bytes / 1024 ** 2)} MiB`;
}

export function formatIdle(ms: number): string {
  if (ms < 1000) return "active now";
  if (ms < 60_000) return `idle ${Math.floor(ms / 1000)}s`;
  return `idle ${Math.floor(ms / 60_000)}m`;
}

export function processName(row: Pick<ProcessRow, "name" | "parent">, appPid?: number): string {
  if (appPid !== undefined && /^(msedgewebview2\.exe|WebKitWebProcess|WebKitNetworkProcess|WebKitGPUProcess)$/i.test(row.name))
    return row.parent === appPid ? "Web view (main)" : "Web view helper";
  return row.name || "Unnamed process";
}

export function formatCount(processes: number, unreadable = 0): string {
  return `${processes} ${processes === 1 ? "process" : "processes"}${unreadable ? ` · ${unreadable} not readable` : ""}`;
}

export const treeKey = (t: OwnedTree) => `${t.root.id}:${t.root.pid}`;

/** The new list, then every earlier tree that vanished, shown once as "Exited". */
export function mergeOwned(previous: readonly OwnedTree[] | null, next: readonly OwnedTree[]): OwnedTree[] {
  const keys = new Set(next.map(treeKey));
  const gone = (previous ?? [])
    .filter((t) => t.status !== "exited" && !keys.has(treeKey(t)))
    .map((t): OwnedTree => ({ ...t, status: "exited", cpu: null, memory: null, children: [] }));
  return [...next, ...gone];
}

export interface Totals {
  cpu: number | null;
  memory: number | null;
  gpu: number | null;
  partial: boolean;
}

export function monitorTotals(stats: Pick<MonitorStats, "app" | "browser" | "activity"> | null, owned: readonly OwnedTree[] | null): Totals {
  const parts: Array<{ cpu: number | null; memory: number | null; gpu: number | null; status?: string }> = [];
  if (stats?.app) parts.push(stats.app);
  if (stats?.browser) parts.push(stats.browser);
  if (stats?.activity?.process) parts.push(stats.activity.process);
  for (const t of owned ?? []) if (t.status !== "exited") parts.push(t);
  const sum = (key: "cpu" | "memory" | "gpu") => {
    const known = parts.map((p) => p[key]).filter((v): v is number => v != null);
    return known.length ? known.reduce((a, b) => a + b, 0) : null;
  };
  const gpu = sum("gpu");
  return {
    cpu: sum("cpu"),
    memory: sum("memory"),
    gpu: gpu == null ? null : Math.min(100, gpu),
    partial: parts.some((p) => p.cpu == null || p.memory == null || p.status === "unavailable"),
  };
}

export function sessionIdOf(root: OwnedRoot): string {
  return root.kind === "interactive" ? root.id.replace(/^claude-interactive:/, "") : root.id;
}

/** A live tree idle for 2 s with one process whose open chat has nothing pending. */
export function stoppableIdle(tree: OwnedTree, sessions: readonly MonitorSession[], interactiveIdle?: (id: string) => boolean): boolean {
  if (tree.status !== "live" || tree.root.idleMs < 2000 || tree.processes !== 1) return false;
  const id = sessionIdOf(tree.root);
  const s = sessions.find((x) => x.id === id);
  if (!s || s.busy || (s.backgroundTasks?.length ?? 0) > 0 || s.pendingForm || s.pendingQuestion || s.pendingInteraction) return false;
  if (tree.root.kind === "interactive") return !!interactiveIdle?.(id);
  return true;
}

export const KEPT_RUNNING = "Kept running because a safe idle state could not be confirmed.";
export const BROWSER_STOPPED = "Browser pages stopped. Their tabs stay listed and load again when opened.";

// ---- the monitor ---------------------------------------------------------------

export interface MonitorState {
  open: boolean;
  owned: OwnedTree[] | null;
  app: ProcessGroup | null;
  browser: ProcessGroup | null;
  activity: ActivityStats | null;
  error: string | null;
  notice: string | null;
  stopping: ReadonlySet<string>;
  expanded: ReadonlySet<string>;
  pressure: PressureState;
}

export const OPEN_POLL_MS = 3000;
export const CLOSED_POLL_MS = 10_000;

type Call = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface MonitorOptions {
  host: MonitorHost;
  call?: Call;
  /** Timers, for tests. */
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  now?: () => number;
}

export interface Monitor {
  get(): MonitorState;
  subscribe(listener: () => void): () => void;
  start(): void;
  stop(): void;
  setOpen(open: boolean): void;
  toggleExpanded(key: string): void;
  poll(): Promise<void>;
  stopTree(tree: OwnedTree, bulk?: boolean): Promise<void>;
  stopAllIdle(): Promise<void>;
  stopTool(tree: OwnedTree, row: ProcessRow): Promise<void>;
  stopBrowserPages(): void;
  /** One tick of the pressure watcher's evaluation, with the sample's stall share. */
  evaluatePressure(sample: { cpuPercent?: number | null; memoryPressure?: number | null; stallShare: number }, now: number): void;
  /** The document is hidden: strained and calm samples start counting again. */
  pressureHidden(): void;
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function createMonitor(options: MonitorOptions): Monitor {
  const call: Call = options.call ?? ((name, args) => invokeRaw(name, args ?? {}));
  const setTimer = options.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = options.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  const host = options.host;
  let state: MonitorState = {
    open: false,
    owned: null,
    app: null,
    browser: null,
    activity: null,
    error: null,
    notice: null,
    stopping: new Set(),
    expanded: new Set(),
    pressure: initialPressure(),
  };
  const listeners = new Set<() => void>();
  let running = false;
  let inFlight = false;
  let timer: unknown = null;
  let generation = 0;

  const set = (patch: Partial<MonitorState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };
  const schedule = (ms: number) => {
    if (timer !== null) clearTimer(timer);
    timer = running ? setTimer(() => void poll(), ms) : null;
  };
  const withStopping = (key: string, on: boolean) => {
    const next = new Set(state.stopping);
    if (on) next.add(key);
    else next.delete(key);
    set({ stopping: next });
  };

  async function poll(): Promise<void> {
    if (!running) return;
    if (inFlight) {
      schedule(100);
      return;
    }
    inFlight = true;
    const mine = generation;
    try {
      const stats = (await call("process_monitor_stats")) as MonitorStats;
      if (mine !== generation) return;
      set({ owned: mergeOwned(state.owned, stats.owned), app: stats.app, browser: stats.browser ?? null, activity: stats.activity ?? null, error: null });
    } catch (e) {
      if (mine !== generation) return;
      set({ error: message(e) });
    } finally {
      inFlight = false;
      if (mine === generation) schedule(state.open ? OPEN_POLL_MS : CLOSED_POLL_MS);
    }
  }

  async function stopTree(tree: OwnedTree, bulk = false): Promise<void> {
    const sessions = host.sessions();
    if (bulk && !stoppableIdle(tree, sessions, host.interactiveIdle)) return;
    const id = tree.root.id;
    withStopping(id, true);
    try {
      const sessionId = sessionIdOf(tree.root);
      if (bulk && tree.root.kind !== "interactive") {
        const fresh = (await call("process_monitor_stats")) as MonitorStats;
        const again = fresh.owned.find((t) => t.root.id === id && t.root.pid === tree.root.pid);
        if (!again || !stoppableIdle(again, host.sessions(), host.interactiveIdle)) return;
      }
      const open = host.sessions().find((s) => s.id === sessionId);
      if (bulk && tree.root.kind === "interactive") {
        const parked = await host.park(sessionId).catch(() => false);
        if (!parked) set({ notice: KEPT_RUNNING });
      } else if (tree.root.kind === "interactive" && !open) {
        await call("claude_interactive_stop", { sessionId });
      } else if (open && tree.root.kind !== "terminal") {
        await host.stopSession(open);
      } else if (tree.root.kind === "terminal") {
        await call("pty_kill", { id });
      } else if (!bulk && tree.root.kind === "structured") {
        await call("harness_kill", { sessionId: id });
      }
    } catch (e) {
      set({ error: message(e) });
    } finally {
      withStopping(id, false);
      void poll();
    }
  }

  return {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      if (running) return;
      running = true;
      generation += 1;
      void poll();
    },
    stop() {
      running = false;
      generation += 1;
      if (timer !== null) clearTimer(timer);
      timer = null;
      inFlight = false;
      if (state.pressure.active) host.onPressure?.(false);
      state = { ...state, pressure: initialPressure() };
    },
    setOpen(open) {
      if (open === state.open) return;
      set({ open });
      void poll();
    },
    toggleExpanded(key) {
      const next = new Set(state.expanded);
      if (!next.delete(key)) next.add(key);
      set({ expanded: next });
    },
    poll,
    stopTree,
    async stopAllIdle() {
      const trees = (state.owned ?? []).filter((t) => stoppableIdle(t, host.sessions(), host.interactiveIdle));
      for (const tree of trees) await stopTree(tree, true);
    },
    async stopTool(tree, row) {
      if (!tree.root.identity || !row.identity || row.depth <= 0) return;
      const key = `tool:${tree.root.id}:${row.pid}`;
      withStopping(key, true);
      try {
        await call("process_stop_tool", { rootId: tree.root.id, rootPid: tree.root.pid, rootIdentity: tree.root.identity, pid: row.pid, identity: row.identity });
      } catch (e) {
        set({ error: message(e) });
      } finally {
        withStopping(key, false);
        void poll();
      }
    },
    stopBrowserPages() {
      host.closeBrowserPages();
      set({ notice: BROWSER_STOPPED });
    },
    evaluatePressure(sample, now) {
      const before = state.pressure;
      const next = nextPressureState(before, { cpuPercent: sample.cpuPercent ?? 0, memoryPressure: sample.memoryPressure ?? 0, stallShare: sample.stallShare }, now);
      const changed = next.active !== before.active || next.reasons.join("\n") !== before.reasons.join("\n");
      if (changed) set({ pressure: next });
      else state = { ...state, pressure: next };
      if (next.active !== before.active) host.onPressure?.(next.active);
    },
    pressureHidden() {
      if (state.pressure.high !== 0 || state.pressure.low !== 0) state = { ...state, pressure: { ...state.pressure, high: 0, low: 0 } };
    },
  };
}

/**
 * The watcher's clock: a 500 ms timer whose lateness counts as stall time;
 * every 3 s (while shown, one request at a time) it asks `resource_usage`
 * and hands the sample to the monitor.
 */
export function startPressureWatcher(monitor: Monitor, call: Call = (n, a) => invokeRaw(n, a ?? {})): () => void {
  let last = performance.now();
  let windowStart = last;
  let stall = 0;
  let asking = false;
  let alive = true;
  const tick = () => {
    const now = performance.now();
    const late = now - last - 500;
    last = now;
    if (late > 100) stall += late;
    if (document.visibilityState === "hidden") {
      stall = 0;
      windowStart = now;
      monitor.pressureHidden();
      return;
    }
    if (now - windowStart < 3000 || asking) return;
    const share = Math.min(1, stall / (now - windowStart));
    stall = 0;
    windowStart = now;
    asking = true;
    const askedAt = Date.now();
    call("resource_usage")
      .then((u) => {
        const usage = (u ?? {}) as { cpuPercent?: number | null; memoryPressure?: number | null };
        if (alive) monitor.evaluatePressure({ ...usage, stallShare: share }, askedAt);
      })
      .catch(() => undefined)
      .finally(() => {
        asking = false;
      });
  };
  const handle = setInterval(tick, 500);
  return () => {
    alive = false;
    clearInterval(handle);
  };
}

// One monitor per host, shared by every footer that shows it: it polls while
// at least one is mounted.
const shared = new WeakMap<MonitorHost, { monitor: Monitor; users: number; stopWatcher: (() => void) | null }>();

export function acquireMonitor(host: MonitorHost): { monitor: Monitor; release(): void } {
  let entry = shared.get(host);
  if (!entry) shared.set(host, (entry = { monitor: createMonitor({ host }), users: 0, stopWatcher: null }));
  const e = entry;
  e.users += 1;
  if (e.users === 1) {
    e.monitor.start();
    e.stopWatcher = startPressureWatcher(e.monitor);
  }
  let released = false;
  return {
    monitor: e.monitor,
    release() {
      if (released) return;
      released = true;
      e.users -= 1;
      if (e.users === 0) {
        e.stopWatcher?.();
        e.stopWatcher = null;
        e.monitor.stop();
      }
    },
  };
}

export function monitorOf(host: MonitorHost): Monitor {
  let entry = shared.get(host);
  if (!entry) shared.set(host, (entry = { monitor: createMonitor({ host }), users: 0, stopWatcher: null }));
  return entry.monitor;
}
