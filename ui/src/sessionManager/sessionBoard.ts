// The window's one session board, as the workspace, Focus, the sidebar and
// the Session Manager read it, and the hook that keeps it in line with the
// conversation list (one reload when mounted, at most one sync per 150 ms).

import { useEffect, useRef, useSyncExternalStore } from "react";
import type { Session } from "../workspace";
import { createBoardClient, laneOf, visibleBoardCards, type BoardClient, type BoardSnapshot, type BoardStatus, type SessionBoardCard } from "./board";

let client: BoardClient = createBoardClient();

/** A fresh client for a test. */
export function resetSessionBoardForTests(next: BoardClient = createBoardClient()): void {
  client = next;
}

export const sessionBoard = (): BoardClient => client;
export const boardSnapshot = (): BoardSnapshot => client.snapshot();
export const subscribeBoard = (listener: () => void): (() => void) => client.subscribe(listener);
export const reloadBoard = (): Promise<void> => client.reload();
export const syncBoard = (sessions: readonly Session[]): Promise<void> => client.sync(sessions);
export const setBoardStatus = (session: Session, status: BoardStatus, reason?: string): Promise<void> => client.setStatus(session, status, reason);
export const removeBoardCard = (sessionId: string): Promise<void> => client.remove(sessionId);
export const hideBoardCards = (cards: readonly Pick<SessionBoardCard, "sessionId" | "runId">[], hidden = true): Promise<void> => client.hide(cards, hidden);

export const SYNC_DELAY_MS = 150;

/** The board, re-rendered on every change; syncs the conversations at most once per 150 ms. */
export function useSessionBoard(sessions: readonly Session[]): BoardSnapshot {
  const snapshot = useSyncExternalStore(subscribeBoard, boardSnapshot);
  const latest = useRef(sessions);
  latest.current = sessions;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    void reloadBoard().catch(() => undefined);
    return () => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    };
  }, []);
  useEffect(() => {
    if (timer.current) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      void syncBoard(latest.current).catch(() => undefined);
    }, SYNC_DELAY_MS);
  }, [sessions]);
  return snapshot;
}

export interface LaneCounts {
  in_progress: number;
  needs_attention: number;
  done: number;
  draft: number;
}

/** The visible cards per lane, for the views list's counts. */
export function laneCounts(cards: readonly SessionBoardCard[]): LaneCounts {
  const out: LaneCounts = { draft: 0, in_progress: 0, needs_attention: 0, done: 0 };
  for (const c of visibleBoardCards(cards)) out[laneOf(c)]++;
  return out;
}
