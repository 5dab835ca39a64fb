// One tab's changes: constructors, pane queries, opening entries, closing
// leaves and the terminal-pane repair of older data.

import {
  changesEntry,
  commitEntry,
  dropReviewEntries,
  entryKey,
  isPlainFile,
  isPreviewable,
  isReviewLike,
  isWorkingTreeChanges,
  sessionChangesEntry,
} from "./entries";
import { applyTerminalMeta, type TerminalMeta } from "../../terminal";
import { createLeaf, firstLeafId, leafIds, removeLeaf, siblingLeaf, splitLeaf } from "./layout";
import {
  newId,
  type ChangeKind,
  type EditorPane,
  type PaneFile,
  type PaneKind,
  type TerminalPane,
  type WorkspaceTab,
} from "./types";

export function createSessionTab(sessionId: string): WorkspaceTab {
  return { kind: "session", id: newId(), layout: createLeaf(sessionId), focusedId: sessionId, editorPanes: [], terminalPanes: [] };
}

export function resetTabToSession(tab: WorkspaceTab, sessionId: string): WorkspaceTab {
  const next: WorkspaceTab = {
    kind: "session",
    id: tab.id,
    layout: createLeaf(sessionId),
    focusedId: sessionId,
    editorPanes: [],
    terminalPanes: [],
    diffOpen: false,
    diffFocused: false,
  };
  if (tab.groupId) next.groupId = tab.groupId;
  return next;
}

export function createPane(entry: PaneFile): EditorPane {
  return { id: newId(), files: [entry], activeFileId: entry.id };
}

export function createFileTab(entry: PaneFile): WorkspaceTab {
  const pane = createPane(entry);
  return { kind: "session", id: newId(), layout: createLeaf(pane.id), focusedId: pane.id, editorPanes: [pane], terminalPanes: [] };
}

export function panesOfKind(tab: WorkspaceTab, kind: PaneKind): EditorPane[] {
  return kind === "editor" ? tab.editorPanes : (tab.terminalPanes ?? []);
}

export function withPanes(tab: WorkspaceTab, kind: PaneKind, panes: EditorPane[]): WorkspaceTab {
  return kind === "editor" ? { ...tab, editorPanes: panes } : { ...tab, terminalPanes: panes };
}

export function findPane(tab: WorkspaceTab, paneId: string): { pane: EditorPane; kind: PaneKind } | null {
  const editor = tab.editorPanes.find((p) => p.id === paneId);
  if (editor) return { pane: editor, kind: "editor" };
  const terminal = (tab.terminalPanes ?? []).find((p) => p.id === paneId);
  return terminal ? { pane: terminal, kind: "terminal" } : null;
}

export function activeEntryOf(tab: WorkspaceTab): PaneFile | null {
  const found = findPane(tab, tab.focusedId);
  if (!found) return null;
  return found.pane.files.find((f) => f.id === found.pane.activeFileId) ?? null;
}

export function allEntries(tab: WorkspaceTab): PaneFile[] {
  return [...tab.editorPanes, ...(tab.terminalPanes ?? [])].flatMap((p) => p.files);
}

export function soloPreviewEntry(tab: WorkspaceTab): PaneFile | null {
  if (tab.layout.type !== "leaf" || tab.editorPanes.length !== 1 || (tab.terminalPanes ?? []).length > 0) return null;
  const pane = tab.editorPanes[0];
  if (pane.id !== tab.layout.id || pane.files.length !== 1 || !pane.files[0].preview) return null;
  return pane.files[0];
}

function focusPane(tab: WorkspaceTab, paneId: string, editorPanes: EditorPane[]): WorkspaceTab {
  return { ...tab, editorPanes, focusedId: paneId, diffFocused: false };
}

function keepActive(files: PaneFile[], activeId: string): string {
  return files.some((f) => f.id === activeId) ? activeId : files[0].id;
}

export function normalizeTerminalPanes(tab: WorkspaceTab): WorkspaceTab {
  const mixed = tab.editorPanes.some((p) => p.files.some((f) => f.terminal));
  if (!mixed && tab.terminalPanes) return tab;
  if (!mixed) return { ...tab, terminalPanes: [] };
  let layout = tab.layout;
  let focusedId = tab.focusedId;
  const editorPanes: EditorPane[] = [];
  const moved: TerminalPane[] = [];
  for (const pane of tab.editorPanes) {
    const files = pane.files.filter((f) => !f.terminal);
    const terminals = pane.files.filter((f) => f.terminal);
    if (terminals.length === 0) {
      editorPanes.push(pane);
      continue;
    }
    if (files.length === 0) {
      moved.push({ id: pane.id, files: terminals, activeFileId: keepActive(terminals, pane.activeFileId) });
      continue;
    }
    editorPanes.push({ id: pane.id, files, activeFileId: keepActive(files, pane.activeFileId) });
    const terminalPane: TerminalPane = { id: newId(), files: terminals, activeFileId: keepActive(terminals, pane.activeFileId) };
    moved.push(terminalPane);
    layout = splitLeaf(layout, pane.id, "down", terminalPane.id, false);
    const activeWasTerminal = terminals.some((t) => t.id === pane.activeFileId);
    if (focusedId === pane.id && activeWasTerminal) focusedId = terminalPane.id;
  }
  return { ...tab, layout, focusedId, editorPanes, terminalPanes: [...(tab.terminalPanes ?? []), ...moved] };
}

export interface OpenEntryOptions {
  pin?: boolean;
  reuseCurrent?: boolean;
  dirtyFileIds?: ReadonlySet<string>;
  split?: "left" | "right";
}

function replaceFile(pane: EditorPane, oldId: string, entry: PaneFile): EditorPane {
  return { ...pane, files: pane.files.map((f) => (f.id === oldId ? entry : f)), activeFileId: entry.id };
}

function withPane(panes: EditorPane[], next: EditorPane): EditorPane[] {
  return panes.map((p) => (p.id === next.id ? next : p));
}

function withoutPreview(e: PaneFile): PaneFile {
  if (!e.preview) return e;
  const { preview: _preview, ...rest } = e;
  return rest;
}

export function openEntryInTab(tabIn: WorkspaceTab, entryIn: PaneFile, options: OpenEntryOptions = {}): WorkspaceTab {
  const tab = normalizeTerminalPanes(tabIn);
  const dirty = options.dirtyFileIds ?? new Set<string>();
  const key = entryKey(entryIn);
  for (const pane of tab.editorPanes) {
    const existing = pane.files.find((f) => entryKey(f) === key);
    if (!existing) continue;
    let updated = existing;
    if (options.pin) updated = withoutPreview(updated);
    // A reused review shows what this opening asks for: its kind and, for
    // the working-tree changes, the file and kind it scrolls to.
    if (isReviewLike(entryIn) && (entryIn.changeKind !== updated.changeKind || entryIn.focusKind !== updated.focusKind)) {
      updated = { ...updated };
      if (entryIn.changeKind) updated.changeKind = entryIn.changeKind;
      else delete updated.changeKind;
      if (entryIn.focusKind) updated.focusKind = entryIn.focusKind;
      else delete updated.focusKind;
    }
    if (isWorkingTreeChanges(entryIn) && entryIn.path !== updated.path) updated = { ...updated, path: entryIn.path };
    const files = updated === existing ? pane.files : pane.files.map((f) => (f === existing ? updated : f));
    const nextPane = files === pane.files && pane.activeFileId === existing.id ? pane : { ...pane, files, activeFileId: existing.id };
    if (nextPane === pane && tab.focusedId === pane.id && !tab.diffFocused) return tab;
    return focusPane(tab, pane.id, withPane(tab.editorPanes, nextPane));
  }
  const focusedEditor = tab.editorPanes.find((p) => p.id === tab.focusedId);
  if (options.reuseCurrent && !options.pin && isPlainFile(entryIn) && focusedEditor) {
    const active = focusedEditor.files.find((f) => f.id === focusedEditor.activeFileId);
    if (active && isPlainFile(active) && !dirty.has(active.id)) {
      const entry = active.preview && isPreviewable(entryIn) ? { ...entryIn, preview: true } : withoutPreview(entryIn);
      return focusPane(tab, focusedEditor.id, withPane(tab.editorPanes, replaceFile(focusedEditor, active.id, entry)));
    }
  }
  const entry = isPreviewable(entryIn) && !options.pin ? { ...entryIn, preview: true } : withoutPreview(entryIn);
  const target = focusedEditor ?? tab.editorPanes[0];
  if (target) {
    let files = target.files.map((f) => (f.preview && dirty.has(f.id) ? withoutPreview(f) : f));
    const reusable = entry.preview ? files.find((f) => f.preview && !dirty.has(f.id)) : undefined;
    if (reusable) files = files.map((f) => (f === reusable ? entry : f));
    else files = [...files, entry];
    return focusPane(tab, target.id, withPane(tab.editorPanes, { ...target, files, activeFileId: entry.id }));
  }
  const pane = createPane(entry);
  const anchor = leafIds(tab.layout).includes(tab.focusedId) ? tab.focusedId : firstLeafId(tab.layout);
  const layout = splitLeaf(tab.layout, anchor, "right", pane.id, options.split === "left");
  return { ...tab, layout, editorPanes: [pane], focusedId: pane.id, diffFocused: false };
}

function focusedOn(tab: WorkspaceTab, pane: EditorPane, entryId: string): WorkspaceTab {
  return focusPane(tab, pane.id, withPane(tab.editorPanes, { ...pane, activeFileId: entryId }));
}

export function openChangesInTab(
  tabIn: WorkspaceTab,
  cwd: string,
  path?: string | null,
  changeKind?: ChangeKind | null,
  projectCwd?: string | null,
): WorkspaceTab {
  const tab = normalizeTerminalPanes(tabIn);
  const entry = changesEntry(cwd, path, changeKind, projectCwd);
  const key = "changes:" + cwd;
  for (const pane of tab.editorPanes) {
    const existing = pane.files.find((f) => entryKey(f) === key);
    if (!existing) continue;
    const updated: PaneFile = { ...existing };
    delete updated.changeKind;
    delete updated.focusKind;
    if (path) updated.path = path;
    if (changeKind) {
      updated.changeKind = changeKind;
      updated.focusKind = changeKind;
    }
    const files = dropReviewEntries(pane.files.map((f) => (f === existing ? updated : f)), cwd);
    return focusedOn(tab, { ...pane, files }, updated.id);
  }
  const opened = openEntryInTab(tab, entry);
  const editorPanes = opened.editorPanes.map((pane) => {
    const held = pane.files.find((f) => entryKey(f) === key);
    if (!held) return pane;
    return { ...pane, files: dropReviewEntries(pane.files, cwd), activeFileId: held.id };
  });
  return { ...opened, editorPanes };
}

export function openSessionChangesInTab(
  tabIn: WorkspaceTab,
  cwd: string,
  sessionId: string,
  path?: string | null,
  projectCwd?: string | null,
  pin = false,
): WorkspaceTab {
  const tab = normalizeTerminalPanes(tabIn);
  const entry = sessionChangesEntry(cwd, sessionId, path, projectCwd);
  const key = entryKey(entry);
  for (const pane of tab.editorPanes) {
    const existing = pane.files.find((f) => entryKey(f) === key);
    if (!existing) continue;
    let updated = existing;
    if (path && path !== existing.path) updated = { ...updated, path };
    if (pin) updated = withoutPreview(updated);
    const files = updated === existing ? pane.files : pane.files.map((f) => (f === existing ? updated : f));
    return focusedOn(tab, { ...pane, files }, updated.id);
  }
  return openEntryInTab(tab, entry, { pin: true });
}

export function openCommitInTab(
  tab: WorkspaceTab,
  cwd: string,
  commit: { sha: string; shortSha: string; subject: string },
  projectCwd?: string | null,
  pin = false,
): WorkspaceTab {
  return openEntryInTab(tab, commitEntry(cwd, commit, projectCwd), { pin });
}

export function pinEntry(tab: WorkspaceTab, entryId: string): WorkspaceTab {
  for (const pane of tab.editorPanes) {
    const entry = pane.files.find((f) => f.id === entryId);
    if (!entry) continue;
    if (!entry.preview) return tab;
    const files = pane.files.map((f) => (f === entry ? withoutPreview(f) : f));
    return { ...tab, editorPanes: withPane(tab.editorPanes, { ...pane, files }) };
  }
  return tab;
}

export function updateTerminalEntry(tab: WorkspaceTab, entryId: string, meta: TerminalMeta): WorkspaceTab {
  const panes = tab.terminalPanes ?? [];
  for (const pane of panes) {
    const entry = pane.files.find((f) => f.id === entryId);
    if (!entry) continue;
    const next = applyTerminalMeta(entry, meta);
    if (next === entry) return tab;
    const files = pane.files.map((f) => (f === entry ? next : f));
    return { ...tab, terminalPanes: panes.map((p) => (p === pane ? { ...pane, files } : p)) };
  }
  return tab;
}

/** The tab without that leaf, with the focus moved when it was on it; nothing when it empties. */
export function closeLeaf(tab: WorkspaceTab, leafId: string): WorkspaceTab | null {
  const layout = removeLeaf(tab.layout, leafId);
  if (!layout) return null;
  if (layout === tab.layout) return tab;
  let focusedId = tab.focusedId;
  if (focusedId === leafId) focusedId = siblingLeaf(tab.layout, leafId) ?? firstLeafId(layout);
  return { ...tab, layout, focusedId };
}

export function closePanesOfKind(tab: WorkspaceTab, kind: PaneKind): WorkspaceTab | null {
  let next: WorkspaceTab | null = tab;
  for (const pane of panesOfKind(tab, kind)) {
    next = closeLeaf(next, pane.id);
    if (!next) return null;
  }
  return withPanes(next, kind, []);
}

export function sessionLeafIds(tab: WorkspaceTab): string[] {
  const panes = new Set([...tab.editorPanes, ...(tab.terminalPanes ?? [])].map((p) => p.id));
  return leafIds(tab.layout).filter((id) => !panes.has(id));
}
