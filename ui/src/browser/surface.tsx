// The browser as the window shows it: the full-page "browser" view, the
// side panel beside the chats, their registration with the workspace's view
// openers, and where links asked to open in a browser pane go.

import { Suspense, useEffect, useState, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView, registerBrowserSurface } from "../workspace";
import { closeAllPages, getBrowserState, openInPane, setPanelOpen, subscribeBrowser } from "./store";
import type { BrowserViewProps } from "./views/BrowserView";

const LazyBrowserView = registerLazyView<BrowserViewProps>("browser", () => import("./views/BrowserView").then((m) => m.BrowserView));
const LazyBrowserSidePanel = registerLazyView<BrowserViewProps>("browser side panel", () => import("./views/BrowserView").then((m) => m.BrowserSidePanel));

const flag = createShownFlag();
const subscribe = flag.subscribe;

export const openBrowserView = () => flag.set(true);
export const closeBrowserView = () => flag.set(false);
export const browserViewOpen = flag.get;

registerAppView("browser", { open: openBrowserView, close: closeBrowserView, shown: browserViewOpen, subscribe });
registerBrowserSurface({
  showInView(url) {
    openInPane(url);
    openBrowserView();
  },
  openSidePanel(url) {
    openInPane(url);
    setPanelOpen(true);
  },
});

/** The full-page browser view while shown; `kept` keeps it mounted and hidden while another tab of the inset strip shows. */
export function BrowserSurface({ kept = false, tabbed = false, onClose = closeBrowserView }: { kept?: boolean; tabbed?: boolean; onClose?: () => void }) {
  const shown = useSyncExternalStore(subscribe, flag.get);
  useEffect(() => {
    if (shown && !LazyBrowserView.loaded()) void LazyBrowserView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  // Closing the view's tab with the side panel closed ends the pages too.
  const close = () => {
    onClose();
    if (tabbed && !getBrowserState().panelOpen) closeAllPages();
  };
  return (
    <div className="workspace-surface" data-surface="browser" aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyBrowserView active={shown} tabbed={tabbed} onClose={close} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

export const PANEL_SLIDE_MS = 180;

/**
 * The side panel beside the chats, hidden while a full-page view covers them.
 * It slides in and out; while it moves the page inside stays still, and the
 * closing slide starts once the view reports its page frozen.
 */
export function BrowserPanelSurface({ covered }: { covered: boolean }) {
  const panelOpen = useSyncExternalStore(subscribeBrowser, () => getBrowserState().panelOpen);
  const shown = useSyncExternalStore(subscribe, flag.get);
  const [phase, setPhase] = useState<"closed" | "opening" | "open" | "freezing" | "closing">(panelOpen ? "open" : "closed");
  useEffect(() => {
    if (panelOpen && (phase === "closed" || phase === "closing" || phase === "freezing")) setPhase("opening");
    else if (!panelOpen && (phase === "open" || phase === "opening")) setPhase("freezing");
  }, [panelOpen, phase]);
  useEffect(() => {
    if (phase === "open" || phase === "closed") return;
    // A view that never reports (not loaded yet) lets the closing slide start anyway.
    const next = phase === "opening" ? "open" : phase === "closing" ? "closed" : "closing";
    const timer = setTimeout(() => setPhase(next), phase === "freezing" ? 2 * PANEL_SLIDE_MS : PANEL_SLIDE_MS);
    return () => clearTimeout(timer);
  }, [phase]);
  if (phase === "closed") return null;
  const hidden = covered || shown;
  const out = phase === "closing";
  return (
    <div
      className="browser-panel-slide flex h-full shrink-0"
      data-panel-phase={phase}
      style={{
        transition: `transform ${PANEL_SLIDE_MS}ms ease, opacity ${PANEL_SLIDE_MS}ms ease`,
        transform: out ? "translateX(100%)" : undefined,
        opacity: out ? 0 : 1,
        animation: phase === "opening" ? `browser-panel-in ${PANEL_SLIDE_MS}ms ease` : undefined,
      }}
    >
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyBrowserSidePanel
            active={!hidden}
            panel
            still={phase !== "open"}
            onFrozen={() => setPhase((p) => (p === "freezing" ? "closing" : p))}
            onClose={() => setPanelOpen(false)}
          />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}
