// The main window's cloud tasks: its records feed, and the task dialog opened
// for an outcome of a launch in any window.
import { useEffect } from "react";
import { CloudTaskDialog } from "./CloudTaskDialog";
import { createCloudTaskFeed, useCloudTasks, type CloudTaskFeed } from "./taskState";
import type { CloudProvider } from "./cloudTasks";

type AccountsOf = () => { provider: CloudProvider; accountId: string }[];

let feed: CloudTaskFeed | null = null;

/** The main window's one feed; the first caller names the accounts it lists. */
export function cloudTaskFeed(accountsOf?: AccountsOf): CloudTaskFeed {
  feed ??= createCloudTaskFeed(
    accountsOf ??
      (() => [
        { provider: "claude", accountId: "default" },
        { provider: "codex", accountId: "default" },
      ]),
  );
  return feed;
}

export function CloudTaskHost({ accountsOf }: { accountsOf?: AccountsOf }) {
  const tasks = cloudTaskFeed(accountsOf);
  const state = useCloudTasks(tasks);
  useEffect(() => {
    const unlisten = tasks.listenForOutcomes();
    return () => unlisten();
  }, [tasks]);
  if (!state.open) return null;
  return (
    <CloudTaskDialog
      key={state.open.record.id}
      record={state.open.record}
      unsaved={state.open.unsaved}
      onClose={tasks.closeTask}
      onSaved={(record) => tasks.add(record)}
    />
  );
}
