// The periods the Activity view shows: a day, the Monday-to-Monday week or
// the calendar month holding the anchor date, in local time, with their
// headings, summary keys and labels, and the moves between them.

import { dayStart, type Range } from "./client";

export type Scope = "day" | "week" | "month";

export const SCOPES: readonly Scope[] = ["day", "week", "month"];

const addDays = (ms: number, days: number) => {
  const d = new Date(ms);
  d.setDate(d.getDate() + days);
  return d.getTime();
};

/** Monday 00:00 of the week holding `ms`. */
export function weekStart(ms: number): number {
  const d = new Date(dayStart(ms));
  return addDays(d.getTime(), -((d.getDay() + 6) % 7));
}

function monthStart(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), 1).getTime();
}

export function periodRange(scope: Scope, anchor: number): Range {
  if (scope === "day") return { start: dayStart(anchor), end: addDays(dayStart(anchor), 1) };
  if (scope === "week") {
    const start = weekStart(anchor);
    return { start, end: addDays(start, 7) };
  }
  const start = monthStart(anchor);
  const d = new Date(start);
  return { start, end: new Date(d.getFullYear(), d.getMonth() + 1, 1).getTime() };
}

export const isLive = (range: Range, now: number): boolean => now >= range.start && now < range.end;

/** The anchor of the period before (-1) or after (+1). */
export function shiftAnchor(scope: Scope, anchor: number, by: -1 | 1): number {
  if (scope === "day") return addDays(dayStart(anchor), by);
  if (scope === "week") return addDays(weekStart(anchor), 7 * by);
  const d = new Date(anchor);
  return new Date(d.getFullYear(), d.getMonth() + by, 1).getTime();
}

const two = (n: number) => String(n).padStart(2, "0");
const isoDate = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};

/** The stored summary's key: none for a day. */
export function periodKey(scope: Scope, anchor: number): string | null {
  if (scope === "week") return `week:${isoDate(weekStart(anchor))}`;
  if (scope === "month") return `month:${isoDate(monthStart(anchor)).slice(0, 7)}`;
  return null;
}

/** The label the summary is written for, in British English. */
export function summaryLabel(scope: Scope, anchor: number): string | null {
  if (scope === "week") return `week of ${new Date(weekStart(anchor)).toLocaleDateString("en-GB", { weekday: "short", day: "numeric", month: "short", year: "numeric" })}`;
  if (scope === "month") return new Date(monthStart(anchor)).toLocaleDateString("en-GB", { month: "long", year: "numeric" });
  return null;
}

const shortDate = (ms: number, locale?: string) => new Date(ms).toLocaleDateString(locale, { weekday: "short", day: "numeric", month: "short" });

export function periodHeading(scope: Scope, anchor: number, now: number, locale?: string): string {
  const range = periodRange(scope, anchor);
  if (scope === "day") {
    if (isLive(range, now)) return "Today";
    if (isLive(periodRange("day", addDays(dayStart(now), -1)), range.start)) return "Yesterday";
    return shortDate(range.start, locale);
  }
  if (scope === "week") {
    if (isLive(range, now)) return "This week";
    if (isLive(periodRange("week", range.end), now)) return "Last week";
    return `Week of ${shortDate(range.start, locale)}`;
  }
  return new Date(range.start).toLocaleDateString(locale, { month: "long", year: "numeric" });
}

/** The button that jumps back to the live period. */
export const backToNowLabel: Record<Scope, string> = { day: "Today", week: "This week", month: "This month" };

/** The local days of a range, as [start, end) pairs. */
export function daysOf(range: Range): Range[] {
  const out: Range[] = [];
  for (let start = range.start; start < range.end; ) {
    const end = addDays(start, 1);
    out.push({ start, end: Math.min(end, range.end) });
    start = end;
  }
  return out;
}

/** "YYYY-MM-DD" of a local date, for the date field. */
export const dateFieldValue = isoDate;

/** The anchor of a date field's value, or null when it is not a date. */
export function anchorOfDateField(value: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return Number.isNaN(d.getTime()) ? null : d.getTime();
}
