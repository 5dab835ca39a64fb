// The session list of a remote project in the sidebar: the host's summaries as
// sidebar rows, and the sidebar's actions sent to the host.

import { useMemo, useRef } from "react";
import { confirmDialog, showDialog } from "../lib/dialog";
import { remoteSidebarActions, type SidebarActions, type SidebarSession } from "../sidebar";
import { newSession, type Session } from "../workspace";
import { readStoredObject } from "./projects";
import { bindPane, REMOTE_TABS_KEY } from "./pane";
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
/** How the sidebar reaches the window's panes. */
export interface RemotePaneOpener {
  existing(paneId: string): boolean;
  show(session: Session): void;
  /** Brings an open pane to the front. */
  focus(paneId: string): void;
}

/**
 * Opens a host session in a new pane bound to it under "orvex.remote-tabs.v2";
 * a pane already bound to it is brought to the front instead.
 */
export function openRemoteSession(row: SidebarSession, open: RemotePaneOpener): void {
  const tabs = readStoredObject(REMOTE_TABS_KEY);
  const bound = Object.entries(tabs).find(([paneId, hostId]) => hostId === row.id && open.existing(paneId));
  if (bound) return open.focus(bound[0]);
  const session: Session = { ...newSession({ harness: row.harness, cwd: row.cwd, ...(row.model ? { model: row.model } : {}) }), title: row.title ?? "" };
  bindPane(session.id, row.id);
  open.show(session);
}

export function useRemoteSidebar(
  project: string,
  local: SidebarActions,
  onDeleted: (id: string) => void,
  open: RemotePaneOpener,
): RemoteSidebar | null {
  const record = useRemoteProject(project);
  const { machine, sessions } = useRemoteProjectSessions(project);
  const status = useMachineStatus(machine?.id ?? null);
  const machineId = machine?.id ?? null;
  const projectId = record?.projectId ?? null;
  const rowsRef = useRef<SidebarSession[]>([]);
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
            openSession: (id, request) => {
              const row = rowsRef.current.find((r) => r.id === id);
              return row ? openRemoteSession(row, open) : local.openSession(id, request);
            },
          })
        : null,
    [projectId, machineId, local, onDeleted, open],
  );
  const rows = useMemo(() => (record ? sessions.map((s) => sidebarRowOf(record, s)).filter((r): r is SidebarSession => r !== null) : []), [record, sessions]);
  rowsRef.current = rows;
  const remoteConnected = machine !== null && status !== "not-connected";
  return useMemo(() => (record && actions ? { remote: true, remoteConnected, sessions: rows, actions } : null), [record, actions, remoteConnected, rows]);
}

/**
 * The sidebar's list of a remote project: the window's open sessions, then the
 * host's sessions that no open pane shows already.
 */
export function withHostSessions(open: readonly SidebarSession[], hostRows: readonly SidebarSession[]): SidebarSession[] {
  const tabs = readStoredObject(REMOTE_TABS_KEY);
  const shown = new Set<unknown>(open.flatMap((s) => [s.id, tabs[s.id]]));
  return [...open, ...hostRows.filter((r) => !shown.has(r.id))];
}
