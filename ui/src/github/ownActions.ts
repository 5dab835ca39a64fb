// A short memory of what the user did on GitHub items from this window (a
// pull request pushed to or created, a comment posted): kept 10 minutes, so
// the inbox can tell the user's own changes from other people's.

import { samePath } from "../lib/paths";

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

/** An item as the own actions compare it (the same fields an action may carry). */
export type InboxActionTarget = OwnInboxAction;

const lowerRepo = (repo: string | undefined) => (repo ?? "").trim().toLowerCase();

/** An action matches when the providers agree, every field it carries equals the item's, and it names the item at all. */
export function actionMatches(action: OwnInboxAction, item: InboxActionTarget): boolean {
  if (action.provider !== item.provider) return false;
  if (action.id === undefined && action.repo === undefined && action.number === undefined && action.projectPath === undefined) return false;
  if (action.id !== undefined && action.id !== item.id) return false;
  if (action.kind !== undefined && action.kind !== item.kind) return false;
  if (action.number !== undefined && action.number !== item.number) return false;
  if (action.repo !== undefined && lowerRepo(action.repo) !== lowerRepo(item.repo)) return false;
  if (action.projectPath !== undefined && !samePath(action.projectPath, item.projectPath ?? "")) return false;
  return true;
}

/** Removes the recent actions that match the item; tells whether there was one. */
export function consumeInboxAction(item: InboxActionTarget, now = Date.now()): boolean {
  prune(now);
  const before = records.length;
  records = records.filter((r) => !actionMatches(r, item));
  return records.length !== before;
}
