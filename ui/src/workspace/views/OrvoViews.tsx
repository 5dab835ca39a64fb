// The orvo view over the panes: every live orvo session keeps a container of
// its own, and only the shown one is visible; the others stay mounted,
// hidden and inert, so their scroll and drafts live on.

import { useCallback, useMemo, useSyncExternalStore } from "react";
import { AgentChatComposer } from "../../composer";
import { findOrvoBySession, isOrvoSession, openOrvoDetails, orvoDisplayName, OrvoChatHeader, OrvoDetailsPanel, OrvoOverlays, useOrvoDetailsOpen, useOrvoRoster } from "../../orvos";
import { windowTurnDriver } from "../../turns";
import type { OrvoView } from "../orvoView";
import { useWorkspace, type WorkspaceStore } from "../state";
import { useViews, type ViewStore } from "../viewState";
import { SessionPaneView } from "./paneViews";

const noop = () => undefined;

export function OrvoViews({ store, views, orvoView, hidden }: { store: WorkspaceStore; views: ViewStore; orvoView: OrvoView; hidden: boolean }) {
  const sessions = useWorkspace(store, (s) => s.sessions);
  const token = useWorkspace(store, (s) => s.composerFocusToken);
  const dockFocused = useWorkspace(store, (s) => s.dockFocused);
  const shown = useViews(views, (v) => v.orvo);
  const roster = useOrvoRoster();
  const details = useOrvoDetailsOpen();
  // A launched session shown in the overview has the focus instead of the orvo's chat.
  const side = useSyncExternalStore(orvoView.subscribeSide, orvoView.sideSession);
  // A file its tool calls edited opens the overview's changes.
  const openChanges = useCallback(() => orvoView.showOverview("changes"), [orvoView]);
  const live = useMemo(() => sessions.filter((s) => isOrvoSession(s.id)), [sessions, roster]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <>
      {live.map((session) => {
        const visible = !hidden && shown?.sessionId === session.id;
        const orvo = findOrvoBySession(session.id);
        const orvoId = shown?.sessionId === session.id ? shown.orvoId : orvo?.id;
        const focused = visible && !dockFocused && !side;
        const overview = visible && orvoId && details === orvoId ? roster.find((e) => e.id === orvoId) : undefined;
        return (
          <div key={session.id} className="orvo-view" data-orvo-view={session.id} hidden={!visible} inert={!visible || undefined}>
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
                composer={
                  <AgentChatComposer
                    sessionId={session.id}
                    name={orvo ? orvoDisplayName(orvo) : "Orvo"}
                    focused={focused}
                    onSend={(text, attachments) => windowTurnDriver()?.submitTurn(session.id, text, attachments) ?? false}
                    onStop={session.busy ? () => void windowTurnDriver()?.stopTurn(session.id) : undefined}
                  />
                }
              />
              {overview && <OrvoDetailsPanel key={overview.id} entry={overview} inline onClose={() => openOrvoDetails(null)} />}
            </div>
          </div>
        );
      })}
      <OrvoOverlays />
    </>
  );
}
