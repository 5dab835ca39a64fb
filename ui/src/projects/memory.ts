// The front end's memory of projects: the recent list, the rail's order, the
// pinned and archived projects and the inset layout's slots. Every path is
// stored normalised ("/" separators, no trailing slash) and compared by
// `pathKey`; reads drop malformed entries and never throw.

import { isProjectFolder, isScratchFolder, pathKey, trimTrailingSlashes } from "../lib/paths";
import { announce, isText, readJson, writeJson } from "./storage";

export const RECENT_PROJECTS_KEY = "orvex.recentProjects";
export const RAIL_ORDER_KEY = "orvex.projectRailOrder";
export const RAIL_PINNED_KEY = "orvex.projectRailPinned";
export const ARCHIVED_PROJECTS_KEY = "orvex.archivedProjects";
export const PROJECT_SLOTS_KEY = "orvex.insetProjectSlots.v1";
export const PROJECT_PATHS_EVENT = "orvex:project-paths-changed";
export const ARCHIVED_PROJECTS_EVENT = "orvex:archived-projects-changed";
/** Raised after the recent list is written, so open rails re-read it. */
export const RECENT_PROJECTS_EVENT = "orvex:recent-projects-changed";

export const RECENT_LIMIT = 20;
export const SLOT_LIMIT = 4;

export interface ProjectEntry {
  path: string;
  openedAt: number;
}

export interface ArchivedProject {
  path: string;
  archivedAt: number;
}

export const normalizeProjectPath = (path: string): string => trimTrailingSlashes(path);
export const sameProject = (a: string, b: string): boolean => pathKey(a) === pathKey(b);
export const isRemoteProject = (path: string): boolean => path.startsWith("remote://");
/** A real project on this machine. */
export const isLocalProject = (path: string): boolean => isProjectFolder(path) && !isRemoteProject(path);

/** The list with each project once, the first occurrence kept. */
function uniqueBy<T>(items: readonly T[], pathOf: (item: T) => string): T[] {
  const seen = new Set<string>();
  const out: T[] = [];
  for (const item of items) {
    const key = pathKey(pathOf(item));
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(item);
  }
  return out;
}

const uniquePaths = (paths: readonly string[]) => uniqueBy(paths.map(normalizeProjectPath), (p) => p);

function readPathList(key: string): string[] {
  const raw = readJson(key);
  if (!Array.isArray(raw)) return [];
  return uniquePaths(raw.filter((p): p is string => isText(p) && p !== ""));
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((p, i) => p === b[i]);

// ---- recent projects ------------------------------------------------------------

export function recentProjects(): ProjectEntry[] {
  const raw = readJson(RECENT_PROJECTS_KEY);
  if (!Array.isArray(raw)) return [];
  const entries: ProjectEntry[] = [];
  for (const item of raw) {
    if (!item || typeof item !== "object") continue;
    const { path, openedAt } = item as { path?: unknown; openedAt?: unknown };
    if (!isText(path) || path === "") continue;
    entries.push({ path: normalizeProjectPath(path), openedAt: typeof openedAt === "number" && Number.isFinite(openedAt) ? openedAt : 0 });
  }
  return uniqueBy(entries, (e) => e.path).slice(0, RECENT_LIMIT);
}

function writeRecent(list: ProjectEntry[]): void {
  if (writeJson(RECENT_PROJECTS_KEY, list)) announce(RECENT_PROJECTS_EVENT);
}

/** The project goes first in the recent list (and leaves the archived list); "~" changes nothing. */
export function touchProject(path: string, now = Date.now()): ProjectEntry[] {
  const current = recentProjects();
  // A scratch chat's folder is no project: it never joins the recent ones.
  if (path.trim() === "" || path === "~" || isScratchFolder(path)) return current;
  const normal = normalizeProjectPath(path);
  unarchiveProject(normal);
  const next = [{ path: normal, openedAt: now }, ...current.filter((e) => !sameProject(e.path, normal))].slice(0, RECENT_LIMIT);
  writeRecent(next);
  return next;
}

/** The first recent project that is a real project. */
export function lastProject(): string | null {
  return recentProjects().find((e) => isProjectFolder(e.path))?.path ?? null;
}

// ---- rail order and pins --------------------------------------------------------

export const railOrder = (): string[] => readPathList(RAIL_ORDER_KEY);

export function setRailOrder(paths: readonly string[]): void {
  const next = uniquePaths(paths);
  if (!sameList(next, railOrder())) writeJson(RAIL_ORDER_KEY, next);
}

export const pinnedProjects = (): string[] => readPathList(RAIL_PINNED_KEY);

export function setPinnedProjects(paths: readonly string[]): void {
  if (writeJson(RAIL_PINNED_KEY, uniquePaths(paths))) announce(PROJECT_PATHS_EVENT);
}

export function togglePinnedProject(path: string): void {
  const pinned = pinnedProjects();
  const present = pinned.some((p) => sameProject(p, path));
  setPinnedProjects(present ? pinned.filter((p) => !sameProject(p, path)) : [...pinned, path]);
}

export const isPinnedProject = (path: string): boolean => pinnedProjects().some((p) => sameProject(p, path));

// ---- archived projects ----------------------------------------------------------

export function archivedProjects(): ArchivedProject[] {
  const raw = readJson(ARCHIVED_PROJECTS_KEY);
  if (!Array.isArray(raw)) return [];
  const entries: ArchivedProject[] = [];
  for (const item of raw) {
    if (!item || typeof item !== "object") continue;
    const { path, archivedAt } = item as { path?: unknown; archivedAt?: unknown };
    if (!isText(path) || !isProjectFolder(path)) continue;
    entries.push({ path: normalizeProjectPath(path), archivedAt: typeof archivedAt === "number" && Number.isFinite(archivedAt) ? archivedAt : 0 });
  }
  return uniqueBy(entries, (e) => e.path);
}

function writeArchived(list: ArchivedProject[]): void {
  if (writeJson(ARCHIVED_PROJECTS_KEY, list)) announce(ARCHIVED_PROJECTS_EVENT);
}

export const isArchivedProject = (path: string): boolean => archivedProjects().some((e) => sameProject(e.path, path));

export function unarchiveProject(path: string): void {
  const list = archivedProjects();
  const next = list.filter((e) => !sameProject(e.path, path));
  if (next.length !== list.length) writeArchived(next);
}

/** Removes the project from the recent list, the rail order and the pins. */
export function forgetProject(path: string): void {
  const recent = recentProjects();
  const nextRecent = recent.filter((e) => !sameProject(e.path, path));
  if (nextRecent.length !== recent.length) writeRecent(nextRecent);
  const order = railOrder();
  const nextOrder = order.filter((p) => !sameProject(p, path));
  if (nextOrder.length !== order.length) writeJson(RAIL_ORDER_KEY, nextOrder);
  const pinned = pinnedProjects();
  if (pinned.some((p) => sameProject(p, path))) setPinnedProjects(pinned.filter((p) => !sameProject(p, path)));
}

export function forgetAndUnarchiveProject(path: string): void {
  forgetProject(path);
  unarchiveProject(path);
}

/** Hides a real project from the rails, keeping it restorable. */
export function archiveProject(path: string, now = Date.now()): void {
  if (!isProjectFolder(path)) return;
  forgetProject(path);
  const normal = normalizeProjectPath(path);
  writeArchived([{ path: normal, archivedAt: now }, ...archivedProjects().filter((e) => !sameProject(e.path, normal))]);
}

/** The project moved on disk: every list follows it. */
export function moveProjectPaths(oldPath: string, newPath: string): void {
  if (sameProject(oldPath, newPath)) return;
  const to = normalizeProjectPath(newPath);
  const swap = (p: string) => (sameProject(p, oldPath) ? to : p);
  writeRecent(uniqueBy(recentProjects().map((e) => ({ ...e, path: swap(e.path) })), (e) => e.path));
  writeJson(RAIL_ORDER_KEY, uniquePaths(railOrder().map(swap)));
  writeJson(RAIL_PINNED_KEY, uniquePaths(pinnedProjects().map(swap)));
  writeArchived(uniqueBy(archivedProjects().map((e) => ({ ...e, path: swap(e.path) })), (e) => e.path));
  announce(PROJECT_PATHS_EVENT);
}

/** Every project the stores know, each once. */
export function allKnownProjects(): string[] {
  return uniquePaths([...recentProjects().map((e) => e.path), ...railOrder(), ...pinnedProjects(), ...archivedProjects().map((e) => e.path)]);
}

// ---- ordering ------------------------------------------------------------------

export interface OrderedProjects {
  pinned: ProjectEntry[];
  others: ProjectEntry[];
}

/**
 * The rail's projects: the recent real projects plus the current one, in
 * rail order first and then newest first, split into pinned and the others.
 */
export function orderProjects(
  recent: readonly ProjectEntry[],
  current: string | null,
  order: readonly string[] = railOrder(),
  pinned: readonly string[] = pinnedProjects(),
  now = Date.now(),
): OrderedProjects {
  const entries = new Map<string, ProjectEntry>();
  for (const e of recent) if (isProjectFolder(e.path) && !entries.has(pathKey(e.path))) entries.set(pathKey(e.path), e);
  if (current && isProjectFolder(current) && !entries.has(pathKey(current))) {
    entries.set(pathKey(current), { path: normalizeProjectPath(current), openedAt: now });
  }
  const list: ProjectEntry[] = [];
  for (const p of order) {
    const e = entries.get(pathKey(p));
    if (!e) continue;
    list.push(e);
    entries.delete(pathKey(p));
  }
  list.push(...[...entries.values()].sort((a, b) => b.openedAt - a.openedAt));
  const pinnedKeys = new Set(pinned.map(pathKey));
  return { pinned: list.filter((e) => pinnedKeys.has(pathKey(e.path))), others: list.filter((e) => !pinnedKeys.has(pathKey(e.path))) };
}

/** Pinned projects, then the others, as one list. */
export function orderedProjectList(current: string | null): ProjectEntry[] {
  const { pinned, others } = orderProjects(recentProjects(), current);
  return [...pinned, ...others];
}

/**
 * Keeps the rail order free of repeats and the pins to projects that are
 * still known; stores only what changed.
 */
export function tidyRailLists(): void {
  const order = railOrder();
  const stored = readJson(RAIL_ORDER_KEY);
  if (Array.isArray(stored) && stored.length !== order.length) writeJson(RAIL_ORDER_KEY, order);
  const known = new Set([...recentProjects().map((e) => e.path), ...order, ...archivedProjects().map((e) => e.path)].map(pathKey));
  const pinned = pinnedProjects();
  const nextPinned = pinned.filter((p) => known.has(pathKey(p)));
  if (nextPinned.length !== pinned.length) setPinnedProjects(nextPinned);
}

/**
 * Writes a reordered sub-list back into the full order: each position that
 * holds a member of the sub-list receives the next path of the new order.
 */
export function mergeSubOrder(full: readonly string[], subOrder: readonly string[]): string[] {
  const members = new Set(subOrder.map(pathKey));
  let next = 0;
  const merged = full.map((p) => (members.has(pathKey(p)) ? subOrder[next++] ?? p : p));
  // Members the stored order lacks keep their new places at the end.
  return uniquePaths([...merged, ...subOrder.slice(next)]);
}

// ---- project slots (inset layout) -----------------------------------------------

export interface ProjectSlots {
  paths: string[];
  active: number;
}

export const EMPTY_SLOTS: ProjectSlots = { paths: [], active: 0 };

const clampIndex = (index: number, length: number) => (length === 0 ? 0 : Math.min(Math.max(0, Math.trunc(index)), length - 1));

export function readProjectSlots(): ProjectSlots {
  const raw = readJson(PROJECT_SLOTS_KEY);
  if (!raw || typeof raw !== "object") return EMPTY_SLOTS;
  const { paths, active } = raw as { paths?: unknown; active?: unknown };
  if (!Array.isArray(paths) || !paths.every(isText)) return EMPTY_SLOTS;
  const list = uniquePaths(paths as string[]).slice(0, SLOT_LIMIT);
  return { paths: list, active: clampIndex(typeof active === "number" && Number.isFinite(active) ? active : 0, list.length) };
}

export function writeProjectSlots(slots: ProjectSlots): void {
  const stored = readProjectSlots();
  if (stored.active === slots.active && sameList(stored.paths, slots.paths)) return;
  writeJson(PROJECT_SLOTS_KEY, slots);
}

const slotIndex = (slots: ProjectSlots, path: string) => slots.paths.findIndex((p) => sameProject(p, path));

/** The path becomes the current slot: an existing slot is selected, else it replaces the active one. */
export function makeSlotCurrent(slots: ProjectSlots, path: string): ProjectSlots {
  const at = slotIndex(slots, path);
  if (at >= 0) return at === slots.active ? slots : { ...slots, active: at };
  if (slots.paths.length === 0) return { paths: [normalizeProjectPath(path)], active: 0 };
  const paths = slots.paths.map((p, i) => (i === slots.active ? normalizeProjectPath(path) : p));
  return { paths, active: slots.active };
}

export function addSlot(slots: ProjectSlots, path: string): ProjectSlots {
  const at = slotIndex(slots, path);
  if (at >= 0) return at === slots.active ? slots : { ...slots, active: at };
  if (slots.paths.length >= SLOT_LIMIT) return slots;
  return { paths: [...slots.paths, normalizeProjectPath(path)], active: slots.paths.length };
}

export function removeSlot(slots: ProjectSlots, path: string): ProjectSlots {
  const at = slotIndex(slots, path);
  if (at < 0 || slots.paths.length <= 1) return slots;
  const paths = slots.paths.filter((_, i) => i !== at);
  const active = at < slots.active ? slots.active - 1 : clampIndex(slots.active, paths.length);
  return { paths, active };
}

/** The slot to show when this one closes: the next one, else the previous. */
export function neighbourSlot(slots: ProjectSlots, path: string): string | null {
  const at = slotIndex(slots, path);
  if (at < 0) return null;
  return slots.paths[at + 1] ?? slots.paths[at - 1] ?? null;
}

export function filterSlots(slots: ProjectSlots, keep: (path: string) => boolean): ProjectSlots {
  const activePath = slots.paths[slots.active];
  const paths = uniquePaths(slots.paths.filter(keep));
  if (sameList(paths, slots.paths)) return slots;
  const at = activePath ? paths.findIndex((p) => sameProject(p, activePath)) : -1;
  return { paths, active: at >= 0 ? at : clampIndex(slots.active, paths.length) };
}

export const canAddSlot = (slots: ProjectSlots): boolean => slots.paths.length < SLOT_LIMIT;

/** The slots the header shows: those of the current or recent projects, with the current project current. */
export function shownSlots(slots: ProjectSlots, current: string | null, recent: readonly string[]): ProjectSlots {
  const known = new Set(recent.map(pathKey));
  const kept = filterSlots(slots, (p) => known.has(pathKey(p)) || (!!current && sameProject(p, current)));
  return current && isProjectFolder(current) ? makeSlotCurrent(kept, current) : kept;
}

// ---- project strip (inset layout) ---------------------------------------------

export const STRIP_VISIBLE = 5;

/** The first visible index: moved only as far as needed to keep the current project in view. */
export function projectStripStart(count: number, currentIndex: number, start: number, size = STRIP_VISIBLE): number {
  const last = Math.max(0, count - size);
  let next = Math.min(Math.max(0, start), last);
  if (currentIndex >= 0) {
    if (currentIndex < next) next = currentIndex;
    else if (currentIndex >= next + size) next = currentIndex - size + 1;
  }
  return Math.min(Math.max(0, next), last);
}

/** The project before or after the current one in the strip's order, wrapping around. */
export function neighbourProject(order: readonly string[], current: string | null, step: 1 | -1): string | null {
  if (order.length < 2) return null;
  const at = current ? order.findIndex((p) => sameProject(p, current)) : -1;
  if (at < 0) return order[step > 0 ? 0 : order.length - 1];
  return order[(at + step + order.length) % order.length];
}

/** The strip's list, when the stored rail order lacks some of its projects; else null (nothing to store). */
export function stripRailOrder(order: readonly string[], strip: readonly string[]): string[] | null {
  const known = new Set(order.map(pathKey));
  return strip.some((p) => !known.has(pathKey(p))) ? [...strip] : null;
}

/** The step of the last "Project: Next"/"Project: Previous", kept until the change to its project slides. */
let pendingProjectStep: { to: string; step: 1 | -1 } | null = null;

/** Notes that the next change to `to` comes from a project step command. */
export function noteProjectStep(to: string, step: 1 | -1): void {
  pendingProjectStep = { to, step };
}

/** The noted step for a change to `to` (0 if none), forgetting any note. */
export function takeProjectStep(to: string): number {
  const note = pendingProjectStep;
  pendingProjectStep = null;
  return note && sameProject(note.to, to) ? note.step : 0;
}

/**
 * Which way the session list slides when the project changes from `from` to
 * `to`: +1 (the new list enters from the right) when the new project comes
 * later in the slots (both slots, not a swipe) or else in the strip, -1 when
 * earlier, 0 (no slide) when either is in neither list. A direction given by
 * a swipe or the project step commands wins.
 */
export function projectSlideDirection(from: string, to: string, lists: { slots: readonly string[]; strip: readonly string[] }, given?: { step: number; swipe: boolean }): number {
  const at = (list: readonly string[], path: string) => list.findIndex((p) => sameProject(p, path));
  const inSlots = at(lists.slots, from) >= 0 && at(lists.slots, to) >= 0;
  const inStrip = at(lists.strip, from) >= 0 && at(lists.strip, to) >= 0;
  if (!inSlots && !inStrip) return 0;
  if (given && given.step) return Math.sign(given.step);
  const list = inSlots ? lists.slots : lists.strip;
  return at(list, to) > at(list, from) ? 1 : -1;
}
