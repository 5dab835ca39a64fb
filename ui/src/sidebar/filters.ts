// The sidebar's filters: archived instead of live sessions, hidden harnesses,
// a time window and the status flags, stored as one JSON object.

import { isHarnessId } from "../harness/types";
import { readJson, readText, writeJson } from "../lib/preferences/localJson";
import { isObj } from "../harness/pick";

export type TimeFilter = "all" | "today" | "7d" | "30d";
export const TIME_FILTERS: readonly TimeFilter[] = ["all", "today", "7d", "30d"];

export interface SessionFilters {
  showArchived: boolean;
  hiddenHarnesses: string[];
  time: TimeFilter;
  status: { working: boolean; needsApproval: boolean; done: boolean };
  /** Used by other lists only; counts towards an active filter set. */
  showUnavailable?: boolean;
}

export const FILTERS_KEY = "orvex.sessionSidebarFilters";
export const LEGACY_ARCHIVED_KEY = "orvex.sessionsShowArchived";

export function defaultFilters(): SessionFilters {
  return { showArchived: false, hiddenHarnesses: [], time: "all", status: { working: false, needsApproval: false, done: false } };
}

export function parseFilters(raw: unknown): SessionFilters {
  const d = defaultFilters();
  if (!isObj(raw)) return d;
  const status = isObj(raw.status) ? raw.status : {};
  const out: SessionFilters = {
    showArchived: raw.showArchived === true,
    hiddenHarnesses: Array.isArray(raw.hiddenHarnesses) ? [...new Set(raw.hiddenHarnesses.filter(isHarnessId))] : [],
    time: TIME_FILTERS.includes(raw.time as TimeFilter) ? (raw.time as TimeFilter) : "all",
    status: { working: status.working === true, needsApproval: status.needsApproval === true, done: status.done === true },
  };
  if (raw.showUnavailable === true) out.showUnavailable = true;
  return out;
}

export function loadFilters(): SessionFilters {
  if (readText(FILTERS_KEY) === null) {
    const d = defaultFilters();
    if (readText(LEGACY_ARCHIVED_KEY) === "1") d.showArchived = true;
    return d;
  }
  return parseFilters(readJson(FILTERS_KEY));
}

export function saveFilters(filters: SessionFilters): void {
  writeJson(FILTERS_KEY, filters);
}

export function filtersActive(f: SessionFilters): boolean {
  return f.showArchived || f.hiddenHarnesses.length > 0 || f.time !== "all" || f.status.working || f.status.needsApproval || f.status.done || !!f.showUnavailable;
}

export function anyStatusFilter(f: SessionFilters): boolean {
  return f.status.working || f.status.needsApproval || f.status.done;
}

/** The earliest `updatedAt` the time filter keeps; null for all time. */
export function timeBound(time: TimeFilter, now: number): number | null {
  if (time === "today") {
    const d = new Date(now);
    d.setHours(0, 0, 0, 0);
    return d.getTime();
  }
  if (time === "7d") return now - 7 * 86_400_000;
  if (time === "30d") return now - 30 * 86_400_000;
  return null;
}
