// Source control in the front end: the git and checkpoint command wrappers and change notice,
// the line diff and its viewer, the working-tree, commit and single-file
// diffs, the changes panel with its history graph, and the editor's change gutter.

export * from "./types";
export * from "./wrappers";
export * from "./checkpointTypes";
export * from "./checkpointWrappers";
export { computeUnifiedDiff, buildDiffBlocks, stagedContentsForHunk, normalizeLineEndings, detectLineEnding, lineDiffSettings, gutterDiffSettings, type DiffLine, type DiffBlock, type UnifiedDiffResult } from "./diff/lineDiff";
export { diffCommentText, type DiffFileModel } from "./diff/rows";
export { DiffReviewView, DiffCommentPopover, type DiffReviewViewProps } from "./diff/DiffReviewView";
export { FileDiffView, type FileDiffViewProps } from "./diff/FileDiffView";
export { runWithConcurrency } from "./diff/workingTree";
export { requestUnifiedDiff } from "./diff/unifiedDiff";
export { languageForPath } from "./diff/colours";
export { highlightText, startHighlightJob, readHighlightJob, highlightDiffLines, phoneLanguage, type PhoneColours, type PhoneDiffLine, type ColourRun } from "./diff/phoneColours";
export { CommitMessageGeneration, generateCommitMessage, preparePullRequestContent, pullRequestNumber, rangeContextPullRequest, EDITED_WHILE_GENERATING, type PullRequestContent, type PullRequestPreparation } from "./generate";
export { HistoryGraph, GraphResizeHandle, type HistoryGraphProps } from "./history/HistoryGraph";
export { buildHistoryRows, drawHistoryRow, type HistoryRow, type HistoryRowDrawing } from "./history/lanes";
export {
  gitChangeGutter,
  setGitBaseline,
  gitGutterCounts,
  gitHunkPositions,
  gitHunksChanged,
  nearestGitHunk,
  scrollToGitHunk,
  revertGitHunk,
  stageGitHunk,
  type GitGutterOptions,
  type GitGutterComment,
} from "./gutter/changeGutter";
export { CommitBoxView, RemoteActionsBar, type CommitBoxStore, type CommitBoxViewProps, type RemoteActionsProps } from "./changes/CommitBox";
export { ChangesPanel, ChangeGroup, type ChangesPanelProps, type ChangeFileActions, type ChangeGroupProps } from "./changes/ChangesPanel";
export { commitFlags, confirmDiscard, confirmDefaultBranch, discardQuestion, askConfirmation, NOTE_MS, type CommitFlags } from "./changes/panel";
export { readCachedIndex, storeCachedIndex, sameWorkingIndex, changedIndexPaths, useRepositoryIndex } from "./changes/workingIndex";
export { useDiffStats, watchDiffStats, readDiffStats, setDiffStatsFromIndex, DIFF_STATS_MAX_AGE } from "./changes/diffStats";
export { usePullRequestStatus, pullRequestServices, setPullRequestServices, recordPullRequestAction, createAndOpenPullRequest, type PullRequestServices, type PullRequestDetailsProps, type InboxAction } from "./changes/pullRequest";
export { BranchPicker, BranchButton, useBranchList, useBranches, type BranchPickerProps, type BranchButtonProps } from "./branches/BranchPicker";
export { CommitMessageField, type CommitMessageFieldProps } from "./commitField";
export { GitDialog, NewBranchDialog, UncommittedChangesDialog, type NewBranchDialogProps, type UncommittedChangesDialogProps } from "./branches/dialogs";
export { setBranchList, pickerRows, sameBranches, type BranchListState } from "./branches/store";
export { registerGitViews } from "./views";
