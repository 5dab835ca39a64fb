// Projects on other machines: "remote://" project records, the machine list
// and its live status, file and git commands forwarded to the host, the polled
// session lists and the "Open folder on a machine" dialog.

import { setGitInvoker } from "../harness/gitContext";
import { setRemoteFileHandler, workspaceCall } from "../files";
import { setRailProjectStatus } from "../projects";
import { setRemoteSessionActions } from "../turns";
import { provideFeatureServices, type Session } from "../workspace";
import { buildRemotePath, isRemotePath } from "../lib/paths";
import { projectFolderOf, remoteProjectFor } from "./projects";
import { machineForEnvironment, remoteRequest } from "./machines";
import { boundRemoteSession, deleteBoundSession, DETAILS_MISSING, MACHINE_NOT_HERE } from "./pane";
import { showDialog } from "../lib/dialog";
import { remotePaneActions } from "./RemoteSessionView";
import { registerConnectionsBlock } from "../settings";
import { RemoteMachinesBlock } from "./RemoteMachinesBlock";
import { registerRemoteSessionPaneView } from "../workspace";
import { RemoteSessionView } from "./RemoteSessionView";
import { forwardWorkspaceCommand } from "./forward";
import { RemoteProjectStatus } from "./RemoteProjectStatus";

export * from "./machines";
export * from "./projects";
export * from "./forward";
export * from "./status";
export * from "./hooks";
export * from "./browse";
export { openRemoteSession, sidebarRowOf, useRemoteSidebar, withHostSessions, type RemoteSidebar } from "./sidebar";
export * from "./sync";
export * from "./pane";
export { RemoteSessionView, remotePaneActions } from "./RemoteSessionView";
export * from "./uploads";
export { failedMessageText, type FailedMessage, type PaneActions } from "./paneActions";
export * from "./commands";
export { RemoteMachinesBlock } from "./RemoteMachinesBlock";
export * from "./machinesSettings";
export { OpenFolderOnMachineDialog, OPEN_CONNECTIONS_EVENT } from "./OpenFolderOnMachineDialog";
export { RemoteProjectStatus } from "./RemoteProjectStatus";
export { RemoteProjectDialogHost, OPEN_REMOTE_PROJECT_EVENT } from "./RemoteProjectDialogHost";

/**
 * Routes file and git commands of remote projects to their machines and puts
 * each remote project's connection status in its project-rail row; sessions
 * in their folders open in the remote session pane.
 */
export function installRemoteProjects(): void {
  setRemoteFileHandler(forwardWorkspaceCommand);
  setGitInvoker((name, args) => workspaceCall(name, args));
  setRailProjectStatus(RemoteProjectStatus);
  registerRemoteSessionPaneView(RemoteSessionView);
  registerRemoteMachinesBlock();
  // The host's copies merge into the panes' sessions: host folders become this machine's remote paths.
  provideFeatureServices({
    remoteMapping: (cwd) => {
      const record = remoteProjectFor(cwd);
      return record ? { folder: record.cwd, machinePath: (folder) => buildRemotePath(record.environmentId, folder) } : null;
    },
  });
  // A session on another machine takes its messages and actions through its pane, never a local agent.
  const pane = (s: Session) => (isRemotePath(s.worktreeCwd || s.cwd) ? remotePaneActions(s.id) : undefined);
  setRemoteSessionActions({
    submit: (s, text, attachments, options) => {
      const p = pane(s);
      return p === undefined ? undefined : (p?.submit(text, attachments, (options ?? {}) as Parameters<typeof p.submit>[2]) ?? false);
    },
    stop: (s) => (pane(s) === undefined ? undefined : (pane(s)?.stop() ?? false)),
    compact: (s) => (pane(s) === undefined ? undefined : (pane(s)?.compact() ?? false)),
    approve: (s, requestId, decision) => (pane(s) === undefined ? undefined : (pane(s)?.approve(requestId, decision) ?? false)),
    answer: (s, requestId, reply) => (pane(s) === undefined ? undefined : (pane(s)?.answer(requestId, reply) ?? false)),
    removeDraft: (s, blockId) => (pane(s) === undefined ? undefined : (pane(s)?.removeDraft(blockId) ?? false)),
    // A pane that is not drawn asks its machine itself; a failure is said and the session stays.
    deleteSession: (s) => {
      const p = pane(s);
      if (p === undefined) return undefined;
      return p ? p.deleteSession() : deleteUndrawnSession(s);
    },
  });
}

async function deleteUndrawnSession(s: Session): Promise<boolean> {
  const record = remoteProjectFor(projectFolderOf(s));
  try {
    if (!record) throw new Error(DETAILS_MISSING);
    const bound = boundRemoteSession(s.id, (s as { remoteSessionId?: unknown }).remoteSessionId);
    if (!bound) return true;
    const machine = await machineForEnvironment(record.environmentId);
    if (!machine) throw new Error(MACHINE_NOT_HERE);
    await deleteBoundSession(s.id, record, bound, (method, params) => remoteRequest(machine.id, method, params));
    return true;
  } catch (e) {
    await showDialog({ message: `Could not delete this conversation.\n\n${(e instanceof Error ? e.message : String(e)).replace(/^Error:\s*/, "")}`, kind: "error" });
    return false;
  }
}

/** Puts "Your machines" at the head of the Connections settings page. */
export function registerRemoteMachinesBlock(): () => void {
  return registerConnectionsBlock("remote-machines", RemoteMachinesBlock);
}
