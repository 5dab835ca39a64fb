// One commit's changes in the viewer (read only).

import { useEffect, useMemo, useSyncExternalStore } from "react";
import { DiffReviewView } from "./DiffReviewView";
import { CommitDiffStore } from "./commitDiff";

export interface CommitDiffProps {
  cwd: string;
  sha: string | null;
  visible?: boolean;
}

export default function CommitDiff({ cwd, sha, visible = true }: CommitDiffProps) {
  const store = useMemo(() => (cwd && cwd !== "~" && sha ? new CommitDiffStore(cwd, sha) : null), [cwd, sha]);
  const state = useSyncExternalStore(store?.subscribe ?? noSubscribe, store?.get ?? noState);
  useEffect(() => (visible && store ? store.start() : undefined), [store, visible]);
  if (!cwd || cwd === "~") return <div className="git-view-message">No project folder</div>;
  if (state?.error)
    return (
      <div className="git-view-message" role="alert">
        <div>Couldn’t load commit</div>
        <div className="git-view-detail">{state.error}</div>
      </div>
    );
  if (store && !state?.listed) return <div className="git-view-message" aria-busy="true">Loading…</div>;
  return <DiffReviewView files={state?.models ?? []} visible={visible} />;
}

const noSubscribe = () => () => {};
const noState = () => null;
