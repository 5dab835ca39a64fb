// The page-wide cache of project file lists, so quick file results, file
// pickers and the search view rank files in the page without asking the core
// on every keystroke; the recently opened files per folder, which lift those
// files in the ranking; and the two wrappers of project text search.

import {
  homeDirectoryOrNull,
  isProjectFolder,
  isRemotePath,
  samePath,
  toSlashes,
  trimTrailingSlashes,
} from "../lib/paths";
import { listProjectFiles, workspaceCall, type ProjectFileEntry } from "./fileApi";
import { matchPath } from "./fuzzy";

const MAX_LISTS = 8;
const MAX_LAST_ANSWERS = 16;
const MAX_RECENT = 30;
const REFRESH_DELAY_MS = 150;
const DEFAULT_RANK_LIMIT = 80;

/** A folder that gets a file list: not blank, "/", "~", a bare drive, the home folder or inside an app bundle. */
export function isSearchableFolder(folder: string | null | undefined): folder is string {
  if (!folder || !isProjectFolder(folder)) return false;
  const home = homeDirectoryOrNull();
  return !(home && samePath(folder, home));
}

/** A searchable folder of this machine. */
export function isLocalSearchableFolder(folder: string | null | undefined): folder is string {
  return isSearchableFolder(folder) && !isRemotePath(folder);
}

type Listener = (folder: string | null) => void;

const lists = new Map<string, ProjectFileEntry[]>();
const inFlight = new Map<string, Promise<ProjectFileEntry[]>>();
const lastAnswers = new Map<string, ProjectFileEntry[]>();
const listeners = new Set<Listener>();
const recentByFolder = new Map<string, string[]>();
let currentFolder: string | null = null;
let refreshTimer: ReturnType<typeof setTimeout> | null = null;
let refreshRunning = false;
let refreshPending = false;
let windowHooked = false;

function tell(folder: string | null): void {
  for (const listener of [...listeners]) listener(folder);
}

function samePaths(a: readonly ProjectFileEntry[], b: readonly ProjectFileEntry[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].path !== b[i].path) return false;
  return true;
}

function store(folder: string, list: ProjectFileEntry[]): void {
  lastAnswers.delete(folder);
  lastAnswers.set(folder, list);
  while (lastAnswers.size > MAX_LAST_ANSWERS) lastAnswers.delete(lastAnswers.keys().next().value as string);
  const previous = lists.get(folder);
  lists.delete(folder);
  lists.set(folder, list);
  while (lists.size > MAX_LISTS) lists.delete(lists.keys().next().value as string);
  if (previous !== list) tell(folder);
}

function request(folder: string): Promise<ProjectFileEntry[]> {
  const pending: Promise<ProjectFileEntry[]> = listProjectFiles(folder).then(
    (answer) => {
      if (inFlight.get(folder) !== pending) return answer;
      inFlight.delete(folder);
      const last = lastAnswers.get(folder);
      const list = last && samePaths(last, answer) ? last : answer;
      store(folder, list);
      return list;
    },
    (error: unknown) => {
      if (inFlight.get(folder) === pending) inFlight.delete(folder);
      throw error;
    },
  );
  inFlight.set(folder, pending);
  return pending;
}

function hookWindow(): void {
  if (windowHooked || typeof window === "undefined") return;
  windowHooked = true;
  const onShown = () => {
    if (document.visibilityState === "hidden") return;
    for (const folder of [...lists.keys()]) if (folder !== currentFolder) lists.delete(folder);
    for (const folder of [...inFlight.keys()]) if (folder !== currentFolder) inFlight.delete(folder);
    requestProjectFileRefresh();
  };
  window.addEventListener("focus", onShown);
  document.addEventListener("visibilitychange", onShown);
}

async function runRefresh(): Promise<void> {
  if (refreshRunning) {
    refreshPending = true;
    return;
  }
  refreshRunning = true;
  try {
    if (currentFolder) await load(currentFolder, true).catch(() => undefined);
  } finally {
    refreshRunning = false;
    if (refreshPending) {
      refreshPending = false;
      void runRefresh();
    }
  }
}

/**
 * Schedules a fresh read of the current folder's list after 150 ms. The file
 * explorer calls it on each of its refreshes; the window's focus and
 * visibility changes call it too.
 */
export function requestProjectFileRefresh(): void {
  if (refreshTimer !== null) return;
  if (typeof document !== "undefined" && document.visibilityState === "hidden") return;
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    void runRefresh();
  }, REFRESH_DELAY_MS);
}

/** The folder's file list; an empty list without a request for a folder that is not searchable. */
export function load(folder: string, force = false): Promise<ProjectFileEntry[]> {
  if (!isSearchableFolder(folder)) return Promise.resolve([]);
  hookWindow();
  currentFolder = folder;
  if (!force) {
    const cached = lists.get(folder);
    if (cached) {
      lists.delete(folder);
      lists.set(folder, cached);
      return Promise.resolve(cached);
    }
    const pending = inFlight.get(folder);
    if (pending) return pending;
  }
  return request(folder);
}

export function cached(folder: string): ProjectFileEntry[] | undefined {
  return lists.get(folder);
}

export function preload(folder: string): void {
  if (isSearchableFolder(folder)) void load(folder).catch(() => undefined);
}

/** Drops one folder's list and request, or with no folder everything. */
export function invalidate(folder?: string): void {
  if (folder === undefined) {
    lists.clear();
    inFlight.clear();
    if (refreshTimer !== null) clearTimeout(refreshTimer);
    refreshTimer = null;
    currentFolder = null;
    tell(null);
    return;
  }
  const dropped = lists.delete(folder);
  const droppedRequest = inFlight.delete(folder);
  if (dropped || droppedRequest) tell(folder);
}

export function subscribe(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function recentKey(folder: string): string {
  return trimTrailingSlashes(toSlashes(folder)) || "/";
}

export function rememberOpened(folder: string, path: string): void {
  const key = recentKey(folder);
  const next = [path, ...(recentByFolder.get(key) ?? []).filter((p) => p !== path)].slice(0, MAX_RECENT);
  recentByFolder.set(key, next);
}

export function recentFiles(folder: string): string[] {
  return recentByFolder.get(recentKey(folder)) ?? [];
}

export interface RankedFile extends ProjectFileEntry {
  score: number;
  positions: number[];
}

/** The list ranked for the query; a blank query gives the recently opened files of the list only. */
export function rank(
  list: readonly ProjectFileEntry[],
  query: string,
  recent: readonly string[],
  limit = DEFAULT_RANK_LIMIT,
): RankedFile[] {
  if (query.trim() === "") {
    const byPath = new Map(list.map((entry) => [entry.path, entry]));
    const out: RankedFile[] = [];
    for (const path of recent) {
      const entry = byPath.get(path);
      if (entry) out.push({ ...entry, score: 0, positions: [] });
      if (out.length >= limit) break;
    }
    return out;
  }
  const recentIndex = new Map(recent.map((path, index) => [path, index]));
  const ranked: RankedFile[] = [];
  for (const entry of list) {
    const match = matchPath(query, entry.relative, entry.name);
    if (!match) continue;
    const index = recentIndex.get(entry.path);
    const bonus = index === undefined ? 0 : (30 - index) * 8;
    ranked.push({ ...entry, score: match.score + bonus, positions: match.positions });
  }
  ranked.sort(
    (a, b) => b.score - a.score || a.relative.length - b.relative.length || a.relative.localeCompare(b.relative),
  );
  return ranked.slice(0, limit);
}

/** The page-wide cache, as one object for views that take it whole. */
export const projectFileCache = {
  load,
  cached,
  preload,
  invalidate,
  subscribe,
  rememberOpened,
  recentFiles,
  rank,
  requestRefresh: requestProjectFileRefresh,
};

export interface ProjectSearchOptions {
  cwd: string;
  query: string;
  searchId: string;
  caseSensitive?: boolean;
  wholeWord?: boolean;
  regex?: boolean;
  include?: string;
  exclude?: string;
}

export interface ProjectSearchMatch {
  path: string;
  relative: string;
  line: number;
  column: number;
  preview: string;
}

export interface ProjectSearchResult {
  matches: ProjectSearchMatch[];
  truncated: boolean;
}

export function searchProject(options: ProjectSearchOptions): Promise<ProjectSearchResult> {
  return workspaceCall<ProjectSearchResult>("search_project", { options }, options.cwd);
}

/** Stops a running search; does nothing (and succeeds) for a folder that is not a local searchable folder. */
export async function cancelProjectSearch(cwd: string, searchId: string): Promise<void> {
  if (!isLocalSearchableFolder(cwd)) return;
  await workspaceCall<null>("cancel_project_search", { cwd, searchId });
}
