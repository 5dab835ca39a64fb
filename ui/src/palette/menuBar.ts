// The in-window menu bar's model: its three menus with their items in order,
// shortcut texts from the shortcut table, and the bar's stored visibility.

import type { MenuEntry } from "../files";
import { shortcutLabel } from "../keys";

export const MENU_BAR_VISIBLE_KEY = "orvex.menuBarVisible";

export function loadMenuBarVisible(): boolean {
  try {
    return window.localStorage.getItem(MENU_BAR_VISIBLE_KEY) !== "false";
  } catch {
    return true;
  }
}

export function saveMenuBarVisible(visible: boolean): void {
  try {
    window.localStorage.setItem(MENU_BAR_VISIBLE_KEY, visible ? "true" : "false");
  } catch {
    // the bar keeps its state for this page only
  }
}

/** The optional views of the View menu, present when their opener is given. */
export interface MenuBarViews {
  kanban: boolean;
  tasks: boolean;
  whiteboard: boolean;
  browser: boolean;
  notes: boolean;
}

export type MenuKey = "file" | "view" | "terminal";
export const MENU_TITLES: ReadonlyArray<[MenuKey, string]> = [
  ["file", "File"],
  ["view", "View"],
  ["terminal", "Terminal"],
];

const item = (id: string, label: string, command?: string, extra: Partial<Extract<MenuEntry, { kind: "item" }>> = {}): MenuEntry => {
  const shortcut = command ? shortcutLabel(command) : null;
  return { kind: "item", id, label, ...(shortcut ? { shortcut } : {}), ...extra };
};
const sep: MenuEntry = { kind: "sep" };

/** The entries of one menu, as the bar shows them now. */
export function menuEntries(menu: MenuKey, views: MenuBarViews, autosave: boolean): MenuEntry[] {
  if (menu === "file") {
    return [
      item("new_tab", "New Tab", "Tab: New"),
      item("new_terminal", "New Terminal", "Terminal: New"),
      item("new_window", "New Window", "App: New Window"),
      sep,
      item("toggle_autosave", "Autosave", undefined, { checked: autosave }),
      sep,
      item("open_project", "Open Project…", "App: Open Project"),
      item("open_search", "Search…", "App: Search"),
      item("go_to_file", "Go to File…", "App: Go to File"),
      item("find_in_project", "Find in Files…", "App: Find in Files"),
      sep,
      item("close_tab", "Close Pane", "Pane: Close"),
      item("close_other_tabs", "Close Other Tabs", "Tab: Close Others"),
      item("close_all_tabs", "Close All Tabs", "Tab: Close All"),
      sep,
      item("check_for_updates", "Check for Updates…"),
    ];
  }
  if (menu === "terminal") return [item("new_terminal", "New Terminal", "Terminal: New"), item("toggle_terminal", "Toggle Terminal", "Terminal: Toggle Dock")];
  return [
    item("toggle_sidebar", "Toggle Sidebar", "App: Toggle Sidebar"),
    item("toggle_session_sidebar", "Toggle Session Sidebar", "App: Toggle Session Sidebar"),
    item("toggle_menu_bar", "Hide Menu Bar", "View: Toggle Menu Bar"),
    item("toggle_perf_overlay", "Performance Overlay", "View: Toggle Performance Overlay"),
    item("open_inbox", "Inbox"),
    ...(views.kanban ? [item("open_kanban", "Session Manager")] : []),
    ...(views.tasks ? [item("open_tasks", "Task Manager")] : []),
    ...(views.whiteboard ? [item("open_whiteboard", "Whiteboard")] : []),
    ...(views.browser ? [item("open_browser", "Browser")] : []),
    ...(views.notes ? [item("open_notes", "Notes")] : []),
    item("toggle_terminal", "Toggle Terminal", "Terminal: Toggle Dock"),
    item("open_model_picker", "Switch Model…", "App: Switch Model"),
    item("toggle_diff", "Toggle Changes"),
    sep,
    item("zoom_in", "Zoom In", "View: Zoom In"),
    item("zoom_out", "Zoom Out", "View: Zoom Out"),
    item("zoom_reset", "Reset Zoom", "View: Reset Zoom"),
  ];
}
