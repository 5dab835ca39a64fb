// The branch button and its picker: filter, switch, create (with the new
// branch dialog), and the question when uncommitted changes block a switch.

import { useCallback, useContext, useEffect, useRef, useState, useSyncExternalStore, type ButtonHTMLAttributes, type Ref } from "react";
import { Check, FolderTree, GitBranch } from "../../lib/icons";
import { Popover, PopoverHostContext, type DismissReason } from "../../lib/popover";
import type { PopoverSide } from "../../lib/popover/placement";
import type { GitBranches } from "../types";
import { commitAndSwitch, loadBranchList, pickerRows, readBranchList, runBranchSwitch, stashAndSwitch, subscribeBranchList, type SwitchResult, type SwitchTarget } from "./store";
import { NewBranchDialog, UncommittedChangesDialog } from "./dialogs";

export function useBranchList(cwd: string, enabled = true) {
  const subscribe = useCallback((listener: () => void) => (enabled ? subscribeBranchList(cwd, listener) : () => {}), [cwd, enabled]);
  return useSyncExternalStore(subscribe, () => (enabled ? readBranchList(cwd) : readBranchList("")));
}

export const useBranches = (cwd: string, enabled = true): GitBranches | null => useBranchList(cwd, enabled).branches;

export interface BranchButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  ref?: Ref<HTMLButtonElement>;
  label: string;
  loading?: boolean;
  worktree?: boolean;
  dimWhenDisabled?: boolean;
}

/** A small button showing a branch (or a worktree's), with a placeholder bar while loading. */
export function BranchButton({ label, loading = false, worktree = false, dimWhenDisabled = true, className, ...props }: BranchButtonProps) {
  // Inside an overlay host (a surface with its own dialog container) the button is not drawn.
  if (useContext(PopoverHostContext)) return null;
  return (
    <button type="button" className={`branch-button${className ? ` ${className}` : ""}`} data-dim={dimWhenDisabled || undefined} {...props}>
      {worktree ? <FolderTree size={12} /> : <GitBranch size={12} />}
      {loading ? <span className="branch-button-loading" /> : <span className="branch-button-label">{label}</span>}
      {worktree && <span className="branch-button-tag">Worktree</span>}
    </button>
  );
}

export interface BranchPickerProps {
  cwd: string;
  /** A label that overrides the store's current branch. */
  branch?: string | null;
  enabled?: boolean;
  worktree?: boolean;
  initialOpen?: boolean;
  onDismiss?: () => void;
  onChange?: () => void;
  onClose?: () => void;
  onOpenChange?: (open: boolean) => void;
  popoverSide?: PopoverSide;
}

type Phase = { kind: "closed" } | { kind: "open" } | { kind: "new" } | { kind: "blocked"; target: SwitchTarget };

export function BranchPicker({ cwd, branch = null, enabled = true, worktree = false, initialOpen = false, onDismiss, onChange, onClose, onOpenChange, popoverSide = "top" }: BranchPickerProps) {
  const list = useBranchList(cwd, enabled);
  const button = useRef<HTMLButtonElement>(null);
  const searchField = useRef<HTMLInputElement>(null);
  const [phase, setPhase] = useState<Phase>(initialOpen ? { kind: "open" } : { kind: "closed" });
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const [busy, setBusy] = useState<"switch" | "stash" | "commit" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const shown = branch ?? list.branches?.current ?? null;
  const detached = !branch && !!list.branches?.detached;
  const rows = pickerRows(list.branches, search, shown);
  const createRow = rows[0]?.kind === "create" ? rows[0] : null;
  const branchRows = createRow ? rows.slice(1) : rows;
  const open = phase.kind === "open";
  useEffect(() => setActive(0), [search, open]);
  useEffect(() => setActive((i) => Math.max(0, Math.min(i, branchRows.length - 1))), [branchRows.length]);
  useEffect(() => onOpenChange?.(phase.kind !== "closed"), [phase.kind]); // eslint-disable-line react-hooks/exhaustive-deps
  // Opening reads the list again: branches made outside the program since show at once.
  useEffect(() => {
    if (open) void loadBranchList(cwd, true);
  }, [open, cwd]);
  useEffect(() => {
    if (open) document.querySelector<HTMLElement>(".branch-picker-row[data-active]")?.scrollIntoView({ block: "nearest" });
  }, [active, open]);
  const reset = () => {
    setPhase({ kind: "closed" });
    setSearch("");
    setError(null);
    setBusy(null);
  };
  useEffect(() => {
    if (!enabled) reset();
  }, [enabled]);
  const finish = (result: SwitchResult, target: SwitchTarget, from: Phase["kind"]) => {
    if (result === "done") {
      reset();
      onChange?.();
      onDismiss?.();
      onClose?.();
      return;
    }
    setBusy(null);
    if (result === "blocked") {
      setError(null);
      setSearch("");
      setPhase({ kind: "blocked", target });
      return;
    }
    setError(result.error);
    if (from === "open") requestAnimationFrame(() => searchField.current?.focus());
  };
  const start = async (target: SwitchTarget, from: "open" | "new") => {
    if (busy || phase.kind === "blocked") return;
    setBusy("switch");
    setError(null);
    finish(await runBranchSwitch(cwd, target), target, from);
  };
  const resolve = async (kind: "stash" | "commit", target: SwitchTarget, message = "") => {
    if (busy) return;
    setBusy(kind);
    setError(null);
    finish(kind === "stash" ? await stashAndSwitch(cwd, target) : await commitAndSwitch(cwd, message, target), target, "blocked");
  };
  const chooseCreate = () => {
    if (!createRow) return;
    if (createRow.name) void start({ kind: "create", name: createRow.name }, "open");
    else {
      setSearch("");
      setError(null);
      setPhase({ kind: "new" });
    }
  };
  const choose = (index: number) => {
    const row = branchRows[index];
    if (!row || row.kind !== "branch") return;
    if (row.branch.current) reset();
    else void start({ kind: "checkout", name: row.branch.name, remote: row.branch.remote }, "open");
  };
  const dismiss = (reason: DismissReason) => {
    if (busy) return;
    reset();
    onDismiss?.();
    if (reason === "escape") onClose?.();
  };
  const cancelDialog = () => {
    reset();
    onClose?.();
  };
  const loading = enabled && !list.settled;
  const label = detached ? `detached ${list.branches?.current ?? ""}` : (shown ?? "No repo");
  const name = loading ? "Loading branch" : shown ? `Branch ${label}` : "No git repository";
  return (
    <>
      <BranchButton
        ref={button}
        label={label}
        loading={loading}
        worktree={worktree}
        title={loading ? "Loading branch…" : shown ? label : "No git repository"}
        aria-label={name}
        disabled={!enabled || loading || !shown}
        onClick={() => (open ? reset() : setPhase({ kind: "open" }))}
      />
      {open && (
        <Popover anchor={button} side={popoverSide} width={280} minHeight={180} maxHeight={280} onDismiss={dismiss} aria-label="Branch picker" className="branch-picker">
          <input
            ref={searchField}
            autoFocus
            className="branch-picker-search"
            placeholder="Search or create a branch..."
            aria-label="Search or create a branch"
            spellCheck={false}
            autoCorrect="off"
            disabled={!!busy}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "ArrowDown") setActive((i) => Math.min(branchRows.length - 1, i + 1));
              else if (e.key === "ArrowUp") setActive((i) => Math.max(0, i - 1));
              else if (e.key === "Enter") {
                if (branchRows.length > 0) choose(Math.min(active, branchRows.length - 1));
                else if (search.trim() && createRow) chooseCreate();
              } else return;
              e.preventDefault();
            }}
          />
          <div role="listbox" aria-label="Branches" className="branch-picker-list">
            {branchRows.map((row, i) =>
              row.kind === "branch" ? (
                <div
                  key={`${row.branch.remote ?? ""}/${row.branch.name}`}
                  role="option"
                  aria-selected={i === active}
                  className="branch-picker-row"
                  data-active={i === active || undefined}
                  data-current={row.branch.current || undefined}
                  data-branch-row={row.branch.name}
                  onMouseEnter={() => setActive(i)}
                  onClick={() => choose(i)}
                >
                  <span className="branch-picker-check">{row.branch.current ? <Check size={12} /> : <GitBranch size={12} />}</span>
                  <span className="branch-picker-name">{row.branch.name}</span>
                  {row.branch.remote && <span className="branch-picker-remote">{row.branch.remote}</span>}
                </div>
              ) : null,
            )}
            {branchRows.length === 0 && <div className="branch-picker-empty">{search.trim() ? "No matching branches" : "No branches"}</div>}
          </div>
          {error && (
            <div role="alert" className="branch-picker-error">
              {error}
            </div>
          )}
          {createRow && (
            <div role="button" tabIndex={-1} className="branch-picker-row branch-picker-create" data-branch-row="create" onClick={chooseCreate}>
              <span>{createRow.name ? `Create and checkout ${createRow.name}` : "New branch"}</span>
            </div>
          )}
        </Popover>
      )}
      {phase.kind === "new" && <NewBranchDialog busy={!!busy} error={error} onCreate={(n) => void start({ kind: "create", name: n }, "new")} onCancel={cancelDialog} />}
      {phase.kind === "blocked" && (
        <UncommittedChangesDialog
          cwd={cwd}
          branch={phase.target.name}
          creating={phase.target.kind === "create"}
          busy={busy === "stash" || busy === "commit" ? busy : null}
          error={error}
          onStash={() => void resolve("stash", phase.target)}
          onCommit={(message) => void resolve("commit", phase.target, message)}
          onCancel={cancelDialog}
        />
      )}
    </>
  );
}
