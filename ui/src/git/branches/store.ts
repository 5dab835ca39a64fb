// Branch lists shared per folder (one `git_branches` call in flight for all
// buttons of a folder), the picker's rows, and a switch that offers to stash
// when uncommitted changes block it.

import type { GitBranch, GitBranches } from "../types";
import { gitBranches, gitCheckout, gitCommit, gitCreateBranch, gitStageAll, gitStash, isCheckoutBlockedByChanges, notifyGitChanged, subscribeGitChanged } from "../wrappers";

export interface BranchListState {
  branches: GitBranches | null;
  settled: boolean;
}

export const EMPTY_BRANCH_LIST: BranchListState = { branches: null, settled: false };

interface Entry {
  cwd: string;
  state: BranchListState;
  listeners: Set<() => void>;
  inFlight: boolean;
  stop: (() => void) | null;
}

const entries = new Map<string, Entry>();
const isFolder = (cwd: string) => cwd !== "" && cwd !== "~";

export function sameBranches(a: GitBranches | null, b: GitBranches | null): boolean {
  if (a === b) return true;
  if (!a || !b || a.current !== b.current || a.detached !== b.detached || a.branches.length !== b.branches.length) return false;
  return a.branches.every((x, i) => x.name === b.branches[i].name && x.current === b.branches[i].current && x.remote === b.branches[i].remote);
}

function entryOf(cwd: string): Entry {
  let entry = entries.get(cwd);
  if (!entry) entries.set(cwd, (entry = { cwd, state: EMPTY_BRANCH_LIST, listeners: new Set(), inFlight: false, stop: null }));
  return entry;
}

function store(entry: Entry, branches: GitBranches | null): void {
  if (entry.state.settled && sameBranches(entry.state.branches, branches)) return;
  entry.state = { branches, settled: true };
  for (const listener of [...entry.listeners]) listener();
}

export async function loadBranchList(cwd: string, forced = false): Promise<void> {
  const entry = entryOf(cwd);
  if (entry.inFlight || (!forced && document.visibilityState === "hidden")) return;
  entry.inFlight = true;
  let answer: GitBranches | null = null;
  try {
    answer = await gitBranches(cwd);
  } catch {
    answer = null;
  }
  entry.inFlight = false;
  store(entry, answer);
}

export function setBranchList(cwd: string, branches: GitBranches): void {
  if (isFolder(cwd)) store(entryOf(cwd), branches);
}

export function readBranchList(cwd: string): BranchListState {
  return isFolder(cwd) ? entryOf(cwd).state : EMPTY_BRANCH_LIST;
}

/** Subscribes a view; the first listener loads at once and reloads on focus, visibility and git changes. */
export function subscribeBranchList(cwd: string, listener: () => void): () => void {
  if (!isFolder(cwd)) return () => {};
  const entry = entryOf(cwd);
  entry.listeners.add(listener);
  if (entry.listeners.size === 1) {
    const reload = () => {
      if (document.visibilityState !== "hidden") void loadBranchList(cwd, true);
    };
    window.addEventListener("focus", reload);
    document.addEventListener("visibilitychange", reload);
    const off = subscribeGitChanged(reload);
    entry.stop = () => {
      window.removeEventListener("focus", reload);
      document.removeEventListener("visibilitychange", reload);
      off();
    };
    void loadBranchList(cwd, true);
  }
  return () => {
    entry.listeners.delete(listener);
    if (entry.listeners.size === 0) {
      entry.stop?.();
      entry.stop = null;
    }
  };
}

export type PickerRow = { kind: "create"; name: string } | { kind: "branch"; branch: GitBranch };

export function pickerRows(branches: GitBranches | null, search: string, shownBranch: string | null): PickerRow[] {
  const query = search.trim();
  const list = branches?.branches ?? [];
  const rows: PickerRow[] = [];
  if (!list.some((b) => b.remote === null && b.name === query)) rows.push({ kind: "create", name: query });
  const lower = query.toLowerCase();
  for (const b of list) {
    const name = b.remote ? `${b.name} ${b.remote}` : b.name;
    if (lower && !name.toLowerCase().includes(lower)) continue;
    rows.push({ kind: "branch", branch: { ...b, current: b.remote === null && b.name === shownBranch } });
  }
  return rows;
}

export type SwitchTarget = { kind: "create"; name: string } | { kind: "checkout"; name: string; remote: string | null };

/** Runs a switch: "done", "blocked" (uncommitted changes are in the way) or the error text. */
export async function runBranchSwitch(cwd: string, target: SwitchTarget): Promise<SwitchResult> {
  try {
    if (target.kind === "create") await gitCreateBranch(cwd, target.name);
    else await gitCheckout(cwd, target.name, target.remote);
    notifyGitChanged();
    return "done";
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    return isCheckoutBlockedByChanges(text) ? "blocked" : { error: text };
  }
}

export type SwitchResult = "done" | "blocked" | { error: string };

const failed = (error: unknown) => ({ error: error instanceof Error ? error.message : String(error) });

/** "Commit & switch": commits everything in the working tree on the current branch, then switches again. */
export async function commitAndSwitch(cwd: string, message: string, target: SwitchTarget): Promise<SwitchResult> {
  try {
    await gitStageAll(cwd);
    await gitCommit(cwd, message);
  } catch (error) {
    return failed(error);
  }
  return runBranchSwitch(cwd, target);
}

/** "Stash & switch": stashes the changes under a message naming the target, then switches again. */
export async function stashAndSwitch(cwd: string, target: SwitchTarget): Promise<SwitchResult> {
  try {
    await gitStash(cwd, `WIP before switching to ${target.name}`);
  } catch (error) {
    return failed(error);
  }
  return runBranchSwitch(cwd, target);
}
