// The git records the core answers, as the front end reads them.

export type DiffChangeKind = "staged" | "unstaged";
export type ChangeStatus = "untracked" | "added" | "deleted" | "modified";

export interface GitChangedFile {
  path: string;
  relative: string;
  status: ChangeStatus;
  additions: number;
  deletions: number;
  staged: boolean;
  unstaged: boolean;
}

export interface GitDiffFiles {
  branch: string | null;
  head: string | null;
  files: GitChangedFile[];
  additions: number;
  deletions: number;
  remote: string | null;
  upstream: string | null;
  defaultBranch: string | null;
  ahead: number;
  behind: number;
  aheadOfDefault: number;
  headPushed: boolean;
}

export interface GitFileDiff {
  path: string;
  relative: string;
  status: string;
  original: string;
  current: string;
  binary: boolean;
  tooLarge: boolean;
}

export interface GitDiffStats {
  files: number;
  additions: number;
  deletions: number;
}

export interface GitCommitRef {
  name: string;
  kind: "local" | "remote" | "tag";
}

export interface GitHistoryCommit {
  sha: string;
  shortSha: string;
  parents: string[];
  author: string;
  timestamp: number;
  subject: string;
  refs: GitCommitRef[];
  head: boolean;
}

export interface GitHistory {
  head: string | null;
  commits: GitHistoryCommit[];
}

export interface GitCommitFile {
  path: string;
  relative: string;
  status: string;
  additions: number;
  deletions: number;
}

export interface GitBranch {
  name: string;
  current: boolean;
  remote: string | null;
}

export interface GitBranches {
  current: string | null;
  detached: boolean;
  branches: GitBranch[];
}

export interface GitPrStatus {
  state: string;
  url?: string | null;
  number?: number | null;
  title?: string | null;
}
