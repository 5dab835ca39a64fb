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
  setRecentProjectsSource,
  confirmReload,
  hideWindow,
  destroyWindow,
  type BootData,
  type WindowTransfer,
} from "./boot";
export { takeInstalledUpdate, homeDir, isStoredWorkspaceWindow } from "./services";
export { WorkspaceRoot } from "./views/WorkspaceRoot";
export { registerAppView, registerBrowserSurface, type AppViewSurface, type BrowserSurface } from "./viewActions";
export {
  registerChatPaneView,
  registerSessionPaneAside,
  registerComposerView,
  registerEditorPaneBody,
  registerEntryBody,
  registerSidePanel,
  registerHistoryPanel,
  registerProjectPanelView,
  type SessionPaneViewProps,
  type EditorPaneViewProps,
  type EntryBodyProps,
  type SidePanelProps,
} from "./views/paneViews";
export { TitleBarButton, WindowControls } from "./views/TitleBar";
export { bindRootActions, currentRootActions, onRootActionsChange, useRootActions, type RootActions } from "./rootActions";
export {
  createSessionActions,
  registerSessionInUseCheck,
  sessionOpeningBehavior,
  deleteSelectedQuestion,
  LINK_FAILED,
  SESSION_LIST_EVENT,
  SESSION_UNAVAILABLE,
  OPENING_BEHAVIORS,
  type OpenOptions,
  type OpeningBehavior,
  type SessionActions,
  type SessionListChange,
} from "./sessionActions";
export {
  chooseFoldersNative,
  createProjectActions,
  fileOpeningBehavior,
  FILE_NAVIGATION_EVENT,
  OPEN_PROJECTS_TITLE,
  type FileNavigation,
  type NavigationRequest,
  type ProjectActions,
} from "./projectActions";
export { projectReturnAction, updateReturnMemory, type ProjectReturnPlan } from "./projectReturn";
export {
  ARCHIVE_SAVE_FAILED,
  createConversationRemover,
  harnessesUsedBy,
  planConversationRemoval,
  provideRemovalOrchestration,
  removeConversation,
  type RemovalChange,
  type RemovalOptions,
  type RemovalOrchestration,
  type RemovalPlan,
} from "./removal";
export { useWorkspace, type WorkspaceState, type WorkspaceStore } from "./state";
export { bindSessionHost, currentSessionHost, onSessionHostChange, sessionHostOf, whileSessionHostBound, type SessionHost } from "./sessionHost";
export { rightPanel, useRightPanel, clampRightPanelWidth, rightPanelOffered, type RightPanelState } from "./rightPanel";
export { APP_VIEW_NAMES, NEW_TAB_VIEWS, appViewTabId, appViewOfTabId, orvoTabId, orvoOfTabId, isSpecialTabId, type AppViewKey } from "./strip";
export { provideFeatureServices, type FeatureServices, type FeatureWiring, type InboxItem, type RunOutcome } from "./featureWiring";
