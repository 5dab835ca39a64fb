// Worktrees in the front end: the command wrappers, the watched worktree
// lists, each project's active working copy, moving a session between
// working copies, the first-turn worktree of a session and the switcher.

import { registerSettingsPage } from "../settings";
import { WorktreesPage } from "./views/WorktreesPage";

export * from "./types";
export * from "./wrappers";
export { automaticBranchName, baseBranchNames, matchingNames, normaliseSuggestedBranch, shortCommit, worktreeLabel, BRANCH_PREFIX } from "./names";
export { refreshWorktrees, useWorktreeList, watchWorktrees, worktreeListState, type WorktreeListState } from "./listStore";
export { activeWorkingCopy, setActiveWorkingCopy, useActiveWorkingCopy, type ActiveWorkingCopy } from "./activeCopy";
export * from "./selection";
export { prepareTurnWorkspace } from "./turnWorkspace";
export { WorkingCopySwitcher, workingCopyEntries, matchingEntries, openTabsText, type WorkingCopyEntry } from "./views/WorkingCopySwitcher";
export { ProjectHeaderPicker, type ProjectHeaderPickerProps } from "./views/ProjectHeaderPicker";
export { affectedSessions, detachSession, markLostWorktree, removeWorktree, ALREADY_DELETING, CLOSE_OPEN_ITEMS, MOVE_SESSIONS_FIRST, SELECTION_UNDER_WAY, SESSIONS_CHANGING, WORKTREE_GONE } from "./removal";
export { WorktreesPage, deleteConsequences, deleteWorktreeFromSettings, worktreeProjects, worktreeState, SESSIONS_DELETED_WORKTREE_KEPT, SESSIONS_NOT_DELETABLE, SOME_SESSIONS_KEPT } from "./views/WorktreesPage";

/** Puts the worktrees page in the settings. */
export function registerWorktreeSettings(): void {
  registerSettingsPage("worktrees", { component: WorktreesPage });
}
export { DeleteSessionDialog, DELETE_CONVERSATION, confirmDeleteConversation, deleteSessionAsked, unusedWorktreeOf, WORKTREE_KEPT } from "./views/DeleteSessionDialog";
export { WorkspaceControls, WorkspacePicker, openWorktreeSettings, type WorkspacePickerProps, type WorkspaceChoiceMode } from "./views/WorkspaceControls";
export { RemovedWorktreePicker, removedPickerRows, REMOVED_NOTE } from "./views/RemovedWorktreePicker";
export { CreateWorktreeDialog } from "./views/CreateWorktreeDialog";
export { isToggleWorkspaceKey, sessionStarted, setWorkspaceMode, setWorktreeBase, workspaceModeOf, worktreeBaseOf, TOGGLE_WORKSPACE_COMMAND, WORKSPACE_LABELS, type WorkspaceMode } from "./sessionWorkspace";
export { chooseNestedRepo, chosenRepoCwd, useGitFolder, useNestedRepos, NESTED_REPOS_FAILED, type NestedRepo } from "./nestedRepos";
export { NestedReposButton, repoBranchText, REPOS_NOTE } from "./views/NestedReposButton";
export { moveMenuFocus } from "./views/menu";
