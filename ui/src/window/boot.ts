// The workspace page's boot: the staged window transfer, else the workspace
// resumed from the stored snapshot and the in-flight list, and the starting
// project's history, each computed once per page. The same module holds the
// window-level persistence the root, the quit handshake and the close flow
// use.

import { showDialog } from "../lib/dialog";
import { pathKey } from "../lib/paths";
import { lastProject } from "../projects";
import { chatsToResume, endsWithInterruptNotice, isChatRunning, markChatInterrupted, type ResumeEntry } from "../shell";
import { createSessionTab, leafIds, type WorkspaceTab } from "../workspace";
import type { Session } from "../workspace";
import {
  ignore,
  isPersistable,
  listProjectHistory,
  loadSession,
  readInFlight,
  readStoredSnapshot,
  takeWindowTransferText,
  writeInFlight,
  writeSession,
  writeSnapshot,
  type InFlightEntry,
} from "./services";
import { isStoredWorkspaceWindow } from "../workspace";
import {
  buildWorkspaceSnapshot,
  readWorkspaceSnapshot,
  restoreWorkspace,
  type DockRecord,
  type DockSide,
  type ProjectReturnMemory,
  type RestoredWorkspace,
} from "../workspace";
import { call } from "../lib/bridgeCall";
import { setQuitting } from "../shell";
import { disposeTerminal, forgetTerminal } from "../terminal";
import { dispatchForget } from "../harness/client";
import { harnessesToStop } from "../turns";

export interface WindowTransfer {
  projectCwd: string;
  sessions: Session[];
  tabs: WorkspaceTab[];
  activeTabId: string;
  projectTerminals: DockRecord[];
  dirtyFileIds: string[];
}

export interface BootData {
  windowTransfer: WindowTransfer | null;
  resumed: RestoredWorkspace | null;
  history: unknown[];
  historyCwd: string | null;
}

/** Only one window resumes and writes the stored workspace. */
export function ownsStoredWorkspace(): boolean {
  return isStoredWorkspaceWindow();
}

const once = <T>(make: () => Promise<T>) => {
  let p: Promise<T> | null = null;
  return Object.assign(() => (p ??= make()), { reset: () => (p = null) });
};

function parseTransfer(text: string | null): WindowTransfer | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  // The tabs and docks pass the same field-by-field reading as a stored workspace.
  const read = readWorkspaceSnapshot({ tabs: v.tabs, sessions: [], activeTabId: String(v.activeTabId ?? ""), projectCwd: v.projectCwd, projectTerminals: v.projectTerminals });
  if (!read) return null;
  const sessions = Array.isArray(v.sessions) ? (v.sessions.filter((s) => s && typeof s === "object" && typeof s.id === "string") as Session[]) : [];
  return {
    projectCwd: read.projectCwd,
    sessions,
    tabs: read.tabs,
    activeTabId: read.activeTabId,
    projectTerminals: read.projectTerminals,
    dirtyFileIds: Array.isArray(v.dirtyFileIds) ? v.dirtyFileIds.filter((x): x is string => typeof x === "string") : [],
  };
}

export const takeWindowTransfer = once(async () => parseTransfer(await takeWindowTransferText()));

let rememberedResumed: RestoredWorkspace | null = null;

async function resume(): Promise<RestoredWorkspace | null> {
  if (!ownsStoredWorkspace()) return null;
  const [stored, inFlight] = await Promise.all([readStoredSnapshot(), readInFlight()]);
  const snapshot = readWorkspaceSnapshot(stored);
  const ids = new Set<string>();
  for (const r of snapshot?.sessions ?? []) ids.add(r.id);
  for (const t of snapshot?.tabs ?? []) for (const id of leafIds(t.layout)) ids.add(id);
  for (const e of inFlight) ids.add(e.sessionId);
  const loaded = new Map<string, Session>();
  await Promise.all(
    [...ids].map(async (id) => {
      const s = await loadSession(id);
      if (s) loaded.set(id, s);
    }),
  );
  const inFlightIds = new Set(inFlight.map((e) => e.sessionId));
  let restored = snapshot ? restoreWorkspace(stored, loaded, inFlightIds) : null;
  if (!restored && inFlight.length > 0) {
    const sessions = inFlight
      .map((e) => loaded.get(e.sessionId))
      .filter((s): s is Session => !!s && !s.inboxAsk)
      .map((s) => markChatInterrupted(s) as Session);
    if (sessions.length > 0) {
      const tabs = sessions.map((s) => createSessionTab(s.id));
      restored = { tabs, sessions, activeTabId: tabs[0].id, projectCwd: sessions[0].cwd, projectTerminals: [], projectReturnMemory: new Map() };
    }
  }
  rememberedResumed = restored;
  if (restored) {
    // The interrupted state is stored before anything can close the window.
    await Promise.all(restored.sessions.filter((s) => inFlightIds.has(s.id) && isPersistable(s)).map((s) => writeSession(s).catch(() => false)));
  }
  return restored;
}

export const resumeWorkspace = once(resume);

export const loadBootData = once(async (): Promise<BootData> => {
  const defaultProject = firstRecentProject();
  const defaultHistory = defaultProject ? listProjectHistory(defaultProject) : Promise.resolve(null);
  const transfer = await takeWindowTransfer();
  const historyOf = async (folder: string | null) => {
    if (!folder || folder === "~") return null;
    if (defaultProject && pathKey(defaultProject) === pathKey(folder)) return defaultHistory;
    return listProjectHistory(folder);
  };
  if (transfer) {
    const h = await historyOf(transfer.projectCwd);
    return { windowTransfer: transfer, resumed: null, history: h?.rows ?? [], historyCwd: h?.cwd ?? null };
  }
  const [resumed] = await Promise.all([resumeWorkspace(), defaultHistory]);
  const h = await historyOf(resumed?.projectCwd ?? defaultProject);
  return { windowTransfer: null, resumed, history: h?.rows ?? [], historyCwd: h?.cwd ?? null };
});

/** The newest real project of the recent list. */
export function firstRecentProject(): string | null {
  return recentProjectsSource()[0] ?? null;
}

let recentProjectsSource: () => string[] = () => {
  const last = lastProject();
  return last ? [last] : [];
};

/** Replaces the recent-projects reader (a window that keeps its own list). */
export function setRecentProjectsSource(source: () => string[]): void {
  recentProjectsSource = source;
}

// ---- the live workspace ------------------------------------------------------------

export interface LiveWorkspace {
  sessions(): Session[];
  tabs(): WorkspaceTab[];
  activeTabId(): string;
  projectCwd(): string;
  docks(): DockRecord[];
  returnMemory(): ProjectReturnMemory;
  lastDockSide(): DockSide | undefined;
  flush(): Promise<void> | void;
  keepTab?: (tab: WorkspaceTab) => boolean;
  /** A transfer window never writes the stored workspace. */
  writesSnapshot: boolean;
}

let live: LiveWorkspace | null = null;
let closing = false;

export function registerLiveWorkspace(next: LiveWorkspace): () => void {
  live = next;
  return () => {
    if (live === next) live = null;
  };
}


/** The running chats as the quit handshake lists them. */
export function runningChats(sessions: Session[], tabs: WorkspaceTab[]): ResumeEntry[] {
  return chatsToResume(
    sessions,
    tabs.map((t) => ({ layout: { children: leafIds(t.layout).map((id) => ({ sessionId: id })) } })),
  );
}

/**
 * The in-flight list of this window merged with the stored entries of
 * sessions it does not hold, under one lock shared by every window.
 */
export async function writeWindowInFlight(list: InFlightEntry[], held: ReadonlySet<string>): Promise<void> {
  const run = async () => {
    const others = (await readInFlight()).filter((e) => !held.has(e.sessionId));
    const ids = new Set(list.map((e) => e.sessionId));
    await writeInFlight([...list, ...others.filter((e) => !ids.has(e.sessionId))]);
  };
  const locks = typeof navigator !== "undefined" ? (navigator as Navigator & { locks?: LockManager }).locks : undefined;
  if (locks) await locks.request("orvex.inFlight", run);
  else await run();
}

export async function persistAll(
  sessions: Session[],
  tabs: WorkspaceTab[],
  activeTabId: string,
  projectCwd: string,
  memory: ProjectReturnMemory,
  reason: "quit" | "unload",
  docks: DockRecord[],
  lastDockSide: DockSide | undefined,
  keepTab?: (tab: WorkspaceTab) => boolean,
  writesSnapshot = true,
): Promise<void> {
  const strict = reason === "quit";
  const guard = async (p: Promise<unknown>) => {
    try {
      await p;
    } catch (error) {
      if (strict) throw error;
    }
  };
  const running = runningChats(sessions, tabs);
  const runningIds = new Set(running.map((r) => r.sessionId));
  const toWrite = sessions.map((s) => (runningIds.has(s.id) ? (markChatInterrupted(s) as Session) : s)).filter(isPersistable);
  // Every write goes out at once: on unload the page may be gone before any
  // answer, and a write that waited for an earlier one would never be sent.
  const writes = toWrite.map((s) => guard(writeSession(s)));
  if (writesSnapshot) writes.push(guard(writeSnapshot(buildWorkspaceSnapshot(tabs, sessions, activeTabId, projectCwd, memory, docks, lastDockSide, keepTab))));
  if (strict || running.length > 0) writes.push(guard(writeWindowInFlight(running, new Set(sessions.map((s) => s.id)))));
  await Promise.all(writes);
}

export function persistLive(reason: "quit" | "unload", withKeepTest = true): Promise<void> {
  if (!live) return Promise.resolve();
  return persistAll(
    live.sessions(),
    live.tabs(),
    live.activeTabId(),
    live.projectCwd(),
    live.returnMemory(),
    reason,
    live.docks(),
    live.lastDockSide(),
    withKeepTest ? live.keepTab : undefined,
    live.writesSnapshot,
  );
}

export async function persistResumed(resumed: RestoredWorkspace | null): Promise<void> {
  if (!resumed) return;
  for (const s of resumed.sessions.filter(isPersistable)) await writeSession(s).catch(() => false);
  if (ownsStoredWorkspace()) {
    const snapshot = buildWorkspaceSnapshot(resumed.tabs, resumed.sessions, resumed.activeTabId, resumed.projectCwd, resumed.projectReturnMemory, resumed.projectTerminals, resumed.lastDockSide);
    await writeSnapshot(snapshot).catch(() => undefined);
  }
  const interrupted = resumed.sessions.filter(endsWithInterruptNotice).map((s) => ({ sessionId: s.id, cwd: s.cwd }));
  await writeWindowInFlight(interrupted, new Set(resumed.sessions.map((s) => s.id))).catch(() => undefined);
}

/** What the quit handshake saves while no workspace view is mounted. */
export async function persistResumedForQuit(): Promise<boolean> {
  await persistResumed(rememberedResumed);
  return true;
}

/** The live workspace's running chats, for the quit poll. */
export function liveRunningCount(): number {
  return live ? runningChats(live.sessions(), live.tabs()).length : 0;
}

export function liveHasRunningChat(): boolean {
  return !!live && live.sessions().some((s) => isChatRunning(s));
}

export async function flushLive(): Promise<void> {
  await live?.flush();
}

export const CLOSE_RUNNING_TEXT = "Close this window and stop its running chats? Other windows will stay open.";

/** Terminal ids of every tab and dock. */
export function terminalIdsOf(tabs: WorkspaceTab[], docks: DockRecord[]): string[] {
  const ids: string[] = [];
  for (const t of tabs) for (const p of [...t.editorPanes, ...(t.terminalPanes ?? [])]) for (const f of p.files) if (f.terminal) ids.push(f.id);
  for (const d of docks) for (const f of d.pane.files) ids.push(f.id);
  return ids;
}

/**
 * Stops a window's processes: every agent tool that may run one of its sessions forgets it, its
 * tab and dock terminals end and, with stop-all, every agent process stops. All requests go out
 * at once: on unload the page may be gone before any answer, and a request that waited for an
 * earlier one would never be sent.
 */
async function stopProcesses(sessions: Session[], tabs: WorkspaceTab[], docks: DockRecord[], stopAll: boolean): Promise<void> {
  const steps: Promise<unknown>[] = [
    ...sessions.flatMap((s) => harnessesToStop(s).map((h) => dispatchForget(h, s.id))),
    ...terminalIdsOf(tabs, docks).map((id) => {
      forgetTerminal(id);
      return disposeTerminal(id);
    }),
  ];
  if (stopAll) steps.push(call("harness_kill_all"));
  await Promise.allSettled(steps);
}

export function stopWindowProcesses(sessions: Session[], tabs: WorkspaceTab[], docks: DockRecord[], stopAll = true): Promise<void> {
  return stopProcesses(sessions, tabs, docks, stopAll);
}

export function hideWindow(): void {
  ignore(call("hide_window"));
}

export function destroyWindow(): void {
  ignore(call("destroy_window"));
}

/** The window close with running chats and close to tray off: asks once, persists, stops, closes. */
export async function closeWindowWithRunningChats(): Promise<void> {
  if (!live || closing) return;
  closing = true;
  try {
    await live.flush();
    if (liveHasRunningChat()) {
      const ok = await showDialog({ message: CLOSE_RUNNING_TEXT, kind: "warning", confirmLabel: "Close window" });
      if (!ok) return;
    }
    setQuitting(true);
    try {
      await persistLive("quit");
    } catch {
      setQuitting(false);
      return;
    }
    await stopWindowProcesses(live.sessions(), live.tabs(), live.docks(), false);
    destroyWindow();
  } finally {
    closing = false;
  }
}

export async function confirmReload(dirty: boolean): Promise<boolean> {
  if (!dirty) return true;
  return showDialog({ message: "Reload Orvex and discard unsaved changes?", kind: "warning", confirmLabel: "Reload" });
}

export function resetBootForTests(): void {
  takeWindowTransfer.reset();
  resumeWorkspace.reset();
  loadBootData.reset();
  rememberedResumed = null;
  live = null;
  closing = false;
}
