// A chat's linked-activity card in its pane: shown while the chat is on
// screen and focused, once loaded, never in Ask chats; its first showing as
// ready raises the "linkedActivity" alert once per chat, item and update.

import { useEffect } from "react";
import { QUOTE_TO_COMPOSER_EVENT } from "../../chat";
import { openUrl } from "../../lib/drag";
import { linkedActivityAlert } from "../../notifications";
import { currentRootActions, currentSessionHost, type SessionPaneViewProps } from "../../workspace";
import { readLinkedActivityCard, type LinkedActivityCard as Card } from "../linkedActivity";
import { readLinkedWorkItem } from "../linkedCards";
import { markLinkedSessionSeen } from "../poller";
import { openLinkedWorkItem } from "../shown";
import { LinkedActivityCard } from "./LinkedActivityCard";
import "../linkedActivity.css";

const alerted = new Set<string>();
// Request ids of their own range, apart from the transcript's quotes.
let composerEvent = 1_000_000_000;

function alertOnce(sessionId: string, card: Card, projectPath: string): void {
  const key = JSON.stringify([sessionId, card.kind, card.repo.toLowerCase(), card.number, card.updatedAt]);
  if (alerted.has(key)) return;
  alerted.add(key);
  linkedActivityAlert({ item: { provider: "github", repo: card.repo, projectPath }, category: card.kind === "pr" ? "pullRequests" : "issues", time: card.updatedAt });
}

export function LinkedActivityCorner({ session, focused }: SessionPaneViewProps) {
  const card = readLinkedActivityCard(session.linkedWorkItemUpdateCard);
  const shown = !!card && card.status !== "loading" && !session.inboxAsk && focused;
  useEffect(() => {
    if (shown && card.status === "ready") alertOnce(session.id, card, session.cwd);
  }, [shown, card, session.id, session.cwd]);
  if (!shown) return null;
  const id = session.id;
  const linked = readLinkedWorkItem(session.linkedWorkItem);
  const root = currentRootActions();
  const remove = (mode: "archive" | "delete") => (root ? () => root.sessions.removeSession(id, mode) : undefined);
  return (
    <div className="linked-activity-corner">
      <LinkedActivityCard
        sessionId={id}
        card={card}
        onAcknowledge={() => markLinkedSessionSeen(id, card.updatedAt)}
        onDismiss={() => currentSessionHost()?.updateSession(id, (s) => {
          const { linkedWorkItemUpdateCard: _gone, ...rest } = s;
          return rest as typeof s;
        })}
        onOpenUrl={(url) => void openUrl(url).catch(() => undefined)}
        onOpenDiscussion={() => openLinkedWorkItem({ target: { kind: card.kind, repo: card.repo, number: card.number, url: linked?.url ?? card.url }, cwd: session.worktreeCwd || session.cwd })}
        onAddToChat={(text) => void window.dispatchEvent(new CustomEvent(QUOTE_TO_COMPOSER_EVENT, { detail: { sessionId: id, id: ++composerEvent, text, mode: "plain" } }))}
        onArchiveSession={remove("archive")}
        onDeleteSession={remove("delete")}
      />
    </div>
  );
}
