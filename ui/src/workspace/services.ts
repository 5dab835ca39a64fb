// What the workspace asks of the core: the stored workspace, the in-flight
// list, sessions, the home and default folders and the window itself. Every
// read answers (a failure counts as empty); writes of the snapshot and the
// in-flight list are chained so they reach the core in the order made.

import { call } from "../lib/bridgeCall";
import { newSession, RUNTIME_MODES, type RuntimeMode, type Session } from "./sessions";

let writes: Promise<unknown> = Promise.resolve();

function chained<T>(run: () => Promise<T>): Promise<T> {
  const next = writes.then(run, run);
  writes = next.catch(() => undefined);
  return next;
}

export async function readStoredSnapshot(): Promise<unknown> {
  try {
    return await call("workspace_get_snapshot");
  } catch {
    return null;
  }
}

export function writeSnapshot(snapshot: unknown): Promise<unknown> {
  return chained(() => call("workspace_set_snapshot", { snapshot }));
}

export interface InFlightEntry {
  sessionId: string;
  cwd: string;
}

export async function readInFlight(): Promise<InFlightEntry[]> {
  try {
    const list = await call("session_list_in_flight");
    if (!Array.isArray(list)) return [];
    return list.filter(
      (e): e is InFlightEntry => !!e && typeof e === "object" && typeof e.sessionId === "string" && e.sessionId !== "",
    );
  } catch {
    return [];
  }
}

export function writeInFlight(sessions: InFlightEntry[]): Promise<unknown> {
  return chained(() => call("session_set_in_flight", { sessions }));
}

function asSession(value: unknown): Session | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== "string" || v.id === "") return null;
  const mode = (RUNTIME_MODES as readonly unknown[]).includes(v.runtimeMode) ? (v.runtimeMode as RuntimeMode) : "supervised";
  const base = newSession({ id: v.id, harness: typeof v.harness === "string" ? v.harness : "cursor", cwd: typeof v.cwd === "string" ? v.cwd : "~", runtimeMode: mode });
  return {
    ...base,
    ...v,
    title: typeof v.title === "string" ? v.title : "",
    blocks: Array.isArray(v.blocks) ? (v.blocks as Session["blocks"]) : [],
    modelSettings: v.modelSettings && typeof v.modelSettings === "object" ? (v.modelSettings as Record<string, string>) : {},
    runtimeMode: mode,
  } as Session;
}

/** A stored session in full, or nothing when it cannot be loaded. */
export async function loadSession(id: string): Promise<Session | null> {
  try {
    return asSession(await call("session_get", { sessionId: id }));
  } catch {
    return null;
  }
}

/** Sessions worth storing: a real folder and at least one user message. */
export function isPersistable(s: Session): boolean {
  if (!s.cwd || s.cwd === "~" || s.cwd.startsWith("remote://")) return false;
  return s.blocks.some((b) => b.role === "user");
}

/** The text a session is compared by, so unchanged sessions are not written again. */
export function persistedKey(s: Session): string {
  return JSON.stringify([s.cwd, s.harness, s.model, s.runtimeMode, s.title, s.providerSessionId, s.blocks.length, s.blocks[s.blocks.length - 1], s.queuedMessages, s.worktreeCwd, s.branch]);
}

/** Writes one session to the store; false when it was not persistable. */
export async function writeSession(s: Session): Promise<boolean> {
  if (!isPersistable(s)) return false;
  await call("session_upsert", {
    session: {
      id: s.id,
      cwd: s.cwd,
      harness: s.harness,
      model: s.model ?? "",
      modelSettings: s.modelSettings ?? {},
      runtimeMode: s.runtimeMode,
      title: s.title ?? "",
      providerSessionId: s.providerSessionId ?? null,
      providerAccountId: s.providerAccountId ?? null,
      blocks: s.blocks,
      branch: s.branch ?? null,
      worktreeCwd: s.worktreeCwd ?? null,
      worktreeRemoved: !!s.worktreeRemoved,
      queuedMessages: s.queuedMessages ?? null,
    },
  });
  return true;
}

export async function listProjectHistory(cwd: string): Promise<{ cwd: string; rows: unknown[] } | null> {
  if (!cwd || cwd === "~") return null;
  try {
    const rows = await call("session_list_by_project", { cwd });
    return { cwd, rows: Array.isArray(rows) ? rows : [] };
  } catch {
    return null;
  }
}

export async function takeWindowTransferText(): Promise<string | null> {
  try {
    const text = await call("take_window_transfer");
    return typeof text === "string" && text !== "" ? text : null;
  } catch {
    return null;
  }
}

export async function homeDir(): Promise<string | null> {
  try {
    const home = await call("home_dir");
    return typeof home === "string" ? home : null;
  } catch {
    return null;
  }
}

export async function defaultCwd(): Promise<string | null> {
  try {
    const folder = await call("default_cwd");
    return typeof folder === "string" && folder !== "" ? folder : null;
  } catch {
    return null;
  }
}

const INSTALLED_UPDATE_KEY = "orvex.installedUpdate";

/** The version just installed, read from its marker and removed at once. */
export function takeInstalledUpdate(): string | null {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(INSTALLED_UPDATE_KEY);
    if (raw !== null) localStorage.removeItem(INSTALLED_UPDATE_KEY);
  } catch {
    return null;
  }
  if (raw === null) return null;
  try {
    const value = JSON.parse(raw) as { version?: unknown };
    const version = value && typeof value === "object" && typeof value.version === "string" ? value.version.trim() : "";
    return version || null;
  } catch {
    return null;
  }
}

interface BridgeWindowInfo {
  windowLabel?: string;
  automationRun?: boolean;
}
const bridgeInfo = (): BridgeWindowInfo => (typeof window !== "undefined" ? ((window.__ORVEX__ as BridgeWindowInfo | undefined) ?? {}) : {});

/** This window's label ("main", "window-2", ...), as the bridge gives it. */
export const windowLabel = (): string => bridgeInfo().windowLabel || "main";

/**
 * The one window that resumes and writes the stored workspace: "main", or,
 * when the program runs for automation, the window the driver controls
 * (the hidden "main" then stays out of it).
 */
export function isStoredWorkspaceWindow(): boolean {
  if (bridgeInfo().automationRun) return typeof navigator !== "undefined" && navigator.webdriver === true;
  return windowLabel() === "main";
}

export const ignore = (p: Promise<unknown>): void => void p.catch(() => undefined);
