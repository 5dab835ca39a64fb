// The panes' frames: a session pane (its split header, the chat, the
// composer and the aside the features registered) and an editor pane (its
// entry tabs and the body of the shown entry); until a feature registers its
// view, each pane shows its frame with the header the grid drags by.

import { memo, useEffect, useLayoutEffect, useRef, useSyncExternalStore, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { titleWithoutHarnessPrefix } from "../../harness/types";
import { isRemotePath, projectName } from "../../lib/paths";
import { X } from "../../lib/icons";
import { ErrorBoundary } from "../../lib/ErrorBoundary";
import {
  registeredChatView,
  registeredComposerView,
  registeredRemoteSessionView,
  registeredEditorBody,
  registeredEntryBodies,
  registeredSessionAside,
  registeredSessionCorner,
  measureView,
  parkedViews,
  type EditorPaneViewProps,
  type SessionPaneViewProps,
} from "../../workspace";
import { EntryTabs } from "./entryTabs";

function pressHeader(onDragStart: SessionPaneViewProps["onDragStart"]) {
  return (e: ReactPointerEvent) => {
    if (!onDragStart || e.button !== 0 || (e.target as Element).closest("[data-no-drag]")) return;
    onDragStart(e);
  };
}

/**
 * Whether the session's chat view stays mounted: always while shown; in a
 * background tab while the parked-view cache keeps it (measured as it is
 * parked). The composer and the pane's frame stay either way.
 */
function useParkedChat(id: string, shown: boolean) {
  const body = useRef<HTMLDivElement>(null);
  const alive = useSyncExternalStore(parkedViews.subscribe, () => parkedViews.alive(id));
  useLayoutEffect(() => {
    if (shown) parkedViews.show(id);
    else parkedViews.park(id, body.current ? measureView(body.current) : { nodes: 0, bytes: 0 });
  }, [id, shown]);
  useEffect(() => () => parkedViews.forget(id), [id]);
  return { body, mounted: shown || alive };
}

/** `composer`, when given, takes the place of the registered composer (an orvo's chat has a smaller one). */
export const SessionPaneView = memo(function SessionPaneView({ composer, ...props }: SessionPaneViewProps & { composer?: ReactNode }) {
  const { session, inSplit } = props;
  // A session in a folder on another machine is drawn by the remote view, which keeps the host's copy.
  const Remote = isRemotePath(session.worktreeCwd || session.cwd) ? registeredRemoteSessionView() : null;
  const Chat = Remote ?? registeredChatView();
  const Composer = Remote ? null : registeredComposerView();
  const Aside = registeredSessionAside();
  const Corner = Remote ? null : registeredSessionCorner();
  const parked = useParkedChat(session.id, props.tabVisible !== false);
  return (
    <section className="session-pane" data-session-pane={session.id} onPointerDownCapture={props.onFocus}>
      {inSplit && (
        <div className="split-header" data-split-header onPointerDown={pressHeader(props.onDragStart)}>
          <span className="split-header-title">{titleWithoutHarnessPrefix(session.title, session.harness)}</span>
          <span className="split-header-meta">{projectName(session.cwd)}</span>
          <button type="button" className="split-header-close" title="Close pane" aria-label="Close pane" data-no-drag onClick={props.onClose}>
            <X size={11} />
          </button>
        </div>
      )}
      <div className="session-pane-row">
      <div className="session-pane-body" data-chat-slot={session.id}>
        <div className="session-pane-chat" ref={parked.body} data-parked-dropped={!parked.mounted || undefined}>
          {!parked.mounted ? null : Chat ? (
            <Chat {...props} />
          ) : (
            <div className="session-pane-placeholder">
              <div className="session-pane-placeholder-title">{titleWithoutHarnessPrefix(session.title, session.harness)}</div>
              <div className="session-pane-placeholder-meta">
                {session.harness} · {projectName(session.cwd)}
              </div>
            </div>
          )}
        </div>
        {composer ?? (Composer && <Composer {...props} />)}
        {Corner && (
          <ErrorBoundary name="The session card">
            <Corner {...props} />
          </ErrorBoundary>
        )}
      </div>
      {Aside && <Aside {...props} />}
      </div>
    </section>
  );
});

export const EditorPaneView = memo(function EditorPaneView(props: EditorPaneViewProps) {
  const { pane } = props;
  const active = pane.files.find((f) => f.id === pane.activeFileId) ?? pane.files[0];
  const entryBodies = registeredEntryBodies();
  const own = pane.files.filter((f) => entryBodies.some((b) => b.matches(f)));
  const Body = active && own.includes(active) ? null : registeredEditorBody();
  return (
    <section className="editor-pane" data-editor-pane={pane.id} onPointerDownCapture={props.onFocus}>
      {props.showTabs && (
        <EntryTabs pane={pane} activeId={active?.id} dirtyFileIds={props.dirtyFileIds} onSelect={props.onSelectEntry} onClose={props.onCloseEntry} onPaneDragStart={props.onDragStart && pressHeader(props.onDragStart)} />
      )}
      <div className="editor-pane-body" data-pane-body>
        {!props.deferBody &&
          own.map((entry) => {
            const View = entryBodies.find((b) => b.matches(entry))!.view;
            const shown = entry.id === active?.id;
            return (
              <div key={entry.id} className="editor-pane-entry" hidden={!shown} style={{ height: "100%" }}>
                <View entry={entry} visible={shown && props.tabVisible !== false} />
              </div>
            );
          })}
        {!props.deferBody && !own.includes(active!) && (Body ? <ErrorBoundary name="A file view"><Body {...props} /></ErrorBoundary> : <div className="session-pane-placeholder">{active ? active.path : ""}</div>)}
      </div>
    </section>
  );
});
