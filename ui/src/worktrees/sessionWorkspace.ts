// Where a session that has not started yet will work: the project's current
// checkout or a new worktree from a chosen base, stored on the session.

import { commandMatches, type KeyLike } from "../keys";
import { currentSessionHost, type Session } from "../workspace";

export type WorkspaceMode = "checkout" | "worktree";
export const TOGGLE_WORKSPACE_COMMAND = "Composer: Toggle Workspace";
export const WORKSPACE_LABELS: Record<WorkspaceMode, string> = { checkout: "Current checkout", worktree: "New worktree" };

/** A session has started once it sent a message. */
export const sessionStarted = (s: Session) => s.blocks.some((b) => b.role === "user" && !b.draft);

export const workspaceModeOf = (s: Session): WorkspaceMode => (s.workspaceMode === "worktree" ? "worktree" : "checkout");

/** The base a new worktree of the session starts from: its choice, else the current branch, else "HEAD". */
export const worktreeBaseOf = (s: Session, currentBranch: string | null | undefined): string =>
  (typeof s.worktreeBase === "string" && s.worktreeBase) || currentBranch || "HEAD";

export function setWorkspaceMode(id: string, mode: WorkspaceMode): void {
  currentSessionHost()?.updateSession(id, (s) => {
    if (workspaceModeOf(s) === mode) return s;
    const next: Session = { ...s };
    if (mode === "worktree") next.workspaceMode = "worktree";
    else {
      delete next.workspaceMode;
      delete next.worktreeBase;
    }
    return next;
  });
}

export function setWorktreeBase(id: string, base: string): void {
  currentSessionHost()?.updateSession(id, (s) => ({ ...s, workspaceMode: "worktree", worktreeBase: base }));
}

/** Ctrl or Cmd with Shift and G, without Alt, unless the user rebound the command. */
export function isToggleWorkspaceKey(e: KeyLike): boolean {
  const plain = (e.ctrlKey || e.metaKey) && e.shiftKey && !e.altKey && (e.key?.toLowerCase() === "g" || e.code === "KeyG");
  return commandMatches(TOGGLE_WORKSPACE_COMMAND, e, !!plain);
}
