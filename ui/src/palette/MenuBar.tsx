// The in-window menu bar: "File", "View" and "Terminal" over the workspace,
// hidden and shown by "View: Toggle Menu Bar" (Alt+O by default).

import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { ContextMenu } from "../files";
import { commandMatches, subscribeShortcuts } from "../keys";
import { call } from "../lib/bridgeCall";
import { prefs } from "../lib/preferences";
import { SharedHoverHighlight } from "../lib/popover";
import { togglePerformanceOverlay } from "../perf";
import { checkForUpdates } from "../updates";
import { loadMenuBarVisible, MENU_TITLES, menuEntries, saveMenuBarVisible, type MenuKey } from "./menuBar";

export interface MenuBarProps {
  onNew(): void;
  onNewTerminal(): void;
  onToggleTerminal(): void;
  onGoToFile(): void;
  onToggleSidebar(): void;
  onToggleSessionSidebar(): void;
  onShowSourceControl(): void;
  onCloseCurrentTab(): void;
  onCloseOtherTabs(): void;
  onCloseAllTabs(): void;
  onPickProject(): void;
  onFindInProject(): void;
  onSearch(): void;
  onOpenInbox(): void;
  onOpenNotes?(): void;
  onOpenTasks?(): void;
  onOpenWhiteboard?(): void;
  onOpenBrowser?(): void;
  onOpenKanban?(): void;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoomReset(): void;
}

/** The default match of "View: Toggle Menu Bar": Alt+O, nothing else held. */
export const isAltO = (e: KeyboardEvent) => e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey && e.code === "KeyO";

function useShortcutVersion(): number {
  const version = useRef(0);
  return useSyncExternalStore(
    (listener) =>
      subscribeShortcuts(() => {
        version.current++;
        listener();
      }),
    () => version.current,
  );
}

export function MenuBar(props: MenuBarProps) {
  const [visible, setVisible] = useState(loadMenuBarVisible);
  const [open, setOpen] = useState<{ key: MenuKey; x: number; y: number } | null>(null);
  const [autosave, setAutosave] = useState(() => prefs.autosave.load());
  useShortcutVersion();
  useEffect(() => prefs.autosave.subscribe(setAutosave), []);

  const toggle = () => {
    setOpen(null);
    setVisible((v) => {
      saveMenuBarVisible(!v);
      return !v;
    });
  };
  const toggleRef = useRef(toggle);
  toggleRef.current = toggle;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing || e.repeat) return;
      if (!commandMatches("View: Toggle Menu Bar", e, isAltO(e))) return;
      e.preventDefault();
      toggleRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!visible) return null;

  const views = { kanban: !!props.onOpenKanban, tasks: !!props.onOpenTasks, whiteboard: !!props.onOpenWhiteboard, browser: !!props.onOpenBrowser, notes: !!props.onOpenNotes };
  const run = (id: string) => {
    setOpen(null);
    const actions: Record<string, (() => void) | undefined> = {
      new_tab: props.onNew,
      new_terminal: props.onNewTerminal,
      new_window: () => void call("open_new_window", {}).catch(() => undefined),
      toggle_autosave: () => prefs.autosave.save(!prefs.autosave.load()),
      open_project: props.onPickProject,
      open_search: props.onSearch,
      go_to_file: props.onGoToFile,
      find_in_project: props.onFindInProject,
      close_tab: props.onCloseCurrentTab,
      close_other_tabs: props.onCloseOtherTabs,
      close_all_tabs: props.onCloseAllTabs,
      check_for_updates: () => void checkForUpdates(),
      toggle_sidebar: props.onToggleSidebar,
      toggle_session_sidebar: props.onToggleSessionSidebar,
      toggle_menu_bar: toggle,
      toggle_perf_overlay: () => void togglePerformanceOverlay(),
      open_inbox: props.onOpenInbox,
      open_kanban: props.onOpenKanban,
      open_tasks: props.onOpenTasks,
      open_whiteboard: props.onOpenWhiteboard,
      open_browser: props.onOpenBrowser,
      open_notes: props.onOpenNotes,
      toggle_terminal: props.onToggleTerminal,
      open_model_picker: () => window.dispatchEvent(new CustomEvent("open_model_picker")),
      toggle_diff: props.onShowSourceControl,
      zoom_in: props.onZoomIn,
      zoom_out: props.onZoomOut,
      zoom_reset: props.onZoomReset,
    };
    actions[id]?.();
  };
  const openAt = (key: MenuKey, el: HTMLElement) => {
    const r = el.getBoundingClientRect();
    setOpen({ key, x: r.left, y: r.bottom + 2 });
  };

  return (
    <nav className="menu-bar" aria-label="Menu bar" data-menu-bar data-no-drag>
      <SharedHoverHighlight selector="[data-menu-title]" />
      {MENU_TITLES.map(([key, title]) => (
        <button
          key={key}
          type="button"
          className="menu-bar-title"
          data-menu-title={key}
          data-hover-item=""
          aria-haspopup="menu"
          aria-expanded={open?.key === key}
          onClick={(e) => (open?.key === key ? setOpen(null) : openAt(key, e.currentTarget))}
          onPointerEnter={(e) => {
            if (open && open.key !== key) openAt(key, e.currentTarget);
          }}
        >
          {title}
        </button>
      ))}
      {open && (
        <ContextMenu
          key={open.key}
          x={open.x}
          y={open.y}
          items={menuEntries(open.key, views, autosave)}
          ariaLabel={`${open.key} menu`}
          width={264}
          ignore="[data-menu-title]"
          onPick={run}
          onClose={() => setOpen(null)}
        />
      )}
    </nav>
  );
}
