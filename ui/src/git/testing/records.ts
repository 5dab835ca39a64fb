// Git records for tests: a changed file and a working index, each with one
// field patched at a time.

import type { GitChangedFile, GitDiffFiles } from "../types";

export const changedFile = (relative: string, patch: Partial<GitChangedFile> = {}): GitChangedFile => ({
  path: `/p/${relative}`,
  relative,
  status: "modified",
  additions: 1,
  deletions: 0,
  staged: false,
  unstaged: true,
  ...patch,
});

export const diffFiles = (patch: Partial<GitDiffFiles> = {}): GitDiffFiles => ({
  branch: "feature",
  head: "abc",
  files: [],
  additions: 0,
  deletions: 0,
  remote: "origin",
  upstream: "origin/feature",
  defaultBranch: "main",
  ahead: 0,
  behind: 0,
  aheadOfDefault: 0,
  headPushed: false,
  ...patch,
});
