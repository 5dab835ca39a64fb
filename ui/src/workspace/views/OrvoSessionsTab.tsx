// The Sessions tab of an orvo's overview in this window: the sessions the
// orvo started, opened as a page of the overview, from where they can move
// into the workspace.

import { useEffect, useMemo, useState, type ComponentType } from "react";
import {
  LaunchedSessionList,
  LaunchedSessionPage,
  orvoDisplayName,
  orvoTabEmptyText,
  useOrvoLaunches,
  type OrvoDetailsTabProps,
} from "../../orvos";
import { projectLabel } from "../../projects";
import { displayTitle, loadFilters } from "../../sidebar";
import type { RootActions } from "../rootActions";
import { SESSION_UNAVAILABLE } from "../sessionActions";
import { useWorkspace } from "../state";
import { SessionPaneView } from "./paneViews";

/** The session as a pane of the overview, for as long as the window holds it. */
function LaunchedSessionView({ root, id }: { root: RootActions; id: string }) {
  const session = useWorkspace(root.store, (s) => s.sessions.find((x) => x.id === id));
  const token = useWorkspace(root.store, (s) => s.composerFocusToken);
  useEffect(() => {
    if (!session) void root.sessions.loadSession(id);
  }, [session, root, id]);
  if (!session) return <div className="orvo-settings-hint">Opening…</div>;
  return <SessionPaneView session={session} inSplit={false} focused composerFocusToken={token} onFocus={() => undefined} onClose={() => undefined} />;
}

export function orvoSessionsTab(root: RootActions): ComponentType<OrvoDetailsTabProps> {
  return function OrvoSessionsTab({ entry, onCount, openPage, closePage, onClose }: OrvoDetailsTabProps) {
    const sessions = useWorkspace(root.store, (s) => s.sessions);
    const chatBlocks = entry.sessionId ? sessions.find((s) => s.id === entry.sessionId)?.blocks : undefined;
    const launches = useOrvoLaunches(entry.sessionId, chatBlocks);
    const [query, setQuery] = useState("");
    const filters = useMemo(() => loadFilters(), []);
    const name = orvoDisplayName(entry);
    const agent = useMemo(() => ({ name, projects: entry.projects.map((path) => ({ path, name: projectLabel(path) })) }), [name, entry.projects]);
    useEffect(() => onCount(launches.length), [launches.length, onCount]);

    async function open(id: string): Promise<void> {
      const s = await root.sessions.loadSession(id);
      if (!s) throw new Error(SESSION_UNAVAILABLE);
      const key = `session:${id}`;
      openPage(
        key,
        <LaunchedSessionPage
          title={displayTitle(s)}
          onBack={() => closePage(key)}
          onOpenInWorkspace={async () => {
            await root.sessions.openSession(id);
            closePage(key);
            onClose();
          }}
          onClose={onClose}
        >
          <LaunchedSessionView root={root} id={id} />
        </LaunchedSessionPage>,
      );
    }

    if (!launches.length) return <div className="orvo-settings-hint">{orvoTabEmptyText("sessions", name)}</div>;
    return (
      <>
        <input className="launched-session-search" type="search" placeholder="Search sessions" aria-label="Search sessions" value={query} onChange={(e) => setQuery(e.target.value)} />
        <LaunchedSessionList agent={agent} launches={launches} sessions={sessions} query={query} filters={filters} onOpen={open} />
      </>
    );
  };
}
