// The head of an item's detail: the identity line (source, kind, identifier,
// status, attention reason, source text), the title, the meta line (author,
// assignees, times, branches with a copy button, review decision), the
// related chats and the link to the item on its source.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { copyText } from "../../attachments";
import { Check, Copy, ExternalLink, GitBranch } from "../../lib/icons";
import { openUrl } from "../../lib/drag";
import { titleWithoutHarnessPrefix } from "../../harness/types";
import type { InboxItem } from "../aggregate";
import type { RelatedSession } from "../linkedCards";
import { attentionReasonLabel, inboxAvatarUrl, inboxItemIdentifier, relativeTimeText, reviewDecisionLabel } from "../text";
import { SourceLogo, StatusMarkIcon } from "./marks";

const issueOnly = (item: InboxItem) => item.provider === "linear" || item.provider === "jira";
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export const detailKindName = (item: InboxItem) => (issueOnly(item) || item.kind !== "pr" ? "Issue" : item.provider === "gitlab" ? "Merge request" : "Pull request");

/** The link button's text: reviewing a pull request, else opening the item on its source. */
export function inboxLinkLabel(item: Pick<InboxItem, "provider" | "kind">): string {
  const pr = item.kind === "pr" && item.provider !== "linear" && item.provider !== "jira";
  if (pr) return item.provider === "gitlab" ? "Review on GitLab" : item.provider === "azuredevops" ? "Review on ADO" : "Review on GitHub";
  return commentLinkLabel(item.provider);
}

/** How a comment's time names its link: the item's source. */
export function commentLinkLabel(provider: string): string {
  switch (provider) {
    case "linear":
      return "Open in Linear";
    case "jira":
      return "Open in Jira";
    case "gitlab":
      return "Open on GitLab";
    case "azuredevops":
      return "Open on ADO";
    default:
      return "Open on GitHub";
  }
}

/** Issue-only sources: team name, else repository; others: repository, else the project's folder name. */
export function inboxSourceText(item: InboxItem): string {
  if (issueOnly(item)) return str(item.teamName) || item.repo;
  return item.repo || item.projectPath.split("/").filter(Boolean).pop() || "";
}

/** The item's status text: a tracker's own state for Linear and Jira. */
export function inboxStatusText(item: InboxItem, label: string): string {
  return issueOnly(item) ? str(item.state) || label : label;
}

export function Avatar({ url, name, size = 16 }: { url: string; name: string; size?: number }) {
  const [failed, setFailed] = useState(false);
  if (!url || failed) return <span className="inbox-avatar inbox-avatar-letter" style={{ width: size, height: size }} aria-hidden>{(name || "?").slice(0, 1).toUpperCase()}</span>;
  return <img className="inbox-avatar" src={url} alt="" width={size} height={size} onError={() => setFailed(true)} />;
}

const localTime = (stamp: string) => {
  const t = Date.parse(stamp);
  return Number.isFinite(t) ? new Date(t).toLocaleString() : "";
};

export function openLink(url: string): void {
  void openUrl(url).catch(() => undefined);
}

export function LinkButton({ item }: { item: InboxItem }) {
  const url = item.url.trim();
  const label = inboxLinkLabel(item);
  return (
    <button type="button" className="inbox-link-out" disabled={!url} title={url ? label : "No link available"} onClick={() => url && openLink(url)}>
      <ExternalLink size={12} aria-hidden />
      {label}
    </button>
  );
}

export interface DetailHeaderProps {
  item: InboxItem;
  panel: boolean;
  status: string;
  author: string;
  authorAvatarUrl: string;
  baseRef: string;
  headRef: string;
  reviewDecision: string;
  relatedSessions: readonly RelatedSession[];
  onOpenSession?: (id: string) => void;
}

export function DetailHeader({ item, panel, status, author, authorAvatarUrl, baseRef, headRef, reviewDecision, relatedSessions, onOpenSession }: DetailHeaderProps) {
  const reason = (item.provider === "gitlab" || item.provider === "azuredevops") && typeof item.attentionReason === "string" ? attentionReasonLabel(item.attentionReason) : "";
  const source = inboxSourceText(item);
  const pr = item.kind === "pr" && !issueOnly(item);
  const others = item.assignees.filter((a) => a.login.trim().toLowerCase() !== author.trim().toLowerCase());
  const createdAt = str(item.createdAt);
  const decision = reviewDecisionLabel(reviewDecision);
  const meta: { key: string; node: ReactNode }[] = [];
  if (author) meta.push({ key: "author", node: <span className="inbox-person"><Avatar url={inboxAvatarUrl(item.provider, author, authorAvatarUrl)} name={author} />{author}</span> });
  if (item.assignees.length === 0) meta.push({ key: "assignees", node: <span className="inbox-muted">Unassigned</span> });
  else if (others.length > 0)
    meta.push({
      key: "assignees",
      node: (
        <span className="inbox-people">
          {others.map((a) => (
            <span key={a.login} className="inbox-person">
              <Avatar url={inboxAvatarUrl(item.provider, a.login, a.avatarUrl)} name={a.login} />
              {a.login}
            </span>
          ))}
        </span>
      ),
    });
  if (relativeTimeText(createdAt)) meta.push({ key: "created", node: <span title={localTime(createdAt)}>Created {relativeTimeText(createdAt)}</span> });
  if (relativeTimeText(item.updatedAt)) meta.push({ key: "updated", node: <span title={localTime(item.updatedAt)}>Updated {relativeTimeText(item.updatedAt)}</span> });
  if (pr && baseRef && headRef) meta.push({ key: "branches", node: <Branches baseRef={baseRef} headRef={headRef} /> });
  if (decision) meta.push({ key: "decision", node: <span className={`inbox-decision inbox-decision-${reviewDecision.trim().toLowerCase()}`}>{decision}</span> });
  return (
    <header className="inbox-detail-header">
      <div className={`inbox-detail-identity${panel ? " inbox-detail-identity-bar" : ""}`}>
        <SourceLogo provider={item.provider} />
        <span>{detailKindName(item)}</span>
        <span>{inboxItemIdentifier(item)}</span>
        <span className="inbox-detail-status">
          <StatusMarkIcon item={item} />
          {status}
        </span>
        {reason && <span>{reason}</span>}
        {source && <span className="inbox-detail-source">{source}</span>}
        {panel && <LinkButton item={item} />}
      </div>
      <h2 className="inbox-detail-title">{item.title}</h2>
      {meta.length > 0 && (
        <div className="inbox-detail-meta">
          {meta.map((m, i) => (
            <span key={m.key} className="inbox-meta-part">
              {i > 0 && <span className="inbox-meta-sep" aria-hidden>{" · "}</span>}
              {m.node}
            </span>
          ))}
        </div>
      )}
      {!panel && relatedSessions.length > 0 && (
        <div className="inbox-related" role="group" aria-label={relatedSessions.length === 1 ? "Related thread" : "Related threads"}>
          <span className="inbox-muted">{relatedSessions.length === 1 ? "Related thread" : "Related threads"}</span>
          {relatedSessions.map((s) => {
            const title = titleWithoutHarnessPrefix(s.title, s.harness);
            return (
              <button key={s.id} type="button" className="inbox-related-chip" title={`Open thread: ${title}`} onClick={() => onOpenSession?.(s.id)}>
                {title}
                {s.archived && <span className="inbox-related-archived">Archived</span>}
              </button>
            );
          })}
        </div>
      )}
    </header>
  );
}

function Branches({ baseRef, headRef }: { baseRef: string; headRef: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const copy = () =>
    void copyText(headRef).then(
      () => {
        setCopied(true);
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(() => setCopied(false), 2000);
      },
      () => undefined,
    );
  return (
    <span className="inbox-branches">
      <GitBranch size={12} aria-hidden />
      <span className="inbox-branch">{baseRef}</span>
      {" ← "}
      <span className="inbox-branch">{headRef}</span>
      <button type="button" className="inbox-icon-button" aria-label={copied ? "Copied" : "Copy branch name"} title={copied ? "Copied" : "Copy branch name"} onClick={copy}>
        {copied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}
      </button>
      <span className="inbox-visually-hidden" role="status" aria-live="polite">
        {copied ? "Copied" : ""}
      </span>
    </span>
  );
}
