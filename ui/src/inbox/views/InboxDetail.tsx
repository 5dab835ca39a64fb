// The detail of one inbox item: its header, description and thread, a
// comment box (a reply names the comment answered), and for a pull request
// the tabs Summary, Code (its diff) and, on GitHub, Checks with CI repair,
// beside the merge and state actions.

import { useEffect, useState } from "react";
import { runGithubPrAction, type TrackerComment, type TrackerDetails, type TrackerThread } from "../../github";
import { MarkdownView } from "../../chat";
import { codeRabbitDigest, type CodeRabbitDigest } from "../../turns";
import { shortDescription } from "../description";
import type { InboxItem } from "../aggregate";
import { itemReader, MERGE_QUEUED_TEXT } from "../detail";
import { inboxItemIdentifier, inboxStatusLabel, relativeTimeText, reviewDecisionLabel } from "../text";
import { PullRequestTabs, type DetailTab } from "./PullRequestTabs";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface InboxDetailProps {
  item: InboxItem;
  cwd: string;
  /** Panel mode: the description is cut to four lines. */
  panel?: boolean;
  onItemChanged?: (item: InboxItem) => void;
  /** "Send to agent": a project chat about the item, given the loaded description of Linear and Jira items. */
  onStart?: (item: InboxItem, description?: string) => Promise<void>;
  /** "Ask": the discussion panel about the item. */
  onDiscuss?: (item: InboxItem) => void;
  /** "Pull review": the CodeRabbit review of the pull request into a new chat. */
  onPullReview?: (item: InboxItem, review: CodeRabbitDigest) => void;
  /** The open projects offered for an item found for no project (Linear, Jira). */
  projects?: readonly string[];
}

export function InboxDetail({ item, cwd, panel = false, onItemChanged, onStart, onDiscuss, onPullReview, projects = [] }: InboxDetailProps) {
  const reader = itemReader(item, cwd);
  const [details, setDetails] = useState<TrackerDetails | null>(null);
  const [thread, setThread] = useState<TrackerThread | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const [replyTo, setReplyTo] = useState<TrackerComment | null>(null);
  const [posting, setPosting] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [revision, setRevision] = useState(0);
  const [tab, setTab] = useState<DetailTab>("summary");
  const [detailsFailed, setDetailsFailed] = useState(false);

  useEffect(() => {
    if ("error" in reader) return;
    let live = true;
    setError(null);
    setDetailsFailed(false);
    reader.details().then(
      (d) => live && setDetails(d),
      (e) => {
        if (!live) return;
        setError(messageOf(e));
        setDetailsFailed(true);
      },
    );
    reader.thread(revision > 0).then((t) => live && setThread(t), (e) => live && setError(messageOf(e)));
    return () => {
      live = false;
    };
    // the reader is rebuilt every render; the item's key and the revision decide a read
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [item.provider, item.repo, item.kind, item.number, item.id, item.identifier, revision]);

  if ("error" in reader) return <div className="inbox-detail inbox-detail-missing" role="alert">{reader.error}</div>;

  async function send() {
    if ("error" in reader || !draft.trim()) return;
    setPosting(true);
    try {
      await reader.post(draft, replyThreadId(item, replyTo));
      setDraft("");
      setReplyTo(null);
      setRevision((r) => r + 1);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setPosting(false);
    }
  }

  async function prAction(action: string) {
    setNote(null);
    try {
      const updated = await runGithubPrAction(item.projectPath || cwd, item.repo, item.number, action);
      const next = { ...item, ...updated, provider: item.provider, projectPath: item.projectPath };
      if ((action === "merge" || action === "squash" || action === "rebase") && String(updated.state).toLowerCase() === "open") setNote(MERGE_QUEUED_TEXT);
      onItemChanged?.(next);
    } catch (e) {
      setError(messageOf(e));
    }
  }

  const status = inboxStatusLabel(item);
  const decision = reviewDecisionLabel(thread?.reviewDecision ?? "");
  const githubPr = item.provider === "github" && item.kind === "pr";
  const state = String(item.state).toLowerCase();
  return (
    <section className="inbox-detail" aria-label={`${inboxItemIdentifier(item)} ${item.title}`}>
      <header className="inbox-detail-header">
        <div className="inbox-detail-meta">
          <span className={`inbox-status inbox-status-${status.toLowerCase()}`}>{status}</span>
          <span>{inboxItemIdentifier(item)}</span>
          {item.repo && <span>{item.repo}</span>}
          {decision && <span className="inbox-decision">{decision}</span>}
          {relativeTimeText(item.updatedAt) && <span>{relativeTimeText(item.updatedAt)}</span>}
        </div>
        <h2 className="inbox-detail-title">{item.title}</h2>
        {item.url && (
          <a className="inbox-detail-link" href={item.url} target="_blank" rel="noreferrer noopener">
            Open in browser
          </a>
        )}
      </header>
      {githubPr && state === "open" && (
        <div className="inbox-pr-actions" role="group" aria-label="Pull request actions">
          <button type="button" onClick={() => void prAction("squash")}>Squash and merge</button>
          <button type="button" onClick={() => void prAction("merge")}>Merge</button>
          <button type="button" onClick={() => void prAction("close")}>Close</button>
          {item.draft && <button type="button" onClick={() => void prAction("ready")}>Ready for review</button>}
        </div>
      )}
      {githubPr && state === "closed" && (
        <div className="inbox-pr-actions">
          <button type="button" onClick={() => void prAction("reopen")}>Reopen</button>
        </div>
      )}
      <DetailActions item={item} projects={projects} details={details} detailsFailed={detailsFailed} thread={thread} onStart={onStart} onDiscuss={onDiscuss} onPullReview={onPullReview} />
      {note && <p className="inbox-detail-note" role="status">{note}</p>}
      {error && <p className="inbox-detail-error" role="alert">{error}</p>}
      {item.kind === "pr" && item.provider !== "linear" && item.provider !== "jira" && <PullRequestTabs item={item} cwd={cwd} tab={tab} onTab={setTab} />}
      {tab === "summary" && <>
      <div className="inbox-detail-body">
        {details ? details.body.trim() ? panel ? <PanelDescription body={details.body} /> : <MarkdownView text={details.body} inboxMedia /> : <p className="inbox-muted">No description provided.</p> : !error && <p className="inbox-muted">Loading…</p>}
      </div>
      <ol className="inbox-thread" aria-label="Activity">
        {(thread?.comments ?? []).map((c) => (
          <CommentView key={c.id || `${c.author}-${c.createdAt}`} comment={c} provider={item.provider} onReply={setReplyTo} />
        ))}
      </ol>
      {thread?.truncated && <p className="inbox-muted">Older activity is not shown.</p>}
      <form
        className="inbox-comment"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        {replyTo && (
          <p className="inbox-replying">
            Replying to {replyTo.author || "a comment"}{" "}
            <button type="button" onClick={() => setReplyTo(null)}>Cancel reply</button>
          </p>
        )}
        <textarea aria-label="Comment" placeholder="Leave a comment" value={draft} onChange={(e) => setDraft(e.target.value)} rows={3} />
        <button type="submit" disabled={posting || !draft.trim()}>
          {replyTo ? "Reply" : "Comment"}
        </button>
      </form>
      </>}
    </section>
  );
}

/** The panel's description: its short form until "Show full description" asks for the whole. */
function PanelDescription({ body }: { body: string }) {
  const [full, setFull] = useState(false);
  const short = shortDescription(body);
  if (!short.shortened || full)
    return (
      <>
        <MarkdownView text={body} inboxMedia />
        {short.shortened && (
          <button type="button" className="inbox-link-button" onClick={() => setFull(false)}>
            Show less
          </button>
        )}
      </>
    );
  return (
    <>
      <p className="inbox-short-description">{short.text || <span className="inbox-muted">Description is media only</span>}</p>
      <p className="inbox-short-more">
        <button type="button" className="inbox-link-button" onClick={() => setFull(true)}>
          Show full description
        </button>
        {short.images > 0 && <span className="inbox-muted"> · {short.images} {short.images === 1 ? "image" : "images"}</span>}
      </p>
    </>
  );
}

const ISSUE_ONLY = new Set(["linear", "jira"]);

/** "Send to agent" for issues, "Ask", and "Pull review" for pull requests with a CodeRabbit review. */
function DetailActions({ item, projects, details, detailsFailed, thread, onStart, onDiscuss, onPullReview }: { item: InboxItem; projects: readonly string[]; details: TrackerDetails | null; detailsFailed: boolean; thread: TrackerThread | null } & Pick<InboxDetailProps, "onStart" | "onDiscuss" | "onPullReview">) {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [project, setProject] = useState("");
  const issueOnly = ISSUE_ONLY.has(item.provider);
  const needsProject = !item.projectPath;
  const review = item.kind === "pr" && item.provider !== "linear" && thread ? codeRabbitDigest(thread, item.repo, item.number) : null;
  const offerStart = !!onStart && item.kind !== "pr";
  const offerReview = !!onPullReview && item.kind === "pr" && item.provider !== "linear" && !!thread;
  if (!offerStart && !onDiscuss && !offerReview) return null;
  const send = async () => {
    if (!onStart) return;
    setSending(true);
    setError(null);
    try {
      await onStart(needsProject ? { ...item, projectPath: project } : item, issueOnly ? details?.body : undefined);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setSending(false);
    }
  };
  return (
    <>
      <div className="inbox-item-actions" role="group" aria-label="Item actions">
        {offerStart && (
          <button type="button" disabled={sending || (issueOnly && (!details || detailsFailed)) || (needsProject && !project)} onClick={() => void send()}>
            {sending ? "Sending..." : "Send to agent"}
          </button>
        )}
        {offerStart && needsProject && (
          <select aria-label="Choose project" value={project} disabled={projects.length === 0} onChange={(e) => setProject(e.target.value)}>
            <option value="">Choose project</option>
            {projects.map((p) => (
              <option key={p} value={p}>
                {p.split("/").filter(Boolean).pop() ?? p}
              </option>
            ))}
          </select>
        )}
        {onDiscuss && (
          <button type="button" onClick={() => onDiscuss(item)}>
            Ask
          </button>
        )}
        {offerReview &&
          (review ? (
            <button type="button" title="Copy the CodeRabbit review into a new chat with a fix button per issue" aria-label={`Pull CodeRabbit review for PR #${item.number} into chat`} onClick={() => onPullReview!(item, review)}>
              Pull review
            </button>
          ) : (
            <button type="button" disabled title="No CodeRabbit comments on this pull request">
              Pull review
            </button>
          ))}
      </div>
      {error && <p className="inbox-detail-error" role="alert">{error}</p>}
    </>
  );
}

/** What a reply names: GitHub the review thread, Linear the parent comment; other sources post plain comments. */
function replyThreadId(item: InboxItem, comment: TrackerComment | null): string | undefined {
  if (!comment) return undefined;
  if (item.provider === "github") return reviewThreadOf(comment) || undefined;
  if (item.provider === "linear") return comment.id;
  return undefined;
}

const reviewThreadOf = (comment: TrackerComment) => (typeof comment.threadId === "string" ? comment.threadId.trim() : "");

function CommentView({ comment, provider, onReply }: { comment: TrackerComment; provider: string; onReply: (c: TrackerComment) => void }) {
  const replyable = provider === "linear" || (provider === "github" && reviewThreadOf(comment) !== "");
  return (
    <li className="inbox-comment-item">
      <div className="inbox-comment-head">
        <strong>{comment.author}</strong>
        {relativeTimeText(comment.createdAt) && <span className="inbox-muted">{relativeTimeText(comment.createdAt)}</span>}
        {replyable && (
          <button type="button" className="inbox-link-button" onClick={() => onReply(comment)}>
            Reply
          </button>
        )}
      </div>
      {comment.body.trim() && <MarkdownView text={comment.body} inboxMedia />}
      {comment.replies?.length > 0 && (
        <ol className="inbox-replies">
          {comment.replies.map((r) => (
            <CommentView key={r.id || `${r.author}-${r.createdAt}`} comment={r} provider={provider} onReply={() => onReply(comment)} />
          ))}
        </ol>
      )}
    </li>
  );
}
