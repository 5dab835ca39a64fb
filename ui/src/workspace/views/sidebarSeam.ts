// The session actions the sidebar calls, built over the window's store and
// tab actions. This is the one place that binds them; the full session
// actions of the root take its place.

import type { SidebarActions } from "../../sidebar";
import { showDialog } from "../../lib/dialog";
import { deleteStoredSession, setSessionArchived, setSessionPinned } from "../../sessionStore";
import type { WorkspaceActions } from "../actions";
import { createSessionTab, leafIds } from "../model";
import { ignore, loadSession, repairOpenedSession, writeSession } from "../services";
import type { Session } from "../sessions";
import { sessionHostOf } from "../sessionHost";
import type { WorkspaceStore } from "../state";

export function sidebarSessionActions(store: WorkspaceStore, actions: WorkspaceActions): SidebarActions {
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const patchLive = (ids: ReadonlySet<string>, patch: Partial<Session>) =>
    store.set((st) => (st.sessions.some((s) => ids.has(s.id)) ? { sessions: st.sessions.map((s) => (ids.has(s.id) ? { ...s, ...patch } : s)) } : null));
  return {
    async openSession(id) {
      const st = store.get();
      const tab = st.tabs.find((t) => leafIds(t.layout).includes(id));
      if (tab) {
        actions.activateTab(tab.id, id);
        return;
      }
      const session = await loadSession(id);
      if (!session) return;
      const fresh = store.get();
      const open = fresh.tabs.find((t) => leafIds(t.layout).includes(id));
      if (open) return actions.activateTab(open.id, id);
      const next = createSessionTab(session.id);
      store.set({ sessions: [...fresh.sessions, session], tabs: [...fresh.tabs, next], activeTabId: next.id, dockFocused: false });
      ignore(repairOpenedSession(session, (change) => sessionHostOf(store).updateSession(id, change)));
    },
    newSession() {
      const before = new Set(store.get().sessions.map((s) => s.id));
      actions.newSessionTab();
      return store.get().sessions.find((s) => !before.has(s.id))?.id ?? null;
    },
    async renameSession(id, title) {
      const text = title.trim();
      if (!text) return;
      const open = live(id);
      if (open) {
        patchLive(new Set([id]), { title: text });
        await writeSession({ ...open, title: text });
        return;
      }
      const stored = await loadSession(id);
      if (stored) await writeSession({ ...stored, title: text });
    },
    async pinSessions(ids, pinned) {
      for (const id of ids) await setSessionPinned(id, pinned).catch(() => undefined);
      patchLive(new Set(ids), { pinned: pinned || undefined });
    },
    async archiveSessions(ids, archived) {
      for (const id of ids) await setSessionArchived(id, archived).catch(() => undefined);
      patchLive(new Set(ids), { archived: archived || undefined });
    },
    async deleteSessions(ids) {
      if (!ids.length) return;
      const what = ids.length === 1 ? "this conversation" : `${ids.length} conversations`;
      if (!(await showDialog({ message: `Delete ${what}? This can’t be undone.`, kind: "warning", confirmLabel: "Delete" }))) return;
      for (const id of ids) {
        const tab = store.get().tabs.find((t) => leafIds(t.layout).includes(id));
        if (tab) await actions.closeTab(tab.id);
        try {
          await deleteStoredSession(id);
        } catch {
          return;
        }
      }
    },
  };
}
