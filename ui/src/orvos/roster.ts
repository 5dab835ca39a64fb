// The roster of orvos, kept in local storage in display order: the read rules
// of a stored record, the one-time move of the older per-project agents, the
// operations that create, change, reorder and remove orvos, and the names
// shown for them.

import { pathKey, projectName } from "../lib/paths";
import { DECOR_KEYS, MASCOT_NAMES, isMascotName, projectLabel, projectDecor, type MascotName } from "../projects";
import { setOrvoSessionTest } from "../sessionStore";
import { isObj } from "../harness/pick";

export const ROSTER_KEY = "orvex:orvo-roster";
export const OLD_SESSIONS_KEY = "orvex:orvos";
export const OLD_PROFILES_KEY = "orvex:orvo-profiles";
export const HANDED_KEY = "orvex:orvo-handed";
export const OPEN_ORVO_KEY = "orvex:open-orvo";
export const ORVOS_CHANGED_EVENT = "orvex:orvos-changed";
const CHAT_BACKGROUNDS_KEY = "orvex:project-chat-backgrounds";
const CHAT_BACKGROUND_EVENT = "orvex:project-chat-background-changed";
/** The oldest key names and the newer names their values move to. */
const OLDEST_KEYS: ReadonlyArray<[string, string]> = [
  ["orvex:project-agents", OLD_SESSIONS_KEY],
  ["orvex:project-agent-profiles", OLD_PROFILES_KEY],
  ["orvex:project-agent-handed", HANDED_KEY],
];

export const ORVO_COLORS = [
  "hsl(211 92% 62%)", "hsl(12 80% 58%)", "hsl(45 90% 55%)", "hsl(142 55% 50%)", "hsl(330 70% 62%)",
  "hsl(280 55% 62%)", "hsl(175 55% 48%)", "hsl(25 85% 58%)", "hsl(245 75% 65%)",
] as const;
export const ORVO_COLOR_NAMES = ["Blue", "Coral", "Yellow", "Green", "Pink", "Purple", "Teal", "Orange", "Indigo"] as const;

export interface OrvoEntry {
  id: string;
  sessionId?: string;
  name?: string;
  mascot: string;
  color: string;
  projects: string[];
  showStartedSessionsInSidebar?: boolean;
  useSidebarFolders?: boolean;
  instructions?: string;
  legacyProject?: string;
}

const ID_RULE = /^[A-Za-z0-9-]+$/;
const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";

/** A stored record read back; nothing when it has no valid id. */
export function readOrvoEntry(value: unknown): OrvoEntry | null {
  const r = isObj(value) ? value : {};
  if (typeof r.id !== "string" || !ID_RULE.test(r.id)) return null;
  const entry: OrvoEntry = {
    id: r.id,
    mascot: typeof r.mascot === "string" ? r.mascot : MASCOT_NAMES[0],
    color: typeof r.color === "string" ? r.color : ORVO_COLORS[0],
    projects: Array.isArray(r.projects) ? r.projects.filter(nonEmpty) : [],
  };
  if (nonEmpty(r.sessionId)) entry.sessionId = r.sessionId;
  if (nonEmpty(r.name)) entry.name = r.name;
  if (typeof r.showStartedSessionsInSidebar === "boolean") entry.showStartedSessionsInSidebar = r.showStartedSessionsInSidebar;
  if (r.useSidebarFolders === true) entry.useSidebarFolders = true;
  if (nonEmpty(r.instructions)) entry.instructions = r.instructions;
  if (nonEmpty(r.legacyProject)) entry.legacyProject = r.legacyProject;
  return entry;
}

function readStored(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

function storedText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function freshOrvoId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10).padEnd(8, "0")}`;
}

let moved = false;

/** Moves the older per-project agents into the roster, once per page life; every failure is swallowed. */
function moveOlderFormat(): void {
  if (moved) return;
  moved = true;
  try {
    for (const [oldest, newer] of OLDEST_KEYS) {
      const value = localStorage.getItem(oldest);
      if (value === null) continue;
      if (localStorage.getItem(newer) === null) localStorage.setItem(newer, value);
      localStorage.removeItem(oldest);
    }
    if (localStorage.getItem(ROSTER_KEY) !== null) return;
    const sessionsRaw = readStored(OLD_SESSIONS_KEY);
    const profilesRaw = readStored(OLD_PROFILES_KEY);
    const sessions = isObj(sessionsRaw) ? sessionsRaw : {};
    const profiles = isObj(profilesRaw) ? profilesRaw : {};
    const folders = [...new Set([...Object.keys(sessions), ...Object.keys(profiles)])];
    const entries: OrvoEntry[] = [];
    for (const folder of folders) {
      const sessionId = sessions[folder];
      const profile = isObj(profiles[folder]) ? (profiles[folder] as Record<string, unknown>) : {};
      if (typeof sessionId !== "string" && profile.claim !== "claimed") continue;
      const decor = projectDecor(folder);
      const entry: OrvoEntry = {
        id: freshOrvoId(),
        mascot: decor.mascot,
        color: decor.color,
        projects: [folder],
        legacyProject: folder,
      };
      if (typeof sessionId === "string") entry.sessionId = sessionId;
      if (typeof profile.name === "string" && profile.name.trim()) entry.name = profile.name;
      if (typeof profile.instructions === "string" && profile.instructions.trim()) entry.instructions = profile.instructions;
      entries.push(entry);
    }
    localStorage.setItem(ROSTER_KEY, JSON.stringify(entries));
    localStorage.removeItem(OLD_SESSIONS_KEY);
    localStorage.removeItem(OLD_PROFILES_KEY);
  } catch {
    // The move waits for the next page load.
  }
}

export function loadOrvoRoster(): OrvoEntry[] {
  moveOlderFormat();
  const stored = readStored(ROSTER_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.map(readOrvoEntry).filter((e): e is OrvoEntry => e !== null);
}

export function saveOrvoRoster(entries: readonly OrvoEntry[]): void {
  try {
    localStorage.setItem(ROSTER_KEY, JSON.stringify(entries));
  } catch {
    return;
  }
  window.dispatchEvent(new Event(ORVOS_CHANGED_EVENT));
}

export const findOrvo = (id: string): OrvoEntry | undefined => loadOrvoRoster().find((e) => e.id === id);
export const findOrvoBySession = (sessionId: string): OrvoEntry | undefined =>
  sessionId ? loadOrvoRoster().find((e) => e.sessionId === sessionId) : undefined;
// The session test runs for every session on many changes of the window, so
// the ids are kept until the stored roster's text changes.
let sessionIdsOf: { text: string | null; ids: ReadonlySet<string> } | null = null;
export function isOrvoSession(sessionId: string): boolean {
  if (!sessionId) return false;
  let text: string | null = null;
  try {
    text = localStorage.getItem(ROSTER_KEY);
  } catch {
    return false;
  }
  if (!sessionIdsOf || sessionIdsOf.text !== text || text === null) {
    sessionIdsOf = { text, ids: new Set(loadOrvoRoster().flatMap((e) => (e.sessionId ? [e.sessionId] : []))) };
  }
  return sessionIdsOf.ids.has(sessionId);
}

/** The session store's client asks the roster which sessions are orvos'. */
export function registerOrvoSessionTest(): void {
  setOrvoSessionTest(isOrvoSession);
}

function uniqueFolders(folders: readonly string[]): string[] {
  const seen = new Set<string>();
  return folders.filter((f) => {
    const key = pathKey(f);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export function createOrvo(projects: readonly string[] = []): OrvoEntry {
  const roster = loadOrvoRoster();
  const mascots = new Set(roster.map((e) => e.mascot));
  const colors = new Set(roster.map((e) => e.color));
  const entry: OrvoEntry = {
    id: freshOrvoId(),
    mascot: MASCOT_NAMES.find((m) => !mascots.has(m)) ?? MASCOT_NAMES[roster.length % MASCOT_NAMES.length],
    color: ORVO_COLORS.find((c) => !colors.has(c)) ?? ORVO_COLORS[roster.length % ORVO_COLORS.length],
    projects: uniqueFolders(projects),
  };
  saveOrvoRoster([...roster, entry]);
  return entry;
}

export function updateOrvo(id: string, change: (entry: OrvoEntry) => OrvoEntry): OrvoEntry | undefined {
  const roster = loadOrvoRoster();
  const at = roster.findIndex((e) => e.id === id);
  if (at < 0) return undefined;
  const next = { ...change({ ...roster[at], projects: [...roster[at].projects] }) };
  if (!next.name?.trim()) delete next.name;
  if (!next.instructions?.trim()) delete next.instructions;
  next.projects = uniqueFolders(next.projects);
  roster[at] = next;
  saveOrvoRoster(roster);
  return next;
}

export const setOrvoSession = (id: string, sessionId: string | undefined) =>
  updateOrvo(id, (e) => {
    const next = { ...e, sessionId };
    if (!sessionId) delete next.sessionId;
    return next;
  });
export const setOrvoName = (id: string, name: string) => updateOrvo(id, (e) => ({ ...e, name: name.trim() }));
export const setOrvoMascot = (id: string, mascot: string) => updateOrvo(id, (e) => ({ ...e, mascot }));
export const setOrvoColor = (id: string, color: string) => updateOrvo(id, (e) => ({ ...e, color }));
export const addOrvoProject = (id: string, folder: string) => updateOrvo(id, (e) => ({ ...e, projects: [...e.projects, folder] }));
export const removeOrvoProject = (id: string, folder: string) =>
  updateOrvo(id, (e) => ({ ...e, projects: e.projects.filter((p) => pathKey(p) !== pathKey(folder)) }));

export const orvoHasProject = (entry: OrvoEntry, folder: string): boolean => entry.projects.some((p) => pathKey(p) === pathKey(folder));

/** Removes the orvo (its chat background first; the core's copy is removed by `removeBackground`). */
export function removeOrvo(id: string, removeBackground?: (project: string) => Promise<unknown>): void {
  const key = `orvo:${id}`;
  try {
    const map = readStored(CHAT_BACKGROUNDS_KEY);
    if (isObj(map) && key in map) {
      delete map[key];
      localStorage.setItem(CHAT_BACKGROUNDS_KEY, JSON.stringify(map));
      window.dispatchEvent(new Event(CHAT_BACKGROUND_EVENT));
      removeBackground?.(key).catch(() => undefined);
    }
  } catch {
    // The background stays; the orvo goes all the same.
  }
  saveOrvoRoster(loadOrvoRoster().filter((e) => e.id !== id));
}

/** The entries named in `ids` take, in that order, the places those entries held. */
export function reorderOrvos(ids: readonly string[]): void {
  const roster = loadOrvoRoster();
  const byId = new Map(roster.map((e) => [e.id, e]));
  const named = [...new Set(ids)].filter((id) => byId.has(id));
  const places = roster.map((e, i) => (named.includes(e.id) ? i : -1)).filter((i) => i >= 0);
  const next = [...roster];
  places.forEach((place, k) => (next[place] = byId.get(named[k])!));
  saveOrvoRoster(next);
}

export function getOpenOrvo(): string | null {
  return storedText(OPEN_ORVO_KEY);
}

export function setOpenOrvo(id: string | null | undefined): void {
  try {
    if (id) localStorage.setItem(OPEN_ORVO_KEY, id);
    else localStorage.removeItem(OPEN_ORVO_KEY);
  } catch {
    // Ignored: the open orvo is a convenience.
  }
}

export function onOrvosChanged(listener: () => void): () => void {
  window.addEventListener(ORVOS_CHANGED_EVENT, listener);
  return () => window.removeEventListener(ORVOS_CHANGED_EVENT, listener);
}

export function orvoRosterSignature(): string {
  return `${storedText(ROSTER_KEY) ?? ""}|${storedText(DECOR_KEYS.labels) ?? "{}"}`;
}

/** The mascot's name as a display name: "Orvo" and the name, "mushroom" written "Shroom". */
export function defaultOrvoName(mascot: string): string {
  const word = mascot === "mushroom" ? "shroom" : mascot;
  return `Orvo${word.charAt(0).toUpperCase()}${word.slice(1)}`;
}

export const orvoDisplayName = (entry: Pick<OrvoEntry, "name" | "mascot">): string => entry.name?.trim() || defaultOrvoName(entry.mascot);

export interface OrvoProfile {
  name: string;
  mascot: MascotName;
  color: string;
  projects: { path: string; name: string }[];
}



export function orvoProfile(entry: OrvoEntry): OrvoProfile {
  return {
    name: orvoDisplayName(entry),
    mascot: isMascotName(entry.mascot) ? entry.mascot : MASCOT_NAMES[0],
    color: entry.color,
    projects: entry.projects.map((path) => ({ path, name: projectLabel(path) || projectName(path) })),
  };
}

export function joinOrvoNames(profiles: readonly { name: string }[]): string {
  const names = profiles.map((p) => p.name);
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export const orvoStatusLabels = { working: "Working", "needs-you": "Needs you", idle: "Idle" } as const;
export type OrvoStatus = keyof typeof orvoStatusLabels;

export function resetOrvoRosterForTests(): void {
  moved = false;
}

/** The session facts the status of an orvo's session is read from. */
export interface StatusSession {
  busy?: boolean;
  worktreeRemoved?: boolean;
  usageLimit?: unknown;
  pendingQuestion?: { title?: string; questions?: unknown } | null;
  blocks: readonly { role: string; text?: string; streaming?: boolean; tool?: { title?: string } | null; approval?: { decided?: unknown } | null }[];
}

/** A text without its markdown: code fences, link targets, marks and list markers gone, blanks collapsed. */
export function plainStatusText(text: string): string {
  return text
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/^[ \t]*(?:#+|>+)[ \t]*/gm, "")
    .replace(/[`*_]/g, "")
    .replace(/^[ \t]*(?:-|\d+\.)[ \t]+/gm, "")
    .replace(/\s+/g, " ")
    .trim();
}

function firstQuestionPrompt(questions: unknown): string {
  const first = Array.isArray(questions) ? (questions[0] as { prompt?: unknown; question?: unknown } | undefined) : undefined;
  const prompt = first?.prompt ?? first?.question;
  return typeof prompt === "string" ? prompt.trim() : "";
}

/** What an orvo's session is doing, and the line that says so. */
export function orvoSessionStatus(s: StatusSession): { status: OrvoStatus; activity: string | null } {
  const open = !s.worktreeRemoved;
  if (open && s.pendingQuestion) {
    return { status: "needs-you", activity: s.pendingQuestion.title?.trim() || firstQuestionPrompt(s.pendingQuestion.questions) || null };
  }
  if (open) {
    const waiting = s.blocks.filter((b) => b.approval && !b.approval.decided);
    if (waiting.length) {
      const title = plainStatusText(waiting[waiting.length - 1].tool?.title ?? "");
      return { status: "needs-you", activity: title ? `Approve ${title}` : "Waiting for approval" };
    }
    if (s.usageLimit) return { status: "needs-you", activity: "Usage limit reached" };
  }
  if (!s.busy) return { status: "idle", activity: null };
  const last = s.blocks[s.blocks.length - 1];
  if (last && last.role === "assistant" && !last.tool && last.streaming) return { status: "working", activity: "Writing a reply" };
  for (let i = s.blocks.length - 1; i >= 0 && s.blocks[i].role !== "user"; i--) {
    const title = s.blocks[i].tool?.title;
    if (title) return { status: "working", activity: plainStatusText(title) };
  }
  return { status: "working", activity: "Thinking" };
}
