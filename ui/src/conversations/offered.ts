// The providers and accounts the conversation views offer, and the one
// opener of the "Resume session" dialog in a window.

import { useSyncExternalStore } from "react";
import { harnessAvailable, harnessChecked, subscribeHarnessAvailability } from "../harness/modelRegistry";
import { providerAccounts } from "../usage";
import type { NativeProvider } from "../providerSessions";
import { PROVIDERS } from "./listStore";
import type { AccountEntry } from "./otherAccount";

/** Claude and Codex, each unless the tool check found it missing. */
export const offeredProviders = (): NativeProvider[] => PROVIDERS.filter((p) => !harnessChecked(p) || harnessAvailable(p));

export const accountsOf = (provider: NativeProvider): AccountEntry[] => providerAccounts(provider).map((a) => ({ id: a.id, label: a.label }));

let providersKey = "";
let providersList: NativeProvider[] = [];
function providersSnapshot(): NativeProvider[] {
  const next = offeredProviders();
  if (next.join() !== providersKey) {
    providersKey = next.join();
    providersList = next;
  }
  return providersList;
}

export function useOfferedProviders(): NativeProvider[] {
  return useSyncExternalStore(subscribeHarnessAvailability, providersSnapshot);
}

// ---- the dialog's opener --------------------------------------------------------------------

let dialogOpen = false;
const openListeners = new Set<() => void>();
const setOpen = (open: boolean) => {
  dialogOpen = open;
  for (const l of [...openListeners]) l();
};

export const openResumeSession = () => setOpen(true);
export const closeResumeSession = () => setOpen(false);

export function useResumeSessionOpen(): boolean {
  return useSyncExternalStore(
    (l) => {
      openListeners.add(l);
      return () => openListeners.delete(l);
    },
    () => dialogOpen,
  );
}
