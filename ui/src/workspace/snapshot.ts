// The stored form of a workspace window: built from the live tabs and
// sessions, read back field by field (anything malformed is dropped, never
// trusted) and joined with the sessions loaded from the store.

import { HARNESS_LABELS, type HarnessId } from "../harness/types";
import { buildRemotePath, isRemotePath, parseRemotePath, pathKey, trimTrailingSlashes } from "../lib/paths";
import { markChatInterrupted } from "../shell";
import {
  closeLeaf,
  createSessionTab,
  firstLeafId,
  leafIds,
  sessionLeafIds,
  tabProjectFolder,
  tabWorkingFolder,
  type EditorPane,
  type LayoutNode,
  type PaneFile,
  type WorkspaceTab,
} from "./model";
import { clampDockSize, isDockSide, type DockSide, type TerminalDock, type TerminalEntry } from "../terminal";
import { hydrateHandoffCard } from "../sessionStore";
import { newSession, RUNTIME_MODES, type RuntimeMode, type Session } from "./sessions";
import { isObj, type Obj } from "../harness/pick";

export type { DockSide };
/** A project's terminal dock as stored: its pane may carry an id from older data. */
export type DockRecord = TerminalDock;

export interface StoredSession {
  id: string;
  cwd: string;
  harness: HarnessId;
  model: string;
  modelSettings: Record<string, string>;
  runtimeMode: RuntimeMode;
  title: string;
  inboxAsk?: Record<string, unknown>;
  providerSessionId?: string;
  providerAccountId?: string;
  branch?: string;
  worktreeCwd?: string;
  worktreeRemoved?: true;
  /** What a new chat starts from before its first message, which the session store does not keep. */
  handoffCard?: Record<string, unknown>;
  composerSeed?: string;
  /** A chat that gets a worktree of its own at its first turn, from this base. */
  workspaceMode?: "worktree";
  worktreeBase?: string;
  /** What the next turn tells the agent first: the chat's working copy was deleted. */
  handoffNote?: string;
}

export interface WorkspaceSnapshot {
  tabs: WorkspaceTab[];
  sessions: StoredSession[];
  activeTabId: string;
  projectCwd: string;
  projectTerminals: DockRecord[];
  lastDockSide?: DockSide;
  projectReturnTargets: { projectPath: string; tabId: string }[];
}

/** Per project folder (its path key), the tab or leaf to come back to. */
export type ProjectReturnMemory = Map<string, string>;

export interface RestoredWorkspace {
  tabs: WorkspaceTab[];
  sessions: Session[];
  activeTabId: string;
  projectCwd: string;
  projectTerminals: DockRecord[];
  projectReturnMemory: ProjectReturnMemory;
  lastDockSide?: DockSide;
}

// ---- small readers ----------------------------------------------------------------

const text = (v: unknown): v is string => typeof v === "string";
const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";
const trimmedNonEmpty = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v.trim() : null);
const isChangeKind = (v: unknown): v is "staged" | "unstaged" => v === "staged" || v === "unstaged";
const HARNESS_IDS = new Set(Object.keys(HARNESS_LABELS));

/** A drive letter whose colon arrived percent-encoded gets its colon back. */
export function repairDriveColon(path: string): string {
  return path.replace(/^(\/?)([A-Za-z])%3a/i, "$1$2:");
}

function readFolder(v: unknown): string {
  const value = typeof v === "string" ? repairDriveColon(v.trim()) : "";
  return value === "" ? "~" : value;
}

// ---- docks --------------------------------------------------------------------------

function readDock(value: unknown): DockRecord | null {
  if (!isObj(value)) return null;
  const path = trimmedNonEmpty(value.projectPath);
  if (!path || !isDockSide(value.side)) return null;
  // A dock's pane needs no id of its own: the dock names it.
  const stored = isObj(value.pane) ? { ...value.pane, id: nonEmpty(value.pane.id) ? value.pane.id : "dock" } : null;
  const pane = readPane(stored, new Set());
  if (!pane) return null;
  const files = pane.files.filter((f): f is PaneFile & TerminalEntry => f.terminal === true);
  if (files.length === 0) return null;
  return {
    projectPath: trimTrailingSlashes(repairDriveColon(path)),
    pane: { files, activeFileId: files.some((f) => f.id === pane.activeFileId) ? pane.activeFileId : files[0].id },
    side: value.side,
    size: clampDockSize(value.side, value.size),
    open: value.open !== false,
  };
}

function mergeDocks(docks: DockRecord[]): DockRecord[] {
  const out: DockRecord[] = [];
  for (const dock of docks) {
    const index = out.findIndex((d) => pathKey(d.projectPath) === pathKey(dock.projectPath));
    if (index < 0) {
      out.push(dock);
      continue;
    }
    const first = out[index];
    const ids = new Set(first.pane.files.map((f) => f.id));
    const files = [...first.pane.files, ...dock.pane.files.filter((f) => !ids.has(f.id))];
    const activeFileId = files.some((f) => f.id === first.pane.activeFileId) ? first.pane.activeFileId : files[0].id;
    out[index] = { ...first, pane: { ...first.pane, files, activeFileId }, open: first.open || dock.open };
  }
  return out;
}

function readDocks(value: unknown): DockRecord[] {
  if (!Array.isArray(value)) return [];
  return mergeDocks(value.map(readDock).filter((d): d is DockRecord => d !== null));
}

// ---- entries, panes, layouts, tabs -------------------------------------------------

function remoteEnvironment(path: string): string | null {
  return parseRemotePath(path)?.environmentId ?? null;
}

function asRemote(env: string, path: string): string {
  return isRemotePath(path) ? path : buildRemotePath(env, path);
}

/** One stored entry; nothing when it is malformed or mixes kinds. */
export function readEntry(value: unknown): PaneFile | null {
  if (!isObj(value) || !nonEmpty(value.id) || !nonEmpty(value.path) || !nonEmpty(value.cwd)) return null;
  const has = (k: string) => value[k] !== undefined && value[k] !== null;
  const out: PaneFile = { id: value.id, path: repairDriveColon(value.path), cwd: repairDriveColon(value.cwd) };
  if (nonEmpty(value.projectCwd)) out.projectCwd = value.projectCwd;

  let plan: PaneFile["plan"];
  if (has("plan")) {
    const p = value.plan;
    if (isObj(p) && nonEmpty(p.sessionId) && nonEmpty(p.blockId) && text(p.title)) plan = { sessionId: p.sessionId, blockId: p.blockId, title: p.title };
  }
  let releaseNotes: PaneFile["releaseNotes"];
  if (has("releaseNotes")) {
    const r = value.releaseNotes;
    if (!isObj(r) || !text(r.version)) return null;
    const version = r.version.trim();
    if (version) releaseNotes = { version };
  }
  let task: PaneFile["task"];
  if (has("task")) {
    const t = value.task;
    if (!isObj(t) || !nonEmpty(t.taskId) || t.taskId.length > 200 || !text(t.title)) return null;
    task = { taskId: t.taskId, title: t.title.trim().slice(0, 200) || "Task" };
  }
  let commit: PaneFile["commit"];
  if (has("commit")) {
    const c = value.commit;
    const sha = isObj(c) ? trimmedNonEmpty(c.sha) : null;
    const shortSha = isObj(c) ? trimmedNonEmpty(c.shortSha) : null;
    if (!isObj(c) || !sha || !shortSha || !text(c.subject)) return null;
    commit = { sha, shortSha, subject: c.subject };
  }
  let sessionChanges: PaneFile["sessionChanges"];
  if (has("sessionChanges")) {
    const id = isObj(value.sessionChanges) ? trimmedNonEmpty(value.sessionChanges.sessionId) : null;
    if (!id) return null;
    sessionChanges = { sessionId: id };
  }
  let diff: PaneFile["diff"];
  if (has("diff")) {
    const d = value.diff;
    const path = isObj(d) ? trimmedNonEmpty(d.path) : null;
    if (!isObj(d) || !path || !isChangeKind(d.kind) || (d.deleted !== undefined && typeof d.deleted !== "boolean")) return null;
    diff = { path, kind: d.kind };
    if (d.deleted !== undefined) diff.deleted = d.deleted as boolean;
  }
  let focusKind: PaneFile["focusKind"];
  if (has("focusKind")) {
    if (!isChangeKind(value.focusKind)) return null;
    focusKind = value.focusKind;
  }
  let remoteFile: PaneFile["remoteFile"];
  if (has("remoteFile")) {
    const r = value.remoteFile;
    if (!isObj(r) || !nonEmpty(r.machineId) || !nonEmpty(r.projectId) || !nonEmpty(r.relativePath)) return null;
    if (!out.projectCwd || !remoteEnvironment(out.projectCwd)) return null;
    remoteFile = { machineId: r.machineId, projectId: r.projectId, relativePath: r.relativePath };
  }
  const terminal = value.terminal === true;
  const reviewFlag = value.review === true;
  const changes = value.changes === true;

  const mixes =
    (remoteFile && (plan || releaseNotes || task || commit || sessionChanges || diff || focusKind || terminal)) ||
    (sessionChanges && (plan || releaseNotes || commit || diff || changes || terminal)) ||
    (releaseNotes && (plan || reviewFlag || changes || sessionChanges || diff || terminal || commit)) ||
    (task && (plan || releaseNotes || commit || sessionChanges || diff || reviewFlag || changes || terminal)) ||
    (commit && (plan || reviewFlag || changes || sessionChanges || diff || terminal)) ||
    (diff && (plan || releaseNotes || commit || sessionChanges || changes || focusKind || terminal)) ||
    (focusKind && (!changes || diff));
  if (mixes) return null;

  if (remoteFile) {
    const env = remoteEnvironment(out.projectCwd!)!;
    out.path = asRemote(env, out.path);
    out.cwd = asRemote(env, out.cwd);
    out.remoteFile = remoteFile;
  }
  if (plan) out.plan = plan;
  if (releaseNotes) out.releaseNotes = releaseNotes;
  if (task) out.task = task;
  if (commit) out.commit = commit;
  if (sessionChanges) out.sessionChanges = sessionChanges;
  if (diff) out.diff = diff;
  if (sessionChanges || diff || changes || reviewFlag) out.review = true;
  if (changes) out.changes = true;
  if (isChangeKind(value.changeKind)) out.changeKind = value.changeKind;
  if (focusKind) out.focusKind = focusKind;
  if (terminal) out.terminal = true;
  if (value.preview === true) out.preview = true;
  return out;
}

function readPane(value: unknown, failed: Set<string>): EditorPane | null {
  if (!isObj(value) || !nonEmpty(value.id)) return null;
  if (!Array.isArray(value.files)) {
    failed.add(value.id);
    return null;
  }
  const files = value.files.map(readEntry).filter((e): e is PaneFile => e !== null);
  if (files.length === 0) {
    failed.add(value.id);
    return null;
  }
  const activeFileId = files.some((f) => f.id === value.activeFileId) ? (value.activeFileId as string) : files[0].id;
  return { id: value.id, files, activeFileId };
}

function readPanes(value: unknown, failed: Set<string>): EditorPane[] {
  if (!Array.isArray(value)) return [];
  return value.map((p) => readPane(p, failed)).filter((p): p is EditorPane => p !== null);
}

export function readLayout(value: unknown): LayoutNode | null {
  if (!isObj(value) || !nonEmpty(value.id)) return null;
  if (value.type === "leaf") return { type: "leaf", id: value.id };
  if (value.type !== "split" || (value.dir !== "down" && value.dir !== "right")) return null;
  if (!Array.isArray(value.children) || value.children.length < 2) return null;
  const children = value.children.map(readLayout).filter((c): c is LayoutNode => c !== null);
  if (children.length < 2) return null;
  const stored = Array.isArray(value.sizes) ? value.sizes.filter((s): s is number => typeof s === "number" && Number.isFinite(s)) : [];
  const sizes = stored.length === children.length ? stored : children.map(() => 1 / children.length);
  return { type: "split", id: value.id, dir: value.dir, children, sizes };
}

export function readTab(value: unknown): WorkspaceTab | null {
  if (!isObj(value) || !nonEmpty(value.id)) return null;
  const layout = readLayout(value.layout);
  if (!layout) return null;
  const failed = new Set<string>();
  const editorPanes = readPanes(value.editorPanes, failed);
  const terminalPanes = readPanes(value.terminalPanes, failed);
  if (leafIds(layout).some((id) => failed.has(id))) return null;
  const tab: WorkspaceTab = {
    kind: "session",
    id: value.id,
    layout,
    focusedId: nonEmpty(value.focusedId) ? value.focusedId : firstLeafId(layout),
    editorPanes,
    terminalPanes,
  };
  if (value.diffOpen === true) tab.diffOpen = true;
  if (value.diffFocused === true) tab.diffFocused = true;
  if (nonEmpty(value.groupId)) tab.groupId = value.groupId;
  return tab;
}

// ---- sessions --------------------------------------------------------------------------

export function storedSessionRecord(s: Session): StoredSession | null {
  // An ephemeral session (a habit's run) ends with its window and is never restored.
  if (!s.id || (s as Session & { ephemeral?: boolean }).ephemeral) return null;
  const out: StoredSession = {
    id: s.id,
    cwd: s.cwd || "~",
    harness: s.harness as HarnessId,
    model: s.model ?? "",
    modelSettings: { ...(s.modelSettings ?? {}) },
    runtimeMode: s.runtimeMode,
    title: s.title ?? "",
  };
  if (s.inboxAsk) out.inboxAsk = s.inboxAsk;
  if (s.providerSessionId) out.providerSessionId = s.providerSessionId;
  if (s.providerAccountId) out.providerAccountId = s.providerAccountId;
  if (s.branch) out.branch = s.branch;
  if (s.worktreeCwd) out.worktreeCwd = s.worktreeCwd;
  if (s.worktreeRemoved === true) out.worktreeRemoved = true;
  const card = hydrateHandoffCard(s.handoffCard);
  if (card) out.handoffCard = card;
  if (typeof s.composerSeed === "string" && s.composerSeed) out.composerSeed = s.composerSeed;
  if (s.workspaceMode === "worktree") out.workspaceMode = "worktree";
  if (typeof s.worktreeBase === "string" && s.worktreeBase) out.worktreeBase = s.worktreeBase;
  if (typeof s.handoffNote === "string" && s.handoffNote) out.handoffNote = s.handoffNote;
  return out;
}

export function readStoredSession(value: unknown): StoredSession | null {
  if (!isObj(value) || !nonEmpty(value.id)) return null;
  if (!HARNESS_IDS.has(value.harness as string)) return null;
  if (!(RUNTIME_MODES as readonly unknown[]).includes(value.runtimeMode)) return null;
  const modelSettings: Record<string, string> = {};
  if (isObj(value.modelSettings)) for (const [k, v] of Object.entries(value.modelSettings)) if (text(v)) modelSettings[k] = v;
  const out: StoredSession = {
    id: value.id,
    cwd: readFolder(value.cwd),
    harness: value.harness as HarnessId,
    model: text(value.model) ? value.model : "",
    modelSettings,
    runtimeMode: value.runtimeMode as RuntimeMode,
    title: text(value.title) ? value.title : "",
  };
  if (isObj(value.inboxAsk)) out.inboxAsk = value.inboxAsk;
  if (nonEmpty(value.providerSessionId)) out.providerSessionId = value.providerSessionId;
  if (nonEmpty(value.providerAccountId) && /^[A-Za-z0-9_-]+$/.test(value.providerAccountId)) out.providerAccountId = value.providerAccountId;
  const branch = trimmedNonEmpty(value.branch);
  if (branch) out.branch = branch;
  const worktree = trimmedNonEmpty(value.worktreeCwd);
  if (worktree) out.worktreeCwd = worktree;
  if (value.worktreeRemoved === true) out.worktreeRemoved = true;
  const card = hydrateHandoffCard(value.handoffCard);
  if (card) out.handoffCard = card;
  if (nonEmpty(value.composerSeed)) out.composerSeed = value.composerSeed;
  if (value.workspaceMode === "worktree") out.workspaceMode = "worktree";
  const base = trimmedNonEmpty(value.worktreeBase);
  if (base) out.worktreeBase = base;
  if (nonEmpty(value.handoffNote)) out.handoffNote = value.handoffNote;
  return out;
}

// The snapshot keeps these, which the session store does not: what a chat starts
// from before its first message, and the note its next turn carries.
const NEW_CHAT_FIELDS = ["handoffCard", "composerSeed", "workspaceMode", "worktreeBase", "handoffNote"] as const;

/** A session from the store with the new-chat fields its snapshot record kept. */
function withNewChatFields(s: Session, r: StoredSession | undefined): Session {
  if (!r || NEW_CHAT_FIELDS.every((k) => r[k] === undefined || s[k] !== undefined)) return s;
  const next = { ...s };
  for (const k of NEW_CHAT_FIELDS) if (r[k] !== undefined && next[k] === undefined) (next as Record<string, unknown>)[k] = r[k];
  return next;
}

export function sessionFromStoredRecord(r: StoredSession): Session {
  const s = newSession({ harness: r.harness, cwd: r.cwd, model: r.model || undefined, runtimeMode: r.runtimeMode, modelSettings: r.modelSettings, id: r.id });
  s.title = r.title;
  for (const key of ["inboxAsk", "providerSessionId", "providerAccountId", "branch", "worktreeCwd", "worktreeRemoved", ...NEW_CHAT_FIELDS] as const) {
    if (r[key] !== undefined) (s as unknown as Record<string, unknown>)[key] = r[key];
  }
  return s;
}

// ---- shared steps --------------------------------------------------------------------

function stripAgentViews(tab: WorkspaceTab): WorkspaceTab | null {
  let next: WorkspaceTab | null = tab;
  const editorPanes: EditorPane[] = [];
  for (const pane of tab.editorPanes) {
    const files = pane.files.filter((f) => !f.agent);
    if (files.length === pane.files.length) {
      editorPanes.push(pane);
      continue;
    }
    if (files.length === 0) {
      next = next && closeLeaf(next, pane.id);
      if (!next) return null;
      continue;
    }
    editorPanes.push({ ...pane, files, activeFileId: files.some((f) => f.id === pane.activeFileId) ? pane.activeFileId : files[0].id });
  }
  return { ...next, editorPanes };
}

/** Closes the leaves of inbox questions; tabs that empty go, and so do the records. */
function stripInboxAsks<T extends { id: string; inboxAsk?: unknown }>(
  tabs: WorkspaceTab[],
  sessions: T[],
  activeTabId: string,
): { tabs: WorkspaceTab[]; sessions: T[]; activeTabId: string } {
  const asks = new Set(sessions.filter((s) => s.inboxAsk).map((s) => s.id));
  if (asks.size === 0) return { tabs, sessions, activeTabId: tabs.some((t) => t.id === activeTabId) ? activeTabId : (tabs[0]?.id ?? "") };
  const kept: WorkspaceTab[] = [];
  for (const tab of tabs) {
    let next: WorkspaceTab | null = tab;
    for (const id of leafIds(tab.layout)) if (asks.has(id) && next) next = closeLeaf(next, id);
    if (next) kept.push(next);
  }
  const active = kept.some((t) => t.id === activeTabId) ? activeTabId : (kept[0]?.id ?? "");
  return { tabs: kept, sessions: sessions.filter((s) => !asks.has(s.id)), activeTabId: active };
}

/** The targets worth storing: those naming a stored tab or one of its leaves. */
export function projectReturnTargets(memory: ProjectReturnMemory, tabs: WorkspaceTab[]): { projectPath: string; tabId: string }[] {
  const known = new Set<string>();
  for (const t of tabs) {
    known.add(t.id);
    for (const id of leafIds(t.layout)) known.add(id);
  }
  return [...memory].filter(([, id]) => known.has(id)).map(([projectPath, tabId]) => ({ projectPath, tabId }));
}

// ---- build, read, restore -----------------------------------------------------------

// Sessions and tabs are replaced, never changed, so the stored form of each
// object is made once: a snapshot built after one change remakes only the
// records of what changed. The records are shared and never changed either.
const sessionRecords = new WeakMap<Session, StoredSession | null>();
const tabRecords = new WeakMap<WorkspaceTab, WorkspaceTab | null>();

function cachedSessionRecord(s: Session): StoredSession | null {
  let record = sessionRecords.get(s);
  if (record === undefined) {
    record = storedSessionRecord(s);
    sessionRecords.set(s, record);
  }
  return record;
}

function cachedTabRecord(tab: WorkspaceTab): WorkspaceTab | null {
  let record = tabRecords.get(tab);
  if (record === undefined) {
    const stripped = stripAgentViews(tab);
    record = stripped && readTab(stripped);
    tabRecords.set(tab, record);
  }
  return record;
}

/**
 * The keep-tab test of the stored layout: a tab is stored when it has no
 * project folder, its project is on a remote machine, it works in the project
 * folder itself, or it works in another worktree of the project that still
 * exists (a worktree lead comes back after a restart, idle or not). A tab of
 * a removed worktree, or one led by a worker of an orchestration run (shown
 * through its lead), is not stored.
 */
export function keepsStoredTab(tab: WorkspaceTab, sessions: readonly Session[]): boolean {
  const project = tabProjectFolder(tab, sessions);
  if (!project || project.startsWith("remote://")) return true;
  const working = tabWorkingFolder(tab, sessions);
  if (!working || pathKey(working) === pathKey(project)) return true;
  // The session the tab's folders come from: its first leaf with a folder.
  const byId = new Map(sessions.map((s) => [s.id, s] as const));
  const first = leafIds(tab.layout)
    .map((id) => byId.get(id))
    .find((s) => s && s.cwd !== "~");
  if (!first || first.worktreeRemoved) return false;
  return !(typeof first.orchestrationLeadId === "string" && first.orchestrationLeadId !== "" && first.orchestrationLeadId !== first.id);
}

export function buildWorkspaceSnapshot(
  tabs: readonly WorkspaceTab[],
  sessions: readonly Session[],
  activeTabId: string,
  projectCwd: string,
  memory: ProjectReturnMemory = new Map(),
  docks: readonly DockRecord[] = [],
  lastDockSide?: DockSide | null,
  keepTab?: (tab: WorkspaceTab) => boolean,
): WorkspaceSnapshot {
  const kept = keepTab ? tabs.filter(keepTab) : [...tabs];
  const dropped = tabs.filter((t) => !kept.includes(t));
  const shownKept = new Set(kept.flatMap((t) => leafIds(t.layout)));
  const shownOnlyDropped = new Set(dropped.flatMap((t) => leafIds(t.layout)).filter((id) => !shownKept.has(id)));
  const records = sessions
    .filter((s) => !shownOnlyDropped.has(s.id))
    .map(cachedSessionRecord)
    .filter((r): r is StoredSession => r !== null);
  const stored = kept.map(cachedTabRecord).filter((t): t is WorkspaceTab => t !== null);
  const projectTerminals = readDocks(docks);
  const stripped = stripInboxAsks(stored, records, activeTabId);
  const snapshot: WorkspaceSnapshot = {
    tabs: stripped.tabs,
    sessions: stripped.sessions,
    activeTabId: stripped.activeTabId,
    projectCwd: projectCwd.trim() || "~",
    projectTerminals,
    projectReturnTargets: projectReturnTargets(memory, stripped.tabs),
  };
  if (isDockSide(lastDockSide)) snapshot.lastDockSide = lastDockSide;
  return snapshot;
}

export function readWorkspaceSnapshot(value: unknown): WorkspaceSnapshot | null {
  if (!isObj(value) || !Array.isArray(value.tabs) || !text(value.activeTabId)) return null;
  const tabs = value.tabs.map(readTab).filter((t): t is WorkspaceTab => t !== null);
  if (tabs.length === 0) return null;
  const sessions = Array.isArray(value.sessions)
    ? value.sessions.map(readStoredSession).filter((s): s is StoredSession => s !== null)
    : [];
  const activeTabId = tabs.some((t) => t.id === value.activeTabId) ? value.activeTabId : tabs[0].id;
  const stripped = stripInboxAsks(tabs, sessions, activeTabId);
  if (stripped.tabs.length === 0) return null;
  const memory = readReturnMemory(value.projectReturnTargets);
  const snapshot: WorkspaceSnapshot = {
    tabs: stripped.tabs,
    sessions: stripped.sessions,
    activeTabId: stripped.activeTabId,
    projectCwd: readFolder(value.projectCwd),
    projectTerminals: readDocks(value.projectTerminals),
    projectReturnTargets: projectReturnTargets(memory, stripped.tabs),
  };
  if (isDockSide(value.lastDockSide)) snapshot.lastDockSide = value.lastDockSide;
  return snapshot;
}

export function readReturnMemory(value: unknown): ProjectReturnMemory {
  const memory: ProjectReturnMemory = new Map();
  if (!Array.isArray(value)) return memory;
  for (const item of value) {
    if (!isObj(item) || !nonEmpty(item.projectPath)) continue;
    const id = trimmedNonEmpty(item.paneId) ?? trimmedNonEmpty(item.tabId);
    if (id) memory.set(pathKey(repairDriveColon(item.projectPath.trim())), id);
  }
  return memory;
}

export function serializeWorkspaceSnapshot(snapshot: WorkspaceSnapshot): string {
  return JSON.stringify(snapshot);
}

export function restoreWorkspace(
  stored: unknown,
  loaded: ReadonlyMap<string, Session>,
  inFlight: ReadonlySet<string>,
): RestoredWorkspace | null {
  const snapshot = readWorkspaceSnapshot(stored);
  if (!snapshot) return null;
  const records = new Map(snapshot.sessions.map((r) => [r.id, r] as const));
  const resolved = new Map<string, Session>();
  const resolve = (id: string, fallback?: () => Session): Session | null => {
    if (resolved.has(id)) return resolved.get(id)!;
    const record = records.get(id);
    let s: Session | null = loaded.has(id) ? withNewChatFields(loaded.get(id)!, record) : null;
    if (!s) s = record ? sessionFromStoredRecord(record) : fallback ? fallback() : null;
    if (!s || s.inboxAsk) return null;
    s = inFlight.has(id) ? (markChatInterrupted(s) as Session) : s.busy ? { ...s, busy: false } : s;
    resolved.set(id, s);
    return s;
  };
  for (const r of snapshot.sessions) resolve(r.id);
  for (const tab of snapshot.tabs) {
    for (const id of sessionLeafIds(tab)) {
      resolve(id, () =>
        sessionFromStoredRecord({ id, cwd: snapshot.projectCwd, harness: "cursor", model: "", modelSettings: {}, runtimeMode: "supervised", title: "" }),
      );
    }
  }
  const tabs = [...snapshot.tabs];
  const shown = new Set(tabs.flatMap((t) => leafIds(t.layout)));
  for (const id of inFlight) {
    if (shown.has(id)) continue;
    const s = resolve(id);
    if (!s) continue;
    // A worker of an orchestration run is shown through its lead, never in a tab of its own.
    if (typeof s.orchestrationLeadId === "string" && s.orchestrationLeadId !== "" && s.orchestrationLeadId !== id) continue;
    tabs.push(createSessionTab(id));
    shown.add(id);
  }
  if (tabs.length === 0) return null;
  const sessions = [...resolved.values()];
  const activeTabId = tabs.some((t) => t.id === snapshot.activeTabId) ? snapshot.activeTabId : tabs[0].id;
  const projectCwd = snapshot.projectCwd !== "~" ? snapshot.projectCwd : (sessions[0]?.cwd ?? "~");
  const restored: RestoredWorkspace = {
    tabs,
    sessions,
    activeTabId,
    projectCwd,
    projectTerminals: snapshot.projectTerminals,
    projectReturnMemory: readReturnMemory(snapshot.projectReturnTargets),
  };
  if (snapshot.lastDockSide) restored.lastDockSide = snapshot.lastDockSide;
  return restored;
}
