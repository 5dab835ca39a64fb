// The activity commands as the front end calls them, the records they answer
// with, the phone summary read defensively, and the local-time helpers the
// tracker and the view share.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";

export interface ActivityEventInput {
  kind: "prompt" | "turn";
  blockId: string;
  sessionId: string;
  harness: string;
  model: string;
  cwd: string;
  title: string;
  text: string;
  at: number;
  durationMs?: number;
  tzOffsetMin: number;
}

export interface ActivityEvent {
  id: number;
  ts: number;
  kind: string;
  sessionId: string;
  harness: string;
  model: string;
  cwd: string;
  branch?: string;
  title: string;
  text: string;
  durationMs?: number;
}

export interface ActivityNote {
  id: number;
  ts: number;
  firstEventId: number;
  lastEventId: number;
  body: string;
  kind: string;
  spanStart?: number;
  spanEnd?: number;
}

export interface ActivityList {
  events: ActivityEvent[];
  notes: ActivityNote[];
}

export interface Span {
  start: number;
  end: number;
}

export interface WatchSummary {
  available: boolean;
  error?: string;
  hasAfk: boolean;
  activeMs: number;
  activeSpans: Span[];
  apps: { app: string; ms: number }[];
  hasWeb: boolean;
  sites: { domain: string; ms: number; titles: { title: string; ms: number }[] }[];
  meetings: (Span & { label: string })[];
  meetingMs: number;
}

export interface PhoneSummary {
  available: boolean;
  devices: { name: string; lastSync: number }[];
  apps: { app: string; ms: number }[];
  activeSpans: Span[];
}

export interface ActivitySummary {
  key: string;
  start: number;
  end: number;
  body: string;
  createdAt: number;
}

export type NotesPhase = "off" | "idle" | "queued" | "writing" | "backoff" | "paused";

export interface NotesAgentStatus {
  phase: NotesPhase;
  enabled: boolean;
  engine: string;
  binary?: string;
  lastError?: string;
  lastNoteAt?: number;
  retryAt?: number;
  today?: { calls: number; notes: number; failures: number };
  lastRun?: { at: number; ok: boolean; summary: string; output: string };
}

export const ACTIVITY_CHANGED = "activity-changed";
export const AGENT_STATUS = "activity-agent-status";

/** The local offset from UTC in minutes, east positive (the negated browser offset; 0 for UTC). */
export function tzOffsetMin(at: Date = new Date()): number {
  const offset = -at.getTimezoneOffset();
  return offset === 0 ? 0 : offset;
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const list = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter((x): x is Record<string, unknown> => !!x && typeof x === "object") : []);

/** A phone summary whatever the reply's shape: unknown entries dropped, `available` only when exactly true. */
export function normalisePhoneSummary(reply: unknown): PhoneSummary {
  if (!reply || typeof reply !== "object" || Array.isArray(reply)) return { available: false, devices: [], apps: [], activeSpans: [] };
  const r = reply as Record<string, unknown>;
  return {
    available: r.available === true,
    apps: list(r.apps)
      .filter((a) => typeof a.app === "string" && isNumber(a.ms))
      .map((a) => ({ app: a.app as string, ms: a.ms as number })),
    devices: list(r.devices)
      .filter((d) => typeof d.name === "string" && isNumber(d.lastSync))
      .map((d) => ({ name: d.name as string, lastSync: d.lastSync as number })),
    activeSpans: list(r.activeSpans)
      .filter((s) => isNumber(s.start) && isNumber(s.end) && (s.end as number) > (s.start as number))
      .map((s) => ({ start: s.start as number, end: s.end as number })),
  };
}

export interface Range {
  start: number;
  end: number;
}

export const activityClient = {
  record: (event: ActivityEventInput) => call<ActivityEvent>("activity_record", { event: event as unknown as Record<string, never> }),
  list: (r: Range) => call<ActivityList>("activity_list", { start: r.start, end: r.end }),
  watchSummary: (r: Range) => call<WatchSummary>("activity_watch_summary", { start: r.start, end: r.end }),
  phoneSummary: (r: Range) => call<unknown>("activity_phone_summary", { start: r.start, end: r.end }).then(normalisePhoneSummary),
  agentStatus: () => call<NotesAgentStatus>("activity_agent_status"),
  configureAgent: (enabled: boolean) => call<NotesAgentStatus>("activity_agent_configure", { enabled, tzOffsetMin: tzOffsetMin() }),
  retryAgent: () => call<NotesAgentStatus>("activity_agent_retry"),
  periodSummary: (key: string) => call<ActivitySummary | null>("activity_period_summary", { key }),
  summarizePeriod: (key: string, label: string, r: Range) =>
    call<ActivitySummary>("activity_period_summarize", { key, label, start: r.start, end: r.end, tzOffsetMin: tzOffsetMin() }),
  onChanged: (handler: () => void) => listen(ACTIVITY_CHANGED, handler),
  onAgentStatus: (handler: (status: NotesAgentStatus) => void) => listen<NotesAgentStatus>(AGENT_STATUS, handler),
};

export type ActivityClient = typeof activityClient;

/** Local midnight of the day holding `ms`. */
export function dayStart(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** The local day holding `ms`: [local midnight, next local midnight). */
export function localDay(ms: number): Range {
  const start = dayStart(ms);
  const next = new Date(start);
  next.setDate(next.getDate() + 1);
  return { start, end: next.getTime() };
}

const two = (n: number) => String(n).padStart(2, "0");

/** HH:MM in local 24-hour time. */
export function timeOfDay(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}
