// The Task Manager as a full-window view of the workspace: whether it is
// shown, its registration with the view openers (View menu, new-tab menu,
// views list, Focus), the lazily loaded view drawn while shown, its slim
// form for narrow tool areas, and task tabs in the workspace's panes.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView, registerEntryBody, type EntryBodyProps } from "../workspace";
import type { TaskRecord } from "../tasks";
import type { TasksViewProps } from "./views/TasksView";
import type { TaskTabSurfaceProps } from "./views/TaskTabSurface";

const LazyTasksView = registerLazyView<TasksViewProps>("tasks", () => import("./views/TasksView").then((m) => m.TasksView));
const LazyTaskTab = registerLazyView<TaskTabSurfaceProps>("task surface", () => import("./views/TaskTabSurface").then((m) => m.TaskTabSurface));

const flag = createShownFlag();

export const openTaskManager = () => flag.set(true);
export const closeTaskManager = () => flag.set(false);
export const taskManagerOpen = flag.get;

registerAppView("tasks", { open: openTaskManager, close: closeTaskManager, shown: taskManagerOpen, subscribe: flag.subscribe });

type TaskTabOpener = (task: Pick<TaskRecord, "id" | "title" | "projectCwd">) => void;
let tabOpener: TaskTabOpener | null = null;

/** The window says how a task tab opens (beside the conversation, or as a tab of its own). */
export function registerTaskTabOpener(opener: TaskTabOpener | null): void {
  tabOpener = opener;
}

/** Opens a task as a workspace tab; answers whether a window took it. */
export function openTaskTab(task: Pick<TaskRecord, "id" | "title" | "projectCwd">): boolean {
  if (!tabOpener) return false;
  tabOpener(task);
  return true;
}

type SurfaceProps = Omit<TasksViewProps, "onClose"> & { onClose?: () => void };

/** The Task Manager over the workspace while shown. */
export function TasksSurface({ onClose = closeTaskManager, ...props }: SurfaceProps) {
  const shown = useSyncExternalStore(flag.subscribe, flag.get);
  useEffect(() => {
    if (shown && !LazyTasksView.loaded()) void LazyTasksView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown) return null;
  return (
    <div className="workspace-surface" data-surface="tasks">
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyTasksView {...props} onClose={onClose} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

/** The slim form: the list grouped by status with the editor below (Zen's "Tasks"). */
export function TasksTool(props: Omit<TasksViewProps, "slim">) {
  return (
    <ViewErrorBoundary>
      <Suspense fallback={null}>
        <LazyTasksView {...props} slim />
      </Suspense>
    </ViewErrorBoundary>
  );
}

let tabRecents: () => readonly string[] = () => [];
let tabSource: TaskTabSurfaceProps["onOpenSource"];

/** The window tells task tabs its recent projects and how a source conversation opens. */
export function configureTaskTabs(recents: () => readonly string[], openSource?: TaskTabSurfaceProps["onOpenSource"]): void {
  tabRecents = recents;
  tabSource = openSource;
}

function TaskTabBody({ entry }: EntryBodyProps) {
  if (!entry.task) return null;
  return (
    <ViewErrorBoundary>
      <Suspense fallback={null}>
        <LazyTaskTab source={{ taskId: entry.task.taskId }} projectCwd={entry.projectCwd} recents={tabRecents()} onOpenSource={tabSource} />
      </Suspense>
    </ViewErrorBoundary>
  );
}

registerEntryBody((entry) => !!entry.task, TaskTabBody);
