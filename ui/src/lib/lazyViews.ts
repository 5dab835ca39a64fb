// The window's large views and how each loads: one table of every view with
// its module, component and rendering mode, and the place where the feature
// that owns a view registers the loader of its module. A view whose feature
// has not registered draws nothing and preloads nothing.

import type { ComponentType } from "react";
import { lazyView, type LazyViewComponent } from "./lazyView";

export type LazyViewName =
  | "search"
  | "settings"
  | "inbox"
  | "linked work item"
  | "session board"
  | "tasks"
  | "notes"
  | "activity"
  | "automations"
  | "whiteboard"
  | "ClickUp"
  | "browser"
  | "browser side panel"
  | "working-tree diff"
  | "file editor"
  | "commit diff"
  | "session changes"
  | "task surface"
  | "terminal";

export interface LazyViewEntry {
  name: LazyViewName;
  /** The module's file base name; its code is built as an asset of that name. */
  module: string;
  component: string;
  mode: "placeholder" | "suspending";
}

export const LAZY_VIEWS: readonly LazyViewEntry[] = [
  { name: "search", module: "SearchView", component: "SearchView", mode: "suspending" },
  { name: "settings", module: "SettingsView", component: "SettingsView", mode: "suspending" },
  { name: "inbox", module: "InboxView", component: "InboxView", mode: "suspending" },
  { name: "linked work item", module: "InboxView", component: "LinkedWorkItemPanel", mode: "placeholder" },
  { name: "session board", module: "SessionBoardView", component: "SessionBoardView", mode: "placeholder" },
  { name: "tasks", module: "TasksView", component: "TasksView", mode: "placeholder" },
  { name: "notes", module: "NotesView", component: "NotesView", mode: "suspending" },
  { name: "activity", module: "ActivityView", component: "ActivityView", mode: "suspending" },
  { name: "automations", module: "AutomationsView", component: "AutomationsView", mode: "suspending" },
  { name: "whiteboard", module: "WhiteboardView", component: "WhiteboardView", mode: "suspending" },
  { name: "ClickUp", module: "ClickupView", component: "ClickupView", mode: "suspending" },
  { name: "browser", module: "BrowserView", component: "BrowserView", mode: "suspending" },
  { name: "browser side panel", module: "BrowserSidePanel", component: "BrowserSidePanel", mode: "suspending" },
  { name: "working-tree diff", module: "WorkingTreeDiff", component: "WorkingTreeDiff", mode: "placeholder" },
  { name: "file editor", module: "FileEditor", component: "FileEditor", mode: "placeholder" },
  { name: "commit diff", module: "CommitDiff", component: "CommitDiff", mode: "placeholder" },
  { name: "session changes", module: "SessionChangesDiff", component: "SessionChangesView", mode: "placeholder" },
  { name: "task surface", module: "TaskTabSurface", component: "TaskTabSurface", mode: "placeholder" },
  { name: "terminal", module: "TerminalView", component: "TerminalView", mode: "placeholder" },
];

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyView = LazyViewComponent<any>;
const views = new Map<LazyViewName, AnyView>();

function entryOf(name: LazyViewName): LazyViewEntry {
  const entry = LAZY_VIEWS.find((e) => e.name === name);
  if (!entry) throw new Error(`No lazy view named ${name}`);
  return entry;
}

/**
 * The owning feature's loader of a view's module: returns the view, loading
 * on first use in the table's mode. A second registration keeps the first.
 */
export function registerLazyView<P extends object>(name: LazyViewName, loader: () => Promise<ComponentType<P>>): LazyViewComponent<P> {
  const had = views.get(name);
  if (had) return had as LazyViewComponent<P>;
  const view = lazyView(loader, { suspense: entryOf(name).mode === "placeholder" });
  views.set(name, view);
  return view;
}

/** The registered view, or null while its feature is not part of the window. */
export function lazyViewOf<P extends object>(name: LazyViewName): LazyViewComponent<P> | null {
  return (views.get(name) as LazyViewComponent<P> | undefined) ?? null;
}

/** Starts loading a registered view's module; nothing for a view not registered. */
export function preloadLazyView(name: LazyViewName): Promise<unknown> {
  return views.get(name)?.preload() ?? Promise.resolve(null);
}
