// The Inbox as a full-window view of the workspace: whether it is shown, its
// registration with the workspace's view openers (the menu's "Inbox", its key
// and the new-tab menu), and the lazily loaded view drawn while shown.

import { inboxUnseenAlert } from "../notifications";
import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { isProjectFolder } from "../lib/paths";
import { startInboxPoller } from "./poller";
import { recentProjects } from "../projects";
import { registerAppView } from "../workspace";
import type { InboxViewProps } from "./views/InboxView";
import type { InboxItem } from "./aggregate";

const LazyInboxView = registerLazyView<InboxViewProps>("inbox", () => import("./views/InboxView").then((m) => m.InboxView));

import { closeInbox, inboxOpen, openInbox, subscribeInboxShown as subscribe } from "./shown";

export { closeInbox, inboxOpen, openInbox };

registerAppView("inbox", { open: openInbox, close: closeInbox, shown: inboxOpen, subscribe });

let appearedHandler: ((items: InboxItem[]) => void) | null = null;

/** Hears the items the background poll finds newly appeared (after its first fetch of a scope). */
export function setInboxAppearedHandler(next: ((items: InboxItem[]) => void) | null): void {
  appearedHandler = next;
}

/** The inbox over the workspace while shown, for the window's projects. */
export function InboxSurface({
  cwd,
  tabbed = false,
  onClose = closeInbox,
  onOpenIntegrations,
  onOpenNotificationSettings,
}: {
  cwd: string;
  tabbed?: boolean;
  onClose?: () => void;
  onOpenIntegrations?: InboxViewProps["onOpenIntegrations"];
  onOpenNotificationSettings?: InboxViewProps["onOpenNotificationSettings"];
}) {
  const shown = useSyncExternalStore(subscribe, inboxOpen);
  // The background poll runs for the window's projects whether or not the inbox shows.
  useEffect(() => {
    const poller = startInboxPoller({
      recents: recentProjects().map((p) => p.path),
      currentFolder: isProjectFolder(cwd) ? cwd : null,
      alert: ({ item, category, time }) => inboxUnseenAlert({ item, category, time }),
      onAppeared: (items) => appearedHandler?.(items),
    });
    return () => poller.stop();
  }, [cwd]);
  useEffect(() => {
    if (shown && !LazyInboxView.loaded()) void LazyInboxView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown) return null;
  return (
    <div className="workspace-surface" data-surface="inbox">
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyInboxView cwd={cwd} recents={recentProjects().map((p) => p.path)} tabbed={tabbed} active onClose={onClose} onOpenIntegrations={onOpenIntegrations} onOpenNotificationSettings={onOpenNotificationSettings} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

/** The inbox in the sidebar's Inbox tab: the same view, narrow, without its own header. */
export function InboxSidebarPanel({ cwd, onOpenIntegrations }: { cwd: string; onOpenIntegrations?: InboxViewProps["onOpenIntegrations"] }) {
  return (
    <ViewErrorBoundary>
      <Suspense fallback={null}>
        <LazyInboxView cwd={cwd} recents={recentProjects().map((p) => p.path)} tabbed active={false} panel onOpenIntegrations={onOpenIntegrations} />
      </Suspense>
    </ViewErrorBoundary>
  );
}
