// Deleting a session whose worktree nobody else uses: the question offers to
// delete that worktree too, and a failure to do so is reported after the
// session is gone.

import { useState } from "react";
import { askInPage } from "../../lib/askInPage";
import { GitDialog } from "../../git";
import { showDialog } from "../../lib/dialog";
import { samePath } from "../../lib/paths";
import type { Session } from "../../workspace";
import { refreshWorktrees, worktreeListState } from "../listStore";
import { affectedSessions, removeWorktree } from "../removal";
import type { WorktreeRecord } from "../types";

export const DELETE_CONVERSATION = "Delete this conversation? This can’t be undone.";
export const WORKTREE_KEPT = (error: string) => `The session was deleted. Its worktree was kept.\n\n${error}\n\nYou can manage it in Settings → Worktrees.`;

export const confirmDeleteConversation = () => showDialog({ message: DELETE_CONVERSATION, kind: "warning", confirmLabel: "Delete" });

/** The worktree only this session uses, which may go with it. */
export async function unusedWorktreeOf(s: Session, sessions: readonly Session[]): Promise<WorktreeRecord | null> {
  if (!s.worktreeCwd || s.worktreeRemoved) return null;
  await refreshWorktrees(s.cwd).catch(() => undefined);
  const w = worktreeListState(s.cwd).list?.worktrees.find((x) => samePath(x.path, s.worktreeCwd!));
  if (!w || w.isMain || w.locked || !w.branch) return null;
  return affectedSessions(w, sessions).every((id) => id === s.id) ? w : null;
}

export function DeleteSessionDialog({ title, worktree, onAnswer }: { title: string; worktree: WorktreeRecord; onAnswer(answer: { confirmed: boolean; alsoWorktree: boolean }): void }) {
  const [also, setAlso] = useState(false);
  return (
    <GitDialog label="Delete session?" locked={false} onCancel={() => onAnswer({ confirmed: false, alsoWorktree: false })}>
      <h2>Delete session?</h2>
      <p className="git-dialog-description">“{title || "New session"}” will be permanently deleted.</p>
      <label className="delete-session-worktree">
        <input type="checkbox" checked={also} onChange={(e) => setAlso(e.target.checked)} data-also-delete-worktree />
        <span>
          <span>Also delete the unused worktree</span>
          <code className="worktree-dialog-path">{worktree.path}</code>
          <span className="settings-muted">The branch is kept. If files have uncommitted changes, the worktree stays.</span>
        </span>
      </label>
      <div className="git-dialog-actions">
        <button type="button" onClick={() => onAnswer({ confirmed: false, alsoWorktree: false })}>
          Cancel
        </button>
        <button type="button" className="git-dialog-primary" onClick={() => onAnswer({ confirmed: true, alsoWorktree: also })} data-confirm-delete-session>
          Delete session
        </button>
      </div>
    </GitDialog>
  );
}

function askWithWorktree(title: string, worktree: WorktreeRecord): Promise<{ confirmed: boolean; alsoWorktree: boolean }> {
  return askInPage((answer) => <DeleteSessionDialog title={title} worktree={worktree} onAnswer={answer} />);
}

/**
 * Asks about deleting one session and deletes it through `remove`; when its
 * worktree is unused and the user ticks it, that worktree goes after it.
 */
export async function deleteSessionAsked(s: Session, sessions: readonly Session[], remove: () => Promise<boolean>): Promise<void> {
  const worktree = await unusedWorktreeOf(s, sessions);
  if (!worktree) {
    if (await confirmDeleteConversation()) await remove();
    return;
  }
  const answer = await askWithWorktree(s.title, worktree);
  if (!answer.confirmed || !(await remove()) || !answer.alsoWorktree) return;
  try {
    await removeWorktree(s.cwd, worktree.path, false, false);
  } catch (e) {
    await showDialog({ title: "Orvex", kind: "warning", message: WORKTREE_KEPT(e instanceof Error ? e.message : String(e)) });
  }
}
