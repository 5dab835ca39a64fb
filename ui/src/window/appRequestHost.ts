// The window's app request host: it listens for "orvex-control-request",
// answers through `control_reply`, and lends each app request the services
// of this window bound to the calling session. Orvos hear once, through their
// queue, when the sessions they started have stopped.

import { useEffect } from "react";
import { invoke, listen } from "../bridge/core";
import { harnessAvailable, modelsFor } from "../harness/modelRegistry";
import { showDialog } from "../lib/dialog";
import { homeDirectoryOrNull, pathKey } from "../lib/paths";
import { normalizeModelSettings, resolveModel } from "../models";
import { listNotes, getNote, saveNote as storeNote } from "../notes";
import { deleteTask, getTask, listTasks, saveTask, updateTask } from "../tasks";
import { getArtifact, listArtifacts, saveArtifact, withArtifactCard } from "../artifacts";
import { listProjectSessions, loadOrvoPage, type SessionSummary } from "../sessionStore";
import { revokingAppAccess, saveDraft, windowTurnDriver } from "../turns";
import { createWorktree, isSelecting, listWorktrees } from "../worktrees";
import { createSessionTab, leafIds, newSession, splitLeaf, type Session, type WorkspaceStore } from "../workspace";
import { readFolders, writeFolders } from "../sidebar";
import { callerSheet, coreWhiteboardFiles, onLiveWhiteboard, openWhiteboard, readWhiteboardFromDisk, sheetChatStore, whiteboardHandler, type DrawRequest } from "../whiteboard";
import {
  agentFiles,
  findOrvo,
  findOrvoBySession,
  habitRunOrvo,
  isHabitRun,
  isOrvoSession,
  loadHabits,
  readAgentFile,
  recordHabitRunStartedSession,
  recordOrvoStartedSession,
  runningHabits,
  updateHabits,
  writeAgentFile,
} from "../orvos";
import { clickupAgentService } from "../clickup";
import { removalOrchestration } from "./removal";
import { CompletionMonitor, NO_RUN, createControlRouter, createSessionServices, pagedTurnExcerpts, runAppAction, turnExcerpts, withoutSessionResults, type AppServices, type ControlRequest, type LaunchHost, type LaunchOptions, type Placement, type SessionManagerService } from "../appRequests";
import { type RootBase } from "./featureWiring";
import { activityReader, askChatList } from "../activity";
import { createAppSessionManager } from "./todoHost";
import { loadSession, writeSession } from "./services";
import type { SessionActionsApi } from "../workspace";

const DRAW_LATE = "The Whiteboard didn't open in time, so nothing was drawn. Try again.";
const READ_LATE = "The Whiteboard didn't open in time, so the sheet couldn't be read. Try again.";

const lastTurnAnchor = (s: Session): string | undefined => {
  for (let i = s.blocks.length - 1; i >= 0; i--) if (s.blocks[i].role === "user" && !s.blocks[i].draft) return s.blocks[i].id;
  return undefined;
};

const turnsOf = (s: Session | undefined) => (s ? s.blocks.filter((b) => b.role === "user" && !b.draft).length : 0);

export interface AppRequestWindow {
  store: WorkspaceStore;
  sessions: SessionActionsApi;
  sessionManager?: SessionManagerService;
}

/**
 * The window's side of a session launch: the one path by which app actions
 * and the quick composer's launches create, place and start sessions.
 */
export function createWindowLaunchHost(win: AppRequestWindow, available: (s: Session) => boolean): LaunchHost {
  const { store } = win;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const update = (id: string, change: (s: Session) => Session) => store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === id ? change(s) : s)) }));
  const save = async (id: string) => {
    const s = live(id);
    if (s) await writeSession(s);
  };
  return {
    async find(id) {
      const here = live(id);
      if (here) return here;
      const stored = await loadSession(id);
      if (!stored) return undefined;
      store.set((st) => (st.sessions.some((x) => x.id === id) ? null : { sessions: [...st.sessions, { ...stored, heldInWindow: true }] }));
      return live(id);
    },
    create(launch: LaunchOptions, id: string) {
      const model = resolveModel(launch.harness, launch.model);
      const session: Session = {
        ...newSession({ id, harness: launch.harness, cwd: launch.cwd, model: model.id || launch.model, runtimeMode: launch.runtimeMode as Session["runtimeMode"] }),
        modelSettings: normalizeModelSettings(model, launch.modelSettings),
        heldInWindow: true,
        ...(launch.sidebarHidden ? { sidebarHidden: true } : {}),
        ...(launch.worktreeCwd ? { worktreeCwd: launch.worktreeCwd } : {}),
        ...(launch.workspaceMode === "worktree" ? { worktreeChoice: { mode: "worktree", base: launch.worktreeBase ?? null } } : {}),
      };
      store.set((st) => (st.sessions.some((s) => s.id === id) ? null : { sessions: [...st.sessions, session] }));
      return live(id) ?? session;
    },
    place(sessionId, cwd, placement: Placement | undefined, appendTab) {
      if (placement) {
        const beside = live(placement.besideSessionId);
        const tab = store.get().tabs.find((t) => leafIds(t.layout).includes(placement.besideSessionId));
        if (!beside || pathKey(beside.cwd) !== pathKey(cwd) || !tab) throw new Error("The target session must be open in this project");
        const next = { ...tab, layout: splitLeaf(tab.layout, placement.besideSessionId, placement.direction, sessionId) };
        store.set((st) => ({ tabs: st.tabs.map((t) => (t.id === tab.id ? next : t)) }));
        return true;
      }
      if (appendTab) {
        store.set((st) => ({ tabs: [...st.tabs, createSessionTab(sessionId)] }));
        return true;
      }
      return false;
    },
    update,
    saveDraft: (id, text, appRequestId, attachments) => saveDraft(id, text, attachments ?? [], appRequestId),
    submit: (id, text, appRequestId, onSettled, attachments, intent) =>
      windowTurnDriver()?.submitTurn(id, text, attachments ?? [], {
        ...(appRequestId ? { appRequestId } : {}),
        ...(onSettled ? { onSettled } : {}),
        ...(intent === "plan" || intent === "orchestrate" ? { intent } : {}),
      }) ?? false,
    available,
    changing: (id) => win.sessions.isRemoving(id) || isSelecting(id),
    stop: async (id) => {
      await windowTurnDriver()?.stopTurn(id);
    },
    remove: (id, mode) => win.sessions.removeSession(id, mode, true, "cli"),
    save,
  };
}

/** The window's app request handling; the returned function stops it. */
export function startAppRequests(win: AppRequestWindow): () => void {
  const { store } = win;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const update = (id: string, change: (s: Session) => Session) => store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === id ? change(s) : s)) }));
  const save = async (id: string) => {
    const s = live(id);
    if (s) await writeSession(s);
  };

  const monitor = new CompletionMonitor(async (orvoId, _notice, rebuild) => {
    const orvo = findOrvo(orvoId);
    const target = orvo?.sessionId;
    if (!target) return;
    const notice = rebuild();
    if (!notice) return;
    const s = live(target) ?? (await win.sessions.loadSession(target)) ?? undefined;
    if (!s) return;
    update(target, (x) => {
      const queue = (x.queuedMessages ?? []) as { id: string }[];
      if (queue.some((m) => m.id === notice.id) || x.blocks.some((b) => b.id === notice.id || b.appRequestId === notice.id)) return x;
      return { ...x, queuedMessages: [...(x.queuedMessages ?? []), notice] as Session["queuedMessages"], queueStatus: x.queueStatus === "paused" ? "paused" : "active" };
    });
    windowTurnDriver()?.drainQueue(target);
  });
  // An orvo turn is over once its session is idle or a newer turn began.
  const unwatch = store.subscribe(() =>
    monitor.closeInactive((origin) => {
      const s = live(findOrvo(origin.orvoId)?.sessionId ?? "");
      return !!s && !!s.busy && turnsOf(s) === origin.turn;
    }),
  );

  const isWorker = (s: Session) => typeof s.orchestrationLeadId === "string" && s.orchestrationLeadId !== "";

  function servicesFor(caller: Session): AppServices {
    const orvoEntry = findOrvoBySession(caller.id) ?? (isHabitRun(caller.id) ? findOrvo(habitRunOrvo(caller.id) ?? "") : undefined);
    const inScope = (cwd: string) => (orvoEntry ? orvoEntry.projects.some((p) => pathKey(p) === pathKey(cwd)) : pathKey(cwd) === pathKey(caller.cwd));
    const launchHost = createWindowLaunchHost(win, (s) => !isWorker(s) && inScope(s.cwd));
    const sessionServices = createSessionServices(
      launchHost,
      {
        caller,
        origin: isOrvoSession(caller.id) && orvoEntry ? { orvoId: orvoEntry.id, turn: turnsOf(caller) } : undefined,
        monitor,
        callerIsOrvo: isOrvoSession(caller.id),
        isOrvoOrHabit: (id) => isOrvoSession(id) || isHabitRun(id),
        recordLaunch(record) {
          if (isHabitRun(caller.id)) recordHabitRunStartedSession(caller.id, record);
          else if (isOrvoSession(caller.id)) {
            const anchor = lastTurnAnchor(live(caller.id) ?? caller);
            if (anchor) update(caller.id, (s) => recordOrvoStartedSession(s, anchor, record));
          }
        },
        dismiss(sessionId) {
          if (!orvoEntry || !isOrvoSession(caller.id)) return;
          monitor.dismissSession(orvoEntry.id, sessionId);
          update(caller.id, (s) => (s.queuedMessages?.length ? { ...s, queuedMessages: withoutSessionResults(s.queuedMessages as never[], sessionId) } : s));
        },
      },
      live,
    );
    return {
      ...sessionServices,
      ...(win.sessionManager ? { sessionManager: win.sessionManager } : {}),
      async sessions(project) {
        const stored: SessionSummary[] = await listProjectSessions(project).catch(() => []);
        const out = stored
          .filter((s) => !s.orchestrationLeadId)
          .map((s) => ({ id: s.id, title: s.title ?? "", harness: s.harness as string, model: s.model ?? "", busy: false, hasDraft: s.draft === true, archived: s.archived === true }));
        for (const s of store.get().sessions) {
          if (pathKey(s.cwd) !== pathKey(project) || isWorker(s) || isHabitRun(s.id)) continue;
          const entry = { id: s.id, title: s.title, harness: s.harness, model: s.model ?? "", busy: !!s.busy, hasDraft: s.blocks.some((b) => b.role === "user" && b.draft === true) };
          const at = out.findIndex((x) => x.id === s.id);
          if (at >= 0) out[at] = { ...out[at], ...entry };
          else out.push({ ...entry, archived: false });
        }
        return out;
      },
      async session(id) {
        const s = live(id) ?? (await loadSession(id)) ?? null;
        return s && !isWorker(s) && inScope(s.cwd) ? s : null;
      },
      async readConversation(session, options) {
        if (!isOrvoSession(session.id)) return turnExcerpts(session, options);
        const cursor = (session.orvoTranscript as { before?: number | null } | undefined)?.before ?? null;
        return pagedTurnExcerpts(session, options, cursor, async (c) => {
          const page = await loadOrvoPage(session.id, c);
          return { blocks: page.blocks, before: (page.before as number | null | undefined) ?? null };
        });
      },
      isOrvo: isOrvoSession,
      isHabitRun,
      isActivityAsk: (id) => askChatList.has(id),
      whiteboardSheetOf: (id) => sheetChatStore.sheetOf(id) ?? undefined,
      orvoOf: () =>
        orvoEntry && {
          id: orvoEntry.id,
          projects: orvoEntry.projects,
          showStartedSessionsInSidebar: orvoEntry.showStartedSessionsInSidebar,
          ...(orvoEntry.useSidebarFolders ? { folder: { name: orvoEntry.name || "Orvo", color: orvoEntry.color } } : {}),
        },
      home: homeDirectoryOrNull() ?? undefined,
      models: {
        list: () => null,
        harnessAvailable,
        modelsOf: (h) => modelsFor(h),
        isRemote: (cwd) => cwd.startsWith("remote://"),
      },
      allowFullAccess: (project) =>
        showDialog({
          title: "Full access",
          message: `${caller.title || "This session"} wants to start a session with Full access in ${project.replace(/\/+$/, "").split("/").pop() || project}.`,
          kind: "warning",
          confirmLabel: "Allow",
          cancelLabel: "Deny",
        }),
      activity: activityReader,
      whiteboard: {
        draw: (request) => onLiveWhiteboard(openWhiteboard, (h) => h.draw({ ...(request as unknown as DrawRequest), sheetId: callerSheet(caller.id, request.sheetId as string | undefined, "draw") }), DRAW_LATE),
        read: (request) => (whiteboardHandler() ? onLiveWhiteboard(openWhiteboard, (h) => h.read(request), READ_LATE) : readWhiteboardFromDisk(coreWhiteboardFiles, request)),
        readFromDisk: (sheetId) => readWhiteboardFromDisk(coreWhiteboardFiles, sheetId ? { sheetId } : {}),
      },
      clickup: clickupAgentService,
      worktrees: async (project) => (await listWorktrees(project)).worktrees,
      createWorktree: (project, branch, base, existing) => createWorktree(project, branch, base, existing),
      folders: {
        read: (project) => readFolders(project),
        write: (project, folders) => writeFolders(project, folders.map((f) => ({ ...f, collapsed: f.collapsed ?? false }))),
      },
      tasks: listTasks,
      task: getTask,
      saveTask,
      updateTask,
      deleteTask,
      notes: listNotes,
      note: getNote,
      saveNote: storeNote,
      artifacts: listArtifacts,
      artifact: getArtifact,
      saveArtifact,
      async postArtifact(sessionId, card) {
        const s = live(sessionId);
        const anchor = s && lastTurnAnchor(s);
        if (!s || !anchor) throw new Error("The artifact's conversation turn is no longer available");
        update(sessionId, (x) => withArtifactCard(x, anchor, card));
        if (!isHabitRun(sessionId)) await save(sessionId);
      },
      habits: {
        load: loadHabits,
        update: updateHabits,
        running: (_orvo, habitId) => runningHabits().get(habitId),
      },
      agentFiles,
      readAgentFile,
      writeAgentFile: (orvo, path, text, hash) => writeAgentFile(orvo, path, text, hash),
    };
  }

  const router = createControlRouter({
    session: live,
    isOrvo: isOrvoSession,
    // Activity Ask chats and Whiteboard sheet chats: every turn of theirs runs with app access.
    appChat: (id) => askChatList.has(id) || !!sheetChatStore.sheetOf(id),
    revoking: revokingAppAccess,
    run: (s, requestId, action, input) => runAppAction(s, requestId, action, input, servicesFor(s)),
    reply: (id, response) => invoke("control_reply", { id, response }),
    control: () => {
      const port = removalOrchestration();
      return {
        handle: (sessionId, requestId, action, input) => (port.handleControl ? port.handleControl(sessionId, requestId, action, input) : Promise.reject(new Error(NO_RUN))),
        leadsRun: (id) => port.forSession(id)?.leadId === id,
      };
    },
  });
  const unlisten = listen<ControlRequest>("orvex-control-request", (p) => void router.handle(p));
  return () => {
    unwatch();
    unlisten();
  };
}

/** Handles this window's app requests while the root is mounted. */
export function useWindowAppRequests(root: RootBase): void {
  useEffect(() => startAppRequests({ store: root.store, sessions: root.sessions, sessionManager: createAppSessionManager(root) }), [root.store, root.sessions]);
}
