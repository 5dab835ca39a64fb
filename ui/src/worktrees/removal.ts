// Deleting a worktree from the workspace without losing the sessions in it:
// the checks, in order, each refusing with its own text; the affected
// sessions stopped and their checkpoint work settled; then the core's
// removal, after which they are detached here as the core parked them.

import { waitForCheckpoints } from "../git/index";
import { dispatchBind } from "../harness/client";
import { isPathWithin, parentPath, pathKey, samePath } from "../lib/paths";
import { listDir } from "../files";
import { notifyReviewChanged } from "../review";
import { windowTurnDriver } from "../turns";
import { currentRootActions, currentSessionHost, type Session } from "../workspace";
import { activeWorkingCopy, setActiveWorkingCopy } from "./activeCopy";
import { refreshWorktrees, worktreeListState } from "./listStore";
import { deletingWorktrees, forgetConversations, isSelecting, selectingInto } from "./selection";
import type { WorktreeRecord, WorktreeRemoval } from "./types";
import { checkWorktreeRemove, deleteWorktree } from "./wrappers";

export const ALREADY_DELETING = "This worktree is already being deleted.";
export const CLOSE_OPEN_ITEMS = "Close the files and terminals open in this worktree first.";
export const WORKTREE_GONE = "This worktree is no longer available.";
export const MOVE_SESSIONS_FIRST = "Move or delete the sessions using this worktree first.";
export const SELECTION_UNDER_WAY = "A session is selecting this worktree. Try deleting it again once selection finishes.";
export const SESSIONS_CHANGING = "Wait for these sessions to finish changing before deleting the worktree.";

const workingFolder = (s: Session) => s.worktreeCwd || s.cwd;

/** The sessions a worktree holds: those the core names, and every listed one still working inside it. */
export function affectedSessions(worktree: Pick<WorktreeRecord, "path" | "sessionIds">, sessions: readonly Session[]): string[] {
  const listed = new Set(sessions.map((s) => s.id));
  const ids = worktree.sessionIds.filter((id) => !listed.has(id));
  for (const s of sessions) if (!s.worktreeRemoved && isPathWithin(workingFolder(s), worktree.path)) ids.push(s.id);
  return ids;
}

/** The session as the core parked it when its worktree `deleted` of project `project` went. */
export function detachSession(s: Session, project: string, deleted: string): Session {
  const next: Session = { ...s, cwd: isPathWithin(s.cwd, deleted) ? project : s.cwd, worktreeCwd: s.worktreeCwd || s.cwd, worktreeRemoved: true, busy: false, queueStatus: "paused" };
  for (const key of ["branch", "providerSessionId", "context", "pendingSwitch", "pendingQuestion"]) delete next[key];
  return next;
}

/**
 * After its agent failed, an idle session whose worktree folder is gone while
 * the folder holding it is still there has lost its worktree: it is parked as
 * a deletion parks it.
 */
export async function markLostWorktree(session: Session, exists: (path: string) => Promise<boolean> = folderExists): Promise<void> {
  const folder = session.worktreeCwd;
  if (!folder || session.worktreeRemoved || samePath(folder, session.cwd)) return;
  if (await exists(folder)) return;
  if (!(await exists(parentPath(folder)))) return;
  const host = currentSessionHost();
  host?.updateSession(session.id, (s) => (s.busy || s.worktreeRemoved || isSelecting(s.id) || !s.worktreeCwd || !samePath(s.worktreeCwd, folder) ? s : detachSession(s, s.cwd, folder)));
  notifyReviewChanged(session.id);
}

const folderExists = (path: string): Promise<boolean> => listDir(path).then(
  () => true,
  () => false,
);

/** Whether a file, editor or terminal of the window lies inside `path`. */
function openItemsWithin(path: string): boolean {
  const st = currentRootActions()?.store.get();
  if (!st) return false;
  const entries = st.tabs.flatMap((t) => [...t.editorPanes, ...(t.terminalPanes ?? [])].flatMap((p) => p.files));
  const docked = st.docks.flatMap((d) => d.pane.files);
  return [...entries, ...docked].some((f) => isPathWithin(f.cwd, path) || isPathWithin(f.path, path));
}

/** Gives a session that kept its folder its agent conversation back. */
function bindAgain(s: Session): void {
  if (!s.providerSessionId) return;
  try {
    dispatchBind(s.harness, s.id, s.providerSessionId, s.worktreeCwd || s.cwd, s.providerAccountId, s.blocks);
  } catch {
    // A binding that fails leaves the session to start a new conversation.
  }
}

/** Deletes the worktree at `path` of the repository `cwd`; throws the refusal or the core's error. */
export async function removeWorktree(cwd: string, path: string, force: boolean, keepSessions: boolean): Promise<WorktreeRemoval> {
  const key = pathKey(path);
  if (deletingWorktrees.has(key)) throw new Error(ALREADY_DELETING);
  if (selectingInto(key)) throw new Error(SELECTION_UNDER_WAY);
  deletingWorktrees.add(key);
  // Sessions let go of their agent conversations here, to be bound again when the deletion fails.
  const released: Session[] = [];
  let parked = new Set<string>();
  try {
    if (openItemsWithin(path)) throw new Error(CLOSE_OPEN_ITEMS);
    await checkWorktreeRemove(cwd, path, force);
    if (openItemsWithin(path)) throw new Error(CLOSE_OPEN_ITEMS);
    await refreshWorktrees(cwd);
    const record = worktreeListState(cwd).list?.worktrees.find((w) => samePath(w.path, path));
    if (!record) throw new Error(WORKTREE_GONE);
    const host = currentSessionHost();
    const sessions = host?.sessions() ?? [];
    const affected = affectedSessions(record, sessions);
    if (affected.length && !keepSessions) throw new Error(MOVE_SESSIONS_FIRST);
    if (affected.some((id) => isSelecting(id) || host?.session(id)?.worktreePreparing)) throw new Error(SESSIONS_CHANGING);
    for (const id of affected) {
      const s = host?.session(id);
      if (s?.busy) await windowTurnDriver()?.stopTurn(id);
      await waitForCheckpoints(id);
      const stopped = host?.session(id);
      if (stopped) {
        await forgetConversations(stopped);
        released.push(stopped);
      }
      host?.updateSession(id, (x) => {
        const next: Session = { ...x, busy: false, queueStatus: x.queuedMessages?.length ? "paused" : x.queueStatus };
        delete next.pendingQuestion;
        delete next.pendingForm;
        return next;
      });
    }
    if (openItemsWithin(path)) throw new Error(CLOSE_OPEN_ITEMS);
    const removal = await deleteWorktree(cwd, path, force, keepSessions);
    parked = new Set([...affected, ...removal.sessionIds]);
    const project = removal.projectCwd || cwd;
    host?.updateSessions((s) => (parked.has(s.id) ? detachSession(s, project, path) : s));
    for (const id of parked) notifyReviewChanged(id);
    const active = activeWorkingCopy(project);
    if (active && samePath(active.path, path)) setActiveWorkingCopy(project, null);
    return removal;
  } catch (error) {
    for (const s of released) if (!parked.has(s.id)) bindAgain(s);
    throw error;
  } finally {
    deletingWorktrees.delete(key);
  }
}
