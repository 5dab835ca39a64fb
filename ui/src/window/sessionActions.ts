// The root's actions on sessions: loading a stored session into the window,
// opening it (an existing pane, a swap into the focused pane, a blank chat's
// place or a new tab), creating sessions for a project or a folder,
// renaming, pinning, linking work items, archiving, deleting and moving a
// session to another folder. Every action reads the latest state and writes
// through the store; marks that guard a removal are always cleared.

import { dispatchBind, dispatchStop, harnessAdapterLive } from "../harness/client";
import { showDialog, type DialogOptions } from "../lib/dialog";
import { confirmTerminalClose } from "../terminal";
import { isProjectFolder, isRemotePath, samePath } from "../lib/paths";
import { touchProject } from "../projects";
import {
  isOrvoSession,
  setSessionArchived,
  setSessionLinkedWorkItem,
  setSessionPinned,
  type LinkedWorkItem,
} from "../sessionStore";
import { dropUnshown, stopTerminal, terminalsOf, type WorkspaceActions } from "./actions";
import {
  allEntries,
  createSessionTab,
  leafIds,
  replaceLeafId,
  splitLeaf,
  swapSessionIntoTab,
  tabProjectFolder,
  type WorkspaceTab,
  isBlankSession,
  newSession,
  type RuntimeMode,
  type Session,
  type WorkspaceState,
  type WorkspaceStore,
  SESSION_LIST_EVENT,
  ORCHESTRATION_AGENT_SELECTED,
  sessionInUseCheck,
  sessionOpeningBehavior,
  type OpeningBehavior,
  type SessionListChange,
} from "../workspace";
import { createConversationRemover, type RemovalChange, type RemovalMode, type RemovalPlan } from "./removal";
import { keepCheckpoint } from "../git/index";
import { providerSessions } from "../providerSessions";
import { forgetRemoteControl } from "./nativeConversations";
import { remoteSessionActions } from "../turns";
import { ignore, loadSession as loadStoredSession, repairOpenedSession, writeSession } from "./services";

export const LINK_FAILED = "Could not update this conversation's GitHub link.";
export const SESSION_UNAVAILABLE = "This conversation is no longer available.";
export const PROVIDER_LINK_KEPT = "The conversation was deleted, but its link to the provider conversation could not be cleared.";
export const deleteSelectedQuestion = (n: number) => `Delete ${n} selected conversations? This can’t be undone.`;

export interface OpenOptions {
  pin?: boolean;
  newTab?: boolean;
  altKey?: boolean;
  /** Leaves the views over the tabs open (the Session Manager shows the tab in its pane). */
  keepSurfaces?: boolean;
}

/** What the actions ask of the rest of the program; tests and features may replace parts. */
export interface SessionActionHooks {
  dialog(options: DialogOptions): Promise<boolean>;
  /** Whether a session holds unsent work (the composer adds its drafts and pending input). */
  isInUse(s: Session): boolean;
  /** The sidebar's lists follow a change. */
  listChanged(change: SessionListChange): void;
  /** Closes the surfaces over the panes (settings, palette and the like). */
  closeSurfaces(): void;
}

const baseInUse = (s: Session) => !!(s.busy || s.worktreePreparing || s.backgroundTasks?.length || s.queuedMessages?.length || s.blocks.some((b) => b.draft));

export const defaultSessionHooks: SessionActionHooks = {
  dialog: showDialog,
  isInUse: (s) => {
    const inUseCheck = sessionInUseCheck();
    return inUseCheck ? inUseCheck(s) : baseInUse(s);
  },
  listChanged(change) {
    if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(SESSION_LIST_EVENT, { detail: change }));
  },
  closeSurfaces() {},
};

export type SessionActions = ReturnType<typeof createSessionActions>;

export function createSessionActions(store: WorkspaceStore, tabs: WorkspaceActions, hooks: SessionActionHooks = defaultSessionHooks) {
  const get = () => store.get();
  const set = (patch: Partial<WorkspaceState>) => store.set(patch);
  const live = (id: string) => get().sessions.find((s) => s.id === id) ?? null;
  const askComposer = () => set({ composerFocusToken: get().composerFocusToken + 1 });
  const activeTab = (): WorkspaceTab | null => get().tabs.find((t) => t.id === get().activeTabId) ?? get().tabs[0] ?? null;
  const behavior = (): OpeningBehavior => sessionOpeningBehavior.load();

  const cache = new Map<string, Session>();
  const loading = new Map<string, Promise<Session | null>>();
  const generation = new Map<string, number>();
  const removing = new Set<string>();
  let prefetching = false;

  const gen = (id: string) => generation.get(id) ?? 0;
  const bump = (id: string) => generation.set(id, gen(id) + 1);

  function fetchStored(id: string): Promise<Session | null> {
    const cached = cache.get(id);
    if (cached) return Promise.resolve(cached);
    let request = loading.get(id);
    if (!request) {
      request = loadStoredSession(id).finally(() => loading.delete(id));
      loading.set(id, request);
    }
    return request;
  }

  function adopt(s: Session): Session {
    const already = live(s.id);
    if (already) return already;
    if (!s.worktreeRemoved && s.providerSessionId && harnessAdapterLive(s.harness)) {
      try {
        dispatchBind(s.harness, s.id, s.providerSessionId, s.worktreeCwd || s.cwd, s.providerAccountId, s.blocks);
      } catch {
        // A binding that fails leaves the session to start a new conversation.
      }
    }
    set({ sessions: [...get().sessions, s] });
    // The loader's repairs reach the window's copy once it is on screen.
    ignore(repairOpenedSession(s, (next) => store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === s.id ? next(x) : x)) }))));
    return s;
  }

  /** The live session, or the stored one added to the window; null when it cannot be had. */
  async function loadSession(id: string): Promise<Session | null> {
    const now = live(id);
    if (now) return now;
    const started = gen(id);
    const stored = await fetchStored(id);
    if (!stored || gen(id) !== started || removing.has(id)) {
      cache.delete(id);
      hooks.listChanged({ kind: "reload", cwd: get().projectCwd });
      return null;
    }
    cache.delete(id);
    return adopt(stored);
  }

  /** Fills the load cache ahead of an open (one prefetch at a time). */
  async function prefetchSession(id: string): Promise<void> {
    if (live(id) || cache.has(id) || loading.has(id) || removing.has(id) || prefetching) return;
    prefetching = true;
    try {
      const started = gen(id);
      const s = await fetchStored(id);
      if (s && gen(id) === started && !removing.has(id)) cache.set(id, s);
    } finally {
      prefetching = false;
    }
  }

  function adoptProjectFolder(s: Session): void {
    if (isProjectFolder(s.cwd) && !samePath(s.cwd, get().projectCwd)) set({ projectCwd: s.cwd });
  }

  /** True when a tab shows the session; that tab is now active with it focused. */
  function focusShownSession(id: string): boolean {
    if (!live(id)) return false;
    const tab = get().tabs.find((t) => leafIds(t.layout).includes(id));
    if (!tab) return false;
    cache.delete(id);
    tabs.activateTab(tab.id, id);
    return true;
  }

  /** True when a blank chat of the active tab gave its place to the session. */
  function replaceBlankChat(session: Session): boolean {
    const tab = activeTab();
    if (!tab) return false;
    const ids = leafIds(tab.layout);
    const byId = new Map(get().sessions.map((s) => [s.id, s] as const));
    const focused = byId.get(tab.focusedId);
    const blank =
      focused && ids.includes(focused.id) && isBlankSession(focused) && focused.id !== session.id
        ? focused
        : ids.map((id) => byId.get(id)).find((s): s is Session => !!s && s.id !== session.id && isBlankSession(s));
    if (!blank) return false;
    const next: WorkspaceTab = { ...tab, layout: replaceLeafId(tab.layout, blank.id, session.id), focusedId: session.id, diffFocused: false };
    const list = get().tabs.map((t) => (t.id === tab.id ? next : t));
    const sessions = get().sessions.filter((s) => s.id !== blank.id);
    set({ tabs: list, sessions: sessions.some((s) => s.id === session.id) ? sessions : [...sessions, session], activeTabId: tab.id, dockFocused: false });
    adoptProjectFolder(session);
    askComposer();
    return true;
  }

  function insertTab(tab: WorkspaceTab, activate: boolean): void {
    const active = activeTab();
    const list = [...get().tabs];
    const at = active ? list.findIndex((t) => t.id === active.id) + 1 : list.length;
    const placed = active?.groupId && groupFits(active, tab) ? { ...tab, groupId: active.groupId } : tab;
    list.splice(at, 0, placed);
    set(activate ? { tabs: list, activeTabId: placed.id, dockFocused: false } : { tabs: list });
  }

  /** A new tab joins the active tab's group only when both are of one project. */
  function groupFits(anchor: WorkspaceTab, tab: WorkspaceTab): boolean {
    const a = tabProjectFolder(anchor, get().sessions);
    const b = tabProjectFolder(tab, get().sessions);
    return !a || !b || samePath(a, b);
  }

  function reusable(): Session | null {
    const tab = activeTab();
    if (!tab || tab.diffFocused) return null;
    const s = live(tab.focusedId);
    return s && leafIds(tab.layout).includes(s.id) && !hooks.isInUse(s) ? s : null;
  }

  function swapInto(session: Session): boolean {
    const tab = activeTab();
    const current = reusable();
    if (!tab || !current) return false;
    const list = swapSessionIntoTab(get().tabs, tab.id, current.id, session.id);
    if (!list) return false;
    const sessions = get().sessions.some((s) => s.id === session.id) ? get().sessions : [...get().sessions, session];
    void writeSession(current).catch(() => false);
    set({ tabs: list, sessions: dropUnshown(sessions, list), activeTabId: tab.id, dockFocused: false });
    adoptProjectFolder(session);
    askComposer();
    return true;
  }

  async function openSession(id: string, options: OpenOptions = {}): Promise<void> {
    let s = await loadSession(id);
    if (!s || s.inboxAsk) return;
    if (isOrvoSession(s.id)) return;
    const leadId = typeof s.orchestrationLeadId === "string" ? s.orchestrationLeadId : null;
    if (leadId && leadId !== s.id) {
      const lead = await loadSession(leadId);
      if (!lead) return;
      window.dispatchEvent(new CustomEvent(ORCHESTRATION_AGENT_SELECTED, { detail: { leadId, sessionId: s.id } }));
      s = lead;
    }
    if (!options.keepSurfaces) hooks.closeSurfaces();
    adoptProjectFolder(s);
    if (focusShownSession(s.id)) return;
    const newTab = options.pin || options.newTab || behavior() === "new" || (behavior() === "both" && options.altKey);
    if (!newTab && swapInto(s)) return;
    if (replaceBlankChat(s)) return;
    insertTab(createSessionTab(s.id), true);
    askComposer();
  }

  /** Opens the session after making its folder the project. */
  async function openSessionInProject(id: string): Promise<void> {
    hooks.closeSurfaces();
    const s = await loadSession(id);
    if (!s) throw new Error(SESSION_UNAVAILABLE);
    if (isProjectFolder(s.cwd)) {
      set({ projectCwd: s.cwd });
      touchProject(s.cwd);
    }
    await openSession(s.id);
  }

  /** A new chat for a project, from the rail or a project's "new chat"; the new session's id. */
  function newSessionForProject(folder: string, options: { newTab?: boolean } = {}): string {
    hooks.closeSurfaces();
    const focused = (() => {
      const tab = activeTab();
      return tab ? live(tab.focusedId) : null;
    })();
    const session = newSession({ cwd: folder, runtimeMode: focused?.runtimeMode, harness: focused?.harness, model: focused?.model, modelSettings: focused?.modelSettings });
    if (!options.newTab && behavior() !== "new") {
      const current = reusable();
      if (current && !isRemotePath(current.cwd) && swapInto(session)) {
        set({ projectCwd: folder });
        return session.id;
      }
    }
    set({ sessions: [...get().sessions, session] });
    insertTab(createSessionTab(session.id), true);
    if (isProjectFolder(folder)) set({ projectCwd: folder });
    askComposer();
    return session.id;
  }

  /**
   * Adds a session made from another one (a fork, a handoff, a second
   * opinion) and shows it focused: split to the right of `besideId` in the tab
   * that shows that session, else (or without `besideId`) in a new tab.
   */
  function showNewSession(session: Session, besideId?: string): void {
    hooks.closeSurfaces();
    set({ sessions: [...get().sessions, session] });
    const tab = besideId ? get().tabs.find((t) => leafIds(t.layout).includes(besideId)) : undefined;
    if (tab && besideId) {
      const next = { ...tab, layout: splitLeaf(tab.layout, besideId, "right", session.id), focusedId: session.id, diffFocused: false };
      set({ tabs: get().tabs.map((t) => (t.id === tab.id ? next : t)), activeTabId: tab.id, dockFocused: false });
    } else insertTab(createSessionTab(session.id), true);
    askComposer();
  }

  function addSessionTab(session: Session, show: boolean): void {
    if (show) hooks.closeSurfaces();
    set({ sessions: [...get().sessions, session] });
    insertTab(createSessionTab(session.id), show);
  }

  /** A new session working in another copy of a folder; its tab is placed but not shown. */
  function newSessionInFolder(folder: string, workingCopy: string, branch?: string): string {
    const like = activeTab() ? live(activeTab()!.focusedId) : null;
    const session = newSession({ cwd: folder, harness: like?.harness, model: like?.model, runtimeMode: like?.runtimeMode, modelSettings: like?.modelSettings });
    if (workingCopy && !samePath(workingCopy, folder)) {
      session.worktreeCwd = workingCopy;
      if (branch) session.branch = branch;
    }
    set({ sessions: [...get().sessions, session] });
    const tab = createSessionTab(session.id);
    insertTab(tab, false);
    return tab.id;
  }

  async function renameSession(id: string, title: string): Promise<void> {
    const next = title.trim();
    if (next === "") return;
    cache.delete(id);
    const s = live(id);
    if (s) {
      const renamed = { ...s, title: next };
      set({ sessions: get().sessions.map((x) => (x.id === id ? renamed : x)) });
      await writeSession(renamed).catch(() => false);
    } else {
      const stored = await loadStoredSession(id);
      if (stored) await writeSession({ ...stored, title: next }).catch(() => false);
    }
    hooks.listChanged({ kind: "update", sessionId: id, patch: { title: next } });
    hooks.listChanged({ kind: "reload", cwd: get().projectCwd });
  }

  async function pinSessions(ids: readonly string[], pinned: boolean): Promise<void> {
    for (const id of ids) {
      const s = live(id);
      if (s) await writeSession(s).catch(() => false);
      await setSessionPinned(id, pinned).catch(() => undefined);
      hooks.listChanged({ kind: "update", sessionId: id, patch: { pinned } });
    }
  }

  const pinSession = (id: string, pinned: boolean) => pinSessions([id], pinned);

  async function linkWorkItem(id: string, item: LinkedWorkItem | null): Promise<void> {
    const before = live(id)?.linkedWorkItem as LinkedWorkItem | undefined;
    const apply = (value: LinkedWorkItem | null | undefined) =>
      store.set((st) => ({
        sessions: st.sessions.map((s) => {
          if (s.id !== id) return s;
          const next = { ...s };
          if (value) next.linkedWorkItem = value;
          else delete next.linkedWorkItem;
          return next;
        }),
      }));
    apply(item);
    hooks.listChanged({ kind: "update", sessionId: id, patch: { linkedWorkItem: item ?? null } });
    try {
      await setSessionLinkedWorkItem(id, item);
    } catch (error) {
      apply(before);
      hooks.listChanged({ kind: "reload", cwd: get().projectCwd });
      await hooks.dialog({ message: `${LINK_FAILED}\n\n${errorText(error)}`, kind: "error" });
    }
  }

  function isRemoving(id: string): boolean {
    return removing.has(id);
  }

  /** Replaces the window's tabs and sessions with a removal's plan; terminals that disappear stop. */
  function applyRemovalPlan(plan: RemovalPlan): void {
    const before = get();
    const kept = new Set(plan.tabs.flatMap(allEntries).map((e) => e.id));
    const gone = before.tabs.flatMap(allEntries).filter((e) => !kept.has(e.id));
    for (const e of terminalsOf(gone)) stopTerminal(e.id);
    const dirty = new Set(before.dirtyFileIds);
    for (const e of gone) dirty.delete(e.id);
    const activeChanged = plan.activeTabId !== before.activeTabId;
    set({
      tabs: plan.tabs,
      sessions: plan.sessions,
      activeTabId: plan.activeTabId,
      dirtyFileIds: dirty.size === before.dirtyFileIds.size ? before.dirtyFileIds : dirty,
    });
    if (activeChanged || live(activeTab()?.focusedId ?? "")) askComposer();
  }

  function applyRemoval(change: RemovalChange): void {
    if (change.type === "stopped") {
      store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === change.session.id ? change.session : x)) }));
    } else if (change.type === "orchestrationReleased") {
      const release = (x: Session): Session => {
        if (x.orchestrationLeadId !== change.leadId) return x;
        const next = { ...x };
        delete next.orchestrationLeadId;
        return next;
      };
      store.set((st) => ({ sessions: st.sessions.map(release) }));
      for (const [key, x] of cache) cache.set(key, release(x));
    } else {
      applyRemovalPlan(change.removal);
      const sid = change.session?.id;
      if (!sid) return;
      if (change.mode === "archive") hooks.listChanged({ kind: "update", sessionId: sid, patch: { archived: true } });
      else hooks.listChanged({ kind: "remove", sessionId: sid });
    }
  }

  /** Before tabs close: their unsaved files, then their running terminals. */
  async function confirmClosing(closed: readonly WorkspaceTab[], mode: RemovalMode): Promise<boolean> {
    const entries = closed.flatMap(allEntries);
    if (entries.some((e) => get().dirtyFileIds.has(e.id))) {
      const ok = await hooks.dialog({ message: `${mode === "archive" ? "Archive" : "Delete"} this conversation with unsaved files?`, kind: "warning", confirmLabel: mode === "archive" ? "Archive" : "Delete" });
      if (!ok) return false;
    }
    const terminals = terminalsOf(entries);
    return terminals.length === 0 || confirmTerminalClose(terminals);
  }

  async function removeSession(id: string, mode: RemovalMode, _confirmed = false, origin: "ui" | "cli" = "ui"): Promise<boolean> {
    if (removing.has(id)) return false;
    removing.add(id);
    bump(id);
    cache.delete(id);
    const s = live(id);
    try {
      const remover = createConversationRemover({
        mode,
        preserveOpenFiles: origin === "cli",
        replacement: { harness: s?.harness, cwd: s?.cwd || get().projectCwd, model: s?.model, runtimeMode: s?.runtimeMode, modelSettings: s?.modelSettings },
        workspace: {
          snapshot: () => {
            const st = get();
            return { tabs: st.tabs, sessions: st.sessions, activeTabId: st.activeTabId, dirtyFileIds: st.dirtyFileIds };
          },
          apply: applyRemoval,
        },
        confirm: (closed, m) => (origin === "cli" ? Promise.resolve(true) : confirmClosing(closed, m)),
        stop: async (sid) => {
          const x = live(sid);
          if (x?.busy) await dispatchStop(x.harness, sid);
        },
      });
      // A session on another machine is deleted on its host first; the pane closes only once the host did.
      const onHost = mode === "delete" && s ? remoteSessionActions().deleteSession(s) : undefined;
      if (onHost !== undefined && !(await onHost)) return false;
      if (!(await remover.remove(id))) return false;
      if (mode === "delete") {
        forgetRemoteControl(s?.harness ?? "claude", id);
        try {
          await providerSessions.unbind(id);
        } catch (error) {
          await hooks.dialog({ message: `${PROVIDER_LINK_KEPT}\n\n${errorText(error)}`, kind: "warning" });
        }
      }
      return true;
    } catch (error) {
      if (origin === "cli") throw error;
      await hooks.dialog({ message: `Could not ${mode} this conversation.\n\n${errorText(error)}`, kind: "error" });
      return false;
    } finally {
      removing.delete(id);
    }
  }

  async function archiveSession(id: string, archived = true): Promise<boolean> {
    if (archived) return removeSession(id, "archive", true);
    try {
      await setSessionArchived(id, false);
      hooks.listChanged({ kind: "update", sessionId: id, patch: { archived: false } });
      hooks.listChanged({ kind: "reload", cwd: get().projectCwd });
      return true;
    } catch (error) {
      await hooks.dialog({ message: `Could not unarchive this conversation.\n\n${errorText(error)}`, kind: "error" });
      return false;
    }
  }

  async function archiveSessions(ids: readonly string[]): Promise<void> {
    for (const id of ids) if (!(await removeSession(id, "archive", true))) return;
  }

  async function deleteSessions(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    const ok = await hooks.dialog({ message: deleteSelectedQuestion(ids.length), kind: "warning", confirmLabel: "Delete" });
    if (!ok) return;
    for (const id of ids) if (!(await removeSession(id, "delete", true))) return;
  }

  /** Moves a session to another folder: a used session continues as a new one there. */
  function changeSessionFolder(id: string, folder: string): void {
    const s = live(id);
    if (!s) return;
    if (isProjectFolder(s.cwd) && !samePath(s.cwd, folder) && !isBlankSession(s)) {
      set({ projectCwd: folder });
      touchProject(folder);
      const like = newSession({ harness: s.harness, model: s.model, runtimeMode: s.runtimeMode, modelSettings: s.modelSettings, cwd: folder });
      set({ sessions: [...get().sessions, like] });
      insertTab(createSessionTab(like.id), true);
      askComposer();
      return;
    }
    if (isProjectFolder(folder)) {
      set({ projectCwd: folder });
      touchProject(folder);
    }
    // The old folder's recorded changes stay as they are.
    const oldFolder = s.worktreeCwd || s.cwd;
    if (oldFolder && oldFolder !== "~" && !samePath(oldFolder, folder)) void keepCheckpoint(id, oldFolder).catch(() => undefined);
    const moved: Session = { ...s, cwd: folder };
    delete moved.branch;
    delete moved.worktreeCwd;
    delete moved.worktreeRemoved;
    delete moved.workspaceMode;
    delete moved.worktreeBase;
    const list = get().tabs.map((t) => {
      if (!t.groupId || t.focusedId !== id || !leafIds(t.layout).includes(id)) return t;
      const group = get().tabs.filter((x) => x.groupId === t.groupId && x.id !== t.id).map((x) => tabProjectFolder(x, get().sessions)).find(Boolean);
      if (!group || samePath(group, folder)) return t;
      const { groupId: _group, ...rest } = t;
      return rest as WorkspaceTab;
    });
    set({ sessions: get().sessions.map((x) => (x.id === id ? moved : x)), tabs: list });
  }

  function changeRuntimeMode(id: string, runtimeMode: RuntimeMode): void {
    store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === id && s.runtimeMode !== runtimeMode ? { ...s, runtimeMode } : s)) }));
  }

  function changeModelSettings(id: string, modelSettings: Record<string, string>): void {
    store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === id ? { ...s, modelSettings: { ...modelSettings } } : s)) }));
  }

  return {
    loadSession,
    prefetchSession,
    openSession,
    openSessionInProject,
    focusShownSession,
    replaceBlankChat,
    newSessionForProject,
    newSessionInFolder,
    showNewSession,
    addSessionTab,
    renameSession,
    pinSession,
    pinSessions,
    linkWorkItem,
    removeSession,
    isRemoving,
    archiveSession,
    archiveSessions,
    deleteSessions,
    changeSessionFolder,
    changeRuntimeMode,
    changeModelSettings,
  };
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
