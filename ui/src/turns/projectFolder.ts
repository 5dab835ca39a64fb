// Before a turn runs in a project folder of this machine, the folder is
// looked up again: a folder that got a new name or place on its volume takes
// its sessions along, and one that is gone fails the turn with a notice that
// says how to reconnect it. Sessions in a worktree, the home folder and other
// non-project folders are not checked.

import { isLocalProjectFolder, syncProjectLocation } from "../files";
import { errorMessage } from "../harness/errors";
import { isProjectFolder } from "../lib/paths";
import type { Session } from "../workspace/sessions";
import type { SessionHost } from "../workspace/sessionHost";

export const folderNotFoundText = (folder: string) => `Project folder not found: ${folder}. Reopen the folder to reconnect it.`;
export const FOLDER_OPEN_FAILED = "The project folder could not be opened.";

export type FolderCheck = { ok: true; cwd: string } | { ok: false; error: string };

const checksFolder = (s: Session) => !s.worktreeCwd && isProjectFolder(s.cwd) && isLocalProjectFolder(s.cwd);

// One move per folder at a time: sessions of one folder that start turns
// together share it.
const moving = new Map<string, Promise<void>>();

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
    move = host.moveProject(session.cwd, found.path).finally(() => moving.delete(key));
    moving.set(key, move);
  }
  try {
    await move;
  } catch (error) {
    return { ok: false, error: errorMessage(error) || FOLDER_OPEN_FAILED };
  }
  return { ok: true, cwd: found.path };
}
