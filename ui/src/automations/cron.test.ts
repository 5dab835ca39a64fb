import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { cronScheduleError, describeCronSchedule, nextCronRunAt, parseCronSchedule } from "./cron";

interface CronCase {
  text: string;
  core: string | null;
  front: string | null;
}
const table: { validation: CronCase[] } = JSON.parse(
  readFileSync(resolve(__dirname, "../../../tests/automations/cron_cases.json"), "utf8"),
);

const savedTz = process.env.TZ;
function inZone(tz: string) {
  process.env.TZ = tz;
}
afterEach(() => {
  process.env.TZ = savedTz;
});

/** Local wall-clock reading in the current zone, as Unix milliseconds. */
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) =>
  new Date(y, mo - 1, d, h, mi, s, ms).getTime();
const iso = (t: number) => {
  const d = new Date(t);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
};

describe("parseCronSchedule", () => {
  it("answers the shared table of texts as the table says", () => {
    const wrong = table.validation
      .map((c) => ({ text: c.text, want: c.front, got: cronScheduleError(c.text) }))
      .filter((c) => c.got !== c.want);
    expect(wrong).toEqual([]);
  });

  it("gives the value sets and wildcards of each field", () => {
    const values = (text: string) => parseCronSchedule(text).fields.map((f) => f.values.join(","));
    expect(values("5/15 */6 10-20/5 */5 5-7")).toEqual(["5,20,35,50", "0,6,12,18", "10,15,20", "1,6,11", "0,5,6"]);
    expect(values("*/15 0 1 1 0,7")[0]).toBe("0,15,30,45");
    expect(values("59/60 0 1 1 0,7")).toEqual(["59", "0", "1", "1", "0"]);
    const wild = (text: string) => parseCronSchedule(text).fields.map((f) => f.wildcard);
    expect(wild("* */5 *,3 1-12 0-6")).toEqual([true, true, true, false, false]);
  });

  it("throws the message as an Error", () => {
    expect(() => parseCronSchedule("0 9 * * MON")).toThrow("Weekday: use numbers, *, lists, ranges or / steps.");
  });
});

describe("describeCronSchedule", () => {
  it.each([
    ["0 21 * * *", "At 21:00; every day; every month. Uses this computer's local timezone."],
    [
      "*/30 9-17 * * 1-5",
      "At minutes 00, 30 during hours 09, 10, 11, 12, 13, 14, 15, 16, 17; on Monday, Tuesday, Wednesday, Thursday, Friday; every month. Uses this computer's local timezone.",
    ],
    ["0 9 1 * 1", "At 09:00; on day 1 of the month OR on Monday; every month. Uses this computer's local timezone."],
    ["0 9 1-31 * 1", "At 09:00; every day; every month. Uses this computer's local timezone."],
    ["* * * * *", "Every minute of every hour; every day; every month. Uses this computer's local timezone."],
    ["5 8 * * *", "At 08:05; every day; every month. Uses this computer's local timezone."],
    ["5 8,20 * * *", "At minute 05 during hours 08, 20; every day; every month. Uses this computer's local timezone."],
    [
      "0 9 1,15 1,7 *",
      "At 09:00; on days 1, 15 of the month; in January, July. Uses this computer's local timezone.",
    ],
    [
      "0 9 */2 * 1",
      "At 09:00; on days 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31 of the month AND on Monday; every month. Uses this computer's local timezone.",
    ],
    ["0 9 1-31 * 0-7", "At 09:00; every day; every month. Uses this computer's local timezone."],
    ["0 9 * 13 *", null],
  ])("%s", (text, sentence) => {
    expect(describeCronSchedule(text)).toBe(sentence);
  });
});

describe("nextCronRunAt", () => {
  it.each([
    // [zone, text, start, next]
    ["UTC", "*/15 * * * *", [2025, 3, 4, 10, 7, 30], "2025-03-04 10:15"],
    ["UTC", "*/15 * * * *", [2025, 3, 4, 10, 15, 0, 0], "2025-03-04 10:30"],
    ["UTC", "*/15 * * * *", [2025, 3, 4, 10, 15, 0, 1], "2025-03-04 10:30"],
    ["UTC", "0 9 29 2 *", [2025, 3, 1], "2028-02-29 09:00"],
    ["UTC", "0 9 30 2 1", [2025, 3, 1], "2026-02-02 09:00"],
    ["UTC", "0 9 31 * *", [2025, 4, 1], "2025-05-31 09:00"],
    ["UTC", "0 9 1 * 1", [2025, 9, 1, 9, 0], "2025-09-08 09:00"],
    ["UTC", "0 9 */2 * 1", [2025, 9, 2], "2025-09-15 09:00"],
    ["UTC", "59 23 31 12 *", [2025, 12, 31, 23, 59], "2026-12-31 23:59"],
    ["America/New_York", "30 2 * * *", [2025, 3, 8, 3, 0], "2025-03-10 02:30"],
    ["America/New_York", "0 3 * * *", [2025, 3, 9, 1, 0], "2025-03-09 03:00"],
    ["Europe/Berlin", "30 2 * * *", [2025, 3, 30, 0, 0], "2025-03-31 02:30"],
  ] as const)("%s %s from %j", (zone, text, start, next) => {
    inZone(zone);
    const [y, mo, d, h = 0, mi = 0, s = 0, ms = 0] = start as readonly number[];
    expect(iso(nextCronRunAt(text, local(y, mo, d, h, mi, s, ms)))).toBe(next);
  });

  it("fires once, at the first instant, on the day the clocks go back", () => {
    inZone("America/New_York");
    const first = nextCronRunAt("30 1 * * *", local(2025, 11, 2, 0, 0));
    // 01:30 EDT is 05:30 UTC; the repeated 01:30 EST (06:30 UTC) is not a second run.
    expect(new Date(first).toISOString()).toBe("2025-11-02T05:30:00.000Z");
    expect(iso(nextCronRunAt("30 1 * * *", first))).toBe("2025-11-03 01:30");
  });

  it("refuses a start that is no time and passes the grammar's errors on", () => {
    expect(() => nextCronRunAt("* * * * *", Number.NaN)).toThrow("Invalid schedule start time.");
    expect(() => nextCronRunAt("* * * * *", 8.64e15 + 1)).toThrow("Invalid schedule start time.");
    expect(() => nextCronRunAt("0 9 30 2 *", 0)).toThrow(
      "This schedule has no calendar date. Check the day of month and month.",
    );
  });

  it("says so when a schedule has no occurrence in 400 years", () => {
    // Only the last possible moment of the search's range: a date past it.
    expect(() => nextCronRunAt("0 0 1 1 *", 8.64e15 - 2 * 86_400_000)).toThrow(
      "This schedule has no occurrence in the next 400 years.",
    );
  });

  // Debian's interpreter, where python3-croniter is installed.
  const python = "/usr/bin/python3";
  const croniter = spawnSync(python, ["-c", "import croniter"]).status === 0;
  // In UTC: croniter 1.3 moves some runs by an hour next to a clock change,
  // which the cases above pin down instead.
  it.skipIf(!croniter)("agrees with croniter on five runs of many schedules", () => {
    inZone("UTC");
    const texts = [
      "0 21 * * *",
      "*/30 9-17 * * 1-5",
      "0 9 1 * 1",
      "0 9 29 2 *",
      "15,45 */3 * * *",
      "0 0 1,15 * *",
      "5 4 * * 0",
      "0 12 * 2-4 *",
      "0 9 13 * 5",
      "10-20/5 6 * * 6,0",
    ];
    const start = local(2025, 3, 28, 13, 37, 12);
    const ours = texts.map((text) => {
      const runs: number[] = [];
      let at = start;
      for (let i = 0; i < 5; i++) runs.push((at = nextCronRunAt(text, at)));
      return runs;
    });
    const script = `
import croniter, datetime, json, sys, zoneinfo
zone = zoneinfo.ZoneInfo("UTC")
out = []
for text in json.loads(sys.argv[1]):
    it = croniter.croniter(text, datetime.datetime.fromtimestamp(${start / 1000}, zone))
    out.append([int(it.get_next(float) * 1000) for _ in range(5)])
print(json.dumps(out))`;
    const peer = spawnSync(python, ["-c", script, JSON.stringify(texts)], { encoding: "utf8" });
    expect(peer.stderr).toBe("");
    expect(JSON.parse(peer.stdout)).toEqual(ours);
  });
});
