// The window's session list as the features that run turns see it: the
// latest records, one update of the list for many sessions, and whether a
// session is on screen. The workspace root binds its store here while it is
// mounted; every change goes through the store, so persistence and views see
// it at once.

import { rebasePath, samePath } from "../lib/paths";
import { leafIds } from "./model";
import type { Session } from "./sessions";
import type { WorkspaceStore } from "./state";

export interface SessionHost {
  sessions(): readonly Session[];
  session(id: string): Session | undefined;
  /** Rewrites the sessions for which `next` gives a new record, in one update of the list. */
  updateSessions(next: (s: Session) => Session): void;
  updateSession(id: string, next: (s: Session) => Session): void;
  /** The session is in the active tab of a page that is not hidden. */
  isVisible(id: string): boolean;
  /** The focused session of the active tab, unless the project terminal or its diff view has the focus. */
  focusedSessionId(): string | null;
  /** Called after every change of the workspace, the session list's included. */
  subscribe(listener: () => void): () => void;
  /**
   * A project folder was found at a new place: every session and stored
   * session of the old folder moves with it (the project actions' move, when
   * the workspace root bound them; else the sessions of the list).
   */
  moveProject(fromCwd: string, toCwd: string): Promise<void>;
}

export interface SessionHostExtras {
  moveProject?: (fromCwd: string, toCwd: string) => Promise<void>;
  /** The session shown over the tabs (an orvo's conversation), which is the visible and focused one while shown. */
  shownOverTabs?: () => string | null;
  /** A session shown beside it (an orvo's side session), which then has the focus. */
  sideOverTabs?: () => string | null;
}

export function sessionHostOf(store: WorkspaceStore, extras: SessionHostExtras = {}): SessionHost {
  const updateSessions = (next: (s: Session) => Session) =>
    store.set((st) => {
      let changed = false;
      const sessions = st.sessions.map((s) => {
        const n = next(s);
        if (n !== s) changed = true;
        return n;
      });
      return changed ? { sessions } : null;
    });
  return {
    sessions: () => store.get().sessions,
    session: (id) => store.get().sessions.find((s) => s.id === id),
    updateSessions,
    updateSession: (id, next) => updateSessions((s) => (s.id === id ? next(s) : s)),
    isVisible(id) {
      if (typeof document !== "undefined" && document.visibilityState === "hidden") return false;
      const over = extras.shownOverTabs?.() ?? null;
      if (over) return over === id || extras.sideOverTabs?.() === id;
      const st = store.get();
      const tab = st.tabs.find((t) => t.id === st.activeTabId);
      return !!tab && leafIds(tab.layout).includes(id);
    },
    subscribe: (listener) => store.subscribe(listener),
    moveProject:
      extras.moveProject ??
      (async (from, to) => updateSessions((s) => (samePath(s.cwd, from) ? { ...s, cwd: rebasePath(s.cwd, from, to) } : s))),
    focusedSessionId() {
      const st = store.get();
      const over = extras.shownOverTabs?.() ?? null;
      const focused = over && (extras.sideOverTabs?.() ?? over);
      if (focused && !st.dockFocused) return st.sessions.some((s) => s.id === focused) ? focused : null;
      const tab = st.tabs.find((t) => t.id === st.activeTabId);
      if (!tab || st.dockFocused || tab.diffFocused) return null;
      return st.sessions.some((s) => s.id === tab.focusedId) ? tab.focusedId : null;
    },
  };
}

type HostListener = (host: SessionHost | null) => void;
let bound: SessionHost | null = null;
const listeners = new Set<HostListener>();

/** Makes `host` the window's session list until the returned function runs. */
export function bindSessionHost(host: SessionHost): () => void {
  bound = host;
  for (const l of [...listeners]) l(host);
  return () => {
    if (bound !== host) return;
    bound = null;
    for (const l of [...listeners]) l(null);
  };
}

export const currentSessionHost = (): SessionHost | null => bound;

export function onSessionHostChange(listener: HostListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Runs `watch` on the window's session list while one is bound, again for each new one; returns the function that stops. */
export function whileSessionHostBound(watch: (host: SessionHost) => () => void): () => void {
  let stop: (() => void) | null = null;
  const bind = (host: SessionHost | null) => {
    stop?.();
    stop = host ? watch(host) : null;
  };
  bind(bound);
  const off = onSessionHostChange(bind);
  return () => {
    off();
    stop?.();
  };
}
