// The browser pane view: the tab strip, the toolbar with the address field
// and its menus, the page area over which the core's tab webview is kept
// (frozen as a still while the front end covers it), the page's right-click
// menu, the console and network panel, the notice line and the downloads.
// Shown as the full-page "browser" view and inside the side panel.

import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { listen } from "../coreTabs";
import { Bookmark, Code, CursorMagicSelection, Globe, Image as Camera, MoreHorizontal, X } from "../../lib/icons";
import { startWindowDrag, toggleMaximizeFromRegion } from "../../lib/windowDrag";
import { ContextMenu } from "../../files";
import { toggleBookmark } from "../bookmarks";
import { history, pageFit, physicalBounds, preloadWaiting, revealDownload, showActiveTab, viewKeyAction, type Bounds } from "../pageControl";
import { requestContextElement, type ElementAnswer } from "../pageActions";
import type { ContextMenuTarget } from "../pageMenu";
import {
  activeTab,
  closeTab,
  dismissDownload,
  dismissNotice,
  downloadName,
  flushKeptAttachments,
  getBrowserState,
  navigate,
  openNewTab,
  pick,
  screenshotToChat,
  selectTab,
  setFit,
  setPanelWidth,
  setZoom,
  subscribeBrowser,
  DEFAULT_PANEL_WIDTH,
  MIN_PANEL_WIDTH,
} from "../store";
import { shortAddress } from "../chatTexts";
import { holdBrowserViewActive } from "../linkGestures";
import { AddressField } from "./AddressField";
import { BookmarksMenu, MoreMenu } from "./BrowserMenus";
import { DevPanel } from "./DevPanel";
import { useLivePage } from "./livePage";
import { PageMenu } from "./PageMenu";

export interface BrowserViewProps {
  active: boolean;
  panel?: boolean;
  tabbed?: boolean;
  still?: boolean;
  onFrozen?: () => void;
  onClose?: () => void;
}

function useBrowserState() {
  return useSyncExternalStore(subscribeBrowser, getBrowserState);
}

function tabLabel(tab: { title: string; url: string; pending: string | null }): string {
  if (tab.title) return tab.title;
  const address = tab.url || tab.pending;
  return address ? shortAddress(address, 40) : "New tab";
}

type OpenMenu = { kind: "screenshot" | "bookmarks" | "more"; anchor: Element } | null;
interface RightClick {
  target: ContextMenuTarget;
  x: number;
  y: number;
  element: Promise<ElementAnswer | null>;
}

const toolButton = "flex h-6 w-6 items-center justify-center rounded opacity-70 hover:bg-white/10 hover:opacity-100 disabled:opacity-30 aria-pressed:bg-white/15 aria-pressed:opacity-100";

export function BrowserView({ active, panel = false, tabbed = false, still = false, onFrozen, onClose }: BrowserViewProps) {
  const state = useBrowserState();
  const tab = activeTab(state);
  const areaRef = useRef<HTMLDivElement>(null);
  const pageRef = useRef<HTMLDivElement>(null);
  const addressRef = useRef<HTMLInputElement>(null);
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [devOpen, setDevOpen] = useState(false);
  const [rightClick, setRightClick] = useState<RightClick | null>(null);
  const [area, setArea] = useState<{ width: number; height: number } | null>(null);
  const live = useLivePage({ active, tab: tab.id, opened: tab.opened, pageRef, still, onFrozen });
  const { freeze, setHold } = live;

  const bounds = (): Bounds | null => {
    const rect = pageRef.current?.getBoundingClientRect();
    return rect && rect.width > 0 && rect.height > 0 ? physicalBounds(rect, window.devicePixelRatio || 1) : null;
  };

  // While shown the view counts as a browser view on screen, and leaving it hands kept attachments over.
  useEffect(() => {
    if (!active) return;
    const release = holdBrowserViewActive();
    return () => {
      release();
      setTimeout(flushKeptAttachments, 150);
    };
  }, [active]);

  // Opening the active tab.
  useEffect(() => {
    if (!active) return;
    void showActiveTab(bounds()).then((had) => {
      if (!had) addressRef.current?.focus();
    });
    void preloadWaiting(bounds());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, tab.id, tab.url, tab.pending, tab.opened]);

  // The page area's free size, for fitting a page size into it.
  useEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      setArea((old) => (old && old.width === r.width && old.height === r.height ? old : { width: r.width, height: r.height }));
    };
    measure();
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);
  const fit = area ? pageFit(area, tab.size) : 1;
  useEffect(() => {
    if (Math.abs(fit - tab.fit) < 0.005) return;
    setFit(tab.id, fit);
    setZoom(tab.id);
  }, [fit, tab.fit, tab.id]);

  // The page's own right-click menu, drawn over the frozen page.
  useEffect(() => {
    if (!active || !tab.opened) return;
    let unlisten: (() => void) | undefined;
    try {
      unlisten = listen<ContextMenuTarget>("browser://context-menu", (event) => {
        if (!event || typeof event !== "object" || event.tab !== tab.id) return;
        const rect = pageRef.current?.getBoundingClientRect();
        if (!rect || rect.width <= 0 || rect.height <= 0) return;
        const ratio = window.devicePixelRatio || 1;
        setHold(true);
        const element = requestContextElement(tab.id);
        void freeze().then(() =>
          setRightClick({ target: event, x: rect.left + (Number(event.x) || 0) / ratio, y: rect.top + (Number(event.y) || 0) / ratio, element }),
        );
      });
    } catch {
      // A page without the bridge hears no events.
    }
    return () => unlisten?.();
  }, [active, tab.opened, tab.id, freeze, setHold]);
  const closeRightClick = () => {
    setRightClick(null);
    live.setHold(false);
  };

  const onViewKey = (e: KeyboardEvent) => {
    if (!tab.opened) return;
    const action = viewKeyAction(e, tab.zoom);
    if (!action) return;
    e.preventDefault();
    if ("zoom" in action) setZoom(tab.id, action.zoom);
    else if ("reload" in action) history(tab.id, action.reload);
    else toggleBookmark(tab.url, tab.title);
  };

  const focusAddress = () => setTimeout(() => addressRef.current?.focus(), 0);
  const strip = (
    <div role="tablist" aria-label="Browser tabs" className="browser-tabs flex min-w-0 items-center gap-1 px-2 py-1">
      {state.tabs.map((t) => {
        const label = tabLabel(t);
        const selected = t.id === tab.id;
        return (
          <div
            key={t.id}
            role="tab"
            tabIndex={0}
            aria-selected={selected}
            title={t.url || t.pending || undefined}
            className={`browser-tab group flex min-w-0 max-w-48 items-center gap-1 rounded px-2 py-0.5 text-[12px] ${selected ? "bg-white/10" : "opacity-70 hover:bg-white/5"}`}
            onClick={() => selectTab(t.id)}
            onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && selectTab(t.id)}
            onAuxClick={(e) => e.button === 1 && closeTab(t.id)}
          >
            {t.loading ? <span className="browser-spinner h-3 w-3 animate-spin rounded-full border border-current border-t-transparent" /> : <Globe size={12} aria-hidden />}
            <span className="truncate">{label}</span>
            <button
              type="button"
              aria-label={`Close ${label}`}
              title="Close tab"
              className={selected ? "" : "invisible group-hover:visible"}
              onClick={(e) => {
                e.stopPropagation();
                closeTab(t.id);
              }}
            >
              <X size={11} aria-hidden />
            </button>
          </div>
        );
      })}
      <button
        type="button"
        aria-label="New tab"
        className="px-1.5 text-[13px] opacity-70 hover:opacity-100"
        onClick={() => {
          openNewTab();
          focusAddress();
        }}
      >
        +
      </button>
      {panel && onClose && (
        <button type="button" aria-label="Close Browser panel" className="ml-auto opacity-70 hover:opacity-100" onClick={onClose}>
          <X size={12} aria-hidden />
        </button>
      )}
    </div>
  );

  const picking = tab.picking;
  const openMenu = (kind: "screenshot" | "bookmarks" | "more") => (e: React.MouseEvent<HTMLButtonElement>) =>
    setMenu(menu?.kind === kind ? null : { kind, anchor: e.currentTarget });
  const toolbar = (
    <div className="browser-toolbar flex items-center gap-1 px-2 py-1">
      <button type="button" className={toolButton} aria-label="Back" disabled={!tab.opened} onClick={() => history(tab.id, "back")}>‹</button>
      <button type="button" className={toolButton} aria-label="Forward" disabled={!tab.opened} onClick={() => history(tab.id, "forward")}>›</button>
      <button
        type="button"
        className={toolButton}
        aria-label="Reload (Shift-click to skip the cache)"
        title="Reload (Shift-click to skip the cache)"
        disabled={!tab.opened}
        onClick={(e) => history(tab.id, e.shiftKey ? "hardReload" : "reload")}
      >
        ↻
      </button>
      <AddressField ref={addressRef} tab={tab} onOpen={(address) => navigate(tab.id, address)} />
      <button
        type="button"
        className={toolButton}
        aria-label={picking === "element" ? "Stop picking" : "Pick elements and comment"}
        title={picking === "element" ? "Stop picking" : "Pick elements and comment"}
        aria-pressed={picking === "element"}
        disabled={!tab.opened}
        onClick={() => void pick(tab.id, picking === "element" ? null : "element")}
      >
        <CursorMagicSelection size={13} aria-hidden />
      </button>
      <button
        type="button"
        className={toolButton}
        aria-label="Screenshot to chat"
        title="Screenshot to chat"
        aria-pressed={picking === "area"}
        aria-haspopup="menu"
        disabled={!tab.opened}
        onClick={openMenu("screenshot")}
      >
        <Camera size={13} aria-hidden />
      </button>
      <button type="button" className={toolButton} aria-label="Console and network" title="Console and network" aria-pressed={devOpen} onClick={() => setDevOpen(!devOpen)}>
        <Code size={13} aria-hidden />
      </button>
      <button type="button" className={toolButton} aria-label="Bookmarks" title="Bookmarks" aria-haspopup="menu" onClick={openMenu("bookmarks")}>
        <Bookmark size={13} aria-hidden />
      </button>
      <button type="button" className={toolButton} aria-label="More" title="More" aria-haspopup="menu" onClick={openMenu("more")}>
        <MoreHorizontal size={13} aria-hidden />
      </button>
      {!panel && onClose && (
        <button type="button" className={toolButton} aria-label="Close Browser" onClick={onClose}>
          <X size={12} aria-hidden />
        </button>
      )}
    </div>
  );

  // The full-page view leads with its toolbar as the window's drag region; the side panel and the inset tab lead with the tab strip.
  const fullPage = !panel && !tabbed;
  const sized = tab.size !== null;
  const pageStyle = sized && tab.size
    ? { width: Math.floor(tab.size.width * fit), height: tab.size.height !== undefined ? Math.floor(tab.size.height * fit) : undefined }
    : undefined;
  return (
    <section
      role="region"
      aria-label="Browser"
      className={`browser-view flex h-full min-h-0 flex-col ${tabbed ? "browser-tabbed" : ""}`}
      data-page-keys={tab.opened || undefined}
      onKeyDown={onViewKey}
    >
      {fullPage ? (
        <header className="browser-header" data-window-drag-region onPointerDown={startWindowDrag} onDoubleClick={toggleMaximizeFromRegion}>
          {toolbar}
        </header>
      ) : (
        strip
      )}
      {fullPage ? strip : toolbar}
      {state.notice && (
        <div role={state.notice.tone === "error" ? "alert" : "status"} className={`browser-notice flex items-center gap-2 px-3 py-1 text-[12px] ${state.notice.tone === "error" ? "text-red-300" : ""}`}>
          <span className="flex-1">{state.notice.text}</span>
          <button type="button" onClick={dismissNotice}>Dismiss</button>
        </div>
      )}
      <div ref={areaRef} className={`browser-page-area relative flex min-h-0 flex-1 ${sized ? "items-center justify-center p-3" : ""}`}>
        <div className={sized ? "browser-device-rim" : "contents"} style={sized ? { padding: 6 } : undefined}>
          <div ref={pageRef} className={`browser-page relative ${sized ? "" : "h-full w-full"}`} style={sized ? { ...pageStyle, height: pageStyle?.height ?? (area ? area.height - 36 : undefined) } : undefined} data-browser-page>
            {!tab.opened && (
              <div className="flex h-full flex-col items-center justify-center gap-1 text-[13px] opacity-70">
                <p>Search or type an address above.</p>
                <p>Right-click a link in a chat and pick Open in Orvex to load it here.</p>
              </div>
            )}
            {live.snapshot && (
              <button
                type="button"
                className="browser-page-still absolute inset-0 block h-full w-full cursor-default"
                aria-label="Page (paused while a menu or message is open). Click to bring it back."
                title="Click to bring the live page back"
                onClick={live.bringBack}
                data-browser-still
              >
                <img src={live.snapshot} alt="" className="h-full w-full object-fill" draggable={false} />
              </button>
            )}
          </div>
        </div>
      </div>
      {devOpen && <DevPanel tab={tab} onClose={() => setDevOpen(false)} />}
      {state.downloads.length > 0 && (
        <ul className="browser-downloads flex flex-col gap-0.5 px-3 py-1 text-[12px]">
          {state.downloads.map((d) => {
            const name = downloadName(d);
            return (
              <li key={d.key} className="flex items-center gap-2">
                <span className="truncate">{name}</span>
                <span className={d.status === "failed" ? "text-red-300" : "opacity-70"}>
                  {d.status === "started" ? "Downloading…" : d.status === "done" ? "In Downloads" : "Failed"}
                </span>
                {d.status === "done" && d.path && (
                  <button type="button" onClick={() => revealDownload(d.path as string)}>
                    Show
                  </button>
                )}
                <button type="button" aria-label={`Dismiss ${name}`} onClick={() => dismissDownload(d.key)}>
                  <X size={11} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {menu?.kind === "screenshot" && (
        <ContextMenu
          anchor={menu.anchor}
          width={180}
          ariaLabel="Screenshot to chat"
          items={[
            { kind: "item", id: "page", label: "Visible page" },
            { kind: "item", id: "area", label: "Drag an area" },
          ]}
          onPick={(id) => (id === "page" ? void screenshotToChat(tab.id, null) : void pick(tab.id, "area"))}
          onClose={() => setMenu(null)}
        />
      )}
      {menu?.kind === "bookmarks" && <BookmarksMenu anchor={menu.anchor} tab={tab} onClose={() => setMenu(null)} />}
      {menu?.kind === "more" && <MoreMenu anchor={menu.anchor} tab={tab} onClose={() => setMenu(null)} />}
      {rightClick && (
        <PageMenu
          target={rightClick.target}
          x={rightClick.x}
          y={rightClick.y}
          errors={tab.console.filter((r) => r.level === "error").length}
          element={rightClick.element}
          onClose={closeRightClick}
        />
      )}
    </section>
  );
}

let windowWidth = typeof window !== "undefined" ? window.innerWidth : 1280;

/** The widest the side panel may be: the larger of 320 and three quarters of the window. */
export function panelMaxWidth(width: number): number {
  return Math.max(MIN_PANEL_WIDTH, Math.round(width * 0.75));
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(windowWidth);
  useEffect(() => {
    const read = () => {
      if (window.innerWidth >= 200 && document.visibilityState === "visible") windowWidth = window.innerWidth;
      setWidth(windowWidth);
    };
    read();
    window.addEventListener("resize", read);
    document.addEventListener("visibilitychange", read);
    return () => {
      window.removeEventListener("resize", read);
      document.removeEventListener("visibilitychange", read);
    };
  }, []);
  return width;
}

/** The side panel: the view in an aside beside the chats, at the stored width, resized from its left edge. */
export function BrowserSidePanel(props: BrowserViewProps) {
  const state = useBrowserState();
  const max = panelMaxWidth(useWindowWidth());
  const [dragWidth, setDragWidth] = useState<number | null>(null);
  const width = Math.min(dragWidth ?? state.panelWidth, max);
  const drag = useRef<{ startX: number; startWidth: number } | null>(null);
  const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { startX: e.clientX, startWidth: width };
    setDragWidth(width);
  };
  const onMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    setDragWidth(Math.min(max, Math.max(MIN_PANEL_WIDTH, d.startWidth + d.startX - e.clientX)));
  };
  const onUp = () => {
    if (!drag.current) return;
    drag.current = null;
    if (dragWidth !== null) setPanelWidth(dragWidth);
    setDragWidth(null);
  };
  return (
    <aside
      aria-label="Browser panel"
      className="browser-side-panel relative flex h-full shrink-0 flex-col border-l border-edge"
      style={{ width, display: props.active ? undefined : "none" }}
    >
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize Browser panel"
        aria-valuemin={MIN_PANEL_WIDTH}
        aria-valuemax={max}
        aria-valuenow={width}
        className="browser-panel-resize absolute inset-y-0 -left-1 z-10 w-2 cursor-col-resize hover:bg-white/10"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
        onDoubleClick={() => setPanelWidth(DEFAULT_PANEL_WIDTH)}
      />
      <BrowserView {...props} panel still={props.still || dragWidth !== null} />
    </aside>
  );
}
