// A pull request's CI checks as the front end reads them: the states in their
// display order with their labels, the counts summary, durations, the job id
// a check's URL names, the overall state of the Checks tab, and the reads of
// the checks and of one job's steps and annotations.

import { call } from "../lib/bridgeCall";
import { GITHUB_HOST } from "./client";

export type CheckState = "fail" | "pending" | "cancel" | "unknown" | "pass" | "skipping";

export interface GithubCheck {
  name: string;
  workflow: string;
  state: string;
  url?: string | null;
  startedAt?: string | null;
  completedAt?: string | null;
}

export interface GithubPrChecks {
  headOid: string;
  checks: GithubCheck[];
}

export interface GithubCheckStep {
  name: string;
  state: string;
  startedAt?: string | null;
  completedAt?: string | null;
}

export interface GithubCheckAnnotation {
  path: string;
  line: number;
  message: string;
  level: string;
}

export interface GithubCheckDetails {
  steps: GithubCheckStep[];
  annotations: GithubCheckAnnotation[];
  notice?: string | null;
}

export const CHECK_STATES: readonly CheckState[] = ["fail", "pending", "cancel", "unknown", "pass", "skipping"];
const LABELS: Record<CheckState, string> = { fail: "failed", pending: "in progress", cancel: "cancelled", unknown: "unknown", pass: "passed", skipping: "skipped" };

/** A state the core answers, read into one of the six (anything else is "unknown"). */
export const checkState = (state: string): CheckState => ((CHECK_STATES as readonly string[]).includes(state) ? (state as CheckState) : "unknown");
export const checkStateLabel = (state: string) => LABELS[checkState(state)];
export const capitalise = (text: string) => (text ? text[0].toUpperCase() + text.slice(1) : text);
/** Failed, pending, cancelled and unknown checks need the user's attention. */
export const needsAttention = (state: string) => ["fail", "pending", "cancel", "unknown"].includes(checkState(state));

export type CheckCounts = Record<CheckState, number>;

export function countChecks(checks: readonly { state: string }[]): CheckCounts {
  const counts: CheckCounts = { fail: 0, pending: 0, cancel: 0, unknown: 0, pass: 0, skipping: 0 };
  for (const c of checks) counts[checkState(c.state)]++;
  return counts;
}

/** "2 failed, 1 in progress": the non-zero counts in display order; empty when all are zero. */
export function countsSummary(counts: CheckCounts, without: readonly CheckState[] = []): string {
  return CHECK_STATES.filter((s) => counts[s] > 0 && !without.includes(s))
    .map((s) => `${counts[s]} ${LABELS[s]}`)
    .join(", ");
}

/** "42s", "3m 07s", "1h 05m"; empty when a stamp is missing, unreadable or the end comes first. */
export function durationText(start?: string | null, end?: string | null): string {
  if (!start || !end) return "";
  const a = Date.parse(start);
  const b = Date.parse(end);
  if (!Number.isFinite(a) || !Number.isFinite(b) || b < a) return "";
  const seconds = Math.round((b - a) / 1000);
  const two = (n: number) => String(n).padStart(2, "0");
  if (seconds < 60) return `${seconds}s`;
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ${two(seconds % 60)}s`;
  return `${Math.floor(seconds / 3600)}h ${two(Math.floor((seconds % 3600) / 60))}m`;
}

const JOB_PATH = /^(?:actions\/runs\/\d+\/job|runs\/\d+\/jobs)\/([1-9]\d*)\/?$/;

/** The Actions job id a check's URL names, when it is a job page of this repository; else null. */
export function checkJobId(url: string | null | undefined, repo: string): string | null {
  if (!url || !repo.trim()) return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== "https:" || parsed.hostname.toLowerCase() !== GITHUB_HOST.toLowerCase()) return null;
  const prefix = `/${repo.trim()}/`.toLowerCase();
  if (!parsed.pathname.toLowerCase().startsWith(prefix)) return null;
  const match = JOB_PATH.exec(parsed.pathname.slice(prefix.length));
  return match ? match[1] : null;
}

export type OverallKind = "loading" | "error" | "fail" | "pending" | "neutral" | "pass";

export interface OverallChecks {
  kind: OverallKind;
  description: string;
  failed?: number;
}

/** The Checks tab's badge: its kind, its description and, when failing, the failed count. */
export function overallChecks(view: { checks: readonly GithubCheck[] | null; loading: boolean; error: string | null }): OverallChecks {
  if (view.loading) return { kind: "loading", description: "Loading checks" };
  const counts = countChecks(view.checks ?? []);
  const summary = countsSummary(counts);
  if (view.error)
    return { kind: "error", description: view.checks?.length ? `Checks failed to load, showing saved results that may be out of date: ${summary}` : "Checks failed to load" };
  const description = summary || "No checks reported";
  if (counts.fail) return { kind: "fail", description, failed: counts.fail };
  if (counts.pending) return { kind: "pending", description };
  if (counts.cancel || counts.unknown) return { kind: "neutral", description };
  if (counts.pass) return { kind: "pass", description };
  return { kind: "neutral", description };
}

export const loadPrChecks = (cwd: string, repo: string, number: number) => call<GithubPrChecks>("git_github_pr_checks", { cwd, repo, number });
export const loadCheckDetails = (cwd: string, repo: string, jobId: string) => call<GithubCheckDetails>("git_github_check_details", { cwd, repo, jobId });

/** A check's identity across loads: its workflow and name. */
export const checkKey = (c: { workflow?: string | null; name: string }) => `${c.workflow ?? ""}\u0000${c.name}`;
