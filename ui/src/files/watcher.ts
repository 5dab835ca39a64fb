// The page's one file-change watcher. The core sends no file-system events, so
// the views that show a file subscribe to its path and the watcher compares
// modification times from `stat_files` at the moments a change is likely: the
// window coming back into view, after agent edits and after git actions. No
// timer polls; at most one `stat_files` round runs at a time.

import { pathKey } from "../lib/paths";
import { statFiles } from "./fileApi";

export const STAT_BATCH = 64;

/** Modification times of paths; a missing file answers null or is left out. */
export type StatFiles = (paths: string[]) => Promise<{ path: string; mtimeMs: number | null }[]>;
type Listener = () => void;
type Request = string[] | "all";

interface Watched {
  path: string;
  listeners: Set<Listener>;
  /** The last modification time read (null: the file is missing); undefined while unknown. */
  time: number | null | undefined;
  firstRead: boolean;
}

export class FileWatcher {
  private watched = new Map<string, Watched>();
  private running = false;
  private queued: Request | null = null;

  constructor(
    private statFiles: StatFiles,
    private visible: () => boolean = () => document.visibilityState === "visible",
  ) {}

  /** Watches a path; its first read reports it once. Answers the function that stops watching. */
  watch(path: string, listener: Listener): () => void {
    const key = pathKey(path);
    let entry = this.watched.get(key);
    if (!entry) {
      entry = { path, listeners: new Set(), time: undefined, firstRead: true };
      this.watched.set(key, entry);
    }
    entry.listeners.add(listener);
    if (this.visible()) void this.read([path]);
    const held = entry;
    return () => {
      held.listeners.delete(listener);
      if (held.listeners.size === 0 && this.watched.get(key) === held) this.watched.delete(key);
    };
  }

  /** Reads the given watched files (all without paths) while the window is visible. */
  refresh(paths?: readonly string[]): void {
    if (this.watched.size === 0 || !this.visible()) return;
    void this.read(paths ? [...paths] : "all");
  }

  /** Reports the given watched files (all without paths) at once, then reads their new times without reporting again. */
  notify(paths?: readonly string[]): void {
    if (this.watched.size === 0) return;
    const hit = this.matching(paths ? [...paths] : "all");
    for (const entry of hit) {
      entry.time = undefined;
      entry.firstRead = false;
    }
    for (const entry of hit) for (const listener of [...entry.listeners]) listener();
    if (this.visible() && hit.length > 0) void this.read(hit.map((e) => e.path));
  }

  /** Stores a path's current time without reporting (after the view's own save). */
  async record(path: string): Promise<void> {
    try {
      const [answer] = await this.statFiles([path]);
      const entry = this.watched.get(pathKey(path));
      if (answer && entry) {
        entry.time = answer.mtimeMs;
        entry.firstRead = false;
      }
    } catch {
      // The next read finds the time.
    }
  }

  private matching(request: Request): Watched[] {
    if (request === "all") return [...this.watched.values()];
    const seen = new Set<Watched>();
    for (const path of request) {
      const entry = this.watched.get(pathKey(path));
      if (entry) seen.add(entry);
    }
    return [...seen];
  }

  private async read(request: Request): Promise<void> {
    if (this.running) {
      if (request === "all" || this.queued === "all") this.queued = "all";
      else this.queued = [...new Set([...(this.queued ?? []), ...request])];
      return;
    }
    const files = this.matching(request);
    if (files.length === 0) return;
    this.running = true;
    try {
      for (let at = 0; at < files.length; at += STAT_BATCH) {
        const answers = await this.statFiles(files.slice(at, at + STAT_BATCH).map((e) => e.path));
        for (const answer of answers) {
          const entry = this.watched.get(pathKey(answer.path));
          if (!entry) continue;
          const { time: before, firstRead } = entry;
          entry.firstRead = false;
          entry.time = answer.mtimeMs;
          if (firstRead || (before !== undefined && before !== answer.mtimeMs)) for (const listener of [...entry.listeners]) listener();
        }
      }
    } catch {
      // A failed read ends the pass quietly.
    } finally {
      this.running = false;
      const next = this.queued;
      this.queued = null;
      if (next) void this.read(next);
    }
  }
}

let watcher: FileWatcher | null = null;

function pageWatcher(): FileWatcher {
  if (!watcher) {
    const w = (watcher = new FileWatcher(statFiles));
    window.addEventListener("focus", () => w.refresh());
    document.addEventListener("visibilitychange", () => w.refresh());
  }
  return watcher;
}

/** Calls `listener` when the file at `path` changes on disk; answers the function that stops. */
export const watchFileChanges = (path: string, listener: () => void): (() => void) => pageWatcher().watch(path, listener);
/** Reads the given watched files (all without paths) now: after an agent's edit or command. */
export const refreshWatchedFiles = (paths?: readonly string[]): void => pageWatcher().refresh(paths);
/** Tells the views of the given files (all without paths) that a git action may have changed them. */
export const notifyFilesChanged = (paths?: readonly string[]): void => pageWatcher().notify(paths);
/** Stores a file's time after the view's own save, so the save is not reported. */
export const recordFileSaved = (path: string): Promise<void> => pageWatcher().record(path);
