// The window's account-switch card, shown while the switch asks about a chat.
import { isInteractiveLive } from "../../claudeInteractive";
import type { AccountMoves } from "../../turns";
import { providerAccountLabel, useProviderAccountsVersion } from "../../usage";
import type { Session } from "../../workspace";
import { cardPossible, closeAccountSwitch, useAccountSwitchAsk } from "../accountSwitch";
import { blockedReason, canContinueHere } from "../otherAccount";
import { ContinueOnAccountDialog } from "./ContinueOnAccountDialog";

export function AccountSwitchHost({ sessions, moves }: { sessions: readonly Session[]; moves(): AccountMoves | null }) {
  const ask = useAccountSwitchAsk();
  useProviderAccountsVersion();
  const chat = ask ? sessions.find((s) => s.id === ask.sessionId) : undefined;
  const actions = moves();
  if (!ask || !chat || !actions) return null;
  const label = providerAccountLabel(chat.harness, ask.accountId);
  const fresh = (card?: "quick" | "balanced") => {
    if (actions.newChatOnAccount(chat.id, ask.accountId, card)) closeAccountSwitch();
  };
  return (
    <ContinueOnAccountDialog
      key={`${ask.sessionId}:${ask.accountId}:${ask.error ?? ""}`}
      label={label}
      canContinue={canContinueHere(chat)}
      blocked={blockedReason(chat, isInteractiveLive(chat.id))}
      cardPossible={cardPossible(chat)}
      error={ask.error}
      onContinueHere={() => actions.continueHere(chat.id, ask.accountId)}
      onEmptyChat={() => fresh()}
      onCardChat={(preset) => fresh(preset === "balanced" ? "balanced" : "quick")}
      onClose={closeAccountSwitch}
    />
  );
}
