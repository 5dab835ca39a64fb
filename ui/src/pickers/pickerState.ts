// The logic of the chat pickers and the board card: picker items of
// projects, the project filter, the rows shown for a query, the dividers, the
// short model label and the board card's actions.

import { findModel } from "../harness/modelRegistry";
import { harnessLabel, isHarnessId } from "../harness/types";
import { pathKey, projectName } from "../lib/paths";

export interface PickerChat {
  harness: string;
  modelLabel?: string;
  providerAccountId?: string;
  updatedAt?: number;
  status?: "working" | "waiting";
  current?: boolean;
  aiLabel?: string;
}

export interface PickerItem {
  id: string;
  label: string;
  detail?: string;
  group?: string;
  project?: { key: string; cwd: string };
  model?: string;
  chat?: PickerChat;
  lower?: boolean;
  current?: boolean;
}

export interface PickerProject {
  key: string;
  cwd: string;
}

const EXTENDED = /^(\\\\\?\\|\/\/\?\/)/;

/** The distinct projects of the items in order of first appearance; a path without the extended-length prefix is preferred. */
export function pickerProjects(items: readonly PickerItem[]): PickerProject[] {
  const out = new Map<string, PickerProject>();
  for (const it of items) {
    if (!it.project) continue;
    const had = out.get(it.project.key);
    if (!had) out.set(it.project.key, { ...it.project });
    else if (EXTENDED.test(had.cwd) && !EXTENDED.test(it.project.cwd)) had.cwd = it.project.cwd;
  }
  return [...out.values()];
}

/** The filter menu's labels: a project's name, or its full path when another has the same name. */
export function projectFilterLabels(projects: readonly PickerProject[]): Map<string, string> {
  const counts = new Map<string, number>();
  for (const p of projects) counts.set(projectName(p.cwd), (counts.get(projectName(p.cwd)) ?? 0) + 1);
  return new Map(projects.map((p) => [p.key, (counts.get(projectName(p.cwd)) ?? 0) > 1 ? p.cwd : projectName(p.cwd)]));
}

export interface ShownRows {
  rows: PickerItem[];
  /** Items left out without a query; shown as "{n} older chats: search to find". */
  omitted: number;
}

export function shownRows(
  items: readonly PickerItem[],
  o: { query: string; projectKey?: string | null; limit?: number; idleItems?: readonly PickerItem[]; labels?: boolean },
): ShownRows {
  const projects = new Set(pickerProjects(items).map((p) => p.key));
  const key = o.projectKey && projects.has(o.projectKey) ? o.projectKey : null;
  const inProject = (it: PickerItem) => !key || it.project?.key === key;
  const all = items.filter(inProject);
  const q = o.query.trim().toLowerCase();
  if (q) {
    const hit = (t: string | undefined) => !!t && t.toLowerCase().includes(q);
    return { rows: all.filter((it) => hit(it.label) || hit(it.detail) || hit(it.group) || hit(it.model) || hit(it.chat?.modelLabel) || (!!o.labels && hit(it.chat?.aiLabel))), omitted: 0 };
  }
  if (o.idleItems) {
    const idle = o.idleItems.filter(inProject);
    return { rows: idle, omitted: Math.max(0, all.length - idle.length) };
  }
  if (o.limit !== undefined) return { rows: all.slice(0, o.limit), omitted: Math.max(0, all.length - o.limit) };
  return { rows: all, omitted: 0 };
}

export const olderChatsNote = (n: number) => `${n} older ${n === 1 ? "chat" : "chats"}: search to find`;

/** Whether a divider goes before row `i`. */
export function dividerBefore(rows: readonly PickerItem[], i: number, groupDividers = false): boolean {
  if (i === 0) return false;
  const prev = rows[i - 1];
  const row = rows[i];
  if (row.lower && !prev.lower) return true;
  if (prev.current && !row.current) return true;
  return groupDividers && row.group !== prev.group;
}

/** A chat title without the "{harness}: " prefix sessions of a harness start with. */
export function titleWithoutHarness(title: string, harness: string): string {
  const prefix = harnessLabel(harness) + ": ";
  return title.startsWith(prefix) ? title.slice(prefix.length) : title;
}

/** The short model label of a chat row or card. */
export function modelShortLabel(harness: string, id: string): string {
  if (!id.includes(":")) return id;
  if (isHarnessId(harness)) {
    const model = findModel(id);
    if (model && model.id === id) return model.name;
  }
  const tail = id.slice(Math.max(id.lastIndexOf("/"), id.lastIndexOf(":")) + 1);
  return tail || id;
}

/** One project item per recent path. */
export function projectItems(paths: readonly string[]): PickerItem[] {
  return paths.map((cwd) => ({ id: cwd, label: projectName(cwd), detail: cwd, project: { key: pathKey(cwd), cwd } }));
}

/** The items of the current paths first, then every other item marked lower; the plain list without any current one. */
export function currentProjectsFirst(items: readonly PickerItem[], current: readonly string[]): PickerItem[] {
  if (!current.length) return [...items];
  const keys = current.map(pathKey);
  const first: PickerItem[] = [];
  for (const key of keys) {
    const found = items.find((it) => pathKey(it.id) === key);
    if (found && !first.includes(found)) first.push(found);
  }
  for (const cwd of current) {
    if (!first.some((it) => pathKey(it.id) === pathKey(cwd))) first.push(...projectItems([cwd]));
  }
  return [...first, ...items.filter((it) => !first.includes(it)).map((it) => ({ ...it, lower: true }))];
}

// ---------------------------------------------------------------------------
// Board card

export type BoardLane = "draft" | "in_progress" | "needs_attention" | "done";

export interface BoardCardRecord {
  sessionId: string;
  runId: string;
  hiddenRunId?: string;
  harness: string;
  title: string;
  model?: string;
  cwd: string;
  branch?: string;
  queuedCount?: number;
  automation?: boolean;
  status: string;
  reason?: string;
  updatedAt?: number;
}

export const isDraftCard = (c: BoardCardRecord) => c.status === "todo" && c.runId.startsWith("draft:");

export type BoardAction = "start" | "edit" | "delete" | "remove";

/** The buttons a card offers: Start and Edit for a draft, then one remove button. */
export function boardCardActions(card: BoardCardRecord, handlers: { start?: boolean; edit?: boolean; delete?: boolean }): BoardAction[] {
  const draft = isDraftCard(card);
  const out: BoardAction[] = [];
  if (draft && handlers.start) {
    out.push("start");
    if (handlers.edit) out.push("edit");
  }
  out.push(draft && handlers.delete ? "delete" : "remove");
  return out;
}
