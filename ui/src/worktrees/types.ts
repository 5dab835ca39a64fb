// The core's answers about a repository's worktrees.

export interface WorktreeRecord {
  path: string;
  branch: string | null;
  head: string;
  isMain: boolean;
  locked: boolean;
  prunable: boolean;
  missing: boolean;
  /** Null when the status could not be read. */
  dirty: boolean | null;
  unpushed: number | null;
  sessionIds: string[];
}

export interface WorktreeList {
  worktrees: WorktreeRecord[];
  defaultRoot: string;
}

export interface WorktreeRemoval {
  sessionIds: string[];
  projectCwd: string;
}
