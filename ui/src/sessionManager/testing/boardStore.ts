// The session board store at the bridge, for tests: cards by conversation,
// hiding by run, at most 1,000 cards a hide call, unknown keys refused.

import type { FakeBridge } from "../../harness/testing/fakeBridge";
import type { SessionBoardCard } from "../board";

/** The board store at the bridge: cards by conversation, hiding by run, at most 1,000 a call. */
export function boardStore(bridge: FakeBridge) {
  const rows = new Map<string, SessionBoardCard>();
  bridge.handle("session_board_list", () => [...rows.values()]);
  bridge.handle("session_board_upsert", ({ card }) => {
    const c = card as SessionBoardCard;
    if ("automation" in c) throw new Error("unknown key automation");
    const keep = rows.get(c.sessionId)?.hiddenRunId;
    const next = { ...c, ...(keep ? { hiddenRunId: keep } : {}) };
    rows.set(c.sessionId, next);
    return next;
  });
  bridge.handle("session_board_remove", ({ sessionId }) => void rows.delete(String(sessionId)));
  bridge.handle("session_board_hide", ({ cards, hidden }) => {
    const list = cards as { sessionId: string; runId: string }[];
    if (list.length > 1000) throw new Error("Too many cards");
    for (const c of list) {
      const row = rows.get(c.sessionId);
      if (row && row.runId === c.runId) rows.set(c.sessionId, hidden ? { ...row, hiddenRunId: c.runId } : { ...row, hiddenRunId: undefined });
    }
    return [...rows.values()];
  });
  return rows;
}

