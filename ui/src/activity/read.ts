// The app action "activity.read" that an Ask chat's agent runs: its
// arguments read as local dates, local times or instants with an offset,
// and its reply built from the activity commands within fixed limits.

import type { ActivityClient, ActivityList, PhoneSummary, Range, WatchSummary } from "./client";

export const MAX_RANGE_MS = 2_764_800_000;
export const EVENTS_UNASKED_MS = 259_200_000;
const NOTES_MAX = 200;
const EVENTS_MAX = 300;
const EVENT_TEXT = 300;
const LIST_MAX = 30;

export const INCLUDE_NAMES = ["notes", "events", "apps", "sites", "meetings", "phone"] as const;
type IncludeName = (typeof INCLUDE_NAMES)[number];

export const TIMES_REQUIRED = "start and end are required: ISO 8601 with offset, or a local YYYY-MM-DD or YYYY-MM-DDTHH:mm.";
export const BAD_RANGE = "Use a start before end, at most 32 days apart.";
export const BAD_INCLUDE = `include may list: ${INCLUDE_NAMES.join(", ")}.`;
export const WATCH_MISSING = "ActivityWatch is not available, so apps, sites and meetings are missing.";

function localTime(y: number, mo: number, d: number, h: number, mi: number): number | null {
  const at = new Date(y, mo - 1, d, h, mi);
  if (at.getFullYear() !== y || at.getMonth() !== mo - 1 || at.getDate() !== d || at.getHours() !== h) return null;
  return at.getTime();
}

const ISO_INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})$/;

/** A time argument as milliseconds, or null when it is missing or refused. */
export function readTime(value: unknown, asEnd: boolean): number | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (m) {
    const y = Number(m[1]);
    const mo = Number(m[2]);
    const d = Number(m[3]);
    if (localTime(y, mo, d, 0, 0) === null) return null;
    if (!asEnd) return localTime(y, mo, d, 0, 0);
    const next = new Date(y, mo - 1, d + 1);
    return next.getTime();
  }
  m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(text);
  if (m) return localTime(Number(m[1]), Number(m[2]), Number(m[3]), Number(m[4]), Number(m[5]));
  if (!ISO_INSTANT.test(text)) return null;
  const at = Date.parse(text);
  return Number.isFinite(at) ? at : null;
}

export interface ReadRequest {
  range: Range;
  include: Set<IncludeName>;
  eventsAsked: boolean;
}

export type Parsed = { ok: true; request: ReadRequest } | { ok: false; error: string };

export function parseReadInput(input: unknown): Parsed {
  const args = input && typeof input === "object" && !Array.isArray(input) ? (input as Record<string, unknown>) : {};
  const start = readTime(args.start, false);
  const end = readTime(args.end, true);
  if (start === null || end === null) return { ok: false, error: TIMES_REQUIRED };
  if (start >= end || end - start > MAX_RANGE_MS) return { ok: false, error: BAD_RANGE };
  if (Array.isArray(args.include) && args.include.length > 0) {
    const include = new Set(INCLUDE_NAMES.filter((name) => (args.include as unknown[]).includes(name)));
    if (!include.size) return { ok: false, error: BAD_INCLUDE };
    return { ok: true, request: { range: { start, end }, include, eventsAsked: include.has("events") } };
  }
  return { ok: true, request: { range: { start, end }, include: new Set(INCLUDE_NAMES), eventsAsked: false } };
}

const two = (n: number) => String(Math.floor(Math.abs(n))).padStart(2, "0");

/** The offset as a sign and HH:MM ("-" only below zero). */
export const offsetText = (tz: number): string => `${tz < 0 ? "-" : "+"}${two(Math.abs(tz) / 60)}:${two(Math.abs(tz) % 60)}`;

/** The instant in the user's local time with its offset. */
export function localTimeText(ms: number, tz: number): string {
  const d = new Date(ms + tz * 60_000);
  const date = `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`;
  return `${date}T${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}${offsetText(tz)}`;
}

const minutes = (ms: number) => Math.round(ms / 60_000);
const project = (cwd: string) => cwd.split(/[\\/]/).filter(Boolean).pop() ?? "";

function topByTime<T extends { ms: number }>(items: readonly T[], mark: () => void): T[] {
  if (items.length > LIST_MAX) mark();
  return [...items].sort((a, b) => b.ms - a.ms).slice(0, LIST_MAX);
}

/** The reply of "activity.read" for parsed arguments and what the commands answered. */
export function buildReadReply(request: ReadRequest, tz: number, list: ActivityList, watch: WatchSummary | null, phone: PhoneSummary | null): Record<string, unknown> {
  const { range, include } = request;
  const reply: Record<string, unknown> = {
    range: { start: localTimeText(range.start, tz), end: localTimeText(range.end, tz), timezone: offsetText(tz) },
    truncated: false,
  };
  const mark = () => void (reply.truncated = true);
  if (include.has("notes")) {
    const notes = [...list.notes].sort((a, b) => a.ts - b.ts);
    if (notes.length > NOTES_MAX) mark();
    reply.notes = notes.slice(0, NOTES_MAX).map((n) => ({ time: localTimeText(n.ts, tz), kind: n.kind || "prompts", text: n.body }));
  }
  if (include.has("events") && (request.eventsAsked || range.end - range.start <= EVENTS_UNASKED_MS)) {
    const events = [...list.events].sort((a, b) => a.ts - b.ts);
    if (events.length > EVENTS_MAX) mark();
    reply.events = events.slice(0, EVENTS_MAX).map((e) => ({ time: localTimeText(e.ts, tz), kind: e.kind, project: project(e.cwd), branch: e.branch ?? "", harness: e.harness, text: e.text.slice(0, EVENT_TEXT) }));
  }
  const desktop = include.has("apps") || include.has("sites") || include.has("meetings");
  if (desktop && !watch?.available) reply.note = WATCH_MISSING;
  if (watch?.available) {
    if (include.has("apps")) reply.apps = topByTime(watch.apps, mark).map((a) => ({ app: a.app, minutes: minutes(a.ms) }));
    if (include.has("sites")) reply.sites = topByTime(watch.sites, mark).map((s) => ({ domain: s.domain, minutes: minutes(s.ms) }));
    if (include.has("meetings"))
      reply.meetings = { count: watch.meetings.length, totalMinutes: minutes(watch.meetingMs), list: watch.meetings.slice(0, LIST_MAX).map((m) => ({ start: localTimeText(m.start, tz), end: localTimeText(m.end, tz), label: m.label })) };
  }
  if (include.has("phone")) {
    const available = phone?.available ?? false;
    reply.phone = { available, apps: available && phone ? topByTime(phone.apps, mark).map((a) => ({ app: a.app, minutes: minutes(a.ms) })) : [] };
  }
  return reply;
}

type ReadClient = Pick<ActivityClient, "list" | "watchSummary" | "phoneSummary">;

/** Runs "activity.read": the log's failure fails it, the desktop's and the phone's count as no data. */
export async function readActivity(client: ReadClient, input: unknown, tz: number): Promise<Record<string, unknown>> {
  const parsed = parseReadInput(input);
  if (!parsed.ok) throw new Error(parsed.error);
  const { request } = parsed;
  const { include, range } = request;
  const wantsWatch = include.has("apps") || include.has("sites") || include.has("meetings");
  const [list, watch, phone] = await Promise.all([
    client.list(range),
    wantsWatch ? client.watchSummary(range).catch(() => null) : Promise.resolve(null),
    include.has("phone") ? client.phoneSummary(range).catch(() => null) : Promise.resolve(null),
  ]);
  return buildReadReply(request, tz, list, watch, phone);
}
