// The session board keeps a card per session run (its lane, tag and
// reason). The board's store plugs in here through `setBoardCards`; until it
// does, the marks the turns make (a stop is "Stopped by you") go nowhere.

export type BoardCardStatus = "stopped" | "blocked" | "done";

export interface BoardCards {
  /** Marks the session's latest board card; failures stay with the board. */
  setBoardCardStatus(sessionId: string, status: BoardCardStatus, reason: string): void;
}

const none: BoardCards = { setBoardCardStatus: () => undefined };
let cards: BoardCards = none;

export function setBoardCards(next: BoardCards | null): void {
  cards = next ?? none;
}

export const boardCards = (): BoardCards => cards;
