// The GitLab client: its nine commands, the project of each folder, and the
// cached details, threads and merge-request diffs by item.
import { call } from "../lib/bridgeCall";
import { pathKey } from "../lib/paths";
import { recordInboxAction } from "../github";
import { FetchCache } from "./shared";
import type { TrackerDetails, TrackerDiff, TrackerItem, TrackerThread } from "./types";

export const GITLAB_SERVICE_URL = "https://gitlab.com";
export const GITLAB_CHANGE_EVENT = "orvex:gitlab-change";

export interface GitlabStatus {
  connected: boolean;
  url: string;
}

const projects = new Map<string, string | null>();
const details = new FetchCache<TrackerDetails>();
const threads = new FetchCache<TrackerThread>();
const diffs = new FetchCache<TrackerDiff>();

const itemKey = (repo: string, kind: string, number: number) => `${repo.trim().toLowerCase()}:${kind}:${number}`;

export function gitlabResetCaches(): void {
  projects.clear();
  details.clear();
  threads.clear();
  diffs.clear();
}
export const gitlabNotifyChange = () => window.dispatchEvent(new Event(GITLAB_CHANGE_EVENT));

export const gitlabStatus = () => call<GitlabStatus>("gitlab_status");
export async function gitlabConnect(url: string, token: string): Promise<GitlabStatus> {
  const status = await call<GitlabStatus>("gitlab_set_config", { url: url.trim(), token: token.trim() });
  gitlabResetCaches();
  gitlabNotifyChange();
  return status;
}
export async function gitlabDisconnect(url: string): Promise<GitlabStatus> {
  const status = await call<GitlabStatus>("gitlab_set_config", { url: url.trim(), token: "" });
  gitlabResetCaches();
  gitlabNotifyChange();
  return status;
}

export async function gitlabRepo(folder: string): Promise<string | null> {
  const key = pathKey(folder);
  if (projects.has(key)) return projects.get(key) ?? null;
  const project = await call<string | null>("gitlab_repo", { cwd: folder });
  projects.set(key, project ?? null);
  return project ?? null;
}
export const gitlabListWorkItems = (folder: string, options: { kind: string; assignedToMe: boolean; state: string; limit?: number }) =>
  call<TrackerItem[]>("gitlab_list_work_items", { cwd: folder, kind: options.kind, assignedToMe: options.assignedToMe, state: options.state, limit: options.limit });
export const gitlabListTodos = (options: { kind: string; limit?: number }) => call<TrackerItem[]>("gitlab_list_todos", { kind: options.kind, limit: options.limit });

export const gitlabCachedDetails = (repo: string, kind: string, number: number) => details.get(itemKey(repo, kind, number));
export const gitlabFetchDetails = (repo: string, kind: string, number: number) =>
  details.fetch(itemKey(repo, kind, number), () => call<TrackerDetails>("gitlab_work_item_details", { repo, kind, number }), { share: false });
export const gitlabCachedThread = (repo: string, kind: string, number: number) => threads.get(itemKey(repo, kind, number));
export const gitlabFetchThread = (repo: string, kind: string, number: number, options: { force?: boolean } = {}) =>
  threads.fetch(itemKey(repo, kind, number), () => call<TrackerThread>("gitlab_work_item_thread", { repo, kind, number }), options);
export const gitlabCachedDiff = (repo: string, number: number) => diffs.get(itemKey(repo, "pr", number));
export const gitlabFetchDiff = (repo: string, number: number) =>
  diffs.fetch(itemKey(repo, "pr", number), () => call<TrackerDiff>("gitlab_mr_diff", { repo, number }));

export async function gitlabPostComment(repo: string, kind: string, number: number, body: string): Promise<string> {
  const url = await call<string>("gitlab_work_item_comment", { repo, kind, number, body: body.trim() });
  threads.drop(itemKey(repo, kind, number));
  recordInboxAction({ provider: "gitlab", kind, repo, number });
  return url;
}
