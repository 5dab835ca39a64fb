// The state of one mounted search view: the query, the scope, the hits from
// the page and from the core, and the one pair of core searches that runs
// 200 ms after the last change of query, scope or folder. A newer change, or
// closing the view, drops the answers still to come and cancels both searches
// by their ids.

import { useSyncExternalStore } from "react";
import {
  cancelProjectSearch,
  isLocalSearchableFolder,
  isSearchableFolder,
  projectFileCache,
  searchProject,
  type ProjectFileEntry,
  type ProjectSearchOptions,
  type ProjectSearchResult,
} from "../files";
import { cancelSessionSearch, searchSessions } from "../sessionStore";
import {
  contentHits,
  localHits,
  mergeHits,
  sessionHits,
  type Hit,
  type HistoryItem,
  type KnownProject,
  type OpenSession,
  type Scope,
  type SessionSearchHitRecord,
} from "./hits";

export const SEARCH_DELAY_MS = 200;

export interface SearchServices {
  searchSessions(options: { query: string; searchOwner: string }): Promise<{ hits: unknown[]; truncated: boolean }>;
  cancelSessionSearch(owner: string): Promise<void>;
  searchProject(options: ProjectSearchOptions): Promise<ProjectSearchResult>;
  cancelProjectSearch(cwd: string, searchId: string): Promise<void>;
  randomId(): string;
  now(): number;
}

export const defaultSearchServices: SearchServices = {
  searchSessions,
  cancelSessionSearch,
  searchProject,
  cancelProjectSearch,
  randomId: () => crypto.randomUUID(),
  now: () => Date.now(),
};

export interface SearchInputs {
  open: boolean;
  cwd: string | null;
  projects: readonly KnownProject[];
  history: readonly HistoryItem[];
  openSessions: readonly OpenSession[];
}

export interface SearchSnapshot {
  query: string;
  scope: Scope;
  rows: Hit[];
  active: number;
  running: boolean;
  truncated: boolean;
  error: string | null;
}

interface RemoteRun {
  owner: string | null;
  searchId: string | null;
  cwd: string | null;
  stale: boolean;
}

const EMPTY_INPUTS: SearchInputs = { open: false, cwd: null, projects: [], history: [], openSessions: [] };

export class SearchViewState {
  private inputs: SearchInputs = EMPTY_INPUTS;
  private query = "";
  private scope: Scope = "All";
  private active = 0;
  private files: readonly ProjectFileEntry[] = [];
  private remote: Hit[] = [];
  private sessionsTruncated = false;
  private contentTruncated = false;
  private error: string | null = null;
  private pending = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private run: RemoteRun | null = null;
  private snapshot: SearchSnapshot;
  private listeners = new Set<() => void>();
  private stopFiles: (() => void) | null = null;

  constructor(private services: SearchServices = defaultSearchServices) {
    this.snapshot = this.compute();
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  getSnapshot = () => this.snapshot;

  /** New inputs from the view; opening resets the query and scope unless `keep` (a tabbed view). */
  setInputs(next: SearchInputs, keep = false): void {
    const previous = this.inputs;
    this.inputs = next;
    if (next.open && !previous.open && !keep) {
      this.query = "";
      this.scope = "All";
      this.active = 0;
      this.clearRemote();
    }
    if (next.cwd !== previous.cwd || (next.open && !previous.open)) this.loadFiles();
    if (!next.open && previous.open) this.stopRemote();
    if (next.open && (next.cwd !== previous.cwd || !previous.open)) this.schedule();
    this.publish();
  }

  setQuery(query: string): void {
    if (query === this.query) return;
    this.query = query;
    this.active = 0;
    this.schedule();
    this.publish();
  }

  setScope(scope: Scope): void {
    if (scope === this.scope) return;
    this.scope = scope;
    this.active = 0;
    this.schedule();
    this.publish();
  }

  move(step: 1 | -1): void {
    const count = this.snapshot.rows.length;
    if (count === 0) return;
    this.active = (this.active + step + count) % count;
    this.publish();
  }

  setActive(index: number): void {
    if (index === this.active) return;
    this.active = index;
    this.publish();
  }

  dispose(): void {
    this.stopRemote();
    this.stopFiles?.();
    this.stopFiles = null;
  }

  private loadFiles(): void {
    this.stopFiles?.();
    this.stopFiles = null;
    const cwd = this.inputs.cwd;
    if (!isSearchableFolder(cwd)) {
      this.files = [];
      return;
    }
    this.files = projectFileCache.cached(cwd) ?? this.files;
    const take = () => {
      if (this.inputs.cwd !== cwd) return;
      const list = projectFileCache.cached(cwd);
      if (list && list !== this.files) {
        this.files = list;
        this.publish();
      }
    };
    this.stopFiles = projectFileCache.subscribe((folder) => (folder === cwd || folder === null) && take());
    projectFileCache.load(cwd).then(take, () => undefined);
  }

  private clearRemote(): void {
    this.remote = [];
    this.sessionsTruncated = false;
    this.contentTruncated = false;
    this.error = null;
  }

  private stopRemote(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const run = this.run;
    this.run = null;
    this.pending = 0;
    if (!run || run.stale) return;
    run.stale = true;
    if (run.owner) this.services.cancelSessionSearch(run.owner).catch(() => undefined);
    if (run.searchId && run.cwd && isLocalSearchableFolder(run.cwd)) this.services.cancelProjectSearch(run.cwd, run.searchId).catch(() => undefined);
  }

  private schedule(): void {
    this.stopRemote();
    this.clearRemote();
    if (!this.inputs.open || this.query.trim() === "") return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.startRemote();
    }, SEARCH_DELAY_MS);
  }

  private startRemote(): void {
    const query = this.query.trim();
    const cwd = this.inputs.cwd;
    const sessions = this.scope === "All" || this.scope === "Conversations";
    const content = (this.scope === "All" || this.scope === "Files") && isSearchableFolder(cwd);
    if (!sessions && !content) return;
    const run: RemoteRun = { owner: sessions ? this.services.randomId() : null, searchId: content ? this.services.randomId() : null, cwd, stale: false };
    this.run = run;
    const settle = () => {
      if (run.stale) return;
      this.pending -= 1;
      if (this.pending === 0) {
        run.stale = true;
        this.run = null;
      }
      this.publish();
    };
    if (run.owner) {
      this.pending += 1;
      this.services.searchSessions({ query, searchOwner: run.owner }).then(
        (answer) => {
          if (run.stale) return;
          this.remote = [...this.remote, ...sessionHits(answer.hits as SessionSearchHitRecord[], this.services.now())];
          this.sessionsTruncated = answer.truncated;
          settle();
        },
        () => settle(),
      );
    }
    if (run.searchId && cwd) {
      this.pending += 1;
      this.services.searchProject({ cwd, query, searchId: run.searchId }).then(
        (answer) => {
          if (run.stale) return;
          this.remote = [...this.remote, ...contentHits(answer.matches)];
          this.contentTruncated = answer.truncated;
          settle();
        },
        (error: unknown) => {
          if (run.stale) return;
          this.error = error instanceof Error ? error.message : String(error);
          settle();
        },
      );
    }
    this.publish();
  }

  private compute(): SearchSnapshot {
    const query = this.query.trim();
    const { cwd, history, openSessions, projects } = this.inputs;
    const local = localHits({ query, folder: cwd, files: this.files, searchable: isSearchableFolder(cwd), history, openSessions, projects, now: this.services.now() });
    const rows = query ? mergeHits([...local, ...this.remote], this.scope) : [];
    const active = this.active < rows.length ? this.active : 0;
    this.active = active;
    return {
      query: this.query,
      scope: this.scope,
      rows,
      active,
      running: this.pending > 0,
      truncated: this.sessionsTruncated || this.contentTruncated,
      error: this.error,
    };
  }

  private publish(): void {
    this.snapshot = this.compute();
    for (const listener of [...this.listeners]) listener();
  }
}

export function useSearchViewState(state: SearchViewState): SearchSnapshot {
  return useSyncExternalStore(state.subscribe, state.getSnapshot);
}
