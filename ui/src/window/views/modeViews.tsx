// The root's Focus and Zen views: the mode store over the root's actions,
// what it follows of the live sessions, the page-start step of a window left
// in Zen by a reload, and the two full-window views with their panes.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { continueItems, focusIds, focusStatusTag, FocusView, latestCards, useFocusBoardCards, type FocusCard, type FocusChat } from "../../focus";
import { paneStatusOf } from "../../lib/paneRing";
import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { labelForDisplay, metadataVersion, subscribeMetadata } from "../../overview";
import { readProjectLists, recentProjects, usePickerOrvos } from "../../projects";
import { openOrvoSession, orvoSessionHost } from "../../orvos";
import { ProjectChatsPicker } from "../../pickers";
import { isOrvoSession, listProjectSessions, type SessionSummary } from "../../sessionStore";
import { sheetChatStore } from "../../whiteboard";
import { mergeZenChats, useZenWindow, ZenItemBar, ZenView, zenChatRows, type ZenBoardCard, type ZenHistoryRecord } from "../../zen";
import { createViewActions } from "../../workspace";
import { createModeStore, isListed, isWorking, useModes, type ModeStore } from "../modes";
import type { WindowActions } from "../windowActions";
import { SESSION_LIST_EVENT } from "../../workspace";
import type { Session } from "../../workspace";
import { useWorkspace } from "../../workspace";
import { ProjectDockPanel } from "./DockArea";
import { SessionPaneView } from "./paneViews";
import { useInsetLayout } from "./sidebarHooks";
import { planningTool } from "./planningWiring";
import { automationsTool } from "./automationsWiring";

let restoredThisPage = false;

/** The mode store of the root, following its sessions; the Zen window comes back once per page. */
export function useModeStore(root: WindowActions): ModeStore {
  const modes = useMemo(() => createModeStore(root), [root]);
  useEffect(() => {
    if (navigator.webdriver === true) (window as unknown as { __orvexModes?: ModeStore }).__orvexModes = modes;
  }, [modes]);
  useEffect(() => {
    let last = root.store.get().sessions;
    modes.observe();
    const off = root.store.subscribe(() => {
      const now = root.store.get().sessions;
      if (now === last) return;
      last = now;
      modes.observe();
    });
    const offModes = modes.subscribe(() => modes.observe());
    return () => {
      off();
      offModes();
    };
  }, [modes, root]);
  useEffect(() => {
    if (restoredThisPage) return;
    restoredThisPage = true;
    void modes.controller.restoreAfterReload();
  }, [modes]);
  return modes;
}

function Pane({ root, session, focused, onFocus, onClose }: { root: WindowActions; session: Session; focused: boolean; onFocus(): void; onClose(): void }) {
  const token = useWorkspace(root.store, (s) => s.composerFocusToken);
  const dockFocused = useWorkspace(root.store, (s) => s.dockFocused);
  return <SessionPaneView session={session} inSplit={false} focused={focused && !dockFocused} composerFocusToken={focused ? token : 0} onFocus={onFocus} onClose={onClose} />;
}

/** Focus or Zen over the workspace while either is on. */
export function WorkspaceModes({ root, modes }: { root: WindowActions; modes: ModeStore }) {
  const focus = useModes(modes, (s) => s.focus);
  const zen = useModes(modes, (s) => s.zen);
  const focusGrid = useModes(modes, (s) => s.focusGrid);
  const zenGrid = useModes(modes, (s) => s.zenGrid);
  const tool = useModes(modes, (s) => s.zenTool);
  useModes(modes, (s) => s.chosen);
  const sessions = useWorkspace(root.store, (s) => s.sessions);
  const zenWindow = useZenWindow(modes.controller);
  const history = useZenHistory(zen);
  const inset = useInsetLayout();
  const focusedId = modes.focusedGridChat();
  const onCap = useCallback((n: number) => modes.setGridCapacity(n), [modes]);
  const sessionIds = useMemo(() => sessions.map((s) => s.id), [sessions]);
  const board = useFocusBoardCards(focus || zen ? sessionIds : []);
  const labels = useChatLabelsVersion();
  const chats = useMemo(() => focusChats(sessions, board.cards), [sessions, board.cards, labels]); // eslint-disable-line react-hooks/exhaustive-deps
  const inGrid = useMemo(() => new Set(focusIds(focusGrid)), [focusGrid]);
  const continuable = useMemo(() => continueItems(board.cards, inGrid), [board.cards, inGrid]);
  const [ringKind, setRingKind] = useState(() => prefs.activePaneStyle.load());
  useEffect(() => prefs.activePaneStyle.subscribe(setRingKind), []);
  const zenChats = useMemo(() => {
    const working = new Set(sessions.filter(isWorking).map((s) => s.id));
    const listed = new Set(sessions.filter((s) => isListed(s) && s.blocks.some((b) => b.role === "user")).map((s) => s.id));
    const open = sessions.map((s) => ({ id: s.id, cwd: s.cwd, title: s.title, harness: s.harness, model: s.model, providerAccountId: s.providerAccountId ?? null }));
    // Chats that belong to a view of their own stay out of the pickers: an orvo's and a whiteboard sheet's.
    const hidden = (id: string) => isOrvoSession(id) || sheetChatStore.isSheetChat(id);
    const cards = zen ? board.cards.map(zenBoardCard) : [];
    return mergeZenChats(zenChatRows(history, open, cards, working, (id) => listed.has(id), hidden));
  }, [sessions, history, zen, board.cards]);
  // The orvos in Zen's header: choosing one opens its chat in the orvos tool.
  const orvoSource = usePickerOrvos();
  const [zenOrvo, setZenOrvo] = useState<{ id: string; sessionId: string } | null>(null);
  const openZenOrvo = useCallback(
    (id: string) => {
      const host = orvoSessionHost();
      if (!host) return;
      void openOrvoSession(id, host).then((s) => {
        if (!s) return;
        setZenOrvo({ id, sessionId: s.id });
        modes.setZenTool("orvos");
      });
    },
    [modes],
  );
  const zenProjects = useMemo(() => (zen ? recentProjects().map((p) => p.path) : []), [zen]);
  const pane = (id: string, focused: boolean) => {
    const s = sessions.find((x) => x.id === id);
    return s ? <Pane root={root} session={s} focused={focused} onFocus={() => modes.focusGridChat(id)} onClose={() => modes.removeFromGrid(id)} /> : null;
  };

  if (zen) {
    return (
      <div className="workspace-mode" data-workspace-mode="zen" data-zen-busy={zenWindow.busy || undefined}>
        <ZenView
          grid={zenGrid}
          chats={zenChats}
          focusedId={focusedId}
          tool={tool}
          pinned={zenWindow.pinned}
          renderPane={(id) => pane(id, id === focusedId)}
          onGridChange={modes.setZenGrid}
          onFocus={modes.focusGridChat}
          onShow={(placement, id) => void modes.showInZen(placement, id)}
          onNewChat={(placement, folder) => modes.newChatInZen(placement, folder)}
          onToolChange={modes.setZenTool}
          onTogglePin={() => void modes.controller.togglePin()}
          onSettings={() => {
            if (!zenWindow.busy && zenWindow.on) void modes.exitZenToSettings();
          }}
          onExit={() => void modes.toggleZen()}
          onColumnsChange={(two) => void modes.controller.setWantsWidth(two)}
          orvos={orvoSource?.orvos}
          openOrvoId={zenOrvo?.id ?? null}
          onOpenOrvo={openZenOrvo}
          projects={zenProjects}
          renderProjectChats={(cwd, exclude, onPick) => <ProjectChatsPicker cwd={cwd} exclude={exclude ? [exclude] : []} onPick={onPick} />}
          renderTool={(tool, close) =>
            tool === "tasks" || tool === "notes" ? (
              planningTool(root, tool, close)
            ) : tool === "automations" ? (
              automationsTool(root)
            ) : tool === "orvos" && zenOrvo ? (
              <div className="flex min-h-0 flex-1 flex-col" data-zen-orvo-chat={zenOrvo.id}>
                <ZenItemBar label={orvoSource?.orvos.find((o) => o.id === zenOrvo.id)?.name ?? "Orvo"} onClose={close} />
                <div className="flex min-h-0 flex-1 flex-col overflow-hidden">{pane(zenOrvo.sessionId, true) ?? <div className="p-4 text-sm opacity-60">Loading chat</div>}</div>
              </div>
            ) : null
          }
        />
      </div>
    );
  }
  if (!focus) return null;
  return (
    <div className="workspace-mode" data-workspace-mode="focus">
      <FocusView
        grid={focusGrid}
        onGridChange={modes.setFocusGrid}
        chats={chats}
        focusedId={focusedId}
        renderPane={pane}
        recentProjects={readProjectLists(null).all.map((p) => p.path)}
        continueItems={continuable}
        ringKind={ringKind}
        onFocusPane={modes.focusGridChat}
        onClosePane={modes.removeFromGrid}
        onClosePanes={modes.removeManyFromGrid}
        onColumnCapChange={onCap}
        onExit={modes.toggleFocusMode}
        onZen={() => void modes.toggleZen()}
        onNewChat={modes.newChatInGrid}
        onStartNew={modes.startChatInGrid}
        onOpenChat={(id) => void modes.openChatInGrid(id)}
        onOpenTasks={() => {
          modes.toggleFocusMode();
          createViewActions(root.views).openView("tasks");
        }}
        onOpenBrowser={() => {
          modes.toggleFocusMode();
          createViewActions(root.views).openView("browser");
        }}
        onOpenAutomations={() => {
          modes.toggleFocusMode();
          createViewActions(root.views).openView("automations");
        }}
        onOpenWhiteboard={
          inset
            ? undefined
            : () => {
                modes.toggleFocusMode();
                createViewActions(root.views).openView("whiteboard");
              }
        }
        onOpenSettings={
          inset
            ? undefined
            : () => {
                modes.toggleFocusMode();
                root.views.openSettings();
              }
        }
        dock={<ProjectDockPanel store={root.store} dock={root.projects.dock} />}
      />
    </div>
  );
}

/** Changes whenever the chats' labels may read differently: their metadata or the labels preference. */
function useChatLabelsVersion(): string {
  const version = useSyncExternalStore(subscribeMetadata, metadataVersion);
  const shown = usePreferenceValue(prefs.sessionLabels);
  return `${version}:${shown}`;
}

/** A board card as the Zen pickers read it. */
function zenBoardCard(c: FocusCard): ZenBoardCard {
  return {
    sessionId: c.sessionId, cwd: c.cwd, title: c.title, harness: c.harness, model: c.model, updatedAt: c.updatedAt ?? 0,
    runId: c.runId, hiddenRunId: c.hiddenRunId ?? null, automationId: c.automation ? c.runId : null, waitsForUser: c.lane === "needs_attention",
  };
}

/** Focus's view of the chats: every live session, and the board's chats that are not loaded, labelled as the sidebar labels them. */
function focusChats(sessions: readonly Session[], cards: Parameters<typeof latestCards>[0]): FocusChat[] {
  const latest = latestCards(cards);
  const out: FocusChat[] = sessions.map((s) => ({
    id: s.id,
    title: s.title,
    aiLabel: labelForDisplay(s.id) || undefined,
    harness: s.harness,
    cwd: s.cwd,
    loaded: true,
    tag: focusStatusTag(s, latest.get(s.id)),
    paneStatus: paneStatusOf(s),
  }));
  const live = new Set(sessions.map((s) => s.id));
  for (const c of latest.values()) {
    if (live.has(c.sessionId)) continue;
    out.push({ id: c.sessionId, title: c.title, aiLabel: labelForDisplay(c.sessionId) || undefined, harness: c.harness, cwd: c.cwd, loaded: false, tag: focusStatusTag(null, c), paneStatus: "idle" });
  }
  return out;
}

/** How many recent projects the Zen pickers read the stored chats of. */
const ZEN_HISTORY_PROJECTS = 12;

export function zenHistoryRecord(s: SessionSummary): ZenHistoryRecord {
  return {
    id: s.id,
    cwd: s.cwd,
    title: s.title ?? "",
    harness: s.harness,
    model: s.model,
    updatedAt: s.updatedAt ?? 0,
    providerAccountId: typeof s.providerAccountId === "string" ? s.providerAccountId : null,
    hiddenFromSidebar: !!s.sidebarHidden,
    orchestrationLead: !!s.orchestrationLead,
    archived: !!s.archived,
    automationId: s.automationId ?? null,
  };
}

/** The stored chats of the recent projects while Zen is on, read again when the session list changes. */
function useZenHistory(on: boolean): readonly ZenHistoryRecord[] {
  const [history, setHistory] = useState<readonly ZenHistoryRecord[]>([]);
  useEffect(() => {
    if (!on) return;
    let live = true;
    const load = () => {
      const folders = readProjectLists(null).all.slice(0, ZEN_HISTORY_PROJECTS).map((p) => p.path);
      void Promise.all(folders.map((f) => listProjectSessions(f).catch(() => [] as SessionSummary[]))).then((lists) => {
        if (live) setHistory(lists.flat().map(zenHistoryRecord));
      });
    };
    load();
    window.addEventListener(SESSION_LIST_EVENT, load);
    return () => {
      live = false;
      window.removeEventListener(SESSION_LIST_EVENT, load);
    };
  }, [on]);
  return on ? history : NO_HISTORY;
}
const NO_HISTORY: readonly ZenHistoryRecord[] = [];
