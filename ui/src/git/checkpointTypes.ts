// The core's answers about a session's recorded changes.

import type { GitFileDiff } from "./types";

export interface CheckpointFile {
  path: string;
  relative: string;
  status: string;
  additions: number;
  deletions: number;
  /** The counts are this session's own (false for a file other writers touched too). */
  exact: boolean;
  undoable: boolean;
}

export interface CheckpointFiles {
  files: CheckpointFile[];
}

/** One recorded file's two sides, as the git diffs give theirs. */
export type CheckpointFileDiff = GitFileDiff;

export interface CheckpointApplyResult {
  files: string[];
  alreadyApplied: number;
}
