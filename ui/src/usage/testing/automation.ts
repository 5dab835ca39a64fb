// What the page offers WebDriver automation of the usage store: readings
// fetched through the store's own fetchers against the real core and tools,
// and the phone's usage answers. Loaded only into a page that automation
// controls.
import { phoneAccountsUsage, phoneUsageAll } from "../phone";
import { fetchUsage } from "../store";
import type { UsageAccount } from "../store";
import type { UsageSnapshot } from "../snapshot";

export interface UsageAutomation {
  fetch(provider: string, account?: string, force?: boolean): Promise<UsageSnapshot>;
  // Both fetches started at once; the store's answers of each.
  fetchTwice(provider: string, account?: string): Promise<UsageSnapshot[]>;
  phone(method: "accounts.usage" | "usage.all", params: Record<string, unknown>, accounts: UsageAccount[]): Promise<unknown>;
}

declare global {
  interface Window {
    __orvexUsage?: UsageAutomation;
  }
}

export function exposeUsageToAutomation(): void {
  window.__orvexUsage = {
    fetch: (provider, account = "default", force = false) => fetchUsage(provider, account, force),
    fetchTwice: (provider, account = "default") => Promise.all([fetchUsage(provider, account, true), fetchUsage(provider, account)]),
    phone: async (method, params, accounts) => {
      const accountsFor = (provider: string) => accounts.filter((a) => a.provider === provider);
      try {
        return method === "accounts.usage" ? await phoneAccountsUsage(params, accountsFor) : await phoneUsageAll(params, accountsFor);
      } catch (error) {
        return { error: error instanceof Error ? error.message : String(error) };
      }
    },
  };
}
