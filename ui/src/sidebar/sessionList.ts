// Which sessions the sidebar lists, in which order and in which groups: the
// candidates of a project, the filters and the search, the link tree, the
// grouping into reminders, drafts, folders, pinned and loose sessions, the
// paging of the loose ones and the navigation order. Plain functions over
// plain records, so 10,000 sessions cost a few milliseconds.

import { containsTokens } from "../files";
import { titleWithoutHarnessPrefix } from "../harness/types";
import { pathKey } from "../lib/paths";
import type { LinkedWorkItem } from "../sessionStore";
import { anyStatusFilter, timeBound, type SessionFilters } from "./filters";
import type { FolderList, SessionFolder } from "./folders";
import type { LinkRelation, SessionLinks } from "../sessionStore";

/** The fields of a session record the sidebar reads. */
export interface SidebarSession {
  id: string;
  cwd: string;
  harness: string;
  model?: string;
  title?: string;
  createdAt?: number;
  updatedAt?: number;
  archived?: boolean;
  pinned?: boolean;
  draft?: boolean;
  repo?: string;
  branch?: string;
  worktreeCwd?: string;
  worktreeRemoved?: boolean;
  linkedWorkItem?: LinkedWorkItem;
  orchestrationLeadId?: string;
  sidebarHidden?: boolean;
  ephemeral?: boolean;
  automationId?: string;
  providerSessionId?: string;
  sidechat?: { sourceSessionId: string; sourceTitle?: string };
  activeRunKey?: string;
  orvoId?: string;
  orvoHabitRun?: boolean;
  [key: string]: unknown;
}

export interface SessionSets {
  busy: ReadonlySet<string>;
  needsApproval: ReadonlySet<string>;
  unseenFinished: ReadonlySet<string>;
}

export const PAGE_SIZE = 32;
const EMPTY: ReadonlySet<string> = new Set();

/** The title a person sees: the stored title without a harness prefix, else "New session". */
export function displayTitle(s: { title?: string; harness: string }): string {
  return titleWithoutHarnessPrefix(s.title ?? "", s.harness);
}

/** Pinned first, then the newest change, then the id. */
export function compareSessions(a: SidebarSession, b: SidebarSession): number {
  if (!!a.pinned !== !!b.pinned) return a.pinned ? -1 : 1;
  const d = (b.updatedAt ?? 0) - (a.updatedAt ?? 0);
  if (d) return d;
  return a.id.localeCompare(b.id);
}

// ---------------------------------------------------------------------------
// Candidates and filters

export interface CandidateOptions {
  openSessions?: readonly SidebarSession[];
  folders?: FolderList;
  /** The worktree selected in the header; sessions working elsewhere are left out. */
  worktree?: string | null;
  /** Ids of sessions that run as an orvo's own session or habit. */
  isOrvoSession?: (s: SidebarSession) => boolean;
}

export function candidateSessions(projectSessions: readonly SidebarSession[], o: CandidateOptions = {}): SidebarSession[] {
  let list: SidebarSession[] = [...projectSessions];
  const folders = o.folders ?? [];
  if (o.openSessions?.length && folders.length) {
    const present = new Set(list.map((s) => s.id));
    const inFolders = new Set(folders.flatMap((f) => f.sessionIds));
    for (const s of o.openSessions) if (inFolders.has(s.id) && !present.has(s.id)) list.push(s), present.add(s.id);
  }
  const worktree = o.worktree ? pathKey(o.worktree) : null;
  const orvo = o.isOrvoSession ?? ((s: SidebarSession) => !!s.orvoId || !!s.orvoHabitRun);
  list = list.filter((s) => !orvo(s) && !s.ephemeral && !s.orchestrationLeadId && (!worktree || pathKey(s.worktreeCwd || s.cwd) === worktree));
  const ids = new Set(list.map((s) => s.id));
  return list.filter((s) => !s.sidebarHidden || (startedParentId(s.id, ids) !== null));
}

/** A busy run the user hid stays hidden until it ends or another starts. */
export function isDismissedRun(s: SidebarSession, sets: SessionSets, dismissed: ReadonlyMap<string, string>): boolean {
  return sets.busy.has(s.id) && !sets.needsApproval.has(s.id) && !!s.activeRunKey && dismissed.get(s.id) === s.activeRunKey;
}

/** The query's words, lower-cased, as the search takes them. */
export function queryTokens(query: string): string[] {
  return query.trim().toLowerCase().split(/\s+/).filter(Boolean);
}

/** A session matches when one of its texts holds every query word as a case-insensitive subsequence. */
export function matchesSearch(s: SidebarSession, tokens: readonly string[]): boolean {
  if (!tokens.length) return true;
  const title = displayTitle(s);
  if (containsTokens(tokens, title)) return true;
  if (s.title && s.title !== title && containsTokens(tokens, s.title)) return true;
  if (s.model && containsTokens(tokens, s.model)) return true;
  if (containsTokens(tokens, s.harness)) return true;
  return !!(s.repo || s.branch) && containsTokens(tokens, `${s.repo ?? ""}/${s.branch ?? ""}`);
}

export interface FilterInput {
  filters: SessionFilters;
  sets: SessionSets;
  query: string;
  now: number;
  dismissed?: ReadonlyMap<string, string>;
}

/** The filters and the search in their order, then the session order. */
export function filterSessions(candidates: readonly SidebarSession[], { filters, sets, query, now, dismissed }: FilterInput): SidebarSession[] {
  const hidden = new Set(filters.hiddenHarnesses);
  const bound = timeBound(filters.time, now);
  const status = anyStatusFilter(filters);
  const tokens = queryTokens(query);
  const out = candidates.filter((s) => {
    if (dismissed && isDismissedRun(s, sets, dismissed)) return false;
    if (!!s.archived !== filters.showArchived) return false;
    if (hidden.has(s.harness)) return false;
    if (bound !== null && (s.updatedAt ?? 0) < bound) return false;
    if (status) {
      const keep =
        (filters.status.working && sets.busy.has(s.id)) ||
        (filters.status.needsApproval && sets.needsApproval.has(s.id)) ||
        (filters.status.done && sets.unseenFinished.has(s.id));
      if (!keep) return false;
    }
    return matchesSearch(s, tokens);
  });
  return out.sort(compareSessions);
}

// ---------------------------------------------------------------------------
// Link tree

export interface LinkChild {
  session: SidebarSession;
  relation: LinkRelation;
  children: LinkChild[];
}

export interface LinkTree {
  /** The listed sessions that are no child of another, in list order. */
  top: SidebarSession[];
  /** Children per parent id, in list order. */
  children: ReadonlyMap<string, LinkChild[]>;
}

/**
 * Arranges sessions under their link parents. Sidechats that are not listed
 * themselves join only when their chain of parents reaches a listed session.
 */
export function buildLinkTree(listed: readonly SidebarSession[], links: SessionLinks, sidechats: readonly SidebarSession[] = []): LinkTree {
  const listedIds = new Set(listed.map((s) => s.id));
  const parentOf = (s: SidebarSession): { parentId: string; relation: LinkRelation } | null => {
    const stored = links[s.id];
    if (stored) return stored;
    if (s.sidechat?.sourceSessionId) return { parentId: s.sidechat.sourceSessionId, relation: "sidechat" };
    return null;
  };
  const byId = new Map<string, SidebarSession>();
  for (const s of listed) byId.set(s.id, s);
  for (const s of sidechats) if (!byId.has(s.id)) byId.set(s.id, s);
  // The chain of parents of a session, or null when it loops.
  const chainReachesListed = (id: string): boolean => {
    const seen = new Set<string>([id]);
    let cur = byId.get(id);
    while (cur) {
      const p = parentOf(cur);
      if (!p || !byId.has(p.parentId)) return false;
      if (seen.has(p.parentId)) return false;
      if (listedIds.has(p.parentId)) return true;
      seen.add(p.parentId);
      cur = byId.get(p.parentId);
    }
    return false;
  };
  const loops = (id: string): boolean => {
    const seen = new Set<string>([id]);
    let cur = byId.get(id);
    while (cur) {
      const p = parentOf(cur);
      if (!p || !byId.has(p.parentId)) return false;
      if (p.parentId === id) return true;
      if (seen.has(p.parentId)) return false;
      seen.add(p.parentId);
      cur = byId.get(p.parentId);
    }
    return false;
  };
  const present = new Set(listedIds);
  const order: SidebarSession[] = [...listed];
  for (const s of sidechats) {
    if (present.has(s.id)) continue;
    if (chainReachesListed(s.id)) {
      present.add(s.id);
      order.push(s);
    }
  }
  const parentIdOf = new Map<string, { parentId: string; relation: LinkRelation }>();
  for (const s of order) {
    const p = parentOf(s);
    if (!p || !present.has(p.parentId) || p.parentId === s.id || loops(s.id)) continue;
    parentIdOf.set(s.id, p);
  }
  const nodes = new Map<string, LinkChild>();
  const node = (s: SidebarSession, relation: LinkRelation): LinkChild => {
    let n = nodes.get(s.id);
    if (!n) nodes.set(s.id, (n = { session: s, relation, children: [] }));
    return n;
  };
  const children = new Map<string, LinkChild[]>();
  const top: SidebarSession[] = [];
  for (const s of order) {
    const p = parentIdOf.get(s.id);
    if (!p) {
      if (listedIds.has(s.id)) top.push(s);
      continue;
    }
    const list = children.get(p.parentId) ?? [];
    const n = node(s, p.relation);
    list.push(n);
    children.set(p.parentId, list);
  }
  for (const [id, n] of nodes) n.children = children.get(id) ?? [];
  return { top, children };
}

// ---------------------------------------------------------------------------
// Started sessions ("app-{parent}-{suffix}")

/** The listed session an "app-" id was started from, or null. */
export function startedParentId(id: string, listed: ReadonlySet<string>): string | null {
  if (!id.startsWith("app-")) return null;
  let rest = id.slice(4);
  for (let cut = rest.lastIndexOf("-"); cut > 0; cut = rest.lastIndexOf("-")) {
    rest = rest.slice(0, cut);
    if (rest !== id && listed.has(rest)) return rest;
  }
  return null;
}

// ---------------------------------------------------------------------------
// Grouping, paging, navigation

export type ListEntry =
  | { kind: "reminders"; sessions: SidebarSession[]; collapsed: boolean }
  | { kind: "drafts"; sessions: SidebarSession[]; collapsed: boolean }
  | { kind: "folder"; folder: SessionFolder; sessions: SidebarSession[] }
  | { kind: "pinned"; sessions: SidebarSession[]; collapsed: boolean }
  | { kind: "session"; session: SidebarSession };

export interface GroupInput {
  folders: FolderList;
  /** Session id to due time. */
  reminders: ReadonlyMap<string, number>;
  collapsed: { reminders: boolean; drafts: boolean; pinned: boolean };
  pageSize: number;
  activeId: string | null;
}

export interface Grouping {
  entries: ListEntry[];
  /** Loose sessions in all and shown on this page. */
  looseTotal: number;
  looseShown: number;
}

export function shownLooseCount(total: number, pageSize: number, activeIndex: number): number {
  if (total === 0) return 0;
  return Math.min(total, Math.max(PAGE_SIZE, pageSize, activeIndex + 1));
}

/** The entry list of sorted, listed sessions. */
export function groupSessions(sorted: readonly SidebarSession[], g: GroupInput): Grouping {
  const folderOf = new Map<string, string>();
  for (const f of g.folders) for (const id of f.sessionIds) folderOf.set(id, f.id);
  const reminders: SidebarSession[] = [];
  const drafts: SidebarSession[] = [];
  const members = new Map<string, SidebarSession[]>();
  const loose: SidebarSession[] = [];
  for (const s of sorted) {
    if (g.reminders.has(s.id)) reminders.push(s);
    else if (s.draft) drafts.push(s);
    else if (folderOf.has(s.id)) {
      const id = folderOf.get(s.id)!;
      const list = members.get(id) ?? [];
      list.push(s);
      members.set(id, list);
    } else loose.push(s);
  }
  const entries: ListEntry[] = [];
  if (reminders.length) {
    reminders.sort((a, b) => g.reminders.get(a.id)! - g.reminders.get(b.id)!);
    entries.push({ kind: "reminders", sessions: reminders, collapsed: g.collapsed.reminders });
  }
  if (drafts.length) entries.push({ kind: "drafts", sessions: drafts, collapsed: g.collapsed.drafts });
  for (const f of g.folders) {
    const list = members.get(f.id);
    if (list?.length) entries.push({ kind: "folder", folder: f, sessions: list });
  }
  const activeIndex = g.activeId ? loose.findIndex((s) => s.id === g.activeId) : -1;
  const shown = loose.slice(0, shownLooseCount(loose.length, g.pageSize, activeIndex));
  const pinned = shown.filter((s) => s.pinned);
  if (pinned.length) entries.push({ kind: "pinned", sessions: pinned, collapsed: g.collapsed.pinned });
  for (const s of shown) if (!s.pinned) entries.push({ kind: "session", session: s });
  return { entries, looseTotal: loose.length, looseShown: shown.length };
}

export function entryCollapsed(e: ListEntry): boolean {
  return e.kind === "folder" ? e.folder.collapsed : e.kind === "session" ? false : e.collapsed;
}

/** The ids in the order the keyboard and the workspace step through them. */
export function sessionNavigationOrder(entries: readonly ListEntry[], searching: boolean): string[] {
  const out: string[] = [];
  for (const e of entries) {
    if (e.kind === "session") out.push(e.session.id);
    else if (searching || !entryCollapsed(e)) for (const s of e.sessions) out.push(s.id);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Unseen completions

/** Sessions that stopped being busy while the user looked elsewhere. */
export function updateUnseenFinished(
  previous: ReadonlySet<string>,
  prevBusy: ReadonlySet<string>,
  busy: ReadonlySet<string>,
  activeId: string | null,
  untracked: ReadonlySet<string> = EMPTY,
): ReadonlySet<string> {
  const next = new Set(previous);
  for (const id of prevBusy) if (!busy.has(id) && id !== activeId) next.add(id);
  for (const id of busy) next.delete(id);
  if (activeId) next.delete(activeId);
  for (const id of untracked) next.delete(id);
  if (next.size === previous.size && [...next].every((id) => previous.has(id))) return previous;
  return next;
}

/** Per session, how many runs ended unseen. */
export function updateUnseenCounts(
  previous: ReadonlyMap<string, number>,
  prevBusy: ReadonlySet<string>,
  busy: ReadonlySet<string>,
  activeId: string | null,
  untracked: ReadonlySet<string> = EMPTY,
): ReadonlyMap<string, number> {
  const next = new Map(previous);
  let changed = false;
  for (const id of prevBusy) {
    if (busy.has(id) || id === activeId || untracked.has(id)) continue;
    next.set(id, (next.get(id) ?? 0) + 1);
    changed = true;
  }
  for (const id of [activeId, ...untracked]) if (id && next.delete(id)) changed = true;
  return changed ? next : previous;
}

// ---------------------------------------------------------------------------
// Stored and open sessions

/**
 * The project's stored sessions with the window's open sessions of the same
 * project laid over them (their live fields win); open sessions not stored
 * yet are added with the time they were first seen.
 */
export function mergeOpenSessions(
  stored: readonly SidebarSession[],
  open: readonly SidebarSession[],
  project: string,
  firstSeen: (id: string) => number,
): SidebarSession[] {
  const key = pathKey(project);
  const mine = open.filter((s) => pathKey(s.cwd) === key);
  if (!mine.length) return stored as SidebarSession[];
  const byId = new Map(mine.map((s) => [s.id, s]));
  const out = stored.map((s) => {
    const live = byId.get(s.id);
    if (!live) return s;
    byId.delete(s.id);
    return { ...s, ...live, updatedAt: Math.max(s.updatedAt ?? 0, (live.updatedAt as number | undefined) ?? 0) || s.updatedAt };
  });
  for (const live of byId.values()) out.push({ ...live, updatedAt: (live.updatedAt as number | undefined) ?? firstSeen(live.id) });
  return out;
}

/**
 * Started children taken out of the top level and kept under their top-most
 * parent (a chain of "app-" ids is followed up, stopping on a loop). The same
 * list comes back when nothing was started.
 */
export function splitStarted(top: readonly SidebarSession[]): { top: readonly SidebarSession[]; started: ReadonlyMap<string, SidebarSession[]> } {
  const ids = new Set(top.map((s) => s.id));
  const parentOf = new Map<string, string>();
  for (const s of top) {
    const parent = startedParentId(s.id, ids);
    if (parent) parentOf.set(s.id, parent);
  }
  if (parentOf.size === 0) return { top, started: new Map() };
  const topMost = (id: string): string => {
    const seen = new Set([id]);
    let at = id;
    for (let up = parentOf.get(at); up !== undefined; up = parentOf.get(at)) {
      if (seen.has(up)) return id;
      seen.add(up);
      at = up;
    }
    return at;
  };
  const started = new Map<string, SidebarSession[]>();
  const rest: SidebarSession[] = [];
  for (const s of top) {
    const root = parentOf.has(s.id) ? topMost(s.id) : s.id;
    if (root === s.id) rest.push(s);
    else started.set(root, [...(started.get(root) ?? []), s]);
  }
  return { top: rest, started };
}
