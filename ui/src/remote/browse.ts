// Browsing and opening folders on a machine for the "Open folder on a machine"
// dialog: "projects.browse" lists a folder, "projects.open" makes it a host
// project, which is then recorded as a remote project of this computer.

import { remoteRequest, type RemoteMachine } from "./machines";
import { recordRemoteProject, type RemoteProjectRecord } from "./projects";

export interface BrowseEntry {
  name: string;
  path: string;
}

export interface BrowseReply {
  path: string;
  parent: string | null;
  entries: BrowseEntry[];
}

export const BAD_BROWSE_REPLY = "The machine answered the folder list in an unexpected form.";
export const BAD_OPEN_REPLY = "The machine answered the project in an unexpected form.";

const isText = (v: unknown): v is string => typeof v === "string";

export async function browseMachineFolder(machineId: string, path?: string): Promise<BrowseReply> {
  const reply = (await remoteRequest(machineId, "projects.browse", path === undefined ? {} : { path })) as Record<string, unknown> | null;
  if (typeof reply !== "object" || reply === null || !isText(reply.path) || !Array.isArray(reply.entries)) throw new Error(BAD_BROWSE_REPLY);
  const entries = reply.entries.filter((e): e is BrowseEntry => typeof e === "object" && e !== null && isText(e.name) && isText(e.path));
  return { path: reply.path, parent: isText(reply.parent) && reply.parent !== "" ? reply.parent : null, entries };
}

export async function openMachineFolder(machine: RemoteMachine, cwd: string): Promise<RemoteProjectRecord> {
  const reply = (await remoteRequest(machine.id, "projects.open", { cwd })) as Record<string, unknown> | null;
  const project = (typeof reply === "object" && reply !== null && typeof reply.project === "object" ? reply.project : reply) as Record<string, unknown> | null;
  if (!project || !isText(project.id) || !isText(project.cwd)) throw new Error(BAD_OPEN_REPLY);
  return recordRemoteProject(machine.environmentId, { id: project.id, cwd: project.cwd });
}

/** An error's text as the dialog shows it, without a leading "Error: ". */
export function shownError(e: unknown): string {
  const text = e instanceof Error ? e.message : String(e);
  return text.replace(/^Error:\s*/, "");
}
