// Projects on other machines: "remote://" project records, the machine list
// and its live status, file and git commands forwarded to the host, the polled
// session lists and the "Open folder on a machine" dialog.

import { setGitInvoker } from "../harness/gitContext";
import { setRemoteFileHandler, workspaceCall } from "../files";
import { setRailProjectStatus } from "../projects";
import { forwardWorkspaceCommand } from "./forward";
import { RemoteProjectStatus } from "./RemoteProjectStatus";

export * from "./machines";
export * from "./projects";
export * from "./forward";
export * from "./status";
export * from "./hooks";
export * from "./browse";
export { sidebarRowOf, useRemoteSidebar, type RemoteSidebar } from "./sidebar";
export * from "./sync";
export { OpenFolderOnMachineDialog, OPEN_CONNECTIONS_EVENT } from "./OpenFolderOnMachineDialog";
export { RemoteProjectStatus } from "./RemoteProjectStatus";
export { RemoteProjectDialogHost, OPEN_REMOTE_PROJECT_EVENT } from "./RemoteProjectDialogHost";

/**
 * Routes file and git commands of remote projects to their machines and puts
 * each remote project's connection status in its project-rail row.
 */
export function installRemoteProjects(): void {
  setRemoteFileHandler(forwardWorkspaceCommand);
  setGitInvoker((name, args) => workspaceCall(name, args));
  setRailProjectStatus(RemoteProjectStatus);
}
