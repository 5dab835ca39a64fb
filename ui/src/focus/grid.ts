// The Focus grid: which chats Focus shows in which columns (one or two a
// column, top first) and which wait in the overflow; its column sizes; and
// how many columns fit. Every operation is pure and returns the same grid
// when nothing changes.

import { pathKey } from "../lib/paths";

export interface FocusGrid {
  columns: string[][];
  overflow: string[];
}

export type FocusEdge = "left" | "right" | "top" | "bottom" | "center";

export const FOCUS_GRID_KEY = "orvex.focusGrid.v1";
export const FOCUS_LAYOUT_KEY = "orvex.focusLayout.v1";
export const EMPTY_FOCUS_GRID: FocusGrid = { columns: [], overflow: [] };
/** Columns new chats open until there are this many. */
export const FOCUS_OPEN_COLUMNS = 4;
export const FOCUS_MAX_COLUMNS = 6;
export const FOCUS_PER_COLUMN = 2;

/** All ids in grid order: the columns left to right, top to bottom, then the overflow. */
export const focusIds = (grid: FocusGrid): string[] => [...grid.columns.flat(), ...grid.overflow];

/** How many columns fit the Focus area's width. */
export function focusCapacity(width: number): number {
  if (width < 700) return 1;
  if (width < 1100) return 2;
  return Math.min(FOCUS_MAX_COLUMNS, Math.max(4, Math.floor(width / 300)));
}

export function addToFocus(grid: FocusGrid, id: string): FocusGrid {
  if (focusIds(grid).includes(id)) return grid;
  if (grid.columns.length < FOCUS_OPEN_COLUMNS) return { ...grid, columns: [...grid.columns, [id]] };
  const room = grid.columns.findIndex((c) => c.length < FOCUS_PER_COLUMN);
  if (room >= 0) return { ...grid, columns: grid.columns.map((c, i) => (i === room ? [...c, id] : c)) };
  return { ...grid, overflow: [...grid.overflow, id] };
}

/** Takes ids out without repacking the overflow. */
function takeOut(grid: FocusGrid, drop: (id: string) => boolean): FocusGrid {
  return { columns: grid.columns.map((c) => c.filter((id) => !drop(id))).filter((c) => c.length > 0), overflow: grid.overflow.filter((id) => !drop(id)) };
}

/** Adds the overflow again, in order, to the columns. */
function repack(grid: FocusGrid): FocusGrid {
  let next: FocusGrid = { columns: grid.columns, overflow: [] };
  for (const id of grid.overflow) next = addToFocus(next, id);
  return next;
}

export function removeFromFocus(grid: FocusGrid, id: string): FocusGrid {
  if (!focusIds(grid).includes(id)) return grid;
  return repack(takeOut(grid, (x) => x === id));
}

export function keepOnlyInFocus(grid: FocusGrid, keep: (id: string) => boolean): FocusGrid {
  if (focusIds(grid).every(keep)) return grid;
  return repack(takeOut(grid, (x) => !keep(x)));
}

export function swapInFocus(grid: FocusGrid, a: string, b: string): FocusGrid {
  const ids = focusIds(grid);
  if (a === b || !ids.includes(a) || !ids.includes(b)) return grid;
  const swap = (id: string) => (id === a ? b : id === b ? a : id);
  return { columns: grid.columns.map((c) => c.map(swap)), overflow: grid.overflow.map(swap) };
}

/** The positions the listed ids hold are refilled with them in the list's order. */
export function reorderFocus(grid: FocusGrid, order: readonly string[]): FocusGrid {
  const ids = focusIds(grid);
  if (new Set(order).size !== order.length || !order.every((id) => ids.includes(id))) return grid;
  const listed = new Set(order);
  let i = 0;
  const refill = (id: string) => (listed.has(id) ? order[i++] : id);
  const next = { columns: grid.columns.map((c) => c.map(refill)), overflow: grid.overflow.map(refill) };
  return focusIds(next).every((id, k) => id === ids[k]) ? grid : next;
}

/** Moves a chat next to another (or swaps on "center"); null when refused. */
export function moveToEdge(grid: FocusGrid, dragged: string, target: string, edge: FocusEdge, capacity = FOCUS_MAX_COLUMNS): FocusGrid | null {
  if (dragged === target || !focusIds(grid).includes(dragged) || !grid.columns.some((c) => c.includes(target))) return null;
  if (edge === "center") return swapInFocus(grid, dragged, target);
  const rest = takeOut(grid, (x) => x === dragged);
  const at = rest.columns.findIndex((c) => c.includes(target));
  if (edge === "left" || edge === "right") {
    if (grid.columns.length >= Math.min(capacity, FOCUS_MAX_COLUMNS)) return null;
    const columns = [...rest.columns];
    columns.splice(edge === "left" ? at : at + 1, 0, [dragged]);
    return { ...rest, columns };
  }
  if (grid.columns[grid.columns.findIndex((c) => c.includes(target))].length >= FOCUS_PER_COLUMN) return null;
  return {
    ...rest,
    columns: rest.columns.map((c, i) => {
      if (i !== at) return c;
      const t = c.indexOf(target);
      const next = [...c];
      next.splice(edge === "top" ? t : t + 1, 0, dragged);
      return next;
    }),
  };
}

/** The chats of the first `capacity` columns, and the hidden rest in grid order. */
export function visibleSplit(grid: FocusGrid, capacity: number): { visible: string[][]; hidden: string[] } {
  return { visible: grid.columns.slice(0, capacity), hidden: [...grid.columns.slice(capacity).flat(), ...grid.overflow] };
}

const idList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string" && x !== "");

/** A stored grid: used as it is when valid, rebuilt when only a limit is broken, else empty. */
export function validateFocusGrid(value: unknown): FocusGrid {
  if (!value || typeof value !== "object") return EMPTY_FOCUS_GRID;
  const v = value as { columns?: unknown; overflow?: unknown };
  if (!Array.isArray(v.columns) || !v.columns.every(idList)) return EMPTY_FOCUS_GRID;
  if (v.overflow !== undefined && !idList(v.overflow)) return EMPTY_FOCUS_GRID;
  const grid: FocusGrid = { columns: v.columns as string[][], overflow: (v.overflow as string[] | undefined) ?? [] };
  const ids = focusIds(grid);
  const sound = grid.columns.every((c) => c.length >= 1 && c.length <= FOCUS_PER_COLUMN) && grid.columns.length <= FOCUS_MAX_COLUMNS && new Set(ids).size === ids.length;
  if (sound) return grid;
  return ids.reduce(addToFocus, EMPTY_FOCUS_GRID);
}

export function loadFocusGrid(): FocusGrid {
  try {
    const raw = window.localStorage.getItem(FOCUS_GRID_KEY);
    return raw === null ? EMPTY_FOCUS_GRID : validateFocusGrid(JSON.parse(raw));
  } catch {
    return EMPTY_FOCUS_GRID;
  }
}

export function saveFocusGrid(grid: FocusGrid): void {
  try {
    window.localStorage.setItem(FOCUS_GRID_KEY, JSON.stringify(grid));
  } catch {
    // a failed write keeps the grid for this page
  }
}

/** The chat to focus after `removed` leaves: the nearest of the same project, else the nearest. */
export function nextFocusAfterRemoval(grid: FocusGrid, removed: string, folderOf: (id: string) => string | null): string | null {
  const ids = focusIds(grid);
  const at = ids.indexOf(removed);
  if (at < 0) return null;
  const others = ids.map((id, i) => ({ id, d: Math.abs(i - at) })).filter((x) => x.id !== removed);
  others.sort((a, b) => a.d - b.d);
  const key = (id: string) => {
    const f = folderOf(id);
    return f ? pathKey(f) : "";
  };
  const mine = key(removed);
  return (others.find((o) => key(o.id) === mine) ?? others[0])?.id ?? null;
}

// ---- column sizes ----------------------------------------------------------------

export interface FocusLayout {
  widths: Record<string, number>;
  splits: Record<string, number>;
}

export const FOCUS_LAYOUT_KEYS = 32;
export const SASH_STEP = 0.02;

function positives(v: unknown, below1: boolean): Record<string, number> {
  if (!v || typeof v !== "object" || Array.isArray(v)) return {};
  const out: Record<string, number> = {};
  for (const [k, n] of Object.entries(v as Record<string, unknown>)) if (typeof n === "number" && Number.isFinite(n) && n > 0 && (!below1 || n < 1)) out[k] = n;
  return out;
}

export function parseFocusLayout(raw: string | null): FocusLayout {
  try {
    const v = raw === null ? null : (JSON.parse(raw) as { widths?: unknown; splits?: unknown } | null);
    return { widths: positives(v?.widths, false), splits: positives(v?.splits, true) };
  } catch {
    return { widths: {}, splits: {} };
  }
}

/** Sets a key, keeping only the 32 most recently inserted. */
function capped(map: Record<string, number>, key: string, value: number): Record<string, number> {
  const { [key]: _old, ...rest } = map;
  const entries = [...Object.entries(rest), [key, value] as [string, number]];
  return Object.fromEntries(entries.slice(-FOCUS_LAYOUT_KEYS));
}

/** The normalized widths of the columns (a column without an entry weighs 1). */
export function columnWidths(layout: FocusLayout, columns: readonly string[][]): number[] {
  const weights = columns.map((c) => layout.widths[c[0]] ?? 1);
  const sum = weights.reduce((a, b) => a + b, 0) || 1;
  return weights.map((w) => w / sum);
}

export function resizeColumns(layout: FocusLayout, columns: readonly string[][], sash: number, value: number, minimum: number): FocusLayout {
  if (sash < 0 || sash > columns.length - 2) return layout;
  const w = columnWidths(layout, columns);
  const before = w.slice(0, sash).reduce((a, b) => a + b, 0);
  const pair = w[sash] + w[sash + 1];
  const low = Math.min(minimum, pair / 2);
  w[sash] = Math.min(pair - low, Math.max(low, value - before));
  w[sash + 1] = pair - w[sash];
  let widths = layout.widths;
  columns.forEach((c, i) => (widths = capped(widths, c[0], w[i])));
  return { ...layout, widths };
}

export function resizeRows(layout: FocusLayout, column: readonly string[], value: number, minimum: number): FocusLayout {
  const m = Math.min(minimum, 0.5);
  return { ...layout, splits: capped(layout.splits, column[0], Math.min(1 - m, Math.max(m, value))) };
}

export function resetFocusLayout(layout: FocusLayout, visible: readonly string[][]): FocusLayout {
  const firsts = new Set(visible.map((c) => c[0]));
  const drop = (m: Record<string, number>) => Object.fromEntries(Object.entries(m).filter(([k]) => !firsts.has(k)));
  return { widths: drop(layout.widths), splits: drop(layout.splits) };
}

/** The edge of a pane a drop at (x, y), as fractions of the pane, aims at: the nearest side, or the middle past a quarter. */
export function focusEdgeAt(x: number, y: number): FocusEdge {
  const sides: [FocusEdge, number][] = [["left", x], ["right", 1 - x], ["top", y], ["bottom", 1 - y]];
  let best = sides[0];
  for (const side of sides) if (side[1] < best[1]) best = side;
  return best[1] > 0.25 ? "center" : best[0];
}

// ---- project groups ----------------------------------------------------------------

export interface FocusGroup {
  key: string;
  cwd: string;
  ids: string[];
}

/** The grid's ids grouped by their chat's project, in order of first appearance; an unknown folder is key "". */
export function focusGroups(grid: FocusGrid, folderOf: (id: string) => string | null): FocusGroup[] {
  const groups = new Map<string, FocusGroup>();
  for (const id of focusIds(grid)) {
    const cwd = folderOf(id) ?? "";
    const key = cwd ? pathKey(cwd) : "";
    const group = groups.get(key);
    if (group) group.ids.push(id);
    else groups.set(key, { key, cwd, ids: [id] });
  }
  return [...groups.values()];
}

export function restrictToGroup(grid: FocusGrid, ids: readonly string[]): FocusGrid {
  const keep = new Set(ids);
  return keepOnlyInFocus(grid, (id) => keep.has(id));
}

/**
 * A drag inside one project's chats, as the group sees it, written back into
 * the whole grid: the other groups' columns around the group's new ones, cut
 * down to the capacity from the end, with what was cut added again.
 */
export function moveWithinGroup(grid: FocusGrid, group: readonly string[], dragged: string, target: string, edge: FocusEdge, capacity = FOCUS_MAX_COLUMNS): FocusGrid | null {
  const mine = new Set(group);
  const moved = moveToEdge(restrictToGroup(grid, group), dragged, target, edge, capacity);
  if (!moved) return null;
  if (edge === "center") return swapInFocus(grid, dragged, target);
  const first = grid.columns.findIndex((c) => c.some((id) => mine.has(id)));
  const cut = first < 0 ? grid.columns.length : grid.columns.slice(0, first).filter((c) => c.some((id) => !mine.has(id))).length;
  const others = grid.columns.map((c) => c.filter((id) => !mine.has(id))).filter((c) => c.length > 0);
  const before = others.slice(0, cut);
  const after = others.slice(cut);
  const aside: string[][] = [];
  while (before.length + moved.columns.length + after.length > Math.min(capacity, FOCUS_MAX_COLUMNS)) {
    const from = after.length ? after : before;
    if (!from.length) break;
    aside.unshift(from.pop()!);
  }
  let next: FocusGrid = { columns: [...before, ...moved.columns, ...after], overflow: [] };
  for (const id of [...moved.overflow, ...aside.flat(), ...grid.overflow.filter((x) => !mine.has(x))]) next = addToFocus(next, id);
  return next;
}

/** The chat a hidden chat trades places with to be seen: the focused one when shown, else the first shown; null when it is shown. */
export function viewPartner(grid: FocusGrid, id: string, focused: string | null, capacity: number): string | null {
  const shown = visibleSplit(grid, capacity).visible.flat();
  if (shown.includes(id) || !focusIds(grid).includes(id)) return null;
  return focused && shown.includes(focused) ? focused : (shown[0] ?? null);
}

/** The grid with a hidden chat swapped into view at this capacity. */
export function bringIntoView(grid: FocusGrid, id: string, focused: string | null, capacity: number): FocusGrid {
  const other = viewPartner(grid, id, focused, capacity);
  return other ? swapInFocus(grid, id, other) : grid;
}
