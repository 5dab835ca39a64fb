// The rules behind the Task Manager's layouts and the task editor's small
// pieces: groups, the table's sort and stored state, the board's card and
// column order, the day texts, the focus chip, the timeline, and the day
// groups and carry-over list of a selected day.

import { isProjectFolder, pathKey, projectName } from "../lib/paths";
import { completedOn, firstFocusDay, isInFocusOn, localDay, TASK_STATUSES, TASK_STATUS_LABELS, type TaskRecord, type TaskStatus } from "./rules";

// ---- days -----------------------------------------------------------------------------

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

const parts = (day: string) => day.split("-").map(Number) as [number, number, number];
const utcOf = (day: string) => {
  const [y, m, d] = parts(day);
  return Date.UTC(y, m - 1, d);
};
const weekdayOf = (day: string) => new Date(utcOf(day)).getUTCDay();

/** "5 Mar". */
export function shortDate(day: string): string {
  const [, m, d] = parts(day);
  return `${d} ${MONTHS[m - 1]}`;
}

/** "Mon 5 Mar". */
export const dayLabel = (day: string): string => `${WEEKDAYS[weekdayOf(day)]} ${shortDate(day)}`;

/** "Tue" and the day of the month, as the strip and the focus menu show a day. */
export const weekdayShort = (day: string): string => WEEKDAYS[weekdayOf(day)];
export const dayOfMonth = (day: string): number => parts(day)[2];

/** Whole days from the first day to the second, both taken as UTC dates. */
export const daysBetween = (from: string, to: string): number => Math.round((utcOf(to) - utcOf(from)) / 86_400_000);

/** The day `n` days after the given one. */
export function addDays(day: string, n: number): string {
  const d = new Date(utcOf(day) + n * 86_400_000);
  return `${d.getUTCFullYear()}-${String(d.getUTCMonth() + 1).padStart(2, "0")}-${String(d.getUTCDate()).padStart(2, "0")}`;
}

const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ["year", 365.25 * 86_400_000],
  ["month", 4.34524 * 7 * 86_400_000],
  ["week", 7 * 86_400_000],
  ["day", 86_400_000],
  ["hour", 3_600_000],
  ["minute", 60_000],
  ["second", 1000],
];
const relative = new Intl.RelativeTimeFormat("en", { numeric: "auto" });

/** "3 hours ago", "yesterday": the largest unit that keeps the amount at one or more; empty for no time. */
export function taskRelativeTime(time: number | undefined, now = Date.now()): string {
  if (!time) return "";
  const delta = time - now;
  for (const [unit, ms] of UNITS) {
    if (Math.abs(delta) >= ms || unit === "second") return relative.format(Math.round(delta / ms), unit);
  }
  return "";
}

/** "9:05 AM". */
export function clockTime(time: number): string {
  const d = new Date(time);
  const h = d.getHours();
  return `${h % 12 || 12}:${String(d.getMinutes()).padStart(2, "0")} ${h < 12 ? "AM" : "PM"}`;
}

// ---- chips and timeline ---------------------------------------------------------------

export interface FocusChipText {
  label: string;
  title: string;
  past: boolean;
}

/** The focus label of a task for today, or null when it has no focus day. */
export function focusChip(task: Pick<TaskRecord, "focusDate" | "focusDays" | "createdAt">, today: string): FocusChipText | null {
  const day = task.focusDate;
  if (!day) return null;
  if (day > today) return { label: shortDate(day), title: `In focus: ${shortDate(day)}`, past: false };
  const first = firstFocusDay(task, today);
  if (first && first < today) {
    const n = daysBetween(first, today);
    const label = n === 1 ? "Since yesterday" : n <= 6 ? `Since ${n} days ago` : `Since ${shortDate(first)}`;
    return { label, title: `In focus since ${shortDate(first)}, still unfinished`, past: true };
  }
  return { label: "Today", title: "In focus: Today", past: false };
}

/** The done chip shows instead of the focus chip on a past selected day the task was completed on. */
export const showsDoneChip = (task: Pick<TaskRecord, "completedAt">, day: string | null, today: string): boolean => !!day && day < today && completedOn(task, day);

const dayWord = (n: number) => `${n} ${n === 1 ? "day" : "days"}`;

/** The days a task was in focus up to today: its focus days, a focus date not after today, its creation day when it was in focus then. */
export function pastFocusDays(task: Pick<TaskRecord, "focusDate" | "focusDays" | "createdAt">, today: string): string[] {
  const days = new Set(task.focusDays);
  if (task.focusDate && task.focusDate <= today) days.add(task.focusDate);
  const created = localDay(task.createdAt);
  if (isInFocusOn(task, created)) days.add(created);
  return [...days].sort();
}

const NB = "\u00a0\u00a0";

/** The timeline's lines: created, the focus days, completed or open, and a planned day. */
export function taskTimeline(task: TaskRecord, today: string): string[] {
  const out = [`Created${NB}${shortDate(localDay(task.createdAt))}`];
  const days = pastFocusDays(task, today);
  if (days.length) out.push(`In focus${NB}${days.length <= 5 ? days.map(shortDate).join(" · ") : `${shortDate(days[0])} … ${shortDate(days[days.length - 1])} · ${days.length} days`}`);
  const first = firstFocusDay(task, today);
  if (task.status === "completed" && task.completedAt) {
    const done = localDay(task.completedAt);
    out.push(`Completed${NB}${shortDate(done)}${first ? ` · took ${dayWord(daysBetween(first, done))}` : ""}`);
  } else out.push(`Open${first ? ` · ${dayWord(daysBetween(first, today))}` : ""}`);
  if (task.focusDate && task.focusDate > today) out.push(`Planned${NB}${dayLabel(task.focusDate)}`);
  return out;
}

// ---- groups ---------------------------------------------------------------------------

export type TaskGrouping = "none" | "status" | "project";
export type TasksLayout = "list" | "table" | "board";

export const GROUPING_LABELS: Record<TaskGrouping, string> = { none: "No grouping", status: "Group by status", project: "Group by project" };
export const GROUPINGS_OF: Record<TasksLayout, readonly TaskGrouping[]> = { list: ["none", "status", "project"], table: ["status", "project", "none"], board: ["status", "project"] };
export const DEFAULT_GROUPING: Record<TasksLayout, TaskGrouping> = { list: "none", table: "status", board: "status" };

export interface TaskSection {
  key: string;
  label: string;
  status?: TaskStatus;
  /** The project folder of a project group; absent for Personal. */
  projectCwd?: string;
  tasks: TaskRecord[];
}

export const PERSONAL_KEY = "project:personal";

/** The group key of a task's project. */
export const projectKeyOf = (projectCwd: string | undefined): string => (projectCwd && isProjectFolder(projectCwd) ? `project:${pathKey(projectCwd)}` : PERSONAL_KEY);

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

/** The tasks in groups; inside a group the tasks keep their order. */
export function taskGroups(tasks: readonly TaskRecord[], grouping: TaskGrouping): TaskSection[] {
  if (grouping === "none") return [{ key: "all", label: "All tasks", tasks: [...tasks] }];
  if (grouping === "status")
    return TASK_STATUSES.map((status) => ({ key: `status:${status}`, label: TASK_STATUS_LABELS[status], status, tasks: tasks.filter((t) => t.status === status) })).filter((g) => g.tasks.length);
  const groups = new Map<string, TaskSection>();
  for (const t of tasks) {
    const key = projectKeyOf(t.projectCwd);
    let group = groups.get(key);
    if (!group) {
      group = key === PERSONAL_KEY ? { key, label: "Personal", tasks: [] } : { key, label: projectName(t.projectCwd!), projectCwd: t.projectCwd, tasks: [] };
      groups.set(key, group);
    }
    group.tasks.push(t);
  }
  return [...groups.values()].sort((a, b) => {
    if (a.key === PERSONAL_KEY || b.key === PERSONAL_KEY) return a.key === PERSONAL_KEY ? (b.key === PERSONAL_KEY ? 0 : 1) : -1;
    return collator.compare(a.label, b.label) || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);
  });
}

/** Groups whose key is saved come first in the saved order; the others follow as they came. */
export function orderGroups<G extends { key: string }>(groups: readonly G[], saved: readonly string[]): G[] {
  const at = new Map(saved.map((k, i) => [k, i]));
  const listed = groups.filter((g) => at.has(g.key)).sort((a, b) => at.get(a.key)! - at.get(b.key)!);
  return [...listed, ...groups.filter((g) => !at.has(g.key))];
}

/** The key moved before `before`, or to the end when that is none or not listed. */
export function moveGroupKey(keys: readonly string[], key: string, before: string | null): string[] {
  const out = keys.filter((k) => k !== key);
  const at = before === null ? -1 : out.indexOf(before);
  out.splice(at < 0 ? out.length : at, 0, key);
  return out;
}

// ---- table ----------------------------------------------------------------------------

export type TableColumn = "title" | "status" | "project" | "tags" | "updated" | "completed";
export interface TableColumnSpec {
  key: TableColumn;
  header: string;
  width: number;
  min: number;
  hideable: boolean;
}
export const TABLE_COLUMNS: readonly TableColumnSpec[] = [
  { key: "title", header: "Title", width: 320, min: 200, hideable: false },
  { key: "status", header: "Status", width: 140, min: 110, hideable: true },
  { key: "project", header: "Project", width: 170, min: 120, hideable: true },
  { key: "tags", header: "Tags", width: 200, min: 100, hideable: true },
  { key: "updated", header: "Updated", width: 120, min: 90, hideable: true },
  { key: "completed", header: "Completed", width: 130, min: 90, hideable: true },
];
export const TABLE_MAX_WIDTH = 640;

export interface TableSort {
  column: TableColumn;
  dir: "asc" | "desc";
}
export interface TableState {
  widths: Record<TableColumn, number>;
  hidden: TableColumn[];
  sort: TableSort;
  collapsed: string[];
}

const columnOf = (key: unknown) => TABLE_COLUMNS.find((c) => c.key === key);
export const clampColumnWidth = (column: TableColumn, width: number): number => Math.min(TABLE_MAX_WIDTH, Math.max(columnOf(column)!.min, Math.round(width)));

export const defaultTableState = (): TableState => ({
  widths: Object.fromEntries(TABLE_COLUMNS.map((c) => [c.key, c.width])) as Record<TableColumn, number>,
  hidden: ["completed"],
  sort: { column: "updated", dir: "desc" },
  collapsed: [],
});

const GROUP_KEY = /^(status|project):/;
const isGroupKey = (k: unknown): k is string => typeof k === "string" && k.length <= 1024 && GROUP_KEY.test(k);
const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

function groupKeys(value: unknown, bareStatus: boolean): string[] {
  if (!Array.isArray(value)) return [];
  const keys = value.map((k) => (bareStatus && typeof k === "string" && (TASK_STATUSES as readonly string[]).includes(k) ? `status:${k}` : k)).filter(isGroupKey);
  return [...new Set(keys)];
}

/** The stored table state as read: widths clamped, unknown columns and keys dropped; anything unreadable gives the default. */
export function readTableState(raw: string | null): TableState {
  const state = defaultTableState();
  let value: unknown;
  try {
    value = raw ? JSON.parse(raw) : null;
  } catch {
    return state;
  }
  if (!isObject(value)) return state;
  if (isObject(value.widths))
    for (const [key, width] of Object.entries(value.widths)) {
      const column = columnOf(key);
      if (column && typeof width === "number" && Number.isFinite(width)) state.widths[column.key] = clampColumnWidth(column.key, width);
    }
  if (Array.isArray(value.hidden)) state.hidden = [...new Set(value.hidden.filter((k): k is TableColumn => !!columnOf(k)?.hideable))];
  if (isObject(value.sort) && columnOf(value.sort.column) && (value.sort.dir === "asc" || value.sort.dir === "desc")) state.sort = { column: value.sort.column as TableColumn, dir: value.sort.dir };
  state.collapsed = groupKeys(value.collapsed, true);
  return state;
}

/** The board's saved column order as read. */
export function readBoardOrder(raw: string | null): string[] {
  try {
    const value: unknown = raw ? JSON.parse(raw) : null;
    return isObject(value) ? groupKeys(value.order, false) : [];
  } catch {
    return [];
  }
}

/** A different column starts with its own direction (newest first for times); the same column flips. */
export function nextTableSort(sort: TableSort, column: TableColumn): TableSort {
  if (sort.column === column) return { column, dir: sort.dir === "asc" ? "desc" : "asc" };
  return { column, dir: column === "updated" || column === "completed" ? "desc" : "asc" };
}

const folderName = (t: TaskRecord) => (t.projectCwd ? projectName(t.projectCwd) : "");
const sortValue = (t: TaskRecord, column: TableColumn): string | number => {
  switch (column) {
    case "title":
      return t.title;
    case "status":
      return TASK_STATUSES.indexOf(t.status);
    case "project":
      return folderName(t);
    case "tags":
      return t.tags.join(" ");
    case "updated":
      return t.updatedAt;
    case "completed":
      return t.completedAt ?? 0;
  }
};

/** The tasks in the table's order; ties by id ascending. */
export function sortTasksForTable(tasks: readonly TaskRecord[], sort: TableSort): TaskRecord[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  return [...tasks].sort((a, b) => {
    const x = sortValue(a, sort.column);
    const y = sortValue(b, sort.column);
    const c = typeof x === "number" && typeof y === "number" ? x - y : collator.compare(String(x), String(y));
    return c * sign || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  });
}

// ---- board ----------------------------------------------------------------------------

const byId = (a: TaskRecord, b: TaskRecord) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** Ordered cards first by sort order, then the others newest first; ties by id. */
export function boardColumnOrder(tasks: readonly TaskRecord[]): TaskRecord[] {
  const ordered = tasks.filter((t) => t.sortOrder !== undefined).sort((a, b) => a.sortOrder! - b.sortOrder! || byId(a, b));
  const rest = tasks.filter((t) => t.sortOrder === undefined).sort((a, b) => b.updatedAt - a.updatedAt || byId(a, b));
  return [...ordered, ...rest];
}

/** The new sort orders after moving a card to an index of a column: only the cards off their positions. */
export function reorderBoardColumn(column: readonly TaskRecord[], movedId: string, index: number, moved: TaskRecord): { id: string; sortOrder: number }[] {
  const list = column.filter((t) => t.id !== movedId);
  list.splice(Math.max(0, Math.min(index, list.length)), 0, moved);
  return list.flatMap((t, position) => (t.sortOrder === position ? [] : [{ id: t.id, sortOrder: position }]));
}

// ---- days -----------------------------------------------------------------------------

/** With a day selected, the list's two groups: completed on it, and in focus on it without being completed then. */
export function dayGroups(tasks: readonly TaskRecord[], day: string): TaskSection[] {
  const done = tasks.filter((t) => completedOn(t, day));
  const focus = tasks.filter((t) => !completedOn(t, day) && isInFocusOn(t, day));
  return [
    { key: "day:completed", label: "Completed", status: "completed" as const, tasks: done },
    { key: "day:focus", label: "In focus", tasks: focus },
  ].filter((g) => g.tasks.length);
}

/** Tasks planned before today that are still open, not archived and not in focus today. */
export const unfinishedFromEarlier = (tasks: readonly TaskRecord[], today: string): TaskRecord[] =>
  tasks.filter((t) => !!t.focusDate && t.focusDate < today && t.status !== "completed" && t.archivedAt === undefined && !isInFocusOn(t, today));

/** Whether a task counts for a day of the strip. */
export const countsForDay = (t: TaskRecord, day: string): boolean => isInFocusOn(t, day) || completedOn(t, day);

/** The seven days of the strip around an anchor. */
export const stripDays = (anchor: string): string[] => [-3, -2, -1, 0, 1, 2, 3].map((n) => addDays(anchor, n));

/** "Could not {verb} "{title}": {error}". */
export const taskActionError = (verb: string, title: string, error: unknown): string => `Could not ${verb} "${title}": ${error instanceof Error ? error.message : String(error)}`;

/** A searchable menu's entries for a query: the items whose label or description holds it, ignoring case; all for a blank query. */
export function searchMenuEntries<T extends { kind: string; label?: string; description?: string }>(entries: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...entries];
  return entries.filter((e) => e.kind === "item" && `${e.label ?? ""}\n${e.description ?? ""}`.toLowerCase().includes(q));
}
