// What the "Resume session" dialog and the conversation list do with a row:
// open it, resume it on another Claude account, archive it, and resolve a
// pasted id. The workspace hands in how a conversation opens.

import { providerSessions, type NativeProvider, type ProviderConversation, type ProviderSessionCommands } from "../providerSessions";
import { parseResumeInput } from "./resumeInput";
import { providerName } from "./listStore";
import { copyClaudeConversation, type AccountEntry, type CopySession } from "./otherAccount";

export const OTHER_ACCOUNT_ROW = "This conversation belongs to a different or removed provider account. Find again.";
export const CHOOSE_PROVIDER = "Choose an enabled provider and available account first.";
export const CHOOSE_CLAUDE_ACCOUNT = "Choose an available Claude account first.";
export const ENABLE_PROVIDER = "Enable this provider in Settings first.";
export const ACCOUNT_REMOVED = "This account was removed. Choose an available account.";
export const otherProviderCommand = (p: NativeProvider) => `This command is for ${providerName(p)}. Choose that provider first.`;

export interface ConversationActionDependencies {
  /** Opens the conversation in the chat that continues it. */
  open(row: ProviderConversation): Promise<void>;
  commands?: Pick<ProviderSessionCommands, "resolve" | "setArchived">;
  copy?: CopySession;
}

export function conversationActions(deps: ConversationActionDependencies) {
  const commands = deps.commands ?? providerSessions;
  return {
    open: deps.open,
    /** Copies a Claude row into the target account's folder and opens it there. */
    async resumeOn(row: ProviderConversation, target: AccountEntry): Promise<void> {
      await copyClaudeConversation(row.providerAccountId || "default", target.id, row.nativeId, row.cwd, deps.copy);
      const there = await commands.resolve("claude", target.id, row.nativeId);
      await deps.open(there);
    },
    setArchived: (row: ProviderConversation, archived: boolean) => commands.setArchived(row.key, archived),
    /** The conversation a pasted text names, checked against the dialog's choices. */
    async resolvePasted(text: string, provider: NativeProvider, accountId: string, enabled: readonly NativeProvider[], accountIds: readonly string[]): Promise<ProviderConversation> {
      const parsed = parseResumeInput(text, provider);
      if (!parsed.ok) throw new Error(parsed.error);
      if (parsed.provider !== provider) throw new Error(otherProviderCommand(parsed.provider));
      if (!enabled.includes(provider)) throw new Error(ENABLE_PROVIDER);
      if (!accountIds.includes(accountId)) throw new Error(ACCOUNT_REMOVED);
      return commands.resolve(provider, accountId, parsed.id);
    },
  };
}

export type ConversationActions = ReturnType<typeof conversationActions>;
