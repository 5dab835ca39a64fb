// A window's state for tests of the actions: these tabs and sessions in
// project "/p", the first tab active, nothing dirty, no docks.
import type { WorkspaceTab } from "../model";
import type { Session } from "../sessions";
import type { WorkspaceState } from "../state";

export function testWorkspaceState(tabs: WorkspaceTab[], sessions: Session[], extra: Partial<WorkspaceState> = {}): WorkspaceState {
  return {
    projectCwd: "/p",
    sessions,
    tabs,
    activeTabId: tabs[0].id,
    docks: [],
    dirtyFileIds: new Set(),
    problemCounts: new Map(),
    returnMemory: new Map(),
    visits: { back: [], forward: [], current: tabs[0].id },
    composerFocusToken: 0,
    dockFocused: false,
    fromTransfer: false,
    ...extra,
  };
}
