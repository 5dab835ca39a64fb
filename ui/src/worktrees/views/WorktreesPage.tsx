// The settings page of a project's worktrees: each additional worktree with
// its branch, sessions and state, deleting one through its dialog, and the
// refresh of the list.

import { useMemo, useState } from "react";
import { GitDialog } from "../../git";
import { revealItemInDir } from "../../lib/drag/opener";
import { FolderOpen, Plus, Trash2 } from "../../lib/icons";
import { isProjectFolder, pathKey, projectName, samePath } from "../../lib/paths";
import { ControlError, SecondaryButton, SectionCard, Select, Toggle, type SettingsHostData, type SettingsPageProps } from "../../settings";
import { currentRootActions, currentSessionHost } from "../../workspace";
import { CreateWorktreeDialog } from "./CreateWorktreeDialog";
import { refreshWorktrees, useWorktreeList } from "../listStore";
import { shortCommit } from "../names";
import { affectedSessions, removeWorktree } from "../removal";
import { deletingWorktrees } from "../selection";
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

/** The projects the page can show: the current one, the recent ones and those of archived sessions, each folder once. */
export function worktreeProjects(host: Pick<SettingsHostData, "cwd" | "recents" | "sessions">): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const p of [host.cwd, ...host.recents, ...host.sessions.filter((s) => s.archived).map((s) => s.cwd)]) {
    if (!isProjectFolder(p) || seen.has(pathKey(p))) continue;
    seen.add(pathKey(p));
    out.push(p);
  }
  return out;
}

export function WorktreesPage({ host }: SettingsPageProps) {
  const projects = useMemo(() => worktreeProjects(host), [host]);
  const [chosen, setChosen] = useState<string | null>(null);
  const project = chosen || projects[0] || "";
  const { list, error } = useWorktreeList(project);
  const [deleting, setDeleting] = useState<WorktreeRecord | null>(null);
  const [creating, setCreating] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  if (!project) return <SectionCard title="Worktrees"><div className="settings-empty">Add a project to manage its worktrees.</div></SectionCard>;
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
      <div className="worktree-settings-bar">
        {projects.length > 1 && (
          <Select label="Project" value={project} options={projects.map((p) => ({ value: p, label: projectName(p), description: p }))} onChange={(p) => setChosen(p)} />
        )}
        <SecondaryButton icon={<Plus size={13} />} disabled={!list} onClick={() => setCreating(true)}>
          Create worktree
        </SecondaryButton>
      </div>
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
                <div className="archive-line-title">
                  {w.path.slice(w.path.lastIndexOf("/") + 1)}
                  {samePath(w.path, host.cwd) && <span className="settings-muted"> · Selected project folder</span>}
                </div>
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
              <SecondaryButton danger title={blocked ?? "Delete worktree"} disabled={!!blocked || !!error || !!deleting || deletingWorktrees.has(pathKey(w.path))} icon={<Trash2 size={13} />} onClick={() => setDeleting(w)}>
                Delete
              </SecondaryButton>
            </div>
          );
        })
      )}
      {list?.defaultRoot && <div className="settings-muted">New worktrees are created in {list.defaultRoot}.</div>}
      {creating && (
        <CreateWorktreeDialog
          cwd={project}
          project={project}
          onCancel={() => setCreating(false)}
          onCreated={async () => {
            setCreating(false);
            await refreshWorktrees(project);
          }}
        />
      )}
      {deleting && (
        <DeleteWorktreeDialog
          project={project}
          worktree={deleting}
          sessions={affectedSessions(deleting, sessions)}
          onDone={(message) => {
            // The chosen project itself went: its main working copy takes its place.
            const main = list?.worktrees.find((w) => w.isMain);
            if (!message && main && samePath(deleting.path, project)) setChosen(main.path);
            setDeleting(null);
            setFailure(message);
            void refreshWorktrees(project);
          }}
        />
      )}
    </SectionCard>
  );
}

export const SESSIONS_NOT_DELETABLE = "Sessions still use this worktree and could not be deleted.";
export const SOME_SESSIONS_KEPT = "Some sessions could not be deleted, so the worktree was kept.";
export const SESSIONS_DELETED_WORKTREE_KEPT = "The sessions were deleted, but the worktree was kept. ";

/**
 * Deletes the worktree from the settings (always forced); with `withSessions`
 * the sessions in it go first. Gives null on success, else the text to show.
 */
export async function deleteWorktreeFromSettings(project: string, path: string, sessionIds: readonly string[], withSessions: boolean): Promise<string | null> {
  const deleteSessions = withSessions && sessionIds.length > 0;
  if (deleteSessions) {
    const remove = currentRootActions()?.sessions.removeSession;
    if (!remove) return SESSIONS_NOT_DELETABLE;
    let failed = 0;
    for (const id of sessionIds) if (!(await remove(id, "delete", true).catch(() => false))) failed++;
    if (failed) return SOME_SESSIONS_KEPT;
  }
  try {
    await removeWorktree(project, path, true, !deleteSessions);
    return null;
  } catch (e) {
    const text = e instanceof Error ? e.message : String(e);
    return deleteSessions ? SESSIONS_DELETED_WORKTREE_KEPT + text : text;
  }
}

function DeleteWorktreeDialog({ project, worktree, sessions, onDone }: { project: string; worktree: WorktreeRecord; sessions: readonly string[]; onDone(error: string | null): void }) {
  const [busy, setBusy] = useState(false);
  const [withSessions, setWithSessions] = useState(false);
  const lines = deleteConsequences(worktree, sessions.length, withSessions);
  const confirmDelete = async () => {
    setBusy(true);
    onDone(await deleteWorktreeFromSettings(project, worktree.path, sessions, withSessions));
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
      {sessions.length > 0 && (
        <label className="delete-session-worktree">
          <Toggle label="Also delete associated sessions" checked={withSessions} disabled={busy} onChange={setWithSessions} />
          <span>Also delete associated sessions</span>
        </label>
      )}
      <div className="git-dialog-actions">
        <button type="button" disabled={busy} onClick={() => onDone(null)}>
          Cancel
        </button>
        <button type="button" className="git-dialog-primary" disabled={busy} onClick={() => void confirmDelete()} data-confirm-delete-worktree>
          {withSessions && sessions.length ? `Delete worktree and session${sessions.length === 1 ? "" : "s"}` : "Delete worktree"}
        </button>
      </div>
    </GitDialog>
  );
}
