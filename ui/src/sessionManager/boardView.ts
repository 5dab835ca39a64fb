// The Session Manager's view rules: the board width it keeps, the search
// and filters over the visible cards, the project and status options with
// their counts, and the header's result count.

import { pathKey, projectName } from "../lib/paths";
import type { BoardLane } from "../pickers";
import { laneOf, LANES, visibleBoardCards, type SessionBoardCard } from "./board";

export const BOARD_WIDTH_KEY = "orvex.boardWidth";
export const BOARD_WIDTH_DEFAULT = 48;
export const BOARD_WIDTH_MIN = 25;
export const BOARD_WIDTH_MAX = 75;

export const clampBoardWidth = (value: number) => Math.min(BOARD_WIDTH_MAX, Math.max(BOARD_WIDTH_MIN, value));

/** The stored board width; missing, zero or unreadable gives 48; always within 25..75. */
export function readBoardWidth(): number {
  try {
    const value = Number(localStorage.getItem(BOARD_WIDTH_KEY));
    return clampBoardWidth(Number.isFinite(value) && value !== 0 ? value : BOARD_WIDTH_DEFAULT);
  } catch {
    return BOARD_WIDTH_DEFAULT;
  }
}

export function writeBoardWidth(value: number): void {
  try {
    localStorage.setItem(BOARD_WIDTH_KEY, String(clampBoardWidth(value)));
  } catch {
    // the width stays for this view only
  }
}

/** The board width for the divider dragged to `pointerX` in a view at `left`, `width` pixels wide. */
export const boardWidthAt = (pointerX: number, left: number, width: number) => (width > 0 ? clampBoardWidth(((pointerX - left) / width) * 100) : BOARD_WIDTH_DEFAULT);

/** The board width after a key on the divider: Left and Right move it by 5; other keys give null. */
export function stepBoardWidth(value: number, key: string): number | null {
  if (key === "ArrowLeft") return clampBoardWidth(value - 5);
  if (key === "ArrowRight") return clampBoardWidth(value + 5);
  return null;
}

export interface BoardFilter {
  search: string;
  project: string;
  status: BoardLane | "";
}

export const EMPTY_FILTER: BoardFilter = { search: "", project: "", status: "" };

const matchesSearch = (c: SessionBoardCard, q: string) => !q || [c.title, c.cwd, c.model, c.harness, c.reason ?? ""].join(" ").toLowerCase().includes(q);
const inProject = (c: SessionBoardCard, project: string) => !project || pathKey(c.cwd) === project;
const inLane = (c: SessionBoardCard, status: string) => !status || laneOf(c) === status;

/** The visible cards that pass the search, the project and the status filter. */
export function shownBoardCards(cards: readonly SessionBoardCard[], f: BoardFilter): SessionBoardCard[] {
  const q = f.search.trim().toLowerCase();
  return visibleBoardCards(cards).filter((c) => matchesSearch(c, q) && inProject(c, f.project) && inLane(c, f.status));
}

export interface FilterOption {
  value: string;
  label: string;
  count: number;
  title?: string;
}

/** "All projects", then the rail's projects and those of the cards, each with the cards it would show. */
export function projectOptions(cards: readonly SessionBoardCard[], recents: readonly string[], f: BoardFilter): FilterOption[] {
  const q = f.search.trim().toLowerCase();
  const visible = visibleBoardCards(cards);
  const counted = visible.filter((c) => matchesSearch(c, q) && inLane(c, f.status));
  const folders = new Map<string, string>();
  for (const p of recents) if (!folders.has(pathKey(p))) folders.set(pathKey(p), p);
  for (const c of visible) if (!folders.has(pathKey(c.cwd))) folders.set(pathKey(c.cwd), c.cwd);
  return [
    { value: "", label: "All projects", count: counted.length },
    ...[...folders].map(([key, path]) => ({ value: key, label: projectName(path), title: path, count: counted.filter((c) => pathKey(c.cwd) === key).length })),
  ];
}

/** "All statuses", then the four lanes, each with the cards it would show. */
export function statusOptions(cards: readonly SessionBoardCard[], f: BoardFilter): FilterOption[] {
  const q = f.search.trim().toLowerCase();
  const counted = visibleBoardCards(cards).filter((c) => matchesSearch(c, q) && inProject(c, f.project));
  return [{ value: "", label: "All statuses", count: counted.length }, ...LANES.map((l) => ({ value: l.id, label: l.label, count: counted.filter((c) => laneOf(c) === l.id).length }))];
}

const filtering = (f: BoardFilter) => !!(f.search.trim() || f.project || f.status);

/** The header's count and its accessible label. */
export function resultCount(shown: number, total: number, f: BoardFilter): { text: string; label: string } {
  if (filtering(f) && shown !== total) return { text: `${shown} of ${total}`, label: `${shown} of ${total} sessions shown` };
  return { text: String(total), label: `${total} sessions` };
}
