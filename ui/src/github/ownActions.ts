// A short memory of what the user did on GitHub items from this window (a
// pull request pushed to or created, a comment posted): kept 10 minutes, so
// the inbox can tell the user's own changes from other people's.

export interface OwnInboxAction {
  provider: string;
  id?: string;
  kind?: string;
  number?: number;
  repo?: string;
  projectPath?: string;
}

export interface RecordedInboxAction extends OwnInboxAction {
  recordedAt: number;
}

export const OWN_ACTION_MS = 600_000;

let records: RecordedInboxAction[] = [];
const listeners = new Set<() => void>();

const prune = (now: number) => {
  records = records.filter((r) => now - r.recordedAt < OWN_ACTION_MS);
};

export function recordInboxAction(action: OwnInboxAction, now = Date.now()): void {
  prune(now);
  records.push({ ...action, recordedAt: now });
  for (const l of [...listeners]) l();
}

/** The actions of the last 10 minutes, oldest first. */
export function recentInboxActions(now = Date.now()): readonly RecordedInboxAction[] {
  prune(now);
  return records;
}

export function subscribeInboxActions(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
