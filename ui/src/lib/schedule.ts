// Repeating schedules (hourly at a minute, daily, weekdays or weekly at a
// time): the next local run strictly after a moment, and the label shown.

export type ScheduleKind = "hourly" | "daily" | "weekdays" | "weekly";
export const SCHEDULE_KINDS: readonly ScheduleKind[] = ["hourly", "daily", "weekdays", "weekly"];
export const WEEKDAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

export interface Schedule {
  scheduleKind: ScheduleKind;
  minute: number;
  time: string;
  dayOfWeek: number;
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(n) ? Math.trunc(n) : 0));

function hourMinute(time: string): [number, number] {
  const [h, m] = time.split(":").map((p) => Number.parseInt(p, 10));
  return [clamp(Number.isNaN(h) ? 0 : h, 0, 23), clamp(Number.isNaN(m) ? 0 : m, 0, 59)];
}

/** The first local time strictly after `after` (milliseconds) at which the schedule runs. */
export function nextScheduledRun(schedule: Schedule, after: number): number {
  const base = new Date(after);
  if (schedule.scheduleKind === "hourly") {
    const at = new Date(base);
    at.setMinutes(clamp(schedule.minute, 0, 59), 0, 0);
    if (at.getTime() <= after) at.setHours(at.getHours() + 1);
    return at.getTime();
  }
  const [h, m] = hourMinute(schedule.time);
  const at = new Date(base);
  at.setHours(h, m, 0, 0);
  if (schedule.scheduleKind === "weekly") {
    const day = clamp(schedule.dayOfWeek, 0, 6);
    at.setDate(at.getDate() + ((day - at.getDay() + 7) % 7));
    if (at.getTime() <= after) at.setDate(at.getDate() + 7);
    return at.getTime();
  }
  if (at.getTime() <= after) at.setDate(at.getDate() + 1);
  if (schedule.scheduleKind === "weekdays") while (at.getDay() === 0 || at.getDay() === 6) at.setDate(at.getDate() + 1);
  return at.getTime();
}

const TIME = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

export function scheduleTimeText(time: string): string {
  const [h, m] = hourMinute(time);
  const d = new Date(2000, 0, 3, h, m);
  return TIME.format(d);
}

export function scheduleLabel(schedule: Schedule): string {
  switch (schedule.scheduleKind) {
    case "hourly":
      return `Hourly at :${String(clamp(schedule.minute, 0, 59)).padStart(2, "0")}`;
    case "daily":
      return `Daily at ${scheduleTimeText(schedule.time)}`;
    case "weekdays":
      return `Weekdays at ${scheduleTimeText(schedule.time)}`;
    case "weekly":
      return `${WEEKDAY_NAMES[clamp(schedule.dayOfWeek, 0, 6)]} at ${scheduleTimeText(schedule.time)}`;
  }
}
