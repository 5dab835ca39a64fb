import { beforeEach, describe, expect, it } from "vitest";
import { ClickupError, clickupClient, readClickupError, readTask } from "./client";
import { parseClickupConfig, parseClickupListRef } from "./config";
import { dueLabel, formFromTask, parseDateInput, taskCreateInput, taskUpdateInput } from "./form";
import { createClickupStore } from "./store";
import { FakeClickup } from "./testing/fakeClickup";

let core: FakeClickup;
beforeEach(() => {
  core = new FakeClickup().install();
  core.lists.set("9001", { id: "9001", name: "Sprint", statuses: [{ status: "to do", type: "open", color: "#888", orderindex: 0 }] });
});

describe("reading failures and records", () => {
  it.each([
    ["a bridge text error", "invalid args `listId`", "network", null, "network"],
    ["an unknown kind", { kind: "weird" }, "network", null, "network"],
    ["a rate limit without a wait", { kind: "rateLimited" }, "rateLimited", 60, "rateLimited"],
    ["a rate limit of 0.4 s", { kind: "rateLimited", retryAfterSeconds: 0.4 }, "rateLimited", 1, "rateLimited"],
    ["an invalid without message", { kind: "invalid" }, "invalid", null, "ClickUp rejected the request."],
    ["an invalid with its message", { kind: "invalid", message: "bad" }, "invalid", null, "bad"],
  ])("%s", (_n, raw, kind, wait, message) => {
    const e = readClickupError(raw);
    expect([e.kind, e.retryAfterSeconds, e.message]).toEqual([kind, wait, message]);
  });

  it("reads a command failure through the client", async () => {
    core.failures.set("clickup_list", [{ kind: "auth" }]);
    await expect(clickupClient.list("9001")).rejects.toMatchObject({ name: "ClickupError", kind: "auth" });
    await expect(clickupClient.setToken(" ".repeat(3))).rejects.toMatchObject({ kind: "auth" });
    expect(core.calls("clickup_set_token")).toHaveLength(0);
  });

  it("keeps defaults for mistyped task members", () => {
    const t = readTask({ id: "a", priority: 5, customId: "", customFields: [{ text: "" }, { text: "x", color: "" }], tags: ["a", 1] });
    expect([t.priority, t.customId, t.customFields.length, t.customFields[0].color, t.tags, t.dateUpdated]).toEqual([null, null, 1, null, ["a"], 0]);
  });
});

describe("configuration and list links", () => {
  it("keeps ten valid lists, first of each id", () => {
    const lists = [{ id: "", name: "x" }, { id: "1", name: 5 }, ...Array.from({ length: 12 }, (_, i) => ({ id: `l${i}`, name: `L${i}` })), { id: "l0", name: "again" }];
    const config = parseClickupConfig(JSON.stringify({ projectPath: "", lists }));
    expect(config.projectPath).toBeNull();
    expect(config.lists.map((l) => l.id)).toEqual(Array.from({ length: 10 }, (_, i) => `l${i}`));
    expect(parseClickupConfig("{not json")).toEqual({ projectPath: null, lists: [] });
  });

  it.each([
    ["1234", "1234"],
    [" 90123 ", "90123"],
    ["123", null],
    ["https://app.clickup.com/9/v/li/90123", "90123"],
    ["HTTPS://clickup.com/9/V/LI/90123?x=1", "90123"],
    ["https://app.clickup.com/9/v/l/word-90123-x", "90123"],
    ["https://app.clickup.com/9/v/l/6-123-1", null],
    ["https://example.com/9/v/li/90123", null],
    ["ftp://app.clickup.com/v/li/90123", null],
  ])("%s", (text, id) => expect(parseClickupListRef(text)).toBe(id));
});

describe("form helpers", () => {
  it("reads dates as local midnights", () => {
    expect(parseDateInput("2026-02-30")).toBeNull();
    expect(parseDateInput(" 2026-03-01 ")).toBe(new Date(2026, 2, 1).getTime());
    const now = new Date(2026, 5, 10, 15).getTime();
    expect(dueLabel(new Date(2026, 5, 11, 3).getTime(), now)).toEqual({ text: "Tomorrow", overdue: false });
    expect(dueLabel(new Date(2026, 5, 9).getTime(), now)).toEqual({ text: "Yesterday", overdue: true });
  });

  it("sends only the changes", () => {
    const task = readTask({ id: "t", name: "N", assignees: [{ id: 1 }, { id: 2 }], dueDate: 5 });
    const before = formFromTask(task);
    expect(taskUpdateInput(before, { ...before, assigneeIds: [2, 1] })).toEqual({});
    expect(taskUpdateInput(before, { ...before, dueDate: null, assigneeIds: [2, 3] })).toEqual({ due_date: null, due_date_time: false, assignees: { add: [3], rem: [1] } });
    expect(taskCreateInput({ ...before, name: " New ", description: "  ", assigneeIds: [], dueDate: null })).toEqual({ name: "New" });
  });
});

describe("the task store", () => {
  it("reads at most five pages and merges a task created during the load", async () => {
    core.pageSize = 2;
    core.tasks = Array.from({ length: 14 }, (_, i) => ({ id: `t${i}`, name: `T${i}`, listId: "9001" }));
    const store = createClickupStore();
    const load = store.refresh("9001");
    const created = await store.createTask("9001", { name: "Mine" });
    await load;
    expect(core.calls("clickup_tasks").map((c) => c.args.page)).toEqual([0, 1, 2, 3, 4]);
    const ids = store.listState("9001").tasks.map((t) => t.id);
    expect(ids).toContain(created.id);
    expect(ids).toHaveLength(11);
    expect(store.getSnapshot().createdIds).toEqual([created.id]);
  });

  it("lets one update of a task run at a time", async () => {
    core.tasks = [{ id: "t1", name: "A", listId: "9001" }];
    const store = createClickupStore();
    const first = store.updateTask("t1", "9001", { name: "B" });
    expect(await store.updateTask("t1", "9001", { name: "C" })).toBeNull();
    expect((await first)?.name).toBe("B");
    expect(core.calls("clickup_update_task")).toHaveLength(1);
  });

  it("pauses every request after a rate limit and flags a lost token", async () => {
    let now = 1_000_000;
    const store = createClickupStore(clickupClient, () => now);
    core.failures.set("clickup_tasks", [{ kind: "rateLimited", retryAfterSeconds: 30 }]);
    await store.refresh("9001");
    expect(store.getSnapshot().retryAt).toBe(now + 30_000);
    await store.refresh("9001", { force: true });
    await store.loadMeta("9001");
    await expect(store.createTask("9001", { name: "x" })).rejects.toMatchObject({ kind: "rateLimited", retryAfterSeconds: 30 });
    expect(core.calls("clickup_tasks")).toHaveLength(1);
    expect(core.calls("clickup_list")).toHaveLength(0);
    now += 30_000;
    core.failures.set("clickup_tasks", [{ kind: "auth" }]);
    await store.refresh("9001", { force: true });
    expect(store.getSnapshot().needsConnect).toBe(true);
    expect(store.listState("9001").load).toMatchObject({ state: "error", error: expect.any(ClickupError) });
  });

  it("marks a list read-only when ClickUp forbids a write", async () => {
    const store = createClickupStore();
    core.failures.set("clickup_create_task", [{ kind: "forbidden" }]);
    await expect(store.createTask("9001", { name: "x" })).rejects.toMatchObject({ kind: "forbidden" });
    expect(store.getSnapshot().readOnlyLists).toEqual(["9001"]);
  });
});
