// The Zen grid: which chats Zen shows and where. At most two rows of at most
// two chats each, read row by row, left to right. Every function here is
// pure and answers the grid it was given when nothing changes, so callers can
// compare by identity.

import { pathKey } from "../lib/paths";

export interface ZenGrid {
  /** The rows, top to bottom, each one or two chat ids. */
  columns: string[][];
  /** Always empty after normalizing; kept so a focus grid can be passed as is. */
  overflow: string[];
}

export type ZenWhere = "beside" | "below";
export interface ZenTargetPlacement {
  target: string;
  where: ZenWhere;
}
/** A drop target: beside or below a shown chat, or a slot of the flat order. */
export type ZenPlacement = ZenTargetPlacement | number;

export const ZEN_MAX_ROWS = 2;
export const ZEN_MAX_PER_ROW = 2;
export const ZEN_MAX_CHATS = ZEN_MAX_ROWS * ZEN_MAX_PER_ROW;
/** The logical width the window is widened to while a row shows two chats. */
export const ZEN_WIDE_WIDTH = 720;
export const ZEN_RECENT_CHATS = 12;

export const EMPTY_ZEN_GRID: ZenGrid = Object.freeze({ columns: [], overflow: [] }) as ZenGrid;

function isNormal(grid: ZenGrid): boolean {
  if (grid.overflow.length > 0 || grid.columns.length > ZEN_MAX_ROWS) return false;
  const seen = new Set<string>();
  for (const row of grid.columns) {
    if (row.length === 0 || row.length > ZEN_MAX_PER_ROW) return false;
    for (const id of row) {
      if (seen.has(id)) return false;
      seen.add(id);
    }
  }
  return true;
}

/** At most two non-empty rows of at most two distinct chats; unchanged when already so. */
export function normalizeZenGrid(grid: ZenGrid): ZenGrid {
  if (isNormal(grid)) return grid;
  return { columns: normalRows(grid.columns), overflow: [] };
}

function normalRows(rows: readonly (readonly string[])[]): string[][] {
  const taken = new Set<string>();
  const out: string[][] = [];
  for (const row of rows) {
    if (out.length >= ZEN_MAX_ROWS) break;
    const kept: string[] = [];
    for (const id of row) {
      if (kept.length >= ZEN_MAX_PER_ROW) break;
      if (taken.has(id)) continue;
      taken.add(id);
      kept.push(id);
    }
    if (kept.length > 0) out.push(kept);
  }
  return out;
}

export function zenGridFromRows(rows: readonly (readonly string[])[]): ZenGrid {
  return { columns: normalRows(rows), overflow: [] };
}

/** One id a row: at most the first two distinct ids. */
export function zenGridOf(ids: readonly string[]): ZenGrid {
  return zenGridFromRows([...new Set(ids)].map((id) => [id]));
}

export function initialZenGrid(preferred: string | null | undefined, workingIds: readonly string[]): ZenGrid {
  const first = preferred || workingIds[0];
  return first ? zenGridOf([first]) : EMPTY_ZEN_GRID;
}

export function zenShownIds(grid: ZenGrid): string[] {
  return grid.columns.flat();
}

function without(grid: ZenGrid, id: string): string[][] {
  return grid.columns.map((row) => row.filter((x) => x !== id)).filter((row) => row.length > 0);
}

/** Drops the chat from its row, and the row when it empties. */
export function removeFromZen(grid: ZenGrid, id: string): ZenGrid {
  if (!zenShownIds(grid).includes(id)) return grid;
  return { columns: without(grid, id), overflow: [] };
}

export function canPlace(grid: ZenGrid, target: string, where: ZenWhere, dragged: string): boolean {
  if (dragged === target) return false;
  const rows = without(grid, dragged);
  const row = rows.find((r) => r.includes(target));
  if (!row) return false;
  return where === "beside" ? row.length < ZEN_MAX_PER_ROW : rows.length < ZEN_MAX_ROWS;
}

export function placeBeside(grid: ZenGrid, dragged: string, target: string, where: ZenWhere): ZenGrid {
  if (!canPlace(grid, target, where, dragged)) return grid;
  const rows = without(grid, dragged);
  const at = rows.findIndex((r) => r.includes(target));
  if (where === "beside") {
    const row = [...rows[at]];
    row.splice(row.indexOf(target) + 1, 0, dragged);
    rows[at] = row;
  } else {
    rows.splice(at + 1, 0, [dragged]);
  }
  return zenGridFromRows(rows);
}

/** Where a new chat would go next to the target pane, or null when nowhere. */
export function suggestPlacement(grid: ZenGrid, target: string): ZenWhere | null {
  const probe = "\u0000zen-new-chat";
  const below = canPlace(grid, target, "below", probe);
  const beside = canPlace(grid, target, "beside", probe);
  if (grid.columns.length < ZEN_MAX_ROWS && below) return "below";
  if (beside) return "beside";
  return below ? "below" : null;
}

export function placeAtSlot(grid: ZenGrid, slot: number, id: string): ZenGrid {
  const shown = zenShownIds(grid);
  if (shown[slot] === id) return grid;
  if (slot >= shown.length) {
    if (shown.includes(id) || shown.length >= ZEN_MAX_CHATS) return grid;
    if (grid.columns.length < ZEN_MAX_ROWS) return zenGridFromRows([...grid.columns, [id]]);
    const rows = grid.columns.map((row) => [...row]);
    rows.find((row) => row.length < ZEN_MAX_PER_ROW)?.push(id);
    return zenGridFromRows(rows);
  }
  const displaced = shown[slot];
  const rows = grid.columns.map((row) =>
    row.map((x) => (x === displaced ? id : x === id ? displaced : x)),
  );
  return zenGridFromRows(rows);
}

export function placeChat(grid: ZenGrid, placement: ZenPlacement, id: string): ZenGrid {
  return typeof placement === "number"
    ? placeAtSlot(grid, placement, id)
    : placeBeside(grid, id, placement.target, placement.where);
}

export function clampSplit(ratio: unknown): number {
  const n = typeof ratio === "number" ? ratio : typeof ratio === "string" && ratio.trim() !== "" ? Number(ratio) : NaN;
  if (!Number.isFinite(n)) return 0.5;
  return Math.min(0.8, Math.max(0.2, n));
}

/** The add button's text and the spot it opens; `focused` is tried first. */
export interface ZenAddButton {
  label: string;
  disabled: boolean;
  spot: ZenTargetPlacement | null;
}

export function zenAddButton(grid: ZenGrid, focused: string | null, pendingOpen: boolean): ZenAddButton {
  const shown = zenShownIds(grid);
  if (pendingOpen) return { label: "Cancel split", disabled: false, spot: null };
  if (shown.length >= ZEN_MAX_CHATS) return { label: "Zen shows four chats at most", disabled: true, spot: null };
  const order = focused && shown.includes(focused) ? [focused, ...shown.filter((id) => id !== focused)] : shown;
  for (const target of order) {
    const where = suggestPlacement(grid, target);
    if (where) return { label: where === "beside" ? "Add a chat beside" : "Add a chat below", disabled: false, spot: { target, where } };
  }
  return { label: "Add a chat below", disabled: true, spot: null };
}

// --- chat rows for the pickers -------------------------------------------------

export interface ZenChatRow {
  id: string;
  cwd: string;
  title: string;
  harness: string;
  model: string;
  updatedAt: number;
  providerAccountId?: string | null;
  hidden: boolean;
  status?: "working" | "waiting" | null;
}

/** A stored conversation as the session history lists it. */
export interface ZenHistoryRecord {
  id: string;
  cwd: string;
  title: string;
  harness: string;
  model?: string;
  updatedAt: number;
  providerAccountId?: string | null;
  hiddenFromSidebar?: boolean;
  orchestrationLead?: boolean;
  archived?: boolean;
  automationId?: string | null;
}

/** A session open in the window. */
export interface ZenOpenSession {
  id: string;
  cwd: string;
  title: string;
  harness: string;
  model?: string;
  providerAccountId?: string | null;
  automationId?: string | null;
}

/** A board card of a session (its latest run). */
export interface ZenBoardCard {
  sessionId: string;
  cwd: string;
  title: string;
  harness: string;
  model?: string;
  updatedAt: number;
  runId?: string | null;
  hiddenRunId?: string | null;
  automationId?: string | null;
  waitsForUser: boolean;
}

/** The raw rows of the Zen pickers, before `mergeZenChats`. */
export function zenChatRows(
  history: readonly ZenHistoryRecord[],
  open: readonly ZenOpenSession[],
  cards: readonly ZenBoardCard[],
  working: ReadonlySet<string>,
  listed: (id: string) => boolean,
  hidden: (id: string) => boolean,
): ZenChatRow[] {
  const rows: ZenChatRow[] = [];
  for (const h of history) {
    rows.push({
      id: h.id, cwd: h.cwd, title: h.title, harness: h.harness, model: h.model ?? "", updatedAt: h.updatedAt, providerAccountId: h.providerAccountId ?? null,
      hidden: !!h.hiddenFromSidebar || !!h.orchestrationLead || !!h.archived || !!h.automationId || hidden(h.id),
      status: null,
    });
  }
  for (const s of open) {
    rows.push({
      id: s.id, cwd: s.cwd, title: s.title, harness: s.harness, model: s.model ?? "", updatedAt: 0, providerAccountId: s.providerAccountId ?? null,
      hidden: !listed(s.id) || !!s.automationId || hidden(s.id),
      status: working.has(s.id) ? "working" : null,
    });
  }
  const latest = new Map<string, ZenBoardCard>();
  for (const c of cards) {
    if (c.hiddenRunId && c.hiddenRunId === c.runId) continue;
    const seen = latest.get(c.sessionId);
    if (!seen || c.updatedAt > seen.updatedAt) latest.set(c.sessionId, c);
  }
  for (const c of latest.values()) {
    rows.push({
      id: c.sessionId, cwd: c.cwd, title: c.title, harness: c.harness, model: c.model ?? "", updatedAt: c.updatedAt, providerAccountId: null,
      hidden: !!c.automationId || hidden(c.sessionId),
      status: c.waitsForUser ? "waiting" : null,
    });
  }
  return rows;
}

/** The chats the pickers offer: one per id, hidden ones dropped, newest first. */
export function mergeZenChats(rows: readonly ZenChatRow[]): ZenChatRow[] {
  const groups = new Map<string, ZenChatRow[]>();
  for (const row of rows) {
    const group = groups.get(row.id);
    if (group) group.push(row);
    else groups.set(row.id, [row]);
  }
  const merged: ZenChatRow[] = [];
  for (const group of groups.values()) {
    if (group.some((r) => r.hidden)) continue;
    let status: ZenChatRow["status"] = null;
    for (const r of group) {
      if (status === "working") break;
      if (r.status) status = r.status;
    }
    let best = group[0];
    for (const r of group) if (r.updatedAt > best.updatedAt) best = r;
    const account = best.providerAccountId || group.find((r) => r.providerAccountId)?.providerAccountId || null;
    merged.push({ ...best, status, providerAccountId: account });
  }
  return merged.sort((a, b) => b.updatedAt - a.updatedAt);
}

export interface ZenChatGroup {
  key: string | null;
  cwd: string | null;
  chats: ZenChatRow[];
}

export function groupChatsByProject(chats: readonly ZenChatRow[]): ZenChatGroup[] {
  const groups = new Map<string, ZenChatGroup>();
  const rest: ZenChatRow[] = [];
  for (const chat of chats) {
    const cwd = chat.cwd.trim();
    if (!cwd || cwd === "~") {
      rest.push(chat);
      continue;
    }
    const key = pathKey(chat.cwd);
    const group = groups.get(key);
    if (group) group.chats.push(chat);
    else groups.set(key, { key, cwd: chat.cwd, chats: [chat] });
  }
  const out = [...groups.values()];
  if (rest.length > 0) out.push({ key: null, cwd: null, chats: rest });
  return out;
}
