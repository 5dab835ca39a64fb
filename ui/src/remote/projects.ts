// Which host project each "remote://" path stands for, kept in local storage
// under "orvex.remote-projects.v2", and the session folder of a remote project.

import { buildRemotePath, isRemotePath, parseRemotePath, remoteProjectKey } from "../lib/paths";
import { readJson, writeJson } from "../lib/preferences/localJson";

export interface RemoteProjectRecord {
  key: string;
  environmentId: string;
  /** The host's project id. */
  projectId: string;
  /** The host folder. */
  cwd: string;
}

export const REMOTE_PROJECTS_KEY = "orvex.remote-projects.v2";
export const REMOTE_PROJECTS_CHANGED = "orvex:remote-projects-changed";

/** A stored object, or an empty one when the value is missing, unreadable or no object. */
export function readStoredObject(key: string): Record<string, unknown> {
  const value = readJson(key);
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function isRecord(value: unknown): value is RemoteProjectRecord {
  if (typeof value !== "object" || value === null) return false;
  const r = value as Record<string, unknown>;
  return typeof r.key === "string" && typeof r.environmentId === "string" && r.environmentId !== "" && typeof r.projectId === "string" && typeof r.cwd === "string";
}

export function remoteProjectRecords(): RemoteProjectRecord[] {
  return Object.values(readStoredObject(REMOTE_PROJECTS_KEY)).filter(isRecord);
}

/** The host project a remote path stands for. */
export function remoteProjectFor(path: string): RemoteProjectRecord | null {
  if (!parseRemotePath(path)) return null;
  const key = path.replace(/\/+$/, "");
  const records = remoteProjectRecords();
  return records.find((r) => r.key === key) ?? records.find((r) => remoteProjectKey(r.environmentId, r.cwd) === key) ?? null;
}

/** The folder whose record a session's machine is found by: its project, or its worktree for a session without a remote project. */
export const projectFolderOf = (s: { cwd: string; worktreeCwd?: string }): string => (parseRemotePath(s.cwd) ? s.cwd : s.worktreeCwd || s.cwd);

export function recordRemoteProject(environmentId: string, project: { id: string; cwd: string }): RemoteProjectRecord {
  const key = remoteProjectKey(environmentId, project.cwd);
  const record: RemoteProjectRecord = { key, environmentId, projectId: project.id, cwd: project.cwd };
  writeJson(REMOTE_PROJECTS_KEY, { ...readStoredObject(REMOTE_PROJECTS_KEY), [key]: record });
  window.dispatchEvent(new CustomEvent(REMOTE_PROJECTS_CHANGED, { detail: { key } }));
  return record;
}

/**
 * The folder a session of a remote project works in: a chosen worktree, a
 * session folder already given as a remote path, the session folder when it is
 * not the project folder, or else the project folder.
 */
export function remoteSessionFolder(record: RemoteProjectRecord, sessionCwd?: string | null, worktree?: string | null): string {
  const asRemote = (p: string) => (isRemotePath(p) ? p : buildRemotePath(record.environmentId, p));
  if (worktree) return asRemote(worktree);
  if (sessionCwd && isRemotePath(sessionCwd)) return sessionCwd;
  if (sessionCwd && sessionCwd.replace(/[\\/]+$/, "") !== record.cwd.replace(/[\\/]+$/, "")) return asRemote(sessionCwd);
  return asRemote(record.cwd);
}
