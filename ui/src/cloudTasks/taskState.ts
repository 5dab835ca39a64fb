// The main window's cloud tasks: the records of every provider account
// (merged, newest first, with each provider's refresh error kept beside the
// other records), the records added in this window until the store lists
// them, and the task dialog opened for a launch outcome that reached this
// window as "provider-cloud-launch-outcome".
import { useSyncExternalStore } from "react";
import { listen } from "../bridge/core";
import { errorMessage } from "../harness/errors";
import {
  CLOUD_LAUNCH_OUTCOME_EVENT,
  isLaunchOutcome,
  listCloudTasks,
  mergeCloudRecords,
  recordKey,
  type CloudProvider,
  type CloudSession,
} from "./cloudTasks";

export interface OpenTask {
  record: CloudSession;
  unsaved?: string;
}

export interface CloudTaskState {
  records: CloudSession[];
  errors: Partial<Record<CloudProvider, string>>;
  refreshing: boolean;
  open: OpenTask | null;
}

type AccountsOf = () => { provider: CloudProvider; accountId: string }[];

export function createCloudTaskFeed(accountsOf: AccountsOf) {
  let state: CloudTaskState = { records: [], errors: {}, refreshing: false, open: null };
  let stored: CloudSession[] = [];
  let added: CloudSession[] = [];
  let version = 0;
  const subscribers = new Set<() => void>();
  const set = (next: Partial<CloudTaskState>) => {
    state = { ...state, ...next };
    for (const s of [...subscribers]) s();
  };
  const merged = () => mergeCloudRecords(stored, added);

  async function refresh(): Promise<void> {
    const mine = ++version;
    set({ refreshing: true });
    const accounts = accountsOf();
    const results = await Promise.allSettled(accounts.map((a) => listCloudTasks(a.provider, a.accountId)));
    if (mine !== version) return;
    const errors: Partial<Record<CloudProvider, string>> = {};
    const lists: CloudSession[][] = [];
    results.forEach((r, i) => {
      const { provider, accountId } = accounts[i];
      if (r.status === "fulfilled") lists.push(r.value);
      else {
        errors[provider] = errorMessage(r.reason);
        // A failed account keeps its records of the last good answer.
        lists.push(stored.filter((s) => s.provider === provider && s.providerAccountId === accountId));
      }
    });
    stored = mergeCloudRecords(...lists);
    const listed = new Set(stored.map(recordKey));
    added = added.filter((a) => !listed.has(recordKey(a)));
    set({ records: merged(), errors, refreshing: false });
  }

  function add(record: CloudSession): void {
    added = mergeCloudRecords(added, [record]);
    set({ records: merged() });
  }

  function takeOutcome(payload: unknown): boolean {
    if (!isLaunchOutcome(payload)) return false;
    add(payload.record);
    set({ open: { record: payload.record, unsaved: payload.kind === "unsaved" ? payload.message : undefined } });
    return true;
  }

  return {
    get: () => state,
    subscribe(fn: () => void) {
      subscribers.add(fn);
      return () => subscribers.delete(fn);
    },
    refresh,
    add,
    openTask: (open: OpenTask) => set({ open }),
    closeTask: () => set({ open: null }),
    /** An outcome of a launch in any window: valid ones are listed and opened. */
    takeOutcome,
    listenForOutcomes: () => listen(CLOUD_LAUNCH_OUTCOME_EVENT, (payload) => void takeOutcome(payload)),
  };
}

export type CloudTaskFeed = ReturnType<typeof createCloudTaskFeed>;

export function useCloudTasks(feed: CloudTaskFeed): CloudTaskState {
  return useSyncExternalStore(feed.subscribe, feed.get, feed.get);
}
