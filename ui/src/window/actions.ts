// The root's actions on tabs, panes and entries. Each reads the latest state
// from the store, applies the pure model and writes the result back; closing
// never passes a refused confirmation, and ids that no longer exist do nothing.

import { showDialog } from "../lib/dialog";
import { isProjectFolder, samePath } from "../lib/paths";
import { confirmTerminalClose, disposeTerminal, forgetTerminal, type TerminalEntry } from "../terminal";
import {
  allEntries,
  closeLeaf,
  closePanesOfKind,
  createSessionTab,
  decideTabClose,
  findPane,
  focusedFolder,
  leafIds,
  mergeTabInto,
  moveLeaf,
  moveLeafToNewTab,
  moveSessionToPane,
  neighborLeaf,
  openEntryInTab,
  pinEntry,
  resetTabToSession,
  resizeSplit,
  sessionLeafIds,
  splitLeaf,
  tabWorkingFolder,
  withPanes,
  type Direction,
  type Edge,
  type PaneFile,
  type Place,
  type WorkspaceTab,
} from "../workspace";
import { isOrvoSession } from "../sessionStore";
import { ignore, writeSession } from "./services";
import { isBlankSession, newSession, type Session } from "../workspace";
import type { WorkspaceState, WorkspaceStore } from "../workspace";
import { cycledItem, isSpecialTabId, itemAt } from "../workspace";

/** The strip as the window shows it: its item ids in order, the active one, selecting and closing one. */
export interface StripBinding {
  ids(): readonly string[];
  activeId(): string;
  select(id: string): void;
  close(id: string): void;
  /** Close others and close all of the strip's items; null leaves them to the tabs. */
  closeOthers?(): Promise<unknown> | null;
  closeAll?(): Promise<boolean> | null;
}

export const CLOSE_TAB_UNSAVED = "Close this tab with unsaved files?";
export const CLOSE_TABS_UNSAVED = "Close these tabs with unsaved files?";
export const CLOSE_ALL_TABS_UNSAVED = "Close all tabs with unsaved files?";
export const CLOSE_ALL_FILES_UNSAVED = "Close all open files with unsaved changes?";
export const CLOSE_CONVERSATION_UNSAVED = "Close this conversation with unsaved files?";
export const CLOSE_OTHERS_UNSAVED = "Close other tabs with unsaved files?";

const confirmUnsaved = (message: string, confirmLabel = "Close") => showDialog({ message, kind: "warning", confirmLabel });

function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

export function terminalsOf(entries: PaneFile[]): (PaneFile & TerminalEntry)[] {
  return entries.filter((e): e is PaneFile & TerminalEntry => e.terminal === true);
}

/** Ends a terminal's stream and forgets its entry. */
export function stopTerminal(id: string): void {
  forgetTerminal(id);
  ignore(disposeTerminal(id));
}

export type WorkspaceActions = ReturnType<typeof createWorkspaceActions>;

export interface WorkspaceActionHooks {
  /** Closes the full-window views (search, the whiteboard ...) so that a new chat shows. */
  closeSurfaces(): void;
  /** Closes the orvo view, so that the files left in the active tab show. */
  closeOrvoView?(): void;
}

export function createWorkspaceActions(store: WorkspaceStore, hooks: WorkspaceActionHooks = { closeSurfaces() {} }) {
  const get = () => store.get();
  const set = (patch: Partial<WorkspaceState>) => store.set(patch);
  const askComposer = () => set({ composerFocusToken: get().composerFocusToken + 1 });
  const isSession = (id: string) => get().sessions.some((s) => s.id === id);
  const tabById = (id: string) => get().tabs.find((t) => t.id === id) ?? null;
  const activeTab = (): WorkspaceTab | null => tabById(get().activeTabId) ?? get().tabs[0] ?? null;
  const replaceTab = (tab: WorkspaceTab) => set({ tabs: get().tabs.map((t) => (t.id === tab.id ? tab : t)) });
  const worktreeOf = (tab: WorkspaceTab) => tabWorkingFolder(tab, get().sessions);
  const persistNow = (id: string) => {
    const s = get().sessions.find((x) => x.id === id);
    if (s) ignore(writeSession(s));
  };
  const dropDirty = (entries: PaneFile[]) => {
    const dirty = get().dirtyFileIds;
    if (!entries.some((e) => dirty.has(e.id))) return;
    const next = new Set(dirty);
    for (const e of entries) next.delete(e.id);
    set({ dirtyFileIds: next });
  };
  const hasDirty = (entries: PaneFile[]) => entries.some((e) => get().dirtyFileIds.has(e.id));

  /** A new session like the window's first one: same harness, model, mode and settings. */
  const sessionLike = (cwd: string): Session => {
    const first = get().sessions[0];
    return newSession({
      harness: first?.harness ?? "claude",
      model: first?.model,
      runtimeMode: first?.runtimeMode,
      modelSettings: first?.modelSettings,
      cwd,
    });
  };

  const focusedSessionOf = (tab: WorkspaceTab | null): Session | null => {
    if (!tab) return null;
    const sessions = get().sessions;
    return sessions.find((s) => s.id === tab.focusedId) ?? sessions.find((s) => leafIds(tab.layout).includes(s.id)) ?? null;
  };

  function activateTab(tabId: string, focusId?: string): void {
    const tab = tabById(tabId);
    if (!tab) return;
    const ids = leafIds(tab.layout);
    const target = focusId && ids.includes(focusId) ? focusId : tab.focusedId;
    const next = target !== tab.focusedId ? { ...tab, focusedId: target, diffFocused: false } : tab;
    const patch: Partial<WorkspaceState> = { activeTabId: tabId, dockFocused: false };
    if (next !== tab) patch.tabs = get().tabs.map((t) => (t.id === tabId ? next : t));
    const folder = focusedFolder(next, get().sessions);
    if (folder && isProjectFolder(folder) && !samePath(folder, get().projectCwd)) patch.projectCwd = folder;
    set(patch);
    if (isSession(target)) askComposer();
  }

  // The strip the window shows (the project's tabs, and in the inset layout
  // its app-view and orvo tabs too); cycling and index keys move through it.
  let strip: StripBinding | null = null;
  function bindStrip(binding: StripBinding | null): () => void {
    strip = binding;
    return () => {
      if (strip === binding) strip = null;
    };
  }

  function cycleTab(step: 1 | -1): void {
    if (strip) {
      const id = cycledItem(strip.ids(), strip.activeId(), step);
      if (id) strip.select(id);
      return;
    }
    const tabs = get().tabs;
    if (tabs.length === 0) return;
    const index = tabs.findIndex((t) => t.id === get().activeTabId);
    activateTab(tabs[(index + step + tabs.length) % tabs.length].id);
  }

  /** Closes the active strip item when it is an app-view or orvo tab (inset layout); answers whether it was. */
  function closeActiveStripView(): boolean {
    const id = strip?.activeId();
    if (!strip || !id || !isSpecialTabId(id)) return false;
    strip.close(id);
    return true;
  }

  /** Selects the strip's item at an index (-1: the last). */
  function activateTabAt(index: number): void {
    const ids = strip ? strip.ids() : get().tabs.map((t) => t.id);
    const id = itemAt(ids, index);
    if (!id) return;
    if (strip) strip.select(id);
    else activateTab(id);
  }

  function visit(direction: "back" | "forward"): void {
    const h = get().visits;
    const list = direction === "back" ? h.back : h.forward;
    const target = direction === "back" ? list[list.length - 1] : list[0];
    if (!target || !tabById(target)) return;
    const visits =
      direction === "back"
        ? { back: h.back.slice(0, -1), forward: [h.current, ...h.forward], current: target }
        : { back: [...h.back, h.current], forward: h.forward.slice(1), current: target };
    store.set({ visits, activeTabId: target });
    const tab = tabById(target);
    if (tab && isSession(tab.focusedId)) askComposer();
  }

  function newSessionTab(): void {
    hooks.closeSurfaces();
    const active = activeTab();
    const focused = focusedSessionOf(active) ?? get().sessions[0];
    const folder = get().projectCwd;
    const session = newSession({ cwd: folder, runtimeMode: focused?.runtimeMode, harness: focused?.harness, model: focused?.model });
    const tab = createSessionTab(session.id);
    if (active?.groupId) tab.groupId = active.groupId;
    const tabs = [...get().tabs];
    const at = active ? tabs.findIndex((t) => t.id === active.id) + 1 : tabs.length;
    tabs.splice(at, 0, tab);
    set({ sessions: [...get().sessions, session], tabs, activeTabId: tab.id, dockFocused: false });
    askComposer();
  }

  function splitFocused(dir: "right" | "down"): void {
    const tab = activeTab();
    if (!tab) return;
    const from = focusedSessionOf(tab);
    const session = newSession({ cwd: from?.cwd ?? get().projectCwd, runtimeMode: from?.runtimeMode, harness: from?.harness, model: from?.model });
    const anchor = leafIds(tab.layout).includes(tab.focusedId) ? tab.focusedId : leafIds(tab.layout)[0];
    const next = { ...tab, layout: splitLeaf(tab.layout, anchor, dir, session.id), focusedId: session.id, diffFocused: false };
    set({ sessions: [...get().sessions, session], tabs: get().tabs.map((t) => (t.id === tab.id ? next : t)) });
    askComposer();
  }

  /** The tab shown after this one: its strip neighbour after it, else before it. */
  async function closeTab(tabId: string, confirmedTerminals: ReadonlySet<string> = new Set()): Promise<void> {
    const tab = tabById(tabId);
    if (!tab) return;
    const decision = decideTabClose(get().tabs, get().sessions, tabId, "project", worktreeOf);
    if (decision.action === "keep") return;
    const entries = allEntries(tab);
    if (hasDirty(entries) && !(await confirmUnsaved(CLOSE_TAB_UNSAVED))) return;
    const terminals = terminalsOf(entries).filter((e) => !confirmedTerminals.has(e.id));
    if (terminals.length && !(await confirmTerminalClose(terminals))) return;
    if (!tabById(tabId)) return;
    for (const e of terminalsOf(entries)) stopTerminal(e.id);
    for (const id of sessionLeafIds(tab)) persistNow(id);
    dropDirty(entries);
    const wasActive = get().activeTabId === tabId;
    const tabs = get().tabs.filter((t) => t.id !== tabId);
    set({ tabs, sessions: dropUnshown(get().sessions, tabs) });
    if (wasActive) activateTab(decision.nextTabId);
  }

  async function closeTabs(ids: string[], nextId: string | null): Promise<void> {
    const closing = get().tabs.filter((t) => ids.includes(t.id));
    if (closing.length === 0) return;
    const entries = closing.flatMap(allEntries);
    if (hasDirty(entries) && !(await confirmUnsaved(CLOSE_TABS_UNSAVED))) return;
    const terminals = terminalsOf(entries);
    if (terminals.length && !(await confirmTerminalClose(terminals))) return;
    for (const e of terminals) stopTerminal(e.id);
    for (const t of closing) for (const id of sessionLeafIds(t)) persistNow(id);
    dropDirty(entries);
    const wasActive = ids.includes(get().activeTabId);
    const tabs = get().tabs.filter((t) => !ids.includes(t.id));
    if (tabs.length === 0) return;
    set({ tabs, sessions: dropUnshown(get().sessions, tabs) });
    if (wasActive) activateTab(nextId && tabById(nextId) ? nextId : tabs[0].id);
  }

  async function closeOtherTabs(keepId?: string): Promise<void> {
    const byStrip = keepId === undefined ? strip?.closeOthers?.() : null;
    if (byStrip) return void (await byStrip);
    const keep = keepId ?? get().activeTabId;
    return closeTabs(get().tabs.filter((t) => t.id !== keep).map((t) => t.id), keep);
  }

  async function resetTab(tabId: string, confirmed = false): Promise<void> {
    const tab = tabById(tabId);
    if (!tab) return;
    const entries = allEntries(tab);
    const sessionIds = sessionLeafIds(tab);
    const first = get().sessions.find((s) => sessionIds.includes(s.id));
    if (entries.length === 0 && leafIds(tab.layout).length === 1 && first && isBlankSession(first)) return;
    if (!confirmed && hasDirty(entries) && !(await confirmUnsaved(CLOSE_CONVERSATION_UNSAVED))) return;
    if (first) persistNow(first.id);
    for (const e of terminalsOf(entries)) stopTerminal(e.id);
    const fresh = first
      ? newSession({ harness: first.harness, model: first.model, runtimeMode: first.runtimeMode, modelSettings: first.modelSettings, cwd: first.cwd })
      : sessionLike(entries[0]?.cwd ?? get().projectCwd);
    if (first?.worktreeCwd && !samePath(first.worktreeCwd, first.cwd)) {
      fresh.worktreeCwd = first.worktreeCwd;
      if (first.branch) fresh.branch = first.branch;
    }
    const next = resetTabToSession(tab, fresh.id);
    const tabs = get().tabs.map((t) => (t.id === tabId ? next : t));
    set({ tabs, sessions: dropUnshown([...get().sessions, fresh], tabs) });
    dropDirty(entries);
    askComposer();
  }

  /**
   * Close all: only the active tab's open files when it has some (the orvo
   * view closes too, since they are what is left to see), else every
   * tab (those of `within` when given). Without `within` a bound strip closes
   * its own items. Answers false when the user kept them.
   */
  async function closeAllTabs(within?: readonly string[]): Promise<boolean> {
    const byStrip = within ? null : strip?.closeAll?.();
    if (byStrip) return byStrip;
    const tab = activeTab();
    if (!tab) return false;
    if (tab.editorPanes.length > 0) {
      hooks.closeOrvoView?.();
      const entries = tab.editorPanes.flatMap((p) => p.files);
      const closed = closePanesOfKind(tab, "editor");
      if (!closed && decideTabClose(get().tabs, get().sessions, tab.id, "project", worktreeOf).action === "close") {
        await closeTab(tab.id);
        return !tabById(tab.id);
      }
      if (hasDirty(entries) && !(await confirmUnsaved(CLOSE_ALL_FILES_UNSAVED))) return false;
      if (closed) replaceTab(closed);
      else {
        const fresh = sessionLike(entries[0]?.cwd ?? get().projectCwd);
        set({ sessions: [...get().sessions, fresh], tabs: get().tabs.map((t) => (t.id === tab.id ? resetTabToSession(tab, fresh.id) : t)) });
      }
      dropDirty(entries);
      if (isSession(activeTab()?.focusedId ?? "")) askComposer();
      return true;
    }
    return closeEveryTab(within);
  }

  /** Every tab (of `within` when given) closes; the active one stays as a fresh session. */
  async function closeEveryTab(within?: readonly string[]): Promise<boolean> {
    const tab = activeTab();
    if (!tab) return false;
    const scope = within ? get().tabs.filter((t) => t.id === tab.id || within.includes(t.id)) : get().tabs;
    const everything = scope.flatMap(allEntries);
    if (hasDirty(everything) && !(await confirmUnsaved(CLOSE_ALL_TABS_UNSAVED))) return false;
    const terminals = terminalsOf(everything);
    if (terminals.length && !(await confirmTerminalClose(terminals))) return false;
    const others = new Set(scope.filter((t) => t.id !== tab.id).map((t) => t.id));
    for (const e of terminals) stopTerminal(e.id);
    for (const t of scope) if (others.has(t.id)) for (const id of sessionLeafIds(t)) persistNow(id);
    dropDirty(scope.filter((t) => others.has(t.id)).flatMap(allEntries));
    set({ tabs: get().tabs.filter((t) => !others.has(t.id)) });
    await resetTab(tab.id, true);
    return true;
  }

  /** Closes the focused leaf, or the active entry of a focused pane. */
  async function closeLeafOrEntry(leafId?: string): Promise<void> {
    const tab = activeTab();
    if (!tab) return;
    const target = leafId ?? tab.focusedId;
    const pane = findPane(tab, target);
    if (pane) {
      if (!leafId) await closeEntry(pane.pane.id, pane.pane.activeFileId);
      else await closePane(tab, target);
      return;
    }
    if (!isSession(target) || !leafIds(tab.layout).includes(target)) return;
    const next = closeLeaf(tab, target);
    if (!next) {
      const decision = decideTabClose(get().tabs, get().sessions, tab.id, "project", worktreeOf);
      if (decision.action === "keep") await resetTab(tab.id);
      else await closeTab(tab.id);
      return;
    }
    persistNow(target);
    const tabs = get().tabs.map((t) => (t.id === tab.id ? next : t));
    set({ tabs, sessions: dropUnshown(get().sessions, tabs) });
    if (tab.focusedId === target && isSession(next.focusedId)) askComposer();
  }

  async function closePane(tab: WorkspaceTab, paneId: string): Promise<void> {
    const found = findPane(tab, paneId);
    if (!found) return;
    const entries = found.pane.files;
    if (hasDirty(entries) && !(await confirmUnsaved(CLOSE_TAB_UNSAVED))) return;
    const terminals = terminalsOf(entries);
    if (terminals.length && !(await confirmTerminalClose(terminals))) return;
    for (const e of terminals) stopTerminal(e.id);
    await removePane(tab.id, paneId, entries);
  }

  async function removePane(tabId: string, paneId: string, entries: PaneFile[]): Promise<void> {
    const tab = tabById(tabId);
    const found = tab && findPane(tab, paneId);
    if (!tab || !found) return;
    dropDirty(entries);
    const closed = closeLeaf(tab, paneId);
    if (closed) {
      const panes = (found.kind === "editor" ? closed.editorPanes : (closed.terminalPanes ?? [])).filter((p) => p.id !== paneId);
      replaceTab(withPanes(closed, found.kind, panes));
      if (get().activeTabId === tabId && tab.focusedId === paneId && isSession(closed.focusedId)) askComposer();
      return;
    }
    const decision = decideTabClose(get().tabs, get().sessions, tabId, "project", worktreeOf);
    if (decision.action === "close") {
      await closeTab(tabId, new Set(entries.map((e) => e.id)));
      return;
    }
    const fresh = sessionLike(entries[0]?.cwd ?? get().projectCwd);
    set({ sessions: [...get().sessions, fresh], tabs: get().tabs.map((t) => (t.id === tabId ? resetTabToSession(tab, fresh.id) : t)) });
    askComposer();
  }

  async function closeEntry(paneId: string, entryId: string): Promise<void> {
    const tab = get().tabs.find((t) => findPane(t, paneId));
    const found = tab && findPane(tab, paneId);
    const entry = found?.pane.files.find((f) => f.id === entryId);
    if (!tab || !found || !entry) return;
    if (get().dirtyFileIds.has(entryId) && !(await confirmUnsaved(`Close ${baseName(entry.path)} without saving?`))) return;
    if (entry.terminal && !(await confirmTerminalClose(terminalsOf([entry])))) return;
    if (entry.terminal) stopTerminal(entry.id);
    const current = tabById(tab.id);
    const pane = current && findPane(current, paneId);
    if (!current || !pane) return;
    const index = pane.pane.files.findIndex((f) => f.id === entryId);
    if (index < 0) return;
    const files = pane.pane.files.filter((f) => f.id !== entryId);
    if (files.length === 0) {
      await removePane(current.id, paneId, [entry]);
      return;
    }
    const activeFileId = pane.pane.activeFileId === entryId ? files[Math.min(index, files.length - 1)].id : pane.pane.activeFileId;
    const panes = (pane.kind === "editor" ? current.editorPanes : (current.terminalPanes ?? [])).map((p) =>
      p.id === paneId ? { ...p, files, activeFileId } : p,
    );
    replaceTab({ ...withPanes(current, pane.kind, panes), focusedId: paneId, diffFocused: false });
    dropDirty([entry]);
  }

  async function closeOtherEntries(paneId: string, entryId: string): Promise<void> {
    const tab = get().tabs.find((t) => findPane(t, paneId));
    const found = tab && findPane(tab, paneId);
    if (!tab || !found) return;
    const others = found.pane.files.filter((f) => f.id !== entryId);
    if (others.length === found.pane.files.length) return;
    if (hasDirty(others) && !(await confirmUnsaved(CLOSE_OTHERS_UNSAVED))) return;
    const terminals = terminalsOf(others);
    if (terminals.length && !(await confirmTerminalClose(terminals))) return;
    for (const e of terminals) stopTerminal(e.id);
    const keep = found.pane.files.filter((f) => f.id === entryId);
    const panes = panesOfTab(tab, found.kind).map((p) => (p.id === paneId ? { ...p, files: keep, activeFileId: entryId } : p));
    replaceTab({ ...withPanes(tab, found.kind, panes), focusedId: paneId, diffFocused: false });
    dropDirty(others);
  }

  function selectEntry(paneId: string, entryId: string): void {
    const tab = get().tabs.find((t) => findPane(t, paneId));
    const found = tab && findPane(tab, paneId);
    if (!tab || !found || !found.pane.files.some((f) => f.id === entryId)) return;
    const panes = panesOfTab(tab, found.kind).map((p) => (p.id === paneId ? { ...p, activeFileId: entryId } : p));
    replaceTab({ ...withPanes(tab, found.kind, panes), focusedId: paneId, diffFocused: false });
  }

  function reorderEntries(paneId: string, ids: string[]): void {
    const tab = get().tabs.find((t) => findPane(t, paneId));
    const found = tab && findPane(tab, paneId);
    if (!tab || !found) return;
    const byId = new Map(found.pane.files.map((f) => [f.id, f] as const));
    const first = ids.map((id) => byId.get(id)).filter((f): f is PaneFile => !!f);
    const files = [...first, ...found.pane.files.filter((f) => !ids.includes(f.id))];
    if (files.every((f, i) => f === found.pane.files[i])) return;
    replaceTab(withPanes(tab, found.kind, panesOfTab(tab, found.kind).map((p) => (p.id === paneId ? { ...p, files } : p))));
  }

  function pinEntryEverywhere(entryId: string): void {
    let changed = false;
    const tabs = get().tabs.map((t) => {
      const n = pinEntry(t, entryId);
      if (n !== t) changed = true;
      return n;
    });
    if (changed) set({ tabs });
  }

  function setEntryDirty(entryId: string, dirty: boolean): void {
    if (dirty) pinEntryEverywhere(entryId);
    const current = get().dirtyFileIds;
    if (current.has(entryId) === dirty) return;
    const next = new Set(current);
    if (dirty) next.add(entryId);
    else next.delete(entryId);
    set({ dirtyFileIds: next });
  }

  function setEntryProblems(entryId: string, count: number): void {
    const current = get().problemCounts;
    if ((current.get(entryId) ?? 0) === count) return;
    const next = new Map(current);
    if (count > 0) next.set(entryId, count);
    else next.delete(entryId);
    set({ problemCounts: next });
  }

  function focusLeaf(leafId: string): void {
    const tab = activeTab();
    if (!tab || !leafIds(tab.layout).includes(leafId)) return;
    if (tab.focusedId !== leafId || tab.diffFocused) replaceTab({ ...tab, focusedId: leafId, diffFocused: false });
    set({ dockFocused: false });
    if (isSession(leafId)) askComposer();
  }

  function focusDirection(direction: Direction): void {
    const tab = activeTab();
    if (!tab) return;
    const next = neighborLeaf(tab.layout, tab.focusedId, direction);
    if (next) focusLeaf(next);
  }

  function resizePane(tabId: string, splitId: string, index: number, position: number): void {
    const tab = tabById(tabId);
    if (!tab) return;
    const layout = resizeSplit(tab.layout, splitId, index, position);
    if (layout !== tab.layout) replaceTab({ ...tab, layout });
  }

  function movePane(paneId: string, targetId: string, edge: Edge): void {
    const tab = get().tabs.find((t) => leafIds(t.layout).includes(paneId));
    if (!tab) return;
    const layout = moveLeaf(tab.layout, paneId, targetId, edge);
    if (layout === tab.layout) return;
    replaceTab({ ...tab, layout, focusedId: paneId, diffFocused: false });
  }

  function detachPane(paneId: string, targetTabId: string, position: Place): void {
    const result = moveLeafToNewTab(get().tabs, paneId, targetTabId, position);
    if (!result) return;
    set({ tabs: result.tabs, activeTabId: result.activeTabId });
    if (isSession(result.focusedId)) askComposer();
  }

  function blankTarget(targetId: string): boolean {
    const s = get().sessions.find((x) => x.id === targetId);
    return !!s && isBlankSession(s);
  }

  function placeSessionOnPane(sessionId: string, targetId: string, edge: Edge): void {
    if (sessionId === targetId) return;
    const target = get().tabs.find((t) => leafIds(t.layout).includes(targetId));
    if (!target || !isSession(sessionId)) return;
    const replace = !leafIds(target.layout).includes(sessionId) && blankTarget(targetId);
    const result = moveSessionToPane(get().tabs, get().sessions, sessionId, targetId, edge, replace, "project", (moved) =>
      newSession({ cwd: moved?.cwd ?? get().projectCwd, runtimeMode: moved?.runtimeMode, harness: moved?.harness }),
    );
    if (!result) return;
    set({ tabs: result.tabs, sessions: result.sessions, activeTabId: result.activeTabId, dockFocused: false });
    askComposer();
  }

  function placeTabOnPane(tabId: string, targetId: string, edge: Edge): void {
    const result = mergeTabInto(get().tabs, get().sessions, tabId, targetId, edge, blankTarget(targetId));
    if (!result) return;
    set({ tabs: result.tabs, sessions: result.sessions, activeTabId: result.activeTabId });
    if (result.focusedId && isSession(result.focusedId)) askComposer();
  }

  function reorderTabs(ids: string[]): void {
    const tabs = get().tabs;
    const listed = ids.map((id) => tabs.find((t) => t.id === id)).filter((t): t is WorkspaceTab => !!t);
    const slots = tabs.map((t) => ids.includes(t.id));
    let k = 0;
    const next = tabs.map((t, i) => (slots[i] ? listed[k++] : t));
    if (next.every((t, i) => t === tabs[i])) return;
    set({ tabs: next });
  }

  /** Opens an entry (a file, a diff, a commit ...) in the active tab's editor pane. */
  function openEntry(entry: PaneFile, pin = false): void {
    const tab = activeTab();
    if (!tab) return;
    const next = openEntryInTab(tab, entry, { pin, dirtyFileIds: get().dirtyFileIds });
    if (next !== tab) replaceTab(next);
  }

  return {
    openEntry,
    activateTab,
    cycleTab,
    activateTabAt,
    bindStrip,
    closeActiveStripView,
    visitBack: () => visit("back"),
    visitForward: () => visit("forward"),
    newSessionTab,
    splitFocused,
    closeTab,
    closeTabs,
    closeOtherTabs,
    closeAllTabs,
    closeEveryTab,
    resetTab,
    closeLeafOrEntry,
    closeEntry,
    closeOtherEntries,
    selectEntry,
    reorderEntries,
    pinEntryEverywhere,
    setEntryDirty,
    setEntryProblems,
    focusLeaf,
    focusDirection,
    resizePane,
    movePane,
    detachPane,
    placeSessionOnPane,
    placeTabOnPane,
    reorderTabs,
  };
}

function panesOfTab(tab: WorkspaceTab, kind: "editor" | "terminal") {
  return kind === "editor" ? tab.editorPanes : (tab.terminalPanes ?? []);
}

/** Sessions no tab shows any more leave the window unless they still run. */
export function dropUnshown(sessions: Session[], tabs: WorkspaceTab[]): Session[] {
  const shown = new Set(tabs.flatMap((t) => leafIds(t.layout)));
  // An orvo's chat and its habit runs' sessions live without a tab, as do
  // the sessions that answer another program's chats.
  const kept = sessions.filter((s) => shown.has(s.id) || s.busy || s.heldInWindow || isOrvoSession(s.id) || (s as Session & { ephemeral?: boolean }).ephemeral);
  return kept.length === sessions.length ? sessions : kept;
}
