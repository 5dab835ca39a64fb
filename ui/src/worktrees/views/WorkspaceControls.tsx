// The composer's workspace controls: where a session that has not started
// will work (the current checkout, a new worktree from a chosen base, or an
// existing worktree), a fixed label once it has started, and the picker of a
// session whose worktree was deleted.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { useBranches } from "../../git";
import { ChevronDown, ChevronRight, FolderTree, GitBranch, Settings } from "../../lib/icons";
import { isProjectFolder, samePath, tildePath } from "../../lib/paths";
import { ListSearchField } from "../../lib/listSearch";
import { Popover } from "../../lib/popover";
import { currentRootActions, type Session } from "../../workspace";
import { useWorktreeList } from "../listStore";
import { baseBranchNames, matchingNames, worktreeLabel } from "../names";
import { selectWorkingCopy } from "../selection";
import {
  isToggleWorkspaceKey,
  sessionStarted,
  setWorkspaceMode,
  setWorktreeBase,
  WORKSPACE_LABELS,
  workspaceModeOf,
  worktreeBaseOf,
} from "../sessionWorkspace";
import type { WorktreeRecord } from "../types";
import { MenuRow, menuKeys, moveMenuFocus } from "./menu";
import { RemovedWorktreePicker } from "./RemovedWorktreePicker";
import { NestedReposButton } from "./NestedReposButton";
import { useNestedRepos } from "../nestedRepos";

const SUBMENU_CLOSE_MS = 100;

export const openWorktreeSettings = () => currentRootActions()?.views.openSettings({ section: "worktrees" });

export interface WorkspaceControlsProps {
  session: Session;
  /** The composer's pane has the focus: the toggle shortcut applies. */
  focused: boolean;
  onDone?(): void;
}

export function WorkspaceControls({ session, focused, onDone }: WorkspaceControlsProps) {
  const project = session.cwd;
  // In a folder of repositories the controls work on the chosen repository.
  const nested = useNestedRepos(project, isProjectFolder(project));
  const repo = nested.repoCwd;
  const { list } = useWorktreeList(isProjectFolder(project) ? repo : "");
  const started = sessionStarted(session);
  const inRepository = !!list?.worktrees.length;
  const toggles = focused && inRepository && !started && !session.worktreeRemoved && !session.worktreeCwd;
  const latest = useRef(session);
  latest.current = session;
  useEffect(() => {
    if (!toggles) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.defaultPrevented || !isToggleWorkspaceKey(e)) return;
      e.preventDefault();
      const s = latest.current;
      setWorkspaceMode(s.id, workspaceModeOf(s) === "worktree" ? "checkout" : "worktree");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggles]);
  const repos = nested.repos.length > 0 && <NestedReposButton folder={project} repos={nested.repos} repoCwd={repo} />;
  if (session.worktreeRemoved)
    return (
      <>
        {repos}
        <RemovedWorktreePicker session={session} repo={repo} />
      </>
    );
  if (!inRepository) return repos || null;
  if (started) {
    const label = session.worktreeCwd && !samePath(session.worktreeCwd, project) ? "Worktree" : WORKSPACE_LABELS.checkout;
    return (
      <>
        {repos}
        <span className="composer-pill composer-pill-muted workspace-fixed" title={`Workspace: ${label}`} data-workspace-label>
          <GitBranch size={12} aria-hidden />
          <span>{label}</span>
        </span>
      </>
    );
  }
  return (
    <>
      {repos}
      <DraftWorkspace session={session} repo={repo} worktrees={list.worktrees} onDone={onDone} />
    </>
  );
}

/** A session that has not started: its choice read from and written to the session. */
function DraftWorkspace({ session, repo, worktrees, onDone }: { session: Session; repo: string; worktrees: readonly WorktreeRecord[]; onDone?(): void }) {
  const away = !!session.worktreeCwd && !samePath(session.worktreeCwd, session.cwd);
  return (
    <WorkspacePicker
      cwd={repo}
      mode={workspaceModeOf(session) === "worktree" ? "worktree" : "current"}
      base={typeof session.worktreeBase === "string" ? session.worktreeBase : undefined}
      worktreePath={away ? session.worktreeCwd : null}
      fallbackLabel={session.branch || undefined}
      onModeChange={async (mode) => {
        // Leaving an existing worktree goes back to the project folder first.
        if (away) {
          const main = worktrees.find((w) => w.isMain);
          const refusal = main ? await selectWorkingCopy(session.id, main) : null;
          if (refusal) return refusal;
        }
        setWorkspaceMode(session.id, mode === "worktree" ? "worktree" : "checkout");
        return null;
      }}
      onBaseChange={(base) => setWorktreeBase(session.id, base)}
      onSelectWorktree={(w) => selectWorkingCopy(session.id, w)}
      onClose={onDone}
    />
  );
}

export type WorkspaceChoiceMode = "current" | "worktree";

export interface WorkspacePickerProps {
  /** The repository folder; its worktrees are listed from it. */
  cwd: string;
  mode: WorkspaceChoiceMode;
  /** The chosen base of a new worktree; the current branch, else "HEAD", when none. */
  base?: string;
  /** The existing worktree in use, when it is not the folder itself. */
  worktreePath?: string | null;
  /** The label of a worktree in use that the list does not hold. */
  fallbackLabel?: string;
  enabled?: boolean;
  /** Where its menus open: above the buttons (a composer's footer) or below (a dialog's header). */
  menuSide?: "top" | "bottom";
  /** A new mode, with the base for "worktree"; a text returned is a refusal shown in the menu. */
  onModeChange(mode: WorkspaceChoiceMode, base: string | undefined): Promise<string | null> | void;
  onBaseChange(base: string): void;
  /** An existing worktree chosen; a text returned is a refusal shown in its submenu. */
  onSelectWorktree(worktree: WorktreeRecord): Promise<string | null> | void;
  onClose?(): void;
}

/**
 * Where work that has not started runs: "Current checkout", "New worktree"
 * (with the branch it starts from) or an existing worktree of the folder.
 * The chat composer's session and the draft editor's workspace choice both
 * use this one menu.
 */
export function WorkspacePicker({ cwd, mode, base, worktreePath, fallbackLabel, enabled = true, menuSide = "top", onModeChange, onBaseChange, onSelectWorktree, onClose }: WorkspacePickerProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const baseTrigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState<"mode" | "base" | null>(null);
  const branches = useBranches(cwd);
  const { list } = useWorktreeList(cwd);
  const away = !!worktreePath && !samePath(worktreePath, cwd);
  const existing = away ? list?.worktrees.find((w) => samePath(w.path, worktreePath!)) : undefined;
  // A worktree not in the list (of another repository of the folder, or not listed yet) reads by its branch.
  // The mode under the sessions' own names, which the labels and the button's data use.
  const sessionMode = mode === "worktree" ? "worktree" : "checkout";
  const label = existing ? worktreeLabel(existing) : away ? fallbackLabel || "Worktree" : WORKSPACE_LABELS[sessionMode];
  const from = base || branches?.current || "HEAD";
  const close = () => {
    setOpen(null);
    onClose?.();
  };
  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="composer-pill"
        title="Workspace"
        aria-label={`Workspace: ${label}`}
        aria-haspopup="menu"
        aria-expanded={open === "mode"}
        data-workspace-button={sessionMode}
        disabled={!enabled}
        onClick={() => setOpen(open === "mode" ? null : "mode")}
      >
        {mode === "worktree" || away ? <FolderTree size={12} aria-hidden /> : <GitBranch size={12} aria-hidden />}
        <span>{label}</span>
        <ChevronDown size={11} />
      </button>
      {mode === "worktree" && !away && (
        <button
          ref={baseTrigger}
          type="button"
          className="composer-pill"
          title={`Create from ${from}`}
          aria-haspopup="listbox"
          aria-expanded={open === "base"}
          data-worktree-base={from}
          disabled={!enabled}
          onClick={() => setOpen(open === "base" ? null : "base")}
        >
          <span>From {from}</span>
          <ChevronDown size={11} />
        </button>
      )}
      {open === "mode" && (
        <WorkspaceMenu
          anchor={trigger}
          side={menuSide}
          repo={cwd}
          mode={away ? null : mode}
          worktreePath={away ? worktreePath! : null}
          onMode={(next) => onModeChange(next, next === "worktree" ? from : undefined)}
          onSelectWorktree={onSelectWorktree}
          onClose={close}
        />
      )}
      {open === "base" && (
        <BaseList
          anchor={baseTrigger}
          side={menuSide}
          names={baseBranchNames(branches?.branches ?? [])}
          chosen={from}
          onChoose={(name) => {
            onBaseChange(name);
            close();
          }}
          onClose={close}
        />
      )}
    </>
  );
}

interface WorkspaceMenuProps {
  anchor: RefObject<HTMLButtonElement | null>;
  side: "top" | "bottom";
  repo: string;
  /** The mode in use; null while an existing worktree is. */
  mode: WorkspaceChoiceMode | null;
  worktreePath: string | null;
  onMode(mode: WorkspaceChoiceMode): Promise<string | null> | void;
  onSelectWorktree(worktree: WorktreeRecord): Promise<string | null> | void;
  onClose(): void;
}

function WorkspaceMenu({ anchor, side, repo, mode, worktreePath, onMode, onSelectWorktree, onClose }: WorkspaceMenuProps) {
  const [submenu, setSubmenu] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const row = useRef<HTMLButtonElement | null>(null);
  const closing = useRef<number | null>(null);
  const keepSubmenu = () => {
    if (closing.current !== null) window.clearTimeout(closing.current);
    closing.current = null;
  };
  const openSubmenu = () => {
    keepSubmenu();
    setSubmenu(true);
  };
  const leaveSubmenu = () => {
    keepSubmenu();
    closing.current = window.setTimeout(() => setSubmenu(false), SUBMENU_CLOSE_MS);
  };
  useEffect(() => keepSubmenu, []);
  const choose = async (next: WorkspaceChoiceMode) => {
    const refusal = await onMode(next);
    if (refusal) return setError(refusal);
    onClose();
  };
  const onRowKey = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (e.key === "ArrowRight" || e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      e.stopPropagation();
      openSubmenu();
    }
  };
  return (
    <Popover anchor={anchor} side={side} align="start" width={240} onDismiss={onClose} className="composer-menu" aria-label="Workspace">
      <div
        role="menu"
        aria-label="Workspace"
        className="composer-menu-list"
        onKeyDown={menuKeys(onClose)}
      >
        <MenuRow label={WORKSPACE_LABELS.checkout} icon={<GitBranch size={13} />} selected={mode === "current"} autoFocus data={{ "data-workspace-choice": "checkout" }} onChoose={() => void choose("current")} onHover={leaveSubmenu} />
        <MenuRow label={WORKSPACE_LABELS.worktree} icon={<FolderTree size={13} />} selected={mode === "worktree"} data={{ "data-workspace-choice": "worktree" }} onChoose={() => void choose("worktree")} onHover={leaveSubmenu} />
        <span ref={(el) => void (row.current = el?.querySelector("button") ?? null)} onMouseLeave={leaveSubmenu} className="worktree-submenu-anchor">
          <MenuRow
            label="Existing worktree…"
            icon={<FolderTree size={13} />}
            selected={!!worktreePath}
            trailing={<ChevronRight size={12} className="worktree-submenu-chevron" />}
            data={{ "data-workspace-choice": "existing", "aria-haspopup": "menu", "aria-expanded": String(submenu) }}
            onChoose={openSubmenu}
            onHover={openSubmenu}
            onKeyDown={onRowKey}
          />
        </span>
        <div className="composer-menu-separator" role="separator" />
        <MenuRow label="Worktree settings" icon={<Settings size={13} />} title="Open worktree settings" data={{ "data-workspace-choice": "settings" }} onHover={leaveSubmenu} onChoose={() => {
          onClose();
          openWorktreeSettings();
        }} />
        {error && <div className="working-copy-error" role="alert">{error}</div>}
      </div>
      {submenu && (
        <ExistingWorktrees
          anchor={row}
          repo={repo}
          chosen={worktreePath}
          onSelect={onSelectWorktree}
          onEnter={keepSubmenu}
          onLeave={leaveSubmenu}
          onBack={() => {
            setSubmenu(false);
            row.current?.focus();
          }}
          onDone={onClose}
        />
      )}
    </Popover>
  );
}

function ExistingWorktrees(props: { anchor: RefObject<HTMLButtonElement | null>; repo: string; chosen: string | null; onSelect(w: WorktreeRecord): Promise<string | null> | void; onEnter(): void; onLeave(): void; onBack(): void; onDone(): void }) {
  const { anchor, chosen, onSelect, onEnter, onLeave, onBack, onDone } = props;
  const { list, loading, error: listError } = useWorktreeList(props.repo);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const rows = (list?.worktrees ?? []).filter((w) => !w.isMain && !w.missing);
  const choose = async (w: WorktreeRecord) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    const refusal = await onSelect(w);
    setBusy(false);
    if (refusal) setError(refusal);
    else onDone();
  };
  return (
    <Popover anchor={anchor} side="right" align="start" gap={2} width={280} maxHeight={320} className="composer-menu" aria-label="Existing worktree" dismissOnEscape={false} onDismiss={onLeave}>
      <div
        role="menu"
        aria-label="Existing worktree"
        className="composer-menu-list"
        data-existing-worktrees
        onMouseEnter={onEnter}
        onMouseLeave={onLeave}
        onKeyDown={(e) => {
          if (e.key === "ArrowLeft" || e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            onBack();
          } else moveMenuFocus(e);
        }}
      >
        {!list && loading && <div className="composer-menu-empty">Loading worktrees…</div>}
        {list && rows.length === 0 && <div className="composer-menu-empty">No existing worktrees</div>}
        {rows.map((w, i) => (
          <MenuRow
            key={w.path}
            label={worktreeLabel(w)}
            description={tildePath(w.path)}
            icon={<FolderTree size={13} />}
            selected={!!chosen && samePath(chosen, w.path)}
            autoFocus={i === 0}
            data={{ "data-existing-worktree": w.path }}
            onChoose={() => void choose(w)}
          />
        ))}
        {(error || (!list && listError)) && <div className="working-copy-error" role="alert">{error ?? listError}</div>}
      </div>
    </Popover>
  );
}

/** The searchable list of branches a new worktree can start from. */
function BaseList({ anchor, side, names, chosen, onChoose, onClose }: { anchor: RefObject<HTMLButtonElement | null>; side: "top" | "bottom"; names: readonly string[]; chosen: string; onChoose(name: string): void; onClose(): void }) {
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const shown = useMemo(() => matchingNames(names, query), [names, query]);
  return (
    <Popover anchor={anchor} side={side} align="start" width={260} maxHeight={340} onDismiss={onClose} className="composer-menu" aria-label="Base branch">
      <ListSearchField label="Search base branches…" query={query} count={shown.length} setQuery={setQuery} setIndex={setIndex} onEnter={() => shown[index] && onChoose(shown[index])} />
      <div role="listbox" aria-label="Base branches" className="composer-menu-list">
        {shown.length === 0 && <div className="composer-menu-empty">No matching branches</div>}
        {shown.map((name, i) => (
          <div
            key={name}
            role="option"
            aria-selected={name === chosen}
            className="composer-menu-row"
            data-active={i === index || undefined}
            data-base-branch={name}
            onMouseMove={() => setIndex(i)}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => onChoose(name)}
          >
            <span className="composer-menu-icon">
              <GitBranch size={13} />
            </span>
            <span className="composer-menu-text">
              <span className="composer-menu-label">{name}</span>
            </span>
          </div>
        ))}
      </div>
    </Popover>
  );
}
