// The Inbox: one list of the GitHub, GitLab, Azure DevOps, Linear and Jira
// items of every open project, its stored choices and filters, and the view
// with each item's detail, opened over the workspace.

export * from "./aggregate";
export * from "./state";
export * from "./text";
export { itemReader, MERGE_QUEUED_TEXT, type ItemReader } from "./detail";
export { InboxSurface, openInbox, closeInbox, inboxOpen } from "./surface";
export { createChangeObserver, linkedWorkItemKey, markLinkedSessionSeen, readLinkedSessionSeen, startInboxPoller, subscribeLinkedSessionSeen, type InboxAlertFacts, type InboxPollerOptions } from "./poller";
