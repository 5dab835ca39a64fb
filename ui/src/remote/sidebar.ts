// The session list of a remote project in the sidebar: the host's summaries as
// sidebar rows, and the sidebar's actions sent to the host.

import { useMemo } from "react";
import { confirmDialog, showDialog } from "../lib/dialog";
import { remoteSidebarActions, type SidebarActions, type SidebarSession } from "../sidebar";
import { remoteRequest } from "./machines";
import { remoteSessionFolder, type RemoteProjectRecord } from "./projects";
import { REMOTE_HISTORY, useMachineStatus, useRemoteProject, useRemoteProjectSessions } from "./hooks";

const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const time = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : typeof v === "string" && !Number.isNaN(Date.parse(v)) ? Date.parse(v) : undefined);

/** One host session summary as a sidebar row; null for a summary without an id. */
export function sidebarRowOf(record: RemoteProjectRecord, summary: unknown): SidebarSession | null {
  if (typeof summary !== "object" || summary === null) return null;
  const s = summary as Record<string, unknown>;
  const id = text(s.id);
  if (!id) return null;
  return {
    id,
    cwd: remoteSessionFolder(record, text(s.cwd), text(s.worktreeCwd) ?? text(s.worktreePath)),
    harness: text(s.harness) ?? text(s.provider) ?? "codex",
    model: text(s.model),
    title: text(s.title),
    createdAt: time(s.createdAt),
    updatedAt: time(s.updatedAt),
    archived: s.archived === true,
    pinned: s.pinned === true,
    branch: text(s.branch),
    remoteSessionId: id,
  };
}

export interface RemoteSidebar {
  remote: true;
  remoteConnected: boolean;
  sessions: SidebarSession[];
  actions: SidebarActions;
}

/** The sidebar's rows and actions for a remote project; null for a local one. */
export function useRemoteSidebar(project: string, local: SidebarActions, onDeleted: (id: string) => void): RemoteSidebar | null {
  const record = useRemoteProject(project);
  const { machine, sessions } = useRemoteProjectSessions(project);
  const status = useMachineStatus(machine?.id ?? null);
  const machineId = machine?.id ?? null;
  const projectId = record?.projectId ?? null;
  const actions = useMemo(
    () =>
      projectId
        ? remoteSidebarActions({
            projectId,
            request: (method, params) => (machineId ? remoteRequest(machineId, method, params) : null),
            ask: (message) => confirmDialog(message, "Delete"),
            alert: (message) => void showDialog({ message, kind: "error" }),
            refresh: () => window.dispatchEvent(new CustomEvent(REMOTE_HISTORY)),
            deleted: onDeleted,
            openSession: local.openSession,
          })
        : null,
    [projectId, machineId, local, onDeleted],
  );
  const rows = useMemo(() => (record ? sessions.map((s) => sidebarRowOf(record, s)).filter((r): r is SidebarSession => r !== null) : []), [record, sessions]);
  const remoteConnected = machine !== null && status !== "not-connected";
  return useMemo(() => (record && actions ? { remote: true, remoteConnected, sessions: rows, actions } : null), [record, actions, remoteConnected, rows]);
}
