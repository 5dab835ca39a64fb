// The root's side of the key and menu dispatch: what each workspace action,
// application command and menu view does in this window.

import { inPageFind, openInPageFind } from "../../lib/inPageFind";
import { noteTabSwitch } from "../../perf";
import { call } from "../../lib/bridgeCall";
import { zoomIn, zoomOut, zoomReset } from "../../lib/appearance/typography";
import { pathKey } from "../../lib/paths";
import { prefs } from "../../lib/preferences";
import { noteProjectStep, recentProjects } from "../../projects";
import type { MenuTargets, WorkspaceAction } from "../../keys";
import { confirmReload } from "../boot";
import { swapSessionIntoTab } from "../../workspace";
import { toggleSessionPaneAside } from "../../workspace";
import type { WindowActions } from "../windowActions";
import { ignore } from "../services";
import { browserViewOpen, closeBrowserView, setPanelOpen, togglePanel } from "../../browser";
import type { ViewStore } from "../../workspace";

/** What the root adds of its own view state. */
export interface RootKeyExtras {
  views: ViewStore;
  /** The tab ids of the strip, in order. */
  stripTabIds(): string[];
  toggleProjectRail(): void;
  /** Focus mode (and Zen); the grid's own new and close. */
  focus?: { on(): boolean; newChat(): void; closeFocused(): void; toggle(): void; toggleZen(): void };
  /** Shows the orvo last asked for (else the first), or hides the orvo view. */
  toggleOrvoView?(): void;
  /** The composer's model picker, the in-page find and the update check, where their features are mounted. */
  openModelPicker?(): void;
  checkForUpdates?(): void;
}

/** The sidebar's visible order of sessions, as drawn. */
export function visibleSessionOrder(doc: Document = document): string[] {
  return [...doc.querySelectorAll("[data-session-sidebar] [data-session-card]")].map((el) => el.getAttribute("data-session-card") ?? "").filter(Boolean);
}

/** With the current item absent, back gives the last and forward the first; else the neighbour with wrap-around. */
export function cycleList<T>(list: readonly T[], current: T | null, step: 1 | -1): T | null {
  if (list.length === 0) return null;
  const i = current === null ? -1 : list.indexOf(current);
  if (i < 0) return step === 1 ? list[0] : list[list.length - 1];
  return list[(i + step + list.length) % list.length];
}

export function rootKeyTargets(root: WindowActions, extras: RootKeyExtras): MenuTargets {
  const { store, tabs, sessions, projects } = root;
  const views = extras.views;
  const activeTab = () => {
    const s = store.get();
    return s.tabs.find((t) => t.id === s.activeTabId) ?? null;
  };
  const focusedSession = (): string | null => {
    const s = store.get();
    const tab = activeTab();
    if (!tab || tab.diffFocused || s.dockFocused) return null;
    return s.sessions.some((x) => x.id === tab.focusedId) ? tab.focusedId : null;
  };
  const dockHasFocus = () => !!document.activeElement?.closest("[data-project-dock], .workspace-dock");

  function navigateSessions(step: 1 | -1, inPlace: boolean): void {
    const current = focusedSession();
    const tab = activeTab();
    if (!current || !tab) return;
    const order = visibleSessionOrder();
    const target = cycleList(order, current, step);
    if (!target || target === current) return;
    const after = cycleList(order, target, step);
    void (async () => {
      if (!inPlace) await sessions.openSession(target);
      else {
        const loaded = await sessions.loadSession(target);
        if (!loaded) return;
        const next = swapSessionIntoTab(store.get().tabs, tab.id, current, target);
        if (!next) return;
        store.set({ tabs: next, composerFocusToken: store.get().composerFocusToken + 1 });
      }
      if (after && after !== target) ignore(sessions.prefetchSession(after));
    })();
  }

  function navigateProjects(step: 1 | -1): void {
    const list = recentProjects().map((p) => p.path);
    const current = store.get().projectCwd;
    const keys = list.map(pathKey);
    const index = keys.indexOf(pathKey(current));
    const target = cycleList(list, index >= 0 ? list[index] : null, step);
    if (!target || pathKey(target) === pathKey(current)) return;
    noteProjectStep(target, step);
    projects.selectProject(target);
  }

  function runAction(action: WorkspaceAction): void {
    const focus = extras.focus;
    if (action.kind === "focus") return tabs.focusDirection(action.direction);
    if (action.kind === "activate") {
      const ids = extras.stripTabIds();
      const id = action.index === "last" ? ids[ids.length - 1] : ids[action.index];
      if (!id) return;
      noteTabSwitch(id, root.store.get().activeTabId);
      tabs.activateTab(id);
      return;
    }
    switch (action.id) {
      case "new":
        if (focus?.on()) return focus.newChat();
        if (dockHasFocus() && projects.newTerminal()) return;
        return tabs.newSessionTab();
      case "close":
        if (focus?.on()) return focus.closeFocused();
        if (tabs.closeActiveStripView()) return;
        return void tabs.closeLeafOrEntry();
      case "close-others":
        return void tabs.closeOtherTabs();
      case "close-all":
        return void tabs.closeAllTabs();
      case "next":
      case "cycle-next":
        return tabs.cycleTab(1);
      case "prev":
      case "cycle-prev":
        return tabs.cycleTab(-1);
      case "back":
        return tabs.visitBack();
      case "forward":
        return tabs.visitForward();
      case "split-right":
        return tabs.splitFocused("right");
      case "split-down":
        return tabs.splitFocused("down");
      case "new-terminal":
      case "new-terminal-tab":
        return void projects.newTerminal();
      case "toggle-terminal":
        return void projects.toggleProjectTerminal();
      case "prev-session":
        return navigateSessions(-1, false);
      case "next-session":
        return navigateSessions(1, false);
      case "prev-session-in-tab":
        return navigateSessions(-1, true);
      case "next-session-in-tab":
        return navigateSessions(1, true);
      case "prev-project":
        return navigateProjects(-1);
      case "next-project":
        return navigateProjects(1);
      case "archive-session": {
        const id = focusedSession();
        if (id) void sessions.archiveSession(id);
        return;
      }
    }
  }

  function runCommand(command: string): void {
    switch (command) {
      case "App: New Window":
        return ignore(call("open_new_window", {}));
      case "App: Open Project":
        return void projects.openProjects();
      case "App: Toggle Sidebar":
        return extras.toggleProjectRail();
      case "App: Toggle Session Sidebar":
        return prefs.sessionSidebarOpen.save(!prefs.sessionSidebarOpen.load());
      case "App: Toggle Orvo":
        return extras.toggleOrvoView?.();
      case "App: Toggle Focus":
        return extras.focus?.toggle();
      case "App: Zen Mode":
        return extras.focus?.toggleZen();
      case "App: Go to File":
        return views.openPalette("");
      case "App: Command Palette":
        return views.openPalette(">");
      case "View: Reload":
        return void reloadPage(store.get().dirtyFileIds.size > 0);
      case "App: Search":
        return views.openSearch();
      case "App: Settings":
        return views.openSettings();
      case "App: Find in Files":
        return views.openFileSearch();
      case "App: Toggle Session Panel":
        return toggleSessionPaneAside();
      case "App: Toggle Browser Panel":
        // Over the full-page browser view: that view closes and the panel opens.
        if (browserViewOpen()) {
          closeBrowserView();
          return setPanelOpen(true);
        }
        return togglePanel();
    }
  }

  return {
    focusMode: () => extras.focus?.on() ?? false,
    surfaceOpen: () => views.surfaceOpen(),
    sessionFocused: () => focusedSession() !== null,
    dockFocused: () => store.get().dockFocused,
    runAction,
    runCommand,
    zoom: (z) => void (z === "zoom-in" ? zoomIn() : z === "zoom-out" ? zoomOut() : zoomReset()),
    openView(view) {
      switch (view) {
        case "search":
          return views.openSearch();
        case "settings":
          return views.openSettings();
        case "appearance":
          return views.openSettings({ section: "appearance" });
        case "model-picker":
          if (extras.openModelPicker) return extras.openModelPicker();
          window.dispatchEvent(new CustomEvent("open_model_picker"));
          return;
        case "updates":
          return extras.checkForUpdates?.();
        case "find":
          openInPageFind();
          return;
        case "inbox":
        case "notes":
          // Views of features not mounted in this window yet; their openers join here.
          return;
      }
    },
    setAutosave: (value) => prefs.autosave.save(value),
    inPageFind,
  };
}

/** Reloads the page after the unsaved-changes question. */
export async function reloadPage(dirty: boolean): Promise<void> {
  if (await confirmReload(dirty)) window.location.reload();
}
