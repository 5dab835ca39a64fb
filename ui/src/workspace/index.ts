// The workspace window: its model of tabs and split panes, the stored
// workspace, the boot of a window and the root view with its title bar and
// pane grid.

export * from "./model";
export { newSession, isBlankSession, RUNTIME_MODES, type RuntimeMode, type Session } from "./sessions";
export {
  buildWorkspaceSnapshot,
  readWorkspaceSnapshot,
  restoreWorkspace,
  serializeWorkspaceSnapshot,
  storedSessionRecord,
  readStoredSession,
  sessionFromStoredRecord,
  type WorkspaceSnapshot,
  type RestoredWorkspace,
  type StoredSession,
  type DockRecord,
} from "./snapshot";
export {
  loadBootData,
  resumeWorkspace,
  takeWindowTransfer,
  registerLiveWorkspace,
  persistAll,
  persistResumed,
  persistResumedForQuit,
  closeWindowWithRunningChats,
  stopWindowProcesses,
  setWindowProcessStopper,
  setRecentProjectsSource,
  confirmReload,
  hideWindow,
  destroyWindow,
  type BootData,
  type WindowTransfer,
} from "./boot";
export { takeInstalledUpdate, homeDir } from "./services";
export { WorkspaceRoot } from "./views/WorkspaceRoot";
export {
  registerChatPaneView,
  registerComposerView,
  registerEditorPaneBody,
  registerEntryBody,
  registerSidePanel,
  type SessionPaneViewProps,
  type EditorPaneViewProps,
  type EntryBodyProps,
  type SidePanelProps,
} from "./views/paneViews";
export { TitleBarButton, WindowControls } from "./views/TitleBar";
export { bindSessionHost, currentSessionHost, onSessionHostChange, sessionHostOf, type SessionHost } from "./sessionHost";
