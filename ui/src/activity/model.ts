// What the Activity view computes from a period's data: the sources and the
// folded sections kept in local storage, the data each source shows, the
// totals, projects, log entries and day buckets, the timeline's window and
// the texts of durations and note bodies.

import { dayStart, type ActivityEvent, type ActivityList, type ActivityNote, type PhoneSummary, type Range, type Span, type WatchSummary } from "./client";
import { daysOf } from "./periods";

// ---- sources -----------------------------------------------------------------------------

export type SourceId = "orvex" | "browser" | "other" | "phone";

export const SOURCES: readonly { id: SourceId; label: string }[] = [
  { id: "orvex", label: "Orvex" },
  { id: "browser", label: "Browser" },
  { id: "other", label: "Other apps" },
  { id: "phone", label: "Phone" },
];

const SOURCES_KEY = "orvex.activity.sources.v1";
export const DEFAULT_SOURCES: readonly SourceId[] = ["orvex", "browser", "other"];

const inOrder = (ids: Iterable<unknown>): SourceId[] => {
  const set = new Set(ids);
  return SOURCES.map((s) => s.id).filter((id) => set.has(id));
};

export function readSources(storage: Pick<Storage, "getItem"> = localStorage): SourceId[] {
  try {
    const raw = JSON.parse(storage.getItem(SOURCES_KEY) ?? "null") as unknown;
    const ids = Array.isArray(raw) ? inOrder(raw) : [];
    return ids.length ? ids : [...DEFAULT_SOURCES];
  } catch {
    return [...DEFAULT_SOURCES];
  }
}

export function writeSources(ids: readonly SourceId[], storage: Pick<Storage, "setItem"> = localStorage): void {
  try {
    storage.setItem(SOURCES_KEY, JSON.stringify(inOrder(ids)));
  } catch {
    console.warn("activity: could not save the sources");
  }
}

/** Flips one source, in the table's order; the only one selected stays. */
export function toggleSource(ids: readonly SourceId[], id: SourceId): SourceId[] {
  if (ids.includes(id)) return ids.length === 1 ? [...ids] : ids.filter((x) => x !== id);
  return inOrder([...ids, id]);
}

// ---- folded sections ---------------------------------------------------------------------

export type SectionId = "projects" | "apps" | "sites" | "phone";
export type Folded = Record<SectionId, boolean>;

const FOLDED_KEY = "orvex.activity.collapsed.v1";
const SECTION_IDS: readonly SectionId[] = ["projects", "apps", "sites", "phone"];

export function readFolded(storage: Pick<Storage, "getItem"> = localStorage): Folded {
  const out: Folded = { projects: false, apps: false, sites: false, phone: false };
  try {
    const raw = JSON.parse(storage.getItem(FOLDED_KEY) ?? "null") as unknown;
    if (raw && typeof raw === "object") for (const id of SECTION_IDS) out[id] = (raw as Record<string, unknown>)[id] === true;
  } catch {
    // unreadable storage folds nothing
  }
  return out;
}

export function writeFolded(folded: Folded, storage: Pick<Storage, "setItem"> = localStorage): void {
  try {
    storage.setItem(FOLDED_KEY, JSON.stringify({ projects: folded.projects, apps: folded.apps, sites: folded.sites, phone: folded.phone }));
  } catch {
    console.warn("activity: could not save the folded sections");
  }
}

// ---- filtering ---------------------------------------------------------------------------

const BROWSER = /^(google[ -]chrome|chrome|chromium|msedge|microsoft[ -]edge|firefox|brave|opera|vivaldi|arc|zen)(\s.*)?$/i;

export function isBrowserApp(name: string): boolean {
  return BROWSER.test(name.trim().replace(/\.exe$/i, ""));
}

export interface Shown {
  list: ActivityList;
  watch: WatchSummary | null;
  phone: PhoneSummary | null;
}

/** The data the selected sources show. */
export function filterBySources(sources: readonly SourceId[], list: ActivityList | null, watch: WatchSummary | null, phone: PhoneSummary | null): Shown {
  const has = (id: SourceId) => sources.includes(id);
  const hourly = has("browser") || has("other");
  const events = has("orvex") ? (list?.events ?? []) : [];
  const notes = (list?.notes ?? []).filter((n) => (n.kind === "hourly" ? hourly : has("orvex")));
  const shownWatch: WatchSummary | null = watch
    ? {
        ...watch,
        apps: watch.apps.filter((a) => (isBrowserApp(a.app) ? has("browser") : has("other"))),
        sites: has("browser") ? watch.sites : [],
        meetings: has("other") ? watch.meetings : [],
        meetingMs: has("other") ? watch.meetingMs : 0,
      }
    : null;
  return { list: { events, notes }, watch: shownWatch, phone: has("phone") ? phone : null };
}

// ---- totals, projects, spans, entries ----------------------------------------------------

export interface Totals {
  prompts: number;
  agentMs: number;
  sessions: number;
}

export function totalsOf(events: readonly ActivityEvent[]): Totals {
  let prompts = 0;
  let agentMs = 0;
  for (const e of events) {
    if (e.kind === "prompt") prompts++;
    else agentMs += e.durationMs ?? 0;
  }
  return { prompts, agentMs, sessions: new Set(events.map((e) => e.sessionId)).size };
}

export interface ProjectRow {
  cwd: string;
  name: string;
  prompts: number;
  agentMs: number;
  branches: string[];
  latest: number;
}

export const folderName = (cwd: string): string => cwd.split(/[\\/]+/).filter(Boolean).pop() ?? cwd;

export function projectsOf(events: readonly ActivityEvent[]): ProjectRow[] {
  const rows = new Map<string, ProjectRow>();
  for (const e of events) {
    let row = rows.get(e.cwd);
    if (!row) rows.set(e.cwd, (row = { cwd: e.cwd, name: folderName(e.cwd), prompts: 0, agentMs: 0, branches: [], latest: e.ts }));
    if (e.kind === "prompt") row.prompts++;
    if (e.kind === "turn") row.agentMs += e.durationMs ?? 0;
    if (e.branch && !row.branches.includes(e.branch)) row.branches.push(e.branch);
    row.latest = Math.max(row.latest, e.ts);
  }
  return [...rows.values()].sort((a, b) => b.agentMs - a.agentMs || b.prompts - a.prompts || b.latest - a.latest);
}

export function turnSpans(events: readonly ActivityEvent[]): Span[] {
  return events.filter((e) => e.kind === "turn" && (e.durationMs ?? 0) > 0).map((e) => ({ start: e.ts - (e.durationMs ?? 0), end: e.ts }));
}

export type LogEntry = { type: "note"; key: string; ts: number; note: ActivityNote } | { type: "event"; key: string; ts: number; event: ActivityEvent };

/** Notes and events, newest first; a note before an event at the same time. */
export function logEntries(list: ActivityList): LogEntry[] {
  const entries: LogEntry[] = [
    ...list.notes.map((note) => ({ type: "note" as const, key: `n${note.id}`, ts: note.ts, note })),
    ...list.events.map((event) => ({ type: "event" as const, key: `e${event.id}`, ts: event.ts, event })),
  ];
  return entries.sort((a, b) => b.ts - a.ts || (a.type === b.type ? 0 : a.type === "note" ? -1 : 1) || (a.key < b.key ? 1 : a.key > b.key ? -1 : 0));
}

const overlap = (spans: readonly Span[], r: Range) => spans.reduce((sum, s) => sum + Math.max(0, Math.min(s.end, r.end) - Math.max(s.start, r.start)), 0);

export interface DayBucket extends Range {
  prompts: number;
  agentMs: number;
  activeMs?: number;
  meetingMs?: number;
}

export function dayBuckets(range: Range, events: readonly ActivityEvent[], watch: WatchSummary | null): DayBucket[] {
  const turns = turnSpans(events);
  return daysOf(range).map((day) => ({
    ...day,
    prompts: events.filter((e) => e.kind === "prompt" && e.ts >= day.start && e.ts < day.end).length,
    agentMs: overlap(turns, day),
    ...(watch?.available ? { activeMs: overlap(watch.activeSpans, day), meetingMs: overlap(watch.meetings, day) } : {}),
  }));
}

export function notesByDay(notes: readonly ActivityNote[]): { day: number; notes: ActivityNote[] }[] {
  const days = new Map<number, ActivityNote[]>();
  for (const n of notes) {
    const day = dayStart(n.ts);
    days.set(day, [...(days.get(day) ?? []), n]);
  }
  return [...days.entries()].sort((a, b) => b[0] - a[0]).map(([day, list]) => ({ day, notes: [...list].sort((a, b) => b.ts - a.ts) }));
}

// ---- the timeline ------------------------------------------------------------------------

const HOUR = 3_600_000;
const MIN_WINDOW = 6;

/** The hours [from, to) of a day's timeline, counted from the day's start, for the spans shown. */
export function timelineWindow(day: Range, spans: readonly Span[]): { from: number; to: number } {
  const dayHours = Math.round((day.end - day.start) / HOUR);
  const inside = spans.filter((s) => s.start < day.end && (s.end > day.start || (s.start === s.end && s.start >= day.start)));
  if (!inside.length) return { from: 8, to: 20 };
  const earliest = Math.max(day.start, Math.min(...inside.map((s) => s.start)));
  const latest = Math.min(day.end, Math.max(...inside.map((s) => s.end)));
  let from = Math.floor((earliest - day.start) / HOUR);
  let to = Math.ceil((latest - day.start) / HOUR);
  if (to - from < MIN_WINDOW) {
    const missing = MIN_WINDOW - (to - from);
    const before = Math.floor(missing / 2);
    from -= before;
    to += missing - before;
  }
  if (from < 0) {
    to = Math.min(dayHours, to - from);
    from = 0;
  }
  if (to > dayHours) {
    from = Math.max(0, from - (to - dayHours));
    to = dayHours;
  }
  if (to - from < 1) to = Math.min(dayHours, from + 1);
  return { from, to };
}

/** The hours that get a tick: every hour, every second hour beyond 12. */
export function timelineTicks(window: { from: number; to: number }): number[] {
  const step = window.to - window.from > 12 ? 2 : 1;
  const out: number[] = [];
  for (let h = window.from; h <= window.to; h += step) out.push(h);
  return out;
}

// ---- texts -------------------------------------------------------------------------------

export function durationText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}m`;
}

export interface BodyLine {
  text: string;
  bullet: boolean;
}

export function noteBodyLines(body: string): BodyLine[] {
  return body
    .split(/\r?\n|\r/)
    .map((l) => l.trim())
    .filter(Boolean)
    .map((line) => {
      const m = /^(?:[-*•]|\d+[.)])\s+(.*)$/.exec(line);
      return m ? { text: m[1], bullet: true } : { text: line, bullet: false };
    });
}

export const plural = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;
