import { describe, expect, it } from "vitest";
import type { ActivityEvent, ActivityNote } from "./client";
import { dayBuckets, durationText, filterBySources, isBrowserApp, logEntries, noteBodyLines, projectsOf, readFolded, readSources, timelineTicks, timelineWindow, toggleSource, writeFolded, writeSources } from "./model";
import { periodHeading, periodKey, periodRange, shiftAnchor, summaryLabel } from "./periods";

const at = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const event = (over: Partial<ActivityEvent>): ActivityEvent => ({ id: 1, ts: 0, kind: "prompt", sessionId: "s", harness: "claude", model: "", cwd: "/w/app", title: "", text: "", ...over });
const note = (over: Partial<ActivityNote>): ActivityNote => ({ id: 1, ts: 0, firstEventId: 0, lastEventId: 0, body: "", kind: "prompts", ...over });

const storage = (value: string | null | (() => never)) => ({
  getItem: () => (typeof value === "function" ? value() : value),
  setItem: () => {
    throw new Error("full");
  },
});

describe("sources", () => {
  it.each([
    ['["phone","orvex"]', ["orvex", "phone"]],
    ['["bogus"]', ["orvex", "browser", "other"]],
    ["[]", ["orvex", "browser", "other"]],
    ['{"orvex":true}', ["orvex", "browser", "other"]],
    ["not json", ["orvex", "browser", "other"]],
    [null, ["orvex", "browser", "other"]],
  ])("%s reads %j", (stored, expected) => expect(readSources(storage(stored))).toEqual(expected));

  it("reads the default when storage cannot be read, and keeps the only selected source", () => {
    expect(readSources(storage(() => { throw new Error("denied"); }))).toEqual(["orvex", "browser", "other"]);
    expect(toggleSource(["phone"], "phone")).toEqual(["phone"]);
    expect(toggleSource(["phone", "orvex"], "browser")).toEqual(["orvex", "browser", "phone"]);
    expect(toggleSource(["orvex", "phone"], "orvex")).toEqual(["phone"]);
  });

  it("stores the known ids and says so in the console when it cannot", () => {
    const kept: string[] = [];
    writeSources(["phone", "orvex"], { setItem: (_k: string, v: string) => void kept.push(v) });
    expect(kept).toEqual(['["orvex","phone"]']);
    const warned: unknown[] = [];
    const warn = console.warn;
    console.warn = (m: unknown) => void warned.push(m);
    writeSources(["orvex"], storage(null));
    writeFolded({ projects: true, apps: false, sites: false, phone: false }, storage(null));
    console.warn = warn;
    expect(warned).toEqual(["activity: could not save the sources", "activity: could not save the folded sections"]);
  });

  it("folds only what is stored as true", () => {
    expect(readFolded(storage('{"projects":true,"apps":"yes","sites":1}'))).toEqual({ projects: true, apps: false, sites: false, phone: false });
    expect(readFolded(storage("[oops"))).toEqual({ projects: false, apps: false, sites: false, phone: false });
  });

  it.each([
    ["Google Chrome.exe", true],
    ["firefox", true],
    ["  MSEDGE.EXE ", true],
    ["Brave Browser", true],
    ["Chromebook Helper", false],
    ["Code", false],
  ])("%s is a browser: %s", (name, browser) => expect(isBrowserApp(name)).toBe(browser));

  it("keeps hourly notes with a desktop source and the other notes and events with Orvex", () => {
    const list = { events: [event({})], notes: [note({ id: 1, kind: "hourly" }), note({ id: 2 })] };
    const watch = { available: true, hasAfk: true, activeMs: 1, activeSpans: [], apps: [{ app: "Google Chrome.exe", ms: 5 }, { app: "Code", ms: 9 }], hasWeb: true, sites: [{ domain: "a.dev", ms: 5, titles: [] }], meetings: [{ start: 0, end: 1, label: "Zoom" }], meetingMs: 1 };
    const phoneOnly = filterBySources(["phone"], list, watch, null);
    expect([phoneOnly.list.events.length, phoneOnly.list.notes.length, phoneOnly.watch?.apps.length, phoneOnly.watch?.meetingMs]).toEqual([0, 0, 0, 0]);
    const browser = filterBySources(["browser"], list, watch, null);
    expect(browser.list.notes.map((n) => n.id)).toEqual([1]);
    expect(browser.watch?.apps.map((a) => a.app)).toEqual(["Google Chrome.exe"]);
    expect(filterBySources(["orvex", "other"], list, watch, null).watch?.apps.map((a) => a.app)).toEqual(["Code"]);
  });
});

describe("the timeline's window", () => {
  const day = { start: at(2025, 10, 7), end: at(2025, 10, 8) };
  it.each([
    ["a turn from 23:30 to 23:50", [{ start: at(2025, 10, 7, 23, 30), end: at(2025, 10, 7, 23, 50) }], { from: 18, to: 24 }],
    ["a span from 10:15 to 10:45", [{ start: at(2025, 10, 7, 10, 15), end: at(2025, 10, 7, 10, 45) }], { from: 8, to: 14 }],
    ["nothing", [], { from: 8, to: 20 }],
    ["a span of the day before only", [{ start: at(2025, 10, 6, 9), end: at(2025, 10, 6, 10) }], { from: 8, to: 20 }],
    ["a span from 00:10 to 01:00", [{ start: at(2025, 10, 7, 0, 10), end: at(2025, 10, 7, 1) }], { from: 0, to: 6 }],
    ["spans from 06:20 to 21:05", [{ start: at(2025, 10, 7, 6, 20), end: at(2025, 10, 7, 7) }, { start: at(2025, 10, 7, 21), end: at(2025, 10, 7, 21, 5) }], { from: 6, to: 22 }],
    ["a span crossing midnight into the day", [{ start: at(2025, 10, 6, 23), end: at(2025, 10, 7, 2) }], { from: 0, to: 6 }],
    ["the moment now at 15:40", [{ start: at(2025, 10, 7, 15, 40), end: at(2025, 10, 7, 15, 40) }], { from: 13, to: 19 }],
  ])("%s", (_what, spans, expected) => expect(timelineWindow(day, spans)).toEqual(expected));

  it("ticks every hour, every second hour beyond twelve", () => {
    expect(timelineTicks({ from: 8, to: 14 })).toEqual([8, 9, 10, 11, 12, 13, 14]);
    expect(timelineTicks({ from: 6, to: 22 })).toEqual([6, 8, 10, 12, 14, 16, 18, 20, 22]);
  });
});

describe("periods", () => {
  const wed = at(2025, 10, 8, 15);
  it("names and keys the week from its Monday and the month from its 1st", () => {
    expect(periodRange("week", wed)).toEqual({ start: at(2025, 10, 6), end: at(2025, 10, 13) });
    expect(periodKey("week", wed)).toBe("week:2025-10-06");
    expect(summaryLabel("week", wed)).toMatch(/^week of Mon,? 6 Oct 2025$/);
    expect(periodKey("month", wed)).toBe("month:2025-10");
    expect(summaryLabel("month", wed)).toBe("October 2025");
    expect(periodKey("day", wed)).toBeNull();
    expect(periodRange("month", at(2025, 12, 31))).toEqual({ start: at(2025, 12, 1), end: at(2026, 1, 1) });
  });

  it("moves by a day, a week from its Monday, or a month to its 1st", () => {
    expect(shiftAnchor("day", wed, 1)).toBe(at(2025, 10, 9));
    expect(shiftAnchor("week", wed, -1)).toBe(at(2025, 9, 29));
    expect(shiftAnchor("month", at(2025, 1, 31), 1)).toBe(at(2025, 2, 1));
  });

  it.each([
    ["day", wed, "Today"],
    ["day", at(2025, 10, 7, 9), "Yesterday"],
    ["week", wed, "This week"],
    ["week", at(2025, 10, 1), "Last week"],
  ] as const)("%s of %s reads %s", (scope, anchor, heading) => expect(periodHeading(scope, anchor, wed, "en-GB")).toBe(heading));
});

describe("the period's rows", () => {
  it("orders log entries newest first, a note before an event at the same time, then by key descending", () => {
    const list = { events: [event({ id: 2, ts: 10 }), event({ id: 10, ts: 10 }), event({ id: 3, ts: 30 })], notes: [note({ id: 1, ts: 10 })] };
    expect(logEntries(list).map((e) => e.key)).toEqual(["e3", "n1", "e2", "e10"]);
  });

  it("sorts projects by agent time, then prompts, then the latest time, with branches in order of appearance", () => {
    const rows = projectsOf([
      event({ id: 1, cwd: "/w/a", kind: "prompt", ts: 1, branch: "main" }),
      event({ id: 2, cwd: "/w/a", kind: "turn", ts: 2, durationMs: 60_000, branch: "fix" }),
      event({ id: 3, cwd: "/w/b", kind: "prompt", ts: 5 }),
      event({ id: 4, cwd: "/w/c/", kind: "prompt", ts: 9 }),
      event({ id: 5, cwd: "/w/a", kind: "turn", ts: 3, durationMs: 1, branch: "main" }),
    ]);
    expect(rows.map((r) => [r.name, r.agentMs, r.prompts, r.branches])).toEqual([
      ["a", 60_001, 1, ["main", "fix"]],
      ["c", 0, 1, []],
      ["b", 0, 1, []],
    ]);
  });

  it("splits agent time over the days a turn crosses", () => {
    const week = periodRange("week", at(2025, 10, 8));
    const turn = event({ kind: "turn", ts: at(2025, 10, 8, 0, 30), durationMs: 3_600_000 });
    const buckets = dayBuckets(week, [turn, event({ ts: at(2025, 10, 8, 9) })], null);
    expect(buckets).toHaveLength(7);
    expect([buckets[1].agentMs, buckets[2].agentMs, buckets[2].prompts, buckets[2].activeMs]).toEqual([1_800_000, 1_800_000, 1, undefined]);
  });

  it.each([
    [59_999, "59s"],
    [-5, "0s"],
    [60_000, "1m"],
    [3_600_000, "1h 00m"],
    [5_460_000, "1h 31m"],
  ])("%s ms reads %s", (ms, text) => expect(durationText(ms)).toBe(text));

  it("reads note bodies as lines and bullets", () => {
    expect(noteBodyLines("Worked on auth.\n\n- fixed login\n  * added tests \n2) shipped\n3.no space\n•  done")).toEqual([
      { text: "Worked on auth.", bullet: false },
      { text: "fixed login", bullet: true },
      { text: "added tests", bullet: true },
      { text: "shipped", bullet: true },
      { text: "3.no space", bullet: false },
      { text: "done", bullet: true },
    ]);
  });
});
