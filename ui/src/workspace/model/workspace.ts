// Operations over the whole tab list and the sessions: folders of a tab,
// opening entries in tabs of their own, closing decisions and moving
// sessions, tabs and panes between tabs.

import { pathKey } from "../../lib/paths";
import { entryFolder, entryKey, isPlainFile } from "./entries";
import { createLeaf, dropLeaf, firstLeafId, insertNodeAt, leafIds, replaceLeafId, replaceLeafWithNode, splitLeaf } from "./layout";
import { activeEntryOf, closeLeaf, findPane, openEntryInTab, resetTabToSession, sessionLeafIds, soloPreviewEntry } from "./tabs";
import { newId, type Edge, type PaneFile, type Place, type WorkspaceSession, type WorkspaceTab } from "./types";

type Sessions<S extends WorkspaceSession> = readonly S[];

function sessionMap<S extends WorkspaceSession>(sessions: Sessions<S>): Map<string, S> {
  return new Map(sessions.map((s) => [s.id, s] as const));
}

function firstSessionOf<S extends WorkspaceSession>(tab: WorkspaceTab, byId: Map<string, S>): S | null {
  for (const id of leafIds(tab.layout)) {
    const s = byId.get(id);
    if (s && s.cwd !== "~") return s;
  }
  return null;
}

export function tabProjectFolder<S extends WorkspaceSession>(tab: WorkspaceTab, sessions: Sessions<S>): string | null {
  const first = firstSessionOf(tab, sessionMap(sessions));
  if (first) return first.cwd;
  const entry = activeEntryOf(tab);
  const folder = entry ? entryFolder(entry) : null;
  return folder && folder !== "~" ? folder : null;
}

export function tabWorkingFolder<S extends WorkspaceSession>(tab: WorkspaceTab, sessions: Sessions<S>): string | null {
  const first = firstSessionOf(tab, sessionMap(sessions));
  if (first) return first.worktreeCwd || first.cwd;
  const entry = activeEntryOf(tab);
  return entry && entry.cwd !== "~" ? entry.cwd : null;
}

export function focusedFolder<S extends WorkspaceSession>(tab: WorkspaceTab, sessions: Sessions<S>): string | null {
  const focused = sessions.find((s) => s.id === tab.focusedId);
  if (focused) return focused.cwd;
  const entry = activeEntryOf(tab);
  if (entry) return entryFolder(entry);
  return tabProjectFolder(tab, sessions);
}

export function effectiveCwd(entry: PaneFile | null, session: WorkspaceSession | null, fallback: string): string {
  if (session?.worktreeCwd && !session.worktreeRemoved) return session.worktreeCwd;
  return entry?.cwd || session?.cwd || fallback;
}

export function tabsOfProject<S extends WorkspaceSession>(tabs: readonly WorkspaceTab[], sessions: Sessions<S>, project: string): WorkspaceTab[] {
  const key = pathKey(project);
  return tabs.filter((t) => {
    const folder = tabProjectFolder(t, sessions);
    return folder !== null && pathKey(folder) === key;
  });
}

export function tabOfSession<S extends WorkspaceSession>(tabs: readonly WorkspaceTab[], sessions: Sessions<S>, sessionId: string): WorkspaceTab | null {
  if (!sessions.some((s) => s.id === sessionId)) return null;
  return tabs.find((t) => leafIds(t.layout).includes(sessionId)) ?? null;
}

function replaceTab(tabs: readonly WorkspaceTab[], next: WorkspaceTab): WorkspaceTab[] {
  return tabs.map((t) => (t.id === next.id ? next : t));
}

export interface OpenInWorkspaceResult {
  tabs: WorkspaceTab[];
  tabId: string;
  paneId?: string;
}

export function openEntryInWorkspace(
  tabs: readonly WorkspaceTab[],
  entry: PaneFile,
  newTab: WorkspaceTab,
  insertTab: (tabs: readonly WorkspaceTab[], tab: WorkspaceTab) => WorkspaceTab[],
  pin: boolean,
  options: { reuseTabId?: string | null; dirtyFileIds?: ReadonlySet<string> } = {},
): OpenInWorkspaceResult {
  const dirty = options.dirtyFileIds ?? new Set<string>();
  const key = entryKey(entry);
  for (const tab of tabs) {
    const pane = tab.editorPanes.find((p) => p.files.some((f) => entryKey(f) === key));
    if (pane) {
      const next = openEntryInTab(tab, entry, { pin, dirtyFileIds: dirty });
      return { tabs: replaceTab(tabs, next), tabId: tab.id, paneId: pane.id };
    }
  }
  if (!pin && isPlainFile(entry) && options.reuseTabId) {
    const tab = tabs.find((t) => t.id === options.reuseTabId);
    const pane = tab?.editorPanes[0];
    if (
      tab && pane && tab.layout.type === "leaf" && tab.layout.id === pane.id && tab.editorPanes.length === 1 &&
      (tab.terminalPanes ?? []).length === 0 && tab.focusedId === pane.id
    ) {
      const active = pane.files.find((f) => f.id === pane.activeFileId);
      if (active && isPlainFile(active) && !dirty.has(active.id)) {
        const next = openEntryInTab(tab, entry, { reuseCurrent: true, dirtyFileIds: dirty });
        return { tabs: replaceTab(tabs, next), tabId: tab.id, paneId: pane.id };
      }
    }
  }
  if (!pin) {
    const folder = pathKey(entryFolder(entry));
    for (const tab of tabs) {
      const solo = soloPreviewEntry(tab);
      if (!solo || dirty.has(solo.id) || pathKey(entryFolder(solo)) !== folder) continue;
      const next = openEntryInTab(tab, entry, { dirtyFileIds: dirty });
      return { tabs: replaceTab(tabs, next), tabId: tab.id, paneId: next.editorPanes[0]?.id };
    }
  }
  return { tabs: insertTab(tabs, newTab), tabId: newTab.id };
}

export function swapSessionIntoTab(
  tabs: readonly WorkspaceTab[],
  tabId: string,
  currentId: string,
  nextId: string,
): WorkspaceTab[] | null {
  const tab = tabs.find((t) => t.id === tabId);
  if (!tab || tab.diffFocused || tab.focusedId !== currentId || currentId === nextId) return null;
  const ids = leafIds(tab.layout);
  if (!ids.includes(currentId)) return null;
  if (ids.includes(nextId)) return replaceTab(tabs, { ...tab, focusedId: nextId, diffFocused: false });
  return tabs.map((t) => {
    if (t.id === tabId) return { ...t, layout: replaceLeafId(t.layout, currentId, nextId), focusedId: nextId, diffFocused: false };
    if (!leafIds(t.layout).includes(nextId)) return t;
    return { ...t, layout: replaceLeafId(t.layout, nextId, currentId), focusedId: t.focusedId === nextId ? currentId : t.focusedId };
  });
}

export function addSessionBeside<S extends WorkspaceSession>(tab: WorkspaceTab, sessions: Sessions<S>, sessionId: string): WorkspaceTab | null {
  const byId = sessionMap(sessions);
  const ids = leafIds(tab.layout);
  if (ids.some((id) => byId.has(id))) return null;
  const anchor = ids.includes(tab.focusedId) ? tab.focusedId : firstLeafId(tab.layout);
  return { ...tab, layout: splitLeaf(tab.layout, anchor, "right", sessionId), focusedId: sessionId, diffFocused: false };
}

export type TabCloseDecision = { action: "keep" } | { action: "close"; nextTabId: string };

export function decideTabClose<S extends WorkspaceSession>(
  tabs: readonly WorkspaceTab[],
  sessions: Sessions<S>,
  tabId: string,
  scope: "project" | "workspace",
  worktreeOf?: (tab: WorkspaceTab) => string | null | undefined,
): TabCloseDecision {
  const index = tabs.findIndex((t) => t.id === tabId);
  if (index < 0 || tabs.length <= 1) return { action: "keep" };
  const remaining = tabs.filter((t) => t.id !== tabId);
  const fallback = remaining[Math.max(0, index - 1)].id;
  if (scope === "workspace") return { action: "close", nextTabId: fallback };
  const tab = tabs[index];
  const folder = tabProjectFolder(tab, sessions);
  if (folder === null) return { action: "close", nextTabId: fallback };
  const key = pathKey(folder);
  const ownWorktree = worktreeOf?.(tab);
  const matches = (other: WorkspaceTab) => {
    const otherFolder = tabProjectFolder(other, sessions);
    if (otherFolder === null || pathKey(otherFolder) !== key) return false;
    const otherWorktree = worktreeOf?.(other);
    if (ownWorktree && otherWorktree) return pathKey(ownWorktree) === pathKey(otherWorktree);
    return true;
  };
  for (let i = index - 1; i >= 0; i--) if (matches(tabs[i])) return { action: "close", nextTabId: tabs[i].id };
  for (let i = index + 1; i < tabs.length; i++) if (matches(tabs[i])) return { action: "close", nextTabId: tabs[i].id };
  return { action: "keep" };
}

export interface MoveResult<S> {
  tabs: WorkspaceTab[];
  sessions: S[];
  activeTabId: string;
  focusedId?: string;
}

export function moveSessionToPane<S extends WorkspaceSession>(
  tabs: readonly WorkspaceTab[],
  sessions: Sessions<S>,
  sessionId: string,
  targetId: string,
  edge: Edge,
  replaceTarget: boolean,
  scope: "project" | "workspace",
  makeReplacement: (moved: S | undefined) => S,
): MoveResult<S> | null {
  if (sessionId === targetId) return null;
  const target = tabs.find((t) => leafIds(t.layout).includes(targetId));
  if (!target) return null;
  let nextSessions: S[] = [...sessions];
  let targetTab: WorkspaceTab;
  if (replaceTarget) {
    targetTab = { ...target, layout: replaceLeafId(target.layout, targetId, sessionId) };
    nextSessions = nextSessions.filter((s) => s.id !== targetId);
  } else {
    targetTab = { ...target, layout: dropLeaf(target.layout, sessionId, targetId, edge) };
  }
  targetTab = { ...targetTab, focusedId: sessionId, diffFocused: false };
  let nextTabs: WorkspaceTab[] = tabs.map((t) => (t.id === target.id ? targetTab : t));
  const moved = sessions.find((s) => s.id === sessionId);
  for (const other of [...nextTabs]) {
    if (other.id === target.id || !leafIds(other.layout).includes(sessionId)) continue;
    const closed = closeLeaf(other, sessionId);
    if (closed) {
      nextTabs = replaceTab(nextTabs, closed);
      continue;
    }
    const decision = decideTabClose(nextTabs, nextSessions, other.id, scope);
    if (decision.action === "close") {
      nextTabs = nextTabs.filter((t) => t.id !== other.id);
    } else {
      const fresh = makeReplacement(moved);
      nextSessions = [...nextSessions, fresh];
      nextTabs = replaceTab(nextTabs, resetTabToSession(other, fresh.id));
    }
  }
  return { tabs: nextTabs, sessions: nextSessions, activeTabId: target.id };
}

export function mergeTabInto<S extends WorkspaceSession>(
  tabs: readonly WorkspaceTab[],
  sessions: Sessions<S>,
  sourceTabId: string,
  targetId: string,
  edge: Edge,
  replaceTarget: boolean,
): MoveResult<S> | null {
  const source = tabs.find((t) => t.id === sourceTabId);
  const target = tabs.find((t) => leafIds(t.layout).includes(targetId));
  if (!source || !target || source.id === target.id) return null;
  const targetLeaves = new Set(leafIds(target.layout));
  if (leafIds(source.layout).some((id) => targetLeaves.has(id))) return null;
  const layout = replaceTarget
    ? replaceLeafWithNode(target.layout, targetId, source.layout)
    : insertNodeAt(target.layout, source.layout, targetId, edge);
  const merged: WorkspaceTab = {
    ...target,
    layout,
    focusedId: source.focusedId,
    editorPanes: [...target.editorPanes, ...source.editorPanes],
    terminalPanes: [...(target.terminalPanes ?? []), ...(source.terminalPanes ?? [])],
    diffFocused: false,
  };
  const nextSessions = replaceTarget ? sessions.filter((s) => s.id !== targetId) : [...sessions];
  const nextTabs = tabs.filter((t) => t.id !== source.id).map((t) => (t.id === target.id ? merged : t));
  return { tabs: nextTabs, sessions: nextSessions, activeTabId: target.id, focusedId: source.focusedId };
}

export function moveLeafToNewTab(
  tabs: readonly WorkspaceTab[],
  paneId: string,
  targetTabId: string,
  position: Place,
  makeTabId: () => string = newId,
): { tabs: WorkspaceTab[]; activeTabId: string; focusedId: string } | null {
  const source = tabs.find((t) => findPane(t, paneId) !== null && leafIds(t.layout).includes(paneId));
  if (!source || leafIds(source.layout).length < 2) return null;
  const closed = closeLeaf(source, paneId);
  if (!closed) return null;
  const found = findPane(source, paneId)!;
  const stripped: WorkspaceTab =
    found.kind === "editor"
      ? { ...closed, editorPanes: closed.editorPanes.filter((p) => p.id !== paneId) }
      : { ...closed, terminalPanes: (closed.terminalPanes ?? []).filter((p) => p.id !== paneId) };
  const fresh: WorkspaceTab = {
    kind: "session",
    id: makeTabId(),
    layout: createLeaf(paneId),
    focusedId: paneId,
    editorPanes: found.kind === "editor" ? [found.pane] : [],
    terminalPanes: found.kind === "terminal" ? [found.pane] : [],
    diffOpen: false,
    diffFocused: false,
  };
  const updated = replaceTab(tabs, stripped);
  const targetIndex = updated.findIndex((t) => t.id === targetTabId);
  if (targetIndex < 0) return null;
  const at = targetIndex + (position === "after" ? 1 : 0);
  if (source.groupId) {
    const left = updated[at - 1];
    const right = updated[at];
    if (left?.groupId === source.groupId || right?.groupId === source.groupId) fresh.groupId = source.groupId;
  }
  const next = [...updated.slice(0, at), fresh, ...updated.slice(at)];
  return { tabs: next, activeTabId: fresh.id, focusedId: paneId };
}


/**
 * The tabs without the panes of workers whose lead a tab's layout shows: a
 * worker is seen through its lead. When the window's focused pane was such a
 * worker, the tab holding its lead becomes active (focused on the lead when the
 * worker sat beside it). Null when no layout shows a worker of a shown lead.
 */
export function withoutLedWorkers(
  tabs: readonly WorkspaceTab[],
  activeTabId: string,
  leadOf: (sessionId: string) => string | null,
): { tabs: WorkspaceTab[]; activeTabId: string } | null {
  const shown = new Set(tabs.flatMap((t) => sessionLeafIds(t)));
  const shownLead = (id: string) => {
    const lead = leadOf(id);
    return lead && lead !== id && shown.has(lead) ? lead : null;
  };
  let changed = false;
  const next: WorkspaceTab[] = [];
  for (const tab of tabs) {
    let kept: WorkspaceTab | null = tab;
    for (const id of sessionLeafIds(tab)) {
      if (!shownLead(id)) continue;
      changed = true;
      kept = kept && closeLeaf(kept, id);
    }
    if (kept) next.push(kept);
  }
  if (!changed) return null;
  const active = tabs.find((t) => t.id === activeTabId);
  const focusedLead = active ? shownLead(active.focusedId) : null;
  if (!focusedLead) return { tabs: next, activeTabId };
  const index = next.findIndex((t) => leafIds(t.layout).includes(focusedLead));
  if (index < 0) return { tabs: next, activeTabId };
  if (next[index].id === activeTabId) next[index] = { ...next[index], focusedId: focusedLead, diffFocused: false };
  return { tabs: next, activeTabId: next[index].id };
}
