// A chat moving to another account of its provider: the conversation starts
// afresh on that account (its native conversation lives in the old account's
// store), the first reply carrying the chat's recap; a usage-limited chat
// resumes at once.

import { resumeNow, setAccountMoves, windowTurnDriver } from "../turns";
import { currentSessionHost } from "../workspace";
import { providerAccountExists } from "./accounts";
import { switchProviderAccount, type UsageLimitSession } from "./limit";

function move(sessionId: string, accountId: string): boolean {
  const host = currentSessionHost();
  const session = host?.session(sessionId);
  if (!host || !session || !providerAccountExists(session.harness ?? "", accountId) || (session.providerAccountId || "default") === accountId) return false;
  // The session record keeps the switch note as it is stored; the rule reads and writes its own fields.
  host.updateSession(sessionId, (s) => switchProviderAccount(s as unknown as UsageLimitSession, accountId, false) as unknown as typeof s);
  return true;
}

let installed = false;

export function installAccountMoves(): void {
  if (installed) return;
  installed = true;
  setAccountMoves({
    async continueOnAnotherAccount(sessionId, accountId) {
      const driver = windowTurnDriver();
      if (!driver || !move(sessionId, accountId)) return false;
      return resumeNow(currentSessionHost()!, driver, sessionId);
    },
    async switchAccount(sessionId, accountId) {
      return move(sessionId, accountId);
    },
  });
}
