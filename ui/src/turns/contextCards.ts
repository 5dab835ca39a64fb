// The context cards continued chats start from, as the installed writer makes
// them, and the first message that carries a card.

import type { TranscriptBlock } from "../transcript/reducer";
import type { ContinueChoice as ContinueRequest } from "./continueChoice";
import { conversationSnapshot } from "./sideQuestions";

/**
 * The context cards a continued chat starts from: the quick card built from
 * the chat itself, and the writer whose helper agents write a fuller one.
 * The session overview feature installs its own through `setContextCards`;
 * until then the quick card is the conversation digest and there is no writer.
 */
export interface ContextCards {
  quickCard(blocks: readonly TranscriptBlock[], cwd: string): string;
  writeCard?(request: { blocks: readonly TranscriptBlock[]; cwd: string; choice: ContinueRequest; sourceHarness: string }): Promise<{ card: string; note: string }>;
  /** What a choice costs in tokens: what the helper reads and the card's size. */
  estimate?(blocks: readonly TranscriptBlock[], cwd: string, choice: ContinueRequest): { helperReads?: number; card: number };
  /** The continued chat's first message around its card, with the sends that waited for the card before the request. */
  continuationMessage?(card: string, sourceHarness: string, request: string, earlierMessages: readonly string[]): string;
}

const digestCards: ContextCards = {
  quickCard: (blocks) => (blocks.length ? (conversationSnapshot(blocks, blocks[blocks.length - 1].id) ?? "") : ""),
};
let cards: ContextCards = digestCards;

export const contextCards = (): ContextCards => cards;

export function setContextCards(next: ContextCards | null): void {
  cards = next ?? digestCards;
}

/** The first message of a continued chat, when the installed cards word it; else null. */
export function continuationText(card: { brief: string; from: string }, request: string, earlierMessages: readonly string[] = []): string | null {
  return cards.continuationMessage ? cards.continuationMessage(card.brief, card.from, request, earlierMessages) : null;
}
