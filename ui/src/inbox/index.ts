// The Inbox: one list of the GitHub, GitLab, Azure DevOps, Linear and Jira
// items of every open project, its stored choices and filters, and the view
// with each item's detail, opened over the workspace.

export * from "./aggregate";
export * from "./state";
export * from "./text";
export { InboxMedia, InboxMediaLink } from "./views/InboxMedia";
export { inboxDiscussionKey, inboxDiscussionPrompt, readAskContext, type AskContext } from "./discussion";
export { startInboxItemChat, pullReviewIntoChat } from "./startChat";
export { openChat as openInboxChat } from "./ciRepair";
export type { RelatedSession } from "./linkedCards";
export { buildLinkedActivityCard, fillLinkedActivityCard, failLinkedActivityCard, linkedActivityPrompt, type LinkedActivityCard, type LinkedChatUpdate } from "./linkedActivity";
export { itemReader, MERGE_QUEUED_TEXT, type ItemReader } from "./detail";
export { InboxSidebarPanel, InboxSurface, openInbox, closeInbox, inboxOpen, setInboxAppearedHandler } from "./surface";
export { inboxUnseen, setInboxUnseen, subscribeInboxUnseen, useInboxUnseen } from "./unseen";
export { createChangeObserver, linkedWorkItemKey, markLinkedSessionSeen, readLinkedSessionSeen, startInboxPoller, subscribeLinkedSessionSeen, type InboxAlertFacts, type InboxPollerOptions } from "./poller";

import { registerInboxMediaView, registerWorkItemChipView } from "../chat";
import { inboxMediaView } from "./views/InboxMedia";
import { registerMessageWrapper } from "../turns";
import { inboxDiscussionKey, wrapAskMessage } from "./discussion";
import { parseWorkItemUrl } from "../workItems";
import { provideFeatureServices, registerSessionCorner, type InboxItem as HandedItem } from "../workspace";
import { LinkedActivityCorner } from "./views/LinkedActivityCorner";
import { GithubWorkItemChip } from "./views/GithubWorkItemChip";
import type { InboxItem } from "./aggregate";
import { itemReader as readerOf } from "./detail";
import { markLinkedSessionSeen as markSeen } from "./poller";

const asInboxItem = (item: HandedItem): InboxItem => ({
  kind: "",
  number: 0,
  state: "",
  updatedAt: "",
  labels: [],
  assignees: [],
  draft: false,
  repo: "",
  ...item,
  provider: item.provider as InboxItem["provider"],
  projectPath: item.projectPath ?? "",
});

let installed = false;

/** Hands the window's wiring the inbox's item keys, descriptions and the linked chats' seen times. */
export function installInbox(): void {
  if (installed) return;
  installed = true;
  registerMessageWrapper(wrapAskMessage);
  registerInboxMediaView(inboxMediaView);
  registerWorkItemChipView({ accepts: (href) => parseWorkItemUrl(href) !== null, view: GithubWorkItemChip });
  registerSessionCorner(LinkedActivityCorner);
  provideFeatureServices({
    inboxItemKey: (item) => inboxDiscussionKey(asInboxItem(item)),
    async inboxItemDescription(item) {
      // GitHub items carry no description: the agent reads the item itself.
      if (item.provider === "github") return undefined;
      const inbox = asInboxItem(item);
      if (item.provider === "jira" && !(typeof inbox.identifier === "string" && inbox.identifier.trim())) throw new Error("Missing Jira issue key");
      const reader = readerOf(inbox, item.projectPath ?? "");
      if ("error" in reader) throw new Error(reader.error);
      return (await reader.details()).body || undefined;
    },
    markLinkedUpdateSeen: markSeen,
  });
}
