// The terminal feature: the client every terminal view goes through, the
// lifecycle of the terminals a window started, terminal entries, the
// terminal view and the terminal dock with its model.

export {
  attachTerminal,
  disposeTerminal,
  killTerminal,
  replayTerminal,
  resizeTerminal,
  spawnTerminal,
  terminalReceivedBytes,
  terminalStatus,
  writeTerminal,
  type AttachOptions,
  type TerminalExitListener,
  type TerminalOutputListener,
  type TerminalReplay,
  type TerminalStatus,
} from "./client";
export {
  forgetTerminal,
  isTerminalRequested,
  isTerminalSpawned,
  recordTerminalExit,
  removedTerminalIds,
  requestTerminalStart,
  restartTerminal,
  spawnTerminalOnce,
  subscribeTerminalLifecycle,
  terminalExitCode,
  terminalStartError,
  useTerminalLifecycle,
  type TabWithTerminals,
} from "./lifecycle";
export {
  applyTerminalMeta,
  terminalEntry,
  terminalLabel,
  terminalTitleFor,
  trackTerminalCwd,
  CWD_CARRY_LIMIT,
  type TerminalEntry,
  type TerminalMeta,
} from "./entries";
export {
  addDockTerminal,
  clampDockSize,
  closeDockTerminal,
  closeOtherDockTerminals,
  createTerminalDock,
  currentWindowSize,
  defaultDockSize,
  dockGridLayout,
  dockOfProject,
  dockTerminalIds,
  isDockSide,
  maxDockSize,
  minDockSize,
  reorderDockTerminals,
  selectDockTerminal,
  setDockOpen,
  setDockSide,
  setDockSize,
  updateDockTerminalMeta,
  updateProjectDocks,
  DEFAULT_WINDOW_SIZE,
  DOCK_SIDES,
  type DockGridLayout,
  type DockPane,
  type DockSide,
  type TerminalDock,
  type WindowSize,
} from "./dock";
export { closeTerminalSessions, confirmTerminalClose, runningTerminals, type RunningTerminal } from "./closeCheck";
export { manageTerminalRenderer, MAX_WEBGL_TERMINALS, type RendererHandle } from "./renderer";
export {
  openWebLink,
  requestBrowserPane,
  showBrowser,
  watchBrowserPaneRequests,
  watchShowBrowser,
  webLinkAddress,
  OPEN_IN_BROWSER_EVENT,
  SHOW_BROWSER_EVENT,
} from "./links";
export { TerminalView } from "./TerminalView";
export type { TerminalViewProps } from "./viewProps";
export { TerminalDockView, type TerminalDockViewProps } from "./TerminalDockView";
export { gridFor } from "./fit";
