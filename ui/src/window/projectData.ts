// A project's data beyond its folder: its stored conversations, logo, chat
// background and the per-project entries of the local stores. Deleting a
// project purges them; moving its folder carries the local entries along.

import { deleteProjectChatBackground, moveProjectChatBackground, removeProjectChatBackground } from "../backgrounds";
import { moveCiRepairs } from "../github";
import { pathKey } from "../lib/paths";
import { forgetProjectProviderSettings, moveProjectProviderSettings } from "../models/choices";
import {
  forgetProjectDecor,
  forgetProjectSidebarTab,
  moveGroupAssignment,
  moveProjectDecor,
  moveProjectSidebarTab,
  removeProjectLogo,
  unassignProject,
} from "../projects";
import { deleteStoredSession, listProjectSessions, normalizeFolderPath, type SessionSummary } from "../sessionStore";
import { moveProjectFolders } from "../sidebar";

/** How many saved conversations the project's list holds; 0 when it cannot be read. */
export async function countSavedConversations(path: string): Promise<number> {
  try {
    return (await listProjectSessions(path)).length;
  } catch {
    return 0;
  }
}

/**
 * Deletes the project's conversations one after another, then its logo and
 * chat background, then clears its local entries. Every failure is passed
 * over and the next step runs.
 */
export async function purgeProjectData(path: string): Promise<void> {
  const folder = normalizeFolderPath(path);
  const key = pathKey(folder);
  let listed: SessionSummary[] = [];
  try {
    listed = await listProjectSessions(folder);
  } catch {
    listed = [];
  }
  for (const s of listed) await deleteStoredSession(s.id).catch(() => undefined);
  await removeProjectLogo(key).catch(() => undefined);
  await removeProjectChatBackground(key).catch(() => undefined);
  const steps = [
    () => deleteProjectChatBackground(key),
    () => forgetProjectDecor(folder),
    () => unassignProject(folder),
    () => forgetProjectProviderSettings(folder),
    () => forgetProjectSidebarTab(folder),
  ];
  for (const step of steps) {
    try {
      step();
    } catch {
      // A store that cannot be written keeps its entry; the next one is cleared.
    }
  }
}

/** Carries the project's local entries from its old folder to the new one; each store keeps its own rule for a taken key. */
export function moveProjectSettings(oldPath: string, newPath: string): void {
  moveProjectDecor(oldPath, newPath);
  moveGroupAssignment(oldPath, newPath);
  moveProjectChatBackground(pathKey(oldPath), pathKey(newPath));
  moveProjectFolders(oldPath, newPath);
  moveProjectProviderSettings(oldPath, newPath);
  moveProjectSidebarTab(oldPath, newPath);
  moveCiRepairs(oldPath, newPath);
}
