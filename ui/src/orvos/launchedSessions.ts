// The sessions an orvo started on the user's projects (its launches): what
// each one is now (a live session, a stored one, deleted, or not known yet),
// the sidebar's filters and search over them, and the paging rules of the
// list that shows them.

import { useEffect, useMemo, useState } from "react";
import { projectName, pathKey } from "../lib/paths";
import { containsTokens } from "../files";
import { listProjectSessions, loadSession, type SessionSummary, type SpawnedSession } from "../sessionStore";
import { anyStatusFilter, defaultFilters, filtersActive, matchesSearch, queryTokens, timeBound, type SessionFilters, type SidebarSession } from "../sidebar";
import type { TranscriptBlock as Block } from "../transcript/reducer";
import { needsApproval, type TrackedSession } from "../tracking";
import { orvoStartedSessionsOf } from "./startedSessions";

export const LAUNCH_PAGE_SIZE = 32;
export const OPEN_FAILED = "Could not open this session.";
export const NO_SEARCH_MATCH = "No sessions match this search.";
export const NO_FILTER_MATCH = "No sessions match these filters.";
export const allDeletedText = (name: string) => `The sessions ${name} started have since been deleted.`;

/** A live session of the window, as far as the list reads it. */
export interface LiveLaunchSession extends TrackedSession {
  cwd: string;
  harness: string;
  model?: string;
  title?: string;
  [key: string]: unknown;
}

export interface LaunchAgent {
  name: string;
  projects: readonly { path: string; name: string }[];
}

export interface LaunchResolution {
  byId: ReadonlyMap<string, SidebarSession>;
  /** Folder keys whose list was read. */
  loaded: ReadonlySet<string>;
  /** Folder keys whose list, or a single read in them, failed. */
  failed: ReadonlySet<string>;
}

/** Every summary any list resolved, kept while the page lives so a list shown again knows them at once. */
export const launchedSessionCache = new Map<string, SidebarSession>();

export function seededResolution(launches: readonly SpawnedSession[]): LaunchResolution {
  const byId = new Map<string, SidebarSession>();
  for (const l of launches) {
    const known = launchedSessionCache.get(l.sessionId);
    if (known) byId.set(l.sessionId, known);
  }
  return { byId, loaded: new Set(), failed: new Set() };
}

const SUMMARY_KEYS = ["id", "cwd", "harness", "model", "title", "runtimeMode", "createdAt", "updatedAt", "archived", "pinned", "repo", "branch", "worktreeCwd", "worktreeRemoved", "providerAccountId"] as const;

/** The sidebar's summary of a session record: its listed fields only. */
function summaryOf(s: Record<string, unknown>): SidebarSession {
  const out: Record<string, unknown> = {};
  for (const k of SUMMARY_KEYS) if (s[k] !== undefined) out[k] = s[k];
  return out as SidebarSession;
}

/**
 * Reads the launches' folders, then each launch a loaded folder did not list.
 * Resolves null when `current` says a newer run has taken over.
 */
export async function resolveLaunches(launches: readonly SpawnedSession[], current: () => boolean): Promise<LaunchResolution | null> {
  const folders = new Map<string, string>();
  for (const l of launches) if (!folders.has(pathKey(l.cwd))) folders.set(pathKey(l.cwd), l.cwd);
  const byId = new Map<string, SidebarSession>();
  const loaded = new Set<string>();
  const failed = new Set<string>();
  const reads = await Promise.allSettled([...folders].map(async ([key, folder]) => ({ key, list: await listProjectSessions(folder) })));
  reads.forEach((r, i) => {
    const key = [...folders.keys()][i];
    if (r.status === "rejected") return void failed.add(key);
    loaded.add(key);
    for (const s of r.value.list as SessionSummary[]) byId.set(s.id, summaryOf(s as unknown as Record<string, unknown>));
  });
  const missing = launches.filter((l) => loaded.has(pathKey(l.cwd)) && !byId.has(l.sessionId));
  await Promise.all(
    missing.map(async (l) => {
      try {
        const found = await loadSession(l.sessionId);
        if (found) byId.set(l.sessionId, summaryOf(found as unknown as Record<string, unknown>));
      } catch {
        loaded.delete(pathKey(l.cwd));
        failed.add(pathKey(l.cwd));
      }
    }),
  );
  if (!current()) return null;
  for (const [id, s] of byId) launchedSessionCache.set(id, s);
  return { byId, loaded, failed };
}

export type LaunchRowKind = "resolved" | "unavailable" | "failed" | "loading";
export type LaunchGroup = "working" | "needsApproval" | "done" | null;

export interface LaunchEntry {
  launch: SpawnedSession;
  session: SidebarSession;
  kind: LaunchRowKind;
  busy: boolean;
  needsApproval: boolean;
  group: LaunchGroup;
}

/** What each launch is now, in the launches' order. */
export function launchEntries(
  launches: readonly SpawnedSession[],
  live: readonly LiveLaunchSession[],
  history: readonly SidebarSession[],
  state: LaunchResolution,
  now: number,
): LaunchEntry[] {
  const liveById = new Map(live.map((s) => [s.id, s]));
  const historyById = new Map(history.map((s) => [s.id, s]));
  return launches.map((launch) => {
    const id = launch.sessionId;
    const record = historyById.get(id) ?? state.byId.get(id);
    const running = liveById.get(id);
    const busy = !!running?.busy;
    const waiting = !!running && needsApproval(running);
    let session: SidebarSession;
    let kind: LaunchRowKind = "resolved";
    if (running) session = { ...(record ?? {}), ...summaryOf(running), updatedAt: record?.updatedAt ?? now } as SidebarSession;
    else if (record) session = record;
    else {
      session = { id, cwd: launch.cwd, harness: launch.harness, model: launch.model, title: launch.title, runtimeMode: "auto", createdAt: 0, updatedAt: 0 };
      const key = pathKey(launch.cwd);
      kind = state.loaded.has(key) ? "unavailable" : state.failed.has(key) ? "failed" : "loading";
    }
    const group: LaunchGroup = busy ? "working" : waiting ? "needsApproval" : running || session.createdAt ? "done" : null;
    return { launch, session, kind, busy, needsApproval: waiting, group };
  });
}

/** The agent's name for the folder's project, else the folder's last element. */
export function launchProjectName(agent: LaunchAgent, cwd: string): string {
  const key = pathKey(cwd);
  return agent.projects.find((p) => pathKey(p.path) === key)?.name || projectName(cwd);
}

export interface LaunchFilters extends SessionFilters {
  showUnavailable?: boolean;
}

/** The entries the archive, availability, harness, time, status and search filters keep, in order. */
export function visibleLaunches(entries: readonly LaunchEntry[], agent: LaunchAgent, query: string, filters: LaunchFilters = defaultFilters(), now = Date.now()): LaunchEntry[] {
  const hidden = new Set(filters.hiddenHarnesses);
  const bound = timeBound(filters.time, now);
  const status = anyStatusFilter(filters);
  const tokens = queryTokens(query);
  return entries.filter((e) => {
    if (filters.showArchived && !e.session.archived) return false;
    if ((e.kind === "unavailable") !== !!filters.showUnavailable) return false;
    if (hidden.has(e.session.harness)) return false;
    if (bound !== null && (e.session.updatedAt ?? 0) < bound) return false;
    if (status && !(e.group && filters.status[e.group])) return false;
    if (!tokens.length) return true;
    return matchesSearch(e.session, tokens) || containsTokens(tokens, launchProjectName(agent, e.session.cwd));
  });
}

/** The rows shown: at least a page, at most what is visible. */
export const shownRows = (wanted: number, visible: number): number => Math.min(Math.max(wanted, LAUNCH_PAGE_SIZE), visible);

/** The message instead of rows, when there are launches and none is visible. */
export function launchEmptyText(launches: number, visible: number, query: string, filters: LaunchFilters, name: string): string | null {
  if (launches === 0 || visible > 0) return null;
  if (query.trim()) return NO_SEARCH_MATCH;
  if (filtersActive(filters)) return NO_FILTER_MATCH;
  return allDeletedText(name);
}

/** The nearest ancestor (from the parent up) that scrolls vertically. */
export function nearestScrollContainer(element: Element | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll") return node;
  }
  return null;
}

/** An open failure as the list shows it. */
export function openFailureText(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message || OPEN_FAILED;
}

/**
 * The launches in the orvo's chat, newest first: read from the chat the
 * window holds, else from the stored chat once.
 */
export function useOrvoLaunches(chatId: string | undefined, liveBlocks: readonly Block[] | undefined): SpawnedSession[] {
  const [stored, setStored] = useState<readonly Block[] | null>(null);
  useEffect(() => {
    if (!chatId || liveBlocks) return;
    let alive = true;
    loadSession(chatId).then(
      (s) => alive && setStored(s?.blocks ?? []),
      () => alive && setStored([]),
    );
    return () => {
      alive = false;
    };
  }, [chatId, !liveBlocks]);
  const blocks = liveBlocks ?? stored;
  return useMemo(() => (blocks ? orvoStartedSessionsOf(blocks).reverse() : []), [blocks]);
}
