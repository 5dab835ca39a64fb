// The browser as the window shows it: the full-page "browser" view, the
// side panel beside the chats, their registration with the workspace's view
// openers, and where links asked to open in a browser pane go.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView, registerBrowserSurface } from "../workspace";
import { getBrowserState, openInPane, setPanelOpen, subscribeBrowser } from "./store";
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
  return (
    <div className="workspace-surface" data-surface="browser" aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyBrowserView active={shown} tabbed={tabbed} onClose={onClose} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

/** The side panel beside the chats, hidden while a full-page view covers them. */
export function BrowserPanelSurface({ covered }: { covered: boolean }) {
  const panelOpen = useSyncExternalStore(subscribeBrowser, () => getBrowserState().panelOpen);
  const shown = useSyncExternalStore(subscribe, flag.get);
  if (!panelOpen) return null;
  const hidden = covered || shown;
  return (
    <ViewErrorBoundary>
      <Suspense fallback={null}>
        <LazyBrowserSidePanel active={!hidden} panel onClose={() => setPanelOpen(false)} />
      </Suspense>
    </ViewErrorBoundary>
  );
}
