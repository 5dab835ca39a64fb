// The workspace kernel: the window's model of tabs and split panes, the
// stored workspace, the session host and the root actions as interfaces the
// window implements, and the registries the features contribute their pane,
// view and settings parts to. No view of the window itself lives here.

export * from "./model";
export { newSession, isBlankSession, RUNTIME_MODES, type RuntimeMode, type Session } from "./sessions";
export {
  inActiveOrPausedRun,
  inOrchestrationRun,
  ORCHESTRATION_AGENT_SELECTED,
  setOrchestrationStop,
  stopOrchestrationFor,
  setOrchestrationRunStatus,
  leadsOrchestrationRun,
  opensNoTurn,
  reviewCardHidden,
  undoLockedFor,
  workingFolder,
} from "./sessionFacts";
export {
  buildWorkspaceSnapshot,
  keepsStoredTab,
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
export { registerAppView, registerBrowserSurface, type AppViewSurface, type BrowserSurface } from "./viewActions";
export {
  registerChatPaneView,
  registerRemoteSessionPaneView,
  registerSessionPaneAside,
  registerSessionCorner,
  toggleSessionPaneAside,
  registerComposerView,
  registerWindowOverlay,
  registeredWindowOverlays,
  type WindowOverlayProps,
  registerEditorPaneBody,
  registerEntryBody,
  registerSidePanel,
  registerHistoryPanel,
  registerProjectPanelView,
  registeredSidePanel,
  registeredHistoryPanel,
  projectPanelView,
  type SessionPaneViewProps,
  type EditorPaneViewProps,
  type EntryBodyProps,
  type SidePanelProps,
  type OrvoPanels,
  type LaunchedSessionInfo,
  type LaunchedSessionState,
} from "./paneViews";
export {
  bindRootActions,
  createSessionListRequest,
  currentRootActions,
  onRootActionsChange,
  useRootActions,
  RootActionsContext,
  type RootActions,
  type SessionListRequest,
  type TabActions,
  type SessionActionsApi,
  type ProjectActionsApi,
} from "./rootActions";
export {
  OPENING_BEHAVIORS,
  sessionOpeningBehavior,
  fileOpeningBehavior,
  FILE_NAVIGATION_EVENT,
  SESSION_LIST_EVENT,
  registerSessionInUseCheck,
  sessionInUseCheck,
  type OpeningBehavior,
  type FileNavigation,
  type NavigationRequest,
  type SessionListChange,
} from "./opening";
export { isStoredWorkspaceWindow, windowLabel } from "./storedWindow";
export { projectReturnAction, updateReturnMemory, type ProjectReturnPlan } from "./projectReturn";
export { useWorkspace, type WorkspaceState, type WorkspaceStore } from "./state";
export { bindSessionHost, currentSessionHost, onSessionHostChange, sessionHostOf, whileSessionHostBound, type SessionHost } from "./sessionHost";
export { rightPanel, useRightPanel, clampRightPanelWidth, rightPanelOffered, type RightPanelState } from "./rightPanel";
export { APP_VIEW_NAMES, NEW_TAB_VIEWS, appViewTabId, appViewOfTabId, orvoTabId, orvoOfTabId, isSpecialTabId, type AppViewKey } from "./strip";
export { featureServices, provideFeatureServices, type FeatureServices, type InboxItem, type RunOutcome } from "./featureServices";
export { createParkedViewCache, measureView, parkedViews, PARKED_DATA_LIMIT, PARKED_NODE_BUDGET, PARKED_VIEW_LIMIT, PRESSURE_NODE_BUDGET, type ParkedViewCache, type ParkedViewSize } from "./parkedViews";
export { registeredChatView, registeredRemoteSessionView, registeredComposerView, registeredEditorBody, registeredEntryBodies, registeredSessionAside, registeredSessionCorner } from "./paneViews";
export { rightPanelTabs, rightPanelWidthLimits, shownRightPanelTab } from "./rightPanel";
export { type DockSide, type ProjectReturnMemory } from "./snapshot";
export { createWorkspaceStore, VISIT_LIMIT } from "./state";
export { cycledItem, insetClosePlan, itemAt, mergeStripOrder, orderedItems, reorderAmong, stripCloseMany, stripNeighbour, withoutLoneBlankTab } from "./strip";
export { appViewTitleTab, buildTitleTab, entryKind, entryLabel, entryTooltip, isClosable, orvoTitleTab, tabHeadline, tabTitleName, tabTooltip, type TitleTab, titleTabsKeeping, windowTitle } from "./tabItems";
export { createViewActions, newTabViews, openAppViews, shownAppView, shownViewsKey, subscribeShownViews, type ViewActions } from "./viewActions";
export { appViewSurface, createViewStore, useViews, type ViewStore } from "./viewState";
