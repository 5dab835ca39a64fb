// The "GitHub activity" card of a chat linked to a GitHub issue or pull
// request: which chats have new activity on their item (after the chat's own
// last update and its seen time), the card built while the item's thread
// reloads, its entries and summary, and the text handed to the composer.

import type { TrackerComment, TrackerThread } from "../github";
import type { InboxItem } from "./aggregate";
import { reviewStateLabel } from "./text";

export interface LinkedChatUpdate {
  sessionId: string;
  item: InboxItem;
  /** Activity after this time (milliseconds) is new. */
  since: number;
  /** The item's update time in milliseconds. */
  updatedAt: number;
}

export type LinkedEntryKind = "comment" | "review" | "review_comment" | "commit";

export interface LinkedActivityEntry {
  id: string;
  kind: LinkedEntryKind;
  author: string;
  text: string;
  createdAt: string;
  url: string;
}

export interface LinkedActivityCard {
  kind: string;
  repo: string;
  number: number;
  title: string;
  url: string;
  state: string;
  since: number;
  updatedAt: number;
  status: "loading" | "ready" | "error";
  counts: { comments: number; reviews: number; commits: number };
  entries: LinkedActivityEntry[];
  truncated: boolean;
}

export const ENTRY_TEXT_LIMIT = 140;
const PROMPT_ENTRIES = 12;

const timeOf = (text: string) => {
  const t = Date.parse(text);
  return Number.isFinite(t) ? t : null;
};

/** White space collapsed, then cut to 140 characters (139 and "…"). */
export function entryText(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  const chars = [...flat];
  return chars.length > ENTRY_TEXT_LIMIT ? `${chars.slice(0, ENTRY_TEXT_LIMIT - 1).join("")}…` : flat;
}

export function buildLinkedActivityCard(update: LinkedChatUpdate): LinkedActivityCard {
  const { item } = update;
  return {
    kind: item.kind,
    repo: item.repo,
    number: item.number,
    title: item.title,
    url: item.url,
    state: String(item.state ?? ""),
    since: update.since,
    updatedAt: update.updatedAt,
    status: "loading",
    counts: { comments: 0, reviews: 0, commits: 0 },
    entries: [],
    truncated: false,
  };
}

interface ThreadCommit {
  oid?: unknown;
  messageHeadline?: unknown;
  author?: unknown;
  committedDate?: unknown;
  url?: unknown;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function fillLinkedActivityCard(card: LinkedActivityCard, thread: TrackerThread): LinkedActivityCard {
  const entries: LinkedActivityEntry[] = [];
  const isNew = (at: string) => {
    const t = timeOf(at);
    return t !== null && t > card.since;
  };
  const visit = (c: TrackerComment) => {
    if (isNew(c.createdAt)) {
      const kind: LinkedEntryKind = c.kind === "review" || c.kind === "review_comment" ? c.kind : "comment";
      const body = kind === "review" ? [reviewStateLabel(text(c.state)), c.body.trim()].filter(Boolean).join(": ") : c.body;
      entries.push({ id: c.id, kind, author: c.author, text: entryText(body), createdAt: c.createdAt, url: c.url });
    }
    for (const r of c.replies ?? []) visit(r);
  };
  for (const c of thread.comments) visit(c);
  const commits = (thread as { commits?: unknown }).commits;
  for (const commit of Array.isArray(commits) ? (commits as ThreadCommit[]) : []) {
    const at = text(commit.committedDate).trim();
    if (!isNew(at)) continue;
    entries.push({ id: text(commit.oid).trim(), kind: "commit", author: text(commit.author).trim(), text: entryText(text(commit.messageHeadline)), createdAt: at, url: text(commit.url) });
  }
  entries.sort((a, b) => (timeOf(b.createdAt) ?? 0) - (timeOf(a.createdAt) ?? 0));
  const counts = {
    comments: entries.filter((e) => e.kind === "comment" || e.kind === "review_comment").length,
    reviews: entries.filter((e) => e.kind === "review").length,
    commits: entries.filter((e) => e.kind === "commit").length,
  };
  return { ...card, status: "ready", entries, counts, truncated: thread.truncated === true };
}

export const failLinkedActivityCard = (card: LinkedActivityCard): LinkedActivityCard => ({ ...card, status: "error" });

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function linkedActivitySummary(card: LinkedActivityCard): string {
  const parts: string[] = [];
  if (card.counts.commits) parts.push(plural(card.counts.commits, "new commit"));
  if (card.counts.reviews) parts.push(plural(card.counts.reviews, "new review"));
  if (card.counts.comments) parts.push(plural(card.counts.comments, "new comment"));
  if (parts.length) return parts.join(" · ");
  if (card.status === "loading") return "Loading change details…";
  if (card.status === "error") return "Updated on GitHub · details unavailable";
  return "Metadata or status changed";
}

/** "Pull request merged", "Pull request closed", "Issue closed", or "" while the item is still open. */
export function linkedActivityFinished(card: LinkedActivityCard): string {
  const state = card.state.trim().toLowerCase();
  if (card.kind === "pr") return state === "merged" ? "Pull request merged" : state === "closed" ? "Pull request closed" : "";
  return state === "closed" ? "Issue closed" : "";
}

export const isFeedbackEntry = (e: LinkedActivityEntry | undefined) => !!e && e.kind !== "commit";

const ENTRY_WORDS: Record<LinkedEntryKind, string> = { comment: "comment", review: "review", review_comment: "review comment", commit: "commit" };

export function linkedActivityPrompt(card: LinkedActivityCard): string {
  const newest = card.entries[0];
  const first = !newest
    ? "Review the latest update and continue the work where needed."
    : newest.kind === "commit"
      ? "Review the new commit and continue the work where needed."
      : "Address the new feedback and continue the work where needed.";
  const lines = [first, "", `The linked GitHub ${card.kind === "pr" ? "pull request" : "issue"} has new activity:`, "", `#${card.number} ${card.title}`, card.url, ""];
  if (card.entries.length === 0) lines.push(`- ${linkedActivitySummary(card)}; current state: ${card.state}`);
  for (const e of card.entries.slice(0, PROMPT_ENTRIES)) lines.push(`- ${ENTRY_WORDS[e.kind]}${e.author ? ` by @${e.author}` : ""}: ${e.text || "No message"}`);
  return lines.join("\n");
}

export interface LinkedChat {
  sessionId: string;
  /** The linked work item key: repository lower-cased, kind, number. */
  key: string;
  /** The chat's own last update (milliseconds); none when unknown. */
  updatedAt?: number;
  archived?: boolean;
}

/** The chats whose linked item changed after both their own last update and their seen time. */
export function linkedSessionUpdates(chats: readonly LinkedChat[], items: ReadonlyMap<string, InboxItem>, seen: Readonly<Record<string, number>>): Map<string, LinkedChatUpdate> {
  const updates = new Map<string, LinkedChatUpdate>();
  for (const chat of chats) {
    if (chat.archived) continue;
    const item = items.get(chat.key);
    const t = item ? timeOf(item.updatedAt) : null;
    if (!item || t === null) continue;
    const since = Math.max(chat.updatedAt ?? 0, seen[chat.sessionId] ?? 0);
    if (t > since) updates.set(chat.sessionId, { sessionId: chat.sessionId, item, since, updatedAt: t });
  }
  return updates;
}

/** Reads a stored card; anything that is not one is none. */
export function readLinkedActivityCard(value: unknown): LinkedActivityCard | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Partial<LinkedActivityCard>;
  if (typeof v.repo !== "string" || typeof v.number !== "number" || typeof v.updatedAt !== "number" || !Array.isArray(v.entries)) return null;
  if (v.status !== "loading" && v.status !== "ready" && v.status !== "error") return null;
  return v as LinkedActivityCard;
}
