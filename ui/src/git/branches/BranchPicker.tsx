// The branch button and its picker: filter, switch, create, and the question
// when uncommitted changes block the switch.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { Check, GitBranch } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { loadBranchList, pickerRows, readBranchList, runBranchSwitch, stashAndSwitch, subscribeBranchList, type SwitchTarget } from "./store";

export interface BranchPickerProps {
  cwd: string;
  branch?: string | null;
  enabled?: boolean;
  onChange?: () => void;
}

export function useBranchList(cwd: string, enabled = true) {
  const subscribe = useCallback((listener: () => void) => (enabled ? subscribeBranchList(cwd, listener) : () => {}), [cwd, enabled]);
  return useSyncExternalStore(subscribe, () => readBranchList(cwd));
}

export function BranchPicker({ cwd, branch = null, enabled = true, onChange }: BranchPickerProps) {
  const list = useBranchList(cwd, enabled);
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [blocked, setBlocked] = useState<SwitchTarget | null>(null);
  const shown = branch ?? list.branches?.current ?? null;
  const rows = pickerRows(list.branches, search, shown);
  useEffect(() => setActive(0), [search, open]);
  // Opening reads the list again: branches made outside the program since show at once.
  useEffect(() => {
    if (open) void loadBranchList(cwd, true);
  }, [open, cwd]);
  const close = () => {
    setOpen(false);
    setSearch("");
    setError(null);
  };
  const finish = (result: Awaited<ReturnType<typeof runBranchSwitch>>, target: SwitchTarget) => {
    setBusy(false);
    if (result === "done") {
      close();
      setBlocked(null);
      onChange?.();
    } else if (result === "blocked") {
      close();
      setBlocked(target);
    } else setError(result.error);
  };
  const start = async (target: SwitchTarget) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    finish(await runBranchSwitch(cwd, target), target);
  };
  const choose = (index: number) => {
    const row = rows[index];
    if (!row) return;
    if (row.kind === "create") {
      if (row.name) void start({ kind: "create", name: row.name });
      return;
    }
    if (row.branch.current) close();
    else void start({ kind: "checkout", name: row.branch.name, remote: row.branch.remote });
  };
  if (!enabled) return null;
  return (
    <>
      <button ref={button} type="button" className="branch-button" title={shown ?? "Branch"} onClick={() => (open ? close() : setOpen(true))}>
        <GitBranch size={12} />
        <span>{list.branches?.detached && !branch ? "detached" : (shown ?? "")}</span>
      </button>
      {open && (
        <Popover anchor={button} side="bottom" width={280} minHeight={180} maxHeight={280} onDismiss={close} aria-label="Branch picker" className="branch-picker">
          <input
            autoFocus
            className="branch-picker-search"
            placeholder="Search or create a branch..."
            aria-label="Search or create a branch"
            spellCheck={false}
            autoCorrect="off"
            disabled={busy}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") setActive((i) => Math.min(rows.length - 1, i + 1));
              else if (e.key === "ArrowUp") setActive((i) => Math.max(0, i - 1));
              else if (e.key === "Enter") choose(Math.min(active, rows.length - 1));
              else return;
              e.preventDefault();
            }}
          />
          <div role="listbox" aria-label="Branches" className="branch-picker-list">
            {rows.map((row, i) => (
              <div
                key={row.kind === "create" ? "create" : `${row.branch.remote ?? ""}/${row.branch.name}`}
                role="option"
                aria-selected={i === active}
                className="branch-picker-row"
                data-active={i === active || undefined}
                data-branch-row={row.kind === "create" ? "create" : row.branch.name}
                onMouseEnter={() => setActive(i)}
                onClick={() => choose(i)}
              >
                {row.kind === "create" ? (
                  <span>{row.name ? `Create branch “${row.name}”` : "Create new branch…"}</span>
                ) : (
                  <>
                    <span className="branch-picker-check">{row.branch.current && <Check size={12} />}</span>
                    <span>{row.branch.name}</span>
                    {row.branch.remote && <span className="branch-picker-remote">{row.branch.remote}</span>}
                  </>
                )}
              </div>
            ))}
          </div>
          {error && (
            <div role="alert" className="branch-picker-error">
              {error}
            </div>
          )}
        </Popover>
      )}
      {blocked && (
        <UncommittedChangesDialog
          target={blocked}
          busy={busy}
          error={error}
          onStash={async () => {
            setBusy(true);
            setError(null);
            finish(await stashAndSwitch(cwd, blocked), blocked);
          }}
          onCancel={() => {
            setBlocked(null);
            setError(null);
          }}
        />
      )}
    </>
  );
}

function UncommittedChangesDialog({ target, busy, error, onStash, onCancel }: { target: SwitchTarget; busy: boolean; error: string | null; onStash(): void; onCancel(): void }) {
  const creating = target.kind === "create";
  return createPortal(
    <div className="git-dialog-backdrop" onClick={() => !busy && onCancel()}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={`${creating ? "Create" : "Switch to"} ${target.name}`}
        className="git-dialog"
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => e.key === "Escape" && !busy && onCancel()}
      >
        <h2>Uncommitted changes</h2>
        <p>
          {creating ? "Creating" : "Switching to"} “{target.name}” would overwrite your local changes. Stash them for later, or commit them on this branch first.
        </p>
        {error && <div role="alert">{error}</div>}
        <div className="git-dialog-actions">
          <button type="button" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" disabled={busy} autoFocus onClick={onStash}>
            Stash &amp; switch
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
