// The Azure DevOps client: its commands, the repository of each folder, and
// the cached details, threads and pull-request diffs by item, with requests
// for one item that are still running shared by their callers.
import { call } from "../lib/bridgeCall";
import { pathKey } from "../lib/paths";
import { recordInboxAction } from "../github";
import { FetchCache } from "./shared";
import type { TrackerDetails, TrackerDiff, TrackerItem, TrackerThread } from "./types";

export const AZURE_DEVOPS_EXAMPLE_URL = "https://dev.azure.com/myorg";
export const AZURE_DEVOPS_CHANGE_EVENT = "orvex:azuredevops-change";

export interface AzureDevOpsStatus {
  connected: boolean;
  url: string;
  organization: string;
}
export type AzureDevOpsKind = "pr" | "issue";

const repos = new Map<string, string>();
const details = new FetchCache<TrackerDetails>();
const threads = new FetchCache<TrackerThread>();
const diffs = new FetchCache<TrackerDiff>();

const itemKey = (repo: string, kind: string, number: number) => `${repo.trim().toLowerCase()}:${kind}:${number}`;

export function clearAzureDevOpsCaches(): void {
  repos.clear();
  details.clear();
  threads.clear();
  diffs.clear();
}
const announceChange = () => window.dispatchEvent(new Event(AZURE_DEVOPS_CHANGE_EVENT));

export const getAzureDevOpsStatus = () => call<AzureDevOpsStatus>("azure_devops_status");
export async function connectAzureDevOps(url: string, token: string): Promise<AzureDevOpsStatus> {
  const status = await call<AzureDevOpsStatus>("azure_devops_set_config", { url: url.trim(), token: token.trim() });
  clearAzureDevOpsCaches();
  announceChange();
  return status;
}
export async function disconnectAzureDevOps(url: string): Promise<AzureDevOpsStatus> {
  const status = await call<AzureDevOpsStatus>("azure_devops_set_config", { url: url.trim(), token: "" });
  clearAzureDevOpsCaches();
  announceChange();
  return status;
}

/** The folder's "Project/repository"; a failed lookup is not remembered. */
export async function findRepo(folder: string): Promise<string> {
  const key = pathKey(folder);
  const known = repos.get(key);
  if (known !== undefined) return known;
  const repo = await call<string>("azure_devops_repo", { cwd: folder });
  repos.set(key, repo);
  return repo;
}
export const listWorkItems = (folder: string, options: { kind: AzureDevOpsKind; assignedToMe: boolean; state: string; limit?: number }) =>
  call<TrackerItem[]>("azure_devops_list_work_items", { cwd: folder, kind: options.kind, assignedToMe: options.assignedToMe, state: options.state, limit: options.limit });
export const listTodos = (options: { kind: AzureDevOpsKind; limit?: number }) => call<TrackerItem[]>("azure_devops_list_todos", { kind: options.kind, limit: options.limit });

export const getCachedAzureDevOpsDetails = (repo: string, kind: AzureDevOpsKind, number: number) => details.get(itemKey(repo, kind, number));
export const loadAzureDevOpsDetails = (repo: string, kind: AzureDevOpsKind, number: number) =>
  details.fetch(itemKey(repo, kind, number), () => call<TrackerDetails>("azure_devops_work_item_details", { repo, kind, number }));
export const getCachedAzureDevOpsThread = (repo: string, kind: AzureDevOpsKind, number: number) => threads.get(itemKey(repo, kind, number));
export const loadAzureDevOpsThread = (repo: string, kind: AzureDevOpsKind, number: number, force = false) =>
  threads.fetch(itemKey(repo, kind, number), () => call<TrackerThread>("azure_devops_work_item_thread", { repo, kind, number }), { force });
export const getCachedAzureDevOpsDiff = (repo: string, number: number) => diffs.get(itemKey(repo, "pr", number));
export const loadAzureDevOpsDiff = (repo: string, number: number) =>
  diffs.fetch(itemKey(repo, "pr", number), () => call<TrackerDiff>("azure_devops_mr_diff", { repo, number }));

/** Posts a comment; gives the comment's (or the pull request's) address. */
export async function postAzureDevOpsComment(repo: string, kind: AzureDevOpsKind, number: number, body: string): Promise<string> {
  const url = await call<string>("azure_devops_work_item_comment", { repo, kind, number, body: body.trim() });
  threads.drop(itemKey(repo, kind, number));
  recordInboxAction({ provider: "azuredevops", kind, repo, number });
  return url;
}

