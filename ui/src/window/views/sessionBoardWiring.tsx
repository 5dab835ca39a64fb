// The window's session board: the conversations feed it (one sync per
// 150 ms), the turns' run ends and stops set its cards, Focus reads its
// cards, a deleted conversation loses its card, and the Session Manager
// view shows it over the workspace.

import { useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { registerSessionManagerComposer } from "../../chat";
import { QuickComposer } from "../../quickComposer";
import { taskInsertionText, updateTask, type TaskRecord } from "../../tasks";
import { remoteControlSessionIds } from "../../lib/preferences";
import { readProjectLists } from "../../projects";
import { registerFocusBoard, type FocusCard } from "../../focus";
import { setBoardCards } from "../../turns";
import { featureServices, newSession, provideFeatureServices, SESSION_LIST_EVENT, useWorkspace, type Session, type SessionListChange } from "../../workspace";
import {
  boardSnapshot,
  checkQuickLaunch,
  currentRunId,
  DraftDialog,
  hideBoardCards,
  laneOf,
  reloadBoard,
  removeBoardCard,
  SessionManagerSurface,
  setBoardStatus,
  subscribeBoard,
  syncBoard,
  tagOf,
  useSessionBoard,
  useSessionManagerShown,
  type QuickLaunch,
  type SessionBoardCard,
} from "../../sessionManager";
import type { WindowActions } from "../windowActions";
import { createWindowTodos } from "../todoHost";
import { lendTab } from "./tabLending";

/** Hands the board to the turns, the remote run ends and Focus while the window lives. */
export function useSessionBoardWiring(root: WindowActions): void {
  const sessions = useWorkspace(root.store, (s) => s.sessions);
  useSessionBoard(sessions);
  useEffect(() => {
    const live = (id: string): Session | undefined => root.store.get().sessions.find((s) => s.id === id);
    // The run each conversation was stopped in by the user, for the remote run ends.
    const stoppedRuns = new Map<string, string | undefined>();
    setBoardCards({
      setBoardCardStatus(sessionId, status, reason) {
        const s = live(sessionId);
        if (!s) return;
        if (status === "stopped") stoppedRuns.set(sessionId, currentRunId(s));
        void setBoardStatus(s, status, reason).catch(() => undefined);
      },
    });
    provideFeatureServices({
      reportRunEnd: async (sessionId, outcome) => {
        const s = live(sessionId);
        if (s) await setBoardStatus(s, outcome.status, "reason" in outcome ? outcome.reason : undefined);
      },
      userStoppedTurn: (sessionId) => {
        const s = live(sessionId);
        return !!s && stoppedRuns.has(sessionId) && stoppedRuns.get(sessionId) === currentRunId(s);
      },
      forgetUserStop: (sessionId) => void stoppedRuns.delete(sessionId),
    });
    let focusCards: { from: readonly SessionBoardCard[]; cards: FocusCard[] } | null = null;
    registerFocusBoard({
      cards() {
        const cards = boardSnapshot().cards;
        if (focusCards?.from !== cards) focusCards = { from: cards, cards: cards.map((c) => ({ ...c, lane: laneOf(c), tag: { ...tagOf(c), ...(c.reason ? { reason: c.reason } : {}) } })) };
        return focusCards.cards;
      },
      subscribe: subscribeBoard,
      sync: (ids) => {
        const wanted = new Set(ids);
        return syncBoard(root.store.get().sessions.filter((s) => wanted.has(s.id)));
      },
    });
    const onListChange = (e: Event) => {
      const change = (e as CustomEvent<SessionListChange>).detail;
      if (change?.kind === "remove") void removeBoardCard(change.sessionId).catch(() => undefined);
    };
    window.addEventListener(SESSION_LIST_EVENT, onListChange);
    return () => {
      window.removeEventListener(SESSION_LIST_EVENT, onListChange);
      setBoardCards(null);
      registerFocusBoard(null);
      const { reportRunEnd, userStoppedTurn, forgetUserStop } = featureServices();
      if (reportRunEnd || userStoppedTurn || forgetUserStop) provideFeatureServices({ reportRunEnd: undefined, userStoppedTurn: undefined, forgetUserStop: undefined });
    };
  }, [root]);
}

/** The Session Manager over the workspace while its view is shown. */
export function WorkspaceSessionManager({ root, kept, onClose, paneTabs }: { root: WindowActions; kept: boolean; onClose(): void; paneTabs?: ReactNode }) {
  const board = useSyncExternalStore(subscribeBoard, boardSnapshot);
  const cwd = useWorkspace(root.store, (s) => s.projectCwd);
  const recents = useMemo(() => readProjectLists(null).all.map((p) => p.path), []);
  // One set of Todo operations for the window's life: a started Todo is remembered.
  const todos = useMemo(() => createWindowTodos(root), [root]);
  useEffect(() => {
    if (navigator.webdriver === true) void import("../../sessionManager/testing/automation").then((m) => m.exposeTodosToAutomation(todos));
  }, [todos]);
  const [dialog, setDialog] = useState<DraftDialogState | null>(null);
  // The Task Manager's "Start Work": a draft of a session on the task, in its project or else the window's.
  useEffect(() => {
    draftOpener = (task) => setDialog({ id: crypto.randomUUID(), launch: { ...blankLaunch(task.projectCwd || root.store.get().projectCwd), prompt: taskInsertionText(task) }, editing: false, task, title: `Work on “${task.title}”` });
    return () => void (draftOpener = null);
  }, [root]);
  useEffect(() => {
    const compose = (value: unknown) => {
      const launch = checkQuickLaunch(value);
      if (launch) setDialog({ id: crypto.randomUUID(), launch, editing: false });
    };
    // An answer's "Add Draft to Sessions" and the window event both open the dialog with a new Todo.
    registerSessionManagerComposer(compose);
    const onCompose = (e: Event) => compose((e as CustomEvent).detail);
    window.addEventListener(COMPOSE_EVENT, onCompose);
    return () => {
      registerSessionManagerComposer(null);
      window.removeEventListener(COMPOSE_EVENT, onCompose);
    };
  }, []);
  // The conversation opened beside the board: the workspace tab that holds it is lent to the pane's host element.
  const [paneSessionId, setPaneSessionId] = useState<string | null>(null);
  const [paneHost, setPaneHost] = useState<HTMLElement | null>(null);
  const activeTabId = useWorkspace(root.store, (s) => s.activeTabId);
  const shownSessionId = useWorkspace(root.store, (s) => s.tabs.find((t) => t.id === s.activeTabId)?.focusedId ?? null);
  // Only while the board shows: behind another inset tab the workspace has its tab back.
  const boardShown = useSessionManagerShown();
  useLayoutEffect(() => {
    if (!boardShown || !paneHost || !paneSessionId || !activeTabId) return;
    return lendTab(activeTabId, paneHost);
  }, [boardShown, paneHost, paneSessionId, activeTabId]);
  const options = (d: DraftDialogState) => ({ ...(d.editing ? { edit: true } : {}), ...(d.revision ? { expectedRevision: d.revision } : {}) });
  return (
    <>
    {dialog && (
      <DraftDialog
        launch={dialog.launch}
        editing={dialog.editing}
        title={dialog.title}
        onClose={() => setDialog(null)}
        onSave={async (launch) => void (await todos.write(dialog.id, launch, options(dialog)))}
        onStart={async (launch, reveal) => {
          await todos.write(dialog.id, { ...launch, draft: true, reveal: false }, options(dialog));
          await todos.start(dialog.id);
          const task = dialog.task;
          if (task && (task.status === "todo" || task.status === "blocked")) {
            await updateTask(task.id, { status: "in_progress" }).catch((e) => console.warn("Could not move the task to Progress:", e));
          }
          if (reveal && (await root.sessions.loadSession(dialog.id))) {
            onClose();
            await root.sessions.openSession(dialog.id);
          }
        }}
        editor={(props) => <QuickComposer {...props} />}
      />
    )}
    <SessionManagerSurface
      kept={kept}
      board={{
        cards: board.cards,
        cwd,
        recents,
        loading: !board.ready && !board.error,
        error: board.error,
        remoteControlSessionIds: remoteControlSessionIds(),
        onReload: reloadBoard,
        onHide: (cards) => hideBoardCards(cards),
        onClose,
        // The pane follows its tab strip: the card of the shown tab's conversation keeps the highlight.
        activeSessionId: paneSessionId && shownSessionId,
        paneTabs,
        onWorkspaceHost: setPaneHost,
        onPaneVisible: (visible) => {
          if (!visible) setPaneSessionId(null);
        },
        onAddTodo: (projectCwd) => setDialog({ id: crypto.randomUUID(), launch: blankLaunch(projectCwd || cwd), editing: false }),
        onEditTodo: async (card) => {
          const { id, revision, title: _title, ...launch } = await todos.read(card.sessionId);
          setDialog({ id, launch: launch as QuickLaunch, editing: true, revision });
        },
        onStartTodo: async (card) => void (await todos.start(card.sessionId)),
        onDeleteTodo: async (card) => void (await todos.delete(card.sessionId)),
        async onOpenSession(sessionId, alternate) {
          const s = await root.sessions.loadSession(sessionId);
          if (!s) {
            await removeBoardCard(sessionId);
            return false;
          }
          // Shown in the workspace behind the board (in a new tab for the alternate open), its tab in the pane.
          await root.sessions.openSession(sessionId, { keepSurfaces: true, ...(alternate ? { newTab: true } : {}) });
          setPaneSessionId(sessionId);
          return true;
        },
      }}
    />
    </>
  );
}

const COMPOSE_EVENT = "orvex.sessionManager.compose";

let draftOpener: ((task: TaskRecord) => void) | null = null;

/** Opens the draft dialog for a session that works on the task; false when no board is mounted. */
export function openWorkOnTask(task: TaskRecord): boolean {
  if (!draftOpener) return false;
  draftOpener(task);
  return true;
}

interface DraftDialogState {
  id: string;
  launch: QuickLaunch;
  editing: boolean;
  revision?: string;
  title?: string;
  /** The task a "Start Work" draft came from. */
  task?: TaskRecord;
}

/** A new Todo's launch: an empty prompt in the project, the default agent, supervised, not shown. */
function blankLaunch(cwd: string): QuickLaunch {
  const defaults = newSession({ cwd });
  return { prompt: "", cwd, harness: defaults.harness, ...(defaults.model ? { model: defaults.model } : {}), ...(defaults.modelSettings ? { modelSettings: defaults.modelSettings as Record<string, string> } : {}), runtimeMode: "supervised", reveal: false };
}
