// The history of a folder as the graph shows it: the last list per folder
// kept for the page, refreshed on focus, visibility and git changes, an equal
// answer keeping the same list object; and the search filter.

import type { GitHistoryCommit } from "../types";
import { gitHistory } from "../wrappers";
import { messageOf, startGitReloads } from "../diff/workingTree";
import { ViewStore } from "../diff/viewStore";

const historyCache = new Map<string, GitHistoryCommit[]>();
const EMPTY: GitHistoryCommit[] = [];

export interface GitHistoryState {
  commits: GitHistoryCommit[];
  loading: boolean;
  error: string | null;
}

export function sameCommits(a: readonly GitHistoryCommit[], b: readonly GitHistoryCommit[]): boolean {
  return (
    a.length === b.length &&
    a.every((x, i) => {
      const y = b[i];
      return (
        x.sha === y.sha && x.subject === y.subject && x.author === y.author && x.timestamp === y.timestamp && x.head === y.head &&
        x.refs.length === y.refs.length && x.refs.every((r, j) => r.name === y.refs[j].name && r.kind === y.refs[j].kind)
      );
    })
  );
}

export class GitHistoryStore extends ViewStore<GitHistoryState> {
  private request = 0;

  constructor(readonly cwd: string) {
    super({ commits: historyCache.get(cwd) ?? EMPTY, loading: false, error: null });
  }

  /** Refreshes now and on every likely change; the answer stops and drops later answers. */
  start(): () => void {
    if (!this.cwd || this.cwd === "~") return () => {};
    const stop = startGitReloads(this.refresh);
    return () => {
      stop();
      this.request++;
      if (this.state.loading) this.set({ loading: false });
    };
  }

  refresh = async (): Promise<void> => {
    const request = ++this.request;
    this.set({ loading: true, error: null });
    try {
      const history = await gitHistory(this.cwd);
      if (request !== this.request) return;
      if (sameCommits(this.state.commits, history.commits)) this.set({ loading: false });
      else {
        historyCache.set(this.cwd, history.commits);
        this.set({ loading: false, commits: history.commits });
      }
    } catch (error) {
      if (request === this.request) this.set({ loading: false, error: messageOf(error) });
    }
  };
}

/** The commits a search keeps: subject, author, commit name or a ref name contains the query. */
export function filterHistory(commits: readonly GitHistoryCommit[], query: string): readonly GitHistoryCommit[] {
  const q = query.trim().toLocaleLowerCase();
  if (!q) return commits;
  return commits.filter((c) => [c.subject, c.author, c.sha, ...c.refs.map((r) => r.name)].some((t) => t.toLocaleLowerCase().includes(q)));
}

/** Graph state kept for the page: the height under the changes panel and whether it is expanded. */
export const GRAPH_DEFAULT_HEIGHT = 240;
export const GRAPH_MIN_HEIGHT = 120;
export const graphState = { height: GRAPH_DEFAULT_HEIGHT, expanded: true };

/** A height dragged to: at least the minimum, at most the panel's limit. */
export function clampGraphHeight(height: number, max: number): number {
  return Math.max(GRAPH_MIN_HEIGHT, Math.min(Math.round(height), Math.max(GRAPH_MIN_HEIGHT, max)));
}
