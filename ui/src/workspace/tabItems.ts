// The title bar's summary of each workspace tab, and the window title. An
// item keeps its identity while none of its fields changes, so the strip only
// re-renders on real changes.

import { titleWithoutHarnessPrefix } from "../harness/types";
import { projectName, tildePath } from "../lib/paths";
import { terminalLabel } from "../terminal";
import { activeEntryOf, allEntries, findPane, leafIds, sessionLeafIds, soloPreviewEntry, type PaneFile, type WorkspaceTab } from "./model";
import { isBlankSession, type Session } from "./sessions";
import { APP_VIEW_NAMES, appViewTabId, orvoTabId, type AppViewKey } from "./strip";

export interface TitleTab {
  id: string;
  project: string;
  title: string;
  sessionId?: string;
  more: string[];
  sessionCount: number;
  harnesses: string[];
  busyHarnesses: string[];
  doneHarnesses: string[];
  files: string[];
  multiPane: boolean;
  fileFocused: boolean;
  blank: boolean;
  dirty: boolean;
  terminal: boolean;
  previewFileId?: string;
  groupId?: string;
  /** For an app-view tab: the view's key. */
  appView?: AppViewKey;
  /** For an orvo tab: the orvo's look and status; `title` is its name. */
  orvo?: { mascot: string; color: string; status: string };
}

function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

/** What a tab shows: a plain file, or one of the documents a pane holds. */
export type EntryKind = "release notes" | "task" | "changes" | "session changes" | "agent" | "commit" | "file diff" | "plan" | "terminal" | "reviewed file" | "file";

export function entryKind(e: PaneFile): EntryKind {
  if (e.releaseNotes) return "release notes";
  if (e.task) return "task";
  if (e.review && e.changes && !e.diff) return "changes";
  if (e.review && e.sessionChanges) return "session changes";
  if (e.agent) return "agent";
  if (e.commit) return "commit";
  if (e.review && e.diff && !e.changes) return "file diff";
  if (e.plan) return "plan";
  if (e.terminal) return "terminal";
  if (e.review) return "reviewed file";
  return "file";
}

const sideWord = (kind: string | undefined) => (kind === "staged" ? "(Staged)" : "(Working Tree)");

export function entryLabel(e: PaneFile): string {
  switch (entryKind(e)) {
    case "release notes":
      return e.releaseNotes!.version;
    case "task":
      return e.task!.title;
    case "changes":
      return e.changeKind === "staged" ? "Staged Changes" : "Changes";
    case "session changes":
      return "Session Changes";
    case "agent":
      return e.path.trim() || "Agent";
    case "commit":
      return e.commit!.subject.trim() || e.commit!.shortSha;
    case "file diff":
      return `${baseName(e.diff!.path)} ${sideWord(e.diff!.kind)}`;
    case "plan":
      return e.plan!.title || "Plan";
    case "terminal":
      return terminalLabel(e);
    case "reviewed file":
      return `${baseName(e.path)} (Working Tree)`;
    case "file":
      return baseName(e.path);
  }
}

/** A tab's tooltip. */
export function entryTooltip(e: PaneFile): string {
  const label = entryLabel(e);
  switch (entryKind(e)) {
    case "release notes":
      return e.releaseNotes!.version;
    case "task":
      return "Task: " + e.task!.title;
    case "changes":
      return e.changeKind === "staged" ? "Staged changes" : "Working tree changes";
    case "session changes":
      return "Changes captured for this session only";
    case "agent":
      return label + " — orchestration agent";
    case "commit":
      return `${e.commit!.shortSha} — ${e.commit!.subject}`;
    case "file diff":
      return `${e.diff!.path} ${sideWord(e.diff!.kind)}`;
    case "plan":
      return label;
    case "terminal":
      return `${label} — ${projectName(e.cwd)}`;
    case "reviewed file":
      return `${e.path} (Working Tree)`;
    case "file":
      return e.path;
  }
}

function sessionTitle(s: Session): string {
  const title = titleWithoutHarnessPrefix(s.title ?? "", s.harness);
  return title === "New session" ? "" : title;
}

function fileLabels(tab: WorkspaceTab): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  const add = (e: PaneFile | undefined) => {
    if (!e || seen.has(e.id)) return;
    seen.add(e.id);
    out.push(entryLabel(e));
  };
  const focused = findPane(tab, tab.focusedId);
  if (focused) add(focused.pane.files.find((f) => f.id === focused.pane.activeFileId));
  for (const p of [...tab.editorPanes, ...(tab.terminalPanes ?? [])]) add(p.files.find((f) => f.id === p.activeFileId));
  for (const e of allEntries(tab)) add(e);
  return out;
}

export function buildTitleTab(tab: WorkspaceTab, sessions: readonly Session[], dirty: ReadonlySet<string>): TitleTab {
  const byId = new Map(sessions.map((s) => [s.id, s] as const));
  const tabSessions = sessionLeafIds(tab).map((id) => byId.get(id)).filter((s): s is Session => !!s);
  const focused = byId.get(tab.focusedId) ?? tabSessions[0];
  const entry = activeEntryOf(tab);
  const folder = focused?.cwd ?? (entry ? entry.projectCwd || entry.cwd : "~");
  const harnesses: string[] = [];
  for (const s of focused ? [focused, ...tabSessions.filter((x) => x !== focused)] : tabSessions) {
    if (!harnesses.includes(s.harness)) harnesses.push(s.harness);
  }
  const entries = allEntries(tab);
  const ids = leafIds(tab.layout);
  const item: TitleTab = {
    id: tab.id,
    project: folder && folder !== "~" ? projectName(folder) : "~",
    title: focused ? sessionTitle(focused) : "",
    more: tabSessions.filter((s) => s !== focused).map(sessionTitle).filter(Boolean),
    sessionCount: tabSessions.length,
    harnesses,
    busyHarnesses: [...new Set(tabSessions.filter((s) => s.busy && !s.pendingQuestion).map((s) => s.harness))],
    doneHarnesses: [],
    files: fileLabels(tab),
    multiPane: ids.length > 1,
    fileFocused: !!findPane(tab, tab.focusedId),
    blank: entries.length === 0 && ids.length === 1 && !!focused && isBlankSession(focused) && !focused.cwd.startsWith("remote://"),
    dirty: entries.some((e) => dirty.has(e.id)),
    terminal: entries.some((e) => e.terminal) && tabSessions.length === 0,
  };
  if (focused) item.sessionId = focused.id;
  const preview = soloPreviewEntry(tab);
  if (preview) item.previewFileId = preview.id;
  if (tab.groupId) item.groupId = tab.groupId;
  return item;
}

function sameItem(a: TitleTab, b: TitleTab): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Builds the strip's items, keeping the previous object of every unchanged one. */
export function titleTabsKeeping(previous: readonly TitleTab[], next: TitleTab[]): TitleTab[] {
  const old = new Map(previous.map((t) => [t.id, t] as const));
  let same = previous.length === next.length;
  const out = next.map((item, i) => {
    const before = old.get(item.id);
    const kept = before && sameItem(before, item) ? before : item;
    if (kept !== previous[i]) same = false;
    return kept;
  });
  return same ? (previous as TitleTab[]) : out;
}

/** A strip item that shows no panes: an app view or an orvo (inset layout). */
function specialTitleTab(id: string, title: string): TitleTab {
  return {
    id,
    project: "",
    title,
    more: [],
    sessionCount: 0,
    harnesses: [],
    busyHarnesses: [],
    doneHarnesses: [],
    files: [],
    multiPane: false,
    fileFocused: false,
    blank: false,
    dirty: false,
    terminal: false,
  };
}

/** The strip item of an open app view (inset layout). */
export function appViewTitleTab(key: AppViewKey): TitleTab {
  return { ...specialTitleTab(appViewTabId(key), APP_VIEW_NAMES[key]), appView: key };
}

/** The strip item of an orvo's tab (inset layout). */
export function orvoTitleTab(orvo: { id: string; name: string; mascot: string; color: string }, status: string): TitleTab {
  return { ...specialTitleTab(orvoTabId(orvo.id), orvo.name), orvo: { mascot: orvo.mascot, color: orvo.color, status } };
}

/** The headline a tab shows, and the meta line under it. */
export function tabHeadline(t: TitleTab): { headline: string; meta: string } {
  if (t.appView || t.orvo) return { headline: t.title, meta: "" };
  const other = t.more.length === 1 ? t.more[0] : t.sessionCount > 1 ? `${t.sessionCount} sessions` : "";
  const first = t.files[0] ?? "";
  let headline: string;
  let meta: string;
  if (t.multiPane && t.fileFocused && first) {
    headline = first;
    meta = t.title || other;
  } else if (t.multiPane) {
    if (t.title) [headline, meta] = [t.title, first || other];
    else if (first) [headline, meta] = [first, other];
    else [headline, meta] = ["New session", other];
  } else {
    headline = t.title || first || "New session";
    meta = other;
  }
  return { headline, meta };
}

export function tabTooltip(t: TitleTab): string {
  if (t.appView || t.orvo) return t.title;
  const parts = [t.project || "~"];
  if (t.title) parts.push(t.title);
  parts.push(...t.more);
  if (t.files.length) parts.push(t.files.join(", "));
  if (t.dirty) parts.push("Unsaved changes");
  let text = parts.join(" · ");
  if (t.doneHarnesses.length) text += " · Response complete";
  return text;
}

/** A tab may close unless it is the only one and blank. */
export function isClosable(t: TitleTab, count: number): boolean {
  return count > 1 || !t.blank;
}

/** "{tab} — {folder} — Orvex", "{folder} — Orvex" or "Orvex". */
export function windowTitle(tabName: string | null, folder: string | null): string {
  const f = folder && folder !== "~" && tildePath(folder) !== "~" ? projectName(folder) : null;
  const t = tabName?.trim() || null;
  if (t && f && t !== f) return `${t} — ${f} — Orvex`;
  if (f) return `${f} — Orvex`;
  return "Orvex";
}

/** The active tab's name for the window title: its first file's name, else its project. */
export function tabTitleName(t: TitleTab | undefined): string | null {
  if (!t) return null;
  if (t.appView || t.orvo) return t.title;
  if (t.files[0]) return t.files[0];
  return t.project !== "~" ? t.project : null;
}
