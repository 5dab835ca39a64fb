// The Activity view as a full-window view of the workspace: whether it is
// shown, its registration with the view openers (only while the tracker is
// on), and the lazily loaded view drawn over the tabs while shown.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView } from "../workspace";
import type { ActivityViewProps } from "./views/ActivityView";

const LazyActivityView = registerLazyView<ActivityViewProps>("activity", () => import("./views/ActivityView").then((m) => m.ActivityView));

const flag = createShownFlag();
const subscribe = flag.subscribe;

export const openActivity = () => flag.set(true);
export const closeActivity = () => flag.set(false);
export const activityOpen = flag.get;

/** Offers the view to the workspace's openers (new-tab menu, rails), or takes it away. */
export function offerActivityView(on: boolean): void {
  registerAppView("activity", on ? { open: openActivity, close: closeActivity, shown: activityOpen, subscribe } : null);
}

/** The Activity view over the workspace while shown. */
export function ActivitySurface(props: ActivityViewProps & { kept?: boolean }) {
  const shown = useSyncExternalStore(subscribe, flag.get);
  const { kept = false, ...view } = props;
  useEffect(() => {
    if (shown && !LazyActivityView.loaded()) void LazyActivityView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  return (
    <div className="workspace-surface" data-surface="activity" hidden={!shown} aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyActivityView {...view} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}
