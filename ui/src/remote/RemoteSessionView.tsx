// The pane of a session on another machine: the gate while its machine is
// unknown here, then the host's copy of the session drawn by the chat's own
// transcript view.

import { registeredChatView, type SessionPaneViewProps } from "../workspace";
import { OPEN_CONNECTIONS_EVENT } from "./OpenFolderOnMachineDialog";
import { boundRemoteSession, CONNECTING, DETAILS_MISSING, MACHINE_NOT_HERE, usePaneGate, useRemoteSessionCopy } from "./pane";
import type { RemoteMachine } from "./machines";
import type { RemoteProjectRecord } from "./projects";
import "./remote.css";

export function RemoteSessionView(props: SessionPaneViewProps) {
  const folder = props.session.worktreeCwd || props.session.cwd;
  const gate = usePaneGate(folder);
  if (gate.kind === "ready") return <RemoteSessionPane {...props} record={gate.record} machine={gate.machine} />;
  return (
    <div className="remote-pane-gate" data-remote-pane-gate={gate.kind}>
      <p>{gate.kind === "missing" ? DETAILS_MISSING : gate.kind === "connecting" ? CONNECTING : MACHINE_NOT_HERE}</p>
      {gate.kind === "not-here" && (
        <button type="button" className="settings-button" onClick={() => window.dispatchEvent(new CustomEvent(OPEN_CONNECTIONS_EVENT))}>
          Manage machines
        </button>
      )}
    </div>
  );
}

function RemoteSessionPane(props: SessionPaneViewProps & { record: RemoteProjectRecord; machine: RemoteMachine }) {
  const sessionId = boundRemoteSession(props.session.id, (props.session as { remoteSessionId?: unknown }).remoteSessionId);
  const { copy, connected } = useRemoteSessionCopy(props.machine, props.record.projectId, sessionId, true);
  const Chat = registeredChatView();
  const host = copy?.session;
  const shown = host ? { ...props.session, blocks: host.blocks as typeof props.session.blocks, busy: host.busy === true } : props.session;
  return (
    <div className="remote-pane" data-remote-pane={props.machine.id} data-remote-connected={connected === null ? undefined : String(connected)}>
      {Chat && <Chat {...props} session={shown} />}
    </div>
  );
}
