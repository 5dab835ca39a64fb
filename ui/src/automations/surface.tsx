// The Automations view as a full-window view of the workspace: whether it is
// shown, its registration with the view openers, and the lazily loaded view
// drawn while shown (kept mounted, hidden, while it has a tab in the inset
// layout).

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView } from "../workspace";
import type { AutomationsViewProps } from "./views/AutomationsView";

export const LazyAutomationsView = registerLazyView<AutomationsViewProps>("automations", () => import("./views/AutomationsView").then((m) => m.AutomationsView));

const flag = createShownFlag();
export const openAutomations = () => flag.set(true);
export const closeAutomations = () => flag.set(false);
export const automationsOpen = flag.get;

registerAppView("automations", { open: openAutomations, close: closeAutomations, shown: automationsOpen, subscribe: flag.subscribe });

export function AutomationsSurface({ kept = false, ...view }: AutomationsViewProps & { kept?: boolean }) {
  const shown = useSyncExternalStore(flag.subscribe, flag.get);
  useEffect(() => {
    if (shown && !LazyAutomationsView.loaded()) void LazyAutomationsView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  return (
    <div className="workspace-surface" data-surface="automations" hidden={!shown} aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyAutomationsView {...view} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

/** The slim form, as Zen mode's tool. */
export function AutomationsTool(props: Omit<AutomationsViewProps, "slim">) {
  return (
    <ViewErrorBoundary>
      <Suspense fallback={null}>
        <LazyAutomationsView {...props} slim />
      </Suspense>
    </ViewErrorBoundary>
  );
}
