// How an item's thread reads: its comment and commit counts, the heading
// over it, and, for a pull request with commits, one timeline of comments,
// review events and the commits grouped by author.

import type { TrackerComment, TrackerThread } from "../github";

export interface ThreadCommit {
  oid: string;
  messageHeadline: string;
  author: string;
  committedDate: string;
  url: string;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function threadCommits(thread: TrackerThread | null | undefined): ThreadCommit[] {
  const list = (thread as { commits?: unknown } | null | undefined)?.commits;
  if (!Array.isArray(list)) return [];
  return list
    .filter((c): c is Record<string, unknown> => !!c && typeof c === "object")
    .map((c) => ({ oid: text(c.oid), messageHeadline: text(c.messageHeadline), author: text(c.author), committedDate: text(c.committedDate), url: text(c.url) }))
    .filter((c) => c.oid !== "");
}

const replies = (c: TrackerComment): TrackerComment[] => (Array.isArray(c.replies) ? c.replies : []);

/** A review with nothing to read: shown as one line of the timeline. */
export const isEmptyReview = (c: TrackerComment) => c.kind === "review" && !text(c.body).trim() && replies(c).length === 0;

const countWithReplies = (c: TrackerComment): number => 1 + replies(c).reduce((n, r) => n + countWithReplies(r), 0);

export function threadCounts(thread: TrackerThread): { comments: number; commits: number } {
  const commits = threadCommits(thread).length;
  const counted = thread.comments.filter((c) => !(commits > 0 && isEmptyReview(c)));
  return { comments: counted.reduce((n, c) => n + countWithReplies(c), 0), commits };
}

const plural = (n: number, one: string, many: string) => (n === 1 ? `1 ${one}` : `${n} ${many}`);

/** The heading's title ("Activity" with commits, else none) and its counts. */
export function threadHeading(thread: TrackerThread): { title: string; counts: string } {
  const { comments, commits } = threadCounts(thread);
  const count = plural(comments, "comment", "comments");
  if (commits > 0) return { title: "Activity", counts: `${count} · ${plural(commits, "commit", "commits")}` };
  return { title: "", counts: count };
}

export const truncatedThreadText = (sourceName: string) => `Latest comments · more on ${sourceName}`;

export type TimelineEntry =
  | { kind: "comment"; comment: TrackerComment; time: number }
  | { kind: "event"; comment: TrackerComment; verb: string; time: number }
  | { kind: "commits"; author: string; commits: ThreadCommit[]; time: number; last: string };

const timeOf = (stamp: string) => {
  const t = Date.parse(stamp);
  return Number.isFinite(t) ? t : 0;
};

const REVIEW_VERBS: Record<string, string> = { APPROVED: "approved", CHANGES_REQUESTED: "requested changes", DISMISSED: "had a review dismissed" };
export const reviewEventVerb = (state: unknown) => REVIEW_VERBS[text(state).trim().toUpperCase()] ?? "reviewed";

/** Comments (by `createdAt`) and commits (by `committedDate`) in time order; one author's consecutive commits are one entry. */
export function threadTimeline(thread: TrackerThread): TimelineEntry[] {
  const events: ({ at: number; order: number } & ({ comment: TrackerComment } | { commit: ThreadCommit }))[] = [];
  thread.comments.forEach((comment, order) => events.push({ at: timeOf(comment.createdAt), order, comment }));
  threadCommits(thread).forEach((commit, i) => events.push({ at: timeOf(commit.committedDate), order: thread.comments.length + i, commit }));
  events.sort((a, b) => a.at - b.at || a.order - b.order);
  const out: TimelineEntry[] = [];
  for (const e of events) {
    if ("commit" in e) {
      const prev = out[out.length - 1];
      if (prev?.kind === "commits" && prev.author === e.commit.author) {
        prev.commits.push(e.commit);
        prev.time = e.at;
        prev.last = e.commit.committedDate;
      } else out.push({ kind: "commits", author: e.commit.author, commits: [e.commit], time: e.at, last: e.commit.committedDate });
    } else if (isEmptyReview(e.comment)) out.push({ kind: "event", comment: e.comment, verb: reviewEventVerb(e.comment.state), time: e.at });
    else out.push({ kind: "comment", comment: e.comment, time: e.at });
  }
  return out;
}

export const commitGroupText = (n: number) => (n === 1 ? "added a commit" : `added ${n} commits`);
