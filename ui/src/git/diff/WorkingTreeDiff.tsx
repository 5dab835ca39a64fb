// The working-tree diff of a folder in the viewer, loaded while visible.

import { useEffect, useMemo, useSyncExternalStore } from "react";
import type { DiffChangeKind } from "../types";
import { DiffReviewView } from "./DiffReviewView";
import { WorkingTreeStore } from "./workingTree";

export interface WorkingTreeDiffProps {
  cwd: string;
  focusPath?: string | null;
  focusKind?: DiffChangeKind | null;
  visible?: boolean;
}

export default function WorkingTreeDiff({ cwd, focusPath = null, focusKind = null, visible = true }: WorkingTreeDiffProps) {
  const store = useMemo(() => new WorkingTreeStore(cwd, focusKind, focusPath), [cwd, focusKind]);
  const state = useSyncExternalStore(store.subscribe, store.get);
  useEffect(() => (visible && cwd && cwd !== "~" ? store.start() : undefined), [store, visible, cwd]);
  if (!cwd || cwd === "~") return <div className="git-view-message">No project folder</div>;
  if (state.error !== null)
    return (
      <div className="git-view-message" role="alert">
        <div>Couldn’t load changes</div>
        <div className="git-view-detail">{state.error}</div>
      </div>
    );
  if (!state.list) return <div className="git-view-message" aria-busy="true">Loading…</div>;
  const totals = state.models.reduce((t, m) => ({ additions: t.additions + m.additions, deletions: t.deletions + m.deletions }), { additions: 0, deletions: 0 });
  const focusId = focusPath ? (state.entries.find((e) => (!focusKind || e.kind === focusKind) && (e.file.path === focusPath || e.file.relative === focusPath))?.id ?? null) : null;
  return (
    <DiffReviewView
      files={state.models}
      totals={totals}
      fileCount={focusKind ? state.entries.length : state.list.files.length}
      focusId={focusId}
      busyId={state.busyId}
      visible={visible}
      onStageFile={store.stageFile}
      onDiscardFile={store.discardFile}
      onStageHunk={store.stageHunk}
    />
  );
}
