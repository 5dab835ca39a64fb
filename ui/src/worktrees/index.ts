// Worktrees in the front end: the command wrappers, the watched worktree
// lists, each project's active working copy, moving a session between
// working copies, the first-turn worktree of a session and the switcher.

import { registerSettingsPage } from "../settings";
import { WorktreesPage } from "./views/WorktreesPage";

export * from "./types";
export * from "./wrappers";
export { automaticBranchName, normaliseSuggestedBranch, shortCommit, BRANCH_PREFIX } from "./names";
export { refreshWorktrees, useWorktreeList, watchWorktrees, worktreeListState, type WorktreeListState } from "./listStore";
export { activeWorkingCopy, setActiveWorkingCopy, useActiveWorkingCopy, type ActiveWorkingCopy } from "./activeCopy";
export * from "./selection";
export { prepareTurnWorkspace } from "./turnWorkspace";
export { WorkingCopySwitcher, workingCopyEntries, matchingEntries, openTabsText, type WorkingCopyEntry } from "./views/WorkingCopySwitcher";
export { affectedSessions, detachSession, removeWorktree, ALREADY_DELETING, CLOSE_OPEN_ITEMS, MOVE_SESSIONS_FIRST, WORKTREE_GONE } from "./removal";
export { WorktreesPage, deleteConsequences, worktreeState } from "./views/WorktreesPage";

/** Puts the worktrees page in the settings. */
export function registerWorktreeSettings(): void {
  registerSettingsPage("worktrees", { component: WorktreesPage });
}
export { DeleteSessionDialog, DELETE_CONVERSATION, confirmDeleteConversation, deleteSessionAsked, unusedWorktreeOf, WORKTREE_KEPT } from "./views/DeleteSessionDialog";
