// When an automation's time triggers run: the next run of one schedule and of
// a list of triggers, the walk over the occurrences that fell due, the trigger
// builders with their defaults, and the texts that show schedules, next runs,
// run times and durations. All calendar work is in this computer's local time.

import { nextScheduledRun, scheduleLabel, scheduleTimeText, WEEKDAY_NAMES, type Schedule } from "../lib/schedule";
import { defaultCronText, nextCronRunAt } from "./cron";
import type { AutomationRun, AutomationTrigger, AutomationUpsert, DueOccurrence, ScheduleFields, ScheduleKindName } from "./types";

export const SCHEDULE_KIND_NAMES: readonly ScheduleKindName[] = ["hourly", "daily", "weekdays", "weekly", "custom"];
/** The next run of an automation without a time trigger: 365 days of 24 hours after the start. */
export const NO_TIME_TRIGGER_MS = 31_536_000_000;
export const DUE_OCCURRENCE_LIMIT = 100;
const DASH = "—";

export const isScheduleKind = (text: unknown): text is ScheduleKindName => typeof text === "string" && (SCHEDULE_KIND_NAMES as readonly string[]).includes(text);

/** A finite number truncated toward zero and held to low-high; anything else is low. */
export function clampScheduleNumber(value: unknown, low: number, high: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return low;
  return Math.min(high, Math.max(low, Math.trunc(value)));
}

export function parseTimeOfDay(text: string): { hour: number; minute: number } {
  const [h = "", m = ""] = String(text ?? "").split(":");
  const read = (piece: string) => (piece.trim() === "" ? 0 : Number(piece));
  return { hour: clampScheduleNumber(read(h), 0, 23), minute: clampScheduleNumber(read(m), 0, 59) };
}

const asSchedule = (fields: ScheduleFields): Schedule => {
  const { hour, minute } = parseTimeOfDay(fields.time);
  const time = `${String(hour).padStart(2, "0")}:${String(minute).padStart(2, "0")}`;
  const known = fields.scheduleKind === "hourly" || fields.scheduleKind === "daily" || fields.scheduleKind === "weekdays";
  return {
    scheduleKind: known ? (fields.scheduleKind as Schedule["scheduleKind"]) : "weekly",
    minute: clampScheduleNumber(fields.minute, 0, 59),
    time,
    dayOfWeek: clampScheduleNumber(fields.dayOfWeek, 0, 6),
  };
};

export const formatTimeOfDay = (text: string): string => scheduleTimeText(asSchedule({ scheduleKind: "daily", minute: 0, time: text, dayOfWeek: 0 }).time);

/** The next run strictly after `start`; a custom schedule throws its grammar's message. */
export function nextScheduleRunAt(trigger: ScheduleFields, start: number = Date.now()): number {
  if (trigger.scheduleKind === "custom") return nextCronRunAt(trigger.cron ?? "", start);
  return nextScheduledRun(asSchedule(trigger), start);
}

/** The earliest next run over the time triggers, or start + 365 days without one. */
export function nextTriggersRunAt(triggers: readonly AutomationTrigger[], start: number = Date.now()): number {
  let best = Number.POSITIVE_INFINITY;
  for (const t of triggers) if (t.kind === "time") best = Math.min(best, nextScheduleRunAt(t, start));
  return best === Number.POSITIVE_INFINITY ? start + NO_TIME_TRIGGER_MS : best;
}

/** The occurrences from `from` up to `until`, each with the run that follows it. */
export function dueOccurrences(triggers: readonly AutomationTrigger[], from: number, until: number, limit = DUE_OCCURRENCE_LIMIT): DueOccurrence[] {
  const out: DueOccurrence[] = [];
  let t = from;
  while (t <= until && out.length < limit) {
    const n = nextTriggersRunAt(triggers, t);
    if (n <= t) break;
    out.push({ scheduledFor: t, nextRunAt: n });
    t = n;
  }
  return out;
}

export function simpleScheduleToCron(fields: ScheduleFields): string {
  if (fields.scheduleKind === "hourly") return `${clampScheduleNumber(fields.minute, 0, 59)} * * * *`;
  const { hour, minute } = parseTimeOfDay(fields.time);
  if (fields.scheduleKind === "weekdays") return `${minute} ${hour} * * 1-5`;
  if (fields.scheduleKind === "weekly") return `${minute} ${hour} * * ${clampScheduleNumber(fields.dayOfWeek, 0, 6)}`;
  return `${minute} ${hour} * * *`;
}

export function describeSchedule(fields: ScheduleFields): string {
  if (fields.scheduleKind === "custom") return `Custom: ${fields.cron ?? ""}`;
  const kind = fields.scheduleKind;
  if (kind === "hourly" || kind === "daily" || kind === "weekdays") return scheduleLabel(asSchedule(fields));
  const day = Number.isInteger(fields.dayOfWeek) ? WEEKDAY_NAMES[fields.dayOfWeek] : undefined;
  return `${day ?? "Weekly"} at ${formatTimeOfDay(fields.time)}`;
}

const two = (n: number) => String(n).padStart(2, "0");
const clockText = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;

/** "GMT", the sign, the whole hours and, when not whole, ":" and the minutes. */
export function timeZoneOffsetLabel(instant: number = Date.now()): string {
  const offset = -new Date(instant).getTimezoneOffset();
  const abs = Math.abs(offset);
  const rest = abs % 60;
  return `GMT${offset >= 0 ? "+" : "-"}${Math.floor(abs / 60)}${rest ? `:${two(rest)}` : ""}`;
}

function zoneName(time: number): string {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  if (zone === "Asia/Kolkata" || zone === "Asia/Calcutta") return "IST";
  const part = new Intl.DateTimeFormat(undefined, { timeZoneName: "short" }).formatToParts(new Date(time)).find((p) => p.type === "timeZoneName");
  return part?.value || timeZoneOffsetLabel(time);
}

export function formatNextRun(time: number): string {
  const d = new Date(time);
  const date = new Intl.DateTimeFormat(undefined, { weekday: "short", day: "numeric", month: "short" }).format(d).replace(/,/g, "");
  return `Next run ${date}, ${clockText(d)} ${zoneName(time)}`;
}

export function formatRunTime(time: unknown): string {
  if (typeof time !== "number" || !Number.isFinite(time) || time <= 0) return DASH;
  const d = new Date(time);
  return `${d.getDate()} ${new Intl.DateTimeFormat(undefined, { month: "short" }).format(d)}, ${clockText(d)}`;
}

export function formatRunDuration(run: Pick<AutomationRun, "status" | "startedAt" | "createdAt" | "completedAt">, now: number = Date.now()): string {
  const active = run.status === "pending" || run.status === "running";
  const begin = run.startedAt ?? (run.status === "pending" ? undefined : run.createdAt);
  const end = run.completedAt ?? (active && begin !== undefined ? now : undefined);
  if (begin === undefined || end === undefined || end < begin) return DASH;
  const m = Math.floor((end - begin) / 60_000);
  if (m < 1) return "< 1m";
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? `${h}h` : `${h}h ${r}m`;
}

export function makeAutomationTrigger(kind: string, event: string, overrides: Partial<AutomationTrigger> = {}): AutomationTrigger {
  const given = Object.fromEntries(Object.entries(overrides).filter(([, v]) => v !== undefined)) as Partial<AutomationTrigger>;
  return {
    id: crypto.randomUUID(),
    kind,
    event,
    scheduleKind: kind === "time" && isScheduleKind(event) ? event : "weekdays",
    minute: 0,
    time: "09:00",
    dayOfWeek: 1,
    cron: defaultCronText,
    repos: [],
    repo: "",
    branch: "",
    actor: "anyone",
    ...given,
  };
}

type TriggerHolder = Pick<AutomationUpsert, "id" | "triggers" | "triggerKind" | "triggerEvent" | "scheduleKind" | "minute" | "time" | "dayOfWeek" | "cron">;

/** The automation's triggers; a definition without a list has its one legacy trigger. */
export function automationTriggers(automation: TriggerHolder): AutomationTrigger[] {
  if (Array.isArray(automation.triggers)) return automation.triggers;
  return [
    makeAutomationTrigger(automation.triggerKind || "time", automation.triggerEvent || automation.scheduleKind, {
      id: `${automation.id ?? ""}:legacy`,
      scheduleKind: automation.scheduleKind,
      minute: automation.minute,
      time: automation.time,
      dayOfWeek: automation.dayOfWeek,
      cron: automation.cron,
    }),
  ];
}

/** The automation with these triggers, its single-trigger fields copied from the first time trigger (else the first). */
export function withPrimaryTrigger<T extends TriggerHolder>(automation: T, triggers: readonly AutomationTrigger[]): T {
  const primary = triggers.find((t) => t.kind === "time") ?? triggers[0];
  if (!primary) return { ...automation, triggers: [], triggerKind: "time", triggerEvent: "", scheduleKind: "weekdays", minute: 0, time: "09:00", dayOfWeek: 1, cron: defaultCronText };
  return {
    ...automation,
    triggers: [...triggers],
    triggerKind: primary.kind,
    triggerEvent: primary.event,
    scheduleKind: primary.scheduleKind,
    minute: primary.minute,
    time: primary.time,
    dayOfWeek: primary.dayOfWeek,
    cron: primary.cron,
  };
}
