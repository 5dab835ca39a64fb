// The sidebar's actions: the root's session and project actions in the
// shape the session sidebar asks for.

import type { SidebarActions } from "../../sidebar";
import { openSessionOverview } from "../../overview";
import { confirmDeleteConversation, deleteSessionAsked } from "../../worktrees";
import type { WindowActions } from "../windowActions";

export function sidebarSessionActions(root: WindowActions): SidebarActions {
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
      // One row's Delete asks about that conversation (and its unused worktree), not a selection.
      const s = store.get().sessions.find((x) => x.id === ids[0]) ?? (await sessions.loadSession(ids[0]));
      const remove = () => sessions.removeSession(ids[0], "delete", true);
      if (s) await deleteSessionAsked(s, store.get().sessions, remove);
      else if (await confirmDeleteConversation()) await remove();
    },
    linkWorkItem: (id, item) => sessions.linkWorkItem(id, item),
    async openSessionOverview(id) {
      await sessions.openSession(id, {});
      if (store.get().sessions.some((s) => s.id === id)) openSessionOverview();
    },
    placeOnPane(id, paneId, edge) {
      void sessions.loadSession(id).then((s) => {
        if (s) tabs.placeSessionOnPane(id, paneId, edge);
      });
    },
    openProject: () => void projects.openProjects(),
  };
}
