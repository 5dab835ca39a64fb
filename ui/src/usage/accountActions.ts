// What the account views do: add an account (stored only once its sign-in
// succeeded), reconnect one, remove one with its credentials.

import { invoke } from "../bridge/core";
import { errorMessage } from "../harness/errors";
import { harnessLabel } from "../harness/types";
import { newProviderAccount, removeProviderAccount, saveProviderAccount, type ProviderAccount } from "./accounts";
import { providerSignIn } from "./signIn";
import { errorUsage } from "./snapshot";
import { cachedUsage, clearUsage, fetchUsage, storeUsage } from "./store";

/** Signs a new account in through the provider's browser flow, then stores it. */
export async function addProviderAccount(provider: string, label: string): Promise<ProviderAccount> {
  const account = newProviderAccount(provider, label);
  await providerSignIn(provider, account.id);
  if (!saveProviderAccount(account)) throw new Error("Could not save this account");
  return account;
}

/** Signs an account in again and checks its reading; a failure is kept as its error reading. */
export async function reconnectProviderAccount(provider: string, accountId: string): Promise<void> {
  try {
    await providerSignIn(provider, accountId);
    const reading = await fetchUsage(provider, accountId, true);
    if (reading.status !== "ok") throw new Error(reading.error || `${harnessLabel(provider)} sign-in could not be verified`);
  } catch (error) {
    const message = errorMessage(error);
    storeUsage(provider, accountId, errorUsage(provider, message, cachedUsage(provider, accountId)));
    throw error instanceof Error ? error : new Error(message);
  }
}

/** Deletes the account's credentials in the core, then forgets it here. */
export async function deleteProviderAccount(provider: string, accountId: string): Promise<void> {
  await invoke("provider_account_remove", { provider, accountId });
  removeProviderAccount(provider, accountId);
  clearUsage(provider, accountId);
}
