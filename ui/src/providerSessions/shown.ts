// The blocks a chat that continues a native conversation shows: the earlier
// turns read from the tool's own transcript, merged with the chat's own.

import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react";
import { NativeHistoryStore, historyBeforeOwnTurns } from "./history";
import { mergeNativeHistory } from "./merge";
import type { ChatBlock, HistoryState } from "./types";

/** The window's one history store of native conversations. */
export const nativeHistory = new NativeHistoryStore();

export interface ShownHistory<B> {
  blocks: B[];
  hasEarlier: boolean;
  loadEarlier(apply: () => void): Promise<void>;
  /** The history's own state, for the strip that tells how it stands. */
  state: HistoryState;
  /** Reads the history again after a failed first read. */
  retry(): void;
}

/** The shown blocks of a history state and a chat's own blocks. */
export function shownBlocks<B extends { id: string }>(state: HistoryState, own: readonly B[]): { blocks: B[]; hasEarlier: boolean } {
  if (state.status !== "ready") return { blocks: own as B[], hasEarlier: false };
  const visible = state.items.slice(Math.max(0, state.items.length - state.visible));
  const blocks = own.length ? mergeNativeHistory(visible, own as unknown as ChatBlock[]) : historyBeforeOwnTurns(state.items, state.visible);
  return { blocks: blocks as unknown as B[], hasEarlier: state.hasEarlier || state.visible < state.items.length };
}

interface HistoryChat<B> {
  id: string;
  harness: string;
  providerSessionId?: string;
  providerAccountId?: string;
  blocks: B[];
}

/** A chat's blocks with its native conversation's earlier turns; loads them the first time. */
export function useNativeHistory<B extends { id: string }>(chat: HistoryChat<B>, store: NativeHistoryStore = nativeHistory): ShownHistory<B> {
  const state = useSyncExternalStore(
    useCallback((l: () => void) => store.subscribe(l), [store]),
    () => store.get(chat.id),
  );
  const native = (chat.harness === "claude" || chat.harness === "codex") && !!chat.providerSessionId;
  useEffect(() => {
    if (native) void store.ensureLoaded(chat.id, chat.harness, chat.providerAccountId || "default");
  }, [native, chat.id, chat.harness, chat.providerAccountId, store]);
  const shown = useMemo(() => shownBlocks(state, chat.blocks), [state, chat.blocks]);
  const loadEarlier = useCallback(
    async (apply: () => void) => {
      await store.showEarlier(chat.id);
      apply();
    },
    [store, chat.id],
  );
  const retry = useCallback(() => {
    if (native) void store.ensureLoaded(chat.id, chat.harness, chat.providerAccountId || "default", true);
  }, [native, chat.id, chat.harness, chat.providerAccountId, store]);
  return { ...shown, loadEarlier, state, retry };
}
