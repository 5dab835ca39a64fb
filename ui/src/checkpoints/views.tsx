// The checkpoint views the workspace shows: a session's changes tab, its
// repositories with their commit panels above the diffs.

import { registerLazyView } from "../lib/lazyViews";
import { registerEntryBody, type EntryBodyProps } from "../workspace";

const SessionChangesView = registerLazyView("session changes", () => import("./views/SessionChangesDiff").then((m) => m.SessionChangesView));

function SessionChangesEntryBody({ entry, visible }: EntryBodyProps) {
  const focusPath = entry.path && entry.path !== entry.cwd ? entry.path : null;
  return <SessionChangesView cwd={entry.cwd} sessionId={entry.sessionChanges!.sessionId} focusPath={focusPath} visible={visible} />;
}

export function registerCheckpointViews(): void {
  registerEntryBody((entry) => !!entry.sessionChanges, SessionChangesEntryBody);
}
