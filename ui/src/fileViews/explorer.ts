// The explorer's page-wide memory: the expanded folders and selection per
// root, the listing cache with its refresh on focus, and the path rules of
// creations, pastes and moves. Disk changes go through the file API only.

import { copyPath, listDir, type FolderEntry } from "../files";
import { isPathWithin, joinPath, parentPath, rebasePath, samePath } from "../lib/paths";

export const REFRESH_DELAY_MS = 150;
export const REMOTE_REFRESH_MS = 5000;
export const PASTE_INTO_ITSELF = "Cannot paste a folder into itself.";

const expandedByRoot = new Map<string, Set<string>>();
const selectedByRoot = new Map<string, string | null>();
const listings = new Map<string, FolderEntry[]>();
const refreshListeners = new Set<() => void>();

export function expandedOf(root: string): Set<string> {
  let set = expandedByRoot.get(root);
  if (!set) {
    set = new Set([root]);
    expandedByRoot.set(root, set);
  }
  return set;
}

export function setExpanded(root: string, next: Set<string>): void {
  expandedByRoot.set(root, next);
}

export const selectedOf = (root: string): string | null => selectedByRoot.get(root) ?? null;
export const setSelected = (root: string, path: string | null): void => void selectedByRoot.set(root, path);

export const cachedListing = (folder: string): FolderEntry[] | undefined => listings.get(folder);

/** Reads a folder's listing into the cache. */
export async function loadListing(folder: string): Promise<FolderEntry[]> {
  const entries = await listDir(folder);
  listings.set(folder, entries);
  return entries;
}

/** Drops the cached listings of a folder and everything below it. */
export function dropListings(folder: string): void {
  for (const key of [...listings.keys()]) if (isPathWithin(key, folder)) listings.delete(key);
}

/** Whether the cache knows the path as a folder. */
export function isKnownFolder(path: string): boolean {
  if (listings.has(path)) return true;
  const parent = listings.get(parentPath(path));
  return !!parent?.some((e) => e.isDir && samePath(e.path, path));
}

/** The folder a creation, paste or drop for `base` goes into. */
export function targetFolder(root: string, base: string | null): string {
  if (!base || samePath(base, root)) return root;
  return isKnownFolder(base) ? base : parentPath(base);
}

/** The folders from `target` down to the parent of the last piece of a nested name ("a/b/c.txt": target, target/a, target/a/b). */
export function foldersOnTheWay(target: string, name: string): string[] {
  const pieces = name.split(/[\\/]/).filter(Boolean);
  const out = [target];
  let at = target;
  for (const piece of pieces.slice(0, -1)) {
    at = joinPath(at, piece);
    out.push(at);
  }
  return out;
}

/** Whether pasting a folder `source` into `target` would put it inside itself. */
export const pastesIntoItself = (source: string, sourceIsDir: boolean, target: string): boolean => sourceIsDir && isPathWithin(target, source);

/** Rewrites a set of paths after a move of `from` to `to`. */
export function rebaseSet(paths: Iterable<string>, from: string, to: string): Set<string> {
  return new Set([...paths].map((p) => (isPathWithin(p, from) ? rebasePath(p, from, to) : p)));
}

export const rebaseOne = (path: string | null, from: string, to: string): string | null => (path && isPathWithin(path, from) ? rebasePath(path, from, to) : path);

/** Copies paths into a folder in order; the first failure stops the rest. The copies made, and the error if one failed. */
export async function copyList(paths: readonly string[], target: string): Promise<{ made: string[]; error: string | null }> {
  const made: string[] = [];
  for (const path of paths) {
    try {
      made.push(await copyPath(path, target));
    } catch (error) {
      return { made, error: error instanceof Error ? error.message : String(error) };
    }
  }
  return { made, error: null };
}

// ---- refresh -------------------------------------------------------------------

let refreshTimer: ReturnType<typeof setTimeout> | null = null;
let refreshing = false;
let again = false;

async function refreshAll(): Promise<void> {
  if (refreshing) {
    again = true;
    return;
  }
  refreshing = true;
  try {
    for (const folder of [...listings.keys()]) {
      if (!listings.has(folder)) continue;
      try {
        await loadListing(folder);
      } catch {
        dropListings(folder);
      }
    }
  } finally {
    refreshing = false;
    for (const listener of [...refreshListeners]) listener();
    if (again) {
      again = false;
      void refreshAll();
    }
  }
}

/** Re-reads every cached listing after a short pause that absorbs repeated triggers. */
export function requestRefresh(): void {
  if (refreshTimer) clearTimeout(refreshTimer);
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    void refreshAll();
  }, REFRESH_DELAY_MS);
}

let installed = false;

/** Calls `listener` after each refresh of the cache; the window's focus and visibility start one. */
export function onListingsRefreshed(listener: () => void): () => void {
  if (!installed && typeof window !== "undefined") {
    installed = true;
    window.addEventListener("focus", requestRefresh);
    document.addEventListener("visibilitychange", () => document.visibilityState === "visible" && requestRefresh());
  }
  refreshListeners.add(listener);
  return () => refreshListeners.delete(listener);
}
