// The user's bookmarks: web addresses with their titles, newest first, kept
// in local storage. Loaded once; every change is written back and heard by
// the subscribers.

import { isWebAddress } from "./webLinks";
import { showNotice } from "./store";

export interface Bookmark {
  url: string;
  title: string;
}

export const BOOKMARKS_KEY = "orvex.browser.bookmarks";
export const MAX_BOOKMARKS = 500;

let list: Bookmark[] | null = null;
const listeners = new Set<() => void>();

function load(): Bookmark[] {
  let raw: unknown;
  try {
    raw = JSON.parse(localStorage.getItem(BOOKMARKS_KEY) ?? "[]");
  } catch {
    raw = [];
  }
  const entries = Array.isArray(raw) ? raw : [];
  const seen = new Set<string>();
  const out: Bookmark[] = [];
  for (const entry of entries) {
    if (out.length >= MAX_BOOKMARKS) break;
    if (!entry || typeof entry !== "object") continue;
    const { url, title } = entry as Record<string, unknown>;
    if (typeof url !== "string" || !isWebAddress(url) || seen.has(url)) continue;
    seen.add(url);
    out.push({ url, title: typeof title === "string" ? title : "" });
  }
  return out;
}

function write(next: Bookmark[]): void {
  list = next;
  try {
    localStorage.setItem(BOOKMARKS_KEY, JSON.stringify(next));
  } catch {
    // Storage that refuses keeps the list in memory only.
  }
  for (const listener of [...listeners]) listener();
}

export function bookmarks(): Bookmark[] {
  if (!list) list = load();
  return list;
}

export function subscribeBookmarks(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const isBookmarked = (url: string) => !!url && bookmarks().some((b) => b.url === url);

export function removeBookmark(url: string): void {
  write(bookmarks().filter((b) => b.url !== url));
}

/** The star, the menu item and Ctrl+D: removes a bookmarked address, adds a web address, else changes nothing. */
export function toggleBookmark(url: string, title: string): void {
  if (!url) return;
  if (isBookmarked(url)) {
    removeBookmark(url);
    showNotice("Bookmark removed");
    return;
  }
  if (!isWebAddress(url)) return;
  write([{ url, title: title.trim() }, ...bookmarks()].slice(0, MAX_BOOKMARKS));
  showNotice("Bookmark added");
}

/** Reads local storage afresh; for tests. */
export function resetBookmarks(): void {
  list = null;
  listeners.clear();
}
