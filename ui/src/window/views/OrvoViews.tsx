// The orvo view over the panes: every live orvo session keeps a container of
// its own, and only the shown one is visible; the others stay mounted,
// hidden and inert, so their scroll and drafts live on. A turn of the chat
// can show its work or the sessions it started in the orvo's overview beside it.

import { useCallback, useMemo, useState, useSyncExternalStore } from "react";
import { ArtifactReader, closeArtifactReader, useShownArtifact } from "../../artifacts";
import { openArtifactFile } from "./OrvoDocumentsTab";
import { AgentChatComposer, OrvoQueuedReports, OrvoUsageLimit } from "../../composer";
import {
  findOrvoBySession,
  isOrvoSession,
  launchedSessionCache,
  openOrvoDetails,
  orvoDisplayName,
  orvoGreeting,
  orvoStartedSessionsOf,
  orvoStartedSessionState,
  OrvoChatHeader,
  OrvoDetailsPanel,
  OrvoOverlays,
  useOrvoDetailsOpen,
  useOrvoRoster,
  type OrvoEntry,
  type OrvoStartedSessionState,
  type OrvoTurnPanel,
} from "../../orvos";
import { displayTitle } from "../../sidebar";
import { groupTranscriptTurns } from "../../transcript/grouping";
import type { TranscriptBlock } from "../../transcript/reducer";
import { windowTurnDriver } from "../../turns";
import type { OrvoView } from "../orvoView";
import type { Session } from "../../workspace";
import { useWorkspace, type WorkspaceStore } from "../../workspace";
import { useViews, type ViewStore } from "../../workspace";
import type { OrvoPanels } from "../../workspace";
import { SessionPaneView } from "./paneViews";

const noop = () => undefined;

/** The turn the overview shows; `opened`: showing it opened the overview, so hiding it closes the overview again. */
type Shown = { kind: OrvoTurnPanel["kind"]; turnId: string; blocks: TranscriptBlock[]; opened: boolean } | null;

/** The sessions the chat started, with their state from the window's sessions (a session it does not hold reads as done). */
function useLaunchedStates(chat: Session, sessions: readonly Session[]): ReadonlyMap<string, { state: OrvoStartedSessionState; title?: string }> {
  const launches = useMemo(() => orvoStartedSessionsOf(chat.blocks), [chat.blocks]);
  const key = launches.map((l) => {
    const s = sessions.find((x) => x.id === l.sessionId);
    return s ? `${l.sessionId}:${orvoStartedSessionState(s)}:${displayTitle(s)}` : l.sessionId;
  }).join("\u0000");
  return useMemo(() => {
    const out = new Map<string, { state: OrvoStartedSessionState; title?: string }>();
    for (const l of launches) {
      const live = sessions.find((x) => x.id === l.sessionId);
      const stored = launchedSessionCache.get(l.sessionId);
      out.set(l.sessionId, { state: live ? orvoStartedSessionState(live) : "done", title: live ? displayTitle(live) : stored ? displayTitle(stored) : undefined });
    }
    return out;
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps
}

interface OrvoSessionViewProps {
  session: Session;
  sessions: readonly Session[];
  orvoId: string | undefined;
  visible: boolean;
  focused: boolean;
  token: number;
  overview: OrvoEntry | undefined;
  orvoView: OrvoView;
  side: string | null;
}

function OrvoSessionView({ session, sessions, orvoId, visible, focused, token, overview, orvoView, side }: OrvoSessionViewProps) {
  const orvo = findOrvoBySession(session.id);
  // A file its tool calls edited opens the overview's changes.
  const openChanges = useCallback(() => orvoView.showOverview("changes"), [orvoView]);
  const [shown, setShown] = useState<Shown>(null);
  const open = !!overview;
  const toggle = useCallback(
    (kind: OrvoTurnPanel["kind"]) => (turnId: string, blocks: TranscriptBlock[]) => {
      if (!orvoId) return;
      if (open && shown?.kind === kind && shown.turnId === turnId) {
        setShown(null);
        if (shown.opened) openOrvoDetails(null);
        return;
      }
      setShown({ kind, turnId, blocks, opened: !open || !!shown?.opened });
      openOrvoDetails(orvoId, kind === "sessions" ? "sessions" : undefined);
    },
    [orvoId, open, shown],
  );
  const launched = useLaunchedStates(session, sessions);
  const onOpenSession = useCallback(
    (id: string) => {
      setShown((s) => (s?.kind === "work" ? null : s));
      void orvoView.openSide(session.id, id);
    },
    [orvoView, session.id],
  );
  const active = open ? shown : null;
  const orvoChat = useMemo<OrvoPanels>(
    () => ({
      onShowWork: toggle("work"),
      activeWorkTurnId: active?.kind === "work" ? active.turnId : undefined,
      onShowSessions: toggle("sessions"),
      activeSessionsTurnId: active?.kind === "sessions" ? active.turnId : undefined,
      launchedSessions: launched,
      onOpenSession,
      openSessionId: side ?? undefined,
    }),
    [toggle, active, launched, onOpenSession, side],
  );
  // The panel follows the turn while it streams: its blocks are read again from the chat.
  const turn = useMemo<OrvoTurnPanel | undefined>(() => {
    if (!active) return undefined;
    const now = groupTranscriptTurns(session.blocks).find((g) => g[0]?.id === active.turnId);
    return { kind: active.kind, turnId: active.turnId, blocks: now ?? active.blocks, onClear: () => setShown(null) };
  }, [active, session.blocks]);
  const greeting = useMemo(() => (orvo ? orvoGreeting(orvo) : undefined), [orvo]);
  // An artifact opened from the chat takes the overview's place until it is hidden.
  const reading = useShownArtifact();
  return (
    <div className="orvo-view" data-orvo-view={session.id} hidden={!visible} inert={!visible || undefined}>
      {orvoId && <OrvoChatHeader orvoId={orvoId} session={session} />}
      <div className="orvo-view-body">
        <SessionPaneView
          session={session}
          inSplit={false}
          focused={focused}
          composerFocusToken={visible && !side ? token : 0}
          onFocus={noop}
          onClose={orvoView.close}
          onOpenDiff={openChanges}
          orvoChat={orvoChat}
          emptyNotice={greeting}
          composer={
            <>
            <OrvoUsageLimit session={session} />
            <OrvoQueuedReports session={session} />
            <AgentChatComposer
              sessionId={session.id}
              name={orvo ? orvoDisplayName(orvo) : "Orvo"}
              focused={focused}
              onSend={(text, attachments) => windowTurnDriver()?.submitTurn(session.id, text, attachments) ?? false}
              onStop={session.busy ? () => void windowTurnDriver()?.stopTurn(session.id) : undefined}
            />
            </>
          }
        />
        {reading && visible ? (
          <aside className="orvo-details artifact-reader-aside" data-inline aria-label="Document">
            <ArtifactReader key={reading} id={reading} onClose={() => closeArtifactReader()} onOpenFile={openArtifactFile} />
          </aside>
        ) : (
          overview && <OrvoDetailsPanel key={overview.id} entry={overview} inline turn={turn} onClose={() => openOrvoDetails(null)} />
        )}
      </div>
    </div>
  );
}

export function OrvoViews({ store, views, orvoView, hidden }: { store: WorkspaceStore; views: ViewStore; orvoView: OrvoView; hidden: boolean }) {
  const sessions = useWorkspace(store, (s) => s.sessions);
  const token = useWorkspace(store, (s) => s.composerFocusToken);
  const dockFocused = useWorkspace(store, (s) => s.dockFocused);
  const shown = useViews(views, (v) => v.orvo);
  const roster = useOrvoRoster();
  const details = useOrvoDetailsOpen();
  // A launched session shown in the overview has the focus instead of the orvo's chat.
  const side = useSyncExternalStore(orvoView.subscribeSide, orvoView.sideSession);
  const live = useMemo(() => sessions.filter((s) => isOrvoSession(s.id)), [sessions, roster]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <>
      {live.map((session) => {
        const visible = !hidden && shown?.sessionId === session.id;
        const orvoId = shown?.sessionId === session.id ? shown.orvoId : findOrvoBySession(session.id)?.id;
        const overview = visible && orvoId && details === orvoId ? roster.find((e) => e.id === orvoId) : undefined;
        return (
          <OrvoSessionView
            key={session.id}
            session={session}
            sessions={sessions}
            orvoId={orvoId}
            visible={visible}
            focused={visible && !dockFocused && !side}
            token={token}
            overview={overview}
            orvoView={orvoView}
            side={side}
          />
        );
      })}
      <OrvoOverlays />
    </>
  );
}
