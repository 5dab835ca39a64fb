import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, useFakeBridge } from "../harness/testing/fakeBridge";
import { nextScheduledRun, scheduleLabel } from "../lib/schedule";
import { resetOrvoFilesForTests } from "./files";
import {
  addHabit,
  afterHabitRun,
  awayBlockOf,
  claimHabitRun,
  habitReport,
  habitStatusText,
  habitsToRun,
  loadHabits,
  newHabit,
  parseHabitSchedule,
  parseHabits,
  startedSessionsText,
  type Habit,
} from "./habits";

const fake = useFakeBridge(() => resetOrvoFilesForTests());
let bridge: FakeBridge;
let disk: Record<string, string>;
const hash = (t?: string) => `h:${t ?? ""}`;
beforeEach(() => {
  bridge = fake();
  disk = {};
  bridge.handle("orvo_read", (a) => ({ text: disk[a.path as string] ?? null, hash: hash(disk[a.path as string]) }));
  bridge.handle("orvo_save", (a) => {
    if (a.expectedHash != null && a.expectedHash !== hash(disk[a.path as string])) throw new Error("conflict");
    disk[a.path as string] = a.text as string;
    return hash(a.text as string);
  });
});

const at = (y: number, mo: number, d: number, h: number, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const daily = { scheduleKind: "daily" as const, time: "09:00", minute: 0, dayOfWeek: 1 };

describe("schedules", () => {
  it("finds the next run and labels it", () => {
    // 2026-12-25 is a Friday.
    expect(nextScheduledRun(daily, at(2026, 12, 25, 8))).toBe(at(2026, 12, 25, 9));
    expect(nextScheduledRun(daily, at(2026, 12, 25, 9))).toBe(at(2026, 12, 26, 9));
    expect(nextScheduledRun({ ...daily, scheduleKind: "weekdays" }, at(2026, 12, 25, 10))).toBe(at(2026, 12, 28, 9));
    expect(nextScheduledRun({ ...daily, scheduleKind: "weekly", dayOfWeek: 5 }, at(2026, 12, 25, 10))).toBe(at(2027, 1, 1, 9));
    expect(nextScheduledRun({ ...daily, scheduleKind: "hourly", minute: 15 }, at(2026, 12, 25, 10, 20))).toBe(at(2026, 12, 25, 11, 15));
    expect(scheduleLabel({ ...daily, scheduleKind: "hourly", minute: 5 })).toBe("Hourly at :05");
    expect(() => parseHabitSchedule({ kind: "daily", time: "9:00" })).toThrow('schedule.time must be 24-hour "HH:MM"');
    expect(() => parseHabitSchedule({ kind: "yearly" })).toThrow("schedule.kind must be hourly, daily, weekdays or weekly");
    expect(() => parseHabitSchedule({ kind: "daily", every: 2, also: 1 })).toThrow("Unknown schedule fields: every, also");
    expect(parseHabitSchedule({ kind: "weekly", dayOfWeek: 0 })).toEqual({ scheduleKind: "weekly", time: "09:00", minute: 0, dayOfWeek: 0 });
  });
});

describe("habits", () => {
  const habit = (over: Partial<Habit> = {}): Habit => ({ ...newHabit("CI", "Check CI", daily, at(2026, 12, 20, 8)), ...over });

  it("reads only valid habits", () => {
    const text = JSON.stringify([{ id: "a", name: "n", instructions: "i", schedule: { scheduleKind: "daily", time: 5 }, runs: [{ at: 1, outcome: "quiet" }, { at: "x" }] }, { id: "b", name: "n", schedule: { scheduleKind: "daily" } }, { id: "c", name: "n", instructions: "i", schedule: { scheduleKind: "yearly" } }]);
    const [only, ...rest] = parseHabits(text);
    expect(rest).toEqual([]);
    expect(only).toMatchObject({ id: "a", enabled: true, schedule: { time: "09:00", minute: 0, dayOfWeek: 1 }, runs: [{ at: 1, outcome: "quiet", durationMs: 0 }] });
    expect(parseHabits("{broken")).toEqual([]);
  });

  it("makes up a run within two hours and skips one later", () => {
    const late = habit({ id: "late", nextRunAt: at(2026, 12, 25, 9) });
    expect(habitsToRun([late], at(2026, 12, 25, 10, 30)).run.map((h) => h.id)).toEqual(["late"]);
    const skipped = habitsToRun([late], at(2026, 12, 25, 12));
    expect(skipped.skip.map((h) => h.id)).toEqual(["late"]);
    const moved = afterHabitRun(late, at(2026, 12, 25, 12));
    expect(moved.nextRunAt).toBe(at(2026, 12, 26, 9));
    expect(moved.runs).toEqual([]);
    expect(habitsToRun([late], at(2026, 12, 25, 10), new Set(["late"])).run).toEqual([]);
  });

  it("a run now keeps tomorrow's time and records the run", () => {
    const tomorrow = habit({ nextRunAt: at(2026, 12, 26, 9), runRequested: true });
    const now = at(2026, 12, 25, 15);
    const after = afterHabitRun(tomorrow, now, { outcome: "quiet", startedAt: now - 5000 });
    expect(after.nextRunAt).toBe(at(2026, 12, 26, 9));
    expect(after).not.toHaveProperty("runRequested");
    expect(after.runs[0]).toEqual({ at: now - 5000, durationMs: 5000, outcome: "quiet" });
    expect(after.lastOutcome).toBe("quiet");
    expect(habitStatusText(tomorrow, now)).toBe("Starting…");
    expect(habitStatusText({ ...tomorrow, runRequested: undefined, enabled: false }, now)).toBe(`Paused · ${scheduleLabel(daily)}`);
    expect(habitStatusText(tomorrow, now, now - 65000)).toBe("Running now · 1m 5s");
  });

  it("each occurrence is claimed once, and the list is capped", async () => {
    const first = await addHabit("o1", "CI", "Check CI", daily, at(2026, 12, 25, 8));
    expect(disk["habits.json"].endsWith("\n")).toBe(true);
    const now = at(2026, 12, 25, 9, 30);
    // Two windows claim in turn: only the first gets the run.
    expect((await claimHabitRun("o1", first.id, now))?.id).toBe(first.id);
    expect(await claimHabitRun("o1", first.id, now)).toBeNull();
    expect((await loadHabits("o1"))[0].nextRunAt).toBe(at(2026, 12, 26, 9));
    for (let i = 1; i < 20; i++) await addHabit("o1", `h${i}`, "x", daily);
    await expect(addHabit("o1", "21st", "x", daily)).rejects.toThrow("A Orvo can have at most 20 habits");
  });

  it("reports only what is worth telling", () => {
    expect(habitReport("`NOTHING_TO_REPORT`.")).toBeNull();
    expect(habitReport("All fine. NOTHING_TO_REPORT")).toBeNull();
    const long = "x".repeat(450);
    expect(habitReport(`${long}\n\nNOTHING_TO_REPORT`)).toBe(long);
    expect(habitReport("CI is red on main.")).toBe("CI is red on main.");
    expect(startedSessionsText(2)).toBe("Started 2 sessions.");
    expect(startedSessionsText(1)).toBe("Started a session.");
  });

  it("the away block lists habit posts since the user's last message", () => {
    const blocks = [
      { id: "h0", role: "assistant", text: "old", orvoHabit: { name: "CI", at: 1 } },
      { id: "u", role: "user", text: "hi" },
      { id: "h1", role: "assistant", text: "CI   is red", orvoHabit: { name: "CI", at: 2 } },
      { id: "u2", role: "user", text: "draft", draft: true },
    ];
    const away = awayBlockOf(blocks);
    expect(away).toMatch(/^<while_you_were_away>\n/);
    expect(away).toContain(" · CI: CI is red\n</while_you_were_away>");
    expect(away).not.toContain("old");
    expect(awayBlockOf([{ id: "u", role: "user", text: "x" }])).toBe("");
  });
});
