// The sidebar's actions: the root's session and project actions in the
// shape the session sidebar asks for.

import { showDialog } from "../../lib/dialog";
import type { SidebarActions } from "../../sidebar";
import type { RootActions } from "../rootActions";

export function sidebarSessionActions(root: RootActions): SidebarActions {
  const { sessions, projects, tabs, store } = root;
  return {
    openSession: (id, request) => sessions.openSession(id, request),
    prefetchSession: (id) => sessions.prefetchSession(id),
    newSession: () => sessions.newSessionForProject(store.get().projectCwd),
    renameSession: (id, title) => sessions.renameSession(id, title),
    pinSessions: (ids, pinned) => sessions.pinSessions(ids, pinned),
    async archiveSessions(ids, archived) {
      if (archived) await sessions.archiveSessions(ids);
      else for (const id of ids) if (!(await sessions.archiveSession(id, false))) return;
    },
    async deleteSessions(ids) {
      if (ids.length !== 1) return sessions.deleteSessions(ids);
      // One row's Delete asks about that conversation, not a selection.
      if (await showDialog({ message: "Delete this conversation? This can’t be undone.", kind: "warning", confirmLabel: "Delete" })) await sessions.removeSession(ids[0], "delete", true);
    },
    linkWorkItem: (id, item) => sessions.linkWorkItem(id, item),
    placeOnPane(id, paneId, edge) {
      void sessions.loadSession(id).then((s) => {
        if (s) tabs.placeSessionOnPane(id, paneId, edge);
      });
    },
    openProject: () => void projects.openProjects(),
  };
}
