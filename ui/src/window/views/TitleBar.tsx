// The window's top strip: the drag region, the workspace tabs, the new-tab
// button and the window controls. It also keeps the window's title text.

import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { call } from "../../lib/bridgeCall";
import { PaneDragState, TabStripDropState, useAnimatedReorder } from "../../lib/drag";
import {
  Activity,
  CheckCircle,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  DashboardSquare,
  GitBranch,
  Globe,
  Inbox,
  ListBullet,
  MessageMultiple,
  Minus,
  PanelLeft,
  Plus,
  Search,
  Settings,
  SmartPhone,
  Square,
  StickyNote,
  Terminal,
  Whiteboard,
  X,
  Zap,
  type IconComponent,
} from "../../lib/icons";
import { isLinux, isMac, primaryModText, shiftModText } from "../../lib/platform";
import { Popover } from "../../lib/popover";
import { startWindowDrag, toggleMaximizeFromRegion } from "../../lib/windowDrag";
import { dropEdgeAt } from "../../workspace";
import { PixelMascot } from "../../mascots";
import { APP_VIEW_NAMES, isSpecialTabId, type AppViewKey } from "../../workspace";
import { isClosable, tabHeadline, tabTooltip, type TitleTab } from "../../workspace";
import { ReadinessIndicator } from "../../providers";
import { FolderPicker } from "../../projects";
import { isProjectFolder } from "../../lib/paths";

export const APP_VIEW_ICONS: Record<AppViewKey, IconComponent> = {
  search: Search,
  inbox: Inbox,
  notes: StickyNote,
  tasks: CheckCircle,
  kanban: MessageMultiple,
  activity: Activity,
  automations: Zap,
  whiteboard: Whiteboard,
  clickup: ListBullet,
  share: SmartPhone,
  browser: Globe,
};

export interface TitleBarProps {
  tabs: TitleTab[];
  activeId: string;
  windowTitle: string;
  onSelect(id: string): void;
  onNew(): void;
  onClose(id: string): void;
  onCloseMany(ids: string[], menuTabId: string): void;
  onCloseAll(): void;
  onReorder(ids: string[], movedId: string): void;
  onPlaceOnPane(tabId: string, paneId: string, edge: "left" | "right" | "top" | "bottom"): void;
  onPinFile(entryId: string): void;
  /** Archive or delete every conversation of a tab. */
  onArchiveTab?(tabId: string): void;
  onDeleteTab?(tabId: string): void;
  /** Selects the tab, then opens the Session overview of its focused conversation. */
  onOpenSessionOverview?(tabId: string): void;
  /** The views that may open in a new tab, in the menu's order, and opening one. */
  newTabViews?: readonly AppViewKey[];
  onOpenView?(key: AppViewKey): void;
  /** Whether the project rail is shown; a closed rail gets its toggle here. */
  projectRailOpen?: boolean;
  onToggleProjects?(): void;
  /** Shows or hides the project's terminal dock (a local project only). */
  onToggleTerminal?(): void;
  /** The window's project folder, and choosing another: with the rail closed and no project the bar offers the folder picker. */
  projectFolder?: string;
  onChooseProject?(path: string): void;
  /** Opens settings; offered as a button outside a project folder. */
  onOpenSettings?(): void;
  /** Buttons other features put in the bar (the Share panel's, the notifications'). */
  featureButtons?: ReactNode;
  /** Replaces the tab strip (the settings view puts its header here). */
  content?: ReactNode;
  /** The inset layout: a navigation block over the sidebar, no bottom border, the right panel's toggle. */
  inset?: boolean;
  onToggleSidebar?(): void;
  canGoBack?: boolean;
  canGoForward?: boolean;
  onGoBack?(): void;
  onGoForward?(): void;
  rightPanelOpen?: boolean;
  /** Present where the right panel is offered. */
  onToggleRightPanel?(): void;
  /** The working copy has changed files. */
  rightPanelDot?: boolean;
  rightPanelUnavailable?: boolean;
  /** The orvo of the active orvo tab: its name and look; its actions join the bar's right group. */
  orvo?: TitleOrvo;
  orvoOverviewOpen?: boolean;
  onToggleOrvoOverview?(): void;
  onOpenOrvoSettings?(): void;
  /** The buttons of features that sit just before the window controls (the notification bell, the share button). */
  trailing?: ReactNode;
}

export interface TitleOrvo {
  name: string;
}

const ignore = (p: Promise<unknown>) => void p.catch(() => undefined);

export function TitleBarButton({
  label,
  tooltip = label,
  icon: Icon,
  onClick,
  disabled,
  active,
  dot,
  className = "",
  onContextMenu,
  ...marks
}: {
  label: string;
  /** The hover text when it differs from the accessible name. */
  tooltip?: string;
  icon: IconComponent;
  onClick?: () => void;
  /** A right click opens this button's menu. */
  onContextMenu?: (e: ReactMouseEvent) => void;
  disabled?: boolean;
  /** The pressed look. */
  active?: boolean;
  /** An accent dot in the corner. */
  dot?: boolean;
  className?: string;
  [mark: `data-${string}`]: string | boolean | undefined;
}) {
  return (
    <button
      type="button"
      className={`title-bar-button ${className}`}
      title={tooltip}
      aria-label={label}
      aria-pressed={active === undefined ? undefined : active}
      disabled={disabled}
      data-active={active || undefined}
      data-no-drag
      onClick={disabled ? undefined : onClick}
      onContextMenu={
        onContextMenu &&
        ((e) => {
          e.preventDefault();
          onContextMenu(e);
        })
      }
      {...marks}
    >
      <Icon size={14} />
      {dot && <span className="title-bar-button-dot" aria-hidden />}
    </button>
  );
}

/** "Back" and "Forward", disabled when there is nowhere to go. */
export function NavigationButtons({ canGoBack, canGoForward, onGoBack, onGoForward }: { canGoBack?: boolean; canGoForward?: boolean; onGoBack?(): void; onGoForward?(): void }) {
  return (
    <span className="title-nav-buttons">
      <TitleBarButton label={`Back (${primaryModText}[)`} icon={ChevronLeft} disabled={!canGoBack || !onGoBack} onClick={onGoBack} />
      <TitleBarButton label={`Forward (${primaryModText}])`} icon={ChevronRight} disabled={!canGoForward || !onGoForward} onClick={onGoForward} />
    </span>
  );
}

/** Minimize, maximize or restore, and close; the maximized state is re-read after every resize. */
export function WindowControls() {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let alive = true;
    const read = () =>
      call("plugin:window|is_maximized").then(
        (v) => alive && setMaximized(v === true),
        () => undefined,
      );
    void read();
    // No window events reach the page; a maximize or restore resizes the document.
    const observer = new ResizeObserver(() => void read());
    observer.observe(document.documentElement);
    return () => {
      alive = false;
      observer.disconnect();
    };
  }, []);
  return (
    <div className="window-controls" data-no-drag>
      <button type="button" className="window-control" title="Minimize" aria-label="Minimize window" onClick={() => ignore(call("plugin:window|minimize"))}>
        <Minus size={14} />
      </button>
      <button
        type="button"
        className="window-control"
        title={maximized ? "Restore" : "Maximize"}
        aria-label={maximized ? "Restore window" : "Maximize window"}
        onClick={() => ignore(call("plugin:window|toggle_maximize"))}
      >
        <Square size={12} />
      </button>
      <button type="button" className="window-control window-control-close" title="Close" aria-label="Close window" onClick={() => ignore(call("plugin:window|close"))}>
        <X size={14} />
      </button>
    </div>
  );
}

interface MenuItem {
  label: string;
  shortcut?: string;
  description?: string;
  icon?: IconComponent;
  danger?: boolean;
  disabled?: boolean;
  run(): void;
}

function TabMenu({ tab, tabs, at, props, onDone }: { tab: TitleTab; tabs: TitleTab[]; at: { x: number; y: number }; props: TitleBarProps; onDone(): void }) {
  const index = tabs.findIndex((t) => t.id === tab.id);
  const { headline } = tabHeadline(tab);
  const others = tabs.filter((t) => t.id !== tab.id).map((t) => t.id);
  const right = tabs.slice(index + 1).map((t) => t.id);
  const left = tabs.slice(0, index).map((t) => t.id);
  const groups: MenuItem[][] = [
    [{ label: "Close Tab", shortcut: primaryModText + "W", disabled: !isClosable(tab, tabs.length), run: () => props.onClose(tab.id) }],
    [
      { label: "Close Other Tabs", disabled: others.length === 0, run: () => props.onCloseMany(others, tab.id) },
      { label: "Close Tabs to the Right", disabled: right.length === 0, run: () => props.onCloseMany(right, tab.id) },
      { label: "Close Tabs to the Left", disabled: left.length === 0, run: () => props.onCloseMany(left, tab.id) },
      {
        label: "Close All Tabs",
        shortcut: primaryModText + shiftModText + "W",
        disabled: !tabs.some((t) => isClosable(t, tabs.length)),
        run: () => props.onCloseAll(),
      },
    ],
  ];
  const count = tab.sessionCount;
  if (count > 0 && props.onOpenSessionOverview) {
    const open = props.onOpenSessionOverview;
    groups.push([{ label: "Open Session overview", description: count > 1 ? "For the focused conversation" : "Label, summary, bookmarks and files", run: () => open(tab.id) }]);
  }
  if (count > 0 && (props.onArchiveTab || props.onDeleteTab)) {
    const removal: MenuItem[] = [];
    if (props.onArchiveTab) removal.push({ label: "Archive", description: count > 1 ? `All ${count} conversations in this tab` : undefined, run: () => props.onArchiveTab!(tab.id) });
    if (props.onDeleteTab)
      removal.push({ label: "Delete", danger: true, description: count > 1 ? `Permanently delete all ${count} conversations in this tab` : undefined, run: () => props.onDeleteTab!(tab.id) });
    groups.push(removal);
  }
  return (
    <Popover anchor={at} side="bottom" align="start" width={244} onDismiss={onDone} aria-label={`Tab actions for ${headline}`} role="menu">
      <MenuGroups groups={groups} onDone={onDone} />
    </Popover>
  );
}

/** The menu of the new-tab button: a new session, then the views that may open in a tab. */
function NewTabMenu({ at, views, props, onDone }: { at: { x: number; y: number }; views: readonly AppViewKey[]; props: TitleBarProps; onDone(): void }) {
  const groups: MenuItem[][] = [
    [{ label: "New session", shortcut: primaryModText + "T", icon: Plus, run: props.onNew }],
    views.map((key) => ({ label: APP_VIEW_NAMES[key], icon: APP_VIEW_ICONS[key], run: () => props.onOpenView?.(key) })),
  ];
  return (
    <Popover anchor={at} side="bottom" align="start" width={220} onDismiss={onDone} aria-label="New tab" role="menu">
      <MenuGroups groups={groups} onDone={onDone} />
    </Popover>
  );
}

function MenuGroups({ groups, onDone }: { groups: MenuItem[][]; onDone(): void }) {
  return (
    <div className="menu-list">
      {groups.map((group, g) => (
        <div key={g} className="menu-group">
          {g > 0 && <div className="menu-separator" role="separator" />}
          {group.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className={"menu-item" + (item.danger ? " menu-item-danger" : "")}
              disabled={item.disabled}
              aria-disabled={item.disabled || undefined}
              onClick={() => {
                if (item.disabled) return;
                onDone();
                item.run();
              }}
            >
              <span className="menu-item-label">
                {item.icon && <item.icon size={14} />}
                <span className="menu-item-text">
                  <span>{item.label}</span>
                  {item.description && <span className="menu-description">{item.description}</span>}
                </span>
              </span>
              {item.shortcut && <span className="menu-shortcut">{item.shortcut}</span>}
            </button>
          ))}
        </div>
      ))}
    </div>
  );
}

function HarnessMarks({ tab, active }: { tab: TitleTab; active: boolean }) {
  const shown = tab.harnesses.slice(0, 3);
  const rest = tab.harnesses.length - shown.length;
  return (
    <span className="tab-harnesses" aria-hidden>
      {shown.map((h) => {
        const status = tab.busyHarnesses.includes(h) ? "busy" : tab.doneHarnesses.includes(h) ? "done" : "idle";
        return (
          <span key={h} className="tab-harness" data-harness-status={status} data-inactive={!active || undefined}>
            {status === "done" ? "✓" : h.slice(0, 1).toUpperCase()}
          </span>
        );
      })}
      {rest > 0 && <span className="tab-harness-more">+{rest}</span>}
    </span>
  );
}

function AppViewIcon({ view }: { view: AppViewKey }) {
  const Icon = APP_VIEW_ICONS[view];
  return (
    <span className="tab-harnesses" aria-hidden>
      <Icon size={14} />
    </span>
  );
}

const PLACE_MODE_DEPTH = 32;

/** The workspace's tab strip alone, without the new-tab buttons: the Session Manager's side pane heads its workspace with it. */
export function WorkspaceTabStrip(props: TitleBarProps) {
  return <TabStrip {...props} bare />;
}

function TabStrip(props: TitleBarProps & { bare?: boolean }) {
  const { tabs, activeId } = props;
  const strip = useRef<HTMLDivElement | null>(null);
  const [overflow, setOverflow] = useState({ left: false, right: false });
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [newTabMenu, setNewTabMenu] = useState<{ x: number; y: number } | null>(null);
  const viewsInTabs = !!props.onOpenView && !!props.newTabViews?.length;
  const newTabGroup = useRef<HTMLDivElement | null>(null);
  // A right click opens the menu at the pointer, the chevron below the group.
  const openNewTabMenu = (e?: ReactMouseEvent) => {
    const box = newTabGroup.current?.getBoundingClientRect();
    setNewTabMenu(e ? { x: e.clientX, y: e.clientY } : { x: box?.left ?? 0, y: (box?.bottom ?? 0) + 2 });
  };
  const [drop, setDrop] = useState(TabStripDropState.get());
  const placing = useRef<{ paneId: string | null; edge: "left" | "right" | "top" | "bottom" } | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => TabStripDropState.subscribe(setDrop), []);

  const measure = useCallback(() => {
    const el = strip.current;
    if (!el) return;
    const left = el.scrollLeft > 1;
    const right = el.scrollWidth - el.clientWidth - el.scrollLeft > 1;
    setOverflow((o) => (o.left === left && o.right === right ? o : { left, right }));
  }, []);

  useLayoutEffect(() => {
    measure();
  }, [tabs, activeId, measure]);

  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    const wheel = (e: WheelEvent) => {
      if (e.deltaX !== 0 || e.deltaY === 0 || el.scrollWidth <= el.clientWidth) return;
      el.scrollLeft += e.deltaY;
      e.preventDefault();
    };
    el.addEventListener("wheel", wheel, { passive: false });
    return () => {
      observer.disconnect();
      el.removeEventListener("wheel", wheel);
    };
  }, [measure]);

  const { draggingId, setItemRef, onItemPointerDown, consumeClick } = useAnimatedReorder(
    tabs.map((t) => t.id),
    (ids, moved) => latest.current.onReorder(ids, moved),
    "x",
    {
      // Dragged well below the strip, an inactive tab is placed on a pane instead.
      onMove(id, event) {
        const el = strip.current;
        if (!el || id === latest.current.activeId || isSpecialTabId(id)) return false;
        const bottom = el.getBoundingClientRect().bottom;
        if (event.clientY < bottom + PLACE_MODE_DEPTH && !(placing.current && event.clientY > bottom)) {
          placing.current = null;
          PaneDragState.set(null);
          return false;
        }
        const under = document.elementFromPoint(event.clientX, event.clientY)?.closest<HTMLElement>("[data-workspace-tab][data-active] [data-pane-id]");
        const paneId = under?.getAttribute("data-pane-id") ?? null;
        const edge = under ? dropEdgeAt(event.clientX, event.clientY, under.getBoundingClientRect()) : "left";
        placing.current = { paneId, edge };
        PaneDragState.set({ fromId: id, overId: paneId, edge });
        return paneId !== null;
      },
      onDrop(id) {
        const place = placing.current;
        placing.current = null;
        PaneDragState.set(null);
        if (!place?.paneId) return false;
        latest.current.onPlaceOnPane(id, place.paneId, place.edge);
        return true;
      },
      onEnd() {
        placing.current = null;
        PaneDragState.set(null);
      },
    },
  );

  useEffect(() => {
    if (draggingId) return;
    const el = strip.current?.querySelector<HTMLElement>(`[data-title-tab-id="${CSS.escape(activeId)}"]`);
    el?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [activeId, draggingId]);

  const scrollBy = (dir: 1 | -1) => {
    const el = strip.current;
    if (el) el.scrollBy({ left: dir * Math.max(el.clientWidth * 0.6, 112), behavior: "smooth" });
  };
  const menuTab = menu && tabs.find((t) => t.id === menu.id);

  return (
    <div className="title-tabs" data-no-drag>
      {overflow.left && (
        <button type="button" className="tab-scroll tab-scroll-left" aria-label="Scroll tabs left" title="Scroll tabs left" onClick={() => scrollBy(-1)}>
          <ChevronLeft size={12} />
        </button>
      )}
      <div
        ref={strip}
        className="title-tab-strip"
        data-title-tab-strip
        data-fade-left={overflow.left || undefined}
        data-fade-right={overflow.right || undefined}
        onScroll={measure}
        role="tablist"
      >
        {tabs.map((tab) => {
          const active = tab.id === activeId;
          const closable = isClosable(tab, tabs.length);
          const { headline, meta } = tabHeadline(tab);
          const hint = drop && drop.targetTabId === tab.id ? drop.position : null;
          return (
            <div
              key={tab.id}
              ref={(el) => setItemRef(tab.id, el)}
              className="title-tab-slot reorder-item tab-motion"
              data-title-tab-id={tab.id}
              data-tab-slot-id={tab.id}
              data-dragging={draggingId === tab.id || undefined}
            >
              <div
                role="tab"
                tabIndex={0}
                aria-selected={active}
                aria-label={tabTooltip(tab)}
                title={tabTooltip(tab)}
                className="title-tab"
                data-title-tab
                data-title-tab-active={active || undefined}
                data-blank={tab.blank || undefined}
                onPointerDown={(e) => {
                  if (e.button === 1) {
                    e.preventDefault();
                    return;
                  }
                  // The close button inside the tab starts no drag (the strip itself is outside the window's drag region).
                  const noDrag = (e.target as Element).closest("[data-no-drag]");
                  if (e.button !== 0 || tabs.length < 2 || (noDrag && e.currentTarget.contains(noDrag))) return;
                  onItemPointerDown(tab.id, e.nativeEvent);
                }}
                onAuxClick={(e) => {
                  if (e.button === 1 && closable) props.onClose(tab.id);
                }}
                onClick={() => {
                  if (consumeClick()) return;
                  props.onSelect(tab.id);
                }}
                onDoubleClick={() => tab.previewFileId && props.onPinFile(tab.previewFileId)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setMenu({ id: tab.id, x: e.clientX, y: e.clientY });
                }}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") props.onSelect(tab.id);
                  if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
                    e.preventDefault();
                    const r = e.currentTarget.getBoundingClientRect();
                    setMenu({ id: tab.id, x: r.left, y: r.bottom });
                  }
                }}
              >
                {tab.appView ? (
                  <AppViewIcon view={tab.appView} />
                ) : tab.orvo ? (
                  <span className="tab-harnesses" aria-hidden>
                    <PixelMascot name={tab.orvo.mascot} color={tab.orvo.color} status={tab.orvo.status} className="size-4 shrink-0" />
                  </span>
                ) : (
                  <HarnessMarks tab={tab} active={active} />
                )}
                <span className="title-tab-text">
                  <span className="title-tab-headline" data-preview={tab.previewFileId ? true : undefined}>
                    {headline}
                    {tab.dirty && <span className="title-tab-dirty" title="Unsaved changes" aria-label="Unsaved changes" />}
                  </span>
                  {meta && <span className="title-tab-meta">{meta}</span>}
                </span>
                {closable && (
                  <button
                    type="button"
                    className="title-tab-close"
                    title="Close Tab"
                    aria-label={`Close ${headline}`}
                    data-no-drag
                    onPointerDown={(e) => e.stopPropagation()}
                    onClick={(e) => {
                      e.stopPropagation();
                      props.onClose(tab.id);
                    }}
                  >
                    <X size={11} />
                  </button>
                )}
              </div>
              {hint && <span className="pane-tab-drop-hint" data-pane-tab-drop-hint={hint} />}
            </div>
          );
        })}
      </div>
      {overflow.right && (
        <button type="button" className="tab-scroll tab-scroll-right" aria-label="Scroll tabs right" title="Scroll tabs right" onClick={() => scrollBy(1)}>
          <ChevronRight size={12} />
        </button>
      )}
      {!props.bare && <div className="new-tab-group" data-new-tab-group ref={newTabGroup}>
        <TitleBarButton label={`New session (${primaryModText}T)`} icon={Plus} onClick={props.onNew} onContextMenu={viewsInTabs ? (e) => openNewTabMenu(e) : undefined} />
        {viewsInTabs && <TitleBarButton label="Open a view in a new tab" icon={ChevronDown} className="new-tab-chevron" onClick={() => openNewTabMenu()} data-new-tab-menu-trigger />}
        {props.onToggleTerminal && <TitleBarButton label={`Toggle terminal (${primaryModText}\`)`} icon={Terminal} onClick={props.onToggleTerminal} />}
      </div>}
      {newTabMenu && <NewTabMenu at={newTabMenu} views={props.newTabViews!} props={props} onDone={() => setNewTabMenu(null)} />}
      {menuTab && menu && <TabMenu tab={menuTab} tabs={tabs} at={{ x: menu.x, y: menu.y }} props={props} onDone={() => setMenu(null)} />}
    </div>
  );
}

function TitleBarImpl(props: TitleBarProps & { children?: ReactNode }) {
  useEffect(() => {
    document.title = props.windowTitle;
    ignore(call("plugin:window|set_title", { value: props.windowTitle }));
  }, [props.windowTitle]);
  return (
    <header
      className={props.inset ? "title-bar title-bar-inset" : "title-bar"}
      data-title-bar
      data-inset-title-bar={props.inset || undefined}
      onPointerDown={startWindowDrag}
      onDoubleClick={toggleMaximizeFromRegion}
    >
      {props.inset ? (
        <div className="inset-title-nav" data-inset-title-nav>
          <span className="inset-title-gap" />
          {props.onToggleSidebar && <TitleBarButton label={`Toggle Sidebar (${primaryModText}B)`} icon={PanelLeft} onClick={props.onToggleSidebar} data-sidebar-peek-trigger />}
          <span className="flex-1" />
          <NavigationButtons canGoBack={props.canGoBack} canGoForward={props.canGoForward} onGoBack={props.onGoBack} onGoForward={props.onGoForward} />
        </div>
      ) : (
        props.projectRailOpen === false && props.onToggleProjects && <TitleBarButton label="Toggle Projects" icon={PanelLeft} onClick={props.onToggleProjects} />
      )}
      {!props.inset && props.projectRailOpen === false && props.onChooseProject && !isProjectFolder(props.projectFolder ?? "") && (
        <span className="title-bar-folder-picker" data-no-drag>
          <FolderPicker folder={props.projectFolder ?? "~"} emptyText="No project" maxWidth={256} onChoose={props.onChooseProject} />
        </span>
      )}
      {props.content ?? <TabStrip {...props} />}
      {!props.content && props.featureButtons && <span className="title-bar-features" data-no-drag>{props.featureButtons}</span>}
      {props.onOpenSettings && !props.content && <TitleBarButton label={`Settings (${primaryModText},)`} icon={Settings} onClick={props.onOpenSettings} />}
      {isLinux && !props.content && <span className="title-bar-text">{props.windowTitle}</span>}
      {!isLinux && !props.content && <span className="flex-1" />}
      {((props.inset && props.onToggleRightPanel) || (props.orvo && !props.content)) && (
        <div className="title-bar-right" data-no-drag>
          {props.inset && props.onToggleRightPanel && (
          <TitleBarButton
            label={
              props.rightPanelDot && !props.rightPanelUnavailable && !props.orvo
                ? `Toggle right sidebar (${primaryModText}${shiftModText}B, uncommitted changes)`
                : `Toggle right sidebar (${primaryModText}${shiftModText}B)`
            }
            icon={GitBranch}
            active={!!props.rightPanelOpen}
            dot={!!props.rightPanelDot && !props.rightPanelUnavailable && !props.orvo}
            disabled={props.rightPanelUnavailable || !!props.orvo}
            onClick={props.onToggleRightPanel}
            data-right-panel-toggle
          />
          )}
          {props.orvo && !props.content && (
            <OrvoTitleActions name={props.orvo.name} overviewOpen={!!props.orvoOverviewOpen} onToggleOverview={props.onToggleOrvoOverview} onOpenSettings={props.onOpenOrvoSettings} />
          )}
        </div>
      )}
      <ReadinessIndicator />
      {props.trailing && !props.content && (
        <div className="title-bar-right" data-no-drag data-title-bar-trailing>
          {props.trailing}
        </div>
      )}
      {!isMac && <WindowControls />}
    </header>
  );
}

/** The overview toggle and the settings button of a shown orvo. */
function OrvoTitleActions({ name, overviewOpen, onToggleOverview, onOpenSettings }: { name: string; overviewOpen: boolean; onToggleOverview?(): void; onOpenSettings?(): void }) {
  return (
    <>
      {onToggleOverview && (
        <TitleBarButton label="Overview" tooltip={overviewOpen ? "Hide overview" : "Show overview"} icon={DashboardSquare} active={overviewOpen} onClick={onToggleOverview} data-orvo-title-overview />
      )}
      {onOpenSettings && <TitleBarButton label={`${name} settings`} icon={Settings} onClick={onOpenSettings} data-orvo-title-settings />}
    </>
  );
}

export const TitleBar = memo(TitleBarImpl);
