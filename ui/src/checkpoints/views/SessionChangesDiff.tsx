// The session changes view: every file the session's turns changed in a
// folder, each with its diff, reloaded when the session's review changes.

import { useEffect, useMemo, useSyncExternalStore } from "react";
import { DiffReviewView, recordsNothing } from "../../git";
import { LoaderCircle } from "../../lib/icons";
import { onReviewChanged } from "../../review";
import { SessionChangesStore } from "../changesStore";
import { SessionRepositories } from "./SessionRepositories";

export interface SessionChangesDiffProps {
  cwd: string;
  sessionId: string;
  focusPath?: string | null;
  paths?: readonly string[] | null;
  initialExpansion?: "all" | "first" | "none";
  visible?: boolean;
}

export default function SessionChangesDiff({ cwd, sessionId, focusPath = null, paths = null, initialExpansion, visible = true }: SessionChangesDiffProps) {
  const filter = paths ? JSON.stringify(paths) : "";
  const store = useMemo(() => new SessionChangesStore(sessionId, cwd, focusPath, paths), [sessionId, cwd, filter]);
  const state = useSyncExternalStore(store.subscribe, store.get);
  useEffect(() => {
    if (!visible || !sessionId || recordsNothing(cwd)) return;
    void store.load();
    const off = onReviewChanged((id) => {
      if (!id || id === sessionId) void store.load();
    });
    return () => {
      off();
      store.stop();
    };
  }, [store, visible, sessionId, cwd]);
  if (recordsNothing(cwd)) return <div className="git-view-message">No project folder</div>;
  if (!sessionId) return <div className="git-view-message">No session changes</div>;
  if (state.error !== null)
    return (
      <div className="git-view-message" role="alert">
        <div>Couldn’t load session changes</div>
        <div className="git-view-detail">{state.error}</div>
      </div>
    );
  if (!state.loaded) return <div className="git-view-message" aria-busy="true"><LoaderCircle size={16} className="animate-spin" aria-label="Loading session changes" /></div>;
  if (!state.files.length) return <div className="git-view-message">No session changes</div>;
  const totals = state.models.reduce((t, m) => ({ additions: t.additions + m.additions, deletions: t.deletions + m.deletions }), { additions: 0, deletions: 0 });
  const focusId = focusPath ? (state.files.find((f) => f.path === focusPath || f.relative === focusPath)?.path ?? null) : null;
  return <DiffReviewView files={state.models} totals={totals} fileCount={state.files.length} focusId={focusId} visible={visible} initialExpansion={initialExpansion} />;
}

/** The session's changes tab: the repositories it changed with their commit panels, then the diffs. */
export function SessionChangesView(props: SessionChangesDiffProps) {
  return (
    <div className="session-changes">
      <SessionRepositories sessionId={props.sessionId} cwd={props.cwd} visible={props.visible ?? true} />
      <div className="session-changes-diff">
        <SessionChangesDiff {...props} />
      </div>
    </div>
  );
}
