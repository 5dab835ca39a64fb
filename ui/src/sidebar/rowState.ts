// What a session row says about its session: the state with its text and
// tone, the relative time of the last change, the worktree text and the
// summary state of a collapsed group.

import { catalogueModelName } from "../models";
import { DEFAULT_ACCOUNT_ID, providerAccountLabel } from "../usage";

export type RowState = "approval" | "busy" | "done" | "draft" | "idle";

export interface RowFlags {
  busy?: boolean;
  done?: boolean;
  needsApproval?: boolean;
  draft?: boolean;
  lead?: boolean;
}

export function rowState(f: RowFlags): RowState {
  if (f.needsApproval) return "approval";
  if (f.busy) return "busy";
  if (f.done) return "done";
  if (f.draft) return "draft";
  return "idle";
}

/** The status text of a row; null for an idle row (it shows its time instead). */
export function rowStatusText(f: RowFlags): string | null {
  switch (rowState(f)) {
    case "approval":
      return f.lead ? "Needs input" : "Need approval";
    case "busy":
      return "Working...";
    case "done":
      return "Done";
    case "draft":
      return "Draft";
    default:
      return null;
  }
}

/** "now", "{m}m", "{h}h {m}m", "{d}d", then the short date. */
export function relativeTime(at: number | undefined, now: number, locale?: string): string {
  if (!at || at <= 0) return "";
  const s = Math.max(0, Math.floor((now - at) / 1000));
  if (s < 60) return "now";
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m`;
  const h = Math.floor(m / 60);
  if (h < 24) return m % 60 ? `${h}h ${m % 60}m` : `${h}h`;
  const d = Math.floor(h / 24);
  if (d < 7) return `${d}d`;
  return new Date(at).toLocaleDateString(locale, { month: "short", day: "numeric" });
}

/** The state icon of a collapsed group: the strongest state among its members. */
export function summaryState(members: readonly RowFlags[]): RowState {
  if (members.some((m) => m.needsApproval)) return "approval";
  if (members.some((m) => m.busy)) return "busy";
  if (members.some((m) => m.done)) return "done";
  return "idle";
}

export function worktreeText(s: { repo?: string; branch?: string; worktreeRemoved?: boolean }): string {
  if (s.worktreeRemoved) return "No branch selected";
  if (s.repo && s.branch) return `${s.repo}/${s.branch}`;
  return s.branch || s.repo || "";
}

/** The model a running turn reports: the tool's own id, and its display name when it has one. */
export interface RowTurnModel {
  harness?: string;
  id?: string;
  name?: string;
}

/**
 * The row's model text: the name of the model handling the running turn
 * (it can differ from the model chosen for the next turn), else the chosen
 * model's catalogue name (a model the catalogue does not list goes by the
 * tool's own id); then " · " and the account's label when the session runs
 * on a named account. Empty when neither is known.
 */
export function modelText(s: { harness: string; model?: string; providerAccountId?: unknown; activeTurnModel?: unknown }): string {
  const turn = s.activeTurnModel as RowTurnModel | undefined;
  const turnHarness = (typeof turn?.harness === "string" && turn.harness) || s.harness;
  const turnId = typeof turn?.id === "string" ? turn.id : "";
  const turnName = typeof turn?.name === "string" ? turn.name.trim() : "";
  // A tool that reports only its raw id gets the catalogue's name for it.
  const running = turnName && turnName !== turnId ? turnName : turnId ? catalogueModelName(turnHarness, turnId) : turnName;
  const name = running || (s.model ? catalogueModelName(s.harness, s.model) : "");
  if (!name) return "";
  const account = typeof s.providerAccountId === "string" && s.providerAccountId !== DEFAULT_ACCOUNT_ID ? s.providerAccountId : "";
  return account ? `${name} · ${providerAccountLabel(s.harness, account)}` : name;
}

export const ROW_ENTRANCE_WINDOW_MS = 15_000;

/**
 * The rows that enter with a motion: ids this list has not seen in this
 * project, of sessions made less than 15 s ago (or with no creation time).
 * The first look at a project's list only learns its ids. `seen` is updated.
 */
export function enteringRows(rows: readonly { id: string; createdAt?: number }[], seen: Set<string>, first: boolean, now: number): string[] {
  const entering: string[] = [];
  for (const r of rows) {
    if (seen.has(r.id)) continue;
    seen.add(r.id);
    const created = r.createdAt ?? 0;
    if (!first && (created === 0 || now - created < ROW_ENTRANCE_WINDOW_MS)) entering.push(r.id);
  }
  return entering;
}
