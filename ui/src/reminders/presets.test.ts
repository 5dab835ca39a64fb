import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { reminderPresetItems, reminderPresetTime } from "./presets";

describe("reminder presets", () => {
  let tz: string | undefined;
  beforeAll(() => {
    tz = process.env.TZ;
    process.env.TZ = "Europe/Berlin";
  });
  afterAll(() => {
    process.env.TZ = tz;
  });
  const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min);

  it("gives calendar times by local days and nothing once they are past", () => {
    const rows: [string, Date, Date | undefined][] = [
      ["reminder:evening", local(2026, 6, 15, 17, 59), local(2026, 6, 15, 18)],
      ["reminder:evening", local(2026, 6, 15, 18, 0), undefined],
      ["reminder:tomorrow", local(2026, 6, 15, 23, 30), local(2026, 6, 16, 9)],
      // Monday gives the Monday a week later, Sunday the next day.
      ["reminder:next-week", local(2026, 6, 15, 8), local(2026, 6, 22, 9)],
      ["reminder:next-week", local(2026, 6, 21, 20), local(2026, 6, 22, 9)],
      ["reminder:next-week", local(2026, 6, 17, 8), local(2026, 6, 22, 9)],
      // Across the autumn clock change 9:00 stays 9:00.
      ["reminder:tomorrow", local(2026, 10, 24, 12), local(2026, 10, 25, 9)],
      ["reminder:later", local(2026, 6, 15), undefined],
    ];
    for (const [id, now, due] of rows) expect(reminderPresetTime(id, now), `${id} at ${now.toString()}`).toBe(due?.getTime());
    expect(reminderPresetTime("reminder:3h", local(2026, 6, 15, 10))).toBe(local(2026, 6, 15, 13).getTime());
  });

  it("labels the menu from the time it opens, the evening disabled from 18:00", () => {
    const items = reminderPresetItems(local(2026, 6, 15, 18, 5));
    expect(items.map((i) => [i.label, !!i.disabled])).toEqual([
      ["In 1 hour (19:05)", false],
      ["In 3 hours (21:05)", false],
      ["This evening (18:00)", true],
      ["Tomorrow (9:00)", false],
      ["Next week (Mon 9:00)", false],
    ]);
    expect(reminderPresetItems(local(2026, 6, 15, 8, 0))[2].disabled).toBeUndefined();
    expect(reminderPresetItems(local(2026, 6, 15, 23, 30))[0].label).toBe("In 1 hour (0:30)");
  });
});
