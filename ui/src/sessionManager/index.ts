// The Session Manager: the session board's model and client, its lanes and
// tags, the board columns, and the full-window view of the board.
export { blockedLabel, BOARD_STATUSES, cleanBoardText, currentRunId, deriveBoardCard, isBoardStatus, isUnsentDraftSession, laneOf, LANES, REASON, tagOf, visibleBoardCards, type BoardSnapshot, type BoardStatus, type SessionBoardCard } from "./board";
export { boardSnapshot, hideBoardCards, laneCounts, reloadBoard, removeBoardCard, sessionBoard, setBoardStatus, subscribeBoard, syncBoard, useSessionBoard, type LaneCounts } from "./sessionBoard";
export { BoardColumns, columnsPerRow, type BoardColumnSpec } from "./BoardColumns";
export { readBoardWidth, writeBoardWidth, BOARD_WIDTH_KEY } from "./boardView";
export { closeSessionManager, openSessionManager, SessionManagerSurface, sessionManagerOpen, useSessionManagerShown } from "./surface";
export { checkQuickLaunch, isTodoProjectFolder, type LaunchAttachment, type QuickLaunch } from "./launch";
export { comparableLaunch, createSessionManagerTodos, TODO_MESSAGES, todoLaunch, todoRevision, type SessionManagerTodos, type TodoFilter, type TodoHost, type TodoWrite } from "./todos";
export { DraftDialog, DRAFT_DESCRIPTION, type DraftDialogProps, type DraftEditorProps } from "./views/DraftDialog";
