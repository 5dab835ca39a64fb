// One side of one file in the viewer, loaded while visible.

import { useLayoutEffect, useMemo, useSyncExternalStore } from "react";
import { LoaderCircle } from "../../lib/icons";
import type { DiffChangeKind } from "../types";
import { DiffReviewView } from "./DiffReviewView";
import { FileDiffStore } from "./fileDiff";

export interface FileDiffViewProps {
  cwd: string;
  path: string;
  kind?: DiffChangeKind;
  visible?: boolean;
}

export function FileDiffView({ cwd, path, kind = "unstaged", visible = true }: FileDiffViewProps) {
  const store = useMemo(() => new FileDiffStore(cwd, path, kind), [cwd, path, kind]);
  const state = useSyncExternalStore(store.subscribe, store.get);
  // Loading starts with the commit that shows the view, not after its first paint.
  useLayoutEffect(() => (visible ? store.start() : undefined), [store, visible]);
  const files = useMemo(() => (state.model ? [state.model] : []), [state.model]);
  if (state.error !== null)
    return (
      <div className="git-view-message" role="alert">
        <div>Couldn’t load diff</div>
        <div className="git-view-detail">{state.error}</div>
        <button type="button" className="git-view-retry" onClick={store.retry}>
          Retry
        </button>
      </div>
    );
  if (!state.model)
    return (
      <div className="git-view-message" aria-busy="true">
        <LoaderCircle size={16} className="animate-spin" aria-label="Loading diff" />
      </div>
    );
  return (
    <DiffReviewView
      files={files}
      busyId={state.busy ? state.model.id : null}
      visible={visible}
      onStageFile={store.stageFile}
      onDiscardFile={store.discardFile}
      onStageHunk={(_, pos) => store.stageHunk(pos)}
    />
  );
}
