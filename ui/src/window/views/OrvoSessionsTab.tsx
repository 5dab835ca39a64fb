// The Sessions tab of an orvo's overview in this window: the sessions the
// orvo started; the orvo view's side session shows as a page of the
// overview, from where it can move into the workspace.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ComponentType } from "react";
import {
  LaunchedSessionList,
  LaunchedSessionPage,
  orvoDisplayName,
  orvoTabEmptyText,
  useOrvoLaunches,
  type OrvoDetailsTabProps,
} from "../../orvos";
import { projectLabel } from "../../projects";
import { HARNESS_ORDER } from "../../harness/modelRegistry";
import { displayTitle, loadFilters, SessionSearchHeader } from "../../sidebar";
import type { OrvoView } from "../orvoView";
import type { WindowActions } from "../windowActions";
import { SESSION_UNAVAILABLE } from "../sessionActions";
import { useWorkspace } from "../../workspace";
import { SessionPaneView } from "./paneViews";

/** The side session as a pane of the overview, with the focus, for as long as the window holds it. */
function LaunchedSessionView({ root, id }: { root: WindowActions; id: string }) {
  const session = useWorkspace(root.store, (s) => s.sessions.find((x) => x.id === id));
  const token = useWorkspace(root.store, (s) => s.composerFocusToken);
  const dockFocused = useWorkspace(root.store, (s) => s.dockFocused);
  useEffect(() => {
    if (!session) void root.sessions.loadSession(id);
  }, [session, root, id]);
  if (!session) return <div className="orvo-settings-hint">Opening…</div>;
  return <SessionPaneView session={session} inSplit={false} focused={!dockFocused} composerFocusToken={token} onFocus={() => undefined} onClose={() => undefined} />;
}

function SideSessionPage({ root, orvoView, id, onClose }: { root: WindowActions; orvoView: OrvoView; id: string; onClose(): void }) {
  const session = useWorkspace(root.store, (s) => s.sessions.find((x) => x.id === id));
  return (
    <LaunchedSessionPage title={session ? displayTitle(session) : ""} onBack={orvoView.closeSide} onOpenInWorkspace={() => orvoView.openInWorkspace(id)} onClose={onClose}>
      <LaunchedSessionView root={root} id={id} />
    </LaunchedSessionPage>
  );
}

export function orvoSessionsTab(root: WindowActions, orvoView: OrvoView): ComponentType<OrvoDetailsTabProps> {
  return function OrvoSessionsTab({ entry, onCount, openPage, closePage, onClose, turnBlocks }: OrvoDetailsTabProps) {
    const sessions = useWorkspace(root.store, (s) => s.sessions);
    const chatBlocks = entry.sessionId ? sessions.find((s) => s.id === entry.sessionId)?.blocks : undefined;
    // Asked from a turn of the chat, the tab lists what that turn started.
    const launches = useOrvoLaunches(entry.sessionId, turnBlocks ?? chatBlocks);
    const [query, setQuery] = useState("");
    const [filters, setFilters] = useState(loadFilters);
    const harnesses = useMemo(() => HARNESS_ORDER.filter((h) => launches.some((l) => l.harness === h)), [launches]);
    const name = orvoDisplayName(entry);
    const agent = useMemo(() => ({ name, projects: entry.projects.map((path) => ({ path, name: projectLabel(path) })) }), [name, entry.projects]);
    useEffect(() => onCount(launches.length), [launches.length, onCount]);

    // The side session slides over the list as a page, and the page follows it.
    const side = useSyncExternalStore(orvoView.subscribeSide, orvoView.sideSession);
    const paged = useRef<string | null>(null);
    useEffect(() => {
      const key = side ? `session:${side}` : null;
      if (paged.current && paged.current !== key) closePage(paged.current);
      paged.current = key;
      if (side && key) openPage(key, <SideSessionPage root={root} orvoView={orvoView} id={side} onClose={onClose} />);
    }, [side, openPage, closePage, onClose]);

    async function open(id: string): Promise<void> {
      const s = await root.sessions.loadSession(id);
      if (!s) throw new Error(SESSION_UNAVAILABLE);
      if (entry.sessionId && orvoView.sideSession() !== id) await orvoView.openSide(entry.sessionId, id);
    }

    if (!launches.length) return <div className="orvo-settings-hint">{orvoTabEmptyText("sessions", name)}</div>;
    return (
      <>
        <SessionSearchHeader query={query} filters={filters} harnesses={harnesses} offersUnavailable onQuery={setQuery} onFilters={setFilters} />
        <LaunchedSessionList agent={agent} launches={launches} sessions={sessions} query={query} filters={filters} onOpen={open} />
      </>
    );
  };
}
