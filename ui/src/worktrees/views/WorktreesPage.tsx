// The settings page of a project's worktrees: each additional worktree with
// its branch, sessions and state, deleting one through its dialog, and the
// refresh of the list.

import { useState } from "react";
import { GitDialog } from "../../git";
import { revealItemInDir } from "../../lib/drag/opener";
import { FolderOpen, Trash2 } from "../../lib/icons";
import { isProjectFolder, projectName } from "../../lib/paths";
import { ControlError, SecondaryButton, SectionCard, type SettingsPageProps } from "../../settings";
import { currentSessionHost } from "../../workspace";
import { refreshWorktrees, useWorktreeList } from "../listStore";
import { shortCommit } from "../names";
import { affectedSessions, removeWorktree } from "../removal";
import type { WorktreeRecord } from "../types";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function worktreeState(w: WorktreeRecord): string {
  if (w.missing) return "Missing folder";
  if (w.dirty === null) return "Status unavailable";
  return w.dirty ? "Uncommitted changes" : "Clean";
}

/** The consequence lines of the delete dialog. */
export function deleteConsequences(w: WorktreeRecord, sessions: number, deleteSessions: boolean): string[] {
  const lines: string[] = [];
  if (sessions > 0)
    lines.push(`${plural(sessions, "session")} using this worktree ${sessions === 1 ? "is" : "are"} ${deleteSessions ? "permanently deleted." : "kept. Select a branch or worktree to continue them."}`);
  if (w.dirty === true) lines.push("All uncommitted and untracked changes here are discarded.");
  if (w.dirty === null) lines.push("Changes could not be checked. Anything uncommitted here is discarded.");
  lines.push(w.branch ? `The ${w.branch} branch and its commits are kept.` : "The branch is kept.");
  if (w.unpushed && w.unpushed > 0) lines.push(`${w.unpushed} ${w.unpushed === 1 ? "commit is" : "commits are"} not on a remote. They stay on the branch.`);
  return lines;
}

export function WorktreesPage({ host }: SettingsPageProps) {
  const project = host.cwd;
  const { list, error } = useWorktreeList(isProjectFolder(project) ? project : "");
  const [deleting, setDeleting] = useState<WorktreeRecord | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  if (!isProjectFolder(project)) return <SectionCard title="Worktrees"><div className="settings-empty">Add a project to manage its worktrees.</div></SectionCard>;
  const rows = (list?.worktrees ?? []).filter((w) => !w.isMain);
  const sessions = currentSessionHost()?.sessions() ?? [];
  const refresh = (
    <SecondaryButton title={error ? `Refresh failed: ${error}. Click to retry.` : "Refresh worktrees"} onClick={() => void refreshWorktrees(project)}>
      Refresh
    </SecondaryButton>
  );
  return (
    <SectionCard
      id="project-worktrees"
      title={`Worktrees of ${projectName(project)}`}
      description="Sessions can share a worktree. Deleting one keeps its sessions by default and discards uncommitted changes. Its branch and commits are kept."
      action={refresh}
    >
      <ControlError text={failure} />
      {rows.length === 0 ? (
        <div className="settings-empty">
          <div>No additional worktrees</div>
          <div className="settings-muted">Create a worktree to work on another branch in a separate folder.</div>
        </div>
      ) : (
        rows.map((w) => {
          const count = affectedSessions(w, sessions).length;
          const blocked = w.locked ? "Unlock this worktree in Git first" : !w.branch ? "Create a branch before deleting this detached worktree" : undefined;
          return (
            <div key={w.path} className="archive-line worktree-row" data-worktree-row={w.path}>
              <div className="archive-line-text">
                <div className="archive-line-title">{w.path.slice(w.path.lastIndexOf("/") + 1)}</div>
                <div className="archive-line-path">{w.path}</div>
                <div className="archive-line-path">
                  {w.branch ? `Current branch: ${w.branch}` : `Detached at ${shortCommit(w.head)}`} · {plural(count, "session")} in this worktree · {worktreeState(w)}
                  {w.unpushed ? ` · ${plural(w.unpushed, "unpublished commit")}` : ""}
                  {w.locked ? " · Locked" : ""}
                </div>
              </div>
              <SecondaryButton title="Reveal in file manager" disabled={w.missing} icon={<FolderOpen size={13} />} onClick={() => void revealItemInDir(w.path).catch(() => undefined)}>
                Reveal
              </SecondaryButton>
              <SecondaryButton danger title={blocked ?? "Delete worktree"} disabled={!!blocked || !!error || !!deleting} icon={<Trash2 size={13} />} onClick={() => setDeleting(w)}>
                Delete
              </SecondaryButton>
            </div>
          );
        })
      )}
      {list?.defaultRoot && <div className="settings-muted">New worktrees are created in {list.defaultRoot}.</div>}
      {deleting && (
        <DeleteWorktreeDialog
          project={project}
          worktree={deleting}
          sessions={affectedSessions(deleting, sessions).length}
          onDone={(message) => {
            setDeleting(null);
            setFailure(message);
            void refreshWorktrees(project);
          }}
        />
      )}
    </SectionCard>
  );
}

function DeleteWorktreeDialog({ project, worktree, sessions, onDone }: { project: string; worktree: WorktreeRecord; sessions: number; onDone(error: string | null): void }) {
  const [busy, setBusy] = useState(false);
  const lines = deleteConsequences(worktree, sessions, false);
  const confirmDelete = async () => {
    setBusy(true);
    try {
      await removeWorktree(project, worktree.path, true, true);
      onDone(null);
    } catch (e) {
      onDone(e instanceof Error ? e.message : String(e));
    }
  };
  return (
    <GitDialog label="Delete worktree?" locked={busy} onCancel={() => onDone(null)}>
      <h2>Delete worktree?</h2>
      <p className="git-dialog-description">This permanently deletes the working copy and everything inside it.</p>
      <code className="worktree-dialog-path">{worktree.path}</code>
      <ul className="worktree-dialog-lines">
        {lines.map((l) => (
          <li key={l}>{l}</li>
        ))}
      </ul>
      <div className="git-dialog-actions">
        <button type="button" disabled={busy} onClick={() => onDone(null)}>
          Cancel
        </button>
        <button type="button" className="git-dialog-primary" disabled={busy} onClick={() => void confirmDelete()} data-confirm-delete-worktree>
          Delete worktree
        </button>
      </div>
    </GitDialog>
  );
}
