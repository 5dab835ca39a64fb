// The inbox's stored choices (filters, selected source, connection flags),
// read field by field with defaults for anything unreadable, and the filter
// pipeline over the merged list.

import { pathKey, projectName, parentPath, samePath } from "../lib/paths";
import { INBOX_PROVIDERS, type InboxItem, type InboxProvider } from "./aggregate";
import { filterInboxItems, inboxStatusLabel } from "./text";

export const INBOX_FILTERS_KEY = "orvex.inboxFilters";
export const INBOX_SOURCE_KEY = "orvex.inboxSource";
export const INBOX_CONNECTIONS_KEY = "orvex.inboxConnections";
const DAY_MS = 86_400_000;

export type InboxTime = "all" | "today" | "7d" | "30d";
export interface InboxStatusTicks {
  open: boolean;
  draft: boolean;
  closed: boolean;
  merged: boolean;
}
export interface InboxFilters {
  assignedToMe: boolean;
  hiddenProjects: string[];
  hiddenLinearProjects: string[];
  hiddenKinds: ("issue" | "pr")[];
  time: InboxTime;
  status: InboxStatusTicks;
}
export type InboxConnections = Record<InboxProvider, boolean | null>;

export const defaultInboxFilters = (): InboxFilters => ({
  assignedToMe: false,
  hiddenProjects: [],
  hiddenLinearProjects: [],
  hiddenKinds: [],
  time: "all",
  status: { open: false, draft: false, closed: false, merged: false },
});

function readJson(key: string): unknown {
  try {
    return JSON.parse(localStorage.getItem(key) ?? "null");
  } catch {
    return null;
  }
}
function writeValue(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // refused: the choice lives until the page reloads
  }
}
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string" && v !== "") : []);
const record = (value: unknown): Record<string, unknown> => (value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {});

export function readInboxFilters(): InboxFilters {
  const raw = record(readJson(INBOX_FILTERS_KEY));
  const status = record(raw.status);
  const time = raw.time;
  return {
    assignedToMe: raw.assignedToMe === true,
    hiddenProjects: texts(raw.hiddenProjects),
    hiddenLinearProjects: texts(raw.hiddenLinearProjects),
    hiddenKinds: texts(raw.hiddenKinds).filter((k): k is "issue" | "pr" => k === "issue" || k === "pr"),
    time: time === "today" || time === "7d" || time === "30d" ? time : "all",
    status: { open: status.open === true, draft: status.draft === true, closed: status.closed === true, merged: status.merged === true },
  };
}
export const writeInboxFilters = (filters: InboxFilters) => writeValue(INBOX_FILTERS_KEY, JSON.stringify(filters));

export function readInboxSource(): InboxProvider {
  try {
    const value = localStorage.getItem(INBOX_SOURCE_KEY);
    return (INBOX_PROVIDERS as readonly string[]).includes(value ?? "") ? (value as InboxProvider) : "github";
  } catch {
    return "github";
  }
}
export const writeInboxSource = (source: InboxProvider) => writeValue(INBOX_SOURCE_KEY, source);

export function readInboxConnections(): InboxConnections {
  const raw = record(readJson(INBOX_CONNECTIONS_KEY));
  const flag = (v: unknown) => (typeof v === "boolean" ? v : null);
  return { github: flag(raw.github), linear: flag(raw.linear), jira: flag(raw.jira), gitlab: flag(raw.gitlab), azuredevops: flag(raw.azuredevops) };
}
export const writeInboxConnections = (flags: InboxConnections) => writeValue(INBOX_CONNECTIONS_KEY, JSON.stringify(flags));

export const inboxEnabledSources = (flags: InboxConnections) => INBOX_PROVIDERS.filter((p) => flags[p] !== false);
export const inboxDisabledSources = (flags: InboxConnections) => INBOX_PROVIDERS.filter((p) => flags[p] === false);
export function inboxCoerceSource(source: InboxProvider, flags: InboxConnections): InboxProvider {
  const enabled = inboxEnabledSources(flags);
  return enabled.includes(source) ? source : (enabled[0] ?? "github");
}
export const inboxIssueOnlySource = (source: InboxProvider) => source === "linear" || source === "jira";

export function inboxPruneHiddenProjects(filters: InboxFilters, openFolders: readonly string[]): InboxFilters {
  const open = new Set(openFolders.map(pathKey));
  const kept = filters.hiddenProjects.filter((p) => open.has(pathKey(p)));
  return kept.length === filters.hiddenProjects.length ? filters : { ...filters, hiddenProjects: kept };
}

export function inboxFiltersActive(filters: InboxFilters, source: InboxProvider, hiddenLinearTeams: readonly string[] = [], hiddenJiraProjects: readonly string[] = []): boolean {
  const issueOnly = inboxIssueOnlySource(source);
  const s = filters.status;
  return (
    filters.assignedToMe ||
    (source === "linear" && (hiddenLinearTeams.length > 0 || filters.hiddenLinearProjects.length > 0)) ||
    (source === "jira" && hiddenJiraProjects.length > 0) ||
    (!issueOnly && (filters.hiddenProjects.length > 0 || filters.hiddenKinds.length > 0)) ||
    filters.time !== "all" ||
    s.open ||
    s.closed ||
    (!issueOnly && (s.draft || s.merged))
  );
}

export function inboxQueryState(filters: InboxFilters): "open" | "all" {
  const s = filters.status;
  if (s.closed || s.merged) return "all";
  return s.open || s.draft ? "open" : "all";
}

function startOfToday(now: number): number {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** The filter pipeline: source, hidden projects, Linear projects, kinds, time window, status, search. */
export function applyInboxFilters<T extends InboxItem>(items: readonly T[], filters: InboxFilters, search: string, now = Date.now(), source?: InboxProvider): T[] {
  const threshold = filters.time === "today" ? startOfToday(now) : filters.time === "7d" ? now - 7 * DAY_MS : filters.time === "30d" ? now - 30 * DAY_MS : null;
  const hiddenProjects = new Set(filters.hiddenProjects.map(pathKey));
  const hiddenLinear = new Set(filters.hiddenLinearProjects);
  const hiddenKinds = new Set<string>(filters.hiddenKinds);
  const rows = items.filter((item) => {
    if (source && item.provider !== source) return false;
    const issueOnly = inboxIssueOnlySource(item.provider);
    const attentionList = (item.provider === "gitlab" || item.provider === "azuredevops") && filters.assignedToMe;
    if (!issueOnly && !attentionList && item.projectPath && hiddenProjects.has(pathKey(item.projectPath))) return false;
    if (item.provider === "linear" && hiddenLinear.has((typeof item.projectId === "string" && item.projectId) || "~none")) return false;
    if (!issueOnly && hiddenKinds.has(item.kind)) return false;
    if (threshold !== null) {
      const t = Date.parse(item.updatedAt);
      if (!Number.isFinite(t) || t < threshold) return false;
    }
    const s = filters.status;
    const ticks = issueOnly ? { Open: s.open, Closed: s.closed, Draft: false, Merged: false } : { Open: s.open, Closed: s.closed, Draft: s.draft, Merged: s.merged };
    if (Object.values(ticks).some(Boolean) && !ticks[inboxStatusLabel(item)]) return false;
    return true;
  });
  return filterInboxItems(rows, search);
}

export function inboxLinearProjects(items: readonly InboxItem[]): { id: string; name: string }[] {
  const found = new Map<string, string>();
  let none = false;
  for (const item of items) {
    if (item.provider !== "linear") continue;
    const id = typeof item.projectId === "string" ? item.projectId : "";
    if (!id) none = true;
    else found.set(id, (typeof item.projectName === "string" && item.projectName) || id);
  }
  const list = [...found].map(([id, name]) => ({ id, name })).sort((a, b) => a.name.localeCompare(b.name));
  return none ? [...list, { id: "~none", name: "No project" }] : list;
}

export function inboxProjectLabels(projects: readonly string[]): { path: string; label: string; title: string }[] {
  return projects.map((path) => {
    const name = projectName(path);
    const shared = projects.some((other) => !samePath(other, path) && projectName(other) === name);
    return { path, label: shared ? `${name} · ${projectName(parentPath(path))}` : name, title: path };
  });
}
