// The worktree commands; every change is announced as a git change. The
// list of a folder on another machine goes through that machine's connection.

import { invoke } from "../bridge/core";
import { workspaceCall } from "../files";
import { notifyGitChanged } from "../git";
import type { WorktreeList, WorktreeRecord, WorktreeRemoval } from "./types";

export const listWorktrees = (cwd: string) => workspaceCall<WorktreeList>("git_worktrees", { cwd });

export async function createWorktree(cwd: string, branch: string, base: string, existing = false): Promise<WorktreeRecord> {
  const record = await invoke<WorktreeRecord>("git_worktree_create", { cwd, branch, base, existing });
  notifyGitChanged();
  return record;
}

export async function renameWorktreeBranch(cwd: string, path: string, branch: string): Promise<void> {
  await invoke("git_worktree_rename_branch", { cwd, path, branch });
  notifyGitChanged();
}

export const checkWorktreeRemove = (cwd: string, path: string, force: boolean) => invoke("git_worktree_check_remove", { cwd, path, force });

export async function deleteWorktree(cwd: string, path: string, force = false, keepSessions = false): Promise<WorktreeRemoval> {
  const removal = await invoke<WorktreeRemoval>("git_worktree_remove", { cwd, path, force, keepSessions });
  notifyGitChanged();
  return removal;
}
