import { beforeEach, describe, expect, it } from "vitest";
import { createClickupActions, NOT_CONNECTED } from "./actions";
import { writeClickupConfig } from "./config";
import { readTask } from "./client";
import { effectiveGrouping, groupTasks, readViewSettings, sortTasks, statusOrder } from "./page";
import { createClickupStore } from "./store";
import { columnWeights } from "./views/ClickupView";
import { FakeClickup } from "./testing/fakeClickup";

let core: FakeClickup;
let actions: ReturnType<typeof createClickupActions>;
const statuses = [
  { status: "to do", type: "open", color: "#888", orderindex: 0 },
  { status: "In Review", type: "custom", color: "#f80", orderindex: 1 },
];
const lists = (...ids: string[]) => writeClickupConfig({ projectPath: null, lists: ids.map((id) => ({ id, name: `List ${id}` })) });

beforeEach(() => {
  localStorage.clear();
  core = new FakeClickup().install();
  core.lists.set("1001", { id: "1001", name: "One", statuses });
  core.lists.set("1002", { id: "1002", name: "Two", statuses: [...statuses, { status: "done", type: "closed", color: "#0f0", orderindex: 2 }] });
  core.members.set("1001", [{ id: 7, username: "grace", email: "grace@x.org" }]);
  actions = createClickupActions(createClickupStore());
  lists("1001");
});

describe("the agents' ClickUp actions", () => {
  it("chooses the list when only one is configured", async () => {
    expect(await actions.run("clickup.create", { name: "Write docs" })).toMatchObject({ id: "new1" });
    expect(core.calls("clickup_create_task")[0].args).toEqual({ listId: "1001", input: { name: "Write docs" } });
    lists("1001", "1002");
    await expect(actions.run("clickup.create", { name: "x" })).rejects.toThrow("list is required; run clickup.lists");
    expect(await actions.run("clickup.create", { name: "y", list: "list 1002" })).toMatchObject({ id: "new2" });
  });

  it("lists at most 100 open tasks", async () => {
    core.tasks = Array.from({ length: 135 }, (_, i) => ({ id: `t${i}`, name: `T${i}`, listId: "1001", status: i < 5 ? { status: "done", type: "closed", color: "" } : undefined }));
    const answer = (await actions.run("clickup.tasks", {})) as { tasks: unknown[]; truncated: boolean };
    expect(answer.tasks).toHaveLength(100);
    expect(answer.truncated).toBe(true);
    core.tasks.push({ id: "other", name: "Other", listId: "5555" });
    await expect(actions.run("clickup.tasks", { id: "other" })).rejects.toThrow("Unknown list; run clickup.lists");
  });

  it("checks fields before writing and skips an update that changes nothing", async () => {
    core.tasks = [{ id: "t1", name: "Same", listId: "1001", assignees: [{ id: 7, username: "grace" }] }];
    expect(await actions.run("clickup.update", { id: "t1", name: "Same", assignees: ["GRACE@X.ORG"] })).toEqual({ id: "t1", url: "https://app.clickup.com/t/t1", changed: false });
    expect(core.calls("clickup_update_task")).toHaveLength(0);
    await expect(actions.run("clickup.update", { id: "t1", done: true })).rejects.toThrow("This list has no done status.");
    await expect(actions.run("clickup.update", { id: "t1", priority: "critical" })).rejects.toThrow("priority must be urgent, high, normal, low or null");
    await expect(actions.run("clickup.update", { id: "t1", assignees: ["nobody"] })).rejects.toThrow("Unknown assignee nobody; members: grace");
    await expect(actions.run("clickup.create", { name: "x", dueDate: null })).rejects.toThrow("dueDate must be YYYY-MM-DD");
    await expect(actions.run("clickup.update", { id: "t1", status: "in review", priority: "High" })).resolves.toMatchObject({ changed: true });
    expect(core.calls("clickup_update_task")[0].args.input).toEqual({ status: "In Review", priority: 2 });
  });

  it("answers every action with the connect hint when no token is stored", async () => {
    core.connected = false;
    for (const action of ["clickup.lists", "clickup.tasks", "clickup.create", "clickup.update"]) await expect(actions.run(action, {})).rejects.toThrow(NOT_CONNECTED);
  });

});

describe("the page's rows", () => {
  const task = (id: string, extra: Record<string, unknown>) => readTask({ id, name: id, listId: "1001", status: { status: "to do", type: "open" }, ...extra });

  it("groups and sorts as the page shows them", () => {
    expect(readViewSettings(JSON.stringify({ panelWidth: 5000, groupBy: "none", view: "board" }))).toMatchObject({ panelWidth: 1000, groupBy: "none" });
    expect(effectiveGrouping("board", "none", 2)).toBe("status");
    expect(columnWeights({ a: 100, b: 300, c: 200 })).toEqual({ a: 0.5, b: 1.5, c: 1 });
    expect(effectiveGrouping("list", "list", 1)).toBe("status");
    const both = task("both", { assignees: [{ id: 1, username: "b" }, { id: 2, username: "a" }] });
    const groups = groupTasks([both, task("none", {})], "assignee", [], [], false);
    expect(groups.map((g) => [g.label, g.tasks.map((t) => t.id)])).toEqual([["a", ["both"]], ["b", ["both"]], ["Unassigned", ["none"]]]);
    const rows = [task("late", { dueDate: 9 }), task("undated", {}), task("early", { dueDate: 1 })];
    const order = statusOrder([], rows);
    expect(sortTasks(rows, { field: "dueDate", dir: "asc" }, order).map((t) => t.id)).toEqual(["early", "late", "undated"]);
    expect(sortTasks(rows, { field: "dueDate", dir: "desc" }, order).map((t) => t.id)).toEqual(["late", "early", "undated"]);
  });
});
