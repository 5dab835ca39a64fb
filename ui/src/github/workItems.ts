// The GitHub work items through the client: a folder's repositories, the
// lists, single items, details, threads, comments, pull request actions and
// diffs. Reads for one key that are still running are shared by their
// callers; details, threads and diffs are reused while younger than the
// caller's `maxAgeMs` (no `maxAgeMs`: always a new read).

import { call } from "../lib/bridgeCall";
import { registerGithubCacheReset } from "./client";
import { recordInboxAction } from "./ownActions";
import type { TrackerDetails, TrackerDiff, TrackerItem, TrackerThread } from "./workItemTypes";

export type GithubKind = "issue" | "pr";
export type GithubWorkItem = TrackerItem;

/** The freshness the views pass as `maxAgeMs`. */
export const GITHUB_DEFAULT_MAX_AGE_MS = 30_000;

export const githubItemKey = (repo: string, kind: string, number: number) => `${repo.trim().toLowerCase()}:${kind}:${number}`;
const diffKey = (repo: string, number: number, fullContext: boolean) => `${repo.trim().toLowerCase()}:pr:${number}${fullContext ? ":full" : ""}`;

const items = new Map<string, GithubWorkItem>();
const timed = new Map<string, { value: unknown; at: number }>();
const running = new Map<string, Promise<unknown>>();

/** Keeps one running read per key; the entry goes when the read settles. */
function shared<T>(key: string, read: () => Promise<T>): Promise<T> {
  const known = running.get(key);
  if (known) return known as Promise<T>;
  const request = read();
  running.set(key, request);
  const settle = () => {
    if (running.get(key) === request) running.delete(key);
  };
  request.then(settle, settle);
  return request;
}

/** A read whose answer is reused while younger than `maxAgeMs`; an answer of a dropped read is not stored. */
function timedRead<T>(key: string, maxAgeMs: number | undefined, read: () => Promise<T>): Promise<T> {
  const cached = timed.get(key);
  if (cached && maxAgeMs !== undefined && Date.now() - cached.at < maxAgeMs) return Promise.resolve(cached.value as T);
  let request: Promise<T> | undefined;
  request = shared(key, () =>
    read().then((value) => {
      if (running.get(key) === request) timed.set(key, { value, at: Date.now() });
      return value;
    }),
  );
  return request;
}

const peek = <T>(key: string): T | null => (timed.get(key)?.value as T | undefined) ?? null;

registerGithubCacheReset(() => {
  items.clear();
  timed.clear();
  running.clear();
});

export interface GithubListOptions {
  kind: GithubKind;
  assignedToMe: boolean;
  state: string;
  search?: string;
}

export const listGithubWorkItems = (cwd: string, repo: string, options: GithubListOptions) =>
  call<GithubWorkItem[]>("git_github_work_items", {
    cwd,
    repo,
    kind: options.kind,
    assignedToMe: options.assignedToMe,
    state: options.state,
    search: (options.search ?? "").trim(),
    ...(options.state === "all" ? { limit: 100 } : {}),
  });

export const peekGithubWorkItem = (repo: string, kind: string, number: number) => items.get(githubItemKey(repo, kind, number)) ?? null;
export function getGithubWorkItem(cwd: string, repo: string, kind: string, number: number): Promise<GithubWorkItem> {
  const key = githubItemKey(repo, kind, number);
  return shared(`item:${key}`, async () => {
    const item = await call<GithubWorkItem>("git_github_work_item", { cwd, repo, kind, number });
    items.set(key, item);
    return item;
  });
}

export const peekGithubWorkItemDetails = (repo: string, kind: string, number: number) => peek<TrackerDetails>(`details:${githubItemKey(repo, kind, number)}`);
export const getGithubWorkItemDetails = (cwd: string, repo: string, kind: string, number: number, maxAgeMs?: number) =>
  timedRead(`details:${githubItemKey(repo, kind, number)}`, maxAgeMs, () => call<TrackerDetails>("git_github_work_item_details", { cwd, repo, kind, number }));

export const peekGithubWorkItemThread = (repo: string, kind: string, number: number) => peek<TrackerThread>(`thread:${githubItemKey(repo, kind, number)}`);
function dropThread(repo: string, kind: string, number: number): void {
  const key = `thread:${githubItemKey(repo, kind, number)}`;
  timed.delete(key);
  running.delete(key);
}
export function getGithubWorkItemThread(cwd: string, repo: string, kind: string, number: number, force = false, maxAgeMs?: number): Promise<TrackerThread> {
  if (force) dropThread(repo, kind, number);
  return timedRead(`thread:${githubItemKey(repo, kind, number)}`, force ? undefined : maxAgeMs, () =>
    call<TrackerThread>("git_github_work_item_thread", { cwd, repo, kind, number }),
  );
}

/** Posts a comment (a reply when `inReplyTo` names a review thread); gives its address. */
export async function postGithubComment(cwd: string, repo: string, kind: string, number: number, body: string, inReplyTo = ""): Promise<string> {
  const url = await call<string>("git_github_work_item_comment", { cwd, repo, kind, number, body: body.trim(), inReplyTo: inReplyTo.trim() });
  dropThread(repo, kind, number);
  recordInboxAction({ provider: "github", kind, number, repo });
  return url;
}

const prActionListeners = new Set<(item: GithubWorkItem, repo: string, number: number) => void>();
/** Hears every pull request action's answer (the inbox patches its cached rows). */
export function subscribeGithubPrActions(listener: (item: GithubWorkItem, repo: string, number: number) => void): () => void {
  prActionListeners.add(listener);
  return () => prActionListeners.delete(listener);
}

/** Runs a pull request action ("merge", "squash", "rebase", "close", "reopen", "ready", …); gives the updated item. */
export async function runGithubPrAction(cwd: string, repo: string, number: number, action: string): Promise<GithubWorkItem> {
  const item = await call<GithubWorkItem>("git_github_pr_action", { cwd, repo, number, action });
  items.set(githubItemKey(repo, "pr", number), item);
  for (const l of [...prActionListeners]) l(item, repo, number);
  recordInboxAction({ provider: "github", kind: "pr", repo, number });
  return item;
}

export const peekGithubPrDiff = (repo: string, number: number, fullContext = false) => peek<TrackerDiff>(`diff:${diffKey(repo, number, fullContext)}`);
export const getGithubPrDiff = (cwd: string, repo: string, number: number, fullContext = false, maxAgeMs?: number) =>
  timedRead(`diff:${diffKey(repo, number, fullContext)}`, maxAgeMs, () => call<TrackerDiff>("git_github_pr_diff", { cwd, repo, number, fullContext }));
