// Session folders: a project's named groups of sessions in the sidebar, kept
// in local storage per project folder beside the collapsed flags of the
// Pinned, Reminders and Drafts groups. The operations on a folder list are
// pure and give back the very same list when nothing changes.

import { trimTrailingSlashes } from "../lib/paths";
import { GROUP_COLOURS } from "../projects";
import { readJson, writeJson } from "../lib/preferences/localJson";
import { isObj } from "../harness/pick";

export interface SessionFolder {
  id: string;
  name: string;
  sessionIds: string[];
  collapsed: boolean;
  customColor?: string;
  colorIndex?: number;
}

export type FolderList = readonly SessionFolder[];
export type GroupFlag = "pinned" | "reminders" | "drafts";

export const FOLDERS_KEY = "orvex.sessionFolders";
export const FOLDERS_EVENT = "orvex:session-folders-change";
export const FLAG_KEYS: Record<GroupFlag, string> = {
  pinned: "orvex.pinnedSessionsCollapsed",
  reminders: "orvex.reminderSessionsCollapsed",
  drafts: "orvex.draftSessionsCollapsed",
};
export const DEFAULT_FOLDER_NAME = "New folder";
/** The pseudo project whose folders group the chats list. */
export const CHATS_FOLDER_PROJECT = "chats";

const HEX = /^#[0-9a-f]{6}$/i;
const isText = (v: unknown): v is string => typeof v === "string" && v.length > 0;
export const isFolderColorIndex = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 1 && v < GROUP_COLOURS.length;
export const isFolderColor = (v: unknown): v is string => typeof v === "string" && HEX.test(v);

/** The storage key of a project folder; null for none or "~". */
export function folderProjectKey(project: string): string | null {
  if (!project || project === "~") return null;
  return trimTrailingSlashes(project);
}

function validFolder(raw: unknown, seen: Set<string>): SessionFolder | null {
  if (!isObj(raw) || !isText(raw.id) || seen.has(raw.id)) return null;
  if (typeof raw.name !== "string" || !raw.name.trim() || !Array.isArray(raw.sessionIds)) return null;
  const ids = [...new Set(raw.sessionIds.filter(isText))];
  if (!ids.length) return null;
  seen.add(raw.id);
  const folder: SessionFolder = { id: raw.id, name: raw.name, sessionIds: ids, collapsed: raw.collapsed === true };
  if (isFolderColor(raw.customColor)) folder.customColor = raw.customColor.toLowerCase();
  else if (isFolderColorIndex(raw.colorIndex)) folder.colorIndex = raw.colorIndex;
  return folder;
}

/** The stored object with every entry validated and under its normalised key. */
function readAll(): Record<string, SessionFolder[]> {
  const raw = readJson(FOLDERS_KEY);
  const out: Record<string, SessionFolder[]> = {};
  if (!isObj(raw)) return out;
  for (const [key, value] of Object.entries(raw)) {
    const project = folderProjectKey(key);
    if (!project || !Array.isArray(value)) continue;
    const seen = new Set<string>();
    const list = value.map((f) => validFolder(f, seen)).filter((f): f is SessionFolder => !!f);
    if (list.length) out[project] = list;
  }
  return out;
}

export function readFolders(project: string): SessionFolder[] {
  const key = folderProjectKey(project);
  return key ? (readAll()[key] ?? []) : [];
}

export function writeFolders(project: string, list: FolderList): void {
  const key = folderProjectKey(project);
  if (!key) return;
  const all = readAll();
  if (list.length) all[key] = [...list];
  else delete all[key];
  if (!writeJson(FOLDERS_KEY, all)) return;
  window.dispatchEvent(new CustomEvent(FOLDERS_EVENT, { detail: { cwd: key } }));
}

export function subscribeFolders(project: string, callback: () => void): () => void {
  const key = folderProjectKey(project);
  const handler = (e: Event) => {
    const detail = (e as CustomEvent).detail;
    if (key && isObj(detail) && detail.cwd === key) callback();
  };
  window.addEventListener(FOLDERS_EVENT, handler);
  return () => window.removeEventListener(FOLDERS_EVENT, handler);
}

function readFlags(which: GroupFlag): Record<string, true> {
  const raw = readJson(FLAG_KEYS[which]);
  const out: Record<string, true> = {};
  if (!isObj(raw)) return out;
  for (const [key, value] of Object.entries(raw)) {
    const project = folderProjectKey(key);
    if (project && value === true) out[project] = true;
  }
  return out;
}

export function readGroupFlag(project: string, which: GroupFlag): boolean {
  const key = folderProjectKey(project);
  return !!key && readFlags(which)[key] === true;
}

export function writeGroupFlag(project: string, which: GroupFlag, value: boolean): void {
  const key = folderProjectKey(project);
  if (!key) return;
  const flags = readFlags(which);
  if (value) flags[key] = true;
  else delete flags[key];
  writeJson(FLAG_KEYS[which], flags);
}

/** A moved or renamed project folder takes its folders and flags along, never overwriting the new folder's own. */
export function moveProjectFolders(oldProject: string, newProject: string): void {
  const from = folderProjectKey(oldProject);
  const to = folderProjectKey(newProject);
  if (!from || !to || from === to) return;
  const all = readAll();
  if (all[from]) {
    if (!all[to]) all[to] = all[from];
    delete all[from];
    if (writeJson(FOLDERS_KEY, all)) {
      window.dispatchEvent(new CustomEvent(FOLDERS_EVENT, { detail: { cwd: from } }));
      window.dispatchEvent(new CustomEvent(FOLDERS_EVENT, { detail: { cwd: to } }));
    }
  }
  for (const which of Object.keys(FLAG_KEYS) as GroupFlag[]) {
    const flags = readFlags(which);
    if (!(from in flags)) continue;
    flags[to] = true;
    delete flags[from];
    writeJson(FLAG_KEYS[which], flags);
  }
}

// ---------------------------------------------------------------------------
// Pure operations

export function folderOf(list: FolderList, sessionId: string): SessionFolder | undefined {
  return list.find((f) => f.sessionIds.includes(sessionId));
}

export function sessionsOutsideFolders<T extends { id: string }>(sessions: readonly T[], list: FolderList): T[] {
  const inFolders = new Set(list.flatMap((f) => f.sessionIds));
  return sessions.filter((s) => !inFolders.has(s.id));
}

/** The list without these ids in any folder; emptied folders are dropped. */
function without(list: FolderList, ids: ReadonlySet<string>): FolderList {
  let changed = false;
  const next: SessionFolder[] = [];
  for (const f of list) {
    const kept = f.sessionIds.filter((id) => !ids.has(id));
    if (kept.length === f.sessionIds.length) next.push(f);
    else {
      changed = true;
      if (kept.length) next.push({ ...f, sessionIds: kept });
    }
  }
  return changed ? next : list;
}

export function nextFolderName(list: FolderList, base = DEFAULT_FOLDER_NAME): string {
  const names = new Set(list.map((f) => f.name));
  if (!names.has(base)) return base;
  for (let n = 2; ; n++) if (!names.has(`${base} ${n}`)) return `${base} ${n}`;
}

export function createFolder(list: FolderList, sessionIds: readonly string[], name?: string): { list: FolderList; id: string } {
  const ids = [...new Set(sessionIds.filter(isText))];
  if (!ids.length) return { list, id: "" };
  const rest = without(list, new Set(ids));
  const folder: SessionFolder = { id: crypto.randomUUID(), name: name?.trim() || nextFolderName(rest), sessionIds: ids, collapsed: false };
  return { list: [folder, ...rest], id: folder.id };
}

export function addToFolder(list: FolderList, folderId: string, sessionId: string): FolderList {
  const target = list.find((f) => f.id === folderId);
  if (!target || !sessionId || target.sessionIds.includes(sessionId)) return list;
  const rest = without(list, new Set([sessionId]));
  return rest.map((f) => (f.id === folderId ? { ...f, sessionIds: [...f.sessionIds, sessionId] } : f));
}

export type PlaceTarget = { folderId: string } | { name: string };

export function placeInFolder(list: FolderList, sessionId: string, target: PlaceTarget): FolderList {
  if ("folderId" in target) return setFolderCollapsed(addToFolder(list, target.folderId, sessionId), target.folderId, false);
  const name = target.name.trim();
  if (!name) return list;
  return createFolder(list, [sessionId], name).list;
}

export function removeFromFolder(list: FolderList, sessionId: string): FolderList {
  return without(list, new Set([sessionId]));
}

export function ungroupFolder(list: FolderList, folderId: string): FolderList {
  return list.some((f) => f.id === folderId) ? list.filter((f) => f.id !== folderId) : list;
}

function update(list: FolderList, folderId: string, change: (f: SessionFolder) => SessionFolder): FolderList {
  let changed = false;
  const next = list.map((f) => {
    if (f.id !== folderId) return f;
    const n = change(f);
    if (n !== f) changed = true;
    return n;
  });
  return changed ? next : list;
}

export function renameFolder(list: FolderList, folderId: string, name: string): FolderList {
  const trimmed = name.trim();
  return update(list, folderId, (f) => (!trimmed || trimmed === f.name ? f : { ...f, name: trimmed }));
}

export function setFolderCollapsed(list: FolderList, folderId: string, collapsed: boolean): FolderList {
  return update(list, folderId, (f) => (f.collapsed === collapsed ? f : { ...f, collapsed }));
}

function uncoloured(f: SessionFolder): SessionFolder {
  const { customColor: _c, colorIndex: _i, ...rest } = f;
  return rest;
}

export function setFolderPaletteColor(list: FolderList, folderId: string, index: number | null): FolderList {
  return update(list, folderId, (f) => {
    if (isFolderColorIndex(index)) return f.colorIndex === index && f.customColor === undefined ? f : { ...uncoloured(f), colorIndex: index };
    return f.colorIndex === undefined && f.customColor === undefined ? f : uncoloured(f);
  });
}

export function setFolderCustomColor(list: FolderList, folderId: string, color: string | null): FolderList {
  return update(list, folderId, (f) => {
    if (color === null) return f.customColor === undefined ? f : uncoloured(f);
    if (!isFolderColor(color)) return f;
    const lower = color.toLowerCase();
    return f.customColor === lower && f.colorIndex === undefined ? f : { ...uncoloured(f), customColor: lower };
  });
}

export function reorderFolders(list: FolderList, ids: readonly string[]): FolderList {
  const byId = new Map(list.map((f) => [f.id, f]));
  const named = ids.filter((id, i) => byId.has(id) && ids.indexOf(id) === i);
  const slots = new Set(named);
  let k = 0;
  const next = list.map((f) => (slots.has(f.id) ? byId.get(named[k++])! : f));
  return next.every((f, i) => f === list[i]) ? list : next;
}

export function pruneFolders(list: FolderList, known: ReadonlySet<string>): FolderList {
  return without(list, new Set(list.flatMap((f) => f.sessionIds).filter((id) => !known.has(id))));
}

export function folderColor(colorIndex: number | undefined, customColor: string | undefined): string | null {
  if (isFolderColor(customColor)) return customColor.toLowerCase();
  if (isFolderColorIndex(colorIndex)) return GROUP_COLOURS[colorIndex];
  return null;
}

export type ListDropTarget = { kind: "folder"; folderId: string } | { kind: "session"; sessionId: string };

export interface ListDropResult {
  list: FolderList;
  /** The folder to expand, or to rename when `created`. */
  folderId: string | null;
  created: boolean;
}

/** A dragged session dropped on a folder, a foldered session or a loose one. */
export function dropOnList(list: FolderList, draggedId: string, target: ListDropTarget): ListDropResult {
  const none = { list, folderId: null, created: false };
  if (target.kind === "folder") {
    const next = setFolderCollapsed(addToFolder(list, target.folderId, draggedId), target.folderId, false);
    return { list: next, folderId: list.some((f) => f.id === target.folderId) ? target.folderId : null, created: false };
  }
  if (target.sessionId === draggedId) return none;
  const home = folderOf(list, target.sessionId);
  if (home) {
    if (home.sessionIds.includes(draggedId)) return none;
    return { list: setFolderCollapsed(addToFolder(list, home.id, draggedId), home.id, false), folderId: home.id, created: false };
  }
  const made = createFolder(list, [draggedId, target.sessionId]);
  return { list: made.list, folderId: made.id || null, created: !!made.id };
}
