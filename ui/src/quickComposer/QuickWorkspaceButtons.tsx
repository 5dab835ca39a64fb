// The composer's workspace buttons: "Current checkout" / "New worktree" and
// the branch (or base) button. Each opens its picker in the git popup
// window; a second click on the open picker's own button closes it.

import { useEffect, useRef, useState, type MouseEvent } from "react";
import { BranchButton, useBranches } from "../git";
import { GitBranch, Folder } from "../lib/icons";
import { completeGitPicker, onGitResult, openGitPicker, type GitPickerRequest } from "./composerBridge";
import type { WorkspaceChoice } from "./launch";

type Kind = GitPickerRequest["kind"];

export interface QuickWorkspaceButtonsProps {
  value: WorkspaceChoice;
  enabled: boolean;
  onChange(choice: WorkspaceChoice): void;
  onOpenChange(open: boolean): void;
  onClose(): void;
  onError(message: string): void;
}

export function QuickWorkspaceButtons({ value, enabled, onChange, onOpenChange, onClose, onError }: QuickWorkspaceButtonsProps) {
  const folder = value.tree?.path ?? value.cwd;
  const branches = useBranches(folder, enabled);
  const base = value.base ?? branches?.current ?? "HEAD";
  const [listening, setListening] = useState(false);
  const [open, setOpen] = useState<{ id: string; kind: Kind } | null>(null);
  const openRef = useRef(open);
  openRef.current = open;
  const pressedOpen = useRef<Kind | null>(null);
  const lastTrigger = useRef<Kind | null>(null);
  const latest = useRef({ value, onChange, onOpenChange, onClose });
  latest.current = { value, onChange, onOpenChange, onClose };

  useEffect(() => {
    const off = onGitResult((r) => {
      const current = openRef.current;
      if (!current || r.id !== current.id) return;
      lastTrigger.current = r.triggerKind;
      setOpen(null);
      latest.current.onOpenChange(false);
      if (r.choice && r.choice.cwd === latest.current.value.cwd) latest.current.onChange(r.choice);
      if (r.restoreFocus) latest.current.onClose();
    });
    setListening(true);
    return () => {
      off();
      const current = openRef.current;
      if (current) void completeGitPicker(current.id, null, false).catch(() => undefined);
    };
  }, []);

  const close = () => {
    const current = openRef.current;
    setOpen(null);
    pressedOpen.current = null;
    onOpenChange(false);
    if (current) void completeGitPicker(current.id, null, false).catch(() => undefined);
  };

  useEffect(() => {
    if (!enabled && openRef.current) close();
  }, [enabled]);

  const press = (kind: Kind) => () => {
    pressedOpen.current = openRef.current?.kind === kind ? kind : null;
  };

  const click = (kind: Kind) => (e: MouseEvent<HTMLButtonElement>) => {
    const wasOpen = openRef.current?.kind === kind || pressedOpen.current === kind || lastTrigger.current === kind;
    pressedOpen.current = null;
    lastTrigger.current = null;
    if (wasOpen) {
      close();
      return;
    }
    const id = crypto.randomUUID();
    const r = e.currentTarget.getBoundingClientRect();
    const choice: WorkspaceChoice = value.mode === "worktree" ? { ...value, base } : { ...value, base: undefined };
    const request: GitPickerRequest = { id, kind, choice, ...(branches ? { branches } : {}), anchor: { x: r.x, y: r.y, width: r.width, height: r.height } };
    setOpen({ id, kind });
    onOpenChange(true);
    openGitPicker(request).catch((err) => {
      if (openRef.current?.id !== id) return;
      setOpen(null);
      onOpenChange(false);
      onError(err instanceof Error ? err.message : String(err));
    });
  };

  const disabled = !listening || !enabled || !branches?.current;
  const workspaceLabel = value.mode === "worktree" ? "New worktree" : "Current checkout";
  const worktreeMark = !!value.tree && !value.tree.isMain;
  return (
    <div className="flex items-center gap-1">
      <button
        type="button"
        aria-label={`Workspace ${workspaceLabel}`}
        aria-haspopup="dialog"
        aria-expanded={open?.kind === "workspace"}
        disabled={disabled}
        className="flex items-center gap-1 rounded-md px-1.5 py-0.5 text-[12px] hover:bg-[var(--color-hover)] disabled:opacity-50"
        onMouseDown={(e) => (e.preventDefault(), press("workspace")())}
        onClick={click("workspace")}
      >
        {value.mode === "worktree" ? <GitBranch size={12} /> : <Folder size={12} />}
        {workspaceLabel}
      </button>
      {value.mode === "worktree" ? (
        <BranchButton
          label={`From ${base}`}
          aria-label={`Create worktree from ${base}`}
          aria-haspopup="dialog"
          aria-expanded={open?.kind === "base"}
          disabled={disabled}
          onMouseDown={(e) => (e.preventDefault(), press("base")())}
          onClick={click("base")}
        />
      ) : (
        <BranchButton
          label={branches?.current ?? (branches ? "No repo" : "")}
          loading={!branches}
          worktree={worktreeMark}
          aria-label="Choose branch"
          aria-haspopup="dialog"
          aria-expanded={open?.kind === "branch"}
          disabled={disabled}
          onMouseDown={(e) => (e.preventDefault(), press("branch")())}
          onClick={click("branch")}
        />
      )}
    </div>
  );
}
