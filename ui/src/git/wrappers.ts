// Thin wrappers over the core's git commands, the shared working-tree reads
// and the "orvex-git-changed" notice one git view sends the others.

import { runGitCommand as run } from "../harness/gitContext";
import type {
  DiffChangeKind,
  GitBranches,
  GitDiffFiles,
  GitDiffStats,
  GitFileDiff,
  GitHistory,
  GitCommitFile,
  GitPrStatus,
} from "./types";

const GIT_CHANGED = "orvex-git-changed";
const inFlight = new Map<string, Promise<unknown>>();
let generation = 0;

function sharedRead<T>(name: string, cwd: string): Promise<T> {
  const key = `${name}\0${cwd}`;
  const pending = inFlight.get(key);
  if (pending) return pending as Promise<T>;
  const noted = generation;
  const settle = (fresh: () => Promise<T>) => (generation === noted ? fresh() : sharedRead<T>(name, cwd));
  const read: Promise<T> = run<T>(name, { cwd }).then(
    (value) => settle(() => Promise.resolve(value)),
    (error) => settle(() => Promise.reject(error)),
  );
  inFlight.set(key, read);
  const forget = () => {
    if (inFlight.get(key) === read) inFlight.delete(key);
  };
  read.then(forget, forget);
  return read;
}

export function notifyGitChanged(options: { invalidatePending?: boolean } = {}): void {
  if (options.invalidatePending ?? true) {
    generation++;
    inFlight.clear();
  }
  window.dispatchEvent(new Event(GIT_CHANGED));
}

export function subscribeGitChanged(listener: () => void): () => void {
  window.addEventListener(GIT_CHANGED, listener);
  return () => window.removeEventListener(GIT_CHANGED, listener);
}

export function isCheckoutBlockedByChanges(text: string): boolean {
  const lower = text.toLowerCase();
  return ["would be overwritten", "commit your changes or stash", "please move or remove them before"].some((m) => lower.includes(m));
}

export const gitDiffStats = (cwd: string) => sharedRead<GitDiffStats>("git_diff_stats", cwd);
export const gitDiffIndex = (cwd: string) => sharedRead<GitDiffFiles>("git_diff_index", cwd);
export const gitDiffFiles = (cwd: string) => sharedRead<GitDiffFiles>("git_diff_files", cwd);
export const gitFileDiff = (cwd: string, relative: string, side: DiffChangeKind = "unstaged") =>
  run<GitFileDiff>("git_file_diff", { cwd, relative, staged: side === "staged" });
export const gitHistory = (cwd: string, limit = 200) => run<GitHistory>("git_history", { cwd, limit });
export const gitCommitFiles = (cwd: string, sha: string) => run<GitCommitFile[]>("git_commit_files", { cwd, sha });
export const gitCommitFileDiff = (cwd: string, sha: string, relative: string) => run<GitFileDiff>("git_commit_file_diff", { cwd, sha, relative });
export const gitStageContents = (cwd: string, relative: string, contents: string) => run<void>("git_stage_contents", { cwd, relative, contents });
export const gitStageFile = (cwd: string, relative: string) => run<void>("git_stage_file", { cwd, relative });
export const gitUnstageFile = (cwd: string, relative: string) => run<void>("git_unstage_file", { cwd, relative });
export const gitDiscardFile = (cwd: string, relative: string) => run<void>("git_discard_file", { cwd, relative });
export const gitDiscardAll = (cwd: string) => run<void>("git_discard_all", { cwd });
export const gitStageAll = (cwd: string) => run<void>("git_stage_all", { cwd });
export const gitUnstageAll = (cwd: string) => run<void>("git_unstage_all", { cwd });
export const gitLocateFiles = (paths: string[]) => run<unknown>("git_locate_files", { paths });
export function gitCommit(cwd: string, message: string, amend = false, paths?: string[]): Promise<unknown> {
  const args: Record<string, unknown> = { cwd, message, amend };
  if (paths) args.paths = paths;
  return run("git_commit", args);
}
export const gitHeadMessage = (cwd: string) => run<string>("git_head_message", { cwd });
export const gitPush = (cwd: string) => run<unknown>("git_push", { cwd });
export const gitPull = (cwd: string) => run<unknown>("git_pull", { cwd });
export const gitSync = (cwd: string) => run<unknown>("git_sync", { cwd });
export const gitPrStatus = (cwd: string) => run<GitPrStatus | null>("git_pr_status", { cwd });
export const gitPrCreate = (cwd: string, title: string, body: string, base: string, head: string) =>
  run<string>("git_pr_create", { cwd, title, body, base, head });
export const gitBranches = (cwd: string) => run<GitBranches>("git_branches", { cwd });
export const gitCheckout = (cwd: string, name: string, remote?: string | null) => run<unknown>("git_checkout", { cwd, name, remote: remote ?? null });
export const gitCreateBranch = (cwd: string, name: string) => run<unknown>("git_create_branch", { cwd, name });
export const gitStash = (cwd: string, message?: string | null) => run<unknown>("git_stash", { cwd, message: message ?? null });
export async function cloneRepo(url: string, parent: string): Promise<string> {
  const folder = await run<string>("clone_repo", { url, parent });
  return /^[A-Za-z]:|^[\\/]{2}/.test(folder) ? folder.replace(/\\/g, "/") : folder;
}
