// The window's large views, loaded on first use: the full-window search and
// the project's file search panel. The root draws them here while open, and
// preloads a few others once the window is idle.

import { Suspense, useMemo } from "react";
import { lazyView, ViewErrorBoundary } from "../../lib/lazyView";
import { preloadLazyView, registerLazyView } from "../../lib/lazyViews";
import { listNotes } from "../../notes";
import { listAutomations } from "../../automations";
import { prefs } from "../../lib/preferences";
import { isProjectFolder } from "../../lib/paths";
import { allKnownProjects } from "../../projects";
import type { WindowActions } from "../windowActions";
import { useWorkspace } from "../../workspace";
import { useViews } from "../../workspace";

export const LazySearchView = registerLazyView("search", () => import("../../search").then((m) => m.SearchView));
export const LazyProjectFileSearch = lazyView(() => import("../../search").then((m) => m.ProjectFileSearch));

/** The preloads the window runs once it is first idle (views whose feature is not in the window load nothing). */
export const IDLE_PRELOADS: ReadonlyArray<() => Promise<unknown>> = [
  () => preloadLazyView("inbox"),
  () => preloadLazyView("linked work item"),
  () => preloadLazyView("automations"),
  // The automations list, so the Automations view opens on it at once.
  () => listAutomations().catch(() => null),
  () => (prefs.notesEnabled.load() ? preloadLazyView("notes") : Promise.resolve(null)),
  // The notes list, so the "@note/" mentions and the Notes view start from it.
  () => (prefs.notesEnabled.load() ? listNotes().catch(() => null) : Promise.resolve(null)),
  () => preloadLazyView("session board"),
];

/** The full-window search over the window's content while it is open. */
export function WorkspaceSearch({ root, inset }: { root: WindowActions; inset: boolean }) {
  const { views, store, sessions, projects } = root;
  const open = useViews(views, (s) => s.search);
  // In the inset layout search stays mounted while it has a tab: hidden and inert while another tab shows.
  const kept = useViews(views, (s) => inset && s.tabbed.includes("search"));
  const cwd = useWorkspace(store, (s) => s.projectCwd);
  const live = useWorkspace(store, (s) => s.sessions);
  const known = useMemo(() => (open ? allKnownProjects().map((path) => ({ path })) : []), [open]);
  const openSessions = useMemo(() => live.map((s) => ({ id: s.id, title: s.title, cwd: s.cwd, harness: s.harness, blocks: s.blocks })), [live]);
  // Each opening starts the load again when an earlier one failed (the load is shared while it runs).
  useMemo(() => open && !LazySearchView.loaded() && LazySearchView.preload().catch(() => undefined), [open]);
  if (!open && !kept) return null;
  return (
    <div className="workspace-surface" data-surface="search" hidden={!open} aria-hidden={!open || undefined} inert={!open || undefined}>
      <ViewErrorBoundary resetKey={open}>
        <Suspense fallback={null}>
          <LazySearchView
            open={open}
            tabbed={kept}
            cwd={isProjectFolder(cwd) ? cwd : null}
            projects={known}
            history={[]}
            openSessions={openSessions}
            onClose={views.closeSearch}
            onOpenFile={(path, position, options) => {
              views.closeSearch();
              projects.openFile(path, position ? { line: position.line, column: position.column } : null, { altKey: options.modifier === "alt" || options.modifier === "shift" });
            }}
            onOpenSession={(id) => {
              views.closeSearch();
              void sessions.openSession(id);
            }}
            onOpenProject={(path) => {
              views.closeSearch();
              projects.selectProject(path);
            }}
          />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

/** The project's "Search in files" panel, opened by Find in Files. */
export function WorkspaceFileSearch({ root }: { root: WindowActions }) {
  const { views, store, projects } = root;
  const token = useViews(views, (s) => s.fileSearch);
  const cwd = useWorkspace(store, (s) => s.projectCwd);
  if (token === null) return null;
  return (
    <aside className="workspace-file-search" data-file-search-panel>
      <ViewErrorBoundary resetKey={token}>
        <LazyProjectFileSearch
          cwd={isProjectFolder(cwd) ? cwd : null}
          focusToken={token}
          onOpenFile={(path, position, options) => projects.openFile(path, { line: position.line, column: position.column }, { pin: options.pin })}
          onClose={views.closeFileSearch}
        />
      </ViewErrorBoundary>
    </aside>
  );
}
