// The root's keyboard and menu surfaces: the window's key and menu dispatch,
// the in-window menu bar and the go-to-file palette, over the root's actions.

import { useEffect, useRef, type MutableRefObject } from "react";
import { listen } from "../../bridge/core";
import { installKeyDispatch } from "../../keys";
import { zoomIn, zoomOut, zoomReset } from "../../lib/appearance/typography";
import { isMac } from "../../lib/platform";
import { prefs } from "../../lib/preferences";
import { FilePalette, MenuBar } from "../../palette";
import { checkForUpdates } from "../../updates";
import { allEntries } from "../../workspace";
import type { WindowActions } from "../windowActions";
import type { TitleTab } from "../../workspace";
import { useWorkspace } from "../../workspace";
import { createViewActions } from "../../workspace";
import { useViews, type ViewStore } from "../../workspace";
import { reloadPage, rootKeyTargets, type RootKeyExtras } from "./keyTargets";

function listenSafely(event: string, handler: (payload: unknown) => void): () => void {
  try {
    return listen(event, handler);
  } catch {
    // A page without the bridge hears no menu.
    return () => {};
  }
}

/** Installs the window's key handler and menu listeners while the root is mounted. */
export function useKeyDispatch(
  root: WindowActions,
  views: ViewStore,
  strip: MutableRefObject<TitleTab[]>,
  toggleProjectRail: () => void,
  focus?: RootKeyExtras["focus"],
  toggleOrvoView?: () => void,
): void {
  const latest = useRef({ toggleProjectRail, focus, toggleOrvoView });
  latest.current = { toggleProjectRail, focus, toggleOrvoView };
  useEffect(() => {
    const targets = rootKeyTargets(root, {
      views,
      stripTabIds: () => strip.current.map((t) => t.id),
      toggleProjectRail: () => latest.current.toggleProjectRail(),
      focus: {
        on: () => latest.current.focus?.on() ?? false,
        newChat: () => latest.current.focus?.newChat(),
        closeFocused: () => latest.current.focus?.closeFocused(),
        toggle: () => latest.current.focus?.toggle(),
        toggleZen: () => latest.current.focus?.toggleZen(),
      },
      toggleOrvoView: () => latest.current.toggleOrvoView?.(),
      checkForUpdates: () => void checkForUpdates(),
    });
    return installKeyDispatch(targets, listenSafely);
  }, [root, views, strip]);
}

export function WorkspaceMenuBar({ root, views, onToggleRail }: { root: WindowActions; views: ViewStore; onToggleRail(): void }) {
  if (isMac) return null;
  const { tabs, projects } = root;
  return (
    <MenuBar
      onNew={tabs.newSessionTab}
      onNewTerminal={() => void projects.newTerminal()}
      onToggleTerminal={() => void projects.toggleProjectTerminal()}
      onGoToFile={() => views.openPalette("")}
      onToggleSidebar={onToggleRail}
      onToggleSessionSidebar={() => prefs.sessionSidebarOpen.save(!prefs.sessionSidebarOpen.load())}
      onShowSourceControl={() => window.dispatchEvent(new CustomEvent("orvex:show-changes"))}
      onCloseCurrentTab={() => void tabs.closeTab(root.store.get().activeTabId)}
      onCloseOtherTabs={() => void tabs.closeOtherTabs()}
      onCloseAllTabs={() => void tabs.closeAllTabs()}
      onPickProject={() => void projects.openProjects()}
      onFindInProject={views.openFileSearch}
      onSearch={views.openSearch}
      onOpenInbox={() => void createViewActions(views).openView("inbox")}
      onOpenKanban={() => void createViewActions(views).openView("kanban")}
      onOpenTasks={() => void createViewActions(views).openView("tasks")}
      onOpenNotes={prefs.notesEnabled.load() ? () => void createViewActions(views).openView("notes") : undefined}
      onOpenWhiteboard={() => void createViewActions(views).openView("whiteboard")}
      onOpenBrowser={() => void createViewActions(views).openView("browser")}
      onZoomIn={() => void zoomIn()}
      onZoomOut={() => void zoomOut()}
      onZoomReset={() => void zoomReset()}
    />
  );
}

export function WorkspacePalette({ root, views }: { root: WindowActions; views: ViewStore }) {
  const palette = useViews(views, (s) => s.palette);
  const cwd = useWorkspace(root.store, (s) => s.projectCwd);
  const tabs = useWorkspace(root.store, (s) => s.tabs);
  const openPaths = useOpenPaths(tabs);
  if (!palette) return null;
  return (
    <FilePalette
      key={palette.key}
      open
      cwd={cwd}
      openPaths={openPaths}
      initialQuery={palette.query}
      onOpenFile={(path, _line, options) => root.projects.openFile(path, null, { altKey: options.altKey === true })}
      onRunAction={(id) => {
        if (id === "reload") void reloadPage(root.store.get().dirtyFileIds.size > 0);
      }}
      onClose={views.closePalette}
    />
  );
}

const openPathsCache = new WeakMap<object, string[]>();
function useOpenPaths(tabs: ReturnType<WindowActions["store"]["get"]>["tabs"]): string[] {
  let paths = openPathsCache.get(tabs);
  if (!paths) {
    paths = [...new Set(tabs.flatMap((t) => allEntries(t).map((e) => e.path)))];
    openPathsCache.set(tabs, paths);
  }
  return paths;
}
