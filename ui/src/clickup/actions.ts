// The agents' ClickUp actions over the window's store: "clickup.lists",
// "clickup.tasks", "clickup.create" and "clickup.update". Only the lists of
// the page's configuration are visible; every failure becomes one message.

import { ClickupError, type ClickupPriority, type ClickupTask, type ClickupUser } from "./client";
import { readClickupConfig, type ClickupConfig } from "./config";
import { doneStatusOf, emptyForm, formatDateInput, formFromTask, openStatusOf, parseDateInput, taskCreateInput, taskUpdateInput, type ClickupTaskForm } from "./form";
import { clickupStore, type ClickupStore } from "./store";
import { busyText } from "./text";

export const NOT_CONNECTED = "ClickUp is not connected. Ask the user to connect it in the ClickUp page.";
const MAX_TASKS = 100;
const PRIORITIES: Record<string, ClickupPriority> = { urgent: 1, high: 2, normal: 3, low: 4 };
const PRIORITY_NAMES = ["urgent", "high", "normal", "low"] as const;

/** A failure of this module's own checks: its text goes to the agent unchanged. */
class ActionFailure extends Error {}
const fail = (message: string): never => {
  throw new ActionFailure(message);
};

function agentMessage(error: unknown): string {
  if (error instanceof ActionFailure) return error.message;
  if (!(error instanceof ClickupError)) return "ClickUp failed.";
  switch (error.kind) {
    case "notConnected":
    case "auth":
      return NOT_CONNECTED;
    case "forbidden":
      return "You don't have permission to edit this list.";
    case "notFound":
      return "ClickUp couldn't find that.";
    case "rateLimited":
      return busyText(error.retryAfterSeconds);
    case "invalid":
      return error.message;
    default:
      return "Couldn't reach ClickUp.";
  }
}

type ConfiguredList = ClickupConfig["lists"][number];

function chooseList(lists: ConfiguredList[], given: unknown): ConfiguredList {
  if (typeof given !== "string" || !given.trim()) return lists.length === 1 ? lists[0] : fail("list is required; run clickup.lists");
  const wanted = given.trim();
  return lists.find((l) => l.id === wanted) ?? lists.find((l) => l.name.toLowerCase() === wanted.toLowerCase()) ?? fail("Unknown list; run clickup.lists");
}

function summary(task: ClickupTask, lists: ConfiguredList[]) {
  return {
    id: task.id,
    name: task.name,
    status: task.status.status,
    priority: task.priority ? PRIORITY_NAMES[task.priority - 1] : null,
    assignees: task.assignees.map((a) => a.username),
    startDate: task.startDate === null ? null : formatDateInput(task.startDate),
    dueDate: task.dueDate === null ? null : formatDateInput(task.dueDate),
    url: task.url,
    list: lists.find((l) => l.id === task.listId)?.name ?? "",
  };
}

const has = (input: Record<string, unknown>, key: string) => Object.prototype.hasOwnProperty.call(input, key);

function textField(input: Record<string, unknown>, key: string, limit: number, required: boolean): string | undefined {
  const value = input[key];
  if (value === undefined || (required && typeof value === "string" && !value.trim())) return required ? fail(`${key} is required`) : undefined;
  if (typeof value !== "string") return fail(`${key} must be text`);
  if ([...value].length > limit) fail(`${key} must be at most ${limit} characters`);
  return value;
}

async function readFields(store: ClickupStore, listId: string, input: Record<string, unknown>, form: ClickupTaskForm, update: ClickupTask | null): Promise<ClickupTaskForm> {
  const next = { ...form };
  const name = textField(input, "name", 1000, !update);
  if (name !== undefined) next.name = name;
  const description = textField(input, "description", 20000, false);
  if (description !== undefined) next.description = description;
  if (has(input, "priority")) {
    const p = input.priority;
    if (p === null) next.priority = null;
    else if (typeof p === "string" && PRIORITIES[p.toLowerCase()]) next.priority = PRIORITIES[p.toLowerCase()];
    else fail("priority must be urgent, high, normal, low or null");
  }
  for (const key of ["startDate", "dueDate"] as const) {
    if (!has(input, key)) continue;
    const v = input[key];
    if (v === null && update) next[key] = null;
    else if (typeof v === "string" && parseDateInput(v) !== null) next[key] = parseDateInput(v);
    else fail(`${key} must be YYYY-MM-DD`);
  }
  const meta = has(input, "assignees") || has(input, "status") ? await store.loadMeta(listId) : null;
  if (has(input, "assignees")) {
    if (!Array.isArray(input.assignees)) fail("assignees must be a list");
    const known = new Map<number, ClickupUser>();
    for (const u of [...(meta?.members ?? []), ...store.listState(listId).tasks.flatMap((t) => t.assignees), ...(update?.assignees ?? [])]) if (!known.has(u.id)) known.set(u.id, u);
    const ids: number[] = [];
    for (const element of input.assignees as unknown[]) {
      const wanted = String(element).trim().toLowerCase();
      const person = [...known.values()].find((u) => String(u.id) === wanted || u.username.toLowerCase() === wanted || (u.email !== "" && u.email.toLowerCase() === wanted));
      if (!person) fail(`Unknown assignee ${String(element)}; members: ${[...known.values()].map((u) => u.username).join(", ") || "none known"}`);
      if (!ids.includes(person!.id)) ids.push(person!.id);
    }
    next.assigneeIds = ids;
  }
  if (has(input, "status")) {
    if (typeof input.status !== "string") fail("status must be text");
    const statuses = meta?.meta?.statuses ?? [];
    const wanted = (input.status as string).trim().toLowerCase();
    const found = statuses.find((s) => s.status.toLowerCase() === wanted);
    if (!found) fail(`Unknown status ${input.status as string}; statuses: ${statuses.map((s) => s.status).join(", ")}`);
    next.status = found!.status;
  }
  if (next.startDate !== null && next.dueDate !== null && next.dueDate < next.startDate) fail("dueDate is before startDate");
  return next;
}

export function createClickupActions(store: ClickupStore = clickupStore, config: () => ClickupConfig = readClickupConfig) {
  const client = store.client;

  const fetchConfiguredTask = async (id: unknown, lists: ConfiguredList[]) => {
    if (typeof id !== "string" || !id.trim()) return fail("id is required");
    const task = await client.task(id.trim());
    if (!lists.some((l) => l.id === task.listId)) fail("Unknown list; run clickup.lists");
    return task;
  };

  const actions: Record<string, (input: Record<string, unknown>, lists: ConfiguredList[]) => Promise<unknown>> = {
    async "clickup.lists"(_input, lists) {
      const out = [];
      for (const l of lists) {
        const s = await store.loadMeta(l.id);
        out.push({ id: l.id, name: l.name, statuses: (s.meta?.statuses ?? []).map((x) => x.status), members: s.members.map((m) => m.username) });
      }
      return { lists: out };
    },
    async "clickup.tasks"(input, lists) {
      if (typeof input.id === "string" && input.id.trim()) {
        const task = await fetchConfiguredTask(input.id, lists);
        return { task: { ...summary(task, lists), description: task.markdownDescription ?? "" } };
      }
      const includeClosed = input.includeClosed === true;
      const chosen = input.list === undefined ? lists : [chooseList(lists, input.list)];
      const all = [];
      for (const l of chosen) {
        await store.refresh(l.id, { force: true, includeClosed });
        const s = store.listState(l.id);
        if (s.load.state === "error") throw s.load.error;
        all.push(...s.tasks.filter((t) => includeClosed || t.status.type !== "closed").map((t) => summary(t, lists)));
      }
      return { tasks: all.slice(0, MAX_TASKS), truncated: all.length > MAX_TASKS };
    },
    async "clickup.create"(input, lists) {
      const list = chooseList(lists, input.list);
      const form = await readFields(store, list.id, input, emptyForm(), null);
      const task = await store.createTask(list.id, taskCreateInput(form));
      return { id: task.id, url: task.url };
    },
    async "clickup.update"(input, lists) {
      const task = await fetchConfiguredTask(input.id, lists);
      const before = formFromTask(task);
      const after = await readFields(store, task.listId, input, before, task);
      if (has(input, "done")) {
        if (typeof input.done !== "boolean") fail("done must be true or false");
        const meta = (await store.loadMeta(task.listId)).meta;
        const status = input.done ? doneStatusOf(meta) : openStatusOf(meta);
        if (!status) fail(input.done ? "This list has no done status." : "This list has no open status.");
        after.status = status!.status;
      }
      const change = taskUpdateInput(before, after);
      if (Object.keys(change).length === 0) return { id: task.id, url: task.url, changed: false };
      const updated = await store.updateTask(task.id, task.listId, change);
      if (!updated) fail("That task is being saved. Try again.");
      return { id: updated!.id, url: updated!.url, changed: true };
    },
  };

  return {
    linkedProject: () => config().projectPath,
    async run(action: string, input: Record<string, unknown>): Promise<unknown> {
      const act = actions[action];
      if (!act) throw new Error(`Unknown app action: ${action}`);
      try {
        if (!(await client.isConnected())) fail(NOT_CONNECTED);
        return await act(input, config().lists);
      } catch (error) {
        throw new Error(agentMessage(error));
      }
    },
  };
}

/** The ClickUp service of the window's app actions. */
export const clickupAgentService = createClickupActions();
