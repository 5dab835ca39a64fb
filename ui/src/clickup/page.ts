// The ClickUp page's model: its stored view settings, and the rows, groups
// and sorting of the tasks in scope.

import type { ClickupList, ClickupTask, ClickupUser } from "./client";
import { sortedStatuses } from "./form";

export const VIEW_KEY = "orvex.clickup.view";
export type ClickupViewKind = "list" | "table" | "board";
export type GroupBy = "status" | "assignee" | "priority" | "list" | "none";
export type SortField = "status" | "name" | "assignee" | "priority" | "dueDate" | "startDate" | "dateCreated" | "dateUpdated" | "dateClosed";

export interface ViewSettings {
  view: ClickupViewKind;
  groupBy: GroupBy;
  sort: { field: SortField; dir: "asc" | "desc" };
  collapsed: string[];
  mine: boolean;
  boardColumnWeights: Record<string, number>;
  hiddenStatuses: string[];
  panelWidth: number;
}

export const GROUP_LABELS: Record<GroupBy, string> = { status: "Group by status", assignee: "Group by assignee", priority: "Group by priority", list: "Group by list", none: "No grouping" };
export const SORT_LABELS: Record<SortField, string> = {
  status: "Status",
  name: "Task name",
  assignee: "Assignee",
  priority: "Priority",
  dueDate: "Due date",
  startDate: "Start date",
  dateCreated: "Date created",
  dateUpdated: "Date updated",
  dateClosed: "Date closed",
};
export const PRIORITY_LOOK: Record<number, { label: string; color: string }> = {
  1: { label: "Urgent", color: "#f50000" },
  2: { label: "High", color: "#ffcc00" },
  3: { label: "Normal", color: "#6fddff" },
  4: { label: "Low", color: "#d8d8d8" },
};

const oneOf = <T extends string>(v: unknown, values: readonly T[], fallback: T): T => (values.includes(v as T) ? (v as T) : fallback);
const texts = (v: unknown, limit: number) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string").slice(0, limit) : []);

export function readViewSettings(raw: string | null): ViewSettings {
  let o: Record<string, unknown> = {};
  try {
    const v = raw ? JSON.parse(raw) : null;
    if (v && typeof v === "object" && !Array.isArray(v)) o = v;
  } catch {
    o = {};
  }
  const sort = o.sort && typeof o.sort === "object" ? (o.sort as Record<string, unknown>) : {};
  const weights: Record<string, number> = {};
  if (o.boardColumnWeights && typeof o.boardColumnWeights === "object")
    for (const [k, w] of Object.entries(o.boardColumnWeights as Record<string, unknown>).slice(0, 200))
      if (typeof w === "number" && w > 0 && Number.isFinite(w)) weights[k] = Math.min(10, Math.max(0.1, w));
  const width = typeof o.panelWidth === "number" && Number.isFinite(o.panelWidth) ? Math.min(1000, Math.max(320, Math.round(o.panelWidth))) : 380;
  return {
    view: oneOf(o.view, ["list", "table", "board"] as const, "list"),
    groupBy: oneOf(o.groupBy, ["status", "assignee", "priority", "list", "none"] as const, "status"),
    sort: { field: oneOf(sort.field, Object.keys(SORT_LABELS) as SortField[], "dueDate"), dir: oneOf(sort.dir, ["asc", "desc"] as const, "asc") },
    collapsed: texts(o.collapsed, 200),
    mine: o.mine === true,
    boardColumnWeights: weights,
    hiddenStatuses: texts(o.hiddenStatuses, 100).map((s) => s.trim().toLowerCase()),
    panelWidth: width,
  };
}

export function loadViewSettings(): ViewSettings {
  try {
    return readViewSettings(localStorage.getItem(VIEW_KEY));
  } catch {
    return readViewSettings(null);
  }
}

export function saveViewSettings(settings: ViewSettings): void {
  try {
    localStorage.setItem(VIEW_KEY, JSON.stringify(settings));
  } catch {
    console.warn("Couldn't save the ClickUp view settings");
  }
}

export interface StatusEntry {
  status: string;
  type: string;
  color: string;
}

/** The scope lists' statuses (each sorted by orderindex), first occurrence of a name kept, then statuses only tasks have. */
export function statusOrder(metas: (ClickupList | null)[], tasks: ClickupTask[]): StatusEntry[] {
  const out: StatusEntry[] = [];
  const seen = new Set<string>();
  const add = (s: StatusEntry) => {
    const key = s.status.toLowerCase();
    if (seen.has(key)) return;
    seen.add(key);
    out.push({ status: s.status, type: s.type, color: s.color });
  };
  for (const m of metas) for (const s of sortedStatuses(m)) add(s);
  for (const t of tasks) add(t.status);
  return out;
}

/** The grouping in effect: the board never shows "none", one list never groups by list. */
export function effectiveGrouping(view: ClickupViewKind, groupBy: GroupBy, listsInScope: number): GroupBy {
  if (view === "board" && groupBy === "none") return "status";
  if (view !== "board" && groupBy === "list" && listsInScope <= 1) return "status";
  return groupBy;
}

type Key = string | number | null;

function sortKey(task: ClickupTask, field: SortField, order: StatusEntry[]): Key {
  switch (field) {
    case "status": {
      const i = order.findIndex((s) => s.status.toLowerCase() === task.status.status.toLowerCase());
      return i < 0 ? null : i;
    }
    case "name":
      return task.name.toLowerCase();
    case "assignee":
      return task.assignees[0]?.username.toLowerCase() ?? null;
    case "priority":
      return task.priority;
    case "dateUpdated":
      return task.dateUpdated || null;
    default:
      return task[field] ?? null;
  }
}

/** Sorted rows: tasks without a key last either way; ties most recently updated first. */
export function sortTasks(tasks: ClickupTask[], sort: ViewSettings["sort"], order: StatusEntry[]): ClickupTask[] {
  const dir = sort.dir === "asc" ? 1 : -1;
  return [...tasks].sort((a, b) => {
    const ka = sortKey(a, sort.field, order);
    const kb = sortKey(b, sort.field, order);
    if (ka === null && kb !== null) return 1;
    if (kb === null && ka !== null) return -1;
    if (ka !== null && kb !== null && ka !== kb) {
      const c = typeof ka === "string" && typeof kb === "string" ? ka.localeCompare(kb) : (ka as number) - (kb as number);
      if (c !== 0) return c * dir;
    }
    return b.dateUpdated - a.dateUpdated;
  });
}

/** Created tasks first (in sorted order), then the rest. */
export const createdFirst = (rows: ClickupTask[], createdIds: string[]) => [...rows.filter((t) => createdIds.includes(t.id)), ...rows.filter((t) => !createdIds.includes(t.id))];

export interface TaskGroup {
  key: string;
  label: string;
  color?: string;
  priority?: number;
  tasks: ClickupTask[];
}

export function groupTasks(rows: ClickupTask[], by: GroupBy, order: StatusEntry[], lists: { id: string; name: string }[], showDone: boolean): TaskGroup[] {
  let groups: TaskGroup[];
  if (by === "none") return rows.length ? [{ key: "all", label: "All tasks", tasks: rows }] : [];
  if (by === "status") {
    groups = order.filter((s) => showDone || s.type !== "closed").map((s) => ({ key: `status:${s.status.toLowerCase()}`, label: s.status, color: s.color, tasks: [] }));
    for (const t of rows) {
      const key = `status:${t.status.status.toLowerCase()}`;
      let g = groups.find((x) => x.key === key);
      if (!g) groups.push((g = { key, label: t.status.status, color: t.status.color, tasks: [] }));
      g.tasks.push(t);
    }
  } else if (by === "priority") {
    groups = [1, 2, 3, 4].map((p) => ({ key: `priority:${p}`, label: PRIORITY_LOOK[p].label, priority: p, tasks: rows.filter((t) => t.priority === p) }));
    groups.push({ key: "priority:none", label: "No priority", tasks: rows.filter((t) => t.priority === null) });
  } else if (by === "list") {
    groups = lists.map((l) => ({ key: `list:${l.id}`, label: l.name, tasks: rows.filter((t) => t.listId === l.id) }));
  } else {
    const people = new Map<number, ClickupUser>();
    for (const t of rows) for (const a of t.assignees) if (!people.has(a.id)) people.set(a.id, a);
    groups = [...people.values()]
      .sort((a, b) => a.username.localeCompare(b.username))
      .map((u) => ({ key: `assignee:${u.id}`, label: u.username, tasks: rows.filter((t) => t.assignees.some((a) => a.id === u.id)) }));
    groups.push({ key: "assignee:none", label: "Unassigned", tasks: rows.filter((t) => t.assignees.length === 0) });
  }
  return groups.filter((g) => g.tasks.length > 0);
}
