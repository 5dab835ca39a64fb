// The connection status a remote project shows in its project-rail row.

import { isRemotePath } from "../lib/paths";
import "./remote.css";
import { useMachineStatus, useRemoteMachines, useRemoteProject } from "./hooks";
import type { MachineStatus } from "./status";

export const STATUS_TEXT: Record<MachineStatus, string> = {
  unknown: "Connecting",
  connected: "Connected",
  "not-connected": "Reconnecting",
};
export const NO_STORED_MACHINE = "Machine not connected on this computer";

export function RemoteProjectStatus({ path }: { path: string }) {
  if (!isRemotePath(path)) return null;
  return <KnownRemoteStatus path={path} />;
}

function KnownRemoteStatus({ path }: { path: string }) {
  const record = useRemoteProject(path);
  const { machines, loaded } = useRemoteMachines(true);
  const machine = record ? machines.find((m) => m.environmentId === record.environmentId) : undefined;
  const status = useMachineStatus(machine?.id ?? null);
  if (!loaded) return null;
  const text = machine ? STATUS_TEXT[status] : NO_STORED_MACHINE;
  const state = machine ? status : "missing";
  return (
    <span className="remote-project-status" data-remote-status={state} title={text} aria-label={text}>
      <span className="remote-project-status-dot" />
      <span className="remote-project-status-text">{text}</span>
    </span>
  );
}
