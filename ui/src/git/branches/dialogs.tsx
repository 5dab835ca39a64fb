// The branch picker's dialogs: the new branch's name, and the question when
// uncommitted changes block a switch (stash them, or commit them first).

import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { LoaderCircle } from "../../lib/icons";
import { primaryModText } from "../../lib/platform";
import { showDialog } from "../../lib/dialog";
import { EDITED_WHILE_GENERATING, generateCommitMessage } from "../generate";
import { CommitMessageField } from "../commitField";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";

/** A modal box over the page; Escape and a press beside it cancel unless `locked`. */
export function GitDialog({ label, locked, onCancel, children }: { label: string; locked: boolean; onCancel(): void; children: ReactNode }) {
  const latest = useRef({ locked, onCancel });
  latest.current = { locked, onCancel };
  const backdrop = useRef<HTMLDivElement>(null);
  useEscapeLayer(backdrop, () => {
    if (!latest.current.locked) latest.current.onCancel();
  });
  return createPortal(
    <div ref={backdrop} className="git-dialog-backdrop" onPointerDown={(e) => e.target === e.currentTarget && !locked && onCancel()}>
      <div role="dialog" aria-modal="true" aria-label={label} className="git-dialog">
        {children}
      </div>
    </div>,
    document.body,
  );
}

const Spinner = ({ on }: { on: boolean }) => (on ? <LoaderCircle size={12} className="animate-spin" /> : null);

export interface NewBranchDialogProps {
  busy: boolean;
  error: string | null;
  onCreate(name: string): void;
  onCancel(): void;
}

export function NewBranchDialog({ busy, error, onCreate, onCancel }: NewBranchDialogProps) {
  const [name, setName] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), [error]);
  const trimmed = name.trim();
  return (
    <GitDialog label="New branch" locked={busy} onCancel={onCancel}>
      <form
        className="git-dialog-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (trimmed && !busy) onCreate(trimmed);
        }}
      >
        <h2>New branch</h2>
        <p className="git-dialog-description">Create and check out a branch in this project.</p>
        <label className="git-dialog-field">
          <span>Branch name</span>
          <input ref={field} value={name} placeholder="feature/my-branch" spellCheck={false} autoCorrect="off" disabled={busy} onChange={(e) => setName(e.target.value)} />
        </label>
        {error && (
          <div role="alert" className="git-dialog-error">
            {error}
          </div>
        )}
        <div className="git-dialog-actions">
          <button type="button" disabled={busy} onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="git-dialog-primary" disabled={!trimmed || busy}>
            <Spinner on={busy} />
            Create branch
          </button>
        </div>
      </form>
    </GitDialog>
  );
}

export interface UncommittedChangesDialogProps {
  cwd: string;
  branch: string;
  creating: boolean;
  busy: "stash" | "commit" | null;
  error: string | null;
  onStash(): void;
  onCommit(message: string): void;
  onCancel(): void;
}

export function UncommittedChangesDialog({ cwd, branch, creating, busy, error, onStash, onCommit, onCancel }: UncommittedChangesDialogProps) {
  const [message, setMessage] = useState("");
  const latestMessage = useRef(message);
  latestMessage.current = message;
  const [generation, setGeneration] = useState<AbortController | null>(null);
  // Changing folder or closing the dialog ends a running generation.
  useEffect(() => () => generation?.abort(), [generation, cwd]);
  const generating = generation !== null;
  const canCommit = message.trim() !== "" && !busy && !generating;
  const idle = !busy && !generating;
  const generate = async () => {
    const controller = new AbortController();
    const before = latestMessage.current;
    setGeneration(controller);
    try {
      const text = await generateCommitMessage(cwd, undefined, controller.signal);
      if (controller.signal.aborted) return;
      if (latestMessage.current === before) setMessage(text);
      else await showDialog({ message: EDITED_WHILE_GENERATING, kind: "info" });
    } catch (e) {
      if (!controller.signal.aborted) await showDialog({ message: e instanceof Error ? e.message : String(e), kind: "error" });
    } finally {
      setGeneration((g) => (g === controller ? null : g));
    }
  };
  const cancelGeneration = () => {
    generation?.abort();
    setGeneration(null);
  };
  return (
    <GitDialog label={`${creating ? "Create" : "Switch to"} ${branch}`} locked={!idle} onCancel={onCancel}>
      <h2>Uncommitted changes</h2>
      <p>
        {creating ? "Creating" : "Switching to"} “{branch}” would overwrite your local changes. Stash them for later, or commit them on this branch first.
      </p>
      <CommitMessageField
        message={message}
        placeholder={`Message (${primaryModText}↩ to commit)`}
        disabled={!!busy}
        generating={generating}
        canGenerate={!busy}
        onChange={setMessage}
        onSubmit={() => canCommit && onCommit(message)}
        onGenerate={() => void generate()}
        onCancel={cancelGeneration}
      />
      {error && (
        <div role="alert" className="git-dialog-error">
          {error}
        </div>
      )}
      <div className="git-dialog-actions">
        <button type="button" disabled={!idle} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" disabled={!canCommit} onClick={() => onCommit(message)}>
          <Spinner on={busy === "commit"} />
          Commit &amp; switch
        </button>
        <button type="button" className="git-dialog-primary" disabled={!idle} autoFocus onClick={onStash}>
          <Spinner on={busy === "stash"} />
          Stash &amp; switch
        </button>
      </div>
    </GitDialog>
  );
}
