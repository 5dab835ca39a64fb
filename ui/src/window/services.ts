// What the workspace asks of the core: the stored workspace, the in-flight
// list, sessions, the home and default folders and the window itself. Every
// read answers (a failure counts as empty); writes of the snapshot and the
// in-flight list go through the session store's client, which chains them.

import { call } from "../lib/bridgeCall";
import {
  adoptRepairedBlocks,
  listInFlightSessions,
  listProjectSessions,
  loadSession as loadStoredSession,
  loadWorkspaceSnapshot,
  repairLoadedSession,
  saveWorkspaceSnapshot,
  sessionChangeSignature,
  setInFlightSessions,
  shouldPersistSession,
  trySaveSession,
  type InFlightSession,
  type LiveSession,
  type SessionSummary,
} from "../sessionStore";
import { RUNTIME_MODES, type RuntimeMode, type Session } from "../workspace";
import { takeInstalledUpdateMarker } from "../updates";

export type InFlightEntry = InFlightSession;

/** The window's session as the session store reads it: the same record. */
const live = (s: Session): LiveSession => s;

/** The window's session for one the store gave: the fields the window always has, filled in. */
function windowSession(s: LiveSession): Session {
  const { inboxAsk, ...rest } = s;
  const mode = (RUNTIME_MODES as readonly unknown[]).includes(s.runtimeMode) ? (s.runtimeMode as RuntimeMode) : "supervised";
  return { ...rest, title: s.title ?? "", runtimeMode: mode, modelSettings: s.modelSettings ?? {}, ...(typeof inboxAsk === "object" ? { inboxAsk } : {}) };
}

export async function readStoredSnapshot(): Promise<unknown> {
  try {
    return await loadWorkspaceSnapshot();
  } catch {
    return null;
  }
}

export function writeSnapshot(snapshot: unknown): Promise<unknown> {
  return saveWorkspaceSnapshot(snapshot);
}

export async function readInFlight(): Promise<InFlightEntry[]> {
  try {
    return (await listInFlightSessions()).filter((e) => !!e && typeof e.sessionId === "string" && e.sessionId !== "");
  } catch {
    return [];
  }
}

export function writeInFlight(sessions: InFlightEntry[]): Promise<unknown> {
  return setInFlightSessions(sessions);
}

/** A stored session in full, with the fields the workspace reads filled in; nothing when it cannot be loaded. */
export async function loadSession(id: string): Promise<Session | null> {
  try {
    const s = await loadStoredSession(id);
    if (!s) return null;
    return windowSession(s);
  } catch {
    return null;
  }
}

/**
 * The loader's repairs of a session just opened from the store (the last of
 * them folds a Cursor chat's subagent runs in), handed to `adopt` as the
 * window's copy with the repaired blocks, or unchanged when the window's
 * copy moved on meanwhile.
 */
export async function repairOpenedSession(opened: Session, adopt: (next: (current: Session) => Session) => void): Promise<void> {
  try {
    const repaired = await repairLoadedSession(live(opened));
    adopt((current) => windowSession(adoptRepairedBlocks(live(current), live(opened), repaired)));
  } catch {
    // A repair that fails leaves the session as it was opened.
  }
}

/** Sessions worth storing, by the session store's rule. */
export function isPersistable(s: Session): boolean {
  return shouldPersistSession(live(s));
}

/** The text a session is compared by, so unchanged sessions are not written again. */
export function persistedKey(s: Session): string {
  return sessionChangeSignature(live(s));
}

/** Writes one session to the store; false when it may not be stored. */
/** Saves a session that may be saved: the stored summary, or null when nothing was written. */
export const saveSession = (s: Session): Promise<SessionSummary | null> => trySaveSession(live(s));

export async function writeSession(s: Session): Promise<boolean> {
  return (await saveSession(s)) !== null;
}

export async function listProjectHistory(cwd: string): Promise<{ cwd: string; rows: unknown[] } | null> {
  if (!cwd || cwd === "~") return null;
  try {
    return { cwd, rows: await listProjectSessions(cwd) };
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

/** The version just installed, read from its marker and removed at once. */
export function takeInstalledUpdate(): string | null {
  return takeInstalledUpdateMarker();
}


export const ignore = (p: Promise<unknown>): void => void p.catch(() => undefined);
