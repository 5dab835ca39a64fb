// The window's actions as the features see them: tab, session and project
// actions over the root's store. The window's root implements them and binds
// them while it is mounted, so key bindings, menus and the features reach the
// same actions the root uses.

import { createContext, useContext } from "react";
import type { ChangeKind, PaneFile } from "./model";
import type { FileNavigation } from "./opening";
import type { Session } from "./sessions";
import type { WorkspaceStore } from "./state";
import type { ViewStore } from "./viewState";

/** The actions on tabs and the entries of editor panes. */
export interface TabActions {
  activateTab(tabId: string, focusId?: string): void;
  openEntry(entry: PaneFile, pin?: boolean): void;
  setEntryDirty(entryId: string, dirty: boolean): void;
  setEntryProblems(entryId: string, count: number): void;
}

/** The actions on sessions. */
export interface SessionActionsApi {
  loadSession(id: string): Promise<Session | null>;
  showNewSession(session: Session, besideId?: string): void;
  /** Adds a session in a new tab of its own; `show` makes that tab the active one without focusing its composer. */
  addSessionTab(session: Session, show: boolean): void;
  /** A new session in the folder's working copy, in a new tab: the tab's id. */
  newSessionInFolder(folder: string, workingCopy: string, branch?: string): string;
  changeSessionFolder(id: string, folder: string): void;
  removeSession(id: string, mode: "archive" | "delete", confirmed?: boolean, origin?: "ui" | "cli"): Promise<boolean>;
  /** Whether an archive or delete of the session runs now. */
  isRemoving(id: string): boolean;
}

/** The actions on projects, files and terminals. */
export interface ProjectActionsApi {
  openFile(path: string, navigation?: FileNavigation | null, options?: { pin?: boolean; newTab?: boolean; altKey?: boolean }): void;
  openDiff(path: string, target?: { cwd?: string; sessionId?: string; deleted?: boolean }, kind?: ChangeKind, pin?: boolean, exact?: boolean): void;
  openAllChanges(kind?: ChangeKind | null, folder?: string): void;
  followFileMove(oldPath: string, newPath: string): void;
  followFileDelete(path: string): void;
  newTerminal(folder?: string): boolean;
}

export interface RootActions {
  store: WorkspaceStore;
  tabs: TabActions;
  sessions: SessionActionsApi;
  projects: ProjectActionsApi;
  /** The full-window views and the palette. */
  views: ViewStore;
  /** Switches the sidebar to its Sessions list, once the sidebar is drawn. */
  sessionList?: SessionListRequest;
  /** The wiring of the window's features, once made. */
  features?: {
    /** Merges the host's copy of a session on another machine into the pane's session (null: it has none yet). */
    applyRemoteSnapshot(id: string, snapshot: Partial<Session> | null): Promise<void>;
  };
}

export interface SessionListRequest {
  show(): void;
  /** The sidebar's own handler; the returned function unbinds it. */
  bind(show: () => void): () => void;
}

/** A request that does nothing until the sidebar binds its handler. */
export function createSessionListRequest(): SessionListRequest {
  let handler: (() => void) | null = null;
  return {
    show: () => handler?.(),
    bind(show) {
      handler = show;
      return () => {
        if (handler === show) handler = null;
      };
    },
  };
}

type Listener = (actions: RootActions | null) => void;
let bound: RootActions | null = null;
const listeners = new Set<Listener>();

export function bindRootActions(actions: RootActions): () => void {
  bound = actions;
  for (const l of [...listeners]) l(actions);
  return () => {
    if (bound !== actions) return;
    bound = null;
    for (const l of [...listeners]) l(null);
  };
}

/** The mounted root's actions, or null before the root mounts. */
export const currentRootActions = (): RootActions | null => bound;

export function onRootActionsChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const RootActionsContext = createContext<RootActions | null>(null);

/** The actions of the root this view is mounted in. */
export function useRootActions(): RootActions {
  const actions = useContext(RootActionsContext);
  if (!actions) throw new Error("useRootActions needs a workspace root");
  return actions;
}
