// What the migration page remembers between visits and how it decides each
// session's import mode.

import { HARNESS_IDS } from "../harness/types";
import { NATIVE_RESUME_HARNESS, READABLE_SOURCES, type ImportRecord } from "./conversion";

export const RANGE_OPTIONS = [
  ["7", "Last 7 days"],
  ["30", "Last 30 days"],
  ["90", "Last 90 days"],
  ["0", "All time"],
] as const;
export const CAP_OPTIONS = [
  ["50", "50 sessions"],
  ["200", "200 sessions"],
  ["500", "500 sessions"],
] as const;
export const BULK_OPTIONS = [
  ["native", "Resume"],
  ["replay", "Replay"],
  ["custom", "Custom"],
] as const;

export type Mode = "native" | "replay";
export type BulkMode = Mode | "custom";
export interface Params {
  sinceDays: string;
  limit: string;
}
export interface Selection {
  ids: string[];
  modes: Record<string, Mode>;
  replayHarness: string;
  bulkMode: BulkMode;
}

const PARAMS_KEY = "orvex.migration.params";
const SELECTION_KEY = "orvex.migration.selection";
const isOption = (options: readonly (readonly [string, string])[], v: unknown) => options.some(([value]) => value === v);

function read(key: string): Record<string, unknown> | null {
  try {
    const v = JSON.parse(localStorage.getItem(key) ?? "null");
    return v && typeof v === "object" && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

function write(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage refused: the page keeps its state for this visit
  }
}

export function loadParams(): Params {
  const v = read(PARAMS_KEY);
  if (!v) return { sinceDays: "0", limit: "200" };
  return { sinceDays: isOption(RANGE_OPTIONS, v.sinceDays) ? (v.sinceDays as string) : "30", limit: isOption(CAP_OPTIONS, v.limit) ? (v.limit as string) : "200" };
}

export const saveParams = (p: Params) => write(PARAMS_KEY, p);

export function loadSelection(): Selection {
  const v = read(SELECTION_KEY);
  const ids = Array.isArray(v?.ids) && v.ids.every((id) => typeof id === "string") ? (v.ids as string[]) : [];
  const modes: Record<string, Mode> = {};
  if (v?.modes && typeof v.modes === "object" && !Array.isArray(v.modes)) {
    for (const [k, m] of Object.entries(v.modes as Record<string, unknown>)) if (m === "native" || m === "replay") modes[k] = m;
  }
  const replayHarness = typeof v?.replayHarness === "string" && (HARNESS_IDS as readonly string[]).includes(v.replayHarness) ? v.replayHarness : "claude";
  const bulkMode = isOption(BULK_OPTIONS, v?.bulkMode) ? (v!.bulkMode as BulkMode) : "custom";
  return { ids, modes, replayHarness, bulkMode };
}

export const saveSelection = (s: Selection) => write(SELECTION_KEY, s);

export const sessionKey = (r: ImportRecord) => `${r.source}:${r.id}`;

export function effectiveMode(r: ImportRecord, bulk: BulkMode, modes: Record<string, Mode>): Mode {
  if (!READABLE_SOURCES.has(r.source)) return "native";
  const wanted = bulk === "custom" ? modes[sessionKey(r)] : bulk;
  if (wanted === "replay") return "replay";
  return NATIVE_RESUME_HARNESS[r.source] ? "native" : "replay";
}

/** What a session row says of its mode when it cannot be chosen. */
export function modeText(r: ImportRecord, mode: Mode): string {
  const native = !!NATIVE_RESUME_HARNESS[r.source];
  const readable = READABLE_SOURCES.has(r.source);
  if (native && readable) return mode === "native" ? "Resume" : "Replay";
  return native ? "Resume only" : "Replay only";
}

export const dateShown = (updatedAt: string | null | undefined) => (typeof updatedAt === "string" && /^\d{4}-\d{2}-\d{2}/.test(updatedAt) ? updatedAt.slice(0, 10) : "date unknown");
