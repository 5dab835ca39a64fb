// The front end's road to the GitHub commands: the tool's state, the star on
// the program's own repository, a folder's repository (cached per folder,
// concurrent callers sharing one read) and the current branch's pull request.
// Command errors arrive as rejected promises carrying the command's text.

import { call } from "../lib/bridgeCall";
import { pathKey } from "../lib/paths";
import type { WorkItemLookup } from "../workItems";
import { clearKnownInboxItems } from "./seenMarks";

export interface GithubCliStatus {
  connected: boolean;
  installed: boolean;
  authenticated: boolean;
}

export type GithubStarStatus = "starred" | "notStarred" | "unavailable";

export interface PullRequestSummary {
  number: number;
  title: string;
  url: string;
  state: string;
}

const read = (value: unknown) => (typeof value === "string" ? value : "");
/** The program's own repository, "owner/name"; empty when the build names none. */
export const OWN_GITHUB_REPOSITORY: string = read(typeof __OWN_GITHUB_REPOSITORY__ === "string" ? __OWN_GITHUB_REPOSITORY__ : "");
export const GITHUB_HOST: string = read(typeof __GITHUB_HOST__ === "string" ? __GITHUB_HOST__ : "") || "github.com";
/** The web page of the program's repository; empty when the build names none. */
export const PRODUCT_REPOSITORY_URL: string = OWN_GITHUB_REPOSITORY ? `https://${GITHUB_HOST}/${OWN_GITHUB_REPOSITORY}` : "";
export const GITHUB_CLI_INSTALL_URL: string = read(typeof __GH_INSTALL_PAGE__ === "string" ? __GH_INSTALL_PAGE__ : "") || "https://cli.github.com/";

export const githubCliStatus = () => call<GithubCliStatus>("git_github_status");
export const githubStarStatus = () => call<GithubStarStatus>("github_orvex_star_status");
export const githubStarRepository = () => call<null>("github_star_orvex");

const repositories = new Map<string, string>();
const pendingRepositories = new Map<string, Promise<string>>();

const repositoryLists = new Map<string, string[]>();

/** "owner/name" of the folder's GitHub repository, as gh names it; cached once known (also from a cached repositories list). */
export function githubRepoForFolder(folder: string): Promise<string> {
  const key = pathKey(folder);
  const known = repositories.get(key) ?? repositoryLists.get(key)?.[0];
  if (known) return Promise.resolve(known);
  const running = pendingRepositories.get(key);
  if (running) return running;
  const read = call<string>("git_github_repo", { cwd: folder })
    .then((repo) => {
      repositories.set(key, repo);
      return repo;
    })
    .finally(() => pendingRepositories.delete(key));
  pendingRepositories.set(key, read);
  return read;
}

/** Every repository of the folder (its remotes), the first being its repository; an empty answer is an error. */
export function githubRepositoriesForFolder(folder: string): Promise<string[]> {
  const key = pathKey(folder);
  const known = repositoryLists.get(key);
  if (known) return Promise.resolve(known);
  const running = pendingLists.get(key);
  if (running) return running;
  const read = call<string[]>("git_github_repositories", { cwd: folder })
    .then((list) => {
      if (!Array.isArray(list) || list.length === 0) throw new Error("GitHub did not return a repository");
      repositoryLists.set(key, list);
      repositories.set(key, list[0]);
      return list;
    })
    .finally(() => pendingLists.delete(key));
  pendingLists.set(key, read);
  return read;
}
const pendingLists = new Map<string, Promise<string[]>>();

/** The pull request of the folder's current branch (the open one first), or null. */
export async function currentPullRequest(folder: string): Promise<PullRequestSummary | null> {
  return (await call<PullRequestSummary | null>("git_pr_status", { cwd: folder })) ?? null;
}

const githubResets = new Set<() => void>();
/** Adds a cache of the GitHub client that resetGithubCaches empties. */
export function registerGithubCacheReset(reset: () => void): void {
  githubResets.add(reset);
}

/** Forgets every cached GitHub answer (after a connection changed). */
export function resetGithubCaches(): void {
  repositories.clear();
  pendingRepositories.clear();
  repositoryLists.clear();
  pendingLists.clear();
  for (const reset of [...githubResets]) reset();
}

const inboxCacheResets = new Set<() => void>([resetGithubCaches, clearKnownInboxItems]);

/** Adds a reset that clearInboxCaches runs (each tracker client registers its own); gives its removal. */
export function registerInboxCacheReset(reset: () => void): () => void {
  inboxCacheResets.add(reset);
  return () => inboxCacheResets.delete(reset);
}

/** Empties every cache the inbox reads from (after a connection or a hidden list changed). */
export function clearInboxCaches(): void {
  for (const reset of [...inboxCacheResets]) reset();
}

/** The GitHub facts the linked work items read: failures read as "none". */
export const githubWorkItemLookup: WorkItemLookup = {
  repository: (cwd) => githubRepoForFolder(cwd).catch(() => null),
  currentPullRequest: (cwd) => currentPullRequest(cwd).then((pr) => pr?.url || null, () => null),
};
