// The inbox's hand-overs to chats: "Send to agent" starts a project chat with
// the item's card on its composer (and, for GitHub, the chat linked to the
// item), and "Pull review" copies a CodeRabbit review into a chat of its own.

import { currentRootActions, currentSessionHost, newSession, type Session } from "../workspace";
import { openCodeRabbitReview, type CodeRabbitDigest } from "../turns";
import { itemReader } from "./detail";
import { inboxItemIdentifier, workItemChatContext } from "./text";
import type { InboxItem } from "./aggregate";

const REPO = /^[A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+$/;

/** Starts a chat about the item in its project (else the focused chat's folder); Linear and Jira items bring their description. */
export async function startInboxItemChat(item: InboxItem, description?: string): Promise<void> {
  const root = currentRootActions();
  const host = currentSessionHost();
  if (!root || !host) throw new Error("Open a workspace window first.");
  const issueOnly = item.provider === "linear" || item.provider === "jira";
  let body = description;
  if (issueOnly && body === undefined) {
    const reader = itemReader(item, item.projectPath);
    if ("error" in reader) throw new Error(reader.error);
    body = (await reader.details()).body;
  }
  const focused = host.focusedSessionId();
  const like = focused ? host.session(focused) : undefined;
  const folder = item.projectPath || like?.cwd || root.store.get().projectCwd;
  const session: Session = {
    ...newSession({ cwd: folder, harness: like?.harness, model: like?.model, runtimeMode: like?.runtimeMode, modelSettings: like?.modelSettings }),
    title: `${inboxItemIdentifier(item)} ${item.title}`.trim(),
  };
  const context = workItemChatContext(item, issueOnly ? (body ?? "") : "");
  session.inboxCard = { ...context, kind: issueOnly ? "issue" : context.kind };
  if (item.provider === "github" && (item.kind === "pr" || item.kind === "issue") && REPO.test(item.repo.trim())) {
    session.linkedWorkItem = { kind: item.kind, repo: item.repo.trim(), number: item.number, url: item.url };
  }
  root.sessions.showNewSession(session);
}

/** "Pull review": the review as a chat of its own, one fix button per finding. */
export function pullReviewIntoChat(item: InboxItem, review: CodeRabbitDigest): void {
  if (!openCodeRabbitReview({ number: item.number, title: item.title, projectPath: item.projectPath }, review)) throw new Error("Open a workspace window first.");
}
