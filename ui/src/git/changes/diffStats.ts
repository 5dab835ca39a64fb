// Change totals per folder (`git_diff_stats`), shared by every view that shows
// them: read when first watched and on git changes, on focus or visibility
// only when 30 s old, and set without a read by every fresh working index.

import { useEffect, useState } from "react";
import type { GitDiffStats } from "../types";
import { gitDiffStats, subscribeGitChanged } from "../wrappers";

export const DIFF_STATS_MAX_AGE = 30_000;

interface StatsEntry {
  cwd: string;
  stats: GitDiffStats | null;
  listeners: Set<() => void>;
  inFlight: boolean;
  pending: boolean;
  epoch: number;
  loadedAt: number;
  detach: (() => void) | null;
}

const diffStatsStore = new Map<string, StatsEntry>();
const isFolder = (cwd: string) => cwd !== "" && cwd !== "~";

function entryOf(cwd: string): StatsEntry {
  let entry = diffStatsStore.get(cwd);
  if (!entry) {
    entry = { cwd, stats: null, listeners: new Set(), inFlight: false, pending: false, epoch: 0, loadedAt: 0, detach: null };
    diffStatsStore.set(cwd, entry);
  }
  return entry;
}

function setStats(entry: StatsEntry, stats: GitDiffStats | null): void {
  const old = entry.stats;
  entry.stats = stats;
  const same = old === stats || (!!old && !!stats && old.files === stats.files && old.additions === stats.additions && old.deletions === stats.deletions);
  if (!same) for (const listener of [...entry.listeners]) listener();
}

const stale = (entry: StatsEntry) => Date.now() - entry.loadedAt >= DIFF_STATS_MAX_AGE;

async function refresh(entry: StatsEntry, forced: boolean): Promise<void> {
  if (entry.inFlight) {
    entry.pending = true;
    return;
  }
  if (!forced && document.visibilityState !== "visible") return;
  entry.inFlight = true;
  const epoch = entry.epoch;
  let stats: GitDiffStats | null;
  try {
    stats = await gitDiffStats(entry.cwd);
  } catch {
    stats = null;
  }
  entry.inFlight = false;
  if (entry.epoch === epoch) {
    entry.loadedAt = Date.now();
    setStats(entry, stats);
  }
  if (entry.pending) {
    entry.pending = false;
    void refresh(entry, true);
  }
}

function attach(entry: StatsEntry): () => void {
  if (!entry.inFlight && stale(entry)) void refresh(entry, true);
  const onFocus = () => {
    if (document.visibilityState === "visible" && !entry.inFlight && stale(entry)) void refresh(entry, true);
  };
  window.addEventListener("focus", onFocus);
  document.addEventListener("visibilitychange", onFocus);
  const off = subscribeGitChanged(() => void refresh(entry, true));
  return () => {
    window.removeEventListener("focus", onFocus);
    document.removeEventListener("visibilitychange", onFocus);
    off();
  };
}

/** Watches a folder's totals; the listener hears each change. Answers the function that stops. */
export function watchDiffStats(cwd: string, listener: () => void): () => void {
  const entry = entryOf(cwd);
  entry.listeners.add(listener);
  if (entry.listeners.size === 1) entry.detach = attach(entry);
  return () => {
    entry.listeners.delete(listener);
    if (entry.listeners.size === 0) {
      entry.detach?.();
      entry.detach = null;
    }
  };
}

export function readDiffStats(cwd: string): GitDiffStats | null {
  return diffStatsStore.get(cwd)?.stats ?? null;
}

/** A fresh working index sets the totals; a read still running is then dropped. */
export function setDiffStatsFromIndex(cwd: string, totals: GitDiffStats): void {
  if (!isFolder(cwd)) return;
  const entry = entryOf(cwd);
  entry.epoch++;
  entry.loadedAt = Date.now();
  setStats(entry, totals);
}

export function useDiffStats(cwd: string, enabled = true): GitDiffStats | null {
  const active = enabled && isFolder(cwd);
  const [, redraw] = useState(0);
  useEffect(() => (active ? watchDiffStats(cwd, () => redraw((n) => n + 1)) : undefined), [cwd, active]);
  return active ? readDiffStats(cwd) : null;
}
