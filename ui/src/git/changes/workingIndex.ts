// The working index of a folder (the core's `git_diff_index` answer): a cache
// shared by every panel, its comparisons, and the polling store a changes
// panel reads.

import { notifyFilesChanged } from "../../files";
import { setDiffStatsFromIndex } from "./diffStats";
import { useEffect, useState } from "react";
import { gitDiffIndex, notifyGitChanged, subscribeGitChanged } from "../wrappers";
import type { GitDiffFiles } from "../types";

const CACHE_FOLDERS = 24;
const CACHE_FILES = 20_000;
export const INDEX_POLL_MS = 2_000;

const workingIndexCache = new Map<string, GitDiffFiles>();

const isFolder = (cwd: string) => cwd !== "" && cwd !== "~";

export function readCachedIndex(cwd: string): GitDiffFiles | null {
  if (!isFolder(cwd)) return null;
  const hit = workingIndexCache.get(cwd);
  if (!hit) return null;
  workingIndexCache.delete(cwd);
  workingIndexCache.set(cwd, hit);
  return hit;
}

export function storeCachedIndex(cwd: string, index: GitDiffFiles | null): void {
  workingIndexCache.delete(cwd);
  if (index) workingIndexCache.set(cwd, index);
  let files = 0;
  for (const entry of workingIndexCache.values()) files += entry.files.length;
  for (const [folder, entry] of workingIndexCache) {
    if (workingIndexCache.size <= CACHE_FOLDERS && files <= CACHE_FILES) break;
    workingIndexCache.delete(folder);
    files -= entry.files.length;
  }
}

const INDEX_KEYS = ["branch", "head", "additions", "deletions", "remote", "upstream", "defaultBranch", "ahead", "behind", "aheadOfDefault", "headPushed"] as const;
const FILE_KEYS = ["status", "additions", "deletions", "staged", "unstaged"] as const;

export function sameWorkingIndex(a: GitDiffFiles | null, b: GitDiffFiles): boolean {
  if (!a || a.files.length !== b.files.length) return false;
  if (INDEX_KEYS.some((k) => a[k] !== b[k])) return false;
  return a.files.every((f, i) => f.relative === b.files[i].relative && FILE_KEYS.every((k) => f[k] === b.files[i][k]));
}

export function changedIndexPaths(before: GitDiffFiles, after: GitDiffFiles): string[] {
  const old = new Map(before.files.map((f) => [f.relative, f]));
  const fresh = new Set(after.files.map((f) => f.relative));
  const paths: string[] = [];
  for (const f of after.files) {
    const was = old.get(f.relative);
    if (!was || FILE_KEYS.some((k) => was[k] !== f[k])) paths.push(f.path);
  }
  for (const f of before.files) if (!fresh.has(f.relative) && !paths.includes(f.path)) paths.push(f.path);
  return paths;
}


/**
 * The polled index of one folder: shows the cached answer at once, reads
 * again every 2 s, on focus, on visibility and on the git-changed notice while
 * the document is visible, and tells listeners only when the answer differs.
 */
export class WorkingIndexStore {
  private index: GitDiffFiles | null;
  private error: string | null = null;
  private listeners = new Set<() => void>();
  private running = false;
  private pending = false;
  private forced = false;
  private ownNotice = false;
  private stopTriggers: (() => void) | null = null;
  private live = false;

  constructor(readonly cwd: string) {
    this.index = readCachedIndex(cwd);
  }

  get = (): GitDiffFiles | null => this.index;

  /** Why the last read failed, while it has not succeeded since. */
  readError = (): string | null => this.error;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Starts polling (the panel is shown); the answer is a function that stops it. */
  start(): () => void {
    if (!isFolder(this.cwd)) return () => {};
    this.stopTriggers?.();
    this.live = true;
    const visibleLoad = () => {
      if (document.visibilityState === "visible") void this.load();
    };
    const onGitChanged = () => {
      if (!this.ownNotice) visibleLoad();
    };
    const timer = window.setInterval(visibleLoad, INDEX_POLL_MS);
    window.addEventListener("focus", visibleLoad);
    document.addEventListener("visibilitychange", visibleLoad);
    const off = subscribeGitChanged(onGitChanged);
    this.stopTriggers = () => {
      window.clearInterval(timer);
      window.removeEventListener("focus", visibleLoad);
      document.removeEventListener("visibilitychange", visibleLoad);
      off();
      this.stopTriggers = null;
      this.live = false;
    };
    void this.load();
    return () => this.stopTriggers?.();
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /** Reads now, even while the document is hidden (answers count only while started). */
  reload = (): Promise<void> => {
    this.forced = true;
    return this.load();
  };

  private async load(): Promise<void> {
    if (this.running) {
      this.pending = true;
      return;
    }
    const forced = this.forced;
    this.forced = false;
    if (!forced && document.visibilityState !== "visible") return;
    this.running = true;
    try {
      const answer = await gitDiffIndex(this.cwd);
      if (!this.live) return;
      storeCachedIndex(this.cwd, answer);
      const shown = this.index;
      const hadError = this.error !== null;
      this.error = null;
      if (sameWorkingIndex(shown, answer)) {
        if (hadError) this.notify();
        return;
      }
      this.index = answer;
      this.notify();
      setDiffStatsFromIndex(this.cwd, { files: answer.files.length, additions: answer.additions, deletions: answer.deletions });
      if (shown) {
        notifyFilesChanged(changedIndexPaths(shown, answer));
        this.ownNotice = true;
        try {
          notifyGitChanged({ invalidatePending: false });
        } finally {
          this.ownNotice = false;
        }
      }
    } catch (error) {
      // A failed read leaves the shown index as it is; its reason is kept for a panel with nothing to show.
      if (!this.live) return;
      const text = (error instanceof Error ? error.message : String(error)).replace(/^Error:\s*/, "") || "Could not read the changes.";
      if (text !== this.error) {
        this.error = text;
        this.notify();
      }
    } finally {
      this.running = false;
      if (this.pending && this.live) {
        this.pending = false;
        void this.load();
      }
    }
  }
}

/**
 * The index of a repository for a view that shows it without polling (the
 * session's commit panel): read at once, on git changes and on focus; only
 * the newest answer counts; a failure shows null. Sends no notices itself.
 */
export function useRepositoryIndex(cwd: string): { index: GitDiffFiles | null; reload(): void } {
  const [shown, setShown] = useState<{ cwd: string; index: GitDiffFiles | null }>(() => ({ cwd, index: readCachedIndex(cwd) }));
  const [counter, setCounter] = useState(0);
  useEffect(() => {
    if (!cwd) return;
    let request = 0;
    let live = true;
    const load = async () => {
      const mine = ++request;
      try {
        const answer = await gitDiffIndex(cwd);
        if (!live || mine !== request) return;
        storeCachedIndex(cwd, answer);
        setShown((prev) => (prev.cwd === cwd && sameWorkingIndex(prev.index, answer) ? prev : { cwd, index: answer }));
      } catch {
        if (!live || mine !== request) return;
        storeCachedIndex(cwd, null);
        setShown({ cwd, index: null });
      }
    };
    void load();
    const off = subscribeGitChanged(() => void load());
    window.addEventListener("focus", load);
    return () => {
      live = false;
      off();
      window.removeEventListener("focus", load);
    };
  }, [cwd, counter]);
  const index = shown.cwd === cwd ? shown.index : readCachedIndex(cwd);
  return { index, reload: () => setCounter((n) => n + 1) };
}
