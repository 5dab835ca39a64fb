// The last checks a message meets before the driver queues, steers or sends
// it: the chat's model goes to the front of the recent models, a chat whose
// provider account was removed is refused, and an operator command is read
// (refused where the thread cannot take app access).

import { inOrchestrationRun } from "../workspace/index";
import { pushRecentModel } from "../models/choices";
import { ACCOUNT_PROVIDERS, providerAccountExists } from "../usage";
import type { Session } from "../workspace";
import { OPERATOR_REFUSED, readOperatorMessage, type OperatorMessage } from "./operator";

export const REMOVED_ACCOUNT = "This conversation uses a removed provider account. Switch accounts from the usage control to start a new conversation.";

export type Admission = { ok: true; operator: OperatorMessage | null } | { ok: false; error?: string; notice: string };

/** The chat's own account was removed from its agent tool's accounts. */
export function usesRemovedAccount(s: Pick<Session, "harness" | "providerAccountId">): boolean {
  if (!(ACCOUNT_PROVIDERS as readonly string[]).includes(s.harness)) return false;
  const account = s.providerAccountId;
  return !!account && !providerAccountExists(s.harness, account);
}

/** The admission of a message `text` (a build turn's shown text) with its intent. */
export function admitMessage(s: Session, text: string, intent: string): Admission {
  if (s.model) pushRecentModel(s.harness, s.model);
  if (usesRemovedAccount(s)) return { ok: false, error: REMOVED_ACCOUNT, notice: REMOVED_ACCOUNT };
  const operator = readOperatorMessage(text);
  if (operator && (intent !== "default" || !!s.inboxAsk || inOrchestrationRun(s))) return { ok: false, notice: OPERATOR_REFUSED };
  return { ok: true, operator };
}
