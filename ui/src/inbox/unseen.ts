// Whether the Inbox holds items the user has not seen, as the background
// poll last told: the rails and the project bar mark "Inbox" while it does.

import { useSyncExternalStore } from "react";
import { createShownFlag } from "../lib/shownFlag";

const flag = createShownFlag();

export const setInboxUnseen = (unseen: boolean) => flag.set(unseen);
export const inboxUnseen = flag.get;
export const subscribeInboxUnseen = flag.subscribe;

export function useInboxUnseen(): boolean {
  return useSyncExternalStore(flag.subscribe, flag.get);
}
