// The orvo view: an orvo's conversation shown over the panes instead of in a
// tab. The root opens it by orvo id (finding or making the orvo's chat
// session), closes it, and keeps orvo sessions out of the tabs: a tab leaf
// that holds one is closed, and the one that had the focus opens here.

import { pathKey } from "../lib/paths";
import { prefs } from "../lib/preferences";
import {
  openOrvoSession,
  findOrvo,
  findOrvoBySession,
  getOpenOrvo,
  isOrvoSession,
  loadOrvoRoster,
  onOrvoDetailsChange,
  onOrvosChanged,
  openOrvoDetails,
  orvoDetailsOpen,
  orvoSessionStatus,
  publishOrvoRailData,
  setOpenOrvo,
  setOrvoOpener,
  setOrvoSessionHost,
  type OrvoChatSession,
  type OrvoDetailsTab,
  type OrvoRailData,
  type OrvoSessionHost,
} from "../orvos";
import { closeLeaf, createSessionTab, leafIds, tabProjectFolder, type WorkspaceTab } from "../workspace";
import { orvoSessionHostOf, type OrvoHostParts } from "./orvoHost";
import { homeDir, loadSession as loadStoredSession } from "./services";
import { bridgeWindowLabel } from "../bridge/core";
import { claimOrvoChat, onOrvoChatSavedElsewhere, orvoChatOwner, releaseAllOrvoChats, releaseOrvoChat } from "../sessionStore";
import type { SessionActions } from "./sessionActions";
import { newSession, type Session } from "../workspace";
import type { WorkspaceState, WorkspaceStore } from "../workspace";
import type { ViewStore } from "../workspace";

export const SIDE_SESSION_GONE = "This session is no longer available.";

export interface OrvoLeavesOut {
  tabs: WorkspaceTab[];
  activeTabId: string;
  /** Fresh sessions of the tabs that replace emptied ones. */
  added: Session[];
  /** The orvo session the active tab had the focus on. */
  focused: string | null;
}

/**
 * The tabs without orvo sessions: their leaves close, a tab left empty gives
 * way to a fresh session of its project unless another tab shows that
 * project, and the active tab stays active when it survives, else the first
 * tab of its project, else the first tab. Null when no tab holds one.
 */
export function orvoLeavesOut(
  s: Pick<WorkspaceState, "tabs" | "sessions" | "activeTabId" | "projectCwd">,
  isOrvo: (id: string) => boolean,
  fresh: (project: string) => Session,
): OrvoLeavesOut | null {
  if (!s.tabs.some((t) => leafIds(t.layout).some(isOrvo))) return null;
  const active = s.tabs.find((t) => t.id === s.activeTabId) ?? null;
  const activeProject = active ? tabProjectFolder(active, s.sessions) : null;
  const focused = active && isOrvo(active.focusedId) ? active.focusedId : null;
  const kept: (WorkspaceTab | { emptied: string })[] = s.tabs.map((tab) => {
    let next: WorkspaceTab | null = tab;
    for (const id of leafIds(tab.layout)) if (next && isOrvo(id)) next = closeLeaf(next, id);
    return next ?? { emptied: tabProjectFolder(tab, s.sessions) ?? s.projectCwd };
  });
  const survivors = kept.filter((t): t is WorkspaceTab => "id" in t);
  const covered = new Set(survivors.map((t) => tabProjectFolder(t, s.sessions)).filter((f): f is string => !!f).map(pathKey));
  const added: Session[] = [];
  const tabs: WorkspaceTab[] = [];
  for (const t of kept) {
    if ("id" in t) {
      tabs.push(t);
      continue;
    }
    const key = pathKey(t.emptied);
    if (covered.has(key)) continue;
    covered.add(key);
    const session = fresh(t.emptied);
    added.push(session);
    tabs.push(createSessionTab(session.id));
  }
  if (!tabs.length) {
    const session = fresh(s.projectCwd);
    added.push(session);
    tabs.push(createSessionTab(session.id));
  }
  const sessions = [...s.sessions, ...added];
  const byProject = activeProject ? tabs.find((t) => tabProjectFolder(t, sessions) === activeProject) : undefined;
  const activeTabId = tabs.some((t) => t.id === s.activeTabId) ? s.activeTabId : (byProject ?? tabs[0]).id;
  return { tabs, activeTabId, added, focused };
}

/** What the orvo view needs of the root: the parts of the orvo session host, and the composer's focus. */
export interface OrvoViewDeps extends Omit<OrvoHostParts, "home" | "store" | "sessions" | "noteReply"> {
  sessions: Pick<SessionActions, "loadSession" | "removeSession" | "openSession">;
  /**
   * The window's finished-turn notification of a session, titled with the
   * orvo's name, raised when a habit run posts to an orvo's chat. The window
   * has no desktop notification service yet; it plugs in here.
   */
  notifyTurnFinished?(sessionId: string, title: string): void;
  /** The composer takes the focus. */
  askComposer(): void;
}

export type OrvoView = ReturnType<typeof createOrvoView>;

export function createOrvoView(store: WorkspaceStore, views: ViewStore, deps: OrvoViewDeps) {
  let request = 0;
  let lastAsked: string | null = null;
  // The overview opens with the chat until the user closes it; it then stays closed until reopened.
  let overviewWanted = true;
  // A session the orvo launched, shown in the overview beside its chat, with the focus.
  let side: string | null = null;
  const sideListeners = new Set<() => void>();
  const setSide = (id: string | null) => {
    if (side === id) return;
    side = id;
    for (const l of [...sideListeners]) l();
  };
  const get = () => store.get();
  const likeFirst = (cwd: string): Session => {
    const first = get().sessions.find((x) => !isOrvoSession(x.id));
    return newSession({ harness: first?.harness, model: first?.model, runtimeMode: first?.runtimeMode, modelSettings: first?.modelSettings, cwd });
  };
  // Replies an orvo got while its conversation was not in sight, by orvo id.
  const unread = new Map<string, number>();
  const inSight = (orvoId: string) =>
    views.get().orvo?.orvoId === orvoId && (typeof document === "undefined" || document.visibilityState !== "hidden");
  const countReply = (sessionId: string) => {
    const orvo = findOrvoBySession(sessionId);
    if (!orvo || inSight(orvo.id)) return;
    unread.set(orvo.id, (unread.get(orvo.id) ?? 0) + 1);
    publish();
  };

  /** The rail's view of the orvos: the open one, each session's status and the unread replies. */
  function publish(): void {
    const states: Record<string, OrvoRailData["states"][string]> = {};
    const unseenCounts: Record<string, number> = {};
    const byId = new Map(get().sessions.map((x) => [x.id, x] as const));
    for (const e of loadOrvoRoster()) {
      const session = e.sessionId ? byId.get(e.sessionId) : undefined;
      if (session) states[e.id] = orvoSessionStatus(session);
      const n = unread.get(e.id);
      if (n) unseenCounts[e.id] = n;
    }
    publishOrvoRailData({ activeId: views.get().orvo?.orvoId ?? null, states, unseenCounts });
  }

  // The host works in the home folder, so it is made once that is known.
  let ready: Promise<OrvoSessionHost> | null = null;
  const hostNow = (): Promise<OrvoSessionHost> =>
    (ready ??= homeDir().then((home) => {
      const base = orvoSessionHostOf({
        ...deps,
        store,
        home: home || "~",
        noteReply: (id, title) => {
          countReply(id);
          deps.notifyTurnFinished?.(id, title);
        },
      });
      return {
        ...base,
        // A reset conversation's fresh session takes the old one's place in the view.
        replaceSession(oldId, next) {
          base.replaceSession(oldId, next);
          const shown = views.get().orvo;
          if (shown?.sessionId === oldId) {
            views.showOrvo({ orvoId: shown.orvoId, sessionId: next.id });
            deps.askComposer();
          }
        },
      };
    }));

  async function open(orvoId: string): Promise<void> {
    const n = ++request;
    views.closeSurfaces();
    lastAsked = orvoId;
    const host = await hostNow();
    const session: OrvoChatSession | null = await openOrvoSession(orvoId, host);
    if (!session || n !== request) return;
    // The first window to show the chat owns it; another shows the owner's saves.
    claimOrvoChat(session.id);
    if (views.get().orvo?.sessionId !== session.id) setSide(null);
    views.showOrvo({ orvoId, sessionId: session.id });
    setOpenOrvo(orvoId);
    if (overviewWanted) openOrvoDetails(orvoId);
    if (unread.delete(orvoId)) publish();
    store.set({ dockFocused: false });
    deps.askComposer();
  }

  function close(): void {
    request++;
    setSide(null);
    const shown = views.get().orvo;
    // An idle chat no longer shown is free for another window to work in.
    if (shown && !store.get().sessions.find((x) => x.id === shown.sessionId)?.busy) releaseOrvoChat(shown.sessionId);
    if (shown) views.showOrvo(null);
    setOpenOrvo(null);
  }

  /** Another window saved an orvo chat this window holds without owning: its copy becomes the stored one. */
  async function takeSavedElsewhere(id: string): Promise<void> {
    const held = store.get().sessions.find((x) => x.id === id);
    if (!held || held.busy || orvoChatOwner(id) === bridgeWindowLabel()) return;
    const stored = await loadStoredSession(id);
    if (!stored || orvoChatOwner(id) === bridgeWindowLabel()) return;
    store.set((st) => {
      const at = st.sessions.findIndex((x) => x.id === id);
      if (at < 0 || st.sessions[at].busy) return null;
      const sessions = [...st.sessions];
      sessions[at] = stored;
      return { sessions };
    });
  }

  /** Shows a launched session beside the orvo's chat with the focus, or hides it when it is the one shown. */
  async function openSide(orvoSessionId: string, sessionId: string): Promise<void> {
    if (side === sessionId) return closeSide();
    const loaded = await deps.sessions.loadSession(sessionId).catch(() => null);
    const shown = views.get().orvo;
    if (shown?.sessionId !== orvoSessionId) return;
    openOrvoDetails(shown.orvoId, "sessions");
    if (!loaded) return setSide(null);
    setSide(sessionId);
    store.set({ dockFocused: false });
    deps.askComposer();
  }

  /** The side session closes and the orvo's chat takes the focus back. */
  function closeSide(): void {
    if (!side) return;
    setSide(null);
    if (views.get().orvo) deps.askComposer();
  }

  /**
   * The shown orvo's overview opens on a tab, as its chat asks (an edited
   * file opens "changes"); the side session closes for it.
   */
  function showOverview(tab: OrvoDetailsTab): void {
    const shown = views.get().orvo;
    if (!shown) return;
    closeSide();
    openOrvoDetails(shown.orvoId, tab);
  }

  // The sidebar's session list, which the window binds once the sidebar is drawn.
  let showSessionList: (() => void) | null = null;

  /** Leaves the orvo view for a session of the workspace; the sidebar shows its session list. */
  async function openInWorkspace(sessionId: string): Promise<void> {
    const loaded = await deps.sessions.loadSession(sessionId).catch(() => null);
    if (!loaded) throw new Error(SIDE_SESSION_GONE);
    close();
    showSessionList?.();
    await deps.sessions.openSession(sessionId);
  }

  function toggle(): void {
    if (views.get().orvo) {
      close();
      deps.askComposer();
      return;
    }
    if (!prefs.orvosEnabled.load()) return;
    const target = (lastAsked && findOrvo(lastAsked)) || loadOrvoRoster()[0];
    if (target) void open(target.id);
  }

  /** Takes orvo sessions out of the tabs; the focused one opens here. */
  function sweepTabs(): void {
    const out = orvoLeavesOut(get(), isOrvoSession, likeFirst);
    if (!out) return;
    store.set((st) => ({ tabs: out.tabs, activeTabId: out.activeTabId, sessions: [...st.sessions, ...out.added] }));
    const orvo = out.focused ? findOrvoBySession(out.focused) : undefined;
    if (orvo) void open(orvo.id);
  }

  /** Registers the opener and the session host, keeps the tabs clean and reopens the stored orvo. */
  function bind(restore: boolean): () => void {
    let bound = true;
    void hostNow().then((host) => bound && setOrvoSessionHost(host));
    setOrvoOpener((id) => void open(id));
    sweepTabs();
    let tabs = get().tabs;
    let sessions = get().sessions;
    // A turn of an orvo's chat that ends out of sight is a new reply.
    const busy = new Map(sessions.filter((x) => isOrvoSession(x.id)).map((x) => [x.id, !!x.busy] as const));
    const off = store.subscribe(() => {
      if (get().sessions !== sessions) {
        sessions = get().sessions;
        for (const x of sessions) {
          if (!isOrvoSession(x.id)) continue;
          const was = busy.get(x.id) ?? false;
          busy.set(x.id, !!x.busy);
          const last = x.blocks[x.blocks.length - 1];
          if (was && !x.busy && last?.role === "assistant" && last.text?.trim()) countReply(x.id);
        }
        publish();
      }
      if (get().tabs === tabs) return;
      tabs = get().tabs;
      sweepTabs();
    });
    // The overview beside the chat and its side session leave with the orvo view, however it closes.
    let shownOrvo = views.get().orvo?.orvoId ?? null;
    const offViews = views.subscribe(() => {
      const now = views.get().orvo?.orvoId ?? null;
      if (shownOrvo && !now) {
        setSide(null);
        if (orvoDetailsOpen() === shownOrvo) openOrvoDetails(null);
      }
      shownOrvo = now;
      publish();
    });
    // Closing the overview beside the chat closes its side session and keeps it closed for the next open.
    const offDetails = onOrvoDetailsChange(() => {
      const shown = views.get().orvo;
      if (!shown) return;
      const open = orvoDetailsOpen() === shown.orvoId;
      overviewWanted = open;
      if (!open) closeSide();
    });
    const onVisible = () => {
      const shown = views.get().orvo;
      if (shown && inSight(shown.orvoId) && unread.delete(shown.orvoId)) publish();
    };
    document.addEventListener("visibilitychange", onVisible);
    const offSaved = onOrvoChatSavedElsewhere((id) => void takeSavedElsewhere(id));
    publish();
    // The roster changing who owns a session can make a tab's leaf an orvo's;
    // a shown orvo that leaves the roster takes its view with it.
    const offRoster = onOrvosChanged(() => {
      sweepTabs();
      const shown = views.get().orvo;
      if (shown && !findOrvo(shown.orvoId)) close();
      publish();
    });
    if (restore && prefs.orvosEnabled.load()) {
      const stored = getOpenOrvo();
      if (stored && findOrvo(stored)) void open(stored);
      else if (stored) setOpenOrvo(null);
    }
    return () => {
      bound = false;
      off();
      offViews();
      offDetails();
      document.removeEventListener("visibilitychange", onVisible);
      offSaved();
      releaseAllOrvoChats();
      publishOrvoRailData(null);
      offRoster();
      setOrvoOpener(null);
      setOrvoSessionHost(null);
    };
  }

  return {
    open,
    close,
    toggle,
    bind,
    sweepTabs,
    openSide,
    closeSide,
    showOverview,
    openInWorkspace,
    sideSession: () => side,
    bindSessionList(show: () => void): () => void {
      showSessionList = show;
      return () => {
        if (showSessionList === show) showSessionList = null;
      };
    },
    subscribeSide(listener: () => void): () => void {
      sideListeners.add(listener);
      return () => sideListeners.delete(listener);
    },
  };
}
