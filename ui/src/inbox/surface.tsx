// The Inbox as a full-window view of the workspace: whether it is shown, its
// registration with the workspace's view openers (the menu's "Inbox", its key
// and the new-tab menu), and the lazily loaded view drawn while shown.

import { inboxUnseenAlert } from "../notifications";
import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { isProjectFolder, isRemotePath } from "../lib/paths";
import { GithubSidebarTab, type GithubSidebarTabProps } from "./views/GithubSidebarTab";
import { startInboxPoller } from "./poller";
import { setInboxUnseen } from "./unseen";
import { recentProjects } from "../projects";
import { currentSessionHost, registerAppView } from "../workspace";
import { createLinkedCardLoader, linkedChatsOf } from "./linkedCards";
import type { InboxViewProps } from "./views/InboxView";
import type { InboxItem } from "./aggregate";

const LazyInboxView = registerLazyView<InboxViewProps>("inbox", () => import("./views/InboxView").then((m) => m.InboxView));
const LazyLinkedPanel = registerLazyView<LinkedWorkItemPanelProps>("linked work item", () => import("./views/InboxView").then((m) => m.LinkedWorkItemPanel));

import { closeInbox, closeLinkedWorkItem, inboxOpen, linkedWorkItemShown, openInbox, openLinkedWorkItem, subscribeInboxShown as subscribe, subscribeLinkedWorkItem } from "./shown";
import { pullReviewIntoChat, startInboxItemChat } from "./startChat";
import type { LinkedWorkItemPanelProps } from "./views/LinkedWorkItemPanel";

export { closeInbox, closeLinkedWorkItem, inboxOpen, openInbox, openLinkedWorkItem };

registerAppView("inbox", { open: openInbox, close: closeInbox, shown: inboxOpen, subscribe });

let appearedHandler: ((items: InboxItem[]) => void) | null = null;

/** Hears the items the background poll finds newly appeared (after its first fetch of a scope). */
export function setInboxAppearedHandler(next: ((items: InboxItem[]) => void) | null): void {
  appearedHandler = next;
}

/** The inbox over the workspace while shown (kept mounted, hidden, inert and inactive, while it has a tab in the inset layout), for the window's projects. */
export function InboxSurface({
  cwd,
  tabbed = false,
  kept = false,
  onClose = closeInbox,
  onOpenIntegrations,
  onOpenNotificationSettings,
  onAsk,
  onAskRestart,
  onAskMount,
  onToggleSidebar,
  sessions,
  onOpenSession,
}: {
  cwd: string;
  tabbed?: boolean;
  kept?: boolean;
  onClose?: () => void;
  onOpenIntegrations?: InboxViewProps["onOpenIntegrations"];
  onOpenNotificationSettings?: InboxViewProps["onOpenNotificationSettings"];
} & Pick<InboxViewProps, "onAsk" | "onAskRestart" | "onAskMount" | "onToggleSidebar" | "sessions" | "onOpenSession">) {
  const shown = useSyncExternalStore(subscribe, inboxOpen);
  // The background poll runs for the window's projects whether or not the inbox shows.
  useEffect(() => {
    const cards = createLinkedCardLoader();
    const poller = startInboxPoller({
      recents: recentProjects().map((p) => p.path),
      currentFolder: isProjectFolder(cwd) ? cwd : null,
      alert: ({ item, category, time }) => inboxUnseenAlert({ item, category, time }),
      onAppeared: (items) => appearedHandler?.(items),
      onUnseen: setInboxUnseen,
      linkedChats: () => linkedChatsOf(currentSessionHost()?.sessions() ?? []),
      onLinkedUpdates: (updates) => cards.hear(updates),
    });
    return () => poller.stop();
  }, [cwd]);
  useEffect(() => {
    if (shown && !LazyInboxView.loaded()) void LazyInboxView.preload().catch(() => undefined);
  }, [shown]);
  const linked = useSyncExternalStore(subscribeLinkedWorkItem, linkedWorkItemShown);
  return (
    <>
      {(shown || kept) && (
        <div className="workspace-surface" data-surface="inbox" hidden={!shown} aria-hidden={!shown || undefined} inert={!shown || undefined}>
          <ViewErrorBoundary>
            <Suspense fallback={null}>
              <LazyInboxView
                cwd={cwd}
                recents={recentProjects().map((p) => p.path)}
                tabbed={tabbed}
                active={shown}
                onClose={onClose}
                onOpenIntegrations={onOpenIntegrations}
                onOpenNotificationSettings={onOpenNotificationSettings}
                onStart={startInboxItemChat}
                onPullReview={pullReviewIntoChat}
                onAsk={onAsk}
                onAskRestart={onAskRestart}
                onAskMount={onAskMount}
                onToggleSidebar={onToggleSidebar}
                sessions={sessions}
                onOpenSession={onOpenSession}
              />
            </Suspense>
          </ViewErrorBoundary>
        </div>
      )}
      {linked && (
        <ViewErrorBoundary>
          <Suspense fallback={null}>
            <LazyLinkedPanel target={linked.target} cwd={linked.cwd} visible onOpenSession={onOpenSession} onClose={closeLinkedWorkItem} />
          </Suspense>
        </ViewErrorBoundary>
      )}
    </>
  );
}

/** The sidebar's Inbox tab: the folder's open GitHub pull requests and issues, opened in the linked panel. */
export function InboxSidebarPanel({ cwd, onOpenItem, onOpenInbox = openInbox }: { cwd: string; onOpenItem?: GithubSidebarTabProps["onOpenItem"]; onOpenInbox?(): void }) {
  return (
    <GithubSidebarTab
      cwd={cwd}
      remote={isRemotePath(cwd)}
      onOpenItem={onOpenItem ?? ((target) => openLinkedWorkItem({ target, cwd }))}
      onOpenInbox={onOpenInbox}
    />
  );
}
