// The accounts a chat's usage-limit notice and model picker offer, and the
// session host the limit actions run against.

import { canContinueHere } from "../conversations";
import { hasProfiles, providerAccounts } from "../usage";
import { currentSessionHost, type Session } from "../workspace";

/** The provider's other accounts a usage-limited chat can continue on: none for a Claude chat whose conversation cannot move. */
export const otherAccounts = (session: Session) =>
  session.harness === "claude" && !canContinueHere(session)
    ? []
    : providerAccounts(session.harness).filter((a) => a.id !== (session.providerAccountId || "default")).map((a) => ({ id: a.id, label: a.label }));

/** The picker's account block for a chat of an account-capable provider. */
export const pickerAccount = (harness: string, current: string | undefined, onSelect: (id: string) => void) =>
  hasProfiles(harness) ? { accountId: current || "default", accounts: providerAccounts(harness).map((a) => ({ id: a.id, label: a.label })), onSelect } : undefined;

export const withHost = (run: (host: NonNullable<ReturnType<typeof currentSessionHost>>) => unknown) => {
  const host = currentSessionHost();
  if (host) run(host);
};
