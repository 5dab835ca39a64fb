// The side bar's GitHub tab: the folder's open pull requests and issues,
// read through gh and cached per repository for two minutes. Only the
// answers of the latest load are applied, so a folder change drops what
// the old folder's reads bring back.

import type { GithubCliStatus, GithubWorkItem } from "../github";

export const GITHUB_TAB_FRESH_MS = 120_000;

export type GithubTabState =
  | { status: "remote" }
  | { status: "checking" }
  | { status: "disconnected" }
  | { status: "no-repo" }
  | { status: "loading"; repo: string }
  | { status: "error"; repo: string; retrying: boolean }
  | { status: "ready"; repo: string; items: GithubWorkItem[]; refreshing: boolean; stale: boolean };

export interface GithubTabDeps {
  status(): Promise<GithubCliStatus>;
  repo(cwd: string): Promise<string>;
  list(cwd: string, repo: string, kind: "pr" | "issue"): Promise<GithubWorkItem[]>;
  now?(): number;
}

const cache = new Map<string, { items: GithubWorkItem[]; at: number }>();
const repoKey = (repo: string) => repo.trim().toLowerCase();

export function clearGithubTabCache(): void {
  cache.clear();
}

const time = (s: string) => {
  const t = Date.parse(s);
  return Number.isFinite(t) ? t : 0;
};

/** Open pull requests and issues, newest update first. */
export function joinGithubTabItems(prs: readonly GithubWorkItem[], issues: readonly GithubWorkItem[]): GithubWorkItem[] {
  return [...prs, ...issues].sort((a, b) => time(b.updatedAt) - time(a.updatedAt));
}

export type GithubTabFilter = "all" | "pr" | "issue";
export const filterGithubTabItems = (items: readonly GithubWorkItem[], filter: GithubTabFilter) => (filter === "all" ? [...items] : items.filter((i) => i.kind === filter));

/** The header's repository text. */
export const githubTabTitle = (s: GithubTabState) => ("repo" in s && s.repo ? s.repo : "GitHub");

/** Whether the header's "Refresh" waits. */
export const githubTabBusy = (s: GithubTabState) => s.status === "checking" || s.status === "loading" || (s.status === "ready" && s.refreshing) || (s.status === "error" && s.retrying);

export function createGithubTabLoader(deps: GithubTabDeps, onState: (s: GithubTabState) => void) {
  const now = deps.now ?? Date.now;
  let latest = 0;
  let shown: GithubTabState = { status: "checking" };
  const set = (s: GithubTabState) => {
    shown = s;
    onState(s);
  };
  return {
    state: () => shown,
    async load(cwd: string, remote: boolean, force = false): Promise<void> {
      const request = ++latest;
      const current = () => request === latest;
      if (remote) return set({ status: "remote" });
      const before = shown;
      const retrying = force && before.status === "error";
      if (!retrying && !(force && before.status === "ready")) set({ status: "checking" });
      let connected = false;
      try {
        connected = (await deps.status()).connected;
      } catch {
        connected = false;
      }
      if (!current()) return;
      if (!connected) return set({ status: "disconnected" });
      let repo: string;
      try {
        repo = await deps.repo(cwd);
      } catch {
        if (current()) set({ status: "no-repo" });
        return;
      }
      if (!current()) return;
      if (!repo) return set({ status: "no-repo" });
      const cached = cache.get(repoKey(repo));
      if (!force && cached && now() - cached.at < GITHUB_TAB_FRESH_MS) return set({ status: "ready", repo, items: cached.items, refreshing: false, stale: false });
      // A retry after a failed refresh keeps its notice, the button saying it tries again.
      if (cached) set({ status: "ready", repo, items: cached.items, refreshing: true, stale: force && before.status === "ready" && before.stale });
      else if (retrying && before.status === "error" && before.repo === repo) set({ status: "error", repo, retrying: true });
      else set({ status: "loading", repo });
      try {
        const [prs, issues] = await Promise.all([deps.list(cwd, repo, "pr"), deps.list(cwd, repo, "issue")]);
        if (!current()) return;
        const items = joinGithubTabItems(prs, issues);
        cache.set(repoKey(repo), { items, at: now() });
        set({ status: "ready", repo, items, refreshing: false, stale: false });
      } catch {
        if (!current()) return;
        const kept = cache.get(repoKey(repo));
        set(kept ? { status: "ready", repo, items: kept.items, refreshing: false, stale: true } : { status: "error", repo, retrying: false });
      }
    },
  };
}
