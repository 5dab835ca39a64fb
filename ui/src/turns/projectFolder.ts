// Before a turn runs in a project folder of this machine, the folder is
// looked up again: a folder that got a new name or place on its volume takes
// its sessions along, and one that is gone fails the turn with a notice that
// says how to reconnect it. Sessions in a worktree, the home folder and other
// non-project folders are not checked.

import { isLocalProjectFolder, syncProjectLocation } from "../files";
import { dispatchBind, dispatchStop } from "../harness/client";
import { errorMessage } from "../harness/errors";
import { isProjectFolder } from "../lib/paths";
import type { Session } from "../workspace";
import type { SessionHost } from "../workspace";

export const folderNotFoundText = (folder: string) => `Project folder not found: ${folder}. Reopen the folder to reconnect it.`;
export const FOLDER_OPEN_FAILED = "The project folder could not be opened.";

export type FolderCheck = { ok: true; cwd: string } | { ok: false; error: string };

const checksFolder = (s: Session) => !s.worktreeCwd && isProjectFolder(s.cwd) && isLocalProjectFolder(s.cwd);

// One move per folder at a time: sessions of one folder that start turns
// together share it.
const moving = new Map<string, Promise<void>>();

/**
 * Moves the folder's sessions; the agents that still run for idle ones were
 * started in the old place, so they are stopped and bound again where the
 * folder is now, continuing their conversations there.
 */
async function moveSessions(host: SessionHost, from: string, to: string, sending: string): Promise<void> {
  // The session about to send is busy already; its turn has not reached the agent yet.
  const idle = host.sessions().filter((s) => s.cwd === from && (s.id === sending || !s.busy));
  await host.moveProject(from, to);
  await Promise.all(idle.map((s) => dispatchStop(s.harness, s.id).catch(() => undefined)));
  // Their conversations continue in the new place.
  for (const s of idle) if (s.providerSessionId) dispatchBind(s.harness, s.id, s.providerSessionId, to, s.providerAccountId, s.blocks);
}

/** The folder the session's turn runs in, after a move was followed; or why it cannot run. */
export async function checkProjectFolder(host: SessionHost, session: Session): Promise<FolderCheck> {
  if (!checksFolder(session)) return { ok: true, cwd: session.cwd };
  let found: Awaited<ReturnType<typeof syncProjectLocation>>;
  try {
    found = await syncProjectLocation(session.cwd);
  } catch (error) {
    return { ok: false, error: errorMessage(error) || FOLDER_OPEN_FAILED };
  }
  if (!found) return { ok: false, error: folderNotFoundText(session.cwd) };
  if (!found.moved) return { ok: true, cwd: session.cwd };
  const key = `${session.cwd}\n${found.path}`;
  let move = moving.get(key);
  if (!move) {
    move = moveSessions(host, session.cwd, found.path, session.id).finally(() => moving.delete(key));
    moving.set(key, move);
  }
  try {
    await move;
  } catch (error) {
    return { ok: false, error: errorMessage(error) || FOLDER_OPEN_FAILED };
  }
  return { ok: true, cwd: found.path };
}
