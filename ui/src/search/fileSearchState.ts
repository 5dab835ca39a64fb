// The state of the "Search in files" panel: the query with its three
// switches and the include and exclude patterns, the search that runs 200 ms
// after the last change, the matches grouped by file and the status line.

import { useSyncExternalStore } from "react";
import {
  cancelProjectSearch,
  isLocalSearchableFolder,
  searchProject,
  type ProjectSearchMatch,
  type ProjectSearchOptions,
  type ProjectSearchResult,
} from "../files";

export const FILE_SEARCH_DELAY_MS = 200;

export type SearchFunction = (options: ProjectSearchOptions) => Promise<ProjectSearchResult>;

export interface FileSearchFields {
  query: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  regex: boolean;
  include: string;
  exclude: string;
}

export interface FileSearchSnapshot extends FileSearchFields {
  matches: ProjectSearchMatch[];
  truncated: boolean;
  error: string | null;
  running: boolean;
}

export interface MatchGroup {
  path: string;
  relative: string;
  name: string;
  matches: ProjectSearchMatch[];
}

/** The matches grouped by path, in the order of each file's first match. */
export function groupMatches(matches: readonly ProjectSearchMatch[]): MatchGroup[] {
  const groups = new Map<string, MatchGroup>();
  for (const match of matches) {
    let group = groups.get(match.path);
    if (!group) {
      group = { path: match.path, relative: match.relative, name: match.relative.slice(match.relative.lastIndexOf("/") + 1), matches: [] };
      groups.set(match.path, group);
    }
    group.matches.push(match);
  }
  return [...groups.values()];
}

/** The status line: null while searching or on an error (the view shows those itself). */
export function statusText(snapshot: FileSearchSnapshot): string | null {
  if (snapshot.running || snapshot.error) return null;
  if (snapshot.query.trim() === "") return "Type to search across the project";
  const n = snapshot.matches.length;
  if (n === 0) return "No results";
  const m = new Set(snapshot.matches.map((x) => x.path)).size;
  return `${n} result${n === 1 ? "" : "s"} in ${m} file${m === 1 ? "" : "s"}${snapshot.truncated ? " (limited)" : ""}`;
}

/** Where the preview marks the query: [start, end) of the first occurrence, or null. */
export function markRange(preview: string, fields: Pick<FileSearchFields, "query" | "caseSensitive" | "regex">): [number, number] | null {
  const query = fields.query.trim();
  if (!query) return null;
  if (fields.regex) {
    let pattern: RegExp;
    try {
      pattern = new RegExp(query, fields.caseSensitive ? "" : "i");
    } catch {
      return null;
    }
    const found = pattern.exec(preview);
    return found && found[0].length > 0 ? [found.index, found.index + found[0].length] : null;
  }
  const at = fields.caseSensitive ? preview.indexOf(query) : preview.toLowerCase().indexOf(query.toLowerCase());
  return at < 0 ? null : [at, at + query.length];
}

const EMPTY: FileSearchFields = { query: "", caseSensitive: false, wholeWord: false, regex: false, include: "", exclude: "" };

export class FileSearchState {
  private fields: FileSearchFields = EMPTY;
  private result: { matches: ProjectSearchMatch[]; truncated: boolean; error: string | null; running: boolean } = {
    matches: [],
    truncated: false,
    error: null,
    running: false,
  };
  private timer: ReturnType<typeof setTimeout> | null = null;
  private run: { searchId: string; cwd: string; stale: boolean } | null = null;
  private snapshot: FileSearchSnapshot = { ...EMPTY, ...this.result };
  private listeners = new Set<() => void>();
  private cwd: string | null = null;

  constructor(
    private search: SearchFunction = searchProject,
    private cancel: (cwd: string, searchId: string) => Promise<void> = cancelProjectSearch,
    private randomId: () => string = () => crypto.randomUUID(),
  ) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  getSnapshot = () => this.snapshot;

  setFolder(cwd: string | null): void {
    if (cwd === this.cwd) return;
    this.cwd = cwd;
    this.schedule();
  }

  setSearch(search: SearchFunction): void {
    this.search = search;
  }

  update(change: Partial<FileSearchFields>): void {
    this.fields = { ...this.fields, ...change };
    this.schedule();
    this.publish();
  }

  dispose(): void {
    this.stop();
  }

  private stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const run = this.run;
    this.run = null;
    if (!run || run.stale) return;
    run.stale = true;
    if (isLocalSearchableFolder(run.cwd)) this.cancel(run.cwd, run.searchId).catch(() => undefined);
  }

  private schedule(): void {
    this.stop();
    const query = this.fields.query.trim();
    if (!query || !this.cwd || this.cwd === "~") {
      this.result = { matches: [], truncated: false, error: null, running: false };
      this.publish();
      return;
    }
    this.timer = setTimeout(() => {
      this.timer = null;
      this.start();
    }, FILE_SEARCH_DELAY_MS);
  }

  private start(): void {
    const cwd = this.cwd!;
    const { query, caseSensitive, wholeWord, regex, include, exclude } = this.fields;
    const run = { searchId: this.randomId(), cwd, stale: false };
    this.run = run;
    this.result = { ...this.result, running: true };
    this.publish();
    const options: ProjectSearchOptions = { cwd, query: query.trim(), searchId: run.searchId, caseSensitive, wholeWord, regex };
    if (include.trim()) options.include = include.trim();
    if (exclude.trim()) options.exclude = exclude.trim();
    this.search(options).then(
      (answer) => {
        if (run.stale) return;
        run.stale = true;
        this.run = null;
        this.result = { matches: answer.matches, truncated: answer.truncated, error: null, running: false };
        this.publish();
      },
      (error: unknown) => {
        if (run.stale) return;
        run.stale = true;
        this.run = null;
        this.result = { matches: [], truncated: false, error: error instanceof Error ? error.message : String(error), running: false };
        this.publish();
      },
    );
  }

  private publish(): void {
    this.snapshot = { ...this.fields, ...this.result };
    for (const listener of [...this.listeners]) listener();
  }
}

export function useFileSearchState(state: FileSearchState): FileSearchSnapshot {
  return useSyncExternalStore(state.subscribe, state.getSnapshot);
}
