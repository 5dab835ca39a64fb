// What a pane shows. The chat feature registers the chat view for session
// panes and the files feature the editor view for editor panes; until they do,
// each pane shows its frame with the header the grid drags by.

import { memo, type ComponentType, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { titleWithoutHarnessPrefix } from "../../harness/types";
import { projectName } from "../../lib/paths";
import { X } from "../../lib/icons";
import type { RightPanelTab } from "../../lib/preferences";
import type { EditorPane } from "../model";
import type { Session } from "../sessions";
import type { OrvoPanels } from "../../chat";
import { EntryTabs } from "./entryTabs";
import { ErrorBoundary } from "../../lib/ErrorBoundary";

export interface SessionPaneViewProps {
  session: Session;
  inSplit: boolean;
  focused: boolean;
  composerFocusToken: number;
  onFocus(): void;
  onClose(): void;
  /** Opens the diff of a file the chat's tool calls edited; without it their file names are plain text. */
  onOpenDiff?(path: string): void;
  /** Present when the pane can be dragged: call from the split header's primary press. */
  onDragStart?: (event: ReactPointerEvent) => void;
  /** Shown by an empty chat in place of its greeting (an owner's own words, title and body). */
  emptyNotice?: { title: string; body: string };
  /** An orvo's chat: the side panels its turns open, and the sessions they started. */
  orvoChat?: OrvoPanels;
}

export interface EditorPaneViewProps {
  pane: EditorPane;
  showTabs: boolean;
  deferBody: boolean;
  focused: boolean;
  dirtyFileIds: ReadonlySet<string>;
  /** False while the pane's workspace tab is hidden: no entry of it counts as visible then. */
  tabVisible?: boolean;
  onFocus(): void;
  onSelectEntry(entryId: string): void;
  onCloseEntry(entryId: string): void;
  onDragStart?: (event: ReactPointerEvent) => void;
}

/** The chat of a session: transcript and composer, contributed by the chat feature. */
let chatView: ComponentType<SessionPaneViewProps> | null = null;
let editorBody: ComponentType<EditorPaneViewProps> | null = null;
/** The session's composer, under the chat; contributed by the composer feature. */
let composerView: ComponentType<SessionPaneViewProps> | null = null;

export function registerComposerView(view: ComponentType<SessionPaneViewProps>): void {
  composerView = view;
}

export function registerChatPaneView(view: ComponentType<SessionPaneViewProps>): void {
  chatView = view;
}

/** A panel beside a session's chat and composer (the Session overview), contributed by its feature. */
let sessionAside: ComponentType<SessionPaneViewProps> | null = null;

let asideToggle: (() => void) | null = null;

/** `toggle` shows or hides the aside (the "App: Toggle Session Panel" shortcut). */
export function registerSessionPaneAside(view: ComponentType<SessionPaneViewProps>, toggle?: () => void): void {
  sessionAside = view;
  asideToggle = toggle ?? null;
}

export const toggleSessionPaneAside = (): void => asideToggle?.();

/** The body of an editor pane (file, diff, terminal ...), contributed by the features that open them. */
export function registerEditorPaneBody(view: ComponentType<EditorPaneViewProps>): void {
  editorBody = view;
}

/** The body of one kind of entry (a diff, a commit ...), contributed by the feature that opens it. */
export interface EntryBodyProps {
  entry: EditorPane["files"][number];
  visible: boolean;
}
const entryBodies: { matches(entry: EntryBodyProps["entry"]): boolean; view: ComponentType<EntryBodyProps> }[] = [];

export function registerEntryBody(matches: (entry: EntryBodyProps["entry"]) => boolean, view: ComponentType<EntryBodyProps>): void {
  entryBodies.push({ matches, view });
}

/** A panel beside the panes for the active tab's project folder (source control), contributed by its feature. */
export interface SidePanelProps {
  cwd: string;
  openEntry(entry: EditorPane["files"][number], pin?: boolean): void;
}
let sidePanel: ComponentType<SidePanelProps> | null = null;

export function registerSidePanel(view: ComponentType<SidePanelProps>): void {
  sidePanel = view;
}

export function registeredSidePanel(): ComponentType<SidePanelProps> | null {
  return sidePanel;
}

/** The sidebar's History tab for the project folder (the commit history), contributed by its feature. */
let historyPanel: ComponentType<SidePanelProps> | null = null;

export function registerHistoryPanel(view: ComponentType<SidePanelProps>): void {
  historyPanel = view;
}

export function registeredHistoryPanel(): ComponentType<SidePanelProps> | null {
  return historyPanel;
}

/** The inset layout's right panel tabs ("files", "graph"), each contributed by its feature. */
const projectPanelViews = new Map<RightPanelTab, ComponentType<SidePanelProps>>();

export function registerProjectPanelView(tab: RightPanelTab, view: ComponentType<SidePanelProps>): void {
  projectPanelViews.set(tab, view);
}

/** A right panel tab's view; the Changes tab shows the side panel. */
export function projectPanelView(tab: RightPanelTab): ComponentType<SidePanelProps> | null {
  return projectPanelViews.get(tab) ?? (tab === "changes" ? sidePanel : tab === "graph" ? historyPanel : null);
}


function pressHeader(onDragStart: SessionPaneViewProps["onDragStart"]) {
  return (e: ReactPointerEvent) => {
    if (!onDragStart || e.button !== 0 || (e.target as Element).closest("[data-no-drag]")) return;
    onDragStart(e);
  };
}

/** `composer`, when given, takes the place of the registered composer (an orvo's chat has a smaller one). */
export const SessionPaneView = memo(function SessionPaneView({ composer, ...props }: SessionPaneViewProps & { composer?: ReactNode }) {
  const { session, inSplit } = props;
  const Chat = chatView;
  const Composer = composerView;
  const Aside = sessionAside;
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
        <div className="session-pane-chat">
          {Chat ? (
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
      </div>
      {Aside && <Aside {...props} />}
      </div>
    </section>
  );
});

export const EditorPaneView = memo(function EditorPaneView(props: EditorPaneViewProps) {
  const { pane } = props;
  const active = pane.files.find((f) => f.id === pane.activeFileId) ?? pane.files[0];
  const own = pane.files.filter((f) => entryBodies.some((b) => b.matches(f)));
  const Body = active && own.includes(active) ? null : editorBody;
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
