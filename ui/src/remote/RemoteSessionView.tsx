// The pane of a session on another machine: the gate while its machine is
// unknown here, then the host's copy of the session drawn by the chat's own
// transcript view, with the composer's messages sent to the host.

import { useEffect, useRef, useState } from "react";
import { registeredChatView, registeredComposerView, type SessionPaneViewProps } from "../workspace";
import { OPEN_CONNECTIONS_EVENT } from "./OpenFolderOnMachineDialog";
import { boundRemoteSession, CONNECTING, DETAILS_MISSING, MACHINE_NOT_HERE, usePaneGate, useRemoteSessionCopy } from "./pane";
import { messageCommand, pendingOfSession, sendHostCommand, WAITING_FOR_HOST, type PendingCommand } from "./commands";
import { remoteRequest, type RemoteMachine } from "./machines";
import type { RemoteProjectRecord } from "./projects";
import "./remote.css";

/** A pane's way of taking a message of the composer: false when it refuses it. */
export type PaneSubmit = (text: string, attachmentCount: number) => boolean;
const paneSubmits = new Map<string, PaneSubmit>();

/** The submit of the pane showing a session, for the turn driver's remote route. */
export const remotePaneSubmit = (paneId: string): PaneSubmit | null => paneSubmits.get(paneId) ?? null;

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

type Failed = { text: string; message: string };

function RemoteSessionPane(props: SessionPaneViewProps & { record: RemoteProjectRecord; machine: RemoteMachine }) {
  const { record, machine } = props;
  const sessionId = boundRemoteSession(props.session.id, (props.session as { remoteSessionId?: unknown }).remoteSessionId);
  const { copy, connected, refresh } = useRemoteSessionCopy(machine, record.projectId, sessionId, true);
  const [pending, setPending] = useState<PendingCommand | null>(() => (sessionId ? pendingOfSession(record.key, record.environmentId, sessionId) : null));
  const [optimistic, setOptimistic] = useState<string | null>(null);
  const [lastError, setLastError] = useState<string | null>(null);
  const [failed, setFailed] = useState<Failed | null>(null);
  const sending = useRef(false);
  const Chat = registeredChatView();
  const Composer = registeredComposerView();

  useEffect(() => setPending(sessionId ? pendingOfSession(record.key, record.environmentId, sessionId) : null), [record.key, record.environmentId, sessionId]);

  const request = (method: string, params: Record<string, unknown>) => remoteRequest(machine.id, method, params);

  async function dispatch(command: PendingCommand, text: string | null): Promise<boolean> {
    if (sending.current) return false;
    sending.current = true;
    if (text !== null && command.command.type === "send") setOptimistic(text);
    setPending(command);
    const outcome = await sendHostCommand(request, record.key, record.environmentId, command);
    sending.current = false;
    if (outcome.ok) {
      setPending(sessionId ? pendingOfSession(record.key, record.environmentId, sessionId) : null);
      setLastError(null);
      setFailed(null);
      refresh();
      return true;
    }
    if (outcome.final) {
      setPending(null);
      setOptimistic(null);
      if (text !== null) setFailed({ text, message: outcome.message });
    }
    setLastError(outcome.message);
    return false;
  }

  const submit: PaneSubmit = (text, attachmentCount) => {
    if (!sessionId || connected !== true || sending.current || pending || copy?.session.busy) return false;
    // Attachments go to a host only after their upload, which this pane does not do yet.
    if (attachmentCount > 0 || text.trim() === "") return false;
    void dispatch({ command: messageCommand(sessionId, text, crypto.randomUUID()), shellId: props.session.id }, text);
    return true;
  };
  const submitRef = useRef(submit);
  submitRef.current = submit;
  useEffect(() => {
    const paneId = props.session.id;
    const own: PaneSubmit = (text, count) => submitRef.current(text, count);
    paneSubmits.set(paneId, own);
    return () => {
      if (paneSubmits.get(paneId) === own) paneSubmits.delete(paneId);
    };
  }, [props.session.id]);

  // The optimistic message goes once the host's copy holds it.
  const blocks = copy?.session.blocks ?? [];
  useEffect(() => {
    if (optimistic !== null && !pending && blocks.some((b) => b.role === "user" && b.text === optimistic)) setOptimistic(null);
  }, [blocks, optimistic, pending]);

  const host = copy?.session;
  const shownBlocks = [...((host?.blocks ?? props.session.blocks) as typeof props.session.blocks)];
  if (optimistic !== null && !shownBlocks.some((b) => b.role === "user" && (b as { text?: unknown }).text === optimistic))
    shownBlocks.push({ id: `optimistic-${props.session.id}`, role: "user", text: optimistic } as (typeof shownBlocks)[number]);
  const shown = { ...props.session, blocks: shownBlocks, busy: host?.busy === true };

  return (
    <div className="remote-pane" data-remote-pane={machine.id} data-remote-connected={connected === null ? undefined : String(connected)}>
      {pending ? (
        <div className="remote-pane-banner" role="status" data-remote-pending={pending.command.commandId}>
          <span>{WAITING_FOR_HOST}</span>
          {lastError && <span className="remote-pane-banner-error">{lastError}</span>}
          <button type="button" className="settings-button" disabled={connected !== true} onClick={() => void dispatch(pending, null)}>
            Retry
          </button>
        </div>
      ) : failed ? (
        <div className="remote-pane-banner" role="alert">
          <span>{`Couldn\u2019t send the message on ${machine.name}.`}</span>
          <span className="remote-pane-banner-error">{failed.message}</span>
          <button type="button" className="settings-button" disabled={connected !== true} onClick={() => (setFailed(null), submit(failed.text, 0))}>
            Try again
          </button>
        </div>
      ) : null}
      <div className="remote-pane-chat">{Chat && <Chat {...props} session={shown} />}</div>
      {sessionId && Composer && <Composer {...props} session={shown} />}
    </div>
  );
}
