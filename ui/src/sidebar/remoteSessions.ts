// The sidebar's actions on a project of another machine: every change goes
// to that machine as a "sessions.update" request and every delete as
// "sessions.delete". The request itself belongs to the remote hosts; the
// caller hands it in.

import type { LinkedWorkItem } from "../sessionStore";
import type { SidebarActions } from "./actions";

/** Sends one request to the project's machine; null when no machine is connected. */
export type RemoteRequest = (method: string, params: Record<string, unknown>) => Promise<unknown> | null;

export const REMOTE_CHANGE_OFFLINE = "Connect this project's machine to change its sessions.";
export const REMOTE_DELETE_OFFLINE = "Connect this project's machine to delete its sessions.";
export const REMOTE_CHANGE_FAILED = "Could not update this session.";
export const REMOTE_DELETE_FAILED = "Could not delete this session.";

export interface RemoteSidebarDeps {
  projectId: string;
  request: RemoteRequest;
  /** A confirmation, answered true to go on. */
  ask(message: string): Promise<boolean>;
  alert(message: string): void;
  /** The remote list is read again after a change or a delete. */
  refresh(): void;
  /** The workspace is told of each deleted id. */
  deleted(id: string): void;
  openSession: SidebarActions["openSession"];
}

type Changed = { title?: string; archived?: boolean; pinned?: boolean; linkedWorkItem?: LinkedWorkItem | null };

export function remoteSidebarActions(d: RemoteSidebarDeps): SidebarActions {
  async function update(ids: readonly string[], changed: Changed): Promise<void> {
    for (const sessionId of ids) {
      const sent = d.request("sessions.update", { projectId: d.projectId, sessionId, ...changed });
      if (!sent) {
        d.alert(REMOTE_CHANGE_OFFLINE);
        return;
      }
      try {
        await sent;
      } catch (e) {
        d.alert(`${REMOTE_CHANGE_FAILED}\n\n${e instanceof Error ? e.message : String(e)}`);
        break;
      }
    }
    d.refresh();
  }
  return {
    openSession: d.openSession,
    renameSession: (id, title) => update([id], { title }),
    pinSessions: (ids, pinned) => update(ids, { pinned }),
    archiveSessions: (ids, archived) => update(ids, { archived }),
    linkWorkItem: (id, item) => update([id], { linkedWorkItem: item ?? null }),
    async deleteSessions(ids) {
      if (!ids.length) return;
      const what = ids.length === 1 ? "this conversation" : `${ids.length} conversations`;
      if (!(await d.ask(`Delete ${what}? This can’t be undone.`))) return;
      try {
        for (const sessionId of ids) {
          const sent = d.request("sessions.delete", { projectId: d.projectId, sessionId });
          if (!sent) {
            d.alert(REMOTE_DELETE_OFFLINE);
            return;
          }
          try {
            await sent;
          } catch (e) {
            d.alert(`${REMOTE_DELETE_FAILED}\n\n${e instanceof Error ? e.message : String(e)}`);
            return;
          }
          d.deleted(sessionId);
        }
      } finally {
        d.refresh();
      }
    },
  };
}
