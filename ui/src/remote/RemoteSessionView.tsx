// The pane of a session on another machine: the gate while its machine is
// unknown here, then the host's copy of the session drawn by the chat's own
// transcript view, with the composer's messages sent to the host.

import { useEffect, useMemo, useRef, useState } from "react";
import { currentRootActions, currentSessionHost, registeredChatView, registeredComposerView, type SessionPaneViewProps } from "../workspace";
import { OPEN_CONNECTIONS_EVENT } from "./OpenFolderOnMachineDialog";
import { boundRemoteSession, CONNECTING, DETAILS_MISSING, MACHINE_NOT_HERE, sessionSnapshot, usePaneGate, useRemoteSessionCopy } from "./pane";
import { WAITING_FOR_HOST } from "./commands";
import type { RemoteMachine } from "./machines";
import { projectFolderOf, type RemoteProjectRecord } from "./projects";
import { REMOTE_HISTORY } from "./hooks";
import { pathOnSessionMachine } from "../lib/paths";
import { failedMessageText, useRemotePaneActions, type PaneActions } from "./paneActions";
import { chooseNewSessionModel, offeredProviders, useModelCatalogue } from "./catalogue";
import { chosenHostModel, hostModelSource, settingsForModel } from "./modelSource";
import { ModelSourceContext } from "../models";
import "./remote.css";

const paneHandles = new Map<string, PaneActions>();

/** The actions of the pane showing a session, for the turn driver's remote route. */
export const remotePaneActions = (paneId: string): PaneActions | null => paneHandles.get(paneId) ?? null;

export function RemoteSessionView(props: SessionPaneViewProps) {
  // The machine's record is the project's; a chat in one of its worktrees works in the same project.
  const gate = usePaneGate(projectFolderOf(props.session));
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

/** The host session a pane shows, read again whenever panes are bound. */
function useBoundSession(paneId: string, fallback: unknown): string | null {
  const [bound, setBound] = useState(() => boundRemoteSession(paneId, fallback));
  useEffect(() => {
    const read = () => setBound(boundRemoteSession(paneId, fallback));
    read();
    window.addEventListener(REMOTE_HISTORY, read);
    return () => window.removeEventListener(REMOTE_HISTORY, read);
  }, [paneId, fallback]);
  return bound;
}

/** Whether the pane is on screen: its window shown and the pane laid out (a hidden tab is not). */
function useVisibility(): [React.RefObject<HTMLDivElement | null>, () => boolean] {
  const ref = useRef<HTMLDivElement | null>(null);
  return [ref, () => document.visibilityState !== "hidden" && (ref.current?.getClientRects().length ?? 0) > 0];
}

function RemoteSessionPane(props: SessionPaneViewProps & { record: RemoteProjectRecord; machine: RemoteMachine }) {
  const { record, machine } = props;
  const bound = useBoundSession(props.session.id, (props.session as { remoteSessionId?: unknown }).remoteSessionId);
  const [paneRef, isVisible] = useVisibility();
  const { copy, description, connected, refresh } = useRemoteSessionCopy(machine, record.projectId, bound, isVisible);
  // The pane's session follows the host's copy (title, state, folder, model), so the sidebar and tabs do too.
  useEffect(() => {
    if (copy && copy.session.id === bound) void currentRootActions()?.features?.applyRemoteSnapshot(props.session.id, sessionSnapshot(copy));
  }, [copy, bound, props.session.id]);
  const models = useModelCatalogue(machine.id, record.projectId, description !== null);
  // The catalogue is asked again once the machine answers after failed rounds.
  const wasOffline = useRef(false);
  useEffect(() => {
    if (connected === false) wasOffline.current = true;
    if (connected === true && wasOffline.current) {
      wasOffline.current = false;
      models.reload();
    }
    // Only the connection's changes matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connected]);
  // A pane without a host session takes an agent and model the machine offers.
  const providers = (copy?.session.harness as string | undefined) ? [copy!.session.harness as string] : offeredProviders(description?.providers);
  const savedSettings = (props.session.modelSettings ?? {}) as Record<string, string>;
  useEffect(() => {
    if (bound || connected !== true || !models.catalogue) return;
    const choice = chooseNewSessionModel(models.catalogue, providers, props.session.harness, props.session.model);
    const model = choice.model ?? props.session.model;
    const modelSettings = settingsForModel(chosenHostModel(models.catalogue, choice.harness, model, {}), savedSettings);
    if (choice.harness === props.session.harness && model === props.session.model && JSON.stringify(modelSettings) === JSON.stringify(savedSettings)) return;
    currentSessionHost()?.updateSession(props.session.id, (s) => ({ ...s, harness: choice.harness, model, modelSettings }));
    // The settings are compared by value above.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bound, connected, models.catalogue, providers.join(","), props.session.harness, props.session.model, props.session.id, JSON.stringify(savedSettings)]);
  // The composer's picker lists the machine's models; a choice is written to the pane's session, which sends it on.
  const modelSource = useMemo(
    () =>
      hostModelSource(models.catalogue, providers, { harness: props.session.harness, model: props.session.model, settings: savedSettings }, (choice) =>
        currentSessionHost()?.updateSession(props.session.id, (s) => ({ ...s, harness: bound ? s.harness : choice.harness, model: choice.model, modelSettings: choice.modelSettings })),
      ),
    // The settings are compared by value.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [models.catalogue, providers.join(","), props.session.harness, props.session.model, JSON.stringify(savedSettings), props.session.id, bound],
  );
  const catalogueError = models.error ?? (models.catalogue?.errors[props.session.harness] || null);
  const { sessionId, pending, optimistic, lastError, failed, error, actions } = useRemotePaneActions(props.session, record, machine, bound, copy, connected, refresh);
  const Chat = registeredChatView();
  const Composer = registeredComposerView();

  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  useEffect(() => {
    const paneId = props.session.id;
    const own: PaneActions = {
      submit: (...a) => actionsRef.current.submit(...a),
      stop: () => actionsRef.current.stop(),
      compact: () => actionsRef.current.compact(),
      approve: (...a) => actionsRef.current.approve(...a),
      answer: (...a) => actionsRef.current.answer(...a),
      retry: () => actionsRef.current.retry(),
      retryFailed: () => actionsRef.current.retryFailed(),
      dismiss: () => actionsRef.current.dismiss(),
      removeDraft: (blockId) => actionsRef.current.removeDraft(blockId),
      deleteSession: () => actionsRef.current.deleteSession(),
    };
    paneHandles.set(paneId, own);
    return () => {
      if (paneHandles.get(paneId) === own) paneHandles.delete(paneId);
    };
  }, [props.session.id]);

  // The optimistic message goes once the host's copy holds it.
  const blocks = copy && copy.session.id === sessionId ? copy.session.blocks : [];
  const hostHolds = optimistic !== null && blocks.some((b) => b.role === "user" && b.text === optimistic);
  const host = copy && copy.session.id === sessionId ? copy.session : null;
  const shownBlocks = [...((host?.blocks ?? props.session.blocks) as typeof props.session.blocks)];
  if (optimistic !== null && !hostHolds) shownBlocks.push({ id: `optimistic-${props.session.id}`, role: "user", text: optimistic } as (typeof shownBlocks)[number]);
  const capabilities = Array.isArray(description?.capabilities) ? (description.capabilities as unknown[]) : [];
  const remoteFeatures = { attachments: capabilities.includes("attachments.upload"), plan: capabilities.includes("sessions.plan"), drafts: capabilities.includes("sessions.draft") };
  const shown = { ...props.session, blocks: shownBlocks, busy: host?.busy === true, remoteFeatures };

  // A new prompt is brought into view as soon as it is shown.
  const lastUser = [...shownBlocks].reverse().find((b) => b.role === "user")?.id;
  useEffect(() => {
    if (!lastUser) return;
    const el = paneRef.current?.querySelector(`[data-block-ids~="${CSS.escape(lastUser)}"]`);
    el?.scrollIntoView({ block: "nearest" });
  }, [lastUser, paneRef]);

  // A diff the host's tool calls name opens on the host: its host path becomes this machine's remote path.
  const folder = props.session.worktreeCwd || props.session.cwd;
  const parentOpenDiff = props.onOpenDiff;
  const openDiff = parentOpenDiff ? (path: string) => parentOpenDiff(pathOnSessionMachine(folder, path)) : undefined;
  const offline = connected !== true;
  return (
    <div ref={paneRef} className="remote-pane" data-remote-pane={machine.id} data-remote-session={sessionId ?? ""} data-remote-connected={connected === null ? undefined : String(connected)}>
      {pending ? (
        <div className="remote-pane-banner" role="status" data-remote-pending={pending.command.commandId}>
          <span>{WAITING_FOR_HOST}</span>
          {lastError && <span className="remote-pane-banner-error">{lastError}</span>}
          <button type="button" className="settings-button" disabled={offline} onClick={() => actions.retry()}>
            Retry
          </button>
        </div>
      ) : failed ? (
        <div className="remote-pane-banner" role="alert" data-remote-failed>
          <span>{failedMessageText(failed, machine.name)}</span>
          <span className="remote-pane-banner-error">{failed.message}</span>
          <button type="button" className="settings-button" disabled={offline} onClick={() => actions.retryFailed()}>
            Try again
          </button>
        </div>
      ) : error ? (
        <div className="remote-pane-banner" role="alert">
          <span className="remote-pane-banner-error">{error}</span>
          <button type="button" className="settings-button" onClick={() => actions.dismiss()}>
            Dismiss
          </button>
        </div>
      ) : catalogueError ? (
        <div className="remote-pane-banner" role="alert" data-remote-models-error>
          <span>{`Couldn\u2019t load models from ${machine.name}.`}</span>
          <span className="remote-pane-banner-error">{catalogueError}</span>
          <button type="button" className="settings-button" disabled={offline} onClick={() => models.reload()}>
            Retry
          </button>
        </div>
      ) : null}
      <div className="remote-pane-chat">{Chat && <Chat {...props} session={shown} onOpenDiff={openDiff} />}</div>
      {Composer && (
        <ModelSourceContext.Provider value={modelSource}>
          <Composer {...props} session={shown} />
        </ModelSourceContext.Provider>
      )}
    </div>
  );
}
