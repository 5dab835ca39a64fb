// The browser pane view: the tab strip, the toolbar with the address field,
// the page area over which the core's tab webview is kept, the notice line
// and the downloads. Shown as the full-page "browser" view and inside the
// side panel beside the chats.

import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import { Globe, X } from "../../lib/icons";
import { history, pageCovered, revealDownload, physicalBounds, placePage, preloadWaiting, setPageVisible, showActiveTab, type Bounds } from "../pageControl";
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
  selectTab,
  subscribeBrowser,
} from "../store";
import { shortAddress } from "../chatTexts";
import { normalizeBrowserAddress } from "../webLinks";
import { holdBrowserViewActive } from "../linkGestures";

export interface BrowserViewProps {
  active: boolean;
  panel?: boolean;
  tabbed?: boolean;
  onClose?: () => void;
}

const SYNC_MS = 120;

function useBrowserState() {
  return useSyncExternalStore(subscribeBrowser, getBrowserState);
}

function tabLabel(tab: { title: string; url: string; pending: string | null }): string {
  if (tab.title) return tab.title;
  const address = tab.url || tab.pending;
  return address ? shortAddress(address, 40) : "New tab";
}

export function BrowserView({ active, panel = false, tabbed = false, onClose }: BrowserViewProps) {
  const state = useBrowserState();
  const tab = activeTab(state);
  const pageRef = useRef<HTMLDivElement>(null);
  const addressRef = useRef<HTMLInputElement>(null);
  const [editing, setEditing] = useState<string | null>(null);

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

  // Keeping the live page over the page area, hidden while the front end covers it.
  useEffect(() => {
    if (!active || !tab.opened) return;
    const sync = () => {
      const el = pageRef.current;
      const rect = el?.getBoundingClientRect();
      const area = rect && rect.width > 0 && rect.height > 0 ? rect : null;
      if (area && document.visibilityState === "visible" && !pageCovered(area)) {
        placePage(physicalBounds(area, window.devicePixelRatio || 1));
        setPageVisible(true);
      } else {
        setPageVisible(false);
      }
    };
    sync();
    const timer = setInterval(sync, SYNC_MS);
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(sync) : null;
    if (pageRef.current) observer?.observe(pageRef.current);
    window.addEventListener("resize", sync);
    document.addEventListener("visibilitychange", sync);
    window.addEventListener("orvex:uiscalechange", sync);
    return () => {
      clearInterval(timer);
      observer?.disconnect();
      window.removeEventListener("resize", sync);
      document.removeEventListener("visibilitychange", sync);
      window.removeEventListener("orvex:uiscalechange", sync);
      setPageVisible(false);
    };
  }, [active, tab.opened, tab.id]);

  const shownAddress = editing ?? (tab.url || tab.pending || "");
  const go = () => {
    const address = normalizeBrowserAddress(editing ?? "");
    if (!address) return;
    setEditing(null);
    addressRef.current?.blur();
    navigate(tab.id, address);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") go();
    else if (e.key === "Escape") {
      setEditing(null);
      addressRef.current?.blur();
    }
  };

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
          setTimeout(() => addressRef.current?.focus(), 0);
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

  const toolbar = (
    <div className="browser-toolbar flex items-center gap-1 px-2 py-1">
      <button type="button" aria-label="Back" disabled={!tab.opened} onClick={() => history(tab.id, "back")}>‹</button>
      <button type="button" aria-label="Forward" disabled={!tab.opened} onClick={() => history(tab.id, "forward")}>›</button>
      <button
        type="button"
        aria-label="Reload (Shift-click to skip the cache)"
        disabled={!tab.opened}
        onClick={(e) => history(tab.id, e.shiftKey ? "hardReload" : "reload")}
      >
        ↻
      </button>
      <input
        ref={addressRef}
        className="browser-address min-w-0 flex-1 rounded bg-black/20 px-2 py-0.5 text-[12px]"
        placeholder="Search or type an address"
        aria-label="Address"
        value={shownAddress}
        onFocus={(e) => {
          setEditing(tab.url || tab.pending || "");
          e.currentTarget.select();
        }}
        onBlur={() => setTimeout(() => setEditing(null), 120)}
        onChange={(e) => setEditing(e.target.value)}
        onKeyDown={onKey}
      />
      {!panel && onClose && (
        <button type="button" aria-label="Close Browser" onClick={onClose}>
          <X size={12} aria-hidden />
        </button>
      )}
    </div>
  );

  return (
    <section role="region" aria-label="Browser" className={`browser-view flex h-full min-h-0 flex-col ${tabbed ? "browser-tabbed" : ""}`}>
      {strip}
      {toolbar}
      {state.notice && (
        <div role={state.notice.tone === "error" ? "alert" : "status"} className={`browser-notice flex items-center gap-2 px-3 py-1 text-[12px] ${state.notice.tone === "error" ? "text-red-300" : ""}`}>
          <span className="flex-1">{state.notice.text}</span>
          <button type="button" onClick={dismissNotice}>Dismiss</button>
        </div>
      )}
      <div ref={pageRef} className="browser-page relative min-h-0 flex-1" data-browser-page>
        {!tab.opened && (
          <div className="flex h-full flex-col items-center justify-center gap-1 text-[13px] opacity-70">
            <p>Search or type an address above.</p>
            <p>Right-click a link in a chat and pick Open in Orvex to load it here.</p>
          </div>
        )}
      </div>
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
    </section>
  );
}

/** The side panel: the view in an aside beside the chats, at the stored width. */
export function BrowserSidePanel(props: BrowserViewProps) {
  const state = useBrowserState();
  const width = Math.min(state.panelWidth, Math.max(320, Math.round(window.innerWidth * 0.75)));
  return (
    <aside aria-label="Browser panel" className="browser-side-panel flex h-full shrink-0 flex-col border-l border-edge" style={{ width, display: props.active ? undefined : "none" }}>
      <BrowserView {...props} panel />
    </aside>
  );
}
