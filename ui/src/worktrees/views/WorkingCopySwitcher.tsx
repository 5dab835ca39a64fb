// The project's working-copy switcher: the project folder and its worktrees
// with the open tabs working in each, a search that creates a worktree of
// exactly the typed branch when nothing matches.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Check, ChevronDown, FolderTree, GitBranch, LoaderCircle, Plus } from "../../lib/icons";
import { isPathWithin, isProjectFolder, samePath, tildePath } from "../../lib/paths";
import { ListSearchField } from "../../lib/listSearch";
import { Popover } from "../../lib/popover";
import { currentSessionHost } from "../../workspace";
import { setActiveWorkingCopy, useActiveWorkingCopy } from "../activeCopy";
import { refreshWorktrees, useWorktreeList } from "../listStore";
import { worktreeLabel } from "../names";
import type { WorktreeRecord } from "../types";
import { createWorktree } from "../wrappers";
import { selectWorkingCopy } from "../selection";
import { chooseNestedRepo, useNestedRepos, type NestedRepo } from "../nestedRepos";

export interface WorkingCopyEntry {
  path: string;
  label: string;
  description: string;
  record: WorktreeRecord | null;
}

export function workingCopyEntries(project: string, worktrees: readonly WorktreeRecord[], repoCwd: string = project): WorkingCopyEntry[] {
  const main = worktrees.find((w) => w.isMain);
  const head: WorkingCopyEntry = samePath(repoCwd, project)
    ? { path: project, label: main?.branch || "Project folder", description: "Project folder · all sessions", record: main ?? null }
    : { path: project, label: "Project folder", description: "All repositories · all sessions", record: null };
  const rest = worktrees
    .filter((w) => !w.isMain && !w.missing)
    .map((w) => ({ path: w.path, label: worktreeLabel(w), description: tildePath(w.path), record: w }));
  return [head, ...rest];
}

export function matchingEntries(entries: readonly WorkingCopyEntry[], query: string): WorkingCopyEntry[] {
  const q = query.trim().toLowerCase();
  return q ? entries.filter((e) => `${e.label}\n${e.description}\n${e.path}`.toLowerCase().includes(q)) : [...entries];
}

/** "{n} open tab(s)" and ", working" for the sessions working in `path`. */
export function openTabsText(path: string, project: string, sessions: readonly { cwd: string; worktreeCwd?: string; busy?: boolean }[]): string {
  const isMain = samePath(path, project);
  const here = sessions.filter((s) => samePath(s.cwd, project) && (isMain ? !s.worktreeCwd || samePath(s.worktreeCwd, project) : !!s.worktreeCwd && isPathWithin(s.worktreeCwd, path)));
  if (!here.length) return "";
  return `${here.length} open tab${here.length === 1 ? "" : "s"}${here.some((s) => s.busy) ? ", working" : ""}`;
}

const noHost = () => () => undefined;

function useOpenSessions() {
  const host = currentSessionHost();
  const subscribe = useMemo(() => (host ? (l: () => void) => host.subscribe(l) : noHost), [host]);
  return useSyncExternalStore(subscribe, () => host?.sessions() ?? []);
}

/**
 * The project's working copy as the header shows it: the chosen repository,
 * its worktree list, the active working copy, the switcher's label and the
 * current branch ("detached" for a detached worktree). An active worktree that is deleted or
 * goes missing gives the project folder back.
 */
export function useWorkingCopy(project: string) {
  const { repos, repoCwd } = useNestedRepos(project, isProjectFolder(project));
  const { list } = useWorktreeList(repoCwd);
  const active = useActiveWorkingCopy(project);
  const main = list?.worktrees.find((w) => w.isMain);
  const gone = !!active && !!list && !list.worktrees.some((w) => !w.missing && samePath(w.path, active.path));
  useEffect(() => {
    if (gone) setActiveWorkingCopy(project, null);
  }, [gone, project]);
  const label = active ? active.branch || "detached" : (samePath(repoCwd, project) && main?.branch) || "Project folder";
  /** The current branch: the active worktree's, else the main working copy's ("detached" without one). */
  const branch = active ? active.branch || "detached" : main ? main.branch || "detached" : null;
  return { repos, repoCwd, list, active, label, branch, hasWorktrees: !!list && list.worktrees.length > 0 };
}

export function WorkingCopySwitcher({ project }: { project: string }) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const { repos, repoCwd, label, hasWorktrees } = useWorkingCopy(project);
  if (!hasWorktrees) return repos.length ? <RepositoryButton project={project} repos={repos} repoCwd={repoCwd} /> : null;
  return (
    <>
      {repos.length > 0 && <RepositoryButton project={project} repos={repos} repoCwd={repoCwd} />}
      <button
        ref={button}
        type="button"
        className="working-copy-button"
        title="Switch worktree"
        aria-label={`Switch worktree, current ${label}`}
        aria-expanded={open}
        data-working-copy-switcher={project}
        onClick={() => setOpen((v) => !v)}
      >
        <GitBranch size={12} aria-hidden />
        <span className="working-copy-label">{label}</span>
        <ChevronDown size={11} aria-hidden />
      </button>
      {open && <WorkingCopyList anchor={button} project={project} repoCwd={repoCwd} onClose={() => setOpen(false)} />}
    </>
  );
}

/** The "Working copies" list: the project folder and its worktrees, and creating one from the search. */
export function WorkingCopyList({ anchor, project, repoCwd, onClose }: { anchor: React.RefObject<Element | null>; project: string; repoCwd: string; onClose(): void }) {
  const { list, loading, error: listError } = useWorktreeList(repoCwd);
  const active = useActiveWorkingCopy(project);
  const sessions = useOpenSessions();
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const [busy, setBusy] = useState<"create" | "switch" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const entries = useMemo(() => matchingEntries(workingCopyEntries(project, list?.worktrees ?? [], repoCwd), query), [project, list, query, repoCwd]);
  const selectedPath = active?.path ?? project;

  const choose = async (entry: WorkingCopyEntry) => {
    setError(null);
    setActiveWorkingCopy(project, samePath(entry.path, project) ? null : { path: entry.path, branch: entry.record?.branch ?? null });
    // A focused chat of this project that has not started moves along.
    const host = currentSessionHost();
    const focused = host?.focusedSessionId();
    const s = focused ? host?.session(focused) : undefined;
    if (s && entry.record && samePath(s.cwd, project) && !s.blocks.some((b) => b.role === "user")) {
      setBusy("switch");
      const refusal = await selectWorkingCopy(s.id, entry.record);
      setBusy(null);
      if (refusal) return setError(refusal);
    }
    onClose();
  };

  const create = async () => {
    const branch = query.trim();
    if (!branch || busy) return;
    setBusy("create");
    setError(null);
    try {
      const record = await createWorktree(active?.path ?? repoCwd, branch, "HEAD", false);
      await refreshWorktrees(repoCwd);
      await choose({ path: record.path, label: record.branch ?? branch, description: record.path, record });
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(null);
    }
  };

  const none = entries.length === 0 && !!query.trim();
  return (
    <Popover anchor={anchor} side="bottom" align="start" gap={4} width={300} maxHeight={400} onDismiss={onClose} role="dialog" aria-label="Working copies" className="project-picker working-copy-list">
      <div className="working-copy-heading">
        Working copies
        {busy && <LoaderCircle size={12} className="animate-spin" aria-label={busy === "create" ? "Creating worktree" : "Switching working copy"} />}
      </div>
      <ListSearchField
        label="Search or create a worktree..."
        query={query}
        count={entries.length}
        setQuery={setQuery}
        setIndex={setIndex}
        onEnter={() => {
          if (none) void create();
          else if (entries[index]) void choose(entries[index]);
        }}
      />
      <div className="project-picker-list" role="listbox" aria-label="Working copies">
        {!list && loading && <div className="project-picker-empty">Loading working copies…</div>}
        {list && entries.length === 0 && !query.trim() && <div className="project-picker-empty">No matching working copies</div>}
        {entries.map((e, i) => {
          const tabs = openTabsText(e.path, project, sessions);
          return (
            <button
              key={e.path}
              type="button"
              role="option"
              aria-selected={i === index}
              className="project-picker-row"
              data-active={i === index || undefined}
              data-working-copy={e.path}
              onMouseEnter={() => setIndex(i)}
              onClick={() => void choose(e)}
            >
              <span className="project-picker-check">{samePath(e.path, selectedPath) && <Check size={13} />}</span>
              <GitBranch size={13} aria-hidden />
              <span className="project-picker-text">
                <span className="project-picker-label">{e.label}</span>
                <span className="project-picker-path">{e.description}</span>
              </span>
              {tabs && (
                <span className="working-copy-tabs">
                  {tabs.endsWith("working") && <span className="working-copy-pulse" aria-hidden />}
                  {tabs}
                </span>
              )}
            </button>
          );
        })}
        {none && (
          <div className="project-picker-empty">No matching working copies</div>
        )}
      </div>
      {none && (
        <div className="project-picker-footer">
          <button type="button" className="project-picker-row" disabled={!!busy} onClick={() => void create()} data-create-worktree>
            <span className="project-picker-check" />
            <Plus size={14} />
            <span className="project-picker-label">Create worktree {query.trim()}</span>
          </button>
        </div>
      )}
      {(error || (listError && !list)) && <div className="working-copy-error" role="alert">{error ?? listError}</div>}
    </Popover>
  );
}

/** The repository of a folder holding several: "Repository: {name}" with the list to choose another. */
function RepositoryButton({ project, repos, repoCwd }: { project: string; repos: readonly NestedRepo[]; repoCwd: string }) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const current = repos.find((r) => samePath(r.path, repoCwd));
  return (
    <>
      <button ref={button} type="button" className="working-copy-button" title={`Repository: ${current?.name ?? ""}`} aria-expanded={open} data-repository-button={project} onClick={() => setOpen((v) => !v)}>
        <FolderTree size={12} aria-hidden />
        <span className="working-copy-label">Repository: {current?.name}</span>
        <ChevronDown size={11} aria-hidden />
      </button>
      {open && (
        <Popover anchor={button} side="bottom" align="start" gap={4} width={260} maxHeight={360} onDismiss={() => setOpen(false)} role="dialog" aria-label="Repository" className="project-picker working-copy-list">
          <div className="working-copy-heading">Repository</div>
          <div className="project-picker-list" role="listbox" aria-label="Repository">
            {repos.map((r) => (
              <button
                key={r.path}
                type="button"
                role="option"
                aria-selected={samePath(r.path, repoCwd)}
                className="project-picker-row"
                data-repository={r.path}
                onClick={() => {
                  chooseNestedRepo(project, r.path);
                  setOpen(false);
                }}
              >
                <span className="project-picker-check">{samePath(r.path, repoCwd) && <Check size={13} />}</span>
                <FolderTree size={13} aria-hidden />
                <span className="project-picker-text">
                  <span className="project-picker-label">{r.name}</span>
                  <span className="project-picker-path">{tildePath(r.path)}</span>
                </span>
              </button>
            ))}
          </div>
        </Popover>
      )}
    </>
  );
}
