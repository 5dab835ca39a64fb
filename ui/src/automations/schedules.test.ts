// Schedules in a fixed time zone (the test run's TZ is set per case through
// process.env.TZ, which Node reads afresh for every Date).
import { afterEach, describe, expect, it } from "vitest";
import {
  automationTriggers,
  describeSchedule,
  dueOccurrences,
  formatRunDuration,
  formatRunTime,
  makeAutomationTrigger,
  nextScheduleRunAt,
  nextTriggersRunAt,
  NO_TIME_TRIGGER_MS,
  simpleScheduleToCron,
  timeZoneOffsetLabel,
  withPrimaryTrigger,
} from "./schedules";
import { newAutomationDraft } from "./client";

const savedTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedTz;
});

const at = (y: number, mo: number, d: number, h: number, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms).getTime();
const sched = (scheduleKind: string, extra: Partial<{ minute: number; time: string; dayOfWeek: number; cron: string }> = {}) => ({ scheduleKind, minute: 0, time: "09:00", dayOfWeek: 1, ...extra });
const local = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()} ${d.getHours()}:${String(d.getMinutes()).padStart(2, "0")}`;
};

describe("next runs", () => {
  it("lie strictly after the start, for every simple kind", () => {
    process.env.TZ = "Europe/Berlin";
    // 2026-03-06 is a Friday.
    const cases: [ReturnType<typeof sched>, number, string][] = [
      [sched("daily"), at(2026, 3, 6, 9, 0, 0, 0), "2026-3-7 9:00"],
      [sched("daily"), at(2026, 3, 6, 8, 59, 59), "2026-3-6 9:00"],
      [sched("hourly", { minute: 30 }), at(2026, 3, 6, 10, 30), "2026-3-6 11:30"],
      [sched("hourly", { minute: 30 }), at(2026, 3, 6, 10, 29), "2026-3-6 10:30"],
      [sched("weekdays"), at(2026, 3, 6, 10), "2026-3-9 9:00"],
      [sched("weekdays"), at(2026, 3, 7, 3), "2026-3-9 9:00"],
      [sched("weekly", { dayOfWeek: 5 }), at(2026, 3, 6, 10), "2026-3-13 9:00"],
      [sched("weekly", { dayOfWeek: 5, time: "16:00" }), at(2026, 3, 6, 10), "2026-3-6 16:00"],
      [sched("custom", { cron: "15 * * * *" }), at(2026, 3, 6, 10, 20), "2026-3-6 11:15"],
    ];
    for (const [s, start, want] of cases) expect([s, local(nextScheduleRunAt(s, start))]).toEqual([s, want]);
  });

  it("moves a daily time the clocks skip to the hour after", () => {
    process.env.TZ = "Europe/Berlin";
    // On 2026-03-29 the clocks go from 02:00 to 03:00.
    expect(local(nextScheduleRunAt(sched("daily", { time: "02:30" }), at(2026, 3, 29, 0)))).toBe("2026-3-29 3:30");
  });

  it("fails on a custom text it cannot read, and gives a year ahead without a time trigger", () => {
    expect(() => nextScheduleRunAt(sched("custom", { cron: undefined as unknown as string }), 0)).toThrow("Use five fields: minute, hour, day of month, month, weekday.");
    const start = at(2026, 3, 6, 10);
    expect(nextTriggersRunAt([makeAutomationTrigger("github", "issue_opened")], start)).toBe(start + NO_TIME_TRIGGER_MS);
    expect(nextTriggersRunAt([makeAutomationTrigger("time", "hourly", { minute: 5 }), makeAutomationTrigger("time", "daily", { time: "10:01" })], start)).toBe(at(2026, 3, 6, 10, 1));
  });
});

describe("due occurrences", () => {
  it("walk from the stored next run to now, each with the run that follows", () => {
    process.env.TZ = "UTC";
    const hourly = [makeAutomationTrigger("time", "hourly")];
    const now = at(2026, 3, 6, 12, 10);
    expect(dueOccurrences(hourly, at(2026, 3, 6, 7), now).map((o) => [local(o.scheduledFor), local(o.nextRunAt)])).toEqual([
      ["2026-3-6 7:00", "2026-3-6 8:00"],
      ["2026-3-6 8:00", "2026-3-6 9:00"],
      ["2026-3-6 9:00", "2026-3-6 10:00"],
      ["2026-3-6 10:00", "2026-3-6 11:00"],
      ["2026-3-6 11:00", "2026-3-6 12:00"],
      ["2026-3-6 12:00", "2026-3-6 13:00"],
    ]);
    expect(dueOccurrences(hourly, now + 1, now)).toEqual([]);
    expect(dueOccurrences(hourly, now, now)).toHaveLength(1);
    const long = dueOccurrences(hourly, now - 150 * 3_600_000, now);
    expect(long).toHaveLength(100);
    expect(long.at(-1)!.nextRunAt).toBeLessThan(now);
  });
});

describe("texts", () => {
  it("show durations, run times and offsets", () => {
    const now = 10 * 3_600_000;
    const run = (status: string, startedAt?: number, completedAt?: number) => ({ status, startedAt, completedAt, createdAt: 1000 });
    const cases: [ReturnType<typeof run>, string][] = [
      [run("succeeded", 0, 59_000), "< 1m"],
      [run("succeeded", 0, 61 * 60_000), "1h 1m"],
      [run("succeeded", 0, 120 * 60_000), "2h"],
      [run("pending"), "—"],
      [run("running", now - 5 * 60_000), "5m"],
      [run("failed", 100_000, 50_000), "—"],
    ];
    for (const [r, want] of cases) expect(formatRunDuration(r, now)).toBe(want);
    for (const bad of [0, -5, Number.NaN, "x"]) expect(formatRunTime(bad)).toBe("—");
    const offsets: [string, string][] = [
      ["Asia/Kolkata", "GMT+5:30"],
      ["America/Sao_Paulo", "GMT-3"],
      ["UTC", "GMT+0"],
      ["Asia/Kathmandu", "GMT+5:45"],
    ];
    for (const [tz, want] of offsets) {
      process.env.TZ = tz;
      expect(timeZoneOffsetLabel(Date.UTC(2026, 5, 1))).toBe(want);
    }
  });

  it("describe schedules and turn simple ones into cron texts", () => {
    expect(describeSchedule(sched("hourly", { minute: 5 }))).toBe("Hourly at :05");
    expect(describeSchedule(sched("weekly", { dayOfWeek: 3 }))).toMatch(/^Wednesday at /);
    expect(describeSchedule(sched("weekly", { dayOfWeek: 9 }))).toMatch(/^Weekly at /);
    expect(describeSchedule(sched("custom", { cron: "0 9 * * *" }))).toBe("Custom: 0 9 * * *");
    const cases: [ReturnType<typeof sched>, string][] = [
      [sched("daily", { time: "09:05" }), "5 9 * * *"],
      [sched("weekdays", { time: "18:30" }), "30 18 * * 1-5"],
      [sched("weekly", { time: "07:00", dayOfWeek: 0 }), "0 7 * * 0"],
      [sched("hourly", { minute: 15 }), "15 * * * *"],
    ];
    for (const [s, want] of cases) expect(simpleScheduleToCron(s)).toBe(want);
  });
});

describe("triggers", () => {
  it("read a legacy definition as one trigger and copy the primary one back", () => {
    const draft = { ...newAutomationDraft("/p", "claude", "m"), id: "a1" };
    expect(automationTriggers(draft)).toEqual([]);
    const legacy = { ...draft, triggers: undefined, scheduleKind: "hourly", minute: 7 };
    const [one] = automationTriggers(legacy);
    expect(one).toMatchObject({ id: "a1:legacy", kind: "time", event: "hourly", scheduleKind: "hourly", minute: 7, actor: "anyone" });
    const event = makeAutomationTrigger("github", "issue_opened");
    const time = makeAutomationTrigger("time", "daily", { time: "10:00" });
    expect(withPrimaryTrigger(draft, [event, time])).toMatchObject({ triggerKind: "time", triggerEvent: "daily", scheduleKind: "daily", time: "10:00" });
    expect(withPrimaryTrigger(draft, [event])).toMatchObject({ triggerKind: "github", triggerEvent: "issue_opened", scheduleKind: "weekdays" });
    expect(withPrimaryTrigger({ ...draft, scheduleKind: "hourly" }, [])).toMatchObject({ triggers: [], triggerKind: "time", triggerEvent: "", scheduleKind: "weekdays", cron: "0 21 * * *" });
  });
});
