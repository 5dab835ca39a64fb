// The Sessions tab of an orvo's overview: the sessions it started, newest
// first, resolved against the store, filtered and searched like the sidebar,
// paged as the end of the list comes near.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { SpawnedSession } from "../../sessionStore";
import { defaultFilters, SessionRow, type SidebarSession } from "../../sidebar";
import {
  LAUNCH_PAGE_SIZE,
  launchEmptyText,
  launchEntries,
  launchProjectName,
  nearestScrollContainer,
  openFailureText,
  resolveLaunches,
  seededResolution,
  shownRows,
  visibleLaunches,
  type LaunchAgent,
  type LaunchEntry,
  type LaunchFilters,
  type LaunchResolution,
  type LiveLaunchSession,
} from "../launchedSessions";

export interface LaunchedSessionListProps {
  agent: LaunchAgent;
  launches: readonly SpawnedSession[];
  sessions: readonly LiveLaunchSession[];
  history?: readonly SidebarSession[];
  query?: string;
  filters?: LaunchFilters;
  onOpen(sessionId: string): Promise<void>;
}

const NO_HISTORY: readonly SidebarSession[] = [];

export function LaunchedSessionList({ agent, launches, sessions, history = NO_HISTORY, query = "", filters, onOpen }: LaunchedSessionListProps) {
  const [state, setState] = useState<LaunchResolution>(() => seededResolution(launches));
  const [opening, setOpening] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [wanted, setWanted] = useState(LAUNCH_PAGE_SIZE);
  const list = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const active = filters ?? defaultFilters();

  const launchKey = launches.map((l) => `${l.sessionId}\u0001${l.cwd}`).join("\u0000");
  const ids = useMemo(() => new Set(launchKey.split("\u0000").map((k) => k.split("\u0001")[0])), [launchKey]);
  const liveKey = sessions.filter((s) => ids.has(s.id)).map((s) => `${s.id}\u0001${s.cwd}`).join("\u0000");
  useEffect(() => {
    let current = true;
    void resolveLaunches(launches, () => current).then((next) => {
      if (next && current) setState(next);
    });
    return () => {
      current = false;
    };
  }, [launchKey, liveKey]);

  const now = Date.now();
  const entries = launchEntries(launches, sessions, history, state, now);
  const visible = visibleLaunches(entries, agent, query, active, now);
  const count = shownRows(wanted, visible.length);

  const filterKey = `${query.trim()}\u0000${JSON.stringify(active)}`;
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    setWanted(LAUNCH_PAGE_SIZE);
    const scroller = nearestScrollContainer(list.current);
    if (scroller) scroller.scrollTop = 0;
  }, [filterKey]);

  const more = count < visible.length;
  useEffect(() => {
    const target = sentinel.current;
    if (!more || !target || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (seen) => {
        if (seen.some((e) => e.isIntersecting)) setWanted((n) => Math.max(n, count) + LAUNCH_PAGE_SIZE);
      },
      { root: nearestScrollContainer(target), rootMargin: "240px" },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [more, count]);

  async function open(id: string) {
    if (opening) return;
    setOpening(id);
    setError(null);
    try {
      await onOpen(id);
    } catch (e) {
      setError(openFailureText(e));
    } finally {
      setOpening(null);
    }
  }

  const empty = launchEmptyText(launches.length, visible.length, query, active, agent.name);
  if (empty) return <div className="orvo-settings-hint" data-launches-empty>{empty}</div>;
  return (
    <div className="launched-session-list" ref={list}>
      {visible.slice(0, count).map((e) => (
        <LaunchRow key={`${e.launch.sessionId}:${e.kind}`} entry={e} agent={agent} now={now} opening={opening} onOpen={open} />
      ))}
      {more && <div ref={sentinel} className="launched-session-sentinel" data-launches-sentinel style={{ height: 1 }} />}
      {error && (
        <p role="alert" className="launched-session-error">
          {error}
        </p>
      )}
    </div>
  );
}

function LaunchRow({ entry, agent, now, opening, onOpen }: { entry: LaunchEntry; agent: LaunchAgent; now: number; opening: string | null; onOpen(id: string): void }) {
  const { session, kind } = entry;
  const id = entry.launch.sessionId;
  const project = launchProjectName(agent, session.cwd);
  const select = () => {
    if (kind !== "unavailable" && kind !== "loading") onOpen(id);
  };
  const row = (statusLabel?: string, time = now) => (
    <SessionRow session={session} busy={entry.busy} needsApproval={entry.needsApproval} done={false} linkedUpdate={false} isActive={false} isSelected={false} statusLabel={statusLabel} project={project} now={time} onSelect={select} />
  );
  if (kind === "loading") {
    return (
      <div data-orvo-session-loading={id} inert aria-hidden="true" style={{ visibility: "hidden" }}>
        {row(undefined, 0)}
      </div>
    );
  }
  if (kind === "unavailable") {
    return (
      <div data-orvo-session={id} data-orvo-session-unavailable="" inert aria-disabled="true" style={{ opacity: 0.5 }}>
        {row("Unavailable", 0)}
      </div>
    );
  }
  if (kind === "failed") return <div data-orvo-session={id}>{row(opening === id ? "Opening…" : "Status unavailable", 0)}</div>;
  return <div data-orvo-session={id}>{row()}</div>;
}
