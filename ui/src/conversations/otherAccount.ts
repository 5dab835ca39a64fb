// Continuing a Claude conversation under another Claude account: Claude Code
// resumes there only once that account's folder holds the conversation's
// record, so the record is copied first and the chat bound again.

import { UUID_RE } from "../harness/adapterKit";
import { claudeCopySession } from "../harness/client";
import { isRemotePath } from "../lib/paths";

export const cacheNote = (label: string) => `The first reply on ${label} is not cached, so it uses more of that account's limit once. Later replies are cached as usual.`;
export const REWIND_NOTE = "Rewinding to a turn from before the switch is not supported on the new account.";
export const continuedNote = (label: string) => `Continued on ${label}`;
export const INVALID_SESSION_ID = "Invalid Claude session id";
export const CANNOT_CONTINUE = "This chat cannot be continued on another account.";
export const RUNNING = "This chat is running. Stop it or wait for it to finish, then continue on another account.";
export const BACKGROUND = "This chat still has background tasks running. Stop them or wait, then continue on another account.";
export const INTERACTIVE_OPEN = "The Interactive Claude process is still open. Stop it first, then continue on another account.";

export const isClaudeSessionId = (id: unknown): id is string => typeof id === "string" && UUID_RE.test(id);

/** The fields of a chat the move reads. */
export interface AccountChat {
  id: string;
  harness: string;
  blocks: readonly unknown[];
  providerSessionId?: string;
  providerAccountId?: string;
  cwd: string;
  worktreeCwd?: string;
  busy?: boolean;
  externalTurnId?: string;
  backgroundTasks?: readonly unknown[];
  ephemeral?: boolean;
  inboxAsk?: unknown;
}

export function canContinueHere(chat: AccountChat): boolean {
  return chat.harness === "claude" && chat.blocks.length > 0 && isClaudeSessionId(chat.providerSessionId) && !chat.ephemeral && !chat.inboxAsk && !isRemotePath(chat.worktreeCwd || chat.cwd);
}

export function blockedReason(chat: AccountChat, interactiveOpen: boolean): string | null {
  if (chat.busy || chat.externalTurnId) return RUNNING;
  if (chat.backgroundTasks?.length) return BACKGROUND;
  if (interactiveOpen) return INTERACTIVE_OPEN;
  return null;
}

export type CopySession = (fromAccount: string, toAccount: string, sessionId: string, cwd: string) => Promise<unknown>;

/** Copies a Claude conversation's record from one account's folder into another's. */
export async function copyClaudeConversation(fromAccount: string, toAccount: string, sessionId: string, cwd: string, copy: CopySession = claudeCopySession): Promise<void> {
  if (!isClaudeSessionId(sessionId)) throw new Error(INVALID_SESSION_ID);
  await copy(fromAccount, toAccount, sessionId, cwd);
}

export interface AccountEntry {
  id: string;
  label: string;
}

export const otherAccounts = (accounts: readonly AccountEntry[], accountId: string): AccountEntry[] => accounts.filter((a) => a.id !== accountId);

export interface ContinueDependencies {
  /** The account the workspace gives Claude in a folder. */
  accountFor(cwd: string): string;
  interactiveOpen(chatId: string): boolean;
  bind(chatId: string, nativeId: string, cwd: string, accountId: string, blocks: readonly unknown[]): void;
  copy?: CopySession;
  newId(): string;
}

/**
 * The chat continued under `target`: its record copied, bound there and the
 * note appended. Nothing of the chat changes when any step fails.
 */
export async function continueOnAccount<T extends AccountChat>(chat: T, target: AccountEntry, deps: ContinueDependencies): Promise<T & { usageLimit?: undefined }> {
  if (!canContinueHere(chat) || !chat.providerSessionId) throw new Error(CANNOT_CONTINUE);
  const blocked = blockedReason(chat, deps.interactiveOpen(chat.id));
  if (blocked) throw new Error(blocked);
  const source = chat.providerAccountId || deps.accountFor(chat.cwd);
  const folder = chat.worktreeCwd || chat.cwd;
  await copyClaudeConversation(source, target.id, chat.providerSessionId, folder, deps.copy);
  deps.bind(chat.id, chat.providerSessionId, folder, target.id, chat.blocks);
  const next = { ...chat, providerAccountId: target.id, blocks: [...chat.blocks, { id: deps.newId(), role: "system", text: continuedNote(target.label) }] } as T & { usageLimit?: undefined };
  delete (next as { usageLimit?: unknown }).usageLimit;
  return next;
}
