// Project groups of the full rail (their store and assignments) and the
// tab-group membership of workspace tabs.

import { pathKey } from "../lib/paths";
import { GROUP_COLOURS, colourForName, isCustomColor, isPaletteIndex } from "./decor";
import { isMascotName, MASCOT_NAMES, type MascotName } from "./mascots";
import { PROJECT_PATHS_EVENT } from "./memory";
import { announce, isText, readJson, writeJson } from "./storage";

export const PROJECT_GROUPS_KEY = "orvex.projectGroups";
export const GROUP_ASSIGNMENTS_KEY = "orvex.projectGroupAssignments";

export interface ProjectGroup {
  id: string;
  name: string;
  collapsed: boolean;
  customColor?: string;
  colorIndex?: number;
  mascot?: MascotName;
}

function validGroup(raw: unknown): ProjectGroup | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (!isText(r.id) || r.id === "" || !isText(r.name) || r.name.trim() === "") return null;
  const group: ProjectGroup = { id: r.id, name: r.name.trim(), collapsed: r.collapsed === true };
  if (isCustomColor(r.customColor)) group.customColor = r.customColor.toLowerCase();
  else if (isPaletteIndex(r.colorIndex)) group.colorIndex = r.colorIndex;
  if (isMascotName(r.mascot)) group.mascot = r.mascot;
  return group;
}

function validGroups(list: readonly unknown[]): ProjectGroup[] {
  const seen = new Set<string>();
  const out: ProjectGroup[] = [];
  for (const item of list) {
    const g = validGroup(item);
    if (!g || seen.has(g.id)) continue;
    seen.add(g.id);
    out.push(g);
  }
  return out;
}

export function readProjectGroups(): ProjectGroup[] {
  const raw = readJson(PROJECT_GROUPS_KEY);
  return Array.isArray(raw) ? validGroups(raw) : [];
}

export function writeProjectGroups(groups: readonly ProjectGroup[]): boolean {
  const ok = writeJson(PROJECT_GROUPS_KEY, validGroups(groups));
  if (ok) announce(PROJECT_PATHS_EVENT);
  return ok;
}

/** Project key -> group id, without entries for unknown groups. */
export function readGroupAssignments(groups: readonly ProjectGroup[] = readProjectGroups()): Record<string, string> {
  const raw = readJson(GROUP_ASSIGNMENTS_KEY);
  const ids = new Set(groups.map((g) => g.id));
  const out: Record<string, string> = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) if (k !== "" && isText(v) && ids.has(v)) out[k] = v;
  return out;
}

export function writeGroupAssignments(assignments: Record<string, string>): boolean {
  const ok = writeJson(GROUP_ASSIGNMENTS_KEY, assignments);
  if (ok) announce(PROJECT_PATHS_EVENT);
  return ok;
}

export function groupOfProject(path: string): ProjectGroup | null {
  const groups = readProjectGroups();
  const id = readGroupAssignments(groups)[pathKey(path)];
  return groups.find((g) => g.id === id) ?? null;
}

export function assignProject(path: string, groupId: string | null): boolean {
  const groups = readProjectGroups();
  if (groupId !== null && !groups.some((g) => g.id === groupId)) return false;
  const assignments = readGroupAssignments(groups);
  const key = pathKey(path);
  if (groupId === null) {
    if (!(key in assignments)) return true;
    delete assignments[key];
  } else {
    if (assignments[key] === groupId) return true;
    assignments[key] = groupId;
  }
  return writeGroupAssignments(assignments);
}

export const unassignProject = (path: string): boolean => assignProject(path, null);

export function moveGroupAssignment(oldPath: string, newPath: string): boolean {
  const assignments = readGroupAssignments();
  const from = pathKey(oldPath);
  const to = pathKey(newPath);
  if (from === to || !(from in assignments)) return true;
  if (!(to in assignments)) assignments[to] = assignments[from];
  delete assignments[from];
  return writeGroupAssignments(assignments);
}

export function updateProjectGroup(id: string, change: (g: ProjectGroup) => ProjectGroup): boolean {
  const groups = readProjectGroups();
  if (!groups.some((g) => g.id === id)) return false;
  return writeProjectGroups(groups.map((g) => (g.id === id ? change(g) : g)));
}

/** The given ids first, in that order; the others after them in their old order. */
export function reorderProjectGroups(ids: readonly string[]): boolean {
  const groups = readProjectGroups();
  const first = ids.map((id) => groups.find((g) => g.id === id)).filter((g): g is ProjectGroup => !!g);
  return writeProjectGroups([...first, ...groups.filter((g) => !ids.includes(g.id))]);
}

/** Removes the group and every assignment to it. */
export function deleteProjectGroup(id: string): boolean {
  const groups = readProjectGroups();
  const assignments = readGroupAssignments(groups);
  const ok = writeProjectGroups(groups.filter((g) => g.id !== id));
  for (const [k, v] of Object.entries(assignments)) if (v === id) delete assignments[k];
  // Assignments to a group that is gone read as none even if this write fails.
  writeGroupAssignments(assignments);
  return ok;
}

export function groupColor(group: ProjectGroup): string {
  if (group.customColor) return group.customColor;
  if (group.colorIndex !== undefined && isPaletteIndex(group.colorIndex)) return GROUP_COLOURS[group.colorIndex];
  return colourForName(group.id);
}

/** "New group", else "New group N" with the lowest free N from 2 (names compared without case). */
export function nextGroupName(groups: readonly ProjectGroup[]): string {
  const names = new Set(groups.map((g) => g.name.toLowerCase()));
  if (!names.has("new group")) return "New group";
  for (let n = 2; ; n += 1) if (!names.has(`new group ${n}`)) return `New group ${n}`;
}

function newGroupId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const random = Array.from({ length: 7 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return `group-${Date.now().toString(36)}-${random}`;
}

export function newProjectGroup(groups: readonly ProjectGroup[] = readProjectGroups()): ProjectGroup {
  return { id: newGroupId(), name: nextGroupName(groups), collapsed: false };
}

/** Creates a group placed last; the new group, or null when it could not be stored. */
export function createProjectGroup(): ProjectGroup | null {
  const groups = readProjectGroups();
  const group = newProjectGroup(groups);
  return writeProjectGroups([...groups, group]) ? group : null;
}

/** The other nine mascots in order, each paired with the next palette colour other than this one. */
export function mascotSuggestions(look: { color: string; mascot: MascotName }): { mascot: MascotName; color: string }[] {
  const colors = GROUP_COLOURS.slice(1).filter((c) => c !== look.color);
  return MASCOT_NAMES.filter((m) => m !== look.mascot).map((mascot, i) => ({ mascot, color: colors[i % colors.length] }));
}

/** The project folders of each group, for the features that look across related projects. */
export function groupFolders(known: readonly string[]): string[][] {
  const assignments = readGroupAssignments();
  const byGroup = new Map<string, string[]>();
  for (const p of known) {
    const id = assignments[pathKey(p)];
    if (id) byGroup.set(id, [...(byGroup.get(id) ?? []), p]);
  }
  return [...byGroup.values()];
}

// ---- tab groups -----------------------------------------------------------------

export interface GroupableTab {
  id: string;
  groupId?: string;
}

type KeyOf<T> = ((tab: T) => string | null | undefined) | undefined;

export function setTabGroup<T extends GroupableTab>(tab: T, groupId: string | null): T {
  if ((tab.groupId ?? null) === groupId) return tab;
  const next = { ...tab };
  if (groupId) next.groupId = groupId;
  else delete next.groupId;
  return next;
}

export const ungroupTab = <T extends GroupableTab>(tab: T): T => setTabGroup(tab, null);

/** The one project key the group's tabs share, or null when they disagree or have none. */
export function groupKey<T extends GroupableTab>(tabs: readonly T[], groupId: string, keyOf: KeyOf<T>): string | null {
  if (!keyOf) return null;
  let found: string | null = null;
  for (const t of tabs) {
    if (t.groupId !== groupId) continue;
    const k = keyOf(t);
    if (!k) continue;
    if (found !== null && found !== k) return null;
    found = k;
  }
  return found;
}

export function mayJoinGroup<T extends GroupableTab>(tabs: readonly T[], tab: T, groupId: string, keyOf: KeyOf<T>): boolean {
  if (!keyOf) return true;
  const key = groupKey(tabs.filter((t) => t.id !== tab.id), groupId, keyOf);
  const own = keyOf(tab);
  return key === null || !own || own === key;
}

/** Inserts a tab after another (at the end when that one is missing); it joins that tab's group when it may. */
export function insertTabAfter<T extends GroupableTab>(tabs: readonly T[], afterId: string | null, tab: T, keyOf?: KeyOf<T>): T[] {
  const at = afterId ? tabs.findIndex((t) => t.id === afterId) : -1;
  const anchor = at >= 0 ? tabs[at] : null;
  const placed = anchor?.groupId && mayJoinGroup(tabs, tab, anchor.groupId, keyOf) ? setTabGroup(tab, anchor.groupId) : tab;
  const next = [...tabs];
  next.splice(at >= 0 ? at + 1 : next.length, 0, placed);
  return next;
}

/**
 * Applies a new order (naming every tab once, else nothing changes): the
 * moved tab joins the group it was dropped inside when it may, else leaves
 * that group's run; dropped elsewhere it keeps its group only beside a tab
 * of it.
 */
export function reorderGroupedTabs<T extends GroupableTab>(tabs: readonly T[], ids: readonly string[], movedId: string, keyOf?: KeyOf<T>): T[] {
  if (ids.length !== tabs.length || new Set(ids).size !== ids.length) return tabs as T[];
  const byId = new Map(tabs.map((t) => [t.id, t] as const));
  if (!ids.every((id) => byId.has(id)) || !byId.has(movedId)) return tabs as T[];
  let list = ids.map((id) => byId.get(id)!);
  const at = list.findIndex((t) => t.id === movedId);
  const moved = list[at];
  const before = list[at - 1];
  const after = list[at + 1];
  if (before?.groupId && before.groupId === after?.groupId) {
    const groupId = before.groupId;
    if (mayJoinGroup(list, moved, groupId, keyOf)) {
      list[at] = setTabGroup(moved, groupId);
      return list;
    }
    // Out of the run: to its end when it came from before it, else to its start.
    const oldIndex = tabs.findIndex((t) => t.id === movedId);
    const runStart = list.findIndex((t) => t.groupId === groupId);
    let runEnd = runStart;
    while (list[runEnd + 1]?.groupId === groupId || list[runEnd + 1]?.id === movedId) runEnd += 1;
    const oldRunStart = tabs.findIndex((t) => t.groupId === groupId);
    const cameFromBefore = oldIndex < oldRunStart;
    list = list.filter((t) => t.id !== movedId);
    const runEndAfter = runEnd - 1;
    const insertAt = cameFromBefore ? runEndAfter + 1 : runStart;
    list.splice(insertAt, 0, ungroupTab(moved));
    return list;
  }
  const keeps = moved.groupId && (before?.groupId === moved.groupId || after?.groupId === moved.groupId);
  list[at] = keeps ? moved : ungroupTab(moved);
  return list;
}
