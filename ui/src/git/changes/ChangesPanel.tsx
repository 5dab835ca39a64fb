// The changes panel of one folder: branch, commit box and the staged and
// unstaged groups with their file actions.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { ChevronDown, ChevronRight, Folder, ListBullet, Minus, Plus, RotateCcw } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { buildChangeTree, type ChangeTreeNode } from "./tree";
import { BranchPicker } from "../branches/BranchPicker";
import type { DiffChangeKind, GitChangedFile } from "../types";
import { ChangesPanelStore, type PullRequestDraft as Draft } from "./panel";
import { BranchActionsMenu, ChangesCommitBox, RemoteActionsBar } from "./CommitBox";
import { pullRequestServices, usePullRequestStatus } from "./pullRequest";
import { showDialog } from "../../lib/dialog";
import { GraphResizeHandle, HistoryGraph } from "../history/HistoryGraph";
import { graphState } from "../history/history";
import type { GitHistoryCommit } from "../types";

export interface ChangesPanelProps {
  cwd: string;
  enabled?: boolean;
  selectedPath?: string | null;
  selectedKind?: DiffChangeKind | null;
  onOpenFile?: (path: string, options: { kind: DiffChangeKind; status: string }, pin?: boolean) => void;
  onOpenAllChanges?: (kind: DiffChangeKind) => void;
  onOpenCommit?: (commit: GitHistoryCommit, pin?: boolean) => void;
  showGraph?: boolean;
  selectedSha?: string | null;
  /** The agent the AI helper prefers for the commit message and pull request texts. */
  textHarness?: string;
}

const groupOpen = { staged: true, unstaged: true };

export function ChangesPanel(props: ChangesPanelProps) {
  const { cwd, enabled = true } = props;
  const store = useMemo(() => new ChangesPanelStore(cwd), [cwd]);
  store.textHarness = props.textHarness;
  useEffect(() => (enabled ? store.workingIndex.start() : undefined), [store, enabled]);
  useEffect(() => () => store.dispose(), [store]);
  // The working-tree view's script loads ahead, so "Open All Changes" opens at once.
  useEffect(() => void (enabled && import("../diff/WorkingTreeDiff")), [enabled]);
  const state = useSyncExternalStore(store.subscribe, store.get);
  const pr = usePullRequestStatus(cwd, state.index?.branch, state.prReload);
  store.setPullRequest(pr);
  const flags = store.flags();
  const [open, setOpen] = useState(groupOpen);
  const toggle = (kind: DiffChangeKind) => {
    groupOpen[kind] = !open[kind];
    setOpen({ ...groupOpen });
  };
  const graph = useGraphArea(props.showGraph ?? true);
  if (!cwd || cwd === "~") return <div className="git-view-message">No project folder</div>;
  const index = state.index;
  const files = index?.files ?? [];
  const staged = files.filter((f) => f.staged);
  const unstaged = files.filter((f) => f.unstaged);
  const amend = state.amendTarget !== null;
  return (
    <div className="changes-panel" data-changes-panel={cwd} ref={graph.panel}>
      <div className="changes-panel-header">
        <span className="changes-panel-title">Changes</span>
        {state.note && <span className="changes-panel-note">{state.note}</span>}
        <span className="flex-1" />
        {index?.branch && (
          <span className="changes-panel-branch">
            <BranchPicker cwd={cwd} branch={index.branch} enabled={enabled} popoverSide="bottom" onChange={() => void store.workingIndex.reload()} />
            {index.ahead > 0 && <span>↑{index.ahead}</span>}
            {index.behind > 0 && <span>↓{index.behind}</span>}
            <BranchActionsMenu store={store} state={state} flags={flags} />
          </span>
        )}
      </div>
      <ChangesCommitBox store={store} state={state} flags={flags} />
      <RemoteActionsBar store={store} state={state} flags={flags} pr={pr} />
      {state.prDraft && <PullRequestDraft store={store} draft={state.prDraft} />}
      <div className="changes-panel-files">
        {files.length === 0 ? (
          index ? (
            <div className="changes-panel-empty">{emptyLine(index.ahead, index.behind, index.upstream)}</div>
          ) : state.indexError ? (
            <div className="changes-panel-empty changes-panel-error" role="alert" data-changes-error>
              {state.indexError}
            </div>
          ) : (
            <div className="changes-panel-empty">Loading changes…</div>
          )
        ) : (
          <>
            {staged.length > 0 && (
              <ChangeGroup title="Staged Changes" kind="staged" files={staged} open={open.staged} onToggle={() => toggle("staged")} props={props}
                actions={[
                  ...(props.onOpenAllChanges ? [{ title: "Open All Changes", icon: ChevronRight, run: () => props.onOpenAllChanges!("staged") }] : []),
                  { title: "Unstage All Changes", icon: Minus, run: () => void store.unstageAll() },
                ]}
                busy={state.busy} store={store} />
            )}
            {unstaged.length > 0 && (
              <ChangeGroup title="Changes" kind="unstaged" files={unstaged} open={open.unstaged} onToggle={() => toggle("unstaged")} props={props}
                actions={[
                  ...(props.onOpenAllChanges ? [{ title: "Open All Changes", icon: ChevronRight, run: () => props.onOpenAllChanges!("unstaged") }] : []),
                  { title: "Discard All Changes", icon: RotateCcw, run: () => void store.discardAll() },
                  { title: "Stage All Changes", icon: Plus, run: () => void store.stageAll() },
                ]}
                busy={state.busy} store={store} />
            )}
          </>
        )}
      </div>
      {graph.shown && (
        <>
          {graph.expanded && <GraphResizeHandle height={graph.height} maxHeight={graph.maxHeight} onHeightPaint={graph.setHeight} onHeightCommit={graph.setHeight} />}
          <div className="changes-panel-graph" style={{ height: graph.expanded ? graph.height : 28 }}>
            <HistoryGraph cwd={cwd} enabled={enabled} expanded={graph.expanded} selectedSha={props.selectedSha} onToggleExpanded={graph.toggle} onOpenCommit={props.onOpenCommit} />
          </div>
        </>
      )}
    </div>
  );
}

/** The history area under the groups: its height and expansion kept for the page, limited by the panel's height. */
function useGraphArea(shown: boolean) {
  const panel = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(graphState.height);
  const [expanded, setExpanded] = useState(graphState.expanded);
  const panelHeight = () => panel.current?.clientHeight ?? 0;
  const maxHeight = () => (panelHeight() > 0 ? Math.max(120, panelHeight() - 160) : 480);
  const store = (h: number) => {
    graphState.height = h;
    setHeight(h);
  };
  useLayoutEffect(() => {
    const el = panel.current;
    if (!el || !shown || !expanded) return;
    const fit = () => {
      const ph = el.clientHeight;
      if (ph >= 280 && graphState.height > ph - 160) store(ph - 160);
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(el);
    return () => observer.disconnect();
  }, [shown, expanded, height]);
  return {
    panel,
    shown,
    height,
    expanded,
    maxHeight,
    setHeight: store,
    toggle: () => {
      graphState.expanded = !graphState.expanded;
      setExpanded(graphState.expanded);
    },
  };
}

/** The draft the helper could not finish, reviewed in the GitHub feature's dialog (or its reason shown alone). */
function PullRequestDraft({ store, draft }: { store: ChangesPanelStore; draft: Draft }) {
  const Details = pullRequestServices().DetailsDialog;
  useEffect(() => {
    if (!Details) void showDialog({ message: draft.error || "Could not prepare pull request content", kind: "error" }).then(store.closePullRequestDraft);
  }, [Details, draft, store]);
  if (!Details) return null;
  return <Details cwd={store.cwd} textHarness={store.textHarness} draft={draft.draft} error={draft.error} pushed={draft.pushed} onCreate={store.createFromContent} onClose={store.closePullRequestDraft} />;
}

function emptyLine(ahead: number, behind: number, upstream: string | null): string {
  if (ahead > 0 && behind > 0) return `Diverged from ${upstream ?? "upstream"}`;
  if (ahead > 0) return `${ahead} unpushed commit${ahead === 1 ? "" : "s"}`;
  if (behind > 0) return `${behind} incoming commit${behind === 1 ? "" : "s"}`;
  return "No uncommitted changes";
}

/** What the rows of a change group do to their files and folders. */
export interface ChangeFileActions {
  stageFile(file: GitChangedFile): unknown;
  unstageFile(file: GitChangedFile): unknown;
  discardFile(file: GitChangedFile): unknown;
  stageFolder(folder: string): unknown;
  unstageFolder(folder: string): unknown;
}

export type ChangeRowProps = Pick<ChangesPanelProps, "selectedPath" | "selectedKind" | "onOpenFile">;

export interface ChangeGroupProps {
  title: string;
  kind: DiffChangeKind;
  files: GitChangedFile[];
  open: boolean;
  onToggle(): void;
  actions: { title: string; icon: typeof Plus; run(): void }[];
  busy: string | null;
  store: ChangeFileActions;
  props: ChangeRowProps;
}

const STATUS_LETTER: Record<string, string> = { untracked: "U", added: "A", deleted: "D" };

/** Tree folders the user collapsed, as "<kind>:<folder>", kept for the page. */
const collapsedFolders = new Set<string>();

export function ChangeGroup({ title, kind, files, open, onToggle, actions, busy, store, props }: ChangeGroupProps) {
  const [view, setView] = useState(() => prefs.changesView.load());
  const [, redraw] = useState(0);
  const tree = useMemo(() => (view === "tree" ? buildChangeTree(files) : null), [view, files]);
  const toggleView = () => {
    const next = view === "tree" ? "list" : "tree";
    prefs.changesView.save(next);
    setView(next);
  };
  const toggleFolder = (path: string) => {
    const key = `${kind}:${path}`;
    if (!collapsedFolders.delete(key)) collapsedFolders.add(key);
    redraw((n) => n + 1);
  };
  const rows: React.ReactNode[] = [];
  const walk = (nodes: readonly ChangeTreeNode[], depth: number) => {
    for (const node of nodes) {
      if (node.kind === "file") {
        rows.push(<ChangedFileRow key={`${kind}:${node.file.relative}`} file={node.file} kind={kind} depth={depth} busy={busy} store={store} props={props} />);
        continue;
      }
      const closed = collapsedFolders.has(`${kind}:${node.path}`);
      const label = `${kind === "staged" ? "Unstage" : "Stage"} Changes in ${node.path}`;
      rows.push(
        <div key={`${kind}:${node.path}/`} className="changed-folder-row" data-changed-folder={node.path} style={{ paddingLeft: 8 + 12 * depth }} onClick={() => toggleFolder(node.path)}>
          {closed ? <ChevronRight size={12} /> : <ChevronDown size={12} />}
          <Folder size={12} />
          <span className="changed-file-name">{node.name}</span>
          <span className="flex-1" />
          <span className="changed-file-actions" onClick={(e) => e.stopPropagation()}>
            <button type="button" title={label} aria-label={label} disabled={!!busy} onClick={() => void (kind === "staged" ? store.unstageFolder(node.path) : store.stageFolder(node.path))}>
              {kind === "staged" ? <Minus size={12} /> : <Plus size={12} />}
            </button>
          </span>
          <span className={`changed-folder-dot${node.status ? ` is-${node.status}` : ""}`} />
        </div>,
      );
      if (!closed) walk(node.children, depth + 1);
    }
  };
  if (open && tree) walk(tree, 0);
  return (
    <section className="change-group" data-change-group={kind}>
      <div className="change-group-header">
        <button type="button" className="change-group-toggle" aria-expanded={open} onClick={onToggle}>
          {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
          <span className="change-group-title">{title}</span>
          <span className="change-group-count">{files.length}</span>
        </button>
        <span className="flex-1" />
        <button type="button" className="change-group-action" title={view === "tree" ? "View as List" : "View as Tree"} aria-label={view === "tree" ? "View as List" : "View as Tree"} onClick={toggleView}>
          {view === "tree" ? <ListBullet size={12} /> : <Folder size={12} />}
        </button>
        {actions.map((a) => (
          <button key={a.title} type="button" className="change-group-action" title={a.title} aria-label={a.title} disabled={!!busy} onClick={a.run}>
            <a.icon size={12} />
          </button>
        ))}
      </div>
      {open && (tree ? rows : files.map((file) => <ChangedFileRow key={`${kind}:${file.relative}`} file={file} kind={kind} depth={null} busy={busy} store={store} props={props} />))}
    </section>
  );
}

function ChangedFileRow({ file, kind, depth, busy, store, props }: { file: GitChangedFile; kind: DiffChangeKind; depth: number | null; busy: string | null; store: ChangeFileActions; props: ChangeRowProps }) {
  const slash = file.relative.lastIndexOf("/");
  const selected = props.selectedPath === file.relative && (!props.selectedKind || props.selectedKind === kind);
  const open = (pin?: boolean) => props.onOpenFile?.(file.path, { kind, status: file.status }, pin);
  return (
    <div className="changed-file-row" data-changed-file={file.relative} data-selected={selected || undefined} style={depth === null ? undefined : { paddingLeft: 8 + 12 * depth + 16 }} onClick={() => open()} onDoubleClick={() => open(true)}>
      <span className="changed-file-name">{file.relative.slice(slash + 1)}</span>
      {depth === null && slash > 0 && <span className="changed-file-folder">{file.relative.slice(0, slash)}</span>}
      <span className="flex-1" />
      <span className="changed-file-actions" onClick={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}>
        {kind === "unstaged" ? (
          <>
            <button type="button" title="Discard Changes" aria-label="Discard Changes" disabled={!!busy} onClick={() => void store.discardFile(file)}>
              <RotateCcw size={12} />
            </button>
            <button type="button" title="Stage Changes" aria-label="Stage Changes" disabled={!!busy} onClick={() => void store.stageFile(file)}>
              <Plus size={12} />
            </button>
          </>
        ) : (
          <button type="button" title="Unstage Changes" aria-label="Unstage Changes" disabled={!!busy} onClick={() => void store.unstageFile(file)}>
            <Minus size={12} />
          </button>
        )}
      </span>
      <span className={`changed-file-status is-${file.status}`}>{STATUS_LETTER[file.status] ?? "M"}</span>
    </div>
  );
}
