// Five-field cron texts (minute, hour, day of month, month, weekday): the
// parser, the next occurrence after a moment in this computer's local time,
// and the sentence that describes a text to the user. The core checks the same
// grammar when an automation is saved.
import { WEEKDAY_NAMES } from "../lib/schedule";

export interface CronFieldRow {
  label: string;
  min: number;
  max: number;
}

/** The five fields in order, with the labels the messages name. */
export const cronFieldTable: readonly CronFieldRow[] = [
  { label: "Minute", min: 0, max: 59 },
  { label: "Hour", min: 0, max: 23 },
  { label: "Day of month", min: 1, max: 31 },
  { label: "Month", min: 1, max: 12 },
  { label: "Weekday", min: 0, max: 7 },
];

export const weekdayNames: readonly string[] = WEEKDAY_NAMES;
export const monthNames: readonly string[] = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

/** The text a new custom schedule starts from. */
export const defaultCronText = "0 21 * * *";
export const cronMaxLength = 256;
/** One 400-year Gregorian cycle: every calendar pattern repeats within it. */
export const cronSearchDays = 146097;

export interface CronField {
  /** The allowed numbers, ascending, without repeats; in the weekday field 7 is already 0. */
  values: number[];
  /** True when the field's text begins with "*". */
  wildcard: boolean;
}

export interface CronSchedule {
  fields: [CronField, CronField, CronField, CronField, CronField];
}

// February counts 29 days: a schedule needs some year with the date.
const monthDays = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const maxStep = Number.MAX_SAFE_INTEGER;
const itemForm = /^(\*|\d+|\d+-\d+)(?:\/(\d+))?$/;

const formMessage = (row: CronFieldRow) => `${row.label}: use numbers, *, lists, ranges or / steps.`;
const rangeMessage = (row: CronFieldRow) =>
  `${row.label}: values must be ${row.min}\u2013${row.max}, with a positive step and ascending ranges.`;

function parseField(text: string, row: CronFieldRow, weekday: boolean): CronField {
  const values = new Set<number>();
  for (const item of text.split(",")) {
    const form = itemForm.exec(item);
    if (!form) throw new Error(formMessage(row));
    const [range, stepText] = [form[1], form[2]];
    const step = stepText === undefined ? 1 : Number(stepText);
    let start: number;
    let end: number;
    if (range === "*") {
      [start, end] = [row.min, row.max];
    } else if (range.includes("-")) {
      const [from, to] = range.split("-");
      [start, end] = [Number(from), Number(to)];
    } else {
      start = Number(range);
      end = stepText === undefined ? start : row.max;
    }
    if (step < 1 || step > maxStep || start < row.min || start > row.max || end < start || end > row.max) {
      throw new Error(rangeMessage(row));
    }
    for (let v = start; v <= end; v += step) values.add(weekday && v === 7 ? 0 : v);
  }
  return { values: [...values].sort((a, b) => a - b), wildcard: text.startsWith("*") };
}

/** The five fields of a cron text; throws an Error carrying the grammar's message. */
export function parseCronSchedule(text: string): CronSchedule {
  if (text.length > cronMaxLength) throw new Error("Custom schedule is too long (maximum 256 characters).");
  const trimmed = text.trim();
  const parts = trimmed === "" ? [] : trimmed.split(/\s+/);
  if (parts.length !== 5) throw new Error("Use five fields: minute, hour, day of month, month, weekday.");
  const fields = parts.map((part, i) => parseField(part, cronFieldTable[i], i === 4)) as CronSchedule["fields"];
  const [, , days, months, weekdays] = fields;
  if (days.wildcard || weekdays.wildcard) {
    const someDate = months.values.some((m) => days.values.some((d) => d <= monthDays[m - 1]));
    if (!someDate) throw new Error("This schedule has no calendar date. Check the day of month and month.");
  }
  return { fields };
}

/** The grammar's message for the text, or null when it parses. */
export function cronScheduleError(text: string): string | null {
  try {
    parseCronSchedule(text);
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}

interface DayRule {
  days: Set<number>;
  months: Set<number>;
  weekdays: Set<number>;
  both: boolean;
}

function dayRule(schedule: CronSchedule): DayRule {
  const [, , days, months, weekdays] = schedule.fields;
  return {
    days: new Set(days.values),
    months: new Set(months.values),
    weekdays: new Set(weekdays.values),
    both: days.wildcard || weekdays.wildcard,
  };
}

function dayMatches(rule: DayRule, date: Date): boolean {
  if (!rule.months.has(date.getMonth() + 1)) return false;
  const day = rule.days.has(date.getDate());
  const weekday = rule.weekdays.has(date.getDay());
  return rule.both ? day && weekday : day || weekday;
}

/**
 * The first occurrence strictly after `start`, in this computer's local time.
 * A time the clocks skip does not fire that day; a time they repeat fires
 * once, at its first instant. Throws the grammar's messages, "Invalid
 * schedule start time." and "This schedule has no occurrence in the next 400
 * years."
 */
export function nextCronRunAt(text: string, start: number = Date.now()): number {
  const schedule = parseCronSchedule(text);
  const startDate = new Date(start);
  if (!Number.isFinite(start) || Number.isNaN(startDate.getTime())) throw new Error("Invalid schedule start time.");
  const [minutes, hours] = schedule.fields;
  const rule = dayRule(schedule);
  const startClock = startDate.getHours() * 60 + startDate.getMinutes();
  // Local noon of each day is never inside a clock change.
  let [year, month, day] = [startDate.getFullYear(), startDate.getMonth(), startDate.getDate()];
  for (let n = 0; n <= cronSearchDays; n++) {
    const noon = new Date(year, month, day + n, 12, 0, 0, 0);
    if (dayMatches(rule, noon)) {
      const [y, m, d] = [noon.getFullYear(), noon.getMonth(), noon.getDate()];
      for (const hour of hours.values) {
        for (const minute of minutes.values) {
          // Readings earlier on the start's own date cannot lie after it.
          if (n === 0 && hour * 60 + minute < startClock) continue;
          const at = new Date(y, m, d, hour, minute, 0, 0);
          if (at.getDate() !== d || at.getHours() !== hour || at.getMinutes() !== minute) continue;
          if (at.getTime() > start) return at.getTime();
        }
      }
    }
  }
  throw new Error("This schedule has no occurrence in the next 400 years.");
}

const twoDigits = (n: number) => String(n).padStart(2, "0");

/** The sentence that describes the schedule, or null when the text does not parse. */
export function describeCronSchedule(text: string): string | null {
  let schedule: CronSchedule;
  try {
    schedule = parseCronSchedule(text);
  } catch {
    return null;
  }
  const [minutes, hours, days, months, weekdays] = schedule.fields;
  let times: string;
  if (minutes.values.length === 1 && hours.values.length === 1) {
    times = `At ${twoDigits(hours.values[0])}:${twoDigits(minutes.values[0])}`;
  } else {
    const minutePart =
      minutes.values.length === 60
        ? "Every minute"
        : `At minute${minutes.values.length > 1 ? "s" : ""} ${minutes.values.map(twoDigits).join(", ")}`;
    const hourPart =
      hours.values.length === 24 ? "of every hour" : `during hours ${hours.values.map(twoDigits).join(", ")}`;
    times = `${minutePart} ${hourPart}`;
  }
  const dayText = `on day${days.values.length > 1 ? "s" : ""} ${days.values.join(", ")} of the month`;
  const weekdayText = `on ${weekdays.values.map((w) => weekdayNames[w]).join(", ")}`;
  const allDays = days.values.length === 31;
  const allWeekdays = weekdays.values.length === 7;
  let dayPart: string;
  if (days.wildcard || weekdays.wildcard) {
    if (allDays && allWeekdays) dayPart = "every day";
    else if (allDays) dayPart = weekdayText;
    else if (allWeekdays) dayPart = dayText;
    else dayPart = `${dayText} AND ${weekdayText}`;
  } else {
    dayPart = allDays || allWeekdays ? "every day" : `${dayText} OR ${weekdayText}`;
  }
  const monthPart =
    months.values.length === 12 ? "every month" : `in ${months.values.map((m) => monthNames[m - 1]).join(", ")}`;
  return `${times}; ${dayPart}; ${monthPart}. Uses this computer's local timezone.`;
}
