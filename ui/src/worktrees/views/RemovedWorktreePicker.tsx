// The picker of a session whose worktree was deleted: every working copy of
// its project to continue in, a new worktree, or the worktree settings.

import { useMemo, useRef, useState } from "react";
import { FolderTree, GitBranch, Plus, Settings } from "../../lib/icons";
import { currentRootActions, type Session } from "../../workspace";
import { ListSearchField } from "../../lib/listSearch";
import { samePath, tildePath } from "../../lib/paths";
import { Popover } from "../../lib/popover";
import { refreshWorktrees, useWorktreeList } from "../listStore";
import { selectWorkingCopy } from "../selection";
import type { WorktreeRecord } from "../types";
import { CreateWorktreeDialog } from "./CreateWorktreeDialog";
import { MenuRow } from "./menu";

export const REMOVED_NOTE = "This session’s worktree was deleted. Select a working copy to continue.";

export interface RemovedPickerRow {
  record: WorktreeRecord;
  label: string;
  description: string;
}

/** Every working copy, the main one described "Project folder", missing ones marked; filtered by branch (or "detached") and path. */
export function removedPickerRows(worktrees: readonly WorktreeRecord[], query: string): RemovedPickerRow[] {
  const q = query.trim().toLowerCase();
  return worktrees
    .filter((w) => !q || `${w.branch ?? "detached"}\n${w.path}`.toLowerCase().includes(q))
    .map((w) => ({ record: w, label: w.branch ?? "detached", description: (w.isMain ? "Project folder" : tildePath(w.path)) + (w.missing ? " · Missing" : "") }));
}

/** `repo`: the repository whose working copies are offered (the chosen one in a folder of repositories). */
export function RemovedWorktreePicker({ session, repo }: { session: Session; repo: string }) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [creating, setCreating] = useState(false);
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-pill worktree-removed-button"
        title="Select a branch or worktree to continue this session"
        aria-haspopup="dialog"
        aria-expanded={open}
        data-removed-worktree-picker
        onClick={() => setOpen((v) => !v)}
      >
        <GitBranch size={12} aria-hidden />
        <span>No branch selected</span>
      </button>
      {open && (
        <RemovedList
          anchor={trigger}
          session={session}
          repo={repo}
          onCreate={() => {
            setOpen(false);
            setCreating(true);
          }}
          onClose={() => setOpen(false)}
        />
      )}
      {creating && (
        <CreateWorktreeDialog
          cwd={repo}
          project={repo}
          onCancel={() => setCreating(false)}
          onCreated={async (record) => {
            await refreshWorktrees(repo);
            const refusal = await selectWorkingCopy(session.id, record);
            if (refusal) throw new Error(refusal);
            setCreating(false);
          }}
        />
      )}
    </>
  );
}

function RemovedList({ anchor, session, repo, onCreate, onClose }: { anchor: React.RefObject<HTMLButtonElement | null>; session: Session; repo: string; onCreate(): void; onClose(): void }) {
  const { list, loading, error: listError } = useWorktreeList(repo);
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const rows = useMemo(() => removedPickerRows(list?.worktrees ?? [], query), [list, query]);
  const choose = async (row: RemovedPickerRow | undefined) => {
    if (!row || row.record.missing || busy) return;
    setBusy(true);
    setError(null);
    const refusal = await selectWorkingCopy(session.id, row.record);
    setBusy(false);
    if (refusal) setError(refusal);
    else onClose();
  };
  return (
    <Popover anchor={anchor} side="top" align="start" gap={4} width={320} maxHeight={420} onDismiss={onClose} role="dialog" aria-label="Working copies" className="project-picker working-copy-list">
      <div className="working-copy-heading">Working copies</div>
      <div className="worktree-picker-note">{REMOVED_NOTE}</div>
      <ListSearchField label="Search working copies…" query={query} count={rows.length} setQuery={setQuery} setIndex={setIndex} onEnter={() => void choose(rows[index])} />
      <div className="project-picker-list" role="listbox" aria-label="Working copies">
        {!list && loading && <div className="project-picker-empty">Loading working copies…</div>}
        {list && rows.length === 0 && <div className="project-picker-empty">No matching working copies</div>}
        {rows.map((r, i) => (
          <button
            key={r.record.path}
            type="button"
            role="option"
            aria-selected={i === index}
            aria-disabled={r.record.missing || undefined}
            disabled={r.record.missing}
            className="project-picker-row"
            data-active={i === index || undefined}
            data-removed-choice={r.record.path}
            onMouseEnter={() => setIndex(i)}
            onClick={() => void choose(r)}
          >
            <span className="project-picker-check" />
            {r.record.isMain ? <GitBranch size={13} aria-hidden /> : <FolderTree size={13} aria-hidden />}
            <span className="project-picker-text">
              <span className="project-picker-label">{r.label}</span>
              <span className="project-picker-path">{r.description}</span>
            </span>
          </button>
        ))}
      </div>
      <div className="project-picker-footer" role="menu">
        <MenuRow label="Create worktree…" icon={<Plus size={13} />} onChoose={onCreate} data={{ "data-removed-create": "" }} />
        <MenuRow label="Switch branch in this working copy…" icon={<GitBranch size={13} />} disabled onChoose={() => undefined} />
        <MenuRow
          label="Manage worktrees…"
          icon={<Settings size={13} />}
          onChoose={() => {
            onClose();
            currentRootActions()?.views.openSettings({ section: "worktrees" });
          }}
        />
      </div>
      {(error || (!list && listError)) && <div className="working-copy-error" role="alert">{error ?? listError}</div>}
    </Popover>
  );
}
