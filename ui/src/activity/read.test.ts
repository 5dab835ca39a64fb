import { describe, expect, it } from "vitest";
import type { ActivityList, Range, WatchSummary } from "./client";
import { BAD_INCLUDE, BAD_RANGE, parseReadInput, readActivity, TIMES_REQUIRED, WATCH_MISSING } from "./read";

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const DAY = 86_400_000;

describe("the arguments of activity.read", () => {
  it("reads a date-only end as the whole local day, and local times and instants as given", () => {
    const parsed = parseReadInput({ start: "2025-10-07", end: " 2025-10-07 " });
    expect(parsed).toMatchObject({ ok: true, request: { range: { start: local(2025, 10, 7), end: local(2025, 10, 8) }, eventsAsked: false } });
    expect(parseReadInput({ start: "2025-10-07T09:30", end: "2025-10-07T10:00Z" })).toMatchObject({ ok: true, request: { range: { start: local(2025, 10, 7, 9, 30), end: Date.UTC(2025, 9, 7, 10) } } });
    expect(parseReadInput({ start: "2025-10-07T08:00:00.250+02:00", end: "2025-10-08" })).toMatchObject({ ok: true, request: { range: { start: Date.UTC(2025, 9, 7, 6, 0, 0, 250) } } });
  });

  it.each([
    ["nothing", {}, TIMES_REQUIRED],
    ["not an object", "2025-10-07", TIMES_REQUIRED],
    ["a number", { start: 1, end: "2025-10-07" }, TIMES_REQUIRED],
    ["a date that does not exist", { start: "2025-02-30", end: "2025-03-02" }, TIMES_REQUIRED],
    ["an instant without an offset", { start: "2025-10-07T09:00:00", end: "2025-10-08" }, TIMES_REQUIRED],
    ["a week-day name", { start: "tuesday", end: "2025-10-08" }, TIMES_REQUIRED],
    ["33 days", { start: "2025-10-01", end: "2025-11-02" }, BAD_RANGE],
    ["start equal to end", { start: "2025-10-07T09:00Z", end: "2025-10-07T09:00Z" }, BAD_RANGE],
    ["start after end", { start: "2025-10-08", end: "2025-10-06" }, BAD_RANGE],
    ["an unknown include", { start: "2025-10-07", end: "2025-10-07", include: ["everything"] }, BAD_INCLUDE],
  ])("refuses %s", (_what, input, error) => expect(parseReadInput(input)).toEqual({ ok: false, error }));

  it("takes 32 whole days, and reads an empty include as everything", () => {
    expect(parseReadInput({ start: "2025-10-01", end: "2025-11-01" }).ok).toBe(true);
    const all = parseReadInput({ start: "2025-10-01", end: "2025-10-02", include: [] });
    expect(all.ok && [...all.request.include]).toEqual(["notes", "events", "apps", "sites", "meetings", "phone"]);
    expect(BAD_INCLUDE).toBe("include may list: notes, events, apps, sites, meetings, phone.");
  });
});

const watchDown: WatchSummary = { available: false, error: "ActivityWatch is not running.", hasAfk: false, activeMs: 0, activeSpans: [], apps: [], hasWeb: false, sites: [], meetings: [], meetingMs: 0 };

function client(list: ActivityList, watch: WatchSummary | Error = watchDown) {
  const asked: string[] = [];
  return {
    asked,
    list: async (r: Range) => (asked.push(`list ${(r.end - r.start) / DAY}`), list),
    watchSummary: async () => {
      asked.push("watch");
      if (watch instanceof Error) throw watch;
      return watch;
    },
    phoneSummary: async () => (asked.push("phone"), { available: false, devices: [], apps: [], activeSpans: [] }),
  };
}

describe("the reply of activity.read", () => {
  const events = (start: number) => [{ id: 1, ts: start + 1_000, kind: "prompt", sessionId: "s", harness: "codex", model: "", cwd: "C:\\work\\shop\\", title: "", text: "x".repeat(400) }];

  it("leaves events out of a 5-day range unless asked, and lists them when asked", async () => {
    const start = local(2025, 10, 6);
    const c = client({ events: events(start), notes: [] });
    const plain = await readActivity(c, { start: "2025-10-06", end: "2025-10-10" }, 120);
    expect(plain).not.toHaveProperty("events");
    const instants = await readActivity(c, { start: "2025-10-06T00:00Z", end: "2025-10-06T22:30:15-01:00", include: ["notes"] }, 120);
    expect(instants.range).toEqual({ start: "2025-10-06T02:00:00+02:00", end: "2025-10-07T01:30:15+02:00", timezone: "+02:00" });
    const asked = await readActivity(c, { start: "2025-10-06", end: "2025-10-10", include: ["events"] }, 120);
    expect(asked.events).toEqual([{ time: expect.any(String), kind: "prompt", project: "shop", branch: "", harness: "codex", text: "x".repeat(300) }]);
    expect(c.asked.filter((a) => a === "watch")).toHaveLength(1);
  });

  it("says ActivityWatch is missing when apps are asked while it is down, and nothing when only notes are", async () => {
    const c = client({ events: [], notes: [] });
    const apps = await readActivity(c, { start: "2025-10-06", end: "2025-10-06", include: ["apps"] }, 0);
    expect(apps).toEqual({ range: expect.anything(), truncated: false, note: WATCH_MISSING });
    const failed = await readActivity(client({ events: [], notes: [] }, new Error("refused")), { start: "2025-10-06", end: "2025-10-06", include: ["sites"] }, 0);
    expect(failed.note).toBe(WATCH_MISSING);
    const notes = await readActivity(c, { start: "2025-10-06", end: "2025-10-06", include: ["notes"] }, 0);
    expect(notes).toEqual({ range: expect.anything(), truncated: false, notes: [] });
  });

  it("keeps 200 of 250 notes, oldest first, and marks the reply truncated", async () => {
    const start = local(2025, 10, 6);
    const notes = Array.from({ length: 250 }, (_, i) => ({ id: i, ts: start + (250 - i) * 1_000, firstEventId: 0, lastEventId: 0, body: `n${i}`, kind: i % 2 ? "hourly" : "" }));
    const reply = await readActivity(client({ events: [], notes }), { start: "2025-10-06", end: "2025-10-06", include: ["notes"] }, 0);
    expect(reply.truncated).toBe(true);
    const kept = reply.notes as { text: string; kind: string; time: string }[];
    expect(kept).toHaveLength(200);
    expect([kept[0].text, kept[0].kind, kept[1].kind]).toEqual(["n249", "hourly", "prompts"]);
  });

  it("lists the 30 apps with the most time, rounds minutes and counts every meeting", async () => {
    const apps = Array.from({ length: 31 }, (_, i) => ({ app: `app${i}`, ms: i * 60_000 + 29_000 }));
    const meetings = Array.from({ length: 31 }, (_, i) => ({ start: i, end: i + 1, label: `m${i}` }));
    const watch: WatchSummary = { ...watchDown, available: true, apps, meetings, meetingMs: 90_000 };
    const reply = await readActivity(client({ events: [], notes: [] }, watch), { start: "2025-10-06", end: "2025-10-06", include: ["apps", "meetings"] }, 0);
    expect(reply.truncated).toBe(true);
    expect((reply.apps as { app: string; minutes: number }[])[0]).toEqual({ app: "app30", minutes: 30 });
    expect(reply.apps).toHaveLength(30);
    expect(reply.meetings).toMatchObject({ count: 31, totalMinutes: 2 });
    expect((reply.meetings as { list: unknown[] }).list).toHaveLength(30);
    expect(reply).not.toHaveProperty("note");
  });

  it("fails with the log's own message", async () => {
    const c = { ...client({ events: [], notes: [] }), list: async () => Promise.reject(new Error("Invalid activity range")) };
    await expect(readActivity(c, { start: "2025-10-06", end: "2025-10-06" }, 0)).rejects.toThrow("Invalid activity range");
  });
});
