// Checkpoints in the front end: the bracket around every agent turn and its edit tools, the cache
// of each session's recorded changes, the review card under a chat's latest
// turn and the session changes view.

export { CONTINUE_TEXT, isFileEditTool, isShellTool, latestTurnEditedPaths, toolPaths } from "./editTools";
export { captureToolEdits, type ToolEditOutcome } from "./toolEdits";
export { reviewStore, EMPTY_SNAPSHOT, RELOAD_DELAY_MS, type ReviewSnapshot } from "./reviewStore";
export { useSessionReview, useSessionReviewTotals, totalsOf, type SessionReview, type ReviewTotals } from "./useSessionReview";
export { checkpointTurnHooks, editedPathsBeforeSend, installTurnCheckpoints } from "./turnHooks";
export { SessionReviewCard, formatCount, UNDO_TITLE, UNDO_LOCKED_TITLE, UNDO_UNSAFE_TITLE, type SessionReviewCardProps, type ReviewTarget } from "./views/SessionReviewCard";
export { SessionReviewAccessory, commitSessionChanges, openSessionChanges } from "./views/SessionReviewAccessory";
export { registerCheckpointViews } from "./views";
export { notifyReviewChanged, onReviewChanged, REVIEW_CHANGED_EVENT } from "../review";
export { SessionCommitPanel, type SessionCommitPanelProps } from "./views/SessionCommitPanel";
export { SessionRepositories } from "./views/SessionRepositories";
export { SessionCommitStore, keptFiles, sessionCommitFlags, PR_CONTENT_FAILED, type SessionRepoFile } from "./commitStore";
export { groupByProject, groupByRepository, loadSessionRepositories, locateProjectFolders, probePath, useSessionRepositories, NOTHING_TO_COMMIT, PROBE_NAME, REPOSITORIES_FAILED, type AttachedProject, type SessionProject, type SessionRepository } from "./repositories";
