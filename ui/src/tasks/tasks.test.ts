import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import {
  filterTasks,
  firstFocusDay,
  isInFocusOn,
  listTasks,
  localDay,
  moveSubtask,
  normalizeTask,
  parseTaskStatus,
  quickTaskDefaults,
  quickTaskFromText,
  rankTaskCandidates,
  subtasksFromInput,
  taskInsertionText,
  taskPickerCandidates,
  taskToInput,
  TASKS_CHANGED_BROADCAST,
  TASKS_CHANGED_EVENT,
  updateTask,
  createTask,
  deleteTask,
  type TaskRecord,
} from "./index";

const task = (id: string, title: string, over: Partial<TaskRecord> = {}): TaskRecord => ({
  id,
  title,
  body: "",
  status: "todo",
  tags: [],
  createdAt: 0,
  updatedAt: 0,
  focusDays: [],
  subtasks: [],
  ...over,
});

describe("the # picker's tasks", () => {
  it("offers the folder's Todo tasks, then those of no project, without archived or other statuses", () => {
    const tasks = [
      task("old", "Old", { projectCwd: "/p", updatedAt: 1 }),
      task("new", "New", { projectCwd: "/p/", updatedAt: 5 }),
      task("mine", "Mine", { updatedAt: 9 }),
      task("other", "Other project", { projectCwd: "/q" }),
      task("done", "Done", { status: "completed" }),
      task("gone", "Archived", { archivedAt: 3 }),
      normalizeTask({ id: "later", title: "Deferred", body: "", status: "deferred", tags: [], createdAt: 0, updatedAt: 4 }),
    ];
    expect(taskPickerCandidates(tasks, "/p").map((c) => `${c.group}:${c.task.id}`)).toEqual(["project:new", "project:old", "personal:mine"]);
    expect(taskPickerCandidates(tasks, null).map((c) => c.task.id)).toEqual(["mine"]);
    // A query ranks within each group, the project's first.
    const ranked = rankTaskCandidates([...tasks, task("fix", "Fix login", { body: "the old flow" })], "old", "/p");
    expect(ranked.map((c) => c.task.id)).toEqual(["old", "fix"]);
  });

  it("inserts the task's title, tags and body, ending with a blank line", () => {
    expect(taskInsertionText(task("t", "Ship it", { tags: ["release", "ui"], body: "  Check the notes.  " }))).toBe("Task: Ship it\n\nTags: #release #ui\n\nCheck the notes.\n\n");
    expect(taskInsertionText(task("t", "Fix login", { tags: ["ui", "auth"] }))).toBe("Task: Fix login\n\nTags: #ui #auth\n\n");
    expect(taskInsertionText(task("t", "Plain"))).toBe("Task: Plain\n\n");
  });
});

describe("task rules", () => {
  it("reads statuses as people and agents write them", () => {
    const cases: [unknown, unknown][] = [
      ["In Progress", { ok: true, status: "in_progress", archived: false }],
      ["in-progress", { ok: true, status: "in_progress", archived: false }],
      ["progress", { ok: true, status: "in_progress", archived: false }],
      ["Done", { ok: true, status: "completed", archived: false }],
      [" review ", { ok: true, status: "review", archived: false }],
      ["draft", { ok: true, status: "todo", archived: false }],
      ["deferred", { ok: true, status: "todo", archived: true }],
      ["later", { ok: false, error: "Invalid task status: later" }],
      [3, { ok: false, error: "Invalid task status" }],
    ];
    for (const [value, expected] of cases) expect(parseTaskStatus(value), String(value)).toEqual(expected);
  });

  it("counts a new task without a planned day in focus on its day of creation only", () => {
    const created = new Date(2026, 5, 10, 9).getTime();
    const today = localDay(created);
    const tomorrow = localDay(created + 86_400_000);
    expect(isInFocusOn(task("a", "A", { createdAt: created }), today)).toBe(true);
    const planned = task("b", "B", { createdAt: created, focusDate: tomorrow });
    expect(isInFocusOn(planned, today)).toBe(false);
    expect(isInFocusOn(planned, tomorrow)).toBe(true);
    expect(firstFocusDay(task("c", "C", { createdAt: created, focusDays: ["2026-06-01", "2026-06-08"] }), today)).toBe("2026-06-01");
    expect(firstFocusDay(planned, today)).toBeUndefined();
  });

  it("filters by day, archive, project and tags", () => {
    const day = "2026-06-10";
    const doneThatDay = new Date(2026, 5, 10, 15).getTime();
    const tasks = [
      task("archived-done", "A", { completedAt: doneThatDay, archivedAt: doneThatDay, updatedAt: 3 }),
      task("mine", "Mine", { tags: ["UI"], updatedAt: 2 }),
      task("proj", "Proj", { projectCwd: "/work/app", tags: ["ui", "auth"], updatedAt: 2 }),
    ];
    expect(filterTasks(tasks, { day }).map((t) => t.id)).toEqual(["archived-done"]);
    expect(filterTasks(tasks).map((t) => t.id)).toEqual(["mine", "proj"]);
    expect(filterTasks(tasks, { archived: "all" }).map((t) => t.id)).toEqual(["archived-done", "mine", "proj"]);
    expect(filterTasks(tasks, { projectCwds: [null] }).map((t) => t.id)).toEqual(["mine"]);
    expect(filterTasks(tasks, { projectCwds: ["/work/app/"] }).map((t) => t.id)).toEqual(["proj"]);
    expect(filterTasks(tasks, { tags: ["#UI", "auth"] }).map((t) => t.id)).toEqual(["proj"]);
    expect(filterTasks(tasks, { tags: ["ui", "auth"], tagMatch: "any" }).map((t) => t.id)).toEqual(["mine", "proj"]);
    expect(filterTasks(tasks, { query: "WORK/APP" }).map((t) => t.id)).toEqual(["proj"]);
  });

  it("reads subtasks from an agent's input and refuses what it cannot use", () => {
    const existing = [{ id: "s1", title: "Write", status: "todo" as const }];
    expect(subtasksFromInput(Array(101).fill("x"), existing)).toEqual({ ok: false, error: "A task can have at most 100 subtasks" });
    expect(subtasksFromInput([{ id: "nope" }], existing)).toEqual({ ok: false, error: "subtasks[0].id was not found" });
    expect(subtasksFromInput(["ok", "  "], existing)).toEqual({ ok: false, error: "subtasks[1] is empty" });
    expect(subtasksFromInput([7], existing)).toEqual({ ok: false, error: "subtasks[0] must be a title or { title, status }" });
    expect(subtasksFromInput("x", existing)).toEqual({ ok: false, error: "subtasks must be an array" });
    const read = subtasksFromInput([{ id: "s1", status: "done" }, "Review"], existing);
    expect(read.ok && read.subtasks.map((s) => [s.title, s.status])).toEqual([["Write", "completed"], ["Review", "todo"]]);
    expect(moveSubtask(existing, "s1", 1)).toEqual(existing);
  });

  it("takes a quick task's title from its first non-blank line and the rest as body", () => {
    expect(quickTaskFromText("\n## Plan\nstep one\r\nstep two\n\n", quickTaskDefaults())).toEqual({ title: "Plan", body: "step one\nstep two", status: "todo", tags: [] });
    expect(quickTaskFromText(" \n ### \n", quickTaskDefaults())).toBeNull();
    expect(quickTaskFromText("Call", { status: "blocked", focusDay: "2026-06-10", tagsText: "#a, b  c", projectCwd: "/p" })).toEqual({
      title: "Call",
      body: "",
      status: "blocked",
      tags: ["a", "b", "c"],
      projectCwd: "/p",
      focusDays: ["2026-06-10"],
    });
  });
});

/** The task store's keeping rules, at the bridge: a key left out keeps its stored value, a null clears it. */
function taskStore(bridge: FakeBridge) {
  const rows = new Map<string, Record<string, unknown>>();
  let clock = 1000;
  bridge.handle("tasks_list", () => [...rows.values()]);
  bridge.handle("tasks_get", ({ id }) => rows.get(String(id)) ?? null);
  bridge.handle("tasks_delete", ({ id }) => void rows.delete(String(id)));
  bridge.handle("plugin:event|emit", () => null);
  bridge.handle("tasks_upsert", async ({ task: input }) => {
    await flush(2);
    const t = input as Record<string, unknown>;
    const old = rows.get(String(t.id)) ?? { createdAt: clock };
    const next: Record<string, unknown> = { ...old, updatedAt: ++clock };
    for (const [k, v] of Object.entries(t)) {
      if (k === "archived") {
        if (v) next.archivedAt = old.archivedAt ?? clock;
        else delete next.archivedAt;
      } else if (k !== "today") {
        if (v === null) delete next[k];
        else next[k] = v;
      }
    }
    rows.set(String(t.id), next);
    return next;
  });
  return rows;
}

describe("the task client", () => {
  let bridge: FakeBridge;
  let rows: Map<string, Record<string, unknown>>;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    rows = taskStore(bridge);
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("runs two quick updates of one task in order, the second seeing the first", async () => {
    const made = await createTask({ title: "Fix login", projectCwd: "/p" });
    const [a, b] = await Promise.all([updateTask(made.id, { title: "Fix the login" }), updateTask(made.id, { status: "in_progress" })]);
    expect(a.title).toBe("Fix the login");
    expect(b).toMatchObject({ title: "Fix the login", status: "in_progress", projectCwd: "/p" });
    const upserts = bridge.commands("tasks_upsert").map((c) => c.args.task as Record<string, unknown>);
    expect(upserts[2]).toMatchObject({ title: "Fix the login", status: "in_progress" });
    // A null clears a field; every key of the upsert is sent.
    const cleared = await updateTask(made.id, { projectCwd: null });
    expect(cleared.projectCwd).toBeUndefined();
    expect(Object.keys(bridge.commands("tasks_upsert").at(-1)!.args.task as object).sort()).toEqual(
      ["archived", "body", "focusDate", "focusDays", "id", "projectCwd", "sortOrder", "sourceBlockId", "sourceSessionId", "status", "subtasks", "tags", "title"].sort(),
    );
  });

  it("fails an update of a gone task and queues a delete behind pending writes", async () => {
    await expect(updateTask("gone", { title: "x" })).rejects.toThrow("Task was not found");
    const made = await createTask({ title: "Keep" });
    const update = updateTask(made.id, { title: "Renamed" });
    const removal = deleteTask(made.id);
    await Promise.all([update, removal]);
    expect(bridge.calls.map((c) => c.name).filter((n) => n.startsWith("tasks_")).slice(-3)).toEqual(["tasks_get", "tasks_upsert", "tasks_delete"]);
    expect(rows.has(made.id)).toBe(false);
  });

  it("saves a listed deferred task back archived once, and tells every window about writes", async () => {
    rows.set("d", { id: "d", title: "Later", body: "", status: "deferred", tags: [], createdAt: 1, updatedAt: 5, focusDays: [], subtasks: [] });
    let local = 0;
    const onLocal = () => local++;
    window.addEventListener(TASKS_CHANGED_EVENT, onLocal);
    const listed = await listTasks();
    expect(listed[0]).toMatchObject({ status: "todo", archivedAt: 5 });
    await flush(10);
    const upserts = bridge.commands("tasks_upsert");
    expect(upserts).toHaveLength(1);
    expect(upserts[0].args.task).toMatchObject({ id: "d", status: "todo", archived: true });
    await listTasks();
    await flush(10);
    expect(bridge.commands("tasks_upsert")).toHaveLength(1);
    expect(local).toBe(1);
    expect(bridge.commands("plugin:event|emit").map((c) => c.args)).toEqual([{ event: TASKS_CHANGED_BROADCAST, payload: null }]);
    window.removeEventListener(TASKS_CHANGED_EVENT, onLocal);
    expect(taskToInput(listed[0]).archived).toBe(true);
  });
});
