// What a pane shows, as the features contribute it: the chat feature
// registers the chat view for session panes, the composer its composer, the
// files feature the editor body and each feature the entries it opens. The
// window's pane grid reads them here.

import type { ComponentType, PointerEvent as ReactPointerEvent } from "react";
import type { TranscriptBlock as Block } from "../transcript/reducer";
import type { RightPanelTab } from "../lib/preferences";
import type { EditorPane } from "./model";
import type { Session } from "./sessions";

export type LaunchedSessionState = "input" | "working" | "draft" | "failed" | "stopped" | "done";

/** A session an orvo's turn started, as its card shows it. */
export interface LaunchedSessionInfo {
  sessionId: string;
  title: string;
  harness: string;
  cwd: string;
  state: LaunchedSessionState;
}

/** The orvo chat's side panels of a turn's work and of the sessions it started, as the host gives them. */
export interface OrvoPanels {
  /** Opens (or closes, for the shown one) the side panel with a turn's work. */
  onShowWork?: (turnId: string, blocks: Block[]) => void;
  activeWorkTurnId?: string;
  /** Opens (or closes) the side panel with the sessions a turn started. */
  onShowSessions?: (turnId: string, blocks: Block[]) => void;
  activeSessionsTurnId?: string;
  /** What the host knows of the started sessions now, by session id; an unknown one reads as done. */
  launchedSessions?: ReadonlyMap<string, Partial<LaunchedSessionInfo>>;
  onOpenSession?: (sessionId: string) => void;
  openSessionId?: string;
}

export interface SessionPaneViewProps {
  session: Session;
  inSplit: boolean;
  focused: boolean;
  composerFocusToken: number;
  /** False while the pane's tab is in the background (the chat view may then be dropped); absent: shown. */
  tabVisible?: boolean;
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

/** The whole pane of a session whose folder is on another machine, contributed by the remote feature. */
let remoteSessionView: ComponentType<SessionPaneViewProps> | null = null;

export function registerRemoteSessionPaneView(view: ComponentType<SessionPaneViewProps>): void {
  remoteSessionView = view;
}

/** A card over the top right of a session's chat (the linked item's activity), contributed by its feature. */
let sessionCorner: ComponentType<SessionPaneViewProps> | null = null;

export function registerSessionCorner(view: ComponentType<SessionPaneViewProps>): void {
  sessionCorner = view;
}

export const registeredSessionCorner = (): ComponentType<SessionPaneViewProps> | null => sessionCorner;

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

export const registeredChatView = (): ComponentType<SessionPaneViewProps> | null => chatView;
export const registeredRemoteSessionView = (): ComponentType<SessionPaneViewProps> | null => remoteSessionView;
export const registeredComposerView = (): ComponentType<SessionPaneViewProps> | null => composerView;
export const registeredSessionAside = (): ComponentType<SessionPaneViewProps> | null => sessionAside;
export const registeredEditorBody = (): ComponentType<EditorPaneViewProps> | null => editorBody;
export const registeredEntryBodies = (): readonly { matches(entry: EntryBodyProps["entry"]): boolean; view: ComponentType<EntryBodyProps> }[] => entryBodies;

/** What a feature shows once over each workspace window (the idle-hibernate countdown), given the window's sessions. */
export interface WindowOverlayProps {
  sessions: readonly Session[];
}
let windowOverlays: readonly ComponentType<WindowOverlayProps>[] = [];

/** Adds a view over every workspace window; the returned function takes it out. */
export function registerWindowOverlay(view: ComponentType<WindowOverlayProps>): () => void {
  windowOverlays = [...windowOverlays, view];
  return () => {
    windowOverlays = windowOverlays.filter((v) => v !== view);
  };
}
export const registeredWindowOverlays = (): readonly ComponentType<WindowOverlayProps>[] => windowOverlays;
