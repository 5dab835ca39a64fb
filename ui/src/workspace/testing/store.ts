// A workspace store holding the given sessions, one tab showing the first:
// what tests of features that run on the window's sessions start from.
import { createSessionTab } from "../model";
import type { Session } from "../sessions";
import { createWorkspaceStore, type WorkspaceStore } from "../state";

export function workspaceStoreWith(sessions: Session[], projectCwd = "/p"): WorkspaceStore {
  const tab = createSessionTab(sessions[0].id);
  return createWorkspaceStore({
    projectCwd,
    sessions,
    tabs: [tab],
    activeTabId: tab.id,
    docks: [],
    dirtyFileIds: new Set(),
    problemCounts: new Map(),
    returnMemory: new Map(),
    visits: { back: [], forward: [], current: tab.id },
    composerFocusToken: 0,
    dockFocused: false,
    fromTransfer: false,
  });
}
