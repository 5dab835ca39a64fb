// The React faces of the remote state: the machine list, a machine's status
// and the polled session list of a remote project.

import { useEffect, useState, useSyncExternalStore } from "react";
import { readJson, writeJson } from "../lib/preferences/localJson";
import { cachedMachines, loadMachines, MACHINES_CHANGED, remoteRequest, type RemoteMachine } from "./machines";
import { remoteProjectFor, REMOTE_PROJECTS_CHANGED, type RemoteProjectRecord } from "./projects";
import { backoffSeconds, MACHINE_STATUS_CHANGED, machineStatus, watchMachineStatus, type MachineStatus } from "./status";

export const REMOTE_HISTORY_PREFIX = "orvex.remote-history.v2:";
export const REMOTE_HISTORY = "orvex:remote-history";
export const REMOTE_HISTORY_UPDATED = "orvex:remote-history-updated";

export function useRemoteMachines(enabled = true): { machines: RemoteMachine[]; loaded: boolean } {
  const [state, setState] = useState(cachedMachines);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    const reload = () => void loadMachines().then(() => live && setState(cachedMachines()));
    reload();
    window.addEventListener(MACHINES_CHANGED, reload);
    return () => {
      live = false;
      window.removeEventListener(MACHINES_CHANGED, reload);
    };
  }, [enabled]);
  return state;
}

const subscribeStatus = (notify: () => void) => {
  window.addEventListener(MACHINE_STATUS_CHANGED, notify);
  return () => window.removeEventListener(MACHINE_STATUS_CHANGED, notify);
};

export function useMachineStatus(machineId: string | null): MachineStatus {
  useEffect(() => (machineId ? watchMachineStatus(machineId) : undefined), [machineId]);
  return useSyncExternalStore(subscribeStatus, () => (machineId ? machineStatus(machineId) : "unknown"));
}

/** The stored record of a remote path, kept current as projects are recorded. */
export function useRemoteProject(path: string | null): RemoteProjectRecord | null {
  const [record, setRecord] = useState(() => (path ? remoteProjectFor(path) : null));
  useEffect(() => {
    const read = () => setRecord(path ? remoteProjectFor(path) : null);
    read();
    window.addEventListener(REMOTE_PROJECTS_CHANGED, read);
    return () => window.removeEventListener(REMOTE_PROJECTS_CHANGED, read);
  }, [path]);
  return record;
}

export function cachedRemoteSessions(path: string): unknown[] {
  const value = readJson(REMOTE_HISTORY_PREFIX + path);
  return Array.isArray(value) ? value : [];
}

export interface RemoteProjectSessions {
  machine: RemoteMachine | null;
  sessions: unknown[];
  loaded: boolean;
}

/**
 * The host's session list of a remote project: "sessions.list" every 3 seconds
 * while it answers, backing off after failures; "orvex:remote-history" asks at once.
 */
export function useRemoteProjectSessions(path: string | null): RemoteProjectSessions {
  const record = useRemoteProject(path);
  const { machines } = useRemoteMachines(record !== null);
  const machine = record ? (machines.find((m) => m.environmentId === record.environmentId) ?? null) : null;
  const [state, setState] = useState<{ sessions: unknown[]; loaded: boolean }>(() => ({ sessions: path ? cachedRemoteSessions(path) : [], loaded: false }));
  const machineId = machine?.id ?? null;
  const projectId = record?.projectId ?? null;

  useEffect(() => {
    setState({ sessions: path ? cachedRemoteSessions(path) : [], loaded: false });
    if (!path || !machineId || !projectId) return;
    let live = true;
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = (seconds: number) => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => void round(), seconds * 1000);
    };
    async function round(): Promise<void> {
      if (timer) clearTimeout(timer);
      timer = null;
      try {
        const list = await remoteRequest<unknown>(machineId!, "sessions.list", { projectId });
        if (!live) return;
        if (!Array.isArray(list)) throw new Error("sessions.list answered no list");
        failures = 0;
        setState({ sessions: list, loaded: true });
        writeJson(REMOTE_HISTORY_PREFIX + path, list);
        window.dispatchEvent(new CustomEvent(REMOTE_HISTORY_UPDATED, { detail: { path } }));
      } catch {
        if (!live) return;
        failures = Math.min(4, failures + 1);
      }
      schedule(backoffSeconds(failures, 3));
    }
    const now = () => void round();
    window.addEventListener(REMOTE_HISTORY, now);
    void round();
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
      window.removeEventListener(REMOTE_HISTORY, now);
    };
  }, [path, machineId, projectId]);

  return { machine, ...state };
}
