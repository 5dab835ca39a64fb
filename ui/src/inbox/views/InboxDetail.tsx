// The detail of one inbox item: its header, actions, description and thread,
// a comment box (a reply names the comment answered), and for a pull request
// the tabs Summary, Code (its diff) and, on GitHub, Checks with CI repair,
// beside the merge and state actions. In the narrow panel the description is
// short and the changed files are glanced at on the Summary tab.

import { useEffect, useRef, useState } from "react";
import type { TrackerComment, TrackerDetails, TrackerThread } from "../../github";
import { MarkdownView } from "../../chat";
import { projectName, samePath } from "../../lib/paths";
import { ProjectIcon, ProjectPicker, projectDecor, readDecorMaps, type DecorMaps } from "../../projects";
import { codeRabbitDigest, type CodeRabbitDigest } from "../../turns";
import { shortDescription } from "../description";
import type { InboxItem } from "../aggregate";
import { detailCacheAge, itemReader } from "../detail";
import type { RelatedSession } from "../linkedCards";
import { inboxItemIdentifier, inboxStatusLabel } from "../text";
import { ChangedFilesGlance } from "./ChangedFilesGlance";
import { DetailHeader, LinkButton, inboxStatusText } from "./DetailHeader";
import { GithubPrActions } from "./GithubPrActions";
import { LabelChip, SOURCE_NAMES } from "./marks";
import { PullRequestTabs, usePullRequestDiff, type DetailTab } from "./PullRequestTabs";
import { Composer, ThreadView } from "./ThreadView";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const NONE: readonly RelatedSession[] = [];

export interface InboxDetailProps {
  item: InboxItem;
  cwd: string;
  /** "inbox": full width under a fixed header; "panel": the narrow side panel with a short description and a glance at the changed files. */
  mode?: "inbox" | "panel";
  /** Panel mode: whether the panel shows (checks poll only while it does). */
  visible?: boolean;
  /** The Inbox's refresh count: a change reads everything again. */
  revision?: number;
  onItemChange?: (item: InboxItem) => void;
  /** "Send to agent": a project chat about the item, given the loaded description of Linear and Jira items. */
  onStart?: (item: InboxItem, description?: string) => Promise<void>;
  /** "Ask": the discussion panel about the item. */
  onDiscuss?: (item: InboxItem) => void;
  /** "Pull review": the CodeRabbit review of the pull request into a new chat. */
  onPullReview?: (item: InboxItem, review: CodeRabbitDigest) => void;
  /** The open projects offered for an item found for no project (Linear, Jira). */
  projects?: readonly string[];
  decor?: DecorMaps;
  /** The chats linked to this GitHub item. */
  relatedSessions?: readonly RelatedSession[];
  onOpenSession?: (id: string) => void;
}

interface Part<T> {
  value: T | null;
  loading: boolean;
  error: string | null;
}
/** A part starts from what an earlier read kept, out of the loading state when there is one. */
const startFrom = <T,>(value: T | null): Part<T> => ({ value, loading: value === null, error: null });

export function InboxDetail({ item, cwd, mode = "inbox", visible = true, revision = 0, onItemChange, onStart, onDiscuss, onPullReview, projects = [], decor, relatedSessions = NONE, onOpenSession }: InboxDetailProps) {
  const panel = mode === "panel";
  const reader = itemReader(item, cwd);
  const cacheAge = detailCacheAge(mode);
  const [details, setDetails] = useState<Part<TrackerDetails>>(() => startFrom("error" in reader ? null : reader.kept().details));
  const [thread, setThread] = useState<Part<TrackerThread>>(() => startFrom("error" in reader ? null : reader.kept().thread));
  const [draft, setDraft] = useState("");
  const [replyTo, setReplyTo] = useState<TrackerComment | null>(null);
  const [posting, setPosting] = useState(false);
  const [postError, setPostError] = useState<string | null>(null);
  const [tab, setTab] = useState<DetailTab>("summary");
  const [full, setFull] = useState(false);
  const [focusPath, setFocusPath] = useState<string | null>(null);
  const threadRequest = useRef(0);
  const pr = item.kind === "pr" && item.provider !== "linear" && item.provider !== "jira";
  const diff = usePullRequestDiff(item, cwd, full, pr && (tab === "code" || (panel && tab === "summary")), revision, cacheAge);

  const readThread = (force: boolean): Promise<void> => {
    if ("error" in reader) return Promise.resolve();
    const mine = ++threadRequest.current;
    setThread((t) => ({ ...t, loading: true }));
    return reader.thread(force, cacheAge).then(
      (value) => {
        if (mine === threadRequest.current) setThread({ value, loading: false, error: null });
      },
      (e) => {
        if (mine !== threadRequest.current) return;
        setThread((t) => ({ value: t.value, loading: false, error: t.value ? null : messageOf(e) }));
        throw e;
      },
    );
  };

  useEffect(() => {
    if ("error" in reader) return;
    let live = true;
    setDetails((d) => ({ ...d, loading: !d.value, error: null }));
    reader.details(cacheAge).then(
      (value) => live && setDetails({ value, loading: false, error: null }),
      (e) => live && setDetails((d) => ({ value: d.value, loading: false, error: d.value ? null : messageOf(e) })),
    );
    readThread(revision > 0).catch(() => undefined);
    return () => {
      live = false;
      threadRequest.current++;
    };
    // the reader is rebuilt every render; the item's key and the revision decide a read
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [item.provider, item.repo, item.kind, item.number, item.id, item.identifier, item.projectPath, revision, cacheAge]);

  if ("error" in reader) return <div className="inbox-detail inbox-detail-missing" role="alert">{reader.error}</div>;

  async function send() {
    if ("error" in reader || !draft.trim()) return;
    setPosting(true);
    setPostError(null);
    try {
      await reader.post(draft.trim(), replyThreadId(item, replyTo));
    } catch (e) {
      setPostError(messageOf(e));
      setPosting(false);
      return;
    }
    setDraft("");
    setReplyTo(null);
    try {
      await readThread(true);
    } catch (e) {
      setPostError(messageOf(e));
    } finally {
      setPosting(false);
    }
  }

  const label = inboxStatusLabel(item);
  const d = details.value;
  const t = thread.value;
  const baseRef = str(d?.baseRefName) || str(t?.baseRefName);
  const headRef = str(d?.headRefName) || str(t?.headRefName);
  const decision = str(d?.reviewDecision) || str(t?.reviewDecision);
  const githubPr = item.provider === "github" && pr;
  const summaryLoading = details.loading && !d ? true : panel && ((thread.loading && !t) || (pr && diff.loading && !diff.value));
  const body = d ? d.body : "";
  const openCode = (path: string | null) => {
    setFocusPath(path);
    setTab("code");
  };
  return (
    <section className={`inbox-detail${panel ? " inbox-detail-panel" : ""}`} aria-label={`${inboxItemIdentifier(item)} ${item.title}`}>
      <DetailHeader
        item={item}
        panel={panel}
        status={inboxStatusText(item, label)}
        author={str(d?.author)}
        authorAvatarUrl={str(d?.authorAvatarUrl)}
        baseRef={baseRef}
        headRef={headRef}
        reviewDecision={decision}
        relatedSessions={relatedSessions}
        onOpenSession={onOpenSession}
      />
      <div className="inbox-detail-actions">
        <DetailActions item={item} cwd={cwd} projects={projects} decor={decor} details={details} thread={t} onStart={onStart} onDiscuss={onDiscuss} onPullReview={onPullReview} />
        {githubPr && item.projectPath && <GithubPrActions item={item} baseRef={baseRef} headRef={headRef} onChange={(next) => onItemChange?.(next)} />}
        {!panel && <LinkButton item={item} />}
      </div>
      {pr && (
        <PullRequestTabs
          item={item}
          cwd={cwd}
          tab={tab}
          onTab={(next) => {
            if (next === "code") setFocusPath(null);
            setTab(next);
          }}
          revision={revision}
          visible={visible}
          panel={panel}
          diff={diff}
          full={full}
          onFull={setFull}
          focusPath={focusPath}
          onOpenSession={onOpenSession}
        />
      )}
      {(tab === "summary" || !pr) && (
        <div className="inbox-detail-summary">
          {item.labels.length > 0 && (
            <div className="inbox-detail-labels">
              {item.labels.map((l) => (
                <LabelChip key={l.name} label={l} />
              ))}
            </div>
          )}
          {summaryLoading ? (
            <span className="inbox-spinner" role="status" aria-label="Loading details" />
          ) : details.error ? (
            <p className="inbox-detail-error" role="alert">
              {details.error}
            </p>
          ) : (
            <>
              <div className="inbox-detail-body">{body.trim() ? panel ? <PanelDescription body={body} /> : <MarkdownView text={body} inboxMedia /> : <p className="inbox-muted">No description</p>}</div>
              {panel && pr && <ChangedFilesGlance diff={diff} onOpen={openCode} />}
              <ThreadView provider={item.provider} sourceName={SOURCE_NAMES[item.provider] ?? "GitHub"} thread={t} loading={thread.loading} error={thread.error} onReply={(c) => setReplyTo({ ...c, threadId: str(c.threadId) })} />
              <Composer
                replyTo={replyTo}
                posting={posting}
                error={postError}
                draft={draft}
                onDraft={setDraft}
                onCancelReply={() => setReplyTo(null)}
                onSend={() => void send()}
              />
            </>
          )}
        </div>
      )}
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

/** Where the item is handed to an agent: Linear and Jira, and GitLab or Azure DevOps items found for no project, need a project chosen. */
const needsProjectChoice = (item: InboxItem) => ISSUE_ONLY.has(item.provider) || ((item.provider === "gitlab" || item.provider === "azuredevops") && !item.projectPath);

/** "Send to agent" for issues (with its project picker), "Ask", and "Pull review" for pull requests with a CodeRabbit review. */
function DetailActions({ item, cwd, projects, decor, details, thread, onStart, onDiscuss, onPullReview }: { item: InboxItem; cwd: string; projects: readonly string[]; decor?: DecorMaps; details: Part<TrackerDetails>; thread: TrackerThread | null } & Pick<InboxDetailProps, "onStart" | "onDiscuss" | "onPullReview">) {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const choose = needsProjectChoice(item);
  const [project, setProject] = useState(() => (choose ? projects.find((p) => samePath(p, cwd)) ?? projects[0] ?? cwd : ""));
  const [picking, setPicking] = useState(false);
  const pickerButton = useRef<HTMLButtonElement>(null);
  const issueOnly = ISSUE_ONLY.has(item.provider);
  const pr = item.kind === "pr" && !issueOnly;
  const review = pr && item.provider !== "linear" && thread ? codeRabbitDigest(thread, item.repo, item.number) : null;
  const offerStart = !!onStart && !pr;
  const offerReview = !!onPullReview && pr && !!thread;
  if (!offerStart && !onDiscuss && !offerReview) return null;
  const send = async () => {
    if (!onStart) return;
    setSending(true);
    setError(null);
    try {
      await onStart(choose ? { ...item, projectPath: project } : item, issueOnly ? details.value?.body : undefined);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setSending(false);
    }
  };
  const look = project ? projectDecor(project, projectName(project), decor) : null;
  return (
    <>
      <div className="inbox-item-actions" role="group" aria-label="Item actions">
        {offerStart && (
          <button type="button" disabled={sending || (choose && (projects.length === 0 || !project || details.loading || !!details.error || !details.value))} onClick={() => void send()}>
            {sending ? "Sending..." : "Send to agent"}
          </button>
        )}
        {offerStart && choose && (
          <button ref={pickerButton} type="button" className="inbox-project-choice" aria-haspopup="dialog" aria-expanded={picking} disabled={projects.length === 0} onClick={() => setPicking((o) => !o)}>
            {look ? (
              <>
                <ProjectIcon decor={look} size={14} />
                {look.label}
              </>
            ) : (
              "Choose project"
            )}
          </button>
        )}
        {picking && (
          <ProjectPicker
            anchor={pickerButton}
            projects={projects.map((path) => ({ path, openedAt: 0 }))}
            current={project || null}
            decor={decor ?? readDecorMaps()}
            label="Choose project"
            onChoose={setProject}
            onClose={() => setPicking(false)}
          />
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
  if (item.provider === "github") return str(comment.threadId) || undefined;
  if (item.provider === "linear") return comment.id;
  return undefined;
}
