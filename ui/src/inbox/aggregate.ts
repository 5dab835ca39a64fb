// The inbox's one list: the GitHub, Linear, Jira, GitLab and Azure DevOps
// items of every open project folder, one row per item (under the folder that
// comes first), newest first, the last answer kept two minutes. A failing
// source records its message under its key and the others still load; a
// failing GitHub keeps its last rows for the same query.

import { clearInboxCaches, githubRepositoriesForFolder, registerInboxCacheReset, listGithubWorkItems, subscribeGithubPrActions, type GithubKind, type TrackerItem } from "../github";
import { pathKey, samePath, trimTrailingSlashes } from "../lib/paths";
import {
  failureText,
  findRepo,
  getAzureDevOpsStatus,
  gitlabListTodos,
  gitlabListWorkItems,
  gitlabRepo,
  gitlabStatus,
  jiraHiddenProjectIds,
  jiraListIssues,
  jiraListProjects,
  jiraStatus,
  jiraVisibleProjectIds,
  linearHiddenTeamIds,
  linearListIssues,
  linearListTeams,
  linearStatus,
  linearVisibleTeamIds,
  listTodos as azureDevOpsListTodos,
  listWorkItems as azureDevOpsListWorkItems,
} from "../trackers";

export type InboxProvider = "github" | "gitlab" | "azuredevops" | "linear" | "jira";
export const INBOX_PROVIDERS: readonly InboxProvider[] = ["github", "linear", "jira", "gitlab", "azuredevops"];
export const INBOX_FRESH_MS = 120_000;

export interface InboxItem extends TrackerItem {
  provider: InboxProvider;
  projectPath: string;
}
export interface InboxOptions {
  assignedToMe: boolean;
  state: string;
  search?: string;
  linearHiddenTeamIds?: readonly string[];
  jiraHiddenProjectIds?: readonly string[];
}
export interface InboxResult {
  items: InboxItem[];
  errors: Partial<Record<InboxProvider, string>>;
}

const lower = (text: unknown) => (typeof text === "string" ? text.trim().toLowerCase() : "");
const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The identity of an item within its provider. */
export function inboxItemIdentity(item: Pick<InboxItem, "provider" | "kind" | "number" | "repo" | "url"> & { id?: string; identifier?: string }): string {
  if (item.provider === "linear") return lower(item.identifier) || lower(item.id) || `linear:${item.number}`;
  if (item.provider === "jira") return lower(item.id) || lower(item.identifier) || `jira:${item.number}`;
  const repo = lower(item.repo);
  if (repo) return `${repo}:${item.kind}:${item.number}`;
  return lower(item.url) || `${item.kind}:${item.number}`;
}
export const inboxItemKey = (item: Parameters<typeof inboxItemIdentity>[0]) => `${item.provider}:${inboxItemIdentity(item)}`;

const normalFolder = (folder: string) => trimTrailingSlashes(folder.trim());
function uniqueFolders(folders: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const folder of folders.map(normalFolder)) {
    if (!folder || seen.has(pathKey(folder))) continue;
    seen.add(pathKey(folder));
    out.push(folder);
  }
  return out;
}
const sortedIds = (ids: readonly string[] | undefined) => [...(ids ?? [])].sort().join(",");

export function inboxQueryKey(folders: readonly string[], options: InboxOptions): string {
  const keys = uniqueFolders(folders).map(pathKey).sort().join("|");
  return `${options.assignedToMe ? "1" : "0"}:${options.state}:${keys}:${sortedIds(options.linearHiddenTeamIds)}:${sortedIds(options.jiraHiddenProjectIds)}`;
}

/** The project folders for the inbox: normalised, once each, the current folder first. */
export function inboxProjects(projects: readonly string[], currentFolder?: string | null): string[] {
  return uniqueFolders([...(currentFolder ? [currentFolder] : []), ...projects]);
}

/** A row of any source's list as an inbox row. */
export function toInboxItem(provider: InboxProvider, row: TrackerItem, projectPath: string, repo = ""): InboxItem {
  const issueOnly = provider === "linear" || provider === "jira";
  return {
    ...row,
    provider,
    kind: issueOnly ? provider : row.kind,
    labels: Array.isArray(row.labels) ? row.labels : [],
    assignees: Array.isArray(row.assignees) ? row.assignees : [],
    draft: issueOnly ? false : row.draft === true,
    repo: text(row.repo) || repo,
    projectPath,
    ...(provider === "linear" ? { projectId: text(row.projectId), projectName: text(row.projectName) } : {}),
  };
}

const timeOf = (updatedAt: string) => {
  const t = Date.parse(updatedAt);
  return Number.isFinite(t) ? t : 0;
};

/** One row per item key (the one under the earliest folder), newest first. */
export function mergeInboxItems(items: readonly InboxItem[], folderOrder: readonly string[]): InboxItem[] {
  const order = new Map(folderOrder.map((f, i) => [pathKey(normalFolder(f)), i]));
  const position = (item: InboxItem) => order.get(pathKey(normalFolder(item.projectPath || ""))) ?? folderOrder.length;
  const kept = new Map<string, InboxItem>();
  for (const item of items) {
    const key = inboxItemKey(item);
    const old = kept.get(key);
    if (!old) {
      kept.set(key, item);
      continue;
    }
    const [a, b] = [position(item), position(old)];
    if (a < b || (a === b && item.projectPath.localeCompare(old.projectPath) < 0)) kept.set(key, item);
  }
  return [...kept.values()].sort(
    (a, b) =>
      timeOf(b.updatedAt) - timeOf(a.updatedAt) ||
      a.projectPath.localeCompare(b.projectPath) ||
      a.kind.localeCompare(b.kind) ||
      b.number - a.number,
  );
}

interface Settled {
  rows: InboxItem[];
  error?: string;
}
/** The rows of the lists that answered; an error only when none answered and something failed. */
async function settle(lists: Promise<InboxItem[]>[], lookupFailures: unknown[] = []): Promise<Settled> {
  const answers = await Promise.allSettled(lists);
  const rows = answers.flatMap((a) => (a.status === "fulfilled" ? a.value : []));
  const answered = answers.some((a) => a.status === "fulfilled");
  const failures = [...answers.flatMap((a) => (a.status === "rejected" ? [a.reason] : [])), ...lookupFailures];
  return answered || failures.length === 0 ? { rows } : { rows, error: failureText(failures[0]) };
}

/** Keeps the first folder of each repository (a blank repository counts by its folder). */
function firstPairs(pairs: { folder: string; repo: string }[]): { folder: string; repo: string }[] {
  const seen = new Set<string>();
  return pairs.filter((p) => {
    const key = lower(p.repo) || `folder:${pathKey(p.folder)}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

const KINDS: GithubKind[] = ["issue", "pr"];
const limitFor = (state: string) => (state === "all" ? 100 : undefined);

async function collectGithub(folders: string[], options: InboxOptions): Promise<Settled> {
  const lookups = await Promise.allSettled(folders.map((f) => githubRepositoriesForFolder(f)));
  const pairs = firstPairs(folders.flatMap((folder, i) => {
    const answer = lookups[i];
    return answer.status === "fulfilled" ? answer.value.map((repo) => ({ folder, repo })) : [];
  }));
  const failures = lookups.flatMap((l) => (l.status === "rejected" ? [l.reason] : []));
  const lists = pairs.flatMap(({ folder, repo }) =>
    KINDS.map((kind) =>
      listGithubWorkItems(folder, repo, { kind, assignedToMe: options.assignedToMe, state: options.state, search: options.search }).then((rows) =>
        (rows ?? []).map((row) => toInboxItem("github", row, folder, repo)),
      ),
    ),
  );
  return settle(lists, failures);
}

interface TrackerSource {
  provider: "gitlab" | "azuredevops";
  repo(folder: string): Promise<string | null>;
  todos(kind: GithubKind, limit?: number): Promise<TrackerItem[]>;
  list(folder: string, kind: GithubKind, state: string, limit?: number): Promise<TrackerItem[]>;
}
const TRACKER_SOURCES: Record<"gitlab" | "azuredevops", TrackerSource> = {
  gitlab: {
    provider: "gitlab",
    repo: gitlabRepo,
    todos: (kind, limit) => gitlabListTodos({ kind, limit }),
    list: (cwd, kind, state, limit) => gitlabListWorkItems(cwd, { kind, assignedToMe: false, state, limit }),
  },
  azuredevops: {
    provider: "azuredevops",
    repo: findRepo,
    todos: (kind, limit) => azureDevOpsListTodos({ kind, limit }),
    list: (cwd, kind, state, limit) => azureDevOpsListWorkItems(cwd, { kind, assignedToMe: false, state, limit }),
  },
};

async function collectTrackerItems(source: TrackerSource, folders: string[], options: InboxOptions): Promise<Settled> {
  const repos = await Promise.all(folders.map((f) => source.repo(f).then((r) => text(r).trim(), () => "")));
  const pairs = firstPairs(folders.flatMap((folder, i) => (repos[i] ? [{ folder, repo: repos[i] }] : [])));
  const limit = limitFor(options.state);
  if (options.assignedToMe) {
    const folderOf = (repo: string) => pairs.find((p) => lower(p.repo) === lower(repo))?.folder ?? "";
    return settle(KINDS.map((kind) => source.todos(kind, limit).then((rows) => (rows ?? []).map((row) => toInboxItem(source.provider, row, folderOf(text(row.repo)))))));
  }
  return settle(
    pairs.flatMap(({ folder, repo }) =>
      KINDS.map((kind) => source.list(folder, kind, options.state, limit).then((rows) => (rows ?? []).map((row) => toInboxItem(source.provider, row, folder, repo)))),
    ),
  );
}

async function collectIssueTracker(
  provider: "linear" | "jira",
  hidden: readonly string[],
  listGroups: () => Promise<{ id: string }[]>,
  visible: (groups: { id: string }[], hidden: readonly string[]) => string[] | null,
  listIssues: (ids: string[]) => Promise<TrackerItem[]>,
): Promise<InboxItem[]> {
  let ids: string[] = [];
  if (hidden.length > 0) {
    const shown = visible(await listGroups(), hidden);
    if (shown && shown.length === 0) return [];
    ids = shown ?? [];
  }
  const hiddenSet = new Set(hidden);
  return (await listIssues(ids)).filter((row) => !hiddenSet.has(text(row.teamId))).map((row) => toInboxItem(provider, row, ""));
}

const connected = (status: Promise<{ connected: boolean }>) => status.then((s) => s?.connected === true);

async function collectInbox(folderList: readonly string[], options: InboxOptions): Promise<InboxResult> {
  const folders = uniqueFolders(folderList);
  const rows: InboxItem[] = [];
  const errors: InboxResult["errors"] = {};
  const github = await collectGithub(folders, options);
  rows.push(...github.rows);
  if (github.error && folders.length > 0) errors.github = github.error;

  const limit = limitFor(options.state);
  const guarded = async (provider: InboxProvider, run: () => Promise<InboxItem[]>) => {
    try {
      rows.push(...(await run()));
    } catch (e) {
      errors[provider] = failureText(e);
    }
  };
  await guarded("linear", async () =>
    (await connected(linearStatus()))
      ? collectIssueTracker("linear", options.linearHiddenTeamIds ?? linearHiddenTeamIds(), linearListTeams, (g, h) => linearVisibleTeamIds(g as never, h), (teamIds) =>
          linearListIssues({ assignedToMe: options.assignedToMe, state: options.state, teamIds, limit }),
        )
      : [],
  );
  await guarded("jira", async () =>
    (await connected(jiraStatus()))
      ? collectIssueTracker("jira", options.jiraHiddenProjectIds ?? jiraHiddenProjectIds(), jiraListProjects, (g, h) => jiraVisibleProjectIds(g as never, h), (projectIds) =>
          jiraListIssues({ assignedToMe: options.assignedToMe, state: options.state, projectIds, limit }),
        )
      : [],
  );
  for (const [provider, status] of [["gitlab", gitlabStatus], ["azuredevops", getAzureDevOpsStatus]] as const) {
    await guarded(provider, async () => {
      if (!(await connected(status()))) return [];
      const settled = await collectTrackerItems(TRACKER_SOURCES[provider], folders, options);
      if (settled.error) throw new Error(settled.error);
      return settled.rows;
    });
  }
  return { items: mergeInboxItems(rows, folders), errors };
}

let generation = 0;
let last: { key: string; result: InboxResult; at: number; folders: string[] } | null = null;
const loading = new Map<string, Promise<InboxResult>>();

export function cachedInbox(folders: readonly string[], options: InboxOptions): InboxResult | null {
  return last && last.key === inboxQueryKey(folders, options) ? last.result : null;
}
export function isInboxFresh(folders: readonly string[], options: InboxOptions, now = Date.now()): boolean {
  return !!last && last.key === inboxQueryKey(folders, options) && now - last.at < INBOX_FRESH_MS;
}

/** The inbox of the folders: the last answer while fresh (unless forced), a running load shared. */
export function loadInbox(folders: readonly string[], options: InboxOptions, force = false): Promise<InboxResult> {
  const key = inboxQueryKey(folders, options);
  if (!force && isInboxFresh(folders, options)) return Promise.resolve(last!.result);
  const running = loading.get(key);
  if (running) return running;
  const started = generation;
  const request = collectInbox(folders, options).then((result) => {
    if (result.errors.github && last?.key === key) {
      const kept = last.result.items.filter((i) => i.provider === "github");
      result = { items: mergeInboxItems([...result.items, ...kept], uniqueFolders(folders)), errors: result.errors };
    }
    if (generation === started) last = { key, result, at: Date.now(), folders: uniqueFolders(folders) };
    return result;
  });
  loading.set(key, request);
  const done = () => {
    if (loading.get(key) === request) loading.delete(key);
  };
  request.then(done, done);
  return request;
}

registerInboxCacheReset(() => {
  generation += 1;
  last = null;
  loading.clear();
});

/** Forgets every inbox answer and the caches of every source (a load still running does not store its answer). */
export const resetInboxCaches = clearInboxCaches;

// A pull request action patches the cached rows of that pull request at once.
subscribeGithubPrActions((item, repo, number) => {
  if (!last) return;
  const same = (row: InboxItem) => row.provider === "github" && row.kind === "pr" && lower(row.repo) === lower(repo) && row.number === number;
  if (!last.result.items.some(same)) return;
  last = { ...last, result: { ...last.result, items: last.result.items.map((row) => (same(row) ? { ...row, ...item, provider: row.provider, projectPath: row.projectPath } : row)) } };
});

export const sameProject = (a: string, b: string) => samePath(normalFolder(a), normalFolder(b));
