// The "Cloud sessions" rail: one entry per offered provider whose cloud task
// records or refresh error the window's feed holds, and the provider the
// sidebar shows in its cloud-only list.

import { useEffect, useSyncExternalStore } from "react";
import { cloudTaskFeed, providerLabel, useCloudTasks, type CloudTaskState } from "../cloudTasks";
import { useProviderAccountsVersion } from "../usage";
import type { NativeProvider } from "../providerSessions";
import { useOfferedProviders } from "./offered";

/** The provider accounts whose cloud tasks the feed lists. */
export type CloudAccounts = Parameters<typeof cloudTaskFeed>[0];

export interface CloudRailEntry {
  provider: NativeProvider;
  label: string;
  count: number;
  refreshing: boolean;
  failed: boolean;
}

export function cloudRailEntries(state: Pick<CloudTaskState, "records" | "errors" | "refreshing">, providers: readonly NativeProvider[]): CloudRailEntry[] {
  return providers.flatMap((provider) => {
    const count = state.records.filter((r) => r.provider === provider).length;
    const failed = !!state.errors[provider];
    return count || failed ? [{ provider, label: providerLabel(provider), count, refreshing: state.refreshing, failed }] : [];
  });
}

let selected: NativeProvider | null = null;
const listeners = new Set<() => void>();

/** Choosing the selected provider again clears it. */
export function selectCloudProvider(provider: NativeProvider | null): void {
  selected = provider === selected ? null : provider;
  for (const l of [...listeners]) l();
}

export function useSelectedCloudProvider(): NativeProvider | null {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => selected,
  );
}

/** The rail's entries, the feed refreshed at start and whenever the accounts change. */
export function useCloudRail(accountsOf?: CloudAccounts): { entries: CloudRailEntry[]; state: CloudTaskState } {
  const feed = cloudTaskFeed(accountsOf);
  const state = useCloudTasks(feed);
  const providers = useOfferedProviders();
  const accounts = useProviderAccountsVersion();
  useEffect(() => {
    void feed.refresh();
  }, [feed, accounts]);
  return { entries: cloudRailEntries(state, providers), state };
}
