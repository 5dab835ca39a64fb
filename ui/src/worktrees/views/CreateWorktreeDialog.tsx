// The "Create worktree" dialog: a new branch from a chosen start point, or
// an existing local branch, checked out in a folder of its own.

import { useMemo, useState } from "react";
import { GitDialog, useBranches } from "../../git";
import { LoaderCircle } from "../../lib/icons";
import { projectName } from "../../lib/paths";
import { useWorktreeList } from "../listStore";
import { baseBranchNames, matchingNames } from "../names";
import type { WorktreeRecord } from "../types";
import { createWorktree } from "../wrappers";

export interface CreateWorktreeDialogProps {
  /** The repository folder the worktree is made from. */
  cwd: string;
  /** The project named in the dialog's text. */
  project: string;
  /** Called with the new worktree; a rejection is shown in the dialog. */
  onCreated(record: WorktreeRecord): void | Promise<void>;
  onCancel(): void;
}

export function CreateWorktreeDialog({ cwd, project, onCreated, onCancel }: CreateWorktreeDialogProps) {
  const branches = useBranches(cwd);
  const { list } = useWorktreeList(cwd);
  const [existing, setExisting] = useState(false);
  const [name, setName] = useState("");
  const [start, setStart] = useState("HEAD");
  const [local, setLocal] = useState("");
  const [query, setQuery] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const starts = useMemo(() => baseBranchNames(branches?.branches ?? []), [branches]);
  const locals = useMemo(() => (branches?.branches ?? []).filter((b) => !b.remote).map((b) => b.name), [branches]);
  const shownLocals = matchingNames(locals, query);
  const branch = existing ? local : name.trim();
  const create = async () => {
    if (!branch || busy) return;
    setBusy(true);
    setError(null);
    try {
      const record = await createWorktree(cwd, branch, existing ? "HEAD" : start, existing);
      await onCreated(record);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      setBusy(false);
    }
  };
  return (
    <GitDialog label="Create worktree" locked={busy} onCancel={onCancel}>
      <form
        className="git-dialog-form worktree-create-form"
        onSubmit={(e) => {
          e.preventDefault();
          void create();
        }}
      >
        <h2>Create worktree</h2>
        <p className="git-dialog-description">An independent working copy of {projectName(project)}. Existing uncommitted changes stay in their current working copy.</p>
        <div className="git-dialog-field" role="radiogroup" aria-label="Branch">
          <span>Branch</span>
          <div className="worktree-create-choice">
            <label>
              <input type="radio" name="worktree-branch" checked={!existing} disabled={busy} onChange={() => setExisting(false)} />
              Create a new branch
            </label>
            <label>
              <input type="radio" name="worktree-branch" checked={existing} disabled={busy} onChange={() => setExisting(true)} data-existing-branch />
              Use an existing local branch
            </label>
          </div>
        </div>
        {!existing ? (
          <>
            <label className="git-dialog-field">
              <span>New branch name</span>
              <input autoFocus value={name} placeholder="feature/my-task" spellCheck={false} autoCorrect="off" disabled={busy} onChange={(e) => setName(e.target.value)} data-new-worktree-branch />
            </label>
            <label className="git-dialog-field">
              <span>Start from</span>
              <select value={start} disabled={busy} onChange={(e) => setStart(e.target.value)} data-worktree-start>
                <option value="HEAD">Current commit{branches?.current ? ` (${branches.current})` : ""}</option>
                {starts.map((b) => (
                  <option key={b} value={b}>
                    {b}
                  </option>
                ))}
              </select>
            </label>
          </>
        ) : (
          <div className="git-dialog-field">
            <span>{local || "Choose a branch…"}</span>
            <input value={query} placeholder="Search local branches…" aria-label="Search local branches…" spellCheck={false} disabled={busy} onChange={(e) => setQuery(e.target.value)} />
            <div role="listbox" aria-label="Local branches" className="worktree-branch-list">
              {shownLocals.length === 0 && <div className="composer-menu-empty">No matching local branches</div>}
              {shownLocals.map((b) => (
                <div key={b} role="option" aria-selected={b === local} className="composer-menu-row" data-active={b === local || undefined} data-local-branch={b} onClick={() => !busy && setLocal(b)}>
                  {b}
                </div>
              ))}
            </div>
          </div>
        )}
        {list?.defaultRoot && <p className="settings-muted">Created in {list.defaultRoot}</p>}
        {error && (
          <div role="alert" className="git-dialog-error">
            {error}
          </div>
        )}
        <div className="git-dialog-actions">
          <button type="button" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="git-dialog-primary" disabled={!branch || busy} data-create-worktree-confirm>
            {busy && <LoaderCircle size={12} className="animate-spin" />}
            Create worktree
          </button>
        </div>
      </form>
    </GitDialog>
  );
}
