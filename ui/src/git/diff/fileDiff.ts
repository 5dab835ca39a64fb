// One side of one file in the viewer: its diff computed here (one file is
// quick), reloaded when the working copy may have changed, with the stage,
// discard and stage-hunk actions on the unstaged side.

import { confirmDiscard } from "../changes/panel";
import type { DiffChangeKind, GitFileDiff } from "../types";
import { gitDiscardFile, gitFileDiff, gitStageFile, notifyGitChanged } from "../wrappers";
import { computeUnifiedDiff, gutterDiffSettings, type UnifiedDiffResult } from "./lineDiff";
import type { DiffFileModel } from "./rows";
import { ViewStore } from "./viewStore";
import { frameScheduler, messageOf, stageHunkOf, startGitReloads } from "./workingTree";

/** The path below the folder (both compared with "/" separators), else the path as given. */
export function relativeToFolder(path: string, cwd: string): string {
  const p = path.replace(/\\/g, "/");
  const root = cwd.replace(/\\/g, "/").replace(/\/+$/, "");
  return root && p.startsWith(root + "/") ? p.slice(root.length + 1) : path;
}

export interface FileDiffState {
  loading: boolean;
  error: string | null;
  diff: GitFileDiff | null;
  unified: UnifiedDiffResult | null;
  model: DiffFileModel | null;
  busy: boolean;
}

export function fileDiffModel(relative: string, kind: DiffChangeKind, diff: GitFileDiff, unified: UnifiedDiffResult | null): DiffFileModel {
  const changed = !!unified && unified.additions + unified.deletions > 0;
  const unstaged = kind === "unstaged";
  return {
    id: relative,
    path: diff.path || relative,
    label: kind === "staged" ? `${relative} (staged)` : relative,
    binary: diff.binary,
    tooLarge: diff.tooLarge,
    emptyMessage: !changed && !diff.binary && !diff.tooLarge ? (unstaged ? "No unstaged changes" : "No staged changes") : undefined,
    additions: unified?.additions ?? 0,
    deletions: unified?.deletions ?? 0,
    blocks: changed ? unified!.blocks : [],
    canStage: unstaged,
    canDiscard: unstaged,
    canStageHunk: unstaged && !diff.binary && !diff.tooLarge,
  };
}

export class FileDiffStore extends ViewStore<FileDiffState> {
  readonly relative: string;
  private cycle = 0;
  private reloads = frameScheduler(() => void this.load());

  constructor(
    readonly cwd: string,
    readonly path: string,
    readonly kind: DiffChangeKind = "unstaged",
  ) {
    super({ loading: true, error: null, diff: null, unified: null, model: null, busy: false });
    this.relative = relativeToFolder(path, cwd);
  }

  start(): () => void {
    // The first load starts at once; later reasons to reload fold into one per frame.
    const stop = startGitReloads(this.reloads.schedule, () => void this.load());
    return () => {
      stop();
      this.reloads.cancel();
      this.cycle++;
    };
  }

  retry = (): void => this.reloads.schedule();

  async load(): Promise<void> {
    const cycle = ++this.cycle;
    this.set({ loading: true });
    try {
      const diff = await gitFileDiff(this.cwd, this.relative, this.kind);
      if (cycle !== this.cycle) return;
      const old = this.state.diff;
      if (old && this.state.error === null && old.original === diff.original && old.current === diff.current && old.binary === diff.binary && old.tooLarge === diff.tooLarge) {
        this.set({ loading: false });
        return;
      }
      const unified = diff.binary || diff.tooLarge ? null : computeUnifiedDiff(diff.original, diff.current);
      this.set({ loading: false, error: null, diff, unified, model: fileDiffModel(this.relative, this.kind, diff, unified) });
    } catch (error) {
      if (cycle === this.cycle) this.set({ loading: false, error: messageOf(error), diff: null, unified: null, model: null });
    }
  }

  private async act(action: () => Promise<boolean>): Promise<void> {
    if (this.kind !== "unstaged" || this.state.busy) return;
    this.set({ busy: true });
    try {
      if (await action()) notifyGitChanged();
    } catch {
      // A failed action only clears the busy mark.
    } finally {
      this.set({ busy: false });
    }
  }

  stageFile = () => this.act(async () => (await gitStageFile(this.cwd, this.relative), true));

  discardFile = () =>
    this.act(async () => {
      const status = this.state.diff?.status === "untracked" ? "untracked" : "modified";
      const file = { path: this.path, relative: this.relative, status, additions: 0, deletions: 0, staged: false, unstaged: true } as const;
      if (!(await confirmDiscard([file]))) return false;
      await gitDiscardFile(this.cwd, this.relative);
      return true;
    });

  stageHunk = (pos: number) =>
    this.act(async () => {
      const diff = this.state.diff;
      return !!diff && stageHunkOf(this.cwd, this.relative, diff, pos, gutterDiffSettings);
    });
}
