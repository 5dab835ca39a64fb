// The task form of the ClickUp panels and agent actions: the editable values
// of a task, local-midnight dates, the done and open statuses of a list, the
// inputs of a create and of an update, the due label and the prompt handed to
// an agent.

import type { ClickupList, ClickupListStatus, ClickupPriority, ClickupTask } from "./client";

export interface ClickupTaskForm {
  name: string;
  description: string;
  status: string;
  priority: ClickupPriority | null;
  assigneeIds: number[];
  startDate: number | null;
  dueDate: number | null;
}

export const emptyForm = (): ClickupTaskForm => ({ name: "", description: "", status: "", priority: null, assigneeIds: [], startDate: null, dueDate: null });

export function formFromTask(task: ClickupTask): ClickupTaskForm {
  return {
    name: task.name,
    description: task.markdownDescription ?? "",
    status: task.status.status,
    priority: task.priority,
    assigneeIds: task.assignees.map((a) => a.id),
    startDate: task.startDate,
    dueDate: task.dueDate,
  };
}

/** "YYYY-MM-DD" as the local midnight of that day; null for anything else or a day that does not exist. */
export function parseDateInput(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(y, mo - 1, d);
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date.getTime();
}

export function formatDateInput(ms: number | null): string {
  if (ms === null) return "";
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export const dueBeforeStart = (f: Pick<ClickupTaskForm, "startDate" | "dueDate">) => f.startDate !== null && f.dueDate !== null && f.dueDate < f.startDate;

export const sortedStatuses = (list: ClickupList | null): ClickupListStatus[] => [...(list?.statuses ?? [])].sort((a, b) => a.orderindex - b.orderindex);
export const doneStatusOf = (list: ClickupList | null) => sortedStatuses(list).find((s) => s.type === "closed") ?? null;
export function openStatusOf(list: ClickupList | null): ClickupListStatus | null {
  const statuses = sortedStatuses(list);
  return statuses.find((s) => s.type === "open") ?? statuses.find((s) => s.type !== "closed") ?? null;
}

const sameIds = (a: number[], b: number[]) => a.length === b.length && a.every((id) => b.includes(id)) && b.every((id) => a.includes(id));

/** The input of an update: ClickUp's keys for the fields that changed. */
export function taskUpdateInput(before: ClickupTaskForm, after: ClickupTaskForm): Record<string, unknown> {
  const input: Record<string, unknown> = {};
  if (before.name !== after.name) input.name = after.name;
  if (before.description !== after.description) input.markdown_content = after.description;
  if (before.status !== after.status) input.status = after.status;
  if (before.priority !== after.priority) input.priority = after.priority;
  if (!sameIds(before.assigneeIds, after.assigneeIds))
    input.assignees = { add: after.assigneeIds.filter((id) => !before.assigneeIds.includes(id)), rem: before.assigneeIds.filter((id) => !after.assigneeIds.includes(id)) };
  if (before.startDate !== after.startDate) Object.assign(input, { start_date: after.startDate, start_date_time: false });
  if (before.dueDate !== after.dueDate) Object.assign(input, { due_date: after.dueDate, due_date_time: false });
  return input;
}

export function taskCreateInput(form: ClickupTaskForm): Record<string, unknown> {
  const input: Record<string, unknown> = { name: form.name.trim() };
  if (form.description.trim()) input.markdown_content = form.description;
  if (form.status) input.status = form.status;
  if (form.priority !== null) input.priority = form.priority;
  if (form.assigneeIds.length) input.assignees = form.assigneeIds;
  if (form.startDate !== null) Object.assign(input, { start_date: form.startDate, start_date_time: false });
  if (form.dueDate !== null) Object.assign(input, { due_date: form.dueDate, due_date_time: false });
  return input;
}

const midnight = (ms: number) => {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
};
/** Whole local calendar days from `now` to `ms`. */
export const dayDistance = (ms: number, now: number) => Math.round((midnight(ms) - midnight(now)) / 86_400_000);

export function dueLabel(due: number | null, now: number): { text: string; overdue: boolean } | null {
  if (due === null) return null;
  const n = dayDistance(due, now);
  if (n === 0) return { text: "Today", overdue: false };
  if (n === 1) return { text: "Tomorrow", overdue: false };
  if (n === -1) return { text: "Yesterday", overdue: true };
  return { text: new Date(due).toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" }), overdue: n < 0 };
}

/** The text an agent gets for a task: heading, description, then the file lines. */
export function taskPrompt(task: ClickupTask, attached: string[], missing: { title: string; url: string }[]): string {
  const blocks = [`# ${task.name.trim()}`, (task.markdownDescription ?? "").trim().slice(0, 4000)];
  const lines = [
    ...(attached.length ? [`Attached files: ${attached.join(", ")}`] : []),
    ...missing.map((m) => `File: [${m.title || "attachment"}](${m.url})`),
  ];
  blocks.push(lines.join("\n"));
  return blocks.filter((b) => b !== "").join("\n\n");
}
