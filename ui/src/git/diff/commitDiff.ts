// One commit in the viewer: its files from `git_commit_files`, each file's two
// texts diffed in the diff worker, at most four at a time. A commit loaded
// completely is not loaded again while the view shows it.

import type { GitCommitFile } from "../types";
import { gitCommitFileDiff, gitCommitFiles } from "../wrappers";
import type { UnifiedDiffResult } from "./lineDiff";
import type { DiffFileModel } from "./rows";
import { requestUnifiedDiff } from "./unifiedDiff";
import { ViewStore } from "./viewStore";
import { messageOf, runWithConcurrency } from "./workingTree";

export interface CommitFileSide {
  binary: boolean;
  tooLarge: boolean;
  unified: UnifiedDiffResult | null;
  error?: string;
}

export interface CommitDiffState {
  files: GitCommitFile[];
  loaded: ReadonlyMap<string, CommitFileSide>;
  models: DiffFileModel[];
  error: string | null;
  listed: boolean;
}

export function commitFileModel(file: GitCommitFile, side: CommitFileSide | undefined): DiffFileModel {
  const unified = side?.unified ?? null;
  const changed = !!unified && unified.additions + unified.deletions > 0;
  let emptyMessage: string | undefined;
  if (!side) emptyMessage = "Loading…";
  else if (side.error !== undefined) emptyMessage = `Couldn’t load diff: ${side.error}`;
  else if (!changed && !side.binary && !side.tooLarge) emptyMessage = "No textual diff";
  return {
    id: file.relative,
    path: file.path,
    label: file.relative,
    binary: side?.binary,
    tooLarge: side?.tooLarge,
    emptyMessage,
    additions: unified ? unified.additions : file.additions,
    deletions: unified ? unified.deletions : file.deletions,
    blocks: changed ? unified!.blocks : [],
  };
}

export class CommitDiffStore extends ViewStore<CommitDiffState> {
  private cycle = 0;
  private complete = false;
  private jobs: AbortController | null = null;
  private modelCache = new Map<string, { file: GitCommitFile; side: CommitFileSide | undefined; model: DiffFileModel }>();

  constructor(
    readonly cwd: string,
    readonly sha: string,
  ) {
    super({ files: [], loaded: new Map(), models: [], error: null, listed: false });
  }

  protected override set(patch: Partial<CommitDiffState>): void {
    const files = patch.files ?? this.state.files;
    const loaded = patch.loaded ?? this.state.loaded;
    super.set({ ...patch, models: files.map((f) => this.model(f, loaded.get(f.relative))) });
  }

  private model(file: GitCommitFile, side: CommitFileSide | undefined): DiffFileModel {
    const hit = this.modelCache.get(file.relative);
    if (hit && hit.side === side && hit.file.additions === file.additions && hit.file.deletions === file.deletions && hit.file.path === file.path) return hit.model;
    const model = commitFileModel(file, side);
    this.modelCache.set(file.relative, { file, side, model });
    return model;
  }

  /** Loads unless already complete; the answer stops the load. */
  start(): () => void {
    if (!this.complete) void this.load();
    return () => {
      this.cycle++;
      this.jobs?.abort();
    };
  }

  async load(): Promise<void> {
    const cycle = ++this.cycle;
    const current = () => cycle === this.cycle;
    this.jobs?.abort();
    const jobs = (this.jobs = new AbortController());
    let files: GitCommitFile[];
    try {
      files = await gitCommitFiles(this.cwd, this.sha);
    } catch (error) {
      if (current()) this.set({ files: [], loaded: new Map(), error: messageOf(error), listed: true });
      return;
    }
    if (!current()) return;
    const paths = new Set(files.map((f) => f.relative));
    const loaded = new Map([...this.state.loaded].filter(([relative, side]) => paths.has(relative) && side.error === undefined));
    this.set({ files, loaded, error: null, listed: true });
    let failed = false;
    await runWithConcurrency(
      files,
      4,
      async (file, index) => {
        if (this.state.loaded.has(file.relative)) return;
        let side: CommitFileSide;
        try {
          const diff = await gitCommitFileDiff(this.cwd, this.sha, file.relative);
          if (!current()) return;
          const unified = diff.binary || diff.tooLarge ? null : await requestUnifiedDiff(diff.original, diff.current, jobs.signal, index === 0 ? 0 : 1);
          side = { binary: diff.binary, tooLarge: diff.tooLarge, unified };
        } catch (error) {
          failed = true;
          side = { binary: false, tooLarge: false, unified: null, error: messageOf(error) };
        }
        if (current()) this.set({ loaded: new Map(this.state.loaded).set(file.relative, side) });
      },
      current,
    );
    if (current() && !failed) this.complete = true;
  }
}
