// The working-tree diff of a folder: its staged and unstaged entries, each
// side loaded with at most four reads at a time, turned into the viewer's file
// models, and the stage, discard and stage-hunk actions on unstaged entries.

import { confirmDiscard } from "../changes/panel";
import type { DiffChangeKind, GitChangedFile, GitDiffFiles } from "../types";
import { gitDiffFiles, gitDiscardFile, gitFileDiff, gitStageContents, gitStageFile, notifyGitChanged, subscribeGitChanged } from "../wrappers";
import type { DiffConfig } from "@codemirror/merge";
import { lineDiffSettings, stagedContentsForHunk, type UnifiedDiffResult } from "./lineDiff";
import type { DiffFileModel } from "./rows";
import { requestUnifiedDiff } from "./unifiedDiff";

export interface WorkingTreeEntry {
  id: string;
  kind: DiffChangeKind;
  file: GitChangedFile;
}

export interface LoadedSide {
  binary: boolean;
  tooLarge: boolean;
  original: string;
  current: string;
  unified: UnifiedDiffResult | null;
  error?: string;
}

export interface WorkingTreeState {
  list: GitDiffFiles | null;
  entries: WorkingTreeEntry[];
  sides: ReadonlyMap<string, LoadedSide>;
  models: DiffFileModel[];
  busyId: string | null;
  error: string | null;
}

export async function runWithConcurrency<T>(items: readonly T[], limit: number, task: (item: T, index: number) => Promise<void>, keepGoing: () => boolean = () => true): Promise<void> {
  let next = 0;
  const runners = Math.min(Math.max(1, Math.floor(limit)), items.length);
  await Promise.all(
    Array.from({ length: runners }, async () => {
      while (keepGoing() && next < items.length) {
        const i = next++;
        await task(items[i], i);
      }
    }),
  );
}

/**
 * Calls `schedule` on mount and whenever the working copy may have changed: the
 * git-changed notice, window focus and the document becoming visible again.
 * Answers the function that stops listening.
 */
export function startGitReloads(schedule: () => void, first: () => void = schedule): () => void {
  const onVisible = () => document.visibilityState === "visible" && schedule();
  const off = subscribeGitChanged(schedule);
  window.addEventListener("focus", schedule);
  document.addEventListener("visibilitychange", onVisible);
  first();
  return () => {
    off();
    window.removeEventListener("focus", schedule);
    document.removeEventListener("visibilitychange", onVisible);
  };
}

/** Runs `task` at the next animation frame; further calls before it are folded in. */
export function frameScheduler(task: () => void): { schedule(): void; cancel(): void } {
  let frame = 0;
  return {
    schedule() {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        task();
      });
    },
    cancel() {
      cancelAnimationFrame(frame);
      frame = 0;
    },
  };
}

/**
 * Stages one hunk of a loaded side: the index text with the hunk at `pos`
 * applied goes to `git_stage_contents`. False when no hunk is found there.
 */
export async function stageHunkOf(cwd: string, relative: string, side: { original: string; current: string }, pos: number, settings: DiffConfig): Promise<boolean> {
  const contents = stagedContentsForHunk(side.original, side.current, pos, null, settings);
  if (contents === null) return false;
  await gitStageContents(cwd, relative, contents);
  return true;
}

export function workingTreeEntries(list: GitDiffFiles, focusKind?: DiffChangeKind | null): WorkingTreeEntry[] {
  const kinds: DiffChangeKind[] = focusKind ? [focusKind] : ["staged", "unstaged"];
  return kinds.flatMap((kind) => list.files.filter((f) => f[kind]).map((file) => ({ id: `${kind}:${file.relative}`, kind, file })));
}


export function entryModel(entry: WorkingTreeEntry, side: LoadedSide | undefined): DiffFileModel {
  const { file, kind } = entry;
  const both = file.staged && file.unstaged;
  const label = both ? `${file.relative} (${kind === "staged" ? "Staged" : "Unstaged"})` : file.relative;
  const unified = side?.unified ?? null;
  const changed = !!unified && unified.additions + unified.deletions > 0;
  let emptyMessage: string | undefined;
  if (!side) emptyMessage = "Loading…";
  else if (side.error !== undefined) emptyMessage = `Couldn’t load diff: ${side.error}`;
  else if (!changed && !side.binary && !side.tooLarge) emptyMessage = kind === "staged" ? "No staged changes" : "No unstaged changes";
  const counted = side && side.error === undefined && !both;
  const unstaged = kind === "unstaged";
  return {
    id: entry.id,
    path: file.path,
    label,
    binary: side?.binary,
    tooLarge: side?.tooLarge,
    emptyMessage,
    additions: unified ? unified.additions : counted ? file.additions : 0,
    deletions: unified ? unified.deletions : counted ? file.deletions : 0,
    blocks: changed ? unified!.blocks : [],
    canStage: unstaged,
    canDiscard: unstaged,
    canStageHunk: unstaged && !!side && !side.binary && !side.tooLarge,
  };
}

const sameSide = (a: LoadedSide, b: { original: string; current: string; binary: boolean; tooLarge: boolean }) =>
  a.error === undefined && a.original === b.original && a.current === b.current && a.binary === b.binary && a.tooLarge === b.tooLarge;

export class WorkingTreeStore {
  private state: WorkingTreeState = { list: null, entries: [], sides: new Map(), models: [], busyId: null, error: null };
  private listeners = new Set<() => void>();
  private cycle = 0;
  private modelCache = new Map<string, { entry: WorkingTreeEntry; side: LoadedSide | undefined; model: DiffFileModel }>();

  constructor(
    readonly cwd: string,
    readonly focusKind: DiffChangeKind | null = null,
    private focusPath: string | null = null,
  ) {}

  get = (): WorkingTreeState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<WorkingTreeState>): void {
    const next = { ...this.state, ...patch };
    if (patch.entries || patch.sides) next.models = next.entries.map((e) => this.model(e, next.sides.get(e.id)));
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  private model(entry: WorkingTreeEntry, side: LoadedSide | undefined): DiffFileModel {
    const hit = this.modelCache.get(entry.id);
    if (hit && hit.side === side && hit.entry.file.staged === entry.file.staged && hit.entry.file.unstaged === entry.file.unstaged && hit.entry.file.additions === entry.file.additions && hit.entry.file.deletions === entry.file.deletions)
      return hit.model;
    const model = entryModel(entry, side);
    this.modelCache.set(entry.id, { entry, side, model });
    return model;
  }

  private reloads = frameScheduler(() => void this.load());
  private jobs: AbortController | null = null;

  /** Starts loading and listens for the triggers that reload; the answer stops everything. */
  start(): () => void {
    const stop = startGitReloads(this.reloads.schedule);
    return () => {
      stop();
      this.reloads.cancel();
      this.jobs?.abort();
      this.cycle++;
    };
  }

  async load(): Promise<void> {
    const cycle = ++this.cycle;
    const current = () => cycle === this.cycle;
    this.jobs?.abort();
    const jobs = (this.jobs = new AbortController());
    let list: GitDiffFiles;
    try {
      list = await gitDiffFiles(this.cwd);
    } catch (error) {
      if (current()) this.set({ list: null, entries: [], sides: new Map(), error: messageOf(error) });
      return;
    }
    if (!current()) return;
    const entries = workingTreeEntries(list, this.focusKind);
    const ids = new Set(entries.map((e) => e.id));
    const sides = new Map([...this.state.sides].filter(([id]) => ids.has(id)));
    this.set({ list, entries, sides, error: null });
    const focused = entries.findIndex((e) => this.focusPath !== null && (e.file.path === this.focusPath || e.file.relative === this.focusPath));
    const order = focused > 0 ? [entries[focused], ...entries.filter((_, i) => i !== focused)] : entries;
    await runWithConcurrency(order, 4, async (entry) => {
      let side: LoadedSide;
      try {
        const answer = await gitFileDiff(this.cwd, entry.file.relative, entry.kind);
        if (!current()) return;
        const old = this.state.sides.get(entry.id);
        if (old && sameSide(old, answer)) return;
        const focused = this.focusPath !== null && entry.file.path === this.focusPath;
        const unified = answer.binary || answer.tooLarge ? null : await requestUnifiedDiff(answer.original, answer.current, jobs.signal, focused ? 0 : 1);
        if (!current()) return;
        side = { binary: answer.binary, tooLarge: answer.tooLarge, original: answer.original, current: answer.current, unified };
      } catch (error) {
        side = { binary: false, tooLarge: false, original: "", current: "", unified: null, error: messageOf(error) };
      }
      if (!current()) return;
      this.set({ sides: new Map(this.state.sides).set(entry.id, side) });
    }, current);
  }

  private async act(id: string, action: (entry: WorkingTreeEntry) => Promise<boolean>): Promise<void> {
    const entry = this.state.entries.find((e) => e.id === id);
    if (!entry || entry.kind !== "unstaged" || this.state.busyId) return;
    this.set({ busyId: id });
    try {
      if (await action(entry)) notifyGitChanged();
    } catch {
      // A failed action only clears the busy mark.
    } finally {
      this.set({ busyId: null });
    }
  }

  stageFile = (id: string) => this.act(id, async (e) => (await gitStageFile(this.cwd, e.file.relative), true));

  discardFile = (id: string) =>
    this.act(id, async (e) => {
      if (!(await confirmDiscard([e.file]))) return false;
      await gitDiscardFile(this.cwd, e.file.relative);
      return true;
    });

  stageHunk = (id: string, pos: number) =>
    this.act(id, async (e) => {
      const side = this.state.sides.get(e.id);
      if (!side || side.error !== undefined) return false;
      return stageHunkOf(this.cwd, e.file.relative, side, pos, lineDiffSettings);
    });
}

export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
