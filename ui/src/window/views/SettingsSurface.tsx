// Settings in place of the workspace: the root's view state says when they
// are open and on what; this draws the navigation, the lazily loaded view and
// hands it the data and callbacks of the window.

import { Suspense, useEffect, useMemo, useRef, useState } from "react";
import { ViewErrorBoundary } from "../../lib/lazyView";
import { registerLazyView } from "../../lib/lazyViews";
import { listProjectSessions } from "../../sessionStore";
import { loadSettingsView, selectSettingsSection, SettingsNavigation, useSettingsSection, type SettingsHostData, type SettingsSessionRow } from "../../settings";
import { openWhatsNew } from "../../updates";
import type { WindowActions } from "../windowActions";
import { SESSION_LIST_EVENT } from "../../workspace";
import { useWorkspace } from "../../workspace";
import { useViews, type ViewStore } from "../../workspace";
import { WindowControls } from "./TitleBar";
import { openResumeSession } from "../../conversations";
import { pathKey } from "../../lib/paths";
import type { Session } from "../../workspace";

/** Opens imported sessions: their folders become projects, the sidebar shows its sessions, the last one's tab is shown. */
function importSessions(root: WindowActions, views: ViewStore, sessions: Session[], showSessions: () => void): void {
  if (!sessions.length) return;
  const folders: string[] = [];
  for (const s of sessions) if (s.cwd !== "~" && !folders.some((f) => pathKey(f) === pathKey(s.cwd))) folders.push(s.cwd);
  if (folders.length) root.projects.openProjectPaths(folders);
  views.closeSettings();
  showSessions();
  const last = sessions[sessions.length - 1];
  root.store.set((st) => ({ sessions: [...st.sessions, ...sessions.slice(0, -1)] }));
  root.sessions.showNewSession(last);
}

/** Suspending: the settings frame waits for its module rather than showing a blank view. */
export const LazySettingsView = registerLazyView("settings", () => loadSettingsView().then((m) => m.SettingsView));

/** Whether settings are open in this window. */
export function useSettingsOpen(views: ViewStore): boolean {
  return useViews(views, (s) => s.settings !== null);
}

/** The navigation shown in the sidebar's place while settings are open. */
export function SettingsSidebar({ views }: { views: ViewStore }) {
  const section = useSettingsSection();
  return <SettingsNavigation section={section} onSelect={selectSettingsSection} onClose={views.closeSettings} />;
}

/** The current project's stored sessions, reloaded when the session list changes. */
function useProjectHistory(cwd: string): SettingsSessionRow[] {
  const [rows, setRows] = useState<SettingsSessionRow[]>([]);
  useEffect(() => {
    let alive = true;
    const load = () =>
      void listProjectSessions(cwd).then(
        (list) => alive && setRows(list as unknown as SettingsSessionRow[]),
        () => alive && setRows([]),
      );
    load();
    window.addEventListener(SESSION_LIST_EVENT, load);
    return () => {
      alive = false;
      window.removeEventListener(SESSION_LIST_EVENT, load);
    };
  }, [cwd]);
  return rows;
}

export interface SettingsSurfaceProps {
  root: WindowActions;
  views: ViewStore;
  /** The title bar's element that takes the settings header. */
  headerHost: HTMLElement | null;
  onDeleteProject(path: string): void;
  onOpenReleaseNotes(version: string): void;
  /** The sidebar shows its session list (a stable function). */
  onShowSessions(): void;
}

export function SettingsSurface({ root, views, headerHost, onDeleteProject, onOpenReleaseNotes, onShowSessions }: SettingsSurfaceProps) {
  const target = useViews(views, (s) => s.settings);
  const section = useSettingsSection();
  const cwd = useWorkspace(root.store, (s) => s.projectCwd);
  const history = useProjectHistory(cwd);
  // Every opening is a new target: its section is remembered and its anchor revealed again.
  const openings = useRef(0);
  const last = useRef<typeof target>(null);
  if (target && target !== last.current) openings.current++;
  last.current = target;
  useEffect(() => {
    if (target?.section) selectSettingsSection(target.section);
  }, [target]);

  const host = useMemo<SettingsHostData>(
    () => ({
      cwd,
      recents: [],
      sessions: history,
      onOpenSession: (id) => {
        views.closeSettings();
        void root.sessions.openSessionInProject(id).catch(() => undefined);
      },
      onArchiveSession: (id, archived) => void root.sessions.archiveSession(id, archived),
      onDeleteSession: (id) => void root.sessions.removeSession(id, "delete"),
      onRestoreProject: (path) => root.projects.restoreProject(path),
      onDeleteProject,
      onOpenWhatsNew: (version) => void openWhatsNew(version, onOpenReleaseNotes),
      onResumeSession: openResumeSession,
      onImportSessions: (sessions) => importSessions(root, views, sessions as Session[], onShowSessions),
    }),
    [cwd, history, root, views, onDeleteProject, onOpenReleaseNotes, onShowSessions],
  );
  if (!target) return null;
  return (
    <ViewErrorBoundary resetKey={target}>
    <Suspense fallback={<div className="settings-view" />}>
      <LazySettingsView
        section={section}
        anchor={target.anchor ?? null}
        anchorRequest={openings.current}
        host={host}
        headerHost={headerHost}
        windowControls={<WindowControls />}
        onClose={views.closeSettings}
        onSelectSection={selectSettingsSection}
      />
    </Suspense>
    </ViewErrorBoundary>
  );
}

