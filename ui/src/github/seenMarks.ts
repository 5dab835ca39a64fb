// The inbox's read marks (in local storage, "orvex.inboxSeen") and the
// registry of the items known per folder. A mark is the update time the user
// has seen of an item; marks only move forward. Nothing is unseen before the
// store is first seeded with a list.

import { useSyncExternalStore } from "react";
import { samePath } from "../lib/paths";

export const INBOX_SEEN_KEY = "orvex.inboxSeen";
export const INBOX_SEEN_OLD_KEY = "orvex.inboxSeenAt";

export interface InboxSeenState {
  seeded: boolean;
  items: Record<string, number>;
}
export interface SeenRecord {
  key: string;
  updatedAt: string;
}

const listeners = new Set<() => void>();
let version = 0;
const notify = () => {
  version += 1;
  for (const l of [...listeners]) l();
};

const numbersOnly = (value: unknown): value is Record<string, number> =>
  !!value && typeof value === "object" && !Array.isArray(value) && Object.values(value).every((v) => typeof v === "number" && Number.isFinite(v));

export function readInboxSeen(): InboxSeenState {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(INBOX_SEEN_KEY) ?? "null");
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      const { seeded, items } = parsed as { seeded?: unknown; items?: unknown };
      if (typeof seeded === "boolean" && numbersOnly(items)) return { seeded, items: { ...items } };
      if (numbersOnly(parsed)) return { seeded: true, items: { ...parsed } };
    }
  } catch {
    // unreadable: the defaults
  }
  return { seeded: false, items: {} };
}

function writeInboxSeen(state: InboxSeenState): boolean {
  try {
    localStorage.setItem(INBOX_SEEN_KEY, JSON.stringify({ seeded: state.seeded, items: state.items }));
  } catch {
    return false;
  }
  try {
    localStorage.removeItem(INBOX_SEEN_OLD_KEY);
  } catch {
    // the old key stays; the marks are written
  }
  notify();
  return true;
}

export const seenTime = (updatedAt: string): number => {
  const t = Date.parse(updatedAt);
  return Number.isFinite(t) ? t : 0;
};

export function isInboxItemUnseen(item: SeenRecord, state = readInboxSeen()): boolean {
  if (!state.seeded || !item.key) return false;
  const mark = state.items[item.key];
  return mark === undefined || seenTime(item.updatedAt) > mark;
}

export function hasUnseenInboxItems(items: readonly SeenRecord[]): boolean {
  const state = readInboxSeen();
  return state.seeded && items.some((i) => isInboxItemUnseen(i, state));
}

/** Moves each mark up to the item's time (never back); one write. False when the storage refused it. */
export function markInboxItemsSeen(items: readonly SeenRecord[]): boolean {
  const state = readInboxSeen();
  for (const item of items) {
    if (!item.key) continue;
    state.items[item.key] = Math.max(state.items[item.key] ?? 0, seenTime(item.updatedAt));
  }
  return writeInboxSeen(state);
}
export const markInboxItemSeen = (item: SeenRecord) => markInboxItemsSeen([item]);

/** On first use only (and only with a list): every given item counts as seen at its time. */
export function seedInboxSeen(items: readonly SeenRecord[]): boolean {
  const state = readInboxSeen();
  if (state.seeded || items.length === 0) return false;
  state.seeded = true;
  for (const item of items) if (item.key) state.items[item.key] = seenTime(item.updatedAt);
  return writeInboxSeen(state);
}

export function subscribeInboxSeen(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
export const useInboxSeenVersion = () => useSyncExternalStore(subscribeInboxSeen, () => version);

export interface KnownInboxItem {
  key: string;
  updatedAt: string;
  projectPaths: string[];
}
const known = new Map<string, KnownInboxItem>();

export function registerInboxItems(records: readonly { key: string; updatedAt: string; projectPath: string }[]): void {
  let changed = false;
  for (const record of records) {
    const entry = known.get(record.key);
    if (!entry) {
      known.set(record.key, { key: record.key, updatedAt: record.updatedAt, projectPaths: [record.projectPath] });
      changed = true;
      continue;
    }
    const newer = seenTime(record.updatedAt) > seenTime(entry.updatedAt);
    const folderKnown = entry.projectPaths.some((p) => samePath(p, record.projectPath));
    if (folderKnown && !newer) continue;
    known.set(record.key, {
      key: record.key,
      updatedAt: newer ? record.updatedAt : entry.updatedAt,
      projectPaths: folderKnown ? entry.projectPaths : [...entry.projectPaths, record.projectPath],
    });
    changed = true;
  }
  if (changed) notify();
}

export function knownInboxItemsForProjects(folders: readonly string[]): KnownInboxItem[] {
  return [...known.values()].filter((e) => e.projectPaths.some((p) => p === "" || folders.some((f) => samePath(f, p))));
}

export function clearKnownInboxItems(): void {
  if (known.size === 0) return;
  known.clear();
  notify();
}
