// The "GitHub activity" card at the top right of a chat whose linked issue or
// pull request has new activity: what is new, the three newest entries, a
// clean-up line once the item is finished, and the hand-over to the agent.
// Every button acknowledges the update, so the same activity is not told twice.

import { useState } from "react";
import { CircleDot, GitPullRequest, X } from "../../lib/icons";
import { isFeedbackEntry, linkedActivityFinished, linkedActivityPrompt, linkedActivitySummary, type LinkedActivityCard as Card, type LinkedActivityEntry } from "../linkedActivity";
import { relativeTimeText } from "../text";

export interface LinkedActivityCardProps {
  sessionId: string;
  card: Card;
  onAcknowledge(): void;
  onDismiss(): void;
  onOpenUrl(url: string): void;
  onOpenDiscussion(): void;
  onAddToChat(text: string): void;
  onArchiveSession?: () => Promise<boolean>;
  onDeleteSession?: () => Promise<boolean>;
}

const ENTRY_LABELS: Record<LinkedActivityEntry["kind"], string> = { comment: "Comment", review: "Review", review_comment: "Review comment", commit: "Commit" };

export function LinkedActivityCard({ card, onAcknowledge, onDismiss, onOpenUrl, onOpenDiscussion, onAddToChat, onArchiveSession, onDeleteSession }: LinkedActivityCardProps) {
  const [cleaning, setCleaning] = useState(false);
  const pr = card.kind === "pr";
  const kindName = pr ? "Pull request" : "Issue";
  const newest = card.entries[0];
  const finished = linkedActivityFinished(card);
  const primary = !newest ? "Continue with agent" : newest.kind === "commit" ? "Review with agent" : "Address with agent";
  const secondary = newest?.kind === "commit" ? "Open commit" : `Open ${pr ? "PR" : "issue"}`;
  const open = (url: string) => {
    onAcknowledge();
    if (url) onOpenUrl(url);
  };
  const clean = async (action: (() => Promise<boolean>) | undefined) => {
    if (!action) return;
    setCleaning(true);
    try {
      if (await action()) onAcknowledge();
    } finally {
      setCleaning(false);
    }
  };
  const Icon = pr ? GitPullRequest : CircleDot;
  return (
    <aside className="linked-activity-card" role="complementary" aria-label="GitHub activity">
      <header className="linked-activity-head">
        <span className="linked-activity-dot" aria-hidden />
        <Icon size={13} aria-hidden />
        <strong>GitHub activity</strong>
        <button type="button" className="linked-activity-dismiss" title="Dismiss" aria-label={`Dismiss updates for ${kindName} ${card.number}`} onClick={() => (onAcknowledge(), onDismiss())}>
          <X size={12} />
        </button>
      </header>
      <button type="button" className="linked-activity-item" onClick={() => open(card.url)}>
        {kindName} #{card.number} · {card.repo} {card.title}
      </button>
      <p className="linked-activity-summary">{linkedActivitySummary(card)}</p>
      {card.entries.length > 0 && (
        <ul className="linked-activity-entries">
          {card.entries.slice(0, 3).map((e) => (
            <li key={`${e.kind}:${e.id}`}>
              <button type="button" onClick={() => open(e.url)}>
                <span className="linked-activity-entry-head">
                  {e.kind === "commit" ? `Commit ${e.id.slice(0, 7)}` : ENTRY_LABELS[e.kind]}
                  {e.author && ` @${e.author}`}
                  {relativeTimeText(e.createdAt) && <span className="inbox-muted"> {relativeTimeText(e.createdAt)}</span>}
                </span>
                <span className="linked-activity-entry-text">{e.text || "No message"}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {finished && (
        <div className="linked-activity-cleanup">
          <span>{finished}</span>
          <span>Clean up this session</span>
          <button type="button" disabled={cleaning || !onArchiveSession} onClick={() => void clean(onArchiveSession)}>
            Archive session
          </button>
          <button type="button" title="Delete session" disabled={cleaning || !onDeleteSession} onClick={() => void clean(onDeleteSession)}>
            Delete…
          </button>
        </div>
      )}
      <div className="linked-activity-actions">
        <button type="button" className="primary" onClick={() => (onAcknowledge(), onAddToChat(linkedActivityPrompt(card)))}>
          {primary}
        </button>
        <button
          type="button"
          onClick={() => {
            onAcknowledge();
            if (isFeedbackEntry(newest)) onOpenDiscussion();
            else onOpenUrl(newest?.url || card.url);
          }}
        >
          {secondary}
        </button>
      </div>
    </aside>
  );
}
