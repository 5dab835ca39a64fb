// The inbox's background poll, which runs while the Inbox is closed too: it
// loads every source for the open projects, tells which items changed since
// the last poll of the same scope (the first poll of a scope only learns),
// keeps the user's own changes from being announced, raises at most one
// alert per poll, and keeps the read state of the chats linked to GitHub
// items ("orvex.linkedSessionSeen", the 500 latest).

import { consumeInboxAction, markInboxItemsSeen, registerInboxItems, seedInboxSeen, subscribeInboxActions, subscribeInboxSeen, hasUnseenInboxItems } from "../github";
import { jiraHiddenProjectIds, JIRA_CHANGE_EVENT, linearHiddenTeamIds } from "../trackers";
import { inboxItemKey, inboxProjects, inboxQueryKey, loadInbox, type InboxItem, type InboxProvider } from "./aggregate";
import { applyInboxFilters, inboxPruneHiddenProjects, inboxQueryState, readInboxFilters } from "./state";
import { linkedSessionUpdates, type LinkedChat, type LinkedChatUpdate } from "./linkedActivity";

export const POLL_TICK_MS = 30_000;
export const POLL_EVERY_MS = 120_000;
export const POLL_HIDDEN_EVERY_MS = 300_000;
export const LINKED_SEEN_KEY = "orvex.linkedSessionSeen";
export const LINKED_SEEN_CAP = 500;

const timeOf = (updatedAt: string) => {
  const t = Date.parse(updatedAt);
  return Number.isFinite(t) ? t : null;
};

/** Remembers the newest time of every item per scope; a source is primed once observed without an error. */
export function createChangeObserver() {
  const times = new Map<string, number>();
  let primed = new Set<InboxProvider>();
  let scope: string | null = null;
  const identity = (item: InboxItem) => JSON.stringify([item.projectPath, item.kind, item.id ?? item.identifier ?? item.number, item.provider, item.repo.toLowerCase()]);
  return {
    /** The changed items of this look, and those among them that appeared. */
    observe(items: readonly InboxItem[], nextScope: string, failed: ReadonlySet<string>): { changed: InboxItem[]; appeared: InboxItem[] } {
      if (nextScope !== scope) {
        primed = new Set();
        scope = nextScope;
      }
      const changed: InboxItem[] = [];
      const appeared: InboxItem[] = [];
      for (const item of items) {
        if (failed.has(item.provider)) continue;
        const t = timeOf(item.updatedAt);
        if (t === null) continue;
        const id = identity(item);
        const known = times.get(id);
        if (primed.has(item.provider)) {
          if (known === undefined) {
            appeared.push(item);
            changed.push(item);
          } else if (t > known) changed.push(item);
        }
        times.set(id, Math.max(known ?? t, t));
      }
      for (const p of ["github", "linear", "jira", "gitlab", "azuredevops"] as const) if (!failed.has(p)) primed.add(p);
      return { changed, appeared };
    },
  };
}

// ---- the read state of linked chats ----

const linkedListeners = new Set<() => void>();

export function readLinkedSessionSeen(): Record<string, number> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(LINKED_SEEN_KEY) ?? "null");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    return Object.fromEntries(Object.entries(parsed).filter(([k, v]) => k !== "" && typeof v === "number" && Number.isFinite(v)));
  } catch {
    return {};
  }
}

/** Moves the chat's seen time forward; keeps the 500 chats seen last. */
export function markLinkedSessionSeen(sessionId: string, time: number, notify = true): void {
  if (!sessionId || !Number.isFinite(time)) return;
  const seen = readLinkedSessionSeen();
  seen[sessionId] = Math.max(seen[sessionId] ?? 0, time);
  const kept = Object.entries(seen)
    .sort((a, b) => b[1] - a[1])
    .slice(0, LINKED_SEEN_CAP);
  try {
    localStorage.setItem(LINKED_SEEN_KEY, JSON.stringify(Object.fromEntries(kept)));
  } catch {
    return;
  }
  if (notify) for (const l of [...linkedListeners]) l();
}
export function subscribeLinkedSessionSeen(listener: () => void): () => void {
  linkedListeners.add(listener);
  return () => linkedListeners.delete(listener);
}

// ---- the poller ----

export interface InboxAlertFacts {
  item: InboxItem;
  projectPath: string;
  category: "pullRequests" | "issues";
  time: number;
}

export interface InboxPollerOptions {
  recents: readonly string[];
  currentFolder: string | null;
  /** The items that appeared since the last poll of the scope. */
  onAppeared?: (items: InboxItem[]) => void;
  /** Raises the "inboxUnseen" alert; true when the notification settings let it through. */
  alert?: (facts: InboxAlertFacts) => boolean;
  /** Called with the new unread state after every poll and read-mark change. */
  onUnseen?: (unseen: boolean) => void;
  /** Chats linked to a GitHub item: marked seen when the change was the user's own, else told of new activity. */
  linkedChats?: () => LinkedChat[];
  /** Called after every poll and seen-time change with the chats whose linked item has new activity. */
  onLinkedUpdates?: (updates: Map<string, LinkedChatUpdate>) => void;
  hidden?: () => boolean;
  now?: () => number;
}

export const linkedWorkItemKey = (item: Pick<InboxItem, "repo" | "kind" | "number">) => `${item.repo.trim().toLowerCase()}:${item.kind}:${item.number}`;

/** Starts polling; gives the stop. */
export function startInboxPoller(options: InboxPollerOptions): { stop(): void; poll(force: boolean): Promise<void>; items(): InboxItem[] } {
  const now = options.now ?? Date.now;
  const hidden = options.hidden ?? (() => typeof document !== "undefined" && document.visibilityState === "hidden");
  const projects = inboxProjects(options.recents, options.currentFolder);
  const observer = createChangeObserver();
  let running = false;
  let forceAfter = false;
  let lastStart = -Infinity;
  let list: InboxItem[] = [];
  let stopped = false;
  // The GitHub items of the last good load by linked work item key; an entry changes only with its update time.
  const githubItems = new Map<string, InboxItem>();

  const reportLinked = () => {
    if (!options.onLinkedUpdates) return;
    const chats = options.linkedChats?.() ?? [];
    let seen = readLinkedSessionSeen();
    // A chat without its own update time starts from the item's time when first seen with it: only later activity is new.
    for (const chat of chats) {
      const item = githubItems.get(chat.key);
      const t = item ? timeOf(item.updatedAt) : null;
      if ((chat.updatedAt ?? 0) > 0 || seen[chat.sessionId] !== undefined || t === null) continue;
      markLinkedSessionSeen(chat.sessionId, t, false);
      seen = { ...seen, [chat.sessionId]: t };
    }
    options.onLinkedUpdates(linkedSessionUpdates(chats, githubItems, seen));
  };

  const report = () => options.onUnseen?.(hasUnseenInboxItems(list.map((i) => ({ key: inboxItemKey(i), updatedAt: i.updatedAt }))));

  async function poll(force: boolean): Promise<void> {
    if (stopped || projects.length === 0) {
      list = [];
      options.onUnseen?.(false);
      return;
    }
    if (running) {
      forceAfter = forceAfter || force;
      return;
    }
    running = true;
    lastStart = now();
    try {
      const filters = inboxPruneHiddenProjects(readInboxFilters(), projects);
      const query = { assignedToMe: filters.assignedToMe, state: inboxQueryState(filters), search: "", linearHiddenTeamIds: linearHiddenTeamIds(), jiraHiddenProjectIds: jiraHiddenProjectIds() };
      const result = await loadInbox(projects, query, force);
      if (stopped) return;
      const shown = applyInboxFilters(result.items, filters, "", now());
      const shownKeys = new Set(shown.map(inboxItemKey));
      const { changed, appeared } = observer.observe(result.items, inboxQueryKey(projects, query), new Set(Object.keys(result.errors)));
      if (appeared.length > 0) options.onAppeared?.(appeared);
      const own: InboxItem[] = [];
      let alerted = false;
      for (const item of changed) {
        if (consumeInboxAction(item, now())) {
          own.push(item);
          continue;
        }
        if (alerted || !shownKeys.has(inboxItemKey(item))) continue;
        alerted = options.alert?.({ item, projectPath: item.projectPath, category: item.kind === "pr" ? "pullRequests" : "issues", time: timeOf(item.updatedAt) ?? now() }) ?? false;
      }
      list = shown;
      const records = result.items.map((i) => ({ key: inboxItemKey(i), updatedAt: i.updatedAt, projectPath: i.projectPath }));
      registerInboxItems(records);
      seedInboxSeen(records);
      const ownShown = own.filter((i) => shownKeys.has(inboxItemKey(i)));
      if (ownShown.length > 0) markInboxItemsSeen(ownShown.map((i) => ({ key: inboxItemKey(i), updatedAt: i.updatedAt })));
      for (const item of own) {
        const t = timeOf(item.updatedAt);
        if (item.provider !== "github" || t === null) continue;
        for (const chat of options.linkedChats?.() ?? []) if (chat.key === linkedWorkItemKey(item)) markLinkedSessionSeen(chat.sessionId, t);
      }
      for (const item of result.items) {
        if (item.provider !== "github" || (item.kind !== "pr" && item.kind !== "issue")) continue;
        const key = linkedWorkItemKey(item);
        if (githubItems.get(key)?.updatedAt !== item.updatedAt) githubItems.set(key, item);
      }
      report();
      reportLinked();
    } catch {
      // a failed background poll changes nothing
    } finally {
      running = false;
      if (forceAfter && !stopped) {
        forceAfter = false;
        void poll(true);
      }
    }
  }

  const due = () => !running && now() - lastStart >= (hidden() ? POLL_HIDDEN_EVERY_MS : POLL_EVERY_MS);
  const timer = setInterval(() => {
    if (due()) void poll(true);
  }, POLL_TICK_MS);
  const onVisible = () => {
    if (!hidden() && due()) void poll(true);
  };
  const onJira = () => void poll(true);
  const stopActions = subscribeInboxActions(() => void poll(true));
  const stopSeen = subscribeLinkedSessionSeen(reportLinked);
  // Items marked read elsewhere (the Inbox view) clear the unread state at once.
  const stopSeenMarks = subscribeInboxSeen(report);
  document.addEventListener("visibilitychange", onVisible);
  window.addEventListener(JIRA_CHANGE_EVENT, onJira);
  void poll(false);
  return {
    poll,
    items: () => list,
    stop() {
      stopped = true;
      clearInterval(timer);
      stopActions();
      stopSeen();
      stopSeenMarks();
      document.removeEventListener("visibilitychange", onVisible);
      window.removeEventListener(JIRA_CHANGE_EVENT, onJira);
    },
  };
}
