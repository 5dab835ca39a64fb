// The task client: the one way to the task store. It normalises what the
// store returns, runs the writes of each task one after another (each update
// reads the task fresh before writing it whole), and tells this window and
// every other one when tasks change. It also holds the "#" picker's ranking.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { KeyedTaskChains } from "../lib/taskChains";
import { containsTokens } from "../files";
import { deriveNoteTitle, normalizeNoteTags } from "../notes";
import { filterTasks, normalizeFocusDays, normalizeSubtasks, parseTaskStatus, type Subtask, type TaskRecord, type TaskStatus } from "./rules";

export const TASK_TRIGGER = "#";
export const TASKS_CHANGED_EVENT = "orvex:tasks-changed";
export const TASKS_CHANGED_BROADCAST = "orvex://tasks-changed";
export const TASK_PICKER_EMPTY = "No Todo tasks for this project or Personal. Add them in Tasks.";
export const TASK_NOT_FOUND = "Task was not found";

/** What `tasks_upsert` takes. Every key is sent, so a cleared field clears the stored one. */
export interface TaskUpsert {
  id: string;
  title: string;
  body: string;
  status: TaskStatus;
  tags: string[];
  projectCwd: string | null;
  sourceSessionId: string | null;
  sourceBlockId: string | null;
  focusDate: string | null;
  focusDays: string[];
  today?: string;
  archived: boolean;
  sortOrder: number | null;
  subtasks: Subtask[];
}

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const str = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

/** A stored task as the views see it, and whether its status was a legacy one ("draft", "deferred"). */
export function readTask(raw: Record<string, unknown>): { task: TaskRecord; legacy: boolean } {
  const parsed = parseTaskStatus(raw.status);
  const legacy = raw.status === "draft" || raw.status === "deferred";
  const updatedAt = num(raw.updatedAt) ?? 0;
  const task: TaskRecord = {
    id: String(raw.id ?? ""),
    title: str(raw.title) ?? "",
    body: str(raw.body) ?? "",
    status: parsed.ok ? parsed.status : "todo",
    tags: Array.isArray(raw.tags) ? raw.tags.filter((t): t is string => typeof t === "string") : [],
    createdAt: num(raw.createdAt) ?? 0,
    updatedAt,
    focusDays: normalizeFocusDays(raw.focusDays),
    subtasks: normalizeSubtasks(raw.subtasks),
  };
  for (const key of ["projectCwd", "sourceSessionId", "sourceBlockId", "focusDate"] as const) {
    const v = str(raw[key]);
    if (v !== undefined) task[key] = v;
  }
  for (const key of ["completedAt", "archivedAt", "sortOrder"] as const) {
    const v = num(raw[key]);
    if (v !== undefined) task[key] = v;
  }
  if (parsed.ok && parsed.archived && task.archivedAt === undefined) task.archivedAt = updatedAt;
  return { task, legacy };
}

/** A stored task as the views see it. */
export const normalizeTask = (raw: Record<string, unknown>): TaskRecord => readTask(raw).task;

/** A task as an upsert of itself: every field but its times, `archived` when it has `archivedAt`. */
export function taskToInput(task: TaskRecord): TaskUpsert {
  return {
    id: task.id,
    title: task.title,
    body: task.body,
    status: task.status,
    tags: [...task.tags],
    projectCwd: task.projectCwd ?? null,
    sourceSessionId: task.sourceSessionId ?? null,
    sourceBlockId: task.sourceBlockId ?? null,
    focusDate: task.focusDate ?? null,
    focusDays: [...task.focusDays],
    archived: task.archivedAt !== undefined,
    sortOrder: task.sortOrder ?? null,
    subtasks: task.subtasks.map((s) => ({ ...s })),
  };
}

const queues = new KeyedTaskChains();
let cache: TaskRecord[] | null = null;

const records = (list: unknown) => (Array.isArray(list) ? list : []).filter((t): t is Record<string, unknown> => !!t && typeof t === "object");

/** Every task, normalised; tasks of a legacy status are saved again in the background. */
export async function listTasks(): Promise<TaskRecord[]> {
  const read = records(await call("tasks_list")).map(readTask);
  cache = read.map((r) => r.task);
  for (const { task, legacy } of read) {
    if (legacy) void queues.run(task.id, () => saveTask(taskToInput(task))).catch(() => undefined);
  }
  return cache;
}

export const cachedTasks = (): TaskRecord[] | null => cache;

/** One task, or null when the store has none. */
export async function getTask(id: string): Promise<TaskRecord | null> {
  const raw = await call("tasks_get", { id });
  return raw && typeof raw === "object" ? normalizeTask(raw as Record<string, unknown>) : null;
}

/** Tells this window and every other one that tasks changed. */
export function notifyTasksChanged(): void {
  cache = null;
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(TASKS_CHANGED_EVENT));
  void call("plugin:event|emit", { event: TASKS_CHANGED_BROADCAST, payload: null }).catch(() => undefined);
}

/** Called when tasks change in this window or in another one. */
export function onTasksChanged(callback: () => void): () => void {
  window.addEventListener(TASKS_CHANGED_EVENT, callback);
  let off: () => void = () => undefined;
  try {
    off = listen(TASKS_CHANGED_BROADCAST, () => callback());
  } catch {
    // a page without the bridge hears only its own window
  }
  return () => {
    window.removeEventListener(TASKS_CHANGED_EVENT, callback);
    off();
  };
}

/** Stores a task (title trimmed, else derived from the body; tags normalised) and returns it as stored. */
export async function saveTask(task: TaskUpsert): Promise<TaskRecord> {
  const title = task.title.trim() || deriveNoteTitle(task.body);
  const saved = await call("tasks_upsert", { task: { ...task, title, tags: normalizeNoteTags(task.tags) } });
  notifyTasksChanged();
  return normalizeTask((saved ?? {}) as Record<string, unknown>);
}

export type NewTask = Partial<Omit<TaskUpsert, "id">> & { today?: unknown };

/** Creates a todo task under a new id; a title left out comes from the body. */
export function createTask({ today: _today, ...fields }: NewTask): Promise<TaskRecord> {
  const body = fields.body ?? "";
  return saveTask({
    projectCwd: null,
    sourceSessionId: null,
    sourceBlockId: null,
    focusDate: null,
    archived: false,
    sortOrder: null,
    subtasks: [],
    ...fields,
    id: crypto.randomUUID(),
    title: fields.title?.trim() || deriveNoteTitle(body),
    body,
    status: fields.status ?? "todo",
    tags: fields.tags ?? [],
    focusDays: fields.focusDays ?? [],
  });
}

/** Fields of a patch where null clears the stored value and a missing key keeps it. */
const CLEARABLE = ["focusDate", "sortOrder", "sourceSessionId", "sourceBlockId", "projectCwd"] as const;

export type TaskPatch = Partial<Omit<TaskUpsert, "id">>;

/** Reads the task fresh and saves it with the patch, after the task's earlier writes. */
export function updateTask(id: string, patch: TaskPatch): Promise<TaskRecord> {
  return queues.run(id, async () => {
    const fresh = await getTask(id);
    if (!fresh) throw new Error(TASK_NOT_FOUND);
    const input: TaskUpsert = { ...taskToInput(fresh) };
    for (const [key, value] of Object.entries(patch) as [keyof TaskPatch, unknown][]) {
      if (value === undefined) continue;
      (input as unknown as Record<string, unknown>)[key] = value;
    }
    for (const key of CLEARABLE) if (patch[key] === null) (input as unknown as Record<string, unknown>)[key] = null;
    if (patch.today === undefined) delete input.today;
    return saveTask(input);
  });
}

/** Deletes a task, after its earlier writes. */
export function deleteTask(id: string): Promise<void> {
  return queues.run(id, async () => {
    await call("tasks_delete", { id });
    notifyTasksChanged();
  });
}

// ---- the "#" picker -------------------------------------------------------------------

export type TaskGroup = "project" | "personal";
export interface TaskCandidate {
  task: TaskRecord;
  group: TaskGroup;
}

/** The Todo tasks that are not archived: the folder's first, then those of no project, each most recently updated first. */
export function taskPickerCandidates(tasks: readonly TaskRecord[], folder: string | null): TaskCandidate[] {
  const kept = filterTasks(tasks, { statuses: ["todo"], projectCwds: folder ? [folder, null] : [null] });
  const project = folder ? kept.filter((t) => !!t.projectCwd) : [];
  const personal = kept.filter((t) => !t.projectCwd);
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
    const score = title.startsWith(q) ? 3 : title.includes(q) ? 2 : containsTokens(words, title) ? 1 : [c.task.body, ...c.task.tags].join("\n").toLowerCase().includes(q) ? 0.5 : 0;
    if (score) scored.push({ c, score, i });
  });
  const rank = (g: TaskGroup) => (g === "project" ? 0 : 1);
  return scored
    .sort((a, b) => rank(a.c.group) - rank(b.c.group) || b.score - a.score || a.i - b.i)
    .slice(0, limit)
    .map((s) => s.c);
}
