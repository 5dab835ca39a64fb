// Whether the user may be alerted about a project: the notification
// categories of each project with their mute, and the registry that ties
// folders and tracker projects to one project id. Kept in local storage and
// shared by every window; each store announces its changes with a window event.

import { readJson, readText } from "../lib/preferences/localJson";
import { isProjectFolder, pathKey, projectName, REMOTE_PATH_PREFIX } from "../lib/paths";

export const NOTIFICATION_CATEGORIES = [
  { id: "pullRequests", label: "Pull requests / Merge requests" },
  { id: "issues", label: "Issues and Linear tasks" },
  { id: "agentFinished", label: "Agent finished" },
  { id: "agentInput", label: "Agent approvals and questions" },
  { id: "reminders", label: "Reminders" },
] as const;
export type NotificationCategory = (typeof NOTIFICATION_CATEGORIES)[number]["id"];
const CATEGORY_IDS: readonly string[] = NOTIFICATION_CATEGORIES.map((c) => c.id);

export interface ProjectNotificationPrefs {
  disabled: NotificationCategory[];
  /** null: muted until resumed; a time: muted until then; missing: not muted. */
  mutedUntil?: number | null;
  resumedAt?: number;
  enabledAfter?: Partial<Record<NotificationCategory, number>>;
}

export interface NotificationContext {
  projectId: string;
  category: NotificationCategory;
  occurredAt?: number;
}

export const PROJECT_PREFS_KEY = "orvex.projectNotifications.v1";
export const PROJECT_PREFS_EVENT = "orvex:project-notifications-change";
export const PROJECTS_KEY = "orvex.notificationProjects.v2";
export const PROJECTS_EVENT = "orvex:notification-projects-change";
export const SAVE_FAILED = "Could not save notification preferences. Please try again.";

const isTime = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0;
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function readEntry(value: Record<string, unknown>): ProjectNotificationPrefs {
  const named = Array.isArray(value.disabled) ? value.disabled : [];
  const entry: ProjectNotificationPrefs = { disabled: CATEGORY_IDS.filter((id) => named.includes(id)) as NotificationCategory[] };
  if (value.mutedUntil === null || isTime(value.mutedUntil)) entry.mutedUntil = value.mutedUntil as number | null;
  if (isTime(value.resumedAt)) entry.resumedAt = value.resumedAt;
  if (isObject(value.enabledAfter)) {
    const after: Partial<Record<NotificationCategory, number>> = {};
    for (const [key, time] of Object.entries(value.enabledAfter)) if (CATEGORY_IDS.includes(key) && isTime(time)) after[key as NotificationCategory] = time;
    entry.enabledAfter = after;
  }
  return entry;
}

/** Every project's preferences; malformed entries and fields are dropped. */
export function readProjectPrefs(): Record<string, ProjectNotificationPrefs> {
  const parsed = readJson(PROJECT_PREFS_KEY);
  if (!isObject(parsed)) return {};
  const out: Record<string, ProjectNotificationPrefs> = {};
  for (const [id, value] of Object.entries(parsed)) if (id !== "" && isObject(value)) out[id] = readEntry(value);
  return out;
}

/** Whether the category of the project may alert, and after which time. */
export function categoryWindow(projectId: string, category: NotificationCategory): { enabled: boolean; after: number } {
  const entry = readProjectPrefs()[projectId];
  if (!entry) return { enabled: true, after: 0 };
  const enabled = entry.mutedUntil !== null && !entry.disabled.includes(category);
  const mutedEnd = entry.mutedUntil === undefined ? 0 : (entry.mutedUntil as number) - 1;
  return { enabled, after: Math.max(entry.resumedAt ?? 0, mutedEnd, entry.enabledAfter?.[category] ?? 0) };
}

/** An event that happened while its project was muted or its category off is never announced, even later. */
export function projectNotificationAllowed(context: NotificationContext, now = Date.now()): boolean {
  const window = categoryWindow(context.projectId, context.category);
  return window.enabled && now > window.after && (context.occurredAt === undefined || context.occurredAt > window.after);
}

export function projectMuted(entry: ProjectNotificationPrefs | undefined, now = Date.now()): boolean {
  if (!entry || entry.mutedUntil === undefined) return false;
  return entry.mutedUntil === null || entry.mutedUntil > now;
}

/** For indicators that do not care about event times. */
export function projectCategoryShown(context: NotificationContext, now = Date.now()): boolean {
  const entry = readProjectPrefs()[context.projectId];
  return !entry || (!projectMuted(entry, now) && !entry.disabled.includes(context.category));
}

/** Overlays the patch on each project's entry; throws when storage refuses the write. */
export function updateProjectNotificationPrefs(projectIds: readonly string[], patch: Partial<ProjectNotificationPrefs>, now = Date.now()): void {
  const all = readProjectPrefs();
  for (const id of projectIds) {
    const old = all[id] ?? { disabled: [] };
    const next: ProjectNotificationPrefs = { ...old, ...patch };
    if (patch.disabled) {
      const after = { ...(old.enabledAfter ?? {}) };
      for (const category of old.disabled) if (!patch.disabled.includes(category)) after[category] = now;
      next.enabledAfter = after;
    }
    if ("mutedUntil" in patch && patch.mutedUntil === undefined) {
      delete next.mutedUntil;
      if (old.mutedUntil !== undefined) next.resumedAt = now;
    }
    all[id] = next;
  }
  window.localStorage.setItem(PROJECT_PREFS_KEY, JSON.stringify(all));
  window.dispatchEvent(new Event(PROJECT_PREFS_EVENT));
}

export function projectPrefsSnapshot(now = Date.now()): string {
  const preferences = readProjectPrefs();
  const muted = Object.keys(preferences).filter((id) => projectMuted(preferences[id], now));
  return JSON.stringify({ preferences, muted });
}

const MAX_TIMER_MS = 2_147_483_647;

/** Calls back on every change, also when a timed mute ends by itself; gives the unsubscribe. */
export function subscribeProjectPrefs(callback: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const arm = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
    const now = Date.now();
    const ends = Object.values(readProjectPrefs())
      .map((e) => e.mutedUntil)
      .filter((t): t is number => typeof t === "number" && t > now);
    if (ends.length === 0) return;
    timer = setTimeout(fire, Math.min(Math.min(...ends) - now, MAX_TIMER_MS));
  };
  const fire = () => {
    callback();
    arm();
  };
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === PROJECT_PREFS_KEY) fire();
  };
  const onVisible = () => {
    if (document.visibilityState === "visible") fire();
  };
  window.addEventListener(PROJECT_PREFS_EVENT, fire);
  window.addEventListener("storage", onStorage);
  window.addEventListener("focus", fire);
  document.addEventListener("visibilitychange", onVisible);
  arm();
  return () => {
    if (timer !== undefined) clearTimeout(timer);
    window.removeEventListener(PROJECT_PREFS_EVENT, fire);
    window.removeEventListener("storage", onStorage);
    window.removeEventListener("focus", fire);
    document.removeEventListener("visibilitychange", onVisible);
  };
}

// ---- mute choices -----------------------------------------------------------

const HOUR_MS = 3_600_000;
const TIMED = [1, 4, 8] as const;

function endLabel(end: number, now: number): string {
  const at = new Date(end);
  const time = `${at.getHours()}:${String(at.getMinutes()).padStart(2, "0")}`;
  return new Date(now).toDateString() === at.toDateString() ? time : `Tomorrow, ${time}`;
}

export function muteChoices(now = Date.now()): { id: string; label: string }[] {
  return [
    ...TIMED.map((h) => ({ id: `mute:${h}`, label: `${h} ${h === 1 ? "hour" : "hours"} (${endLabel(now + h * HOUR_MS, now)})` })),
    { id: "mute:indefinite", label: "Until resumed" },
    { id: "mute:custom", label: "Choose date and time" },
  ];
}

/** The end of a timed choice, null for "Until resumed", undefined for the custom form and unknown ids. */
export function muteUntilForChoice(id: string, now = Date.now()): number | null | undefined {
  if (id === "mute:indefinite") return null;
  const hours = TIMED.find((h) => id === `mute:${h}`);
  return hours === undefined ? undefined : now + hours * HOUR_MS;
}

/** The custom form's check of "YYYY-MM-DDTHH:mm": the time, or the form's error text. */
export function customMuteTime(value: string, now = Date.now()): { ok: true; time: number } | { ok: false; error: string } {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(value);
  const date = m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5])) : null;
  if (!m || !date || Number.isNaN(date.getTime()) || date.getMonth() !== Number(m[2]) - 1 || date.getDate() !== Number(m[3]) || date.getHours() !== Number(m[4]))
    return { ok: false, error: "Choose a valid date and time." };
  if (date.getTime() <= now) return { ok: false, error: "Choose a date and time in the future." };
  return { ok: true, time: date.getTime() };
}

export function muteStatusText(entry: ProjectNotificationPrefs | undefined, now = Date.now()): string | null {
  if (!entry || !projectMuted(entry, now)) return null;
  if (entry.mutedUntil === null) return "Muted until resumed";
  return `Muted until ${new Date(entry.mutedUntil as number).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" })}`;
}

// ---- the project registry --------------------------------------------------------

export interface NotificationProject {
  id: string;
  name: string;
  detail: string;
  kind: "repository" | "local" | "linear" | "jira";
  paths: string[];
}
const KINDS = ["repository", "local", "linear", "jira"];

let cache: { raw: string | null; list: NotificationProject[] } = { raw: null, list: [] };

export function notificationProjects(): NotificationProject[] {
  const raw = readText(PROJECTS_KEY);
  if (raw === cache.raw) return cache.list;
  let parsed: unknown = [];
  try {
    parsed = raw === null ? [] : JSON.parse(raw);
  } catch {
    parsed = [];
  }
  const list = (Array.isArray(parsed) ? parsed : []).filter(
    (p): p is NotificationProject =>
      isObject(p) && typeof p.id === "string" && typeof p.name === "string" && typeof p.detail === "string" && KINDS.includes(p.kind as string) && Array.isArray(p.paths) && p.paths.every((x) => typeof x === "string"),
  );
  cache = { raw, list };
  return list;
}

const validPath = (path: string) => isProjectFolder(path) && !path.startsWith(REMOTE_PATH_PREFIX);

export function localNotificationProject(path: string): NotificationProject {
  return { id: `local:${pathKey(path)}`, name: projectName(path), detail: path, kind: "local", paths: [path] };
}

/** The registry's project of the folder, else the folder's own local project; null for no project folder. */
export function notificationProjectForPath(path: string): NotificationProject | null {
  if (!validPath(path)) return null;
  const key = pathKey(path);
  return notificationProjects().find((p) => p.paths.some((x) => pathKey(x) === key)) ?? localNotificationProject(path);
}

export function notificationProjectsForPaths(paths: readonly string[]): NotificationProject[] {
  const keys = new Set(paths.filter(validPath).map(pathKey));
  const out = new Map<string, NotificationProject>();
  for (const p of notificationProjects()) if (p.paths.length === 0 || p.paths.some((x) => keys.has(pathKey(x)))) out.set(p.id, p);
  for (const path of paths) {
    const p = notificationProjectForPath(path);
    if (p && !out.has(p.id)) out.set(p.id, p);
  }
  return [...out.values()];
}

/** Merges by id (the newer entry wins, paths are united); writes only when the list changed. */
export function registerNotificationProjects(projects: readonly NotificationProject[]): void {
  const list = [...notificationProjects()];
  for (const p of projects) {
    const at = list.findIndex((x) => x.id === p.id);
    if (at < 0) {
      list.push({ ...p, paths: [...new Set(p.paths)] });
      continue;
    }
    list[at] = { ...p, paths: [...new Set([...list[at].paths, ...p.paths])] };
  }
  const text = JSON.stringify(list);
  if (text === readText(PROJECTS_KEY) || (readText(PROJECTS_KEY) === null && list.length === 0)) return;
  window.localStorage.setItem(PROJECTS_KEY, text);
  window.dispatchEvent(new Event(PROJECTS_EVENT));
}

export interface InboxItemProjectFacts {
  provider: string;
  url?: string;
  repo?: string;
  repoUrl?: string;
  teamId?: string;
  teamName?: string;
  projectId?: string;
  projectName?: string;
  projectPath?: string;
}

function hostOf(url: string | undefined): string {
  try {
    return new URL(url ?? "").host.toLowerCase() || "unknown";
  } catch {
    return "unknown";
  }
}

function repositoryFromUrl(address: string | undefined, name: string | undefined): { host: string; path: string } | null {
  if (!address) return null;
  const scp = /^(?:[^@/:]+@)?([^/:]+):(.+)$/.exec(address);
  const text = !/^[a-z][a-z0-9+.-]*:\/\//i.test(address) && scp ? `ssh://${scp[1]}/${scp[2]}` : address;
  try {
    const url = new URL(text);
    if (!["http:", "https:", "ssh:", "git:"].includes(url.protocol)) return null;
    const path = (name || url.pathname).replace(/^\/+|\/+$/g, "").replace(/\.git$/, "");
    return path.includes("/") ? { host: url.hostname.toLowerCase(), path } : null;
  } catch {
    return null;
  }
}

/** The notification project of an inbox item, by its provider. */
export function notificationProjectForInboxItem(item: InboxItemProjectFacts): NotificationProject {
  if (item.provider === "jira") {
    const host = hostOf(item.url);
    const key = item.teamId || item.repo?.toLowerCase() || "unknown";
    return { id: `jira:${host}:project:${key}`, name: item.teamName || item.repo || "Jira project", detail: `Jira · ${host}`, kind: "jira", paths: [] };
  }
  if (item.provider === "linear") {
    const team = item.teamName || item.teamId || "Unknown team";
    const project = item.projectId?.trim();
    return project
      ? { id: `linear:project:${project}`, name: item.projectName || project, detail: `Linear · ${team}`, kind: "linear", paths: [] }
      : { id: `linear:team:${item.teamId || "unknown"}:unassigned`, name: "No project", detail: `Linear · ${team}`, kind: "linear", paths: [] };
  }
  if (item.projectPath && validPath(item.projectPath)) {
    const local = notificationProjectForPath(item.projectPath) ?? localNotificationProject(item.projectPath);
    return { ...local, name: item.repo || projectName(item.projectPath), kind: "repository" };
  }
  const repo = repositoryFromUrl(item.repoUrl, item.repo);
  if (repo) return { id: `repository:${repo.host}/${repo.path.toLowerCase()}`, name: repo.path, detail: repo.host, kind: "repository", paths: [] };
  return { id: `repository:${item.provider}:${(item.repo ?? "").toLowerCase()}`, name: item.repo ?? "", detail: item.provider, kind: "repository", paths: [] };
}
