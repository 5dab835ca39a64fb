// Worktrees in the front end: the command wrappers, the watched worktree
// lists, each project's active working copy, moving a session between
// working copies, the first-turn worktree of a session and the switcher.

export * from "./types";
export * from "./wrappers";
export { automaticBranchName, normaliseSuggestedBranch, shortCommit, BRANCH_PREFIX } from "./names";
export { refreshWorktrees, useWorktreeList, watchWorktrees, worktreeListState, type WorktreeListState } from "./listStore";
export { activeWorkingCopy, setActiveWorkingCopy, useActiveWorkingCopy, type ActiveWorkingCopy } from "./activeCopy";
export * from "./selection";
export { prepareTurnWorkspace } from "./turnWorkspace";
export { WorkingCopySwitcher, workingCopyEntries, matchingEntries, openTabsText, type WorkingCopyEntry } from "./views/WorkingCopySwitcher";
