// An item's discussion: the heading with its counts, the comments (for a
// pull request with commits one timeline with the commits grouped by author
// and empty reviews as one-line events), and the composer with its reply
// target.

import { useLayoutEffect, useRef, useState } from "react";
import type { TrackerComment, TrackerThread } from "../../github";
import { MarkdownView } from "../../chat";
import { CheckCircle, CircleDot, CircleX, GitCommit } from "../../lib/icons";
import { primaryModText } from "../../lib/platform";
import { inboxAvatarUrl, relativeTimeText, reviewStateLabel } from "../text";
import { commitGroupText, threadHeading, threadTimeline, truncatedThreadText, type TimelineEntry } from "../thread";
import { Avatar, commentLinkLabel, openLink } from "./DetailHeader";

const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const CLIP_OVER_PX = 228;

export interface ThreadViewProps {
  provider: string;
  sourceName: string;
  thread: TrackerThread | null;
  loading: boolean;
  error: string | null;
  onReply(comment: TrackerComment): void;
}

export function ThreadView({ provider, sourceName, thread, loading, error, onReply }: ThreadViewProps) {
  if (!thread) {
    if (error) return <p className="inbox-detail-error" role="alert">{error}</p>;
    return loading ? <p className="inbox-muted" role="status">Loading comments</p> : null;
  }
  const timeline = threadTimeline(thread);
  const hasCommits = timeline.some((e) => e.kind === "commits");
  if (thread.comments.length === 0 && !hasCommits && !thread.truncated) return loading ? <p className="inbox-muted" role="status">Loading comments</p> : null;
  const heading = threadHeading(thread);
  return (
    <section className="inbox-thread-section" aria-label="Activity">
      <div className="inbox-thread-heading">
        {heading.title && <h3>{heading.title}</h3>}
        <span className="inbox-muted">{heading.counts}</span>
      </div>
      {thread.truncated && <p className="inbox-muted inbox-thread-truncated">{truncatedThreadText(sourceName)}</p>}
      {error && <p className="inbox-detail-error" role="alert">{error}</p>}
      {hasCommits ? (
        <ol className="inbox-timeline">
          {timeline.map((e, i) => (
            <TimelineRow key={entryKey(e, i)} entry={e} provider={provider} onReply={onReply} />
          ))}
        </ol>
      ) : (
        <ol className="inbox-thread">
          {thread.comments.map((c, i) => (
            <CommentCard key={c.id || `${c.author}-${c.createdAt}-${i}`} comment={c} provider={provider} onReply={onReply} />
          ))}
        </ol>
      )}
    </section>
  );
}

const entryKey = (e: TimelineEntry, i: number) => (e.kind === "commits" ? `commits-${e.commits[0].oid}` : `${e.kind}-${e.comment.id || i}`);

const EVENT_ICONS: Record<string, typeof CheckCircle> = { approved: CheckCircle, "requested changes": CircleX };

function TimelineRow({ entry, provider, onReply }: { entry: TimelineEntry; provider: string; onReply(c: TrackerComment): void }) {
  if (entry.kind === "commits")
    return (
      <li className="inbox-timeline-commits">
        <div className="inbox-timeline-line">
          <GitCommit size={13} aria-hidden />
          <Avatar url={inboxAvatarUrl(provider, entry.author, "")} name={entry.author} />
          <strong>{entry.author || "ghost"}</strong> {commitGroupText(entry.commits.length)}
          <span className="inbox-muted">{relativeTimeText(entry.last)}</span>
        </div>
        <ul className="inbox-commit-list">
          {entry.commits.map((c) => (
            <li key={c.oid}>
              <button type="button" className="inbox-commit" title="Open commit" disabled={!c.url} onClick={() => openLink(c.url)}>
                <span className="inbox-commit-headline">{c.messageHeadline}</span>
                <code className="inbox-commit-oid">{c.oid.slice(0, 7)}</code>
              </button>
            </li>
          ))}
        </ul>
      </li>
    );
  if (entry.kind === "event") {
    const Icon = EVENT_ICONS[entry.verb] ?? CircleDot;
    const author = str(entry.comment.author) || "ghost";
    return (
      <li className={`inbox-timeline-event inbox-timeline-event-${entry.verb.replace(/\s+/g, "-")}`}>
        <Icon size={13} aria-hidden />
        <Avatar url={inboxAvatarUrl(provider, author, entry.comment.authorAvatarUrl)} name={author} />
        <strong>{author}</strong> {entry.verb}
        <CommentTime comment={entry.comment} provider={provider} />
      </li>
    );
  }
  return <CommentCard comment={entry.comment} provider={provider} onReply={onReply} clip />;
}

function CommentTime({ comment, provider }: { comment: TrackerComment; provider: string }) {
  const when = relativeTimeText(comment.createdAt);
  if (!when) return null;
  const url = str(comment.url);
  return (
    <button type="button" className="inbox-comment-time inbox-link-button" title={commentLinkLabel(provider)} disabled={!url} onClick={() => openLink(url)}>
      {when}
    </button>
  );
}

function CommentCard({ comment, provider, onReply, clip = false }: { comment: TrackerComment; provider: string; onReply(c: TrackerComment): void; clip?: boolean }) {
  const author = str(comment.author) || "ghost";
  const state = comment.kind === "review" ? reviewStateLabel(str(comment.state)) : "";
  const path = str(comment.path);
  const line = typeof comment.line === "number" && comment.line > 0 ? comment.line : 0;
  const replyable = provider === "linear" || (provider === "github" && str(comment.threadId) !== "");
  const replies = Array.isArray(comment.replies) ? comment.replies : [];
  return (
    <li className="inbox-comment-item">
      <div className="inbox-comment-head">
        <Avatar url={inboxAvatarUrl(provider, author, comment.authorAvatarUrl)} name={author} />
        <strong>{author}</strong>
        {state && <span className="inbox-review-state">{state}</span>}
        {path && <code className="inbox-comment-location">{line ? `${path}:${line}` : path}</code>}
        {comment.resolved === true && <span className="inbox-resolved">Resolved</span>}
        <CommentTime comment={comment} provider={provider} />
        {replyable && (
          <button type="button" className="inbox-link-button" onClick={() => onReply(comment)}>
            Reply
          </button>
        )}
      </div>
      {comment.body.trim() && (clip ? <ClippedBody body={comment.body} /> : <MarkdownView text={comment.body} inboxMedia />)}
      {replies.length > 0 && (
        <ol className="inbox-replies">
          {replies.map((r, i) => (
            <CommentCard key={r.id || `${r.author}-${r.createdAt}-${i}`} comment={r} provider={provider} onReply={() => onReply(comment)} />
          ))}
        </ol>
      )}
    </li>
  );
}

/** A timeline card's body: over 228 pixels it is clipped to 180 until "Show more". */
function ClippedBody({ body }: { body: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [tall, setTall] = useState(false);
  const [open, setOpen] = useState(false);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setTall(el.scrollHeight > CLIP_OVER_PX);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const inner = el.firstElementChild;
    const watch = new ResizeObserver(measure);
    watch.observe(inner ?? el);
    return () => watch.disconnect();
  }, [body]);
  return (
    <>
      <div ref={box} className={`inbox-comment-body${tall && !open ? " inbox-comment-clipped" : ""}`}>
        <MarkdownView text={body} inboxMedia />
      </div>
      {tall && (
        <button type="button" className="inbox-link-button" onClick={() => setOpen((o) => !o)}>
          {open ? "Show less" : "Show more"}
        </button>
      )}
    </>
  );
}

export interface ComposerProps {
  replyTo: TrackerComment | null;
  posting: boolean;
  error: string | null;
  draft: string;
  onDraft(text: string): void;
  onCancelReply(): void;
  onSend(): void;
}

const SHORTCUT = `${primaryModText}↵`;

export function Composer({ replyTo, posting, error, draft, onDraft, onCancelReply, onSend }: ComposerProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(160, el.scrollHeight)}px`;
  }, [draft]);
  const ready = draft.trim() !== "" && !posting;
  return (
    <form
      className="inbox-comment"
      onSubmit={(e) => {
        e.preventDefault();
        if (ready) onSend();
      }}
    >
      {replyTo && (
        <p className="inbox-replying">
          Replying to {str(replyTo.author) || "comment"}{" "}
          <button type="button" className="inbox-link-button" onClick={onCancelReply}>
            Cancel reply
          </button>
        </p>
      )}
      <textarea
        ref={area}
        aria-label="Comment"
        placeholder={replyTo ? `Write a reply (${SHORTCUT})` : `Leave a comment (${SHORTCUT})`}
        value={draft}
        rows={2}
        onChange={(e) => onDraft(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            if (ready) onSend();
          }
        }}
      />
      {error && (
        <p className="inbox-detail-error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" disabled={!ready}>
        {posting ? "Posting..." : replyTo ? "Reply" : "Comment"}
      </button>
    </form>
  );
}
