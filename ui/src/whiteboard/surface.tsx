// The Whiteboard as a full-window view of the workspace: whether it is shown,
// its registration with the workspace's view openers, and the lazily loaded
// view drawn over the tabs while shown. While it keeps a tab in the inset
// layout it stays mounted, hidden, when another tab shows; closing it saves
// the sheet shown and reopening reads the sheets again.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView } from "../workspace";
import type { WhiteboardViewProps } from "./views/WhiteboardView";

const LazyWhiteboardView = registerLazyView<WhiteboardViewProps>("whiteboard", () => import("./views/WhiteboardView").then((m) => m.WhiteboardView));

const flag = createShownFlag();
const subscribe = flag.subscribe;

export const openWhiteboard = () => flag.set(true);
export const closeWhiteboard = () => flag.set(false);
export const whiteboardOpen = flag.get;

// The workspace's view openers (new-tab menu, menus, keys) offer the Whiteboard from the start.
registerAppView("whiteboard", { open: openWhiteboard, close: closeWhiteboard, shown: whiteboardOpen, subscribe });

/** The whiteboard over the workspace while shown; `kept` keeps it mounted and hidden while not; `onClose` closes it with its tab. */
export function WhiteboardSurface({
  kept = false,
  tabbed = false,
  chats,
  onClose = closeWhiteboard,
}: {
  /** It has a tab of the inset strip: hidden instead of unmounted while another tab shows. */
  kept?: boolean;
  /** Shown as a tab of the inset strip. */
  tabbed?: boolean;
  chats?: Omit<WhiteboardViewProps, "onClose" | "tabbed" | "files">;
  onClose?: () => void;
}) {
  const shown = useSyncExternalStore(subscribe, flag.get);
  useEffect(() => {
    if (shown && !LazyWhiteboardView.loaded()) void LazyWhiteboardView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  return (
    // Hidden by visibility, not display: the drawing library keeps its size and its desktop layout while out of sight.
    <div className="workspace-surface" data-surface="whiteboard" aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyWhiteboardView {...chats} tabbed={tabbed} onClose={onClose} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}
