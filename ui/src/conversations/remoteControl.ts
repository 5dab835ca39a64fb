// The Remote Control state a Claude row of the conversation list shows: the
// state of the live Claude chat that holds the row's conversation.

import type { ProviderConversation } from "../providerSessions";

/** The fields of a live chat the badge reads. */
export interface LiveChat {
  id: string;
  harness: string;
  providerSessionId?: string;
  providerAccountId?: string;
  remoteControlStatus?: string;
}

const STATES: Record<string, string> = { on: "On", connecting: "Connecting", "needs-consent": "Needs consent", failed: "Failed" };

/** How a Remote Control status reads ("Off" when it is off or unknown). */
export const remoteControlState = (status: string | undefined) => (status && STATES[status]) || "Off";

/**
 * The chat of a row: the live Claude chat bound to it, or the one that
 * continues the same conversation under the same account.
 */
export function rowChat(row: ProviderConversation, chats: readonly LiveChat[]): LiveChat | undefined {
  const claude = chats.filter((c) => c.harness === "claude");
  return (
    (row.orvexSessionId ? claude.find((c) => c.id === row.orvexSessionId) : undefined) ??
    claude.find((c) => c.providerSessionId === row.nativeId && (c.providerAccountId || "default") === (row.providerAccountId || "default"))
  );
}

/** The badge of a Claude row, or nothing when its chat's Remote Control is off. */
export function remoteControlBadge(row: ProviderConversation, chats: readonly LiveChat[]): string | undefined {
  if (row.provider !== "claude") return undefined;
  const state = remoteControlState(rowChat(row, chats)?.remoteControlStatus);
  return state === "Off" ? undefined : state;
}
