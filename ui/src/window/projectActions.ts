// The root's actions on projects, files and terminals: selecting, opening,
// removing and moving projects, opening files, diffs, commits, plans and
// tasks in panes, following moved or deleted files, and the project's
// terminal dock (every new terminal opens there, never in a tab).

import { call } from "../lib/bridgeCall";
import { showDialog, type DialogOptions } from "../lib/dialog";
import { homeDirectoryOrNull, isPathWithin, isProjectFolder, isWindowsAbsolutePath, joinPath, parentPath, rebasePath, samePath } from "../lib/paths";
import { prefs } from "../lib/preferences";
import {
  archiveProject,
  forgetAndUnarchiveProject,
  isLocalProject,
  lastProject,
  moveProjectPaths,
  touchProject,
} from "../projects";
import { rememberOpened } from "../files";
import { rebaseProjectSessions } from "../sessionStore";
import {
  addDockTerminal,
  closeDockTerminal,
  closeOtherDockTerminals,
  closeTerminalSessions,
  createTerminalDock,
  currentWindowSize,
  defaultDockSize,
  reorderDockTerminals,
  requestTerminalStart,
  selectDockTerminal,
  setDockOpen,
  setDockSide,
  setDockSize,
  terminalEntry,
  updateDockTerminalMeta,
  type DockSide,
  type TerminalDock,
  type TerminalMeta,
} from "../terminal";
import { stopTerminal, type WorkspaceActions } from "./actions";
import {
  allEntries,
  closeLeaf,
  createFileTab,
  createSessionTab,
  diffEntry,
  fileEntry,
  isFileBacked,
  leafIds,
  openChangesInTab,
  openCommitInTab,
  openEntryInTab,
  openEntryInWorkspace,
  openSessionChangesInTab,
  planEntry,
  tabsOfProject,
  taskEntry,
  uniqueTerminalTitle,
  updateTerminalEntry,
  type ChangeKind,
  type PaneFile,
  type WorkspaceTab,
} from "../workspace";
import { projectReturnAction, type ProjectReturnPlan } from "../workspace";
import { moveProjectSettings, purgeProjectData } from "./projectData";
import { ignore, isPersistable, writeSession } from "./services";
import type { SessionActions } from "./sessionActions";
import { fileOpeningBehavior, FILE_NAVIGATION_EVENT, type FileNavigation, type NavigationRequest, type OpeningBehavior } from "../workspace";
import { newSession, type Session } from "../workspace";
import type { WorkspaceState, WorkspaceStore } from "../workspace";

export const OPEN_PROJECTS_TITLE = "Open projects";

export interface ProjectActionHooks {
  dialog(options: DialogOptions): Promise<boolean>;
  /** The native folder picker, opened in `startIn` when given; the chosen folders, or none when cancelled. */
  chooseFolders(title: string, startIn?: string): Promise<string[]>;
  closeSurfaces(): void;
  navigate(request: NavigationRequest): void;
  /** The adapters stop and forget a session that leaves the window. */
  forgetSession(s: Session): void;
}

/** The folder picker of the desktop, several folders allowed. */
export async function chooseFoldersNative(title: string, startIn?: string): Promise<string[]> {
  try {
    const options: Record<string, unknown> = { directory: true, multiple: true, title };
    if (startIn) options.defaultPath = startIn;
    const answer = await call("plugin:dialog|open", { options });
    if (Array.isArray(answer)) return answer.filter((p): p is string => typeof p === "string" && p !== "");
    return typeof answer === "string" && answer !== "" ? [answer] : [];
  } catch {
    return [];
  }
}

export const defaultProjectHooks: ProjectActionHooks = {
  dialog: showDialog,
  chooseFolders: chooseFoldersNative,
  closeSurfaces() {},
  navigate(request) {
    if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(FILE_NAVIGATION_EVENT, { detail: request }));
  },
  forgetSession() {},
};

export type ProjectActions = ReturnType<typeof createProjectActions>;

export function createProjectActions(store: WorkspaceStore, tabs: WorkspaceActions, sessions: SessionActions, hooks: ProjectActionHooks = defaultProjectHooks) {
  const get = () => store.get();
  const set = (patch: Partial<WorkspaceState>) => store.set(patch);
  const askComposer = () => set({ composerFocusToken: get().composerFocusToken + 1 });
  const activeTab = (): WorkspaceTab | null => get().tabs.find((t) => t.id === get().activeTabId) ?? get().tabs[0] ?? null;
  const focusedSession = (): Session | null => {
    const tab = activeTab();
    return tab ? (get().sessions.find((s) => s.id === tab.focusedId) ?? null) : null;
  };
  let navigationToken = 0;

  // ---- derived folders ------------------------------------------------------------

  /** The folder the focused chat works in, else the project folder. */
  const currentFolder = (): string => {
    const s = focusedSession();
    if (s) return s.worktreeCwd && !s.worktreeRemoved ? s.worktreeCwd : s.cwd;
    return get().projectCwd;
  };
  const gitFolder = currentFolder;
  const newTerminalFolder = (): string => {
    const folder = currentFolder();
    return isLocalProject(folder) ? folder : get().projectCwd;
  };

  // ---- projects -------------------------------------------------------------------

  /** A new session for a folder, made like the focused one. */
  const sessionFor = (folder: string): Session => {
    const like = focusedSession() ?? get().sessions[0];
    return newSession({ cwd: folder, runtimeMode: like?.runtimeMode, modelSettings: like?.harness ? like.modelSettings : undefined, harness: like?.harness, model: like?.model });
  };

  function openProjectPaths(paths: readonly string[]): void {
    const folders = paths.filter(isProjectFolder);
    if (folders.length === 0) return;
    const plans: { path: string; plan: ProjectReturnPlan }[] = [];
    let reuseUsed = false;
    for (const path of folders) {
      let plan = projectReturnAction(get(), get().returnMemory, path);
      if (plan.kind === "reuse-blank") {
        if (reuseUsed) plan = { kind: "create" };
        reuseUsed = true;
      }
      plans.push({ path, plan });
    }
    hooks.closeSurfaces();
    const reuse = plans.find((p) => p.plan.kind === "reuse-blank");
    if (reuse && reuse.plan.kind === "reuse-blank") sessions.changeSessionFolder(reuse.plan.sessionId, reuse.path);
    let anchor = get().activeTabId;
    const created = new Map<string, string>();
    for (const { path, plan } of plans) {
      if (plan.kind !== "create") continue;
      const session = sessionFor(path);
      const tab = createSessionTab(session.id);
      const list = [...get().tabs];
      const at = list.findIndex((t) => t.id === anchor);
      const neighbour = list[at];
      const placed = neighbour?.groupId && tabsOfProject([neighbour], get().sessions, path).length ? { ...tab, groupId: neighbour.groupId } : tab;
      list.splice(at >= 0 ? at + 1 : list.length, 0, placed);
      set({ sessions: [...get().sessions, session], tabs: list });
      anchor = placed.id;
      created.set(path, placed.id);
    }
    const last = plans[plans.length - 1];
    set({ projectCwd: last.path });
    if (last.plan.kind === "create") {
      set({ activeTabId: created.get(last.path)!, dockFocused: false });
      askComposer();
    } else if (last.plan.kind === "activate") {
      tabs.activateTab(last.plan.tabId, last.plan.paneId);
      set({ projectCwd: last.path });
    } else if (last.plan.kind === "reuse-blank") {
      askComposer();
    }
    for (const { path } of plans) touchProject(path);
  }

  function selectProject(folder: string): void {
    openProjectPaths([folder]);
  }

  function restoreProject(folder: string): void {
    touchProject(folder);
    selectProject(folder);
  }

  async function openProjects(): Promise<void> {
    // The picker starts beside the current project, or in the home folder.
    const project = get().projectCwd;
    const chosen = await hooks.chooseFolders(OPEN_PROJECTS_TITLE, isLocalProject(project) ? parentPath(project) : (homeDirectoryOrNull() ?? undefined));
    if (chosen.length) openProjectPaths(chosen);
  }

  async function removeProject(folder: string, purgeData = false): Promise<void> {
    const wasCurrent = samePath(folder, get().projectCwd);
    if (purgeData) {
      forgetAndUnarchiveProject(folder);
      await purgeProjectData(folder);
    } else archiveProject(folder);
    const state = get();
    const removedTabs = tabsOfProject(state.tabs, state.sessions, folder);
    const removedIds = new Set(removedTabs.map((t) => t.id));
    const ofProject = state.sessions.filter((s) => samePath(s.cwd, folder));
    for (const s of ofProject) {
      if (purgeData || !s.busy) {
        if (!purgeData && isPersistable(s)) ignore(writeSession(s));
        hooks.forgetSession(s);
      }
    }
    const keptTabs = state.tabs.filter((t) => !removedIds.has(t.id));
    const leaving = new Set(ofProject.filter((s) => purgeData || !s.busy).map((s) => s.id));
    const shown = new Set(keptTabs.flatMap((t) => leafIds(t.layout)));
    let nextSessions = state.sessions.filter((s) => !leaving.has(s.id) && (shown.has(s.id) || s.busy));
    let nextTabs = keptTabs;
    let activeTabId = state.activeTabId;
    if (nextTabs.length === 0) {
      const first = nextSessions[0];
      const fresh = newSession({ cwd: "~", runtimeMode: first?.runtimeMode });
      const tab = createSessionTab(fresh.id);
      nextSessions = [...nextSessions, fresh];
      nextTabs = [tab];
      activeTabId = tab.id;
    } else if (removedIds.has(activeTabId)) activeTabId = nextTabs[0].id;
    const removedEntries = removedTabs.flatMap(allEntries);
    const dirty = new Set(state.dirtyFileIds);
    for (const e of removedEntries) dirty.delete(e.id);
    const dock = state.docks.find((d) => samePath(d.projectPath, folder));
    for (const e of [...removedEntries.filter((e) => e.terminal), ...(dock?.pane.files ?? [])]) stopTerminal(e.id);
    set({
      tabs: nextTabs,
      sessions: nextSessions,
      activeTabId,
      dirtyFileIds: dirty.size === state.dirtyFileIds.size ? state.dirtyFileIds : dirty,
      docks: dock ? state.docks.filter((d) => d !== dock) : state.docks,
    });
    if (wasCurrent) {
      const next = lastProject();
      if (next && !samePath(next, folder)) selectProject(next);
      else {
        set({ projectCwd: "~" });
        askComposer();
      }
    }
  }

  async function moveProject(oldFolder: string, newFolder: string): Promise<void> {
    if (samePath(oldFolder, newFolder)) return;
    await rebaseProjectSessions(oldFolder, newFolder);
    moveProjectSettings(oldFolder, newFolder);
    moveProjectPaths(oldFolder, newFolder);
    const s = get();
    const memory = new Map<string, string>();
    for (const [k, v] of s.returnMemory) memory.set(samePath(k, oldFolder) ? rebasePath(k, oldFolder, newFolder) : k, v);
    set({
      sessions: s.sessions.map((x) => (samePath(x.cwd, oldFolder) ? { ...x, cwd: rebasePath(x.cwd, oldFolder, newFolder) } : x)),
      projectCwd: samePath(s.projectCwd, oldFolder) ? rebasePath(s.projectCwd, oldFolder, newFolder) : s.projectCwd,
      docks: s.docks.map((d) => (samePath(d.projectPath, oldFolder) ? { ...d, projectPath: rebasePath(d.projectPath, oldFolder, newFolder) } : d)),
      returnMemory: memory,
    });
    followFileMove(oldFolder, newFolder);
  }

  // ---- files ----------------------------------------------------------------------

  const resolveIn = (folder: string, path: string): string =>
    path.startsWith("/") || path.startsWith("~") || isWindowsAbsolutePath(path) || path.includes("://") ? path : joinPath(folder, path);

  function openFile(path: string, navigation: FileNavigation | null = null, options: { pin?: boolean; newTab?: boolean; altKey?: boolean } = {}): void {
    hooks.closeSurfaces();
    const folder = gitFolder();
    const resolved = resolveIn(folder, path);
    rememberOpened(folder, resolved);
    const entry = fileEntry(resolved, folder, false, null, get().projectCwd);
    const behavior: OpeningBehavior = fileOpeningBehavior.load();
    const pin = !!(options.pin || options.newTab || behavior === "new" || (behavior === "both" && options.altKey));
    const reuseCurrent = !pin;
    const tab = activeTab();
    if (prefs.fileTabMode.load() === "workspace" || !tab) {
      const result = openEntryInWorkspace(get().tabs, entry, createFileTab(pin ? entry : { ...entry, preview: true }), (list, t) => insertAfterActive(list, t), pin, {
        reuseTabId: reuseCurrent ? get().activeTabId : null,
        dirtyFileIds: get().dirtyFileIds,
      });
      set({ tabs: result.tabs });
      tabs.activateTab(result.tabId, result.paneId);
    } else {
      const focused = focusedSession();
      const empty = !!focused && focused.blocks.length === 0;
      const next = openEntryInTab(tab, entry, { split: empty ? "left" : "right", pin, reuseCurrent, dirtyFileIds: get().dirtyFileIds });
      if (next !== tab) set({ tabs: get().tabs.map((t) => (t.id === tab.id ? next : t)) });
    }
    if (navigation) hooks.navigate({ ...navigation, path: resolved, token: ++navigationToken });
    set({ dockFocused: false });
  }

  function insertAfterActive(list: readonly WorkspaceTab[], tab: WorkspaceTab): WorkspaceTab[] {
    const next = [...list];
    const at = next.findIndex((t) => t.id === get().activeTabId);
    next.splice(at >= 0 ? at + 1 : next.length, 0, tab);
    return next;
  }

  function replaceActive(update: (tab: WorkspaceTab) => WorkspaceTab): void {
    const tab = activeTab();
    if (!tab) return;
    const next = update(tab);
    if (next !== tab) set({ tabs: get().tabs.map((t) => (t.id === tab.id ? next : t)) });
  }

  function openDiff(path: string, target: { cwd?: string; sessionId?: string; deleted?: boolean } = {}, kind: ChangeKind = "unstaged", pin = false, exact = false): void {
    const folder = target.cwd || gitFolder();
    const resolved = exact ? path : resolveIn(folder, path);
    rememberOpened(folder, resolved);
    const project = target.sessionId ? (get().sessions.find((s) => s.id === target.sessionId)?.cwd ?? folder) : currentFolder();
    if (target.sessionId) replaceActive((t) => openSessionChangesInTab(t, folder, target.sessionId!, resolved, project));
    else if (prefs.diffViewer.load() === "unified") replaceActive((t) => openChangesInTab(t, folder, resolved, kind, project));
    else if (target.deleted) replaceActive((t) => openEntryInTab(t, diffEntry(resolved, currentFolder(), kind, true), { pin, dirtyFileIds: get().dirtyFileIds }));
    else replaceActive((t) => openEntryInTab(t, fileEntry(resolved, folder, true, kind, project), { pin, dirtyFileIds: get().dirtyFileIds }));
  }

  function openAllChanges(kind: ChangeKind | null = null, folder?: string): void {
    replaceActive((t) => openChangesInTab(t, folder || gitFolder(), null, kind));
  }

  function openCommit(commit: { sha: string; shortSha: string; subject: string }, pin = false, folder?: string): void {
    replaceActive((t) => openCommitInTab(t, folder || gitFolder(), commit, null, pin));
  }

  function openPlan(sessionId: string, blockId: string, title = "Plan"): void {
    const s = get().sessions.find((x) => x.id === sessionId);
    if (!s) return;
    const working = s.worktreeCwd && !s.worktreeRemoved ? s.worktreeCwd : s.cwd;
    const entry = planEntry(sessionId, blockId, title, working);
    if (working !== s.cwd) entry.projectCwd = s.cwd;
    replaceActive((t) => openEntryInTab(t, entry, { pin: true, dirtyFileIds: get().dirtyFileIds }));
  }

  function openTask(task: { id: string; title: string; projectCwd?: string | null }): void {
    const entry = taskEntry(task);
    const tab = activeTab();
    if (prefs.fileTabMode.load() === "workspace" || !tab) {
      const result = openEntryInWorkspace(get().tabs, entry, createFileTab(entry), insertAfterActive, true, { dirtyFileIds: get().dirtyFileIds });
      set({ tabs: result.tabs });
      tabs.activateTab(result.tabId, result.paneId);
    } else replaceActive((t) => openEntryInTab(t, entry, { split: "right", pin: true, dirtyFileIds: get().dirtyFileIds }));
    set({ dockFocused: false });
  }

  /** Re-roots every file entry at or under the old path onto the new one. */
  function followFileMove(oldPath: string, newPath: string): void {
    const move = (e: PaneFile): PaneFile => {
      if (!isFileBacked(e) || !isPathWithin(e.path, oldPath)) return e;
      return { ...e, path: rebasePath(e.path, oldPath, newPath), cwd: isPathWithin(e.cwd, oldPath) ? rebasePath(e.cwd, oldPath, newPath) : e.cwd };
    };
    let changed = false;
    const next = get().tabs.map((t) => {
      let touched = false;
      const editorPanes = t.editorPanes.map((p) => {
        const files = p.files.map(move);
        if (files.every((f, i) => f === p.files[i])) return p;
        touched = true;
        return { ...p, files };
      });
      if (!touched) return t;
      changed = true;
      return { ...t, editorPanes };
    });
    if (changed) set({ tabs: next });
  }

  /** Removes every file entry at or under the path; a pane that empties closes. */
  function followFileDelete(path: string): void {
    const gone = (e: PaneFile) => isFileBacked(e) && isPathWithin(e.path, path);
    const removed: string[] = [];
    let changed = false;
    const next = get().tabs.map((tab) => {
      let t = tab;
      for (const pane of tab.editorPanes) {
        const files = pane.files.filter((f) => !gone(f));
        if (files.length === pane.files.length) continue;
        removed.push(...pane.files.filter(gone).map((f) => f.id));
        changed = true;
        if (files.length === 0) {
          const closed = closeLeaf(t, pane.id);
          t = closed ? { ...closed, editorPanes: closed.editorPanes.filter((p) => p.id !== pane.id) } : { ...t, editorPanes: t.editorPanes.filter((p) => p.id !== pane.id) };
        } else {
          const activeFileId = files.some((f) => f.id === pane.activeFileId) ? pane.activeFileId : files[0].id;
          t = { ...t, editorPanes: t.editorPanes.map((p) => (p.id === pane.id ? { ...p, files, activeFileId } : p)) };
        }
      }
      return t;
    });
    if (!changed) return;
    const dirty = new Set(get().dirtyFileIds);
    for (const id of removed) dirty.delete(id);
    set({ tabs: next, dirtyFileIds: dirty });
  }

  // ---- terminals ------------------------------------------------------------------

  const dockOf = (folder: string) => get().docks.find((d) => samePath(d.projectPath, folder)) ?? null;
  const projectDock = () => dockOf(get().projectCwd);

  function replaceDock(folder: string, next: TerminalDock | null, focus?: boolean): void {
    const docks = get().docks;
    const index = docks.findIndex((d) => samePath(d.projectPath, folder));
    const list = next ? (index < 0 ? [...docks, next] : docks.map((d, i) => (i === index ? next : d))) : docks.filter((_, i) => i !== index);
    const patch: Partial<WorkspaceState> = { docks: list };
    if (focus !== undefined) patch.dockFocused = focus;
    set(patch);
    if (next?.open) requestTerminalStart(next.pane.activeFileId);
  }

  /** Opens a terminal of the folder in the project's dock; false unless the project is local. */
  function openDockTerminal(folder: string = get().projectCwd): boolean {
    const project = get().projectCwd;
    if (!isLocalProject(project)) return false;
    const dock = projectDock();
    const entry = terminalEntry(folder, uniqueTerminalTitle(dock?.pane.files ?? [], folder), project);
    const next = dock
      ? addDockTerminal(dock, entry)
      : createTerminalDock(project, { files: [entry], activeFileId: entry.id }, get().lastDockSide ?? "bottom", defaultDockSize(get().lastDockSide ?? "bottom"), currentWindowSize());
    replaceDock(project, next, true);
    return true;
  }

  function newTerminal(folder: string = newTerminalFolder()): boolean {
    if (!isLocalProject(get().projectCwd) || !isLocalProject(folder)) return false;
    return openDockTerminal(folder);
  }

  function terminalForSession(sessionId: string): boolean {
    const s = get().sessions.find((x) => x.id === sessionId);
    if (!s || s.worktreeRemoved) return false;
    return newTerminal(s.worktreeCwd || s.cwd);
  }

  function toggleProjectTerminal(): void {
    if (!isLocalProject(get().projectCwd)) return;
    const dock = projectDock();
    if (!dock) {
      openDockTerminal(newTerminalFolder());
      return;
    }
    const open = !dock.open;
    replaceDock(dock.projectPath, setDockOpen(dock, open), open);
  }

  function showProjectTerminal(): void {
    const dock = projectDock();
    if (dock && dock.pane.files.length) {
      replaceDock(dock.projectPath, setDockOpen(dock, true), true);
      return;
    }
    newTerminal();
  }

  function toggleChatTerminal(sessionId: string): void {
    const s = get().sessions.find((x) => x.id === sessionId);
    if (!s || !isLocalProject(get().projectCwd)) return;
    if (projectDock()) toggleProjectTerminal();
    else openDockTerminal(s.worktreeCwd && !s.worktreeRemoved ? s.worktreeCwd : s.cwd);
  }

  const withDock = (run: (dock: TerminalDock) => void) => {
    const dock = projectDock();
    if (dock) run(dock);
  };

  const dock = {
    hide: () => withDock((d) => replaceDock(d.projectPath, setDockOpen(d, false), false)),
    setSide: (side: DockSide) =>
      withDock((d) => {
        replaceDock(d.projectPath, setDockSide(d, side, currentWindowSize()));
        set({ lastDockSide: side });
      }),
    setSize: (size: number) => withDock((d) => replaceDock(d.projectPath, setDockSize(d, size, currentWindowSize()))),
    select: (id: string) => withDock((d) => replaceDock(d.projectPath, selectDockTerminal(d, id), true)),
    add: () => {
      openDockTerminal(newTerminalFolder());
    },
    async close(id: string): Promise<void> {
      const d = projectDock();
      const entry = d?.pane.files.find((f) => f.id === id);
      if (!d || !entry || !(await closeTerminalSessions([entry]))) return;
      const now = dockOf(d.projectPath);
      if (now) replaceDock(now.projectPath, closeDockTerminal(now, id), get().dockFocused);
    },
    async closeOthers(keepId: string): Promise<void> {
      const d = projectDock();
      if (!d) return;
      const others = d.pane.files.filter((f) => f.id !== keepId);
      if (others.length === 0 || !(await closeTerminalSessions(others))) return;
      const now = dockOf(d.projectPath);
      if (now) replaceDock(now.projectPath, closeOtherDockTerminals(now, keepId));
    },
    reorder: (from: number, to: number) => withDock((d) => replaceDock(d.projectPath, reorderDockTerminals(d, from, to))),
    meta(id: string, meta: TerminalMeta): void {
      const s = get();
      const docks = updateDockTerminalMeta(s.docks, id, meta);
      let changed = false;
      const list = s.tabs.map((t) => {
        const n = updateTerminalEntry(t, id, meta);
        if (n !== t) changed = true;
        return n;
      });
      set({ docks: docks as TerminalDock[], ...(changed ? { tabs: list } : {}) });
    },
    focus: () => set({ dockFocused: true }),
  };

  return {
    currentFolder,
    gitFolder,
    newTerminalFolder,
    selectProject,
    openProjects,
    openProjectPaths,
    removeProject,
    restoreProject,
    moveProject,
    openFile,
    openDiff,
    openAllChanges,
    openCommit,
    openPlan,
    openTask,
    followFileMove,
    followFileDelete,
    openDockTerminal,
    newTerminal,
    terminalForSession,
    toggleProjectTerminal,
    showProjectTerminal,
    toggleChatTerminal,
    dock,
  };
}
