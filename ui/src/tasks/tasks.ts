// Tasks as the composer's "#" picker and the transcript need them: the store's
// list (legacy statuses read as "todo"), saving a task, the Todo tasks of a
// project and of no project, their ranking and the text a chosen task puts in a message.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { pathKey } from "../lib/paths";
import { containsTokens } from "../files";
import { deriveNoteTitle, normalizeNoteTags } from "../notes";

export type TaskStatus = "todo" | "in_progress" | "blocked" | "review" | "completed";

export interface TaskRecord {
  id: string;
  title: string;
  body: string;
  status: TaskStatus;
  tags: string[];
  projectCwd?: string;
  createdAt: number;
  updatedAt: number;
  archivedAt?: number;
}

export const TASK_TRIGGER = "#";
export const TASKS_CHANGED_EVENT = "orvex:tasks-changed";
export const TASKS_CHANGED_BROADCAST = "orvex://tasks-changed";
export const TASK_PICKER_EMPTY = "No Todo tasks for this project or Personal. Add them in Tasks.";

const STATUSES = new Set<TaskStatus>(["todo", "in_progress", "blocked", "review", "completed"]);

/** A stored task as the views see it: "draft" reads as "todo", "deferred" as an archived "todo". */
export function normalizeTask(raw: Record<string, unknown>): TaskRecord {
  const status = String(raw.status ?? "todo");
  const task = { ...raw, tags: Array.isArray(raw.tags) ? raw.tags.filter((t): t is string => typeof t === "string") : [] } as unknown as TaskRecord;
  if (status === "deferred") return { ...task, status: "todo", archivedAt: task.archivedAt ?? task.updatedAt };
  return STATUSES.has(status as TaskStatus) ? task : { ...task, status: "todo" };
}

let cache: TaskRecord[] | null = null;

export async function listTasks(): Promise<TaskRecord[]> {
  const list = await call("tasks_list");
  cache = (Array.isArray(list) ? list : []).filter((t): t is Record<string, unknown> => !!t && typeof t === "object").map(normalizeTask);
  return cache;
}

export const cachedTasks = (): TaskRecord[] | null => cache;

/** Called when tasks change in this window or in another one. */
export function onTasksChanged(callback: () => void): () => void {
  window.addEventListener(TASKS_CHANGED_EVENT, callback);
  const off = listen(TASKS_CHANGED_BROADCAST, () => callback());
  return () => {
    window.removeEventListener(TASKS_CHANGED_EVENT, callback);
    off();
  };
}

export type TaskGroup = "project" | "personal";
export interface TaskCandidate {
  task: TaskRecord;
  group: TaskGroup;
}

const byRecent = (a: TaskRecord, b: TaskRecord) => b.updatedAt - a.updatedAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** The Todo tasks that are not archived: the folder's first, then those of no project, each most recently updated first. */
export function taskPickerCandidates(tasks: readonly TaskRecord[], folder: string | null): TaskCandidate[] {
  const todo = tasks.filter((t) => t.status === "todo" && !t.archivedAt).sort(byRecent);
  const key = folder ? pathKey(folder) : null;
  const project = key ? todo.filter((t) => t.projectCwd && pathKey(t.projectCwd) === key) : [];
  const personal = todo.filter((t) => !t.projectCwd);
  return [...project.map((task) => ({ task, group: "project" as const })), ...personal.map((task) => ({ task, group: "personal" as const }))];
}

export function rankTaskCandidates(tasks: readonly TaskRecord[], query: string, folder: string | null, limit = 8): TaskCandidate[] {
  const candidates = taskPickerCandidates(tasks, folder);
  const q = query.trim().toLowerCase();
  if (!q) return candidates.slice(0, limit);
  const words = q.split(/\s+/);
  const scored: { c: TaskCandidate; score: number; i: number }[] = [];
  candidates.forEach((c, i) => {
    const title = c.task.title.toLowerCase();
    const rest = [c.task.body, ...c.task.tags].join("\n").toLowerCase();
    const score = title.startsWith(q) ? 3 : title.includes(q) ? 2 : containsTokens(words, title) ? 1 : rest.includes(q) ? 0.5 : 0;
    if (score) scored.push({ c, score, i });
  });
  const rank = (g: TaskGroup) => (g === "project" ? 0 : 1);
  return scored
    .sort((a, b) => rank(a.c.group) - rank(b.c.group) || b.score - a.score || a.i - b.i)
    .slice(0, limit)
    .map((s) => s.c);
}

/** "Task: {title}", its tags and its body, each after a blank line, ending with a blank line. */
export function taskInsertionText(task: TaskRecord): string {
  let out = `Task: ${task.title}`;
  if (task.tags.length) out += `\n\nTags: ${task.tags.map((t) => `#${t}`).join(" ")}`;
  if (task.body.trim()) out += `\n\n${task.body.trim()}`;
  return `${out}\n\n`;
}

/** Tells this window that tasks changed. */
export function notifyTasksChanged(): void {
  cache = null;
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(TASKS_CHANGED_EVENT));
}

export interface TaskUpsert {
  id: string;
  title: string;
  body: string;
  status: TaskStatus;
  tags?: string[];
  projectCwd?: string | null;
  sourceSessionId?: string | null;
  sourceBlockId?: string | null;
  focusDays?: string[];
}

/** Stores a task (title trimmed, else derived from the body; tags normalised) and returns it as stored. */
export async function saveTask(task: TaskUpsert): Promise<TaskRecord> {
  const title = task.title.trim() || deriveNoteTitle(task.body);
  const saved = await call("tasks_upsert", { task: { ...task, title, tags: normalizeNoteTags(task.tags ?? []) } });
  notifyTasksChanged();
  return normalizeTask((saved ?? {}) as Record<string, unknown>);
}

export type NewTask = Partial<Omit<TaskUpsert, "id">> & { today?: unknown };

/** Creates a todo task under a new id; a title left out comes from the body. */
export function createTask({ today: _today, ...fields }: NewTask): Promise<TaskRecord> {
  const body = fields.body ?? "";
  return saveTask({
    ...fields,
    id: crypto.randomUUID(),
    title: fields.title?.trim() || deriveNoteTitle(body),
    body,
    status: fields.status ?? "todo",
    tags: fields.tags ?? [],
    focusDays: fields.focusDays ?? [],
  });
}
