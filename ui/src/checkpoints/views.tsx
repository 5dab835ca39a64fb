// The checkpoint views the workspace shows: a session's changes tab.

import { lazy, Suspense } from "react";
import { registerEntryBody, type EntryBodyProps } from "../workspace";

const SessionChangesDiff = lazy(() => import("./views/SessionChangesDiff"));

const loading = <div className="git-view-message" aria-busy="true">Loading…</div>;

function SessionChangesEntryBody({ entry, visible }: EntryBodyProps) {
  const focusPath = entry.path && entry.path !== entry.cwd ? entry.path : null;
  return (
    <Suspense fallback={loading}>
      <SessionChangesDiff cwd={entry.cwd} sessionId={entry.sessionChanges!.sessionId} focusPath={focusPath} visible={visible} />
    </Suspense>
  );
}

export function registerCheckpointViews(): void {
  registerEntryBody((entry) => !!entry.sessionChanges, SessionChangesEntryBody);
}
