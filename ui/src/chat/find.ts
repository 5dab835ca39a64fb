// "Find in conversation": which blocks match a query, merged with the ids a
// whole-session search returns, the status line, and the pending reveal
// requests through which other views ask a session tab to show a block.

import { blockSearchText } from "./turns";
import type { TranscriptBlock as Block } from "../transcript/reducer";
import { searchSessions } from "../sessionStore";

export const FIND_SEARCH_DELAY_MS = 150;

/** The ids of the blocks whose search text holds the query, case-insensitively. */
export function localMatches(blocks: readonly Block[], query: string): string[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return blocks.filter((b) => blockSearchText(b).toLowerCase().includes(q)).map((b) => b.id);
}

/**
 * The results of a whole-session search merged with the local matches: the
 * server's ids of blocks not loaded here (or that also match here) first,
 * then the local matches, without repeats.
 */
export function mergeMatches(serverIds: readonly string[] | null, local: readonly string[], loaded: ReadonlySet<string>): string[] {
  const localSet = new Set(local);
  const out: string[] = [];
  const seen = new Set<string>();
  const add = (id: string) => {
    if (seen.has(id)) return;
    seen.add(id);
    out.push(id);
  };
  for (const id of serverIds ?? []) if (!loaded.has(id) || localSet.has(id)) add(id);
  for (const id of local) add(id);
  return out;
}

export function findStatus(query: string, count: number, current: number, searching: boolean, failed: boolean): string {
  if (!query.trim()) return "";
  if (searching) return "Searching…";
  if (failed) return "Search failed";
  return count ? `${current + 1} of ${count}` : "No results";
}

/** The next or previous match, wrapping around. */
export const stepMatch = (current: number, delta: number, count: number) => (count ? (current + delta + count) % count : 0);

// ---- reveal requests -----------------------------------------------------------

export interface RevealRequest {
  blockId: string;
  query: string;
  token: number;
}

const reveals = new Map<string, RevealRequest>();
const revealListeners = new Set<() => void>();
let revealToken = 0;

const announce = () => {
  for (const l of [...revealListeners]) l();
};

/** Asks the session's tab to show a block (and highlight the query). */
export function requestReveal(sessionId: string, blockId: string, query = ""): RevealRequest {
  const request = { blockId, query, token: ++revealToken };
  reveals.set(sessionId, request);
  announce();
  return request;
}

export const pendingReveal = (sessionId: string): RevealRequest | undefined => reveals.get(sessionId);

/** Clears the request only when it is still the one with this token. */
export function clearReveal(sessionId: string, token: number): void {
  if (reveals.get(sessionId)?.token !== token) return;
  reveals.delete(sessionId);
  announce();
}

export function subscribeReveals(listener: () => void): () => void {
  revealListeners.add(listener);
  return () => revealListeners.delete(listener);
}

/**
 * The whole-session search of an ordinary session: the stored messages of the
 * session that hold the query, found by the session store's search within the
 * session's project.
 */
export function storedSessionSearch(sessionId: string, cwd: string | undefined): (query: string) => Promise<string[]> {
  return async (query) => {
    const { hits } = await searchSessions({ query, searchOwner: `find:${sessionId}`, cwd, includeArchived: true });
    const ids: string[] = [];
    for (const hit of hits as { sessionId?: unknown; blockId?: unknown }[]) {
      if (hit?.sessionId === sessionId && typeof hit.blockId === "string" && !ids.includes(hit.blockId)) ids.push(hit.blockId);
    }
    return ids;
  };
}
