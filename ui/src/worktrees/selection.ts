// Moving a session to another working copy of its project, with the checks
// that come first, in order, each refusing with its own text.

import { waitForCheckpoints, keepCheckpoint } from "../git/index";
import { dispatchForget } from "../harness/client";
import { notifyReviewChanged } from "../review";
import { isPathWithin, isRemotePath, parseRemotePath, pathKey, samePath } from "../lib/paths";
import { conversationSnapshot, harnessesToStop } from "../turns";
import { currentRootActions, currentSessionHost, inActiveOrPausedRun, type Session } from "../workspace";
import { refreshWorktrees, worktreeListState } from "./listStore";
import { repositoryOf } from "./nestedRepos";
import type { WorktreeRecord } from "./types";

export const WAIT_FOR_SESSION = "Wait for this session to finish before changing working copies.";
export const BEING_DELETED = "This worktree is being deleted. Select another working copy.";
export const CLEAR_QUEUE = "Clear queued messages before changing working copies.";
export const STOP_RUN = "Stop this orchestration run before changing working copies.";
export const NO_LONGER_AVAILABLE = "This worktree is no longer available. Refresh the picker.";
export const SESSION_CHANGED = "The session changed. Try selecting the working copy again.";
export const WORKTREE_ON_THIS_MACHINE = "Choose a worktree on this machine";
export const WORKTREE_FIXED = "This session\u2019s worktree is fixed. Start a new session to use another.";

/**
 * Why a session on another machine cannot take `targetPath`: it must be a
 * path of the same machine, and the session must not exist on the host yet.
 */
export function remoteWorktreeRefusal(s: Session, targetPath: string): string | null {
  const own = parseRemotePath(s.cwd);
  const there = parseRemotePath(targetPath);
  if (!own || !there || there.environmentId !== own.environmentId) return WORKTREE_ON_THIS_MACHINE;
  const onHost = typeof (s as { remoteSessionId?: unknown }).remoteSessionId === "string" || s.blocks.some((b) => b.role === "user");
  return onHost ? WORKTREE_FIXED : null;
}

/** Worktree paths (folder keys) whose deletion is under way. */
export const deletingWorktrees = new Set<string>();
/** Sessions moving to another working copy, each with the folder key of its target. */
const selecting = new Map<string, string>();

export const isSelecting = (id: string): boolean => selecting.has(id);
/** Whether a session is moving into the worktree with folder key `key`. */
export const selectingInto = (key: string): boolean => [...selecting.values()].includes(key);

/** Tells every agent tool the session used to let go of its conversation. */
export async function forgetConversations(s: Session): Promise<void> {
  for (const h of harnessesToStop(s)) await dispatchForget(h, s.id).catch(() => undefined);
}

const hasUserMessages = (s: Session) => s.blocks.some((b) => b.role === "user" && !b.draft);

export const HANDOFF_NOTE = (path: string) => `The previous working copy was deleted. Continue this conversation in ${path}. Recheck the files before making changes.`;

/** The note a conversation takes to its next turn in `path`: what happened, then a brief of it so far. */
export function handoffNoteFor(s: Session, path: string): string {
  const last = s.blocks.at(-1);
  const brief = last ? conversationSnapshot(s.blocks, last.id) : null;
  return brief ? `${HANDOFF_NOTE(path)}\n\n${brief}` : HANDOFF_NOTE(path);
}

/**
 * The folder a session of project `cwd` works in once it chose `target`: the
 * project folder for the project's own checkout, which in a folder of
 * repositories is the main working copy of any repository inside it.
 */
export function workingFolderOf(cwd: string, target: { path: string; isMain?: boolean }): string {
  return samePath(target.path, cwd) || (target.isMain && isPathWithin(target.path, cwd)) ? cwd : target.path;
}

/** The session once it works in `target` (the project folder when the target is the project's own checkout). */
export function movedToWorktree(s: Session, target: { path: string; branch: string | null; isMain?: boolean }): Session {
  const where = workingFolderOf(s.cwd, target);
  const next: Session = { ...s, branch: target.branch ?? undefined };
  if (samePath(where, s.cwd)) delete next.worktreeCwd;
  else next.worktreeCwd = where;
  if (s.worktreeRemoved && hasUserMessages(s)) next.handoffNote = handoffNoteFor(s, where);
  for (const key of ["worktreeRemoved", "providerSessionId", "context", "pendingSwitch", "workspaceMode", "worktreeBase"]) delete next[key];
  return next;
}

/**
 * Moves session `id` to `target`; gives null when done (or nothing needed
 * doing) and the refusal's text otherwise. A session with a conversation that
 * still has its working copy continues as a new session there.
 */
export async function selectWorkingCopy(id: string, target: WorktreeRecord): Promise<string | null> {
  const host = currentSessionHost();
  const s = host?.session(id);
  if (!host || !s) return SESSION_CHANGED;
  if (s.busy || s.worktreePreparing || selecting.has(id)) return WAIT_FOR_SESSION;
  // A session on another machine starts in the worktree it is given; the host makes or keeps it.
  if (isRemotePath(s.cwd)) {
    const refusal = remoteWorktreeRefusal(s, target.path);
    if (!refusal) host.updateSession(id, (x) => movedToWorktree(x, target));
    return refusal;
  }
  const where = workingFolderOf(s.cwd, target);
  if (!s.worktreeRemoved && samePath(s.worktreeCwd || s.cwd, where)) return null;
  if (deletingWorktrees.has(pathKey(target.path))) return BEING_DELETED;
  if (!s.worktreeRemoved && s.queuedMessages?.length) return CLEAR_QUEUE;
  if (inActiveOrPausedRun(id)) return STOP_RUN;
  selecting.set(id, pathKey(target.path));
  try {
    const repo = await repositoryOf(s.cwd);
    await refreshWorktrees(repo);
    const fresh = worktreeListState(repo).list?.worktrees.find((w) => samePath(w.path, target.path));
    if (!fresh || fresh.missing) return NO_LONGER_AVAILABLE;
    const now = host.session(id);
    if (!now || now.busy || now.blocks.length !== s.blocks.length || now.worktreeCwd !== s.worktreeCwd) return SESSION_CHANGED;
    if (!now.worktreeRemoved && hasUserMessages(now)) {
      const actions = currentRootActions();
      const tabId = actions?.sessions.newSessionInFolder(now.cwd, where, fresh.branch ?? undefined);
      if (tabId) actions!.tabs.activateTab(tabId);
      return null;
    }
    await waitForCheckpoints(id);
    await forgetConversations(host.session(id) ?? now);
    host.updateSession(id, (x) => movedToWorktree(x, fresh));
    if (now.worktreeRemoved) await keepCheckpoint(id, where).catch(() => undefined);
    notifyReviewChanged(id);
    return null;
  } finally {
    selecting.delete(id);
  }
}
