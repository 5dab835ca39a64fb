// Return after absence: each chat's last-seen time, and the overview opened
// on the Summary when a chat with notes comes back into view after the
// chosen absence.

import { sessionOverviewReturnDelay } from "../lib/preferences";
import { readRaw, writeRaw } from "../lib/preferences/store";
import type { SessionHost } from "../workspace";
import { ensureMetadata } from "./metadata";
import { openOnTab } from "./viewPrefs";

export const LAST_SEEN_KEY = "orvex.sessionLastSeen";
export const LAST_SEEN_LIMIT = 300;

function readSeen(): [string, number][] {
  try {
    const value = JSON.parse(readRaw(LAST_SEEN_KEY) ?? "null");
    if (!value || typeof value !== "object" || Array.isArray(value)) return [];
    return Object.entries(value as Record<string, unknown>).filter((e): e is [string, number] => typeof e[1] === "number" && Number.isFinite(e[1]));
  } catch {
    return [];
  }
}

export const lastSeen = (sessionId: string): number | undefined => readSeen().find(([id]) => id === sessionId)?.[1];

/** Writes the times; the least recently written entries beyond 300 go. */
export function markSeen(ids: readonly string[], now: number): void {
  if (!ids.length) return;
  const set = new Set(ids);
  const rows = [...readSeen().filter(([id]) => !set.has(id)), ...ids.map((id) => [id, now] as [string, number])].slice(-LAST_SEEN_LIMIT);
  writeRaw(LAST_SEEN_KEY, JSON.stringify(Object.fromEntries(rows)));
}

/** A chat came into view: opens the Summary when it was away long enough and has notes. */
export async function returnedToChat(sessionId: string, now: number): Promise<boolean> {
  const delay = sessionOverviewReturnDelay();
  const seen = lastSeen(sessionId);
  markSeen([sessionId], now);
  if (delay === null || seen === undefined || now - seen < delay) return false;
  const record = await ensureMetadata(sessionId);
  if (!record?.notes.trim()) return false;
  openOnTab("summary");
  return true;
}

/** Follows which chats of the window are visible. */
export function watchVisibleChats(host: Pick<SessionHost, "sessions" | "isVisible" | "subscribe">, offered: (id: string) => boolean): () => void {
  let visible = new Set<string>();
  const check = () => {
    const now = Date.now();
    const next = new Set(host.sessions().filter((s) => offered(s.id) && host.isVisible(s.id)).map((s) => s.id));
    const hidden = [...visible].filter((id) => !next.has(id));
    markSeen(hidden, now);
    for (const id of next) if (!visible.has(id)) void returnedToChat(id, now).catch(() => undefined);
    visible = next;
  };
  const onVisibility = () => {
    if (document.visibilityState === "hidden") markSeen([...visible], Date.now());
    check();
  };
  check();
  const stop = host.subscribe(check);
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("pagehide", onVisibility);
  return () => {
    stop();
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("pagehide", onVisibility);
  };
}
