// The git popup page (quick-composer.html?popup=git): it shows the picker the
// composer asked for, reports its card's height so the core can place and
// show the window, and answers with the user's choice.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { BranchPicker, setBranchList, useBranchList } from "../git";
import type { GitBranches } from "../git";
import { Check, Folder, GitBranch } from "../lib/icons";
import { listWorktrees, type WorktreeRecord } from "../worktrees";
import { applyStoredAppearance, completeGitPicker, fitGitPicker, gitPickerState, onGitRequest, type GitPickerRequest } from "./composerBridge";
import type { WorkspaceChoice } from "./launch";

export function QuickGitPopup() {
  const [request, setRequest] = useState<GitPickerRequest | null>(null);
  const [error, setError] = useState("");
  const card = useRef<HTMLDivElement>(null);
  const lastHeight = useRef(0);

  useEffect(() => {
    let heard = false;
    const apply = (r: GitPickerRequest | null) => {
      applyStoredAppearance();
      if (r?.branches) setBranchList(r.choice.tree?.path ?? r.choice.cwd, r.branches as GitBranches);
      setError("");
      lastHeight.current = 0;
      setRequest(r);
    };
    const off = onGitRequest((r) => {
      heard = true;
      apply(r);
    });
    void gitPickerState().then((r) => {
      if (!heard) apply(r);
    }, () => undefined);
    const onFocus = () =>
      requestAnimationFrame(() => (card.current?.querySelector("input, textarea") as HTMLElement | null)?.focus({ preventScroll: true }));
    window.addEventListener("focus", onFocus);
    return () => {
      off();
      window.removeEventListener("focus", onFocus);
    };
  }, []);

  useLayoutEffect(() => {
    const el = card.current;
    if (!el || !request) return;
    const report = () => {
      const h = Math.ceil(el.getBoundingClientRect().height);
      if (h > 2 && h !== lastHeight.current) {
        lastHeight.current = h;
        fitGitPicker(request.id, h);
      }
    };
    report();
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => observer.disconnect();
  }, [request]);

  const finish = async (choice: WorkspaceChoice | null) => {
    if (!request) return;
    try {
      await completeGitPicker(request.id, choice, true);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      throw e;
    }
  };

  return (
    <div ref={card} className="quick-composer-surface max-h-[520px] overflow-y-auto rounded-xl border border-[var(--color-border)] text-[13px] text-[var(--color-fg)]">
      <p role="alert" hidden={!error} className="px-2 pt-1 text-[11px] text-red-500">
        {error}
      </p>
      {request && <QuickGitPicker key={request.id} request={request} finish={finish} />}
    </div>
  );
}

function QuickGitPicker({ request, finish }: { request: GitPickerRequest; finish(choice: WorkspaceChoice | null): Promise<void> }) {
  const { choice, kind } = request;
  const folder = choice.tree?.path ?? choice.cwd;
  const list = useBranchList(folder);
  const done = useRef(false);
  const once = (c: WorkspaceChoice | null) => {
    if (done.current) return;
    done.current = true;
    finish(c).catch(() => {
      done.current = false;
    });
  };
  const [trees, setTrees] = useState<WorktreeRecord[] | null>(null);
  useEffect(() => {
    if (kind !== "workspace") return;
    listWorktrees(choice.cwd).then((l) => setTrees(l.worktrees.filter((w) => !w.missing)), () => setTrees([]));
  }, [kind, choice.cwd]);

  const escape = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      once(null);
    }
  };

  if (!list.branches) {
    return (
      <div className="flex items-center justify-between gap-2 p-3" tabIndex={-1} onKeyDown={escape}>
        <span className="opacity-70">{list.settled ? "Couldn’t load branches for this project." : "Loading branches…"}</span>
        <button type="button" className="rounded border border-[var(--color-border)] px-2 py-0.5" onClick={() => once(null)}>
          Close
        </button>
      </div>
    );
  }
  if (kind === "branch") {
    return (
      <div className="p-1">
        <BranchPicker cwd={folder} initialOpen worktree={!!choice.tree && !choice.tree.isMain} onChange={() => once(choice)} onDismiss={() => once(null)} onClose={() => once(null)} popoverSide="bottom" />
      </div>
    );
  }
  const row = "flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-[var(--color-hover)]";
  if (kind === "base") {
    const names = list.branches.branches.map((b) => b.name);
    return (
      <div role="listbox" aria-label="Base branch" className="p-1" tabIndex={-1} onKeyDown={escape}>
        <div className="px-2 py-1 text-[11px] uppercase opacity-60">Create the worktree from</div>
        {names.map((name) => (
          <button key={name} role="option" aria-selected={choice.base === name} type="button" className={row} onClick={() => once({ ...choice, base: name })}>
            <GitBranch size={12} />
            <span className="flex-1 truncate">{name}</span>
            {choice.base === name && <Check size={12} />}
          </button>
        ))}
      </div>
    );
  }
  return (
    <div role="menu" aria-label="Work in" className="p-1" tabIndex={-1} onKeyDown={escape}>
      <button role="menuitem" type="button" className={row} onClick={() => once({ cwd: choice.cwd, mode: "current" })}>
        <Folder size={12} />
        <span className="flex-1">Current checkout</span>
        {choice.mode === "current" && !choice.tree && <Check size={12} />}
      </button>
      <button role="menuitem" type="button" className={row} onClick={() => once({ cwd: choice.cwd, mode: "worktree", base: choice.base ?? list.branches?.current ?? "HEAD" })}>
        <GitBranch size={12} />
        <span className="flex-1">New worktree</span>
        {choice.mode === "worktree" && <Check size={12} />}
      </button>
      {trees && trees.filter((t) => !t.isMain).length > 0 && <div className="px-2 pt-2 text-[11px] uppercase opacity-60">Existing worktrees</div>}
      {trees
        ?.filter((t) => !t.isMain)
        .map((t) => (
          <button key={t.path} role="menuitem" type="button" className={row} onClick={() => once({ cwd: choice.cwd, mode: "current", tree: { path: t.path, isMain: t.isMain, missing: t.missing } })}>
            <GitBranch size={12} />
            <span className="flex-1 truncate">{t.branch ?? t.path}</span>
            {choice.tree?.path === t.path && <Check size={12} />}
          </button>
        ))}
    </div>
  );
}
