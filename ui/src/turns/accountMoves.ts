// Moving a chat to another provider account (continue a usage-limited chat on
// another account, switch a chat's account) copies the agent's conversation
// between the accounts' stores; the accounts feature plugs that in here. Until
// it does, no move is offered and the calls refuse.

export interface AccountMoves {
  /** A usage-limited chat continues on the account; false when refused. */
  continueOnAnotherAccount(sessionId: string, accountId: string): Promise<boolean>;
  /** A chat without a usage limit changes account; false when refused. */
  switchAccount(sessionId: string, accountId: string): Promise<boolean>;
  /** The chat keeps its conversation on the account; rejects with the text of what stopped it. */
  continueHere(sessionId: string, accountId: string): Promise<void>;
  /** A new chat beside it on the account, empty or from a context card of the preset; false when refused. */
  newChatOnAccount(sessionId: string, accountId: string, card?: "quick" | "balanced"): boolean;
}

let moves: AccountMoves | null = null;

export function setAccountMoves(next: AccountMoves | null): void {
  moves = next;
}

export const accountMoves = (): AccountMoves | null => moves;
