// The task rules the views share: statuses and their labels, focus days,
// the filter of the Task Manager and the pickers, subtasks, and the text
// forms of a task. Plain functions over task values; nothing here calls the core.

import { pathKey } from "../lib/paths";
import { normalizeNoteTags } from "../notes";

export type TaskStatus = "todo" | "in_progress" | "blocked" | "review" | "completed";

export const TASK_STATUSES: readonly TaskStatus[] = ["todo", "in_progress", "blocked", "review", "completed"];
export const TASK_STATUS_LABELS: Readonly<Record<TaskStatus, string>> = {
  todo: "Todo",
  in_progress: "Progress",
  blocked: "Blocked",
  review: "Verify",
  completed: "Completed",
};
export const MAX_SUBTASKS = 100;
export const SUBTASK_TITLE_MAX = 200;

export interface Subtask {
  id: string;
  title: string;
  status: TaskStatus;
}

export interface TaskRecord {
  id: string;
  title: string;
  body: string;
  status: TaskStatus;
  tags: string[];
  projectCwd?: string;
  sourceSessionId?: string;
  sourceBlockId?: string;
  createdAt: number;
  updatedAt: number;
  completedAt?: number;
  focusDate?: string;
  focusDays: string[];
  archivedAt?: number;
  sortOrder?: number;
  subtasks: Subtask[];
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The local calendar day of a time (now when absent) as "YYYY-MM-DD". */
export function localDay(time: number = Date.now()): string {
  const d = new Date(time);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

/** The day strings of a list, without repeats, in ascending order; anything else gives an empty list. */
export function normalizeFocusDays(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((d): d is string => typeof d === "string" && DAY.test(d)))].sort();
}

type FocusFields = Pick<TaskRecord, "focusDays" | "focusDate" | "createdAt">;

/** Planned for the day, or created on it without a later planned day. */
export function isInFocusOn(task: FocusFields, day: string): boolean {
  if (task.focusDays.includes(day) || task.focusDate === day) return true;
  if (localDay(task.createdAt) !== day) return false;
  return !task.focusDate || task.focusDate <= day;
}

export function completedOn(task: Pick<TaskRecord, "completedAt">, day: string): boolean {
  return task.completedAt !== undefined && localDay(task.completedAt) === day;
}

/** The earliest day the task was in focus up to today, or undefined. */
export function firstFocusDay(task: FocusFields, today: string): string | undefined {
  const days = [...task.focusDays];
  if (task.focusDate && task.focusDate <= today) days.push(task.focusDate);
  const created = localDay(task.createdAt);
  if (isInFocusOn(task, created)) days.push(created);
  return days.length ? days.sort()[0] : undefined;
}

export type StatusReading = { ok: true; status: TaskStatus; archived: boolean } | { ok: false; error: string };

/** Reads a status as a person or an agent writes it ("In Progress", "done", "deferred"). */
export function parseTaskStatus(value: unknown): StatusReading {
  if (typeof value !== "string") return { ok: false, error: "Invalid task status" };
  let key = value.trim().toLowerCase().replace(/[\s-]+/g, "_");
  if (key === "progress") key = "in_progress";
  if (key === "done") key = "completed";
  if (key === "draft") return { ok: true, status: "todo", archived: false };
  if (key === "deferred") return { ok: true, status: "todo", archived: true };
  if ((TASK_STATUSES as readonly string[]).includes(key)) return { ok: true, status: key as TaskStatus, archived: false };
  return { ok: false, error: `Invalid task status: ${value}` };
}

const newId = () => crypto.randomUUID();
const cutTitle = (title: string) => [...title.trim()].slice(0, SUBTASK_TITLE_MAX).join("");

export function newSubtask(title: string, status: TaskStatus = "todo"): Subtask {
  return { id: newId(), title: cutTitle(title), status };
}

/** Well-formed subtasks of a stored value; an unreadable status reads as "todo". */
export function normalizeSubtasks(value: unknown): Subtask[] {
  if (!Array.isArray(value)) return [];
  const out: Subtask[] = [];
  for (const raw of value) {
    if (!raw || typeof raw !== "object") continue;
    const r = raw as Record<string, unknown>;
    if (typeof r.id !== "string" || typeof r.title !== "string" || !r.title.trim()) continue;
    const status = parseTaskStatus(r.status);
    out.push({ id: r.id, title: r.title.trim(), status: status.ok ? status.status : "todo" });
  }
  return out;
}

export type SubtasksReading = { ok: true; subtasks: Subtask[] } | { ok: false; error: string };

/** Subtasks as an agent gives them: titles, or `{ id?, title?, status? }` against the existing ones. */
export function subtasksFromInput(value: unknown, existing: readonly Subtask[]): SubtasksReading {
  if (!Array.isArray(value)) return { ok: false, error: "subtasks must be an array" };
  if (value.length > MAX_SUBTASKS) return { ok: false, error: `A task can have at most ${MAX_SUBTASKS} subtasks` };
  const out: Subtask[] = [];
  for (const [i, entry] of value.entries()) {
    if (typeof entry === "string") {
      if (!entry.trim()) return { ok: false, error: `subtasks[${i}] is empty` };
      out.push(newSubtask(entry));
      continue;
    }
    if (!entry || typeof entry !== "object" || Array.isArray(entry)) return { ok: false, error: `subtasks[${i}] must be a title or { title, status }` };
    const e = entry as Record<string, unknown>;
    const found = e.id !== undefined ? existing.find((s) => s.id === e.id) : undefined;
    if (e.id !== undefined && !found) return { ok: false, error: `subtasks[${i}].id was not found` };
    const title = e.title !== undefined ? e.title : found?.title;
    if (typeof title !== "string" || !title.trim()) return { ok: false, error: `subtasks[${i}].title is required` };
    let status: TaskStatus = found?.status ?? "todo";
    if (e.status !== undefined) {
      const parsed = parseTaskStatus(e.status);
      if (!parsed.ok) return parsed;
      status = parsed.status;
    }
    out.push(found ? { id: found.id, title: cutTitle(title), status } : newSubtask(title, status));
  }
  return { ok: true, subtasks: out };
}

export function subtaskProgress(subtasks: readonly Subtask[] | undefined): { done: number; total: number } {
  const list = subtasks ?? [];
  return { done: list.filter((s) => s.status === "completed").length, total: list.length };
}

export const toggleSubtask = (subtasks: readonly Subtask[], id: string): Subtask[] =>
  subtasks.map((s) => (s.id === id ? { ...s, status: s.status === "completed" ? "todo" : "completed" } : { ...s }));

export const updateSubtask = (subtasks: readonly Subtask[], id: string, patch: Partial<Omit<Subtask, "id">>): Subtask[] =>
  subtasks.map((s) => (s.id === id ? { ...s, ...patch } : { ...s }));

export const removeSubtask = (subtasks: readonly Subtask[], id: string): Subtask[] => subtasks.filter((s) => s.id !== id).map((s) => ({ ...s }));

export function moveSubtask(subtasks: readonly Subtask[], id: string, step: -1 | 1): Subtask[] {
  const out = subtasks.map((s) => ({ ...s }));
  const from = out.findIndex((s) => s.id === id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= out.length) return out;
  [out[from], out[to]] = [out[to], out[from]];
  return out;
}

export interface TaskFilter {
  query?: string;
  statuses?: readonly TaskStatus[];
  day?: string;
  archived?: boolean | "all";
  projectCwds?: readonly (string | null)[];
  projectCwd?: string | null;
  tags?: readonly string[];
  tagMatch?: "any" | "all";
}

const sameProject = (task: TaskRecord, folder: string | null) => (folder === null ? !task.projectCwd : !!task.projectCwd && pathKey(task.projectCwd) === pathKey(folder));

/** The tasks a filter keeps, most recently updated first, ties by id. */
export function filterTasks(tasks: readonly TaskRecord[], filter: TaskFilter = {}): TaskRecord[] {
  const tags = normalizeNoteTags(filter.tags ?? []);
  const query = filter.query?.trim().toLowerCase() ?? "";
  const projects = filter.projectCwds?.map((p) => (p === null ? null : p));
  const kept = tasks.filter((t) => {
    if (filter.statuses?.length && !filter.statuses.includes(t.status)) return false;
    if (filter.day !== undefined) {
      if (!isInFocusOn(t, filter.day) && !completedOn(t, filter.day)) return false;
    } else if (filter.archived === true) {
      if (t.archivedAt === undefined) return false;
    } else if (filter.archived !== "all" && t.archivedAt !== undefined) return false;
    if (projects) {
      if (!projects.some((p) => sameProject(t, p))) return false;
    } else if (filter.projectCwd !== undefined && !sameProject(t, filter.projectCwd)) return false;
    if (tags.length) {
      const own = normalizeNoteTags(t.tags);
      if (filter.tagMatch === "any" ? !tags.some((x) => own.includes(x)) : !tags.every((x) => own.includes(x))) return false;
    }
    if (query && ![t.title, t.body, ...t.tags, t.projectCwd ?? ""].join("\n").toLowerCase().includes(query)) return false;
    return true;
  });
  return kept.sort((a, b) => b.updatedAt - a.updatedAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** "# {title}" and, when there is one, the body after an empty line; always ends with a line break. */
export function taskMarkdown(title: string, body: string): string {
  const text = body.trim();
  return `# ${title.trim()}${text ? `\n\n${text}` : ""}\n`;
}

/** "Task: {title}", its tags and its body, each after a blank line, ending with a blank line. */
export function taskInsertionText(task: Pick<TaskRecord, "title" | "tags" | "body">): string {
  let out = `Task: ${task.title}`;
  if (task.tags.length) out += `\n\nTags: ${task.tags.map((t) => `#${t}`).join(" ")}`;
  if (task.body.trim()) out += `\n\n${task.body.trim()}`;
  return `${out}\n\n`;
}

// ---- quick capture ------------------------------------------------------------------

export const QUICK_COMPOSER_KIND_KEY = "orvex.quickComposer.kind";

export interface QuickTaskForm {
  status: TaskStatus;
  focusDay: string | null;
  tagsText: string;
  projectCwd: string | null;
}

export const quickTaskDefaults = (): QuickTaskForm => ({ status: "todo", focusDay: null, tagsText: "", projectCwd: null });

/** The tags field's words, split at blanks and commas, without leading "#". */
export const tagsFromText = (text: string): string[] =>
  text
    .split(/[\s,]+/)
    .map((t) => t.replace(/^#+/, "").trim())
    .filter(Boolean);

export interface QuickTask {
  title: string;
  body: string;
  status: TaskStatus;
  tags: string[];
  projectCwd?: string;
  focusDays?: string[];
}

/** The first non-blank line is the title (without heading marks), the rest the body; nothing when there is no title. */
export function quickTaskFromText(text: string, form: QuickTaskForm): QuickTask | null {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  const first = lines.findIndex((l) => l.trim() !== "");
  if (first < 0) return null;
  const title = lines[first].trim().replace(/^#+\s*/, "");
  if (!title) return null;
  const task: QuickTask = { title, body: lines.slice(first + 1).join("\n").trim(), status: form.status, tags: tagsFromText(form.tagsText) };
  if (form.projectCwd) task.projectCwd = form.projectCwd;
  if (form.focusDay) task.focusDays = [form.focusDay];
  return task;
}
