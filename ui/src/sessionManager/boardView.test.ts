import { afterEach, describe, expect, it } from "vitest";
import { columnsPerRow } from "./BoardColumns";
import { REASON, type SessionBoardCard } from "./board";
import { BOARD_WIDTH_KEY, EMPTY_FILTER, projectOptions, readBoardWidth, resultCount, shownBoardCards, statusOptions } from "./boardView";
import { relativeTime } from "../sidebar";

const card = (sessionId: string, over: Partial<SessionBoardCard> = {}): SessionBoardCard => ({
  sessionId,
  runId: "r",
  title: sessionId,
  cwd: "/work/app",
  harness: "claude",
  model: "opus",
  status: "in_progress",
  queuedCount: 0,
  updatedAt: 1,
  ...over,
});

describe("board columns", () => {
  it("wraps four 256-pixel columns by the container's width", () => {
    const rows: [number, number][] = [
      [1084, 4],
      [1000, 2],
      [548, 2],
      [547, 1],
    ];
    for (const [width, k] of rows) expect(columnsPerRow(4, width, 256), String(width)).toBe(k);
    expect(columnsPerRow(1, 10, 256)).toBe(1);
    expect(columnsPerRow(4, 10, undefined)).toBe(4);
  });
});

describe("the Session Manager's rules", () => {
  afterEach(() => localStorage.clear());

  it("reads the stored board width within 25..75, 48 when missing or unreadable", () => {
    const rows: [string | null, number][] = [
      [null, 48],
      ["90", 75],
      ["10", 25],
      ["0", 48],
      ["wide", 48],
      ["60", 60],
    ];
    for (const [stored, width] of rows) {
      if (stored === null) localStorage.removeItem(BOARD_WIDTH_KEY);
      else localStorage.setItem(BOARD_WIDTH_KEY, stored);
      expect(readBoardWidth(), String(stored)).toBe(width);
    }
  });

  it("filters by search, project and lane, counting each option under the other filters", () => {
    const cards = [
      card("a", { title: "Fix login", status: "blocked", reason: "Agent crashed" }),
      card("b", { cwd: "/work/site", status: "needs_attention", reason: REASON.permission }),
      card("c", { status: "done" }),
      card("h", { hiddenRunId: "r" }),
    ];
    expect(shownBoardCards(cards, { ...EMPTY_FILTER, status: "needs_attention" }).map((c) => c.sessionId).sort()).toEqual(["a", "b"]);
    expect(shownBoardCards(cards, { ...EMPTY_FILTER, search: " CRASHED " }).map((c) => c.sessionId)).toEqual(["a"]);
    const projects = projectOptions(cards, ["/work/other", "/work/app/"], { ...EMPTY_FILTER, status: "needs_attention" });
    expect(projects.map((o) => [o.label, o.count])).toEqual([
      ["All projects", 2],
      ["other", 0],
      ["app", 1],
      ["site", 1],
    ]);
    expect(statusOptions(cards, { ...EMPTY_FILTER, project: "/work/app" }).map((o) => o.count)).toEqual([2, 0, 0, 1, 1]);
    expect(resultCount(1, 3, { ...EMPTY_FILTER, search: "x" })).toEqual({ text: "1 of 3", label: "1 of 3 sessions shown" });
    expect(resultCount(3, 3, EMPTY_FILTER)).toEqual({ text: "3", label: "3 sessions" });
  });

  it("shows card ages as minutes, hours and minutes, days, then a date", () => {
    const now = Date.UTC(2026, 5, 20, 12);
    expect(relativeTime(now - 90 * 60_000, now)).toBe("1h 30m");
    expect(relativeTime(now - 25 * 3_600_000, now)).toBe("1d");
    expect(relativeTime(now - 10 * 86_400_000, now, "en-US")).toBe("Jun 10");
  });
});
