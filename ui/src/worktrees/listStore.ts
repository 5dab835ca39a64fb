// The worktrees of each repository folder the views watch: loaded on the
// first watcher, refreshed on focus, on the page becoming visible and on git
// changes (only while the page is visible). A refresh asked for while one
// runs is folded into one more call after it.

import { useCallback, useSyncExternalStore } from "react";
import { subscribeGitChanged } from "../git";
import { pathKey } from "../lib/paths";
import type { WorktreeList } from "./types";
import { listWorktrees } from "./wrappers";

export interface WorktreeListState {
  list: WorktreeList | null;
  error: string | null;
  loading: boolean;
}

interface Entry {
  cwd: string;
  state: WorktreeListState;
  watchers: Set<() => void>;
  running: Promise<void> | null;
  again: boolean;
}

const INITIAL: WorktreeListState = { list: null, error: null, loading: false };
const entries = new Map<string, Entry>();
let triggersOff: (() => void) | null = null;

const watched = (cwd: string) => !!cwd && cwd !== "~";

function entryOf(cwd: string): Entry {
  const key = pathKey(cwd);
  let e = entries.get(key);
  if (!e) entries.set(key, (e = { cwd, state: INITIAL, watchers: new Set(), running: null, again: false }));
  return e;
}

function set(e: Entry, patch: Partial<WorktreeListState>): void {
  e.state = { ...e.state, ...patch };
  for (const w of [...e.watchers]) w();
}

/** Loads the folder's list; with `follow`, a call under way is followed by one more. */
export function refreshWorktrees(cwd: string, follow = true): Promise<void> {
  const e = entryOf(cwd);
  if (e.running) {
    if (follow) e.again = true;
    return e.running;
  }
  set(e, { loading: true });
  const run = (async () => {
    do {
      e.again = false;
      try {
        set(e, { list: await listWorktrees(e.cwd), error: null });
      } catch (error) {
        set(e, { error: error instanceof Error ? error.message : String(error) });
      }
    } while (e.again);
  })().finally(() => {
    e.running = null;
    set(e, { loading: false });
  });
  e.running = run;
  return run;
}

function refreshWatched(follow: boolean): void {
  if (document.visibilityState === "hidden") return;
  for (const e of entries.values()) if (e.watchers.size) void refreshWorktrees(e.cwd, follow);
}

function startTriggers(): void {
  if (triggersOff) return;
  const onFocus = () => refreshWatched(false);
  const onVisible = () => refreshWatched(false);
  const offGit = subscribeGitChanged(() => refreshWatched(true));
  window.addEventListener("focus", onFocus);
  document.addEventListener("visibilitychange", onVisible);
  triggersOff = () => {
    offGit();
    window.removeEventListener("focus", onFocus);
    document.removeEventListener("visibilitychange", onVisible);
  };
}

export function watchWorktrees(cwd: string, watcher: () => void): () => void {
  if (!watched(cwd)) return () => undefined;
  startTriggers();
  const e = entryOf(cwd);
  e.watchers.add(watcher);
  if (e.watchers.size === 1) void refreshWorktrees(cwd, false);
  return () => {
    e.watchers.delete(watcher);
    if (![...entries.values()].some((x) => x.watchers.size)) {
      triggersOff?.();
      triggersOff = null;
    }
  };
}

export const worktreeListState = (cwd: string): WorktreeListState => (watched(cwd) ? entryOf(cwd).state : INITIAL);

/** The folder's worktree list, kept current while the view is mounted. */
export function useWorktreeList(cwd: string): WorktreeListState & { refresh(): Promise<void> } {
  const subscribe = useCallback((w: () => void) => watchWorktrees(cwd, w), [cwd]);
  const read = useCallback(() => worktreeListState(cwd), [cwd]);
  const state = useSyncExternalStore(subscribe, read);
  const refresh = useCallback(() => refreshWorktrees(cwd), [cwd]);
  return { ...state, refresh };
}
