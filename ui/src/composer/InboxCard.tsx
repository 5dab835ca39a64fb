// The inbox item a message starts from (a pull request or an issue), shown
// in the composer box: what it is, its title, source and labels; it opens in
// the browser and can be removed.

import { ExternalLink, GitPullRequest, CircleDot, LoaderCircle, X } from "../lib/icons";

export interface InboxCardData {
  kind: "pr" | "issue";
  provider: "github" | "gitlab" | "linear" | "jira" | "azuredevops" | string;
  identifier: string;
  title: string;
  url?: string;
  source?: string;
  labels?: { name: string; color?: string }[];
  prompt?: string;
}

const PROVIDERS: Record<string, string> = { linear: "Linear", jira: "Jira", gitlab: "GitLab", azuredevops: "ADO", github: "GitHub" };

export function inboxKindLabel(card: Pick<InboxCardData, "kind" | "provider">): string {
  if (card.kind === "issue") return "Issue";
  return card.provider === "gitlab" ? "Merge request" : "Pull request";
}

export const inboxProviderLabel = (provider: string) => PROVIDERS[provider] ?? "GitHub";

/** A label colour is shown only when it is six hexadecimal digits, with or without "#". */
export function labelColor(color: string | undefined): string | undefined {
  const m = /^#?([0-9a-f]{6})$/i.exec(color ?? "");
  return m ? `#${m[1]}` : undefined;
}

/** Reads a stored card; anything without a kind, identifier and title is none. */
export function readInboxCard(raw: unknown): InboxCardData | null {
  if (!raw || typeof raw !== "object") return null;
  const c = raw as Record<string, unknown>;
  if ((c.kind !== "pr" && c.kind !== "issue") || typeof c.identifier !== "string" || typeof c.title !== "string") return null;
  return c as unknown as InboxCardData;
}

export function InboxCard({ card, onOpen, onRemove }: { card: InboxCardData; onOpen?: (url: string) => void; onRemove?: () => void }) {
  const kind = inboxKindLabel(card);
  const provider = inboxProviderLabel(card.provider);
  return (
    <div className="composer-card" data-inbox-card={card.identifier}>
      <button
        type="button"
        className="composer-card-main"
        aria-label={`Open ${kind} ${card.identifier} in ${provider}`}
        disabled={!card.url || !onOpen}
        onClick={() => card.url && onOpen?.(card.url)}
      >
        {card.kind === "pr" ? <GitPullRequest size={13} /> : <CircleDot size={13} />}
        <span className="composer-card-text">
          <span className="composer-card-head">
            {kind} · {card.identifier}
          </span>
          <span className="composer-card-title">{card.title}</span>
          {(card.source || card.labels?.length) && (
            <span className="composer-card-meta">
              {card.source && <span>{card.source}</span>}
              {card.labels?.map((l) => (
                <span key={l.name} className="composer-card-label" style={labelColor(l.color) ? { borderColor: labelColor(l.color), color: labelColor(l.color) } : undefined}>
                  {l.name}
                </span>
              ))}
            </span>
          )}
        </span>
        {card.url && <ExternalLink size={11} className="composer-card-open" />}
      </button>
      {onRemove && (
        <button type="button" className="composer-icon-button" aria-label={`Remove ${kind} ${card.identifier}`} title="Remove" onClick={onRemove}>
          <X size={11} />
        </button>
      )}
    </div>
  );
}

export interface HandoffCardData {
  kind?: "continue";
  from: string;
  to: string;
  request?: string;
  files?: number;
  status?: "preparing" | "ready";
  note?: string;
  tokens?: number;
  jobId?: string;
}

/** Reads a stored handoff card; anything without its two agents is none. */
export function readHandoffCard(raw: unknown): HandoffCardData | null {
  if (!raw || typeof raw !== "object") return null;
  const c = raw as Record<string, unknown>;
  return typeof c.from === "string" && typeof c.to === "string" ? (c as unknown as HandoffCardData) : null;
}

/** The work handed over from another agent: the two agents, the request and how many files it changed. */
export function HandoffCard({ card, agentName, onRemove, onUseQuickCard }: { card: HandoffCardData; agentName(harness: string): string; onRemove?: () => void; onUseQuickCard?: () => void }) {
  const cont = card.kind === "continue";
  const files = card.files ?? 0;
  return (
    <div className="composer-card" data-handoff-card={card.to}>
      <div className="composer-card-main">
        <span className="composer-card-text">
          <span className="composer-card-head">
            {cont ? "Continue" : "Handoff"} · {agentName(card.from)} → {agentName(card.to)}
          </span>
          {card.request && <span className="composer-card-title">{card.request}</span>}
          <span className="composer-card-meta">
            <span>{`${files} ${files === 1 ? "file" : "files"}`}</span>
          </span>
          {cont && (
            <span className="composer-card-meta" data-handoff-status>
              {card.status === "preparing" && (
                <span className="flex items-center gap-1">
                  <LoaderCircle size={11} className="animate-spin" aria-hidden />
                  Preparing context…
                  {onUseQuickCard && (
                    <button type="button" className="composer-card-link" onClick={onUseQuickCard}>
                      Use quick card
                    </button>
                  )}
                </span>
              )}
              {card.status !== "preparing" && <span>{["Context ready", card.tokens ? `~${card.tokens} tokens` : "", card.note ?? ""].filter(Boolean).join(" · ")}</span>}
            </span>
          )}
        </span>
      </div>
      {onRemove && (
        <button type="button" className="composer-icon-button" aria-label={cont ? "Remove context card" : "Remove handoff"} title="Remove" onClick={onRemove}>
          <X size={11} />
        </button>
      )}
    </div>
  );
}
