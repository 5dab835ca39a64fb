import { describe, expect, it } from "vitest";
import {
  addDays,
  boardColumnOrder,
  dayGroups,
  focusChip,
  localDay,
  moveGroupKey,
  nextTableSort,
  orderGroups,
  readBoardOrder,
  readTableState,
  reorderBoardColumn,
  sortTasksForTable,
  taskGroups,
  taskTimeline,
  unfinishedFromEarlier,
  type TaskRecord,
} from "./index";

const task = (id: string, over: Partial<TaskRecord> = {}): TaskRecord => ({ id, title: id, body: "", status: "todo", tags: [], createdAt: 0, updatedAt: 0, focusDays: [], subtasks: [], ...over });
const TODAY = "2026-03-10";
/** Noon of a local day, as a time. */
const noon = (day: string) => new Date(`${day}T12:00:00`).getTime();

describe("stored table and board state", () => {
  it("clamps widths, reads bare statuses as keys and drops what it does not know", () => {
    const s = readTableState(JSON.stringify({ widths: { title: 9999, tags: 10.6, nope: 5, status: "x" }, hidden: ["title", "tags", "tags", "what"], sort: { column: "title", dir: "up" }, collapsed: ["todo", "status:review", "project:/a", "other", "todo", "x".repeat(2000)] }));
    expect(s.widths.title).toBe(640);
    expect(s.widths.tags).toBe(100);
    expect(s.widths.status).toBe(140);
    expect(s.hidden).toEqual(["tags"]);
    expect(s.sort).toEqual({ column: "updated", dir: "desc" });
    expect(s.collapsed).toEqual(["status:todo", "status:review", "project:/a"]);
  });
  it.each([null, "", "{", "[]", "42", '"x"'])("falls back to the defaults for %j", (raw) => {
    const s = readTableState(raw);
    expect(s.hidden).toEqual(["completed"]);
    expect(s.sort).toEqual({ column: "updated", dir: "desc" });
    expect(s.widths.title).toBe(320);
    expect(readBoardOrder(raw)).toEqual([]);
  });
  it("keeps the board's known keys once, in order", () => {
    expect(readBoardOrder(JSON.stringify({ order: ["status:done", "bad", "project:/x", "status:done", 3] }))).toEqual(["status:done", "project:/x"]);
  });
});

describe("table sort", () => {
  it("starts times newest first, others ascending, and flips on the same column", () => {
    expect(nextTableSort({ column: "title", dir: "asc" }, "updated")).toEqual({ column: "updated", dir: "desc" });
    expect(nextTableSort({ column: "updated", dir: "desc" }, "updated")).toEqual({ column: "updated", dir: "asc" });
    expect(nextTableSort({ column: "updated", dir: "desc" }, "status")).toEqual({ column: "status", dir: "asc" });
  });
  it("orders by status index, titles ignoring case and accents, ties by id", () => {
    const list = [task("b", { title: "éclair", status: "completed" }), task("a", { title: "Eclair", status: "todo" }), task("c", { title: "apple", status: "blocked" })];
    expect(sortTasksForTable(list, { column: "status", dir: "asc" }).map((t) => t.id)).toEqual(["a", "c", "b"]);
    expect(sortTasksForTable(list, { column: "title", dir: "asc" }).map((t) => t.id)).toEqual(["c", "a", "b"]);
    expect(sortTasksForTable(list, { column: "completed", dir: "desc" }).map((t) => t.id)).toEqual(["a", "b", "c"]);
  });
});

describe("groups", () => {
  it("groups by status in status order and by project with Personal last", () => {
    const list = [task("1", { status: "review" }), task("2", { projectCwd: "/w/zeta" }), task("3", { projectCwd: "/w/Alpha" }), task("4", { status: "review", projectCwd: "/w/zeta" })];
    expect(taskGroups(list, "status").map((g) => [g.key, g.tasks.map((t) => t.id)])).toEqual([
      ["status:todo", ["2", "3"]],
      ["status:review", ["1", "4"]],
    ]);
    expect(taskGroups(list, "project").map((g) => g.label)).toEqual(["Alpha", "zeta", "Personal"]);
    expect(taskGroups(list, "none")).toMatchObject([{ key: "all", label: "All tasks" }]);
  });
  it("puts saved keys first and moves a key before another or to the end", () => {
    const groups = ["status:todo", "status:blocked", "status:completed"].map((key) => ({ key }));
    expect(orderGroups(groups, ["status:completed", "gone"]).map((g) => g.key)).toEqual(["status:completed", "status:todo", "status:blocked"]);
    expect(moveGroupKey(["a", "b", "c"], "c", "a")).toEqual(["c", "a", "b"]);
    expect(moveGroupKey(["a", "b", "c"], "a", null)).toEqual(["b", "c", "a"]);
    expect(moveGroupKey(["a", "b", "c"], "a", "missing")).toEqual(["b", "c", "a"]);
  });
});

describe("the board's order", () => {
  it("puts ordered cards first, then the newest", () => {
    const list = [task("x", { updatedAt: 5 }), task("y", { sortOrder: 1 }), task("z", { updatedAt: 9 }), task("w", { sortOrder: 0 })];
    expect(boardColumnOrder(list).map((t) => t.id)).toEqual(["w", "y", "z", "x"]);
  });
  it("a Todo card dropped at the top of Completed gets 0 and only cards off their positions are renumbered", () => {
    const completed = [task("c0", { sortOrder: 1 }), task("c1", { sortOrder: 2 }), task("c2")];
    const moved = task("t", { status: "todo" });
    expect(reorderBoardColumn(completed, "t", 0, moved)).toEqual([
      { id: "t", sortOrder: 0 },
      { id: "c2", sortOrder: 3 },
    ]);
    // Moving inside the column: a card already at its place is not saved.
    const column = [task("a", { sortOrder: 0 }), task("b", { sortOrder: 1 }), task("c", { sortOrder: 2 })];
    expect(reorderBoardColumn(column, "c", 1, column[2])).toEqual([
      { id: "c", sortOrder: 1 },
      { id: "b", sortOrder: 2 },
    ]);
  });
});

describe("days", () => {
  it("shows a task planned yesterday and still open as unfinished from earlier focus", () => {
    const yesterday = addDays(TODAY, -1);
    const list = [
      task("open", { focusDate: yesterday, createdAt: noon("2026-03-01") }),
      task("done", { focusDate: yesterday, status: "completed", createdAt: noon("2026-03-01") }),
      task("archived", { focusDate: yesterday, archivedAt: 1, createdAt: noon("2026-03-01") }),
      task("today", { focusDate: TODAY, createdAt: noon("2026-03-01") }),
    ];
    expect(unfinishedFromEarlier(list, TODAY).map((t) => t.id)).toEqual(["open"]);
  });
  it("splits a past day into Completed and In focus", () => {
    const day = "2026-03-05";
    const list = [task("done", { status: "completed", completedAt: noon(day), createdAt: noon("2026-03-01") }), task("focus", { focusDays: [day], createdAt: noon("2026-03-01"), archivedAt: 3 }), task("other", { createdAt: noon("2026-03-01") })];
    expect(dayGroups(list, day).map((g) => [g.label, g.tasks.map((t) => t.id)])).toEqual([
      ["Completed", ["done"]],
      ["In focus", ["focus"]],
    ]);
  });
  it.each([
    [{ focusDate: addDays(TODAY, -3), focusDays: [addDays(TODAY, -3)] }, "Since 3 days ago", true],
    [{ focusDate: TODAY, focusDays: [addDays(TODAY, -1)] }, "Since yesterday", true],
    [{ focusDate: TODAY, focusDays: [addDays(TODAY, -9)] }, "Since 1 Mar", true],
    [{ focusDate: TODAY, focusDays: [] }, "Today", false],
    [{ focusDate: "2026-03-14", focusDays: [] }, "14 Mar", false],
  ])("the focus chip of %j reads %s", (over, label, past) => {
    expect(focusChip(task("t", { createdAt: noon("2026-02-01"), ...over }), TODAY)).toMatchObject({ label, past });
  });
  it("names six focus days by the first, the last and the count", () => {
    const days = [0, 1, 2, 3, 4, 5].map((n) => addDays("2026-03-01", n));
    const lines = taskTimeline(task("t", { createdAt: noon("2026-03-01"), focusDays: days }), TODAY);
    expect(lines[1]).toBe("In focus\u00a0\u00a01 Mar … 6 Mar · 6 days");
    expect(lines[2]).toBe("Open · 9 days");
    const done = taskTimeline(task("t", { createdAt: noon("2026-03-02"), status: "completed", completedAt: noon("2026-03-03") }), TODAY);
    expect(done).toEqual(["Created\u00a0\u00a02 Mar", "In focus\u00a0\u00a02 Mar", "Completed\u00a0\u00a03 Mar · took 1 day"]);
    expect(localDay(noon(TODAY))).toBe(TODAY);
  });
});
