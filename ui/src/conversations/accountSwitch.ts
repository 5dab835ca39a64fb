// The window's one "Continue this chat on {label}?" card of the account
// switch: which chat and account it asks about, and the error that opened it.

import { useSyncExternalStore } from "react";
import { lastUserTurnIndex } from "../turns";
import type { TranscriptBlock } from "../transcript/reducer";

export interface AccountSwitchAsk {
  sessionId: string;
  accountId: string;
  /** Why the chat could not simply move (a failed copy), shown as the card's alert. */
  error?: string;
}

let ask: AccountSwitchAsk | null = null;
const listeners = new Set<() => void>();

function set(next: AccountSwitchAsk | null): void {
  ask = next;
  for (const l of listeners) l();
}

export const openAccountSwitch = (next: AccountSwitchAsk): void => set(next);
export const closeAccountSwitch = (): void => set(null);
export const accountSwitchAsk = (): AccountSwitchAsk | null => ask;

export function useAccountSwitchAsk(): AccountSwitchAsk | null {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => ask,
  );
}

/** A new chat can start from a card about this one: it has a sent user turn and its working copy is still there. */
export const cardPossible = (chat: { blocks: readonly TranscriptBlock[]; worktreeRemoved?: boolean }): boolean => !chat.worktreeRemoved && lastUserTurnIndex(chat.blocks) >= 0;
