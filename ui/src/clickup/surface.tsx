// The ClickUp page as a full-window view of the workspace: whether it is
// shown, its registration with the view openers (its "ClickUp" row, the
// new-tab menu) and the lazily loaded page drawn while shown.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView } from "../workspace";
import type { ClickupViewProps } from "./views/ClickupView";

const LazyClickupView = registerLazyView<ClickupViewProps>("ClickUp", () => import("./views/ClickupView").then((m) => m.ClickupView));

const flag = createShownFlag();
export const openClickup = () => flag.set(true);
export const closeClickup = () => flag.set(false);
export const clickupOpen = flag.get;

registerAppView("clickup", { open: openClickup, close: closeClickup, shown: clickupOpen, subscribe: flag.subscribe });

/** The ClickUp page over the workspace while shown; `kept` keeps it mounted and hidden while another tab shows. */
export function ClickupSurface({ kept = false, onClose = closeClickup, ...props }: Omit<ClickupViewProps, "onClose"> & { kept?: boolean; onClose?: () => void }) {
  const shown = useSyncExternalStore(flag.subscribe, flag.get);
  useEffect(() => {
    if (shown && !LazyClickupView.loaded()) void LazyClickupView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  return (
    <div className="workspace-surface" data-surface="clickup" aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyClickupView {...props} onClose={onClose} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}
