// Where to go when the user picks a project: stay, return to a pane that
// shows it, reuse a blank chat or create a session. The return memory
// (project key -> pane id) follows the tabs as they change.

import { isRemotePath, pathKey } from "../lib/paths";
import { activeEntryOf, entryFolder, leafIds, type EditorPane, type WorkspaceTab } from "./model";
import type { Session } from "./sessions";
import type { ProjectReturnMemory } from "./snapshot";

export type ProjectReturnPlan =
  | { kind: "keep" }
  | { kind: "activate"; tabId: string; paneId: string }
  | { kind: "reuse-blank"; sessionId: string }
  | { kind: "create" };

interface Tabs {
  tabs: readonly WorkspaceTab[];
  sessions: readonly Session[];
  activeTabId: string;
}

const folderKey = (folder: string | null | undefined): string | null => (folder && folder !== "~" ? pathKey(folder) : null);

function paneOf(tab: WorkspaceTab, id: string): EditorPane | undefined {
  return tab.editorPanes.find((p) => p.id === id) ?? tab.terminalPanes?.find((p) => p.id === id);
}

function paneFolderKey(pane: EditorPane): string | null {
  const entry = pane.files.find((f) => f.id === pane.activeFileId) ?? pane.files[0];
  return entry ? folderKey(entryFolder(entry)) : null;
}

/** The project key a pane of the tab shows, or null. */
export function paneProjectKey(tab: WorkspaceTab, paneId: string, sessions: readonly Session[]): string | null {
  if (!leafIds(tab.layout).includes(paneId)) return null;
  const session = sessions.find((s) => s.id === paneId);
  if (session) return folderKey(session.cwd);
  const pane = paneOf(tab, paneId);
  return pane ? paneFolderKey(pane) : null;
}

function firstPaneShowing(tab: WorkspaceTab, sessions: readonly Session[], key: string): string | null {
  const leaves = leafIds(tab.layout);
  for (const id of leaves) {
    const s = sessions.find((x) => x.id === id);
    if (s && folderKey(s.cwd) === key) return id;
  }
  for (const pane of [...tab.editorPanes, ...(tab.terminalPanes ?? [])]) {
    if (leaves.includes(pane.id) && paneFolderKey(pane) === key) return pane.id;
  }
  return null;
}

const isBlankLocal = (s: Session) => !s.busy && !isRemotePath(s.cwd) && !s.blocks.some((b) => b.role === "user");

export function projectReturnAction({ tabs, sessions, activeTabId }: Tabs, memory: ProjectReturnMemory, project: string): ProjectReturnPlan {
  const key = pathKey(project);
  const active = tabs.find((t) => t.id === activeTabId);
  if (active && paneProjectKey(active, active.focusedId, sessions) === key) return { kind: "keep" };
  const remembered = memory.get(key);
  if (remembered) {
    const tab = tabs.find((t) => leafIds(t.layout).includes(remembered));
    if (tab && paneProjectKey(tab, remembered, sessions) === key) return { kind: "activate", tabId: tab.id, paneId: remembered };
  }
  for (const tab of tabs) {
    const paneId = firstPaneShowing(tab, sessions, key);
    if (paneId) return { kind: "activate", tabId: tab.id, paneId };
  }
  const focused = active ? sessions.find((s) => s.id === active.focusedId && leafIds(active.layout).includes(s.id)) : undefined;
  if (focused && isBlankLocal(focused)) return { kind: "reuse-blank", sessionId: focused.id };
  return { kind: "create" };
}

/** The memory after the tabs changed; the same object when nothing did. */
export function updateReturnMemory({ tabs, sessions, activeTabId }: Tabs, memory: ProjectReturnMemory): ProjectReturnMemory {
  const next: ProjectReturnMemory = new Map();
  for (const [key, id] of memory) {
    const tab = tabs.find((t) => leafIds(t.layout).includes(id));
    if (tab && paneProjectKey(tab, id, sessions) === key) {
      next.set(key, id);
      continue;
    }
    const named = tabs.find((t) => t.id === id);
    if (named && paneProjectKey(named, named.focusedId, sessions) === key) next.set(key, named.focusedId);
  }
  const active = tabs.find((t) => t.id === activeTabId);
  const activeKey = active ? paneProjectKey(active, active.focusedId, sessions) : null;
  if (active && activeKey) next.set(activeKey, active.focusedId);
  if (next.size === memory.size && [...next].every(([k, v]) => memory.get(k) === v)) return memory;
  return next;
}
