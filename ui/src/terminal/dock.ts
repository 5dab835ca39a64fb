// The terminal dock of a project: its tabs, the side of the workspace it sits
// on, its size and whether it is open. Every operation is a pure function that
// returns a new value, or the very same one when nothing changes.

import { moveItem } from "../lib/drag/shared";
import { pathKey, trimTrailingSlashes } from "../lib/paths";
import { applyTerminalMeta, type TerminalEntry, type TerminalMeta } from "./entries";

export type DockSide = "top" | "bottom" | "left" | "right";
export const DOCK_SIDES: readonly DockSide[] = ["bottom", "top", "left", "right"];

export interface DockPane {
  files: TerminalEntry[];
  activeFileId: string;
}

export interface TerminalDock {
  projectPath: string;
  pane: DockPane;
  side: DockSide;
  /** Pixels across the dock: height for top and bottom, width for left and right. */
  size: number;
  open: boolean;
}

export interface WindowSize {
  width: number;
  height: number;
}

export const DEFAULT_WINDOW_SIZE: WindowSize = { width: 1280, height: 800 };
const MAX_DOCK_SHARE = 0.7;

function isVertical(side: DockSide): boolean {
  return side === "top" || side === "bottom";
}

export function isDockSide(value: unknown): value is DockSide {
  return value === "top" || value === "bottom" || value === "left" || value === "right";
}

export function defaultDockSize(side: DockSide): number {
  return isVertical(side) ? 220 : 360;
}

export function minDockSize(side: DockSide): number {
  return isVertical(side) ? 88 : 180;
}

export function maxDockSize(side: DockSide, windowSize: WindowSize = DEFAULT_WINDOW_SIZE): number {
  const extent = isVertical(side) ? windowSize.height : windowSize.width;
  const share = Number.isFinite(extent) ? Math.floor(extent * MAX_DOCK_SHARE) : 0;
  return Math.max(minDockSize(side), share);
}

/** A size the dock can take on this side: whole pixels within its bounds, the default for a non-number. */
export function clampDockSize(side: DockSide, size: unknown, windowSize: WindowSize = DEFAULT_WINDOW_SIZE): number {
  if (typeof size !== "number" || !Number.isFinite(size)) return defaultDockSize(side);
  const min = minDockSize(side);
  return Math.min(maxDockSize(side, windowSize), Math.max(min, Math.round(size)));
}

/** The size of the window the dock sits in, or the default when none is known. */
export function currentWindowSize(): WindowSize {
  if (typeof window === "undefined" || !(window.innerWidth > 0) || !(window.innerHeight > 0)) return DEFAULT_WINDOW_SIZE;
  return { width: window.innerWidth, height: window.innerHeight };
}

export function createTerminalDock(
  projectPath: string,
  pane: DockPane,
  side: DockSide = "bottom",
  size: number = defaultDockSize(side),
  windowSize?: WindowSize,
): TerminalDock {
  return { projectPath: trimTrailingSlashes(projectPath), pane, side, size: clampDockSize(side, size, windowSize), open: true };
}

/** Adds a terminal tab; it becomes the active one and the dock opens. */
export function addDockTerminal(dock: TerminalDock, entry: TerminalEntry): TerminalDock {
  const files = dock.pane.files.some((file) => file.id === entry.id) ? dock.pane.files : [...dock.pane.files, entry];
  return { ...dock, pane: { files, activeFileId: entry.id }, open: true };
}

/**
 * Removes a terminal tab; null when none is left. When the closed tab was the
 * active one, the tab that moves into its place (or the last) becomes active.
 */
export function closeDockTerminal(dock: TerminalDock, id: string): TerminalDock | null {
  const index = dock.pane.files.findIndex((file) => file.id === id);
  if (index < 0) return dock;
  const files = dock.pane.files.filter((file) => file.id !== id);
  if (files.length === 0) return null;
  const activeFileId =
    dock.pane.activeFileId === id ? files[Math.min(index, files.length - 1)].id : dock.pane.activeFileId;
  return { ...dock, pane: { files, activeFileId } };
}

/** Keeps only the given tab. */
export function closeOtherDockTerminals(dock: TerminalDock, keepId: string): TerminalDock {
  const kept = dock.pane.files.filter((file) => file.id === keepId);
  if (kept.length === 0 || kept.length === dock.pane.files.length) return dock;
  return { ...dock, pane: { files: kept, activeFileId: keepId } };
}

export function selectDockTerminal(dock: TerminalDock, id: string): TerminalDock {
  if (dock.pane.activeFileId === id || !dock.pane.files.some((file) => file.id === id)) return dock;
  return { ...dock, pane: { ...dock.pane, activeFileId: id } };
}

export function reorderDockTerminals(dock: TerminalDock, from: number, to: number): TerminalDock {
  const files = moveItem(dock.pane.files, from, to);
  return files === dock.pane.files ? dock : { ...dock, pane: { ...dock.pane, files: files as TerminalEntry[] } };
}

/** Applies a view's report to that terminal in every dock. */
export function updateDockTerminalMeta(
  docks: readonly TerminalDock[],
  id: string,
  meta: TerminalMeta,
): readonly TerminalDock[] {
  let changed = false;
  const next = docks.map((dock) => {
    let paneChanged = false;
    const files = dock.pane.files.map((file) => {
      if (file.id !== id) return file;
      const updated = applyTerminalMeta(file, meta);
      if (updated !== file) paneChanged = true;
      return updated;
    });
    if (!paneChanged) return dock;
    changed = true;
    return { ...dock, pane: { ...dock.pane, files } };
  });
  return changed ? next : docks;
}

/** The dock of a project folder, if it has one. */
export function dockOfProject(docks: readonly TerminalDock[], projectPath: string): TerminalDock | undefined {
  const key = pathKey(projectPath);
  return docks.find((dock) => pathKey(dock.projectPath) === key);
}

/** Replaces the docks of a project by the function's result; null removes them. */
export function updateProjectDocks(
  docks: readonly TerminalDock[],
  projectPath: string,
  change: (dock: TerminalDock) => TerminalDock | null,
): readonly TerminalDock[] {
  const key = pathKey(projectPath);
  let changed = false;
  const next: TerminalDock[] = [];
  for (const dock of docks) {
    if (pathKey(dock.projectPath) !== key) {
      next.push(dock);
      continue;
    }
    const result = change(dock);
    if (result !== dock) changed = true;
    if (result) next.push(result);
  }
  return changed ? next : docks;
}

export function setDockOpen(dock: TerminalDock, open: boolean): TerminalDock {
  return dock.open === open ? dock : { ...dock, open };
}

/** Moves the dock to another side; its size is limited again for that side. */
export function setDockSide(dock: TerminalDock, side: DockSide, windowSize?: WindowSize): TerminalDock {
  if (dock.side === side) return dock;
  return { ...dock, side, size: clampDockSize(side, dock.size, windowSize) };
}

export function setDockSize(dock: TerminalDock, size: number, windowSize?: WindowSize): TerminalDock {
  const next = clampDockSize(dock.side, size, windowSize);
  return next === dock.size ? dock : { ...dock, size: next };
}

/** Every terminal id of every dock. */
export function dockTerminalIds(docks: readonly TerminalDock[]): string[] {
  return docks.flatMap((dock) => dock.pane.files.map((file) => file.id));
}

export interface DockGridLayout {
  gridTemplateRows: string;
  gridTemplateColumns: string;
  gridTemplateAreas: string;
}

const FILL = "minmax(0, 1fr)";

/** The workspace's grid for a dock on this side and of this size (no side: no dock). */
export function dockGridLayout(side: DockSide | null, size: number): DockGridLayout {
  if (side === null) return { gridTemplateRows: FILL, gridTemplateColumns: FILL, gridTemplateAreas: '"main"' };
  const track = `${Math.max(1, Math.round(Number.isFinite(size) ? size : defaultDockSize(side)))}px`;
  switch (side) {
    case "top":
      return { gridTemplateRows: `${track} ${FILL}`, gridTemplateColumns: FILL, gridTemplateAreas: '"dock" "main"' };
    case "bottom":
      return { gridTemplateRows: `${FILL} ${track}`, gridTemplateColumns: FILL, gridTemplateAreas: '"main" "dock"' };
    case "left":
      return { gridTemplateRows: FILL, gridTemplateColumns: `${track} ${FILL}`, gridTemplateAreas: '"dock main"' };
    case "right":
      return { gridTemplateRows: FILL, gridTemplateColumns: `${FILL} ${track}`, gridTemplateAreas: '"main dock"' };
  }
}
