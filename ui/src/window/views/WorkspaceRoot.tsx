// The single top-level view of a workspace window: it owns the window's
// state, keeps it persistent, reacts to the window's life cycle and draws the
// title bar and every tab's pane grid.

import { type FocusEvent, useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { listen } from "../../bridge/core";
import { call } from "../../lib/bridgeCall";
import { countSavedConversations } from "../projectData";
import { askDeleteProject } from "./DeleteProjectDialog";
import { isProjectFolder, isScratchFolder, pathKey, projectName } from "../../lib/paths";
import { prefs } from "../../lib/preferences";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { isQuitting, registerQuitView } from "../../shell";
import { useDiffStats } from "../../git";
import { listProjectSessions, wasReadFromStore } from "../../sessionStore";
import { activeRunKey, SidebarFrame, workingAgentCards, type SidebarDeps, type SidebarSession, type SidebarTabId } from "../../sidebar";
import { ShareResultToast } from "../../toasts";
import { ShareButton, SharePanel } from "../../share";
import { BrowserPanelSurface, BrowserSurface, getBrowserState, LinkActions, subscribeBrowser } from "../../browser";
import { watchBrowserPaneRequests, watchShowBrowser } from "../../terminal";
import { busyIds, needsApproval, useUnseenCompletions } from "../../tracking";
import { ReleaseNotesDialog, UpdateNoticePanel } from "../../updates";
import { setRemoteControlWanted } from "../../harness/client";
import { createFeatureWiring } from "../featureWiring";
import { signInNeeded } from "../../chat";
import { createOrvoView } from "../orvoView";
import { asideBridgeOps, useWindowAsideLink } from "../asideHost";
import { useWindowAppRequests } from "../appRequestHost";
import { mobileBridgeDeps } from "../mobileHost";
import { MobileBridge } from "../../mobile";
import { useWindowOrchestration } from "../orchestrationHost";
import { useQuickLaunchDelivery } from "../quickLaunchHost";
import { OrvoViews } from "./OrvoViews";
import { OrvoRailList, useOrvoTitle } from "../../orvos";
import { requestProjectNotificationSettings } from "../../notifications";
import { SettingsSidebar, SettingsSurface, useSettingsOpen } from "./SettingsSurface";
import { createWorkspaceActions } from "../actions";
import { setKnownProjectsSource } from "../../files";
import { useGitFolder } from "../../worktrees";
import { allKnownProjects, CompactProjectRail, CurrentProjectSwitcher, groupFolders, isLocalProject, lastProject, neighbourProject, ProjectMenuDialogs, ProjectRail, ProjectStrip, RailTooltips, readProjectLists, touchProject } from "../../projects";
import { createProjectActions, defaultProjectHooks } from "../projectActions";
import { updateReturnMemory } from "../../workspace";
import { bindRootActions, createSessionListRequest, RootActionsContext } from "../../workspace";
import { WindowActionsContext, type WindowActions } from "../windowActions";
import { createSessionActions, defaultSessionHooks } from "../sessionActions";
import { SESSION_LIST_EVENT, sessionOpeningBehavior, type SessionListChange } from "../../workspace";
import { createViewStore, useViews } from "../../workspace";
import { useKeyDispatch, WorkspaceMenuBar, WorkspacePalette } from "./keyWiring";
import { IDLE_PRELOADS, WorkspaceFileSearch, WorkspaceSearch } from "./lazyViews";
import { WhiteboardSurface } from "../../whiteboard";
import { openSessionOverview } from "../../overview";
import { InboxSidebarPanel, useInboxUnseen } from "../../inbox";
import { WindowInbox } from "./inboxWiring";
import { WorkspaceAutomations } from "./automationsWiring";
import { useShownSheetChats, useWhiteboardChats, useWhiteboardUnseen } from "./whiteboardChats";
import { useActivityWiring, WindowActivity } from "./activityWiring";
import { useSessionBoardWiring, WorkspaceSessionManager } from "./sessionBoardWiring";
import { usePlanningWiring, WorkspacePlanning } from "./planningWiring";
import { useWindowReminders, WindowDueReminders } from "./reminderWiring";
import { publishViewMarks, ViewsList } from "./viewsList";
import { useTabSwitchMeasure } from "../../perf";
import { useModeStore, WorkspaceModes } from "./modeViews";
import { useModes } from "../modes";
import { preloadWhenIdle, ViewErrorBoundary } from "../../lib/lazyView";
import { ErrorBoundary } from "../../lib/ErrorBoundary";
import { AgentToolCheckOnStart } from "./AgentToolCheckOnStart";
import {
  closeWindowWithRunningChats,
  destroyWindow,
  flushLive,
  hideWindow,
  liveHasRunningChat,
  liveRunningCount,
  ownsStoredWorkspace,
  persistLive,
  registerLiveWorkspace,
  runningChats,
  stopWindowProcesses,
  writeWindowInFlight,
  type BootData,
} from "../boot";
import { createSessionTab, decideTabClose, leafIds, tabProjectFolder, tabsOfProject, tabWorkingFolder, type WorkspaceTab } from "../../workspace";
import { createInFlightWriter, createSessionPersistence, createSnapshotAutosave } from "../persistence";
import { defaultCwd, ignore, isPersistable, persistedKey, repairOpenedSession, writeSession, writeSnapshot } from "../services";
import { setArtifactOpener, setOrvoDetailsTab } from "../../orvos";
import { ARTIFACT_DELETED_EVENT, closeArtifactReader, openArtifactReader, withoutArtifactCard } from "../../artifacts";
import { orvoSessionsTab } from "./OrvoSessionsTab";
import { orvoDocumentsTab } from "./OrvoDocumentsTab";
import { newSession, type Session } from "../../workspace";
import { buildWorkspaceSnapshot, keepsStoredTab, serializeWorkspaceSnapshot } from "../../workspace";
import { bindSessionHost, sessionHostOf } from "../../workspace";
import { createWorkspaceStore, useWorkspace, type WorkspaceState, type WorkspaceStore } from "../../workspace";
import { buildTitleTab, tabTitleName, titleTabsKeeping, windowTitle, type TitleTab } from "../../workspace";
import { DockArea } from "./DockArea";
import { sidebarSessionActions } from "./sidebarSeam";
import { setSessionSidebarOpen, useChatLists, useFinishedRuns, useInsetLayout, useSidebarOpen } from "./sidebarHooks";
import { rightPanel, rightPanelOffered, useRightPanel } from "../../workspace";
import { RightPanel } from "./RightPanel";
import { useNarrowWindowColumns } from "../narrowColumns";
import { useInsetStrip } from "./insetStrip";
import { createViewActions, shownViewsKey, subscribeShownViews, newTabViews } from "../../workspace";
import { PaneGrid } from "./PaneGrid";
import { projectPanelView, registeredHistoryPanel, registeredSidePanel, registeredWindowOverlays } from "../../workspace";
import { InsetProjectHeader } from "./InsetProjectHeader";
import { LendableTabBody } from "./tabLending";
import { TitleBar, WorkspaceTabStrip } from "./TitleBar";
import { OPEN_PROVIDER_SETTINGS_EVENT, providerAccounts } from "../../usage";
import { OPEN_MCP_SETTINGS_EVENT } from "../../mcp";
import { CloudTaskHost } from "../../cloudTasks";
import { accountMoves, reattachInteractiveChats } from "../../turns";
import { AccountSwitchHost, CloudSessionsRail, ResumeSessionHost, selectCloudProvider, useCloudProviderPanel } from "../../conversations";
import { ToolUpdatesToast } from "../../providers";
import { OPEN_CONNECTIONS_EVENT, RemoteProjectDialogHost, useRemoteSidebar, withHostSessions } from "../../remote";
import { AttentionToasts } from "./AttentionToasts";
import { TitleBarBell, useNotificationsWiring } from "./notificationsWiring";
import { SaveToPromptsDialog } from "../../prompts";
import { WorkspaceClickup } from "./clickupWiring";

export interface WorkspaceRootProps {
  boot: BootData;
  installedUpdate?: string | null;
}

/** The folders a first window starts in when nothing was stored. */
function initialState(boot: BootData, firstProject: string | null): WorkspaceState {
  const base = {
    dirtyFileIds: new Set<string>(),
    problemCounts: new Map<string, number>(),
    returnMemory: new Map<string, string>(),
    composerFocusToken: 0,
    dockFocused: false,
    fromTransfer: false,
  };
  const t = boot.windowTransfer;
  if (t && t.tabs.length) {
    return {
      ...base,
      projectCwd: t.projectCwd,
      sessions: t.sessions,
      tabs: t.tabs,
      activeTabId: t.activeTabId,
      docks: t.projectTerminals,
      dirtyFileIds: new Set(t.dirtyFileIds),
      visits: { back: [], forward: [], current: t.activeTabId },
      fromTransfer: true,
    };
  }
  const r = boot.resumed;
  if (r) {
    return {
      ...base,
      projectCwd: r.projectCwd,
      sessions: r.sessions,
      tabs: r.tabs,
      activeTabId: r.activeTabId,
      docks: r.projectTerminals,
      lastDockSide: r.lastDockSide,
      returnMemory: r.projectReturnMemory,
      visits: { back: [], forward: [], current: r.activeTabId },
    };
  }
  const session = newSession({ cwd: firstProject ?? "~" });
  const tab = createSessionTab(session.id);
  return { ...base, projectCwd: firstProject ?? "~", sessions: [session], tabs: [tab], activeTabId: tab.id, docks: [], visits: { back: [], forward: [], current: tab.id } };
}

/** The stored layout's keep-tab test over the window's current sessions. */
function keepTabFor(store: WorkspaceStore) {
  return (tab: WorkspaceTab): boolean => keepsStoredTab(tab, store.get().sessions);
}

function activeTabOf(s: WorkspaceState): WorkspaceTab | undefined {
  return s.tabs.find((t) => t.id === s.activeTabId) ?? tabsOfProject(s.tabs, s.sessions, s.projectCwd)[0] ?? s.tabs[0];
}

// The host's list is read again after a delete; nothing of this window holds the deleted session.
const ignoreRemoteDelete = () => undefined;
const sidebarDeps: SidebarDeps = { listSessions: listProjectSessions as SidebarDeps["listSessions"] };

/** The session actions announce list changes as window events; the sidebar follows them. */
function subscribeListChanges(listener: (change: SessionListChange) => void): () => void {
  const handler = (e: Event) => listener((e as CustomEvent<SessionListChange>).detail);
  window.addEventListener(SESSION_LIST_EVENT, handler);
  return () => window.removeEventListener(SESSION_LIST_EVENT, handler);
}

// Every Claude and Codex account whose cloud tasks the window lists.
const cloudAccounts = () =>
  (["claude", "codex"] as const).flatMap((provider) => providerAccounts(provider).map((a) => ({ provider, accountId: a.id })));

export function WorkspaceRoot({ boot, installedUpdate = null }: WorkspaceRootProps) {
  const store = useMemo(() => createWorkspaceStore(initialState(boot, lastProject())), [boot]);
  const views = useMemo(() => createViewStore(), []);
  // The orvo view is made after the actions it builds on; they reach it through this.
  const orvoCloser = useMemo(() => ({ close: () => {} }), []);
  const actions = useMemo(() => createWorkspaceActions(store, { closeSurfaces: views.closeSurfaces, closeOrvoView: () => orvoCloser.close() }), [store, views, orvoCloser]);
  const root = useMemo<WindowActions>(() => {
    const sessionActions = createSessionActions(store, actions, { ...defaultSessionHooks, closeSurfaces: views.closeSurfaces });
    const projectActions = createProjectActions(store, actions, sessionActions, { ...defaultProjectHooks, closeSurfaces: views.closeSurfaces });
    const base = { store, tabs: actions, sessions: sessionActions, projects: projectActions, views, sessionList: createSessionListRequest() };
    return { ...base, features: createFeatureWiring(base) };
  }, [store, actions, views]);
  const features = root.features!;
  const openNotified = useCallback((id: string) => void root.sessions.openSession(id), [root]);
  const notifications = useNotificationsWiring({ store, openSession: openNotified });
  const orvoView = useMemo(() => {
    const view = createOrvoView(store, views, {
      sessions: root.sessions,
      notifyTurnFinished: notifications.notifyTurnFinished,
      askComposer: () => store.set((s) => ({ composerFocusToken: s.composerFocusToken + 1 })),
    });
    orvoCloser.close = view.close;
    return view;
  }, [store, views, root, orvoCloser, notifications]);
  // Chats from the Aside side panel are answered by this window's sessions.
  const asideOps = useMemo(() => asideBridgeOps(store), [store]);
  useWindowAsideLink(asideOps);
  // Agents' app and control requests are carried out by this window.
  useWindowAppRequests(root);
  // Phones reach this window's conversations, projects and sessions.
  const mobileDeps = useMemo(() => mobileBridgeDeps(root), [root]);
  useWindowOrchestration(root);
  useQuickLaunchDelivery(root);
  const orvoShown = useViews(views, (v) => v.orvo !== null);
  const releaseNotes = useSyncExternalStore(features.subscribe, () => features.get().releaseNotesVersion);
  const settingsOpen = useSettingsOpen(views);
  const [settingsHeader, setSettingsHeader] = useState<HTMLElement | null>(null);
  // Claude sessions new to the window are registered with the remote-control registry.
  useEffect(() => {
    let last = store.get().sessions;
    features.registerRemoteControl(setRemoteControlWanted);
    return store.subscribe(() => {
      if (store.get().sessions === last) return;
      last = store.get().sessions;
      features.registerRemoteControl(setRemoteControlWanted);
    });
  }, [store, features]);
  // The sign-in prompt follows the focused session.
  useEffect(() => {
    const follow = () => features.followSignIn((s) => signInNeeded(s.blocks, s.harness));
    follow();
    return store.subscribe(follow);
  }, [store, features]);
  const [railOpen, setRailOpenState] = useState(() => prefs.projectRailOpen.load());
  const railMode = useMemo(() => prefs.collapsedProjectRailMode.load(), []);
  const setRailOpen = (open: boolean) => {
    prefs.projectRailOpen.save(open);
    setRailOpenState(open);
  };
  const tabs = useWorkspace(store, (s) => s.tabs);
  const sessions = useWorkspace(store, (s) => s.sessions);
  const activeTabId = useWorkspace(store, (s) => activeTabOf(s)?.id ?? "");
  useTabSwitchMeasure(activeTabId);
  const dirty = useWorkspace(store, (s) => s.dirtyFileIds);
  const token = useWorkspace(store, (s) => s.composerFocusToken);
  const dockFocused = useWorkspace(store, (s) => s.dockFocused);

  // ---- persistence -------------------------------------------------------------
  useEffect(() => {
    const writes = ownsStoredWorkspace() && !store.get().fromTransfer;
    const keepTab = keepTabFor(store);
    const autosave = createSnapshotAutosave((text) => writeSnapshot(JSON.parse(text)));
    const sessionsWriter = createSessionPersistence({ write: writeSession, key: persistedKey, persistable: isPersistable, stored: wasReadFromStore });
    const inFlight = createInFlightWriter((list) => writeWindowInFlight(list, new Set(store.get().sessions.map((s) => s.id))));
    let last: WorkspaceState | null = null;
    const onChange = () => {
      const s = store.get();
      if (last && last.sessions !== s.sessions) {
        sessionsWriter.observe(s.sessions, new Set(s.tabs.flatMap((t) => leafIds(t.layout))));
      }
      if (!last || last.sessions !== s.sessions || last.tabs !== s.tabs) inFlight.update(runningChats(s.sessions, s.tabs));
      if (
        writes &&
        (!last || last.tabs !== s.tabs || last.sessions !== s.sessions || last.activeTabId !== s.activeTabId || last.projectCwd !== s.projectCwd || last.docks !== s.docks || last.lastDockSide !== s.lastDockSide)
      ) {
        autosave.schedule(serializeWorkspaceSnapshot(buildWorkspaceSnapshot(s.tabs, s.sessions, s.activeTabId, s.projectCwd, s.returnMemory, s.docks, s.lastDockSide, keepTab)));
      }
      last = s;
    };
    sessionsWriter.observe(store.get().sessions, new Set(), true);
    onChange();
    const off = store.subscribe(onChange);
    const unregisterLive = registerLiveWorkspace({
      sessions: () => store.get().sessions,
      tabs: () => store.get().tabs,
      activeTabId: () => store.get().activeTabId,
      projectCwd: () => store.get().projectCwd,
      docks: () => store.get().docks,
      returnMemory: () => store.get().returnMemory,
      lastDockSide: () => store.get().lastDockSide,
      flush: () => sessionsWriter.flush(),
      keepTab,
      writesSnapshot: writes,
    });
    const unregisterQuit = registerQuitView({
      flushSessionWrites: () => flushLive(),
      runningCount: () => liveRunningCount(),
      saveForQuit: () => persistLive("quit").then(() => true),
    });
    return () => {
      off();
      autosave.cancel();
      sessionsWriter.dispose();
      unregisterLive();
      unregisterQuit();
    };
  }, [store]);

  // ---- start-up ------------------------------------------------------------------
  useEffect(
    () => bindSessionHost(sessionHostOf(store, { moveProject: root.projects.moveProject, shownOverTabs: () => views.get().orvo?.sessionId ?? null, sideOverTabs: () => (views.get().orvo ? orvoView.sideSession() : null) })),
    [store, root, views, orvoView],
  );
  // Orvos open over the panes; their sessions never sit in a tab. The view
  // registers the orvo session host that orvo chats and habit runs work through.
  useEffect(() => orvoView.bind(!store.get().fromTransfer), [orvoView, store]);
  useEffect(() => bindRootActions(root), [root]);
  // An orvo's overview lists the sessions it started and shows one as its page, and the documents it wrote.
  useEffect(() => {
    setOrvoDetailsTab("sessions", orvoSessionsTab(root, orvoView));
    setOrvoDetailsTab("documents", orvoDocumentsTab(root));
    return () => {
      setOrvoDetailsTab("sessions", null);
      setOrvoDetailsTab("documents", null);
    };
  }, [root, orvoView]);
  // Artifact cards of orvo chats open in the window's reader; a deleted
  // artifact's cards leave every session (only those that carried one
  // change) and a reader showing it closes.
  useEffect(() => {
    setArtifactOpener(openArtifactReader);
    const off = listen<string>(ARTIFACT_DELETED_EVENT, (id) => {
      if (typeof id !== "string") return;
      sessionHostOf(store).updateSessions((s) => withoutArtifactCard(s, id));
      closeArtifactReader(id);
    });
    return () => {
      off();
      setArtifactOpener(null);
    };
  }, [store]);
  useEffect(() => preloadWhenIdle(IDLE_PRELOADS), []);
  // Files look for a missing file across the known projects and their groups.
  // Other views ask for the Providers page (accounts, CLI checks).
  useEffect(() => {
    const open = (e: Event) => {
      const anchor = (e as CustomEvent<{ anchor?: unknown } | null>).detail?.anchor;
      views.openSettings({ section: "providers", ...(typeof anchor === "string" ? { anchor } : {}) });
    };
    window.addEventListener(OPEN_PROVIDER_SETTINGS_EVENT, open);
    return () => window.removeEventListener(OPEN_PROVIDER_SETTINGS_EVENT, open);
  }, [views]);
  // "Add a machine" and "Manage machines" ask for the Connections section.
  useEffect(() => {
    const open = () => views.openSettings({ section: "connections" });
    window.addEventListener(OPEN_CONNECTIONS_EVENT, open);
    return () => window.removeEventListener(OPEN_CONNECTIONS_EVENT, open);
  }, [views]);
  // The composer's MCP picker asks for the MCP section ("Manage MCP Servers…").
  useEffect(() => {
    const open = () => views.openSettings({ section: "mcp" });
    window.addEventListener(OPEN_MCP_SETTINGS_EVENT, open);
    return () => window.removeEventListener(OPEN_MCP_SETTINGS_EVENT, open);
  }, [views]);
  useEffect(() => {
    setKnownProjectsSource(() => {
      const projects = allKnownProjects();
      return { projects, groups: groupFolders(projects) };
    });
  }, []);
  // The project return memory follows the tabs.
  useEffect(
    () =>
      store.subscribe(() => {
        const s = store.get();
        const memory = updateReturnMemory(s, s.returnMemory);
        if (memory !== s.returnMemory) store.set({ returnMemory: memory });
      }),
    [store],
  );
  useEffect(() => {
    // Sessions resumed from the store get the loader's repairs once they are on screen.
    const resumed = new Set(boot.resumed?.sessions.map((s) => s.id));
    const host = sessionHostOf(store);
    for (const s of store.get().sessions) if (resumed.has(s.id)) ignore(repairOpenedSession(s, (next) => host.updateSession(s.id, next)));
    // A reload leaves the core's interactive Claude chats running: the window takes them back.
    reattachInteractiveChats(store.get().sessions.filter((s) => resumed.has(s.id)));
  }, [store, boot]);
  useEffect(() => {
    if (navigator.webdriver === true) {
      void import("../testing/automation").then((m) => m.exposeWorkspaceToAutomation(store, actions, root));
      void import("../../pickers/testing/automation").then((m) => m.exposePickersToAutomation());
      void import("../../sessionManager/testing/automation").then((m) => m.exposeBoardToAutomation());
      void import("../../turns/testing/automation").then((m) => m.exposeTurnsToAutomation());
      void import("../../migration/testing/automation").then((m) => m.exposeMigrationToAutomation());
    }
  }, [store, actions, root]);
  useEffect(() => {
    ignore(call("set_traffic_lights_visible", { visible: true }));
    if (isProjectFolder(store.get().projectCwd)) return;
    let alive = true;
    void defaultCwd().then((folder) => {
      if (!alive || !folder || !isProjectFolder(folder)) return;
      touchProject(folder);
      store.set((s) => ({
        projectCwd: folder,
        sessions: s.sessions.map((x) => (x.cwd === "~" ? { ...x, cwd: folder } : x)),
      }));
    });
    return () => {
      alive = false;
    };
  }, [store]);

  // ---- window life cycle -------------------------------------------------------
  useEffect(() => {
    const unload = () => {
      if (isQuitting()) return;
      void persistLive("unload", false);
      const s = store.get();
      void stopWindowProcesses(s.sessions, s.tabs, s.docks, true);
    };
    window.addEventListener("pagehide", unload);
    window.addEventListener("beforeunload", unload);
    let offClose: (() => void) | null = null;
    try {
      offClose = listen("orvex://close-requested", () => void onCloseRequested(store));
      ignore(call("plugin:event|listen", { event: "orvex://close-requested" }));
    } catch {
      // A page without the bridge never hears a close request.
    }
    return () => {
      window.removeEventListener("pagehide", unload);
      window.removeEventListener("beforeunload", unload);
      offClose?.();
      ignore(call("plugin:event|unlisten", { event: "orvex://close-requested" }));
    };
  }, [store]);

  // ---- title bar -----------------------------------------------------------------
  const itemsRef = useRef<TitleTab[]>([]);
  const projectCwd = useWorkspace(store, (s) => s.projectCwd);
  const gitCwd = useGitFolder(projectCwd);
  const items = useMemo(() => {
    const active = tabs.find((t) => t.id === activeTabId);
    const activeProject = active ? tabProjectFolder(active, sessions) : null;
    const shown = activeProject
      ? tabs.filter((t) => {
          const folder = tabProjectFolder(t, sessions);
          return t.id === activeTabId || (folder !== null && pathKey(folder) === pathKey(activeProject));
        })
      : tabs.filter((t) => t.id === activeTabId || tabProjectFolder(t, sessions) === null);
    const next = titleTabsKeeping(itemsRef.current, shown.map((t) => buildTitleTab(t, sessions, dirty)));
    itemsRef.current = next;
    return next;
  }, [tabs, sessions, dirty, activeTabId]);
  const SidePanel = registeredSidePanel();
  const HistoryPanel = registeredHistoryPanel();
  const FilesPanel = projectPanelView("files");
  const modes = useModeStore(root);
  const modeOn = useModes(modes, (m) => m.focus || m.zen);
  const focusKeys = useMemo(
    () => ({
      on: () => modes.get().focus,
      newChat: modes.newChatInGrid,
      closeFocused: () => {
        const id = modes.focusedGridChat();
        if (id) modes.removeFromGrid(id);
      },
      toggle: modes.toggleFocusMode,
      toggleZen: () => void modes.toggleZen(),
    }),
    [modes],
  );
  useKeyDispatch(root, views, itemsRef, () => setRailOpen(!prefs.projectRailOpen.load()), focusKeys, orvoView.toggle);

  const projects = root.projects;
  const busyProjects = useMemo(() => new Set(sessions.filter((s) => s.busy && s.cwd !== "~").map((s) => pathKey(s.cwd))), [sessions]);
  const inset = useInsetLayout();
  // An orvo tab (inset layout) puts the orvo's overview toggle and settings in the title bar.
  const orvoTitle = useOrvoTitle(useViews(views, (v) => (inset ? (v.orvo?.orvoId ?? null) : null)));
  const projectMenuActions = {
    onReveal: (path: string) => ignore(call("reveal_path", { path })),
    onArchive: (path: string) => void projects.removeProject(path, false),
    onDelete: (path: string) =>
      void confirmDeleteProject(path).then((ok) => {
        if (ok) void projects.removeProject(path, true);
      }),
    onOpenNotificationSettings: (path: string) => {
      requestProjectNotificationSettings(path);
      views.openSettings({ section: "inbox", anchor: "project-notifications" });
    },
  };
  const cloudPanel = useCloudProviderPanel(cloudAccounts);
  const sidebarOpen = useSidebarOpen();
  const [sidebarTab, setSidebarTab] = useState<SidebarTabId>("sessions");
  // A narrow window keeps room for the chat: the columns beside it give way in turn while it stays narrow.
  const bodyRef = useRef<HTMLDivElement | null>(null);
  // The Browser panel keeps its width beside the chat; the other columns make room for both.
  const browserPanelWidth = useSyncExternalStore(subscribeBrowser, () => (getBrowserState().panelOpen && !settingsOpen ? getBrowserState().panelWidth : 0));
  const columns = useNarrowWindowColumns(bodyRef, {
    rail: inset ? "none" : railOpen ? "full" : railMode === "compact" ? "compact" : "none",
    sidebar: sidebarOpen,
    sidePanel: !inset && !!SidePanel && isProjectFolder(projectCwd) && !(sidebarOpen && sidebarTab === "changes") && !settingsOpen,
  }, browserPanelWidth);
  const rail = inset ? null : columns.rail === "full" ? (
    <ProjectRail
      current={projectCwd}
      busy={busyProjects}
      onSelect={(folder) => {
        // Choosing a project leaves the cloud provider's panel.
        selectCloudProvider(null);
        projects.selectProject(folder);
      }}
      onOpenFolder={() => void projects.openProjects()}
      onNewChat={(path) => root.sessions.newSessionForProject(path, { newTab: true })}
      {...projectMenuActions}
      onToggle={() => setRailOpen(false)}
      onSettings={() => views.openSettings()}
      views={<ViewsList kind="full" views={views} />}
      providerList={<CloudSessionsRail accountsOf={cloudAccounts} onChosen={() => setSessionSidebarOpen(true)} />}
    />
  ) : columns.rail === "compact" ? (
    <CompactProjectRail current={projectCwd} onSelect={projects.selectProject} onOpenFolder={() => void projects.openProjects()} onExpand={() => setRailOpen(true)} onSettings={() => views.openSettings()} views={<ViewsList kind="compact" views={views} />} />
  ) : null;

  // ---- sidebar -------------------------------------------------------------------
  // Counted up when the sidebar is to show its session list (after an import).
  const [sessionsRequest, setSessionsRequest] = useState(0);
  const showSessions = useCallback(() => {
    selectCloudProvider(null);
    setSessionsRequest((n) => n + 1);
  }, []);
  useEffect(() => orvoView.bindSessionList(showSessions), [orvoView, showSessions]);
  useEffect(() => root.sessionList?.bind(showSessions), [root, showSessions]);
  const sidebarActions = useMemo(() => sidebarSessionActions(root), [root]);
  const activeSessionId = useWorkspace(store, (s) => {
    const tab = activeTabOf(s);
    return tab && s.sessions.some((x) => x.id === tab.focusedId) ? tab.focusedId : null;
  });
  const remoteOpen = useMemo(
    () => ({
      existing: (id: string) => store.get().sessions.some((s) => s.id === id),
      show: (s: Session) => root.sessions.showNewSession(s),
      focus: (id: string) => void root.sessions.openSession(id),
    }),
    [store, root],
  );
  const remoteSidebar = useRemoteSidebar(projectCwd, sidebarActions, ignoreRemoteDelete, remoteOpen);
  const localSidebarSessions = useMemo(() => sessions.map((s) => ({ ...s, activeRunKey: activeRunKey(s) }) as SidebarSession), [sessions]);
  // A project on another machine lists the host's sessions beside the open ones.
  const sidebarSessions = useMemo(
    () => (remoteSidebar ? withHostSessions(localSidebarSessions, remoteSidebar.sessions) : localSidebarSessions),
    [localSidebarSessions, remoteSidebar],
  );
  const busy = useMemo(() => busyIds(sessions), [sessions]);
  const waiting = useMemo(() => new Set(sessions.filter(needsApproval).map((s) => s.id)), [sessions]);
  // A sheet chat the Whiteboard shows is seen there.
  const shownSheetChats = useShownSheetChats();
  const unseen = useUnseenCompletions(sessions, activeSessionId, shownSheetChats);
  const finished = useFinishedRuns(sessions, unseen);
  // Chat mode: a window without a real project, or in a scratch chat's folder, lists the chats outside any project.
  const chatMode = !isProjectFolder(projectCwd) || isScratchFolder(projectCwd);
  const chatLists = useChatLists(root, chatMode);
  // The rails mark the Inbox's new items and a Whiteboard chat's unseen reply.
  const inboxUnseen = useInboxUnseen();
  const whiteboardUnseen = useWhiteboardUnseen(unseen, busy);
  useEffect(() => publishViewMarks({ inbox: inboxUnseen, whiteboard: whiteboardUnseen }), [inboxUnseen, whiteboardUnseen]);
  const [dismissedAgents, setDismissedAgents] = useState<ReadonlySet<string>>(() => new Set());
  const agents = useMemo(() => workingAgentCards(sessions, finished, dismissedAgents), [sessions, finished, dismissedAgents]);
  const changes = useDiffStats(gitCwd, isProjectFolder(projectCwd) && !projectCwd.startsWith("remote://"));
  const sidePanelInSidebar = columns.sidebar && sidebarTab === "changes";
  const visits = useWorkspace(store, (s) => s.visits);
  const sidebarInbox = usePreferenceValue(prefs.sidebarInboxTab);
  const searchShown = useViews(views, (v) => v.search);
  const appViewShown = useSyncExternalStore(subscribeShownViews, shownViewsKey) !== "" || searchShown;
  const viewActions = useMemo(() => createViewActions(views), [views]);
  const whiteboardChats = useWhiteboardChats(root);
  useActivityWiring(root);
  // The tab is dropped outside the inset layout, so a kept whiteboard is the inset strip's.
  const whiteboardKept = useViews(views, (v) => v.tabbed.includes("whiteboard"));
  const boardKept = useViews(views, (v) => v.tabbed.includes("kanban"));
  const clickupKept = useViews(views, (v) => v.tabbed.includes("clickup"));
  const inboxKept = useViews(views, (v) => inset && v.tabbed.includes("inbox"));
  useSessionBoardWiring(root);
  usePlanningWiring(root);
  const windowReminders = useWindowReminders(root);
  const browserKept = useViews(views, (v) => v.tabbed.includes("browser"));
  // Links asked to open in a browser pane, and asks for the browser view.
  useEffect(() => {
    const stopPane = watchBrowserPaneRequests((url) => void viewActions.openView("browser", { url }));
    const stopShow = watchShowBrowser(() => void viewActions.openView("browser"));
    return () => {
      stopPane();
      stopShow();
    };
  }, [viewActions]);
  // What the title bar's tab strip and the Session Manager pane's strip do alike.
  const tabStripActions = {
    onCloseAll: () => void actions.closeAllTabs(),
    onPlaceOnPane: actions.placeTabOnPane,
    onPinFile: actions.pinEntryEverywhere,
    onArchiveTab: (id: string) => void archiveTabSessions(root, id, "archive"),
    onDeleteTab: (id: string) => void archiveTabSessions(root, id, "delete"),
  };
  const strip = useInsetStrip({ inset, items, activeTabId, views, viewActions, actions, orvoView, closeTab: (id) => closeStripTab(store, actions, id), tabExists: (id) => store.get().tabs.some((t) => t.id === id) });
  const rightOffered = rightPanelOffered({ inset, settingsOpen, viewShown: appViewShown || orvoShown, projectCwd });
  // Over an orvo the right panel's toggle stays in the bar, disabled.
  const rightToggle = rightOffered || (orvoShown && rightPanelOffered({ inset, settingsOpen, viewShown: appViewShown, projectCwd }));
  const rightOpen = useRightPanel((s) => s.open);
  const projectCount = useMemo(() => readProjectLists(projectCwd).all.length, [projectCwd]);
  const switchProject = (step: 1 | -1) => {
    const next = neighbourProject(readProjectLists(projectCwd).all.map((p) => p.path), projectCwd, step);
    if (next) projects.selectProject(next);
  };

  return (
    <RootActionsContext.Provider value={root}>
    <WindowActionsContext.Provider value={root}>
    <AgentToolCheckOnStart />
    <MobileBridge deps={mobileDeps} />
    <RailTooltips />
    <ProjectMenuDialogs />
    <SaveToPromptsDialog />
    <ToolUpdatesToast />
    <RemoteProjectDialogHost onOpened={(key) => projects.selectProject(key)} />
    <div className={inset ? "app-shell workspace-background inset-shell inset-outer" : "app-shell workspace-background body-glass"} data-workspace-root data-layout={inset ? "inset" : "default"}>
      <ViewErrorBoundary>
        <WorkspaceModes root={root} modes={modes} />
      </ViewErrorBoundary>
      <div className="workspace-main" hidden={modeOn} inert={modeOn || undefined}>
      <TitleBar
        trailing={<TitleBarBell />}
        tabs={strip.items}
        activeId={strip.activeId}
        windowTitle={windowTitle(tabTitleName(strip.items.find((t) => t.id === strip.activeId)), projectCwd)}
        onSelect={strip.onSelect}
        onNew={actions.newSessionTab}
        onClose={strip.onClose}
        onCloseMany={strip.onCloseMany}
        onReorder={strip.onReorder}
        {...tabStripActions}
        onOpenSessionOverview={(id) => {
          strip.onSelect(id);
          openSessionOverview();
        }}
        featureButtons={<ShareButton />}
        newTabViews={newTabViews()}
        onOpenView={(key) => void viewActions.openView(key)}
        projectRailOpen={railOpen}
        onToggleProjects={() => setRailOpen(!railOpen)}
        onToggleTerminal={isLocalProject(projectCwd) ? projects.toggleProjectTerminal : undefined}
        projectFolder={projectCwd}
        onChooseProject={projects.selectProject}
        onOpenSettings={isProjectFolder(projectCwd) ? undefined : () => views.openSettings()}
        content={settingsOpen ? <div ref={setSettingsHeader} className="settings-title-host" /> : undefined}
        inset={inset}
        onToggleSidebar={() => setSessionSidebarOpen(!sidebarOpen)}
        canGoBack={visits.back.length > 0}
        canGoForward={visits.forward.length > 0}
        onGoBack={() => {
          // Back closes what covers the tabs before it visits the tab before.
          if (viewActions.closeFirstView()) return;
          if (views.get().orvo) return orvoView.close();
          actions.visitBack();
        }}
        onGoForward={() => {
          viewActions.hideViews();
          actions.visitForward();
        }}
        rightPanelOpen={rightOpen}
        onToggleRightPanel={rightToggle ? rightPanel.toggle : undefined}
        rightPanelDot={!!changes && changes.files > 0}
        orvo={orvoTitle?.orvo}
        orvoOverviewOpen={orvoTitle?.overviewOpen}
        onToggleOrvoOverview={orvoTitle?.toggleOverview}
        onOpenOrvoSettings={orvoTitle?.openSettings}
      />
      <WorkspaceMenuBar root={root} views={views} onToggleRail={() => setRailOpen(!prefs.projectRailOpen.load())} />
      <div ref={bodyRef} className="workspace-body" style={{ display: "flex", flex: "1 1 auto", minHeight: 0, position: "relative" }}>
        {settingsOpen && <SettingsSidebar views={views} />}
        <div style={{ display: settingsOpen ? "none" : "contents" }}>
        <SidebarFrame
          open={columns.sidebar}
          providerPanel={cloudPanel}
          sessionsRequest={sessionsRequest}
          rail={rail}
          compactRail={!inset}
          projectBar={
            !inset && columns.rail === "none" ? (
              <>
                <CurrentProjectSwitcher current={projectCwd} onSelect={projects.selectProject} onOpenFolder={() => void projects.openProjects()} />
                <ViewsList kind="bar" views={views} onNewTab={actions.newSessionTab} />
              </>
            ) : undefined
          }
          inset={inset}
          onSettings={() => views.openSettings()}
          header={
            <>
              <ViewsList kind="inset" views={views} />
              <InsetProjectHeader current={projectCwd} onSelect={projects.selectProject} onOpenFolder={() => void projects.openProjects()} onGoToFile={() => views.openPalette("")} {...projectMenuActions} />
              {/* The inset layout has no rail: the orvos head the session list. */}
              <OrvoRailList />
            </>
          }
          footer={<ProjectStrip current={projectCwd} busy={busyProjects} onSelect={projects.selectProject} {...projectMenuActions} />}
          projectCount={projectCount}
          onSwitchProject={switchProject}
          chats={chatMode && !inset ? chatLists : undefined}
          sessions={{
            project: projectCwd,
            openSessions: sidebarSessions,
            busy,
            needsApproval: waiting,
            unseenFinished: unseen,
            activeId: activeSessionId,
            reminders: windowReminders.byId,
            reminderActions: windowReminders.actions,
            behavior: sessionOpeningBehavior.load(),
            actions: remoteSidebar?.actions ?? sidebarActions,
            remote: !!remoteSidebar,
            remoteConnected: remoteSidebar?.remoteConnected,
            deps: sidebarDeps,
            subscribeListChanges,
          }}
          inboxPanel={sidebarInbox ? <ErrorBoundary name="The inbox"><InboxSidebarPanel cwd={gitCwd} onOpenInbox={() => void viewActions.openView("inbox")} /></ErrorBoundary> : undefined}
          changesPanel={SidePanel && isProjectFolder(projectCwd) ? <ErrorBoundary key={pathKey(gitCwd)} name="The side panel"><SidePanel cwd={gitCwd} openEntry={actions.openEntry} /></ErrorBoundary> : undefined}
          historyPanel={HistoryPanel && isProjectFolder(projectCwd) ? <HistoryPanel key={pathKey(gitCwd)} cwd={gitCwd} openEntry={actions.openEntry} /> : undefined}
          filesPanel={FilesPanel && isProjectFolder(projectCwd) ? <FilesPanel key={pathKey(projectCwd)} cwd={projectCwd} openEntry={actions.openEntry} /> : undefined}
          changes={changes ?? undefined}
          onTabChange={setSidebarTab}
          workingAgents={agents}
          onOpenAgent={(id, alt) => void sidebarActions.openSession(id, { altKey: alt })}
          onDismissAgent={(id) => setDismissedAgents((d) => new Set([...d, id]))}
          bottom={
            <UpdateNoticePanel
              installedVersion={installedUpdate}
              snapshot={null}
              onWhatsNew={(v) => void features.showReleaseNotes(v)}
              onInstall={() => undefined}
            />
          }
        />
        <WorkspaceFileSearch root={root} />
        </div>
        <SettingsSurface
          root={root}
          views={views}
          headerHost={settingsHeader}
          onDeleteProject={(path) =>
            void confirmDeleteProject(path).then((ok) => {
              if (ok) void projects.removeProject(path, true);
            })
          }
          onOpenReleaseNotes={(v) => void features.showReleaseNotes(v)}
          onShowSessions={showSessions}
        />
        <div style={{ display: settingsOpen ? "none" : "contents" }} inert={settingsOpen || undefined}>
        <div className={inset ? "workspace-card inset-card" : "workspace-card"}>
        <div style={{ display: orvoShown ? "none" : "contents" }} inert={orvoShown || undefined}>
        <DockArea store={store} dock={projects.dock} inset={inset} elsewhere={modeOn || orvoShown}>
          {tabs.map((tab) => {
            const visible = tab.id === activeTabId;
            return (
              <div
                key={tab.id}
                className={visible ? "workspace-tab" : "workspace-tab parked"}
                data-workspace-tab={tab.id}
                data-active={visible || undefined}
                aria-hidden={!visible || undefined}
                onFocus={visible ? undefined : leaveParkedTab}
              >
                <LendableTabBody tabId={tab.id}>
                <PaneGrid
                  tabId={tab.id}
                  visible={visible}
                  layout={tab.layout}
                  sessions={sessions}
                  editorPanes={panesOf(tab)}
                  focusedId={visible && !tab.diffFocused && !dockFocused ? tab.focusedId : ""}
                  dirtyFileIds={dirty}
                  composerFocusToken={token}
                  onFocus={actions.focusLeaf}
                  onClose={(id) => void actions.closeLeafOrEntry(id)}
                  onRatio={(splitId, index, value) => actions.resizePane(tab.id, splitId, index, value)}
                  onMovePane={actions.movePane}
                  onDetachPane={actions.detachPane}
                  onSelectEntry={actions.selectEntry}
                  onCloseEntry={(paneId, entryId) => void actions.closeEntry(paneId, entryId)}
                />
                </LendableTabBody>
              </div>
            );
          })}
        </DockArea>
        </div>
        <OrvoViews store={store} views={views} orvoView={orvoView} hidden={modeOn} />
        </div>
        </div>
      <WorkspaceSearch root={root} inset={inset} />
      <BrowserSurface kept={browserKept} tabbed={inset} onClose={() => viewActions.closeView("browser")} />
      <WindowInbox
        root={root}
        cwd={projectCwd}
        tabbed={inset}
        kept={inboxKept}
        onClose={() => viewActions.closeView("inbox")}
        onToggleSidebar={() => setSessionSidebarOpen(!sidebarOpen)}
        onOpenIntegrations={() => {
          viewActions.closeView("inbox");
          views.openSettings({ section: "inbox" });
        }}
        onOpenNotificationSettings={() => {
          viewActions.closeView("inbox");
          views.openSettings({ section: "inbox", anchor: "project-notifications" });
        }}
      />
      <WorkspaceAutomations root={root} inset={inset} onClose={() => viewActions.closeView("automations")} onToggleSidebar={() => setSessionSidebarOpen(!sidebarOpen)} />
      <WindowActivity root={root} tabbed={inset} />
      <WorkspaceClickup root={root} kept={clickupKept} onClose={() => viewActions.closeView("clickup")} />
      <WhiteboardSurface kept={whiteboardKept} tabbed={inset} chats={whiteboardChats} onClose={() => viewActions.closeView("whiteboard")} />
      <WorkspacePlanning root={root} tabbed={inset} onCloseTasks={() => viewActions.closeView("tasks")} onCloseNotes={() => viewActions.closeView("notes")} />
      <WorkspaceSessionManager
        root={root}
        kept={boardKept}
        onClose={() => viewActions.closeView("kanban")}
        paneTabs={
          <WorkspaceTabStrip
            tabs={items}
            activeId={activeTabId}
            windowTitle=""
            onSelect={(id) => actions.activateTab(id)}
            onNew={actions.newSessionTab}
            onClose={(id) => void closeStripTab(store, actions, id)}
            onCloseMany={(ids, keepId) => void actions.closeTabs(ids, keepId)}
            onReorder={strip.onReorder}
            {...tabStripActions}
          />
        }
      />
      <WindowDueReminders root={root} reminders={windowReminders.reminders} />
      <BrowserPanelSurface covered={settingsOpen} />
      {inset && <RightPanel offered={rightOffered} cwd={projectCwd} gitCwd={gitCwd} openEntry={actions.openEntry} />}
      {SidePanel && columns.sidePanel && (
        <aside className="workspace-side-panel" data-side-panel>
          <ErrorBoundary key={pathKey(gitCwd)} name="The side panel"><SidePanel cwd={gitCwd} openEntry={actions.openEntry} /></ErrorBoundary>
        </aside>
      )}
      </div>
      <WorkspacePalette root={root} views={views} />
      {releaseNotes && <ReleaseNotesDialog version={releaseNotes} onClose={features.closeReleaseNotes} />}
      <CloudTaskHost accountsOf={cloudAccounts} />
      <ResumeSessionHost openConversation={features.openProviderConversation} liveChats={sessions} activeSessionId={activeSessionId ?? undefined} />
      <AccountSwitchHost sessions={sessions} moves={accountMoves} />
      </div>
      <SharePanel />
      {registeredWindowOverlays().map((Overlay, i) => (
        <Overlay key={i} sessions={sessions} />
      ))}
      <ShareResultToast />
      <LinkActions />
      <AttentionToasts store={store} activeTabId={activeTabId} topOffset={48} onFocusSession={(id) => void root.sessions.openSession(id)} />
    </div>
    </WindowActionsContext.Provider>
    </RootActionsContext.Provider>
  );
}

/** Deleting a project removes its sessions' window state and its stored project data. */
function confirmDeleteProject(path: string): Promise<boolean> {
  return askDeleteProject(projectName(path), path, countSavedConversations(path));
}

/** A background tab is out of sight but not inert (see .workspace-tab.parked): focus that
 *  reaches it, by Tab or by a view focusing itself, leaves it again. */
function leaveParkedTab(event: FocusEvent<HTMLElement>) {
  if (event.target instanceof HTMLElement) event.target.blur();
}

const panesCache = new WeakMap<WorkspaceTab, ReturnType<typeof panesOfUncached>>();
function panesOfUncached(tab: WorkspaceTab) {
  return [...tab.editorPanes, ...(tab.terminalPanes ?? [])];
}
/** The tab's panes as one list that keeps its identity while the tab does. */
function panesOf(tab: WorkspaceTab) {
  let list = panesCache.get(tab);
  if (!list) {
    list = panesOfUncached(tab);
    panesCache.set(tab, list);
  }
  return list;
}

/** A strip close: a project's last tab closes its focused leaf instead. */
/** Archives or deletes every conversation a tab shows. */
async function archiveTabSessions(root: WindowActions, tabId: string, mode: "archive" | "delete"): Promise<void> {
  const tab = root.store.get().tabs.find((t) => t.id === tabId);
  if (!tab) return;
  const ids = leafIds(tab.layout).filter((id) => root.store.get().sessions.some((s) => s.id === id));
  const actions = sidebarSessionActions(root);
  if (mode === "archive") await actions.archiveSessions?.(ids, true);
  else await actions.deleteSessions?.(ids);
}

async function closeStripTab(store: WorkspaceStore, actions: ReturnType<typeof createWorkspaceActions>, id: string): Promise<void> {
  const s = store.get();
  const decision = decideTabClose(s.tabs, s.sessions, id, "project", (t) => tabWorkingFolder(t, s.sessions));
  if (decision.action === "keep" && id === s.activeTabId) {
    await actions.closeLeafOrEntry();
    return;
  }
  await actions.closeTab(id);
}

let closeQuestionOpen = false;

/** The window was asked to close: the close is always the page's to finish. */
async function onCloseRequested(store: WorkspaceStore): Promise<void> {
  if (closeQuestionOpen) return;
  const toTray = prefs.closeToTray.load();
  if (liveHasRunningChat()) {
    await flushLive();
    if (!toTray) {
      closeQuestionOpen = true;
      try {
        await closeWindowWithRunningChats();
      } finally {
        closeQuestionOpen = false;
      }
      return;
    }
    const s = store.get();
    await Promise.all(s.sessions.filter(isPersistable).map((x: Session) => writeSession(x).catch(() => false)));
    hideWindow();
    return;
  }
  await persistLive("unload").catch(() => undefined);
  if (toTray) hideWindow();
  else destroyWindow();
}
