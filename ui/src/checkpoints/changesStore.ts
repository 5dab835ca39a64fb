// The session changes view's state: the session's recorded files in a folder
// and each file's diff, at most four loaded at once with the focused file
// first. A newer load drops the diff work of the older one, and a file whose
// two sides did not change keeps its earlier diff.

import {
  requestUnifiedDiff,
  runWithConcurrency,
  type DiffFileModel,
  type UnifiedDiffResult,
  type CheckpointFile,
  type CheckpointFileDiff,
  checkpointFileDiff,
  checkpointStatus,
  recordsNothing,
} from "../git";

export const DIFF_CONCURRENCY = 4;

interface FileSide {
  answer?: CheckpointFileDiff;
  unified: UnifiedDiffResult | null;
  error?: string;
}

export interface SessionChangesState {
  loaded: boolean;
  files: CheckpointFile[];
  sides: ReadonlyMap<string, FileSide>;
  models: DiffFileModel[];
  error: string | null;
}

const INITIAL: SessionChangesState = { loaded: false, files: [], sides: new Map(), models: [], error: null };

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function fileModel(file: CheckpointFile, side: FileSide | undefined): DiffFileModel {
  const unified = side?.unified ?? null;
  const changed = !!unified && unified.additions + unified.deletions > 0;
  let emptyMessage: string | undefined;
  if (!side) emptyMessage = "Loading…";
  else if (side.error !== undefined) emptyMessage = side.error;
  else if (!changed && !side.answer?.binary && !side.answer?.tooLarge) emptyMessage = "No textual diff";
  return {
    id: file.path,
    path: file.path,
    label: file.relative,
    binary: side?.answer?.binary,
    tooLarge: side?.answer?.tooLarge,
    emptyMessage,
    additions: unified ? unified.additions : file.additions,
    deletions: unified ? unified.deletions : file.deletions,
    blocks: changed ? unified!.blocks : [],
  };
}

const sameAnswer = (a: CheckpointFileDiff | undefined, b: CheckpointFileDiff) =>
  !!a && a.original === b.original && a.current === b.current && a.binary === b.binary && a.tooLarge === b.tooLarge;

export class SessionChangesStore {
  private state: SessionChangesState = INITIAL;
  private listeners = new Set<() => void>();
  private cycle = 0;
  private jobs: AbortController | null = null;

  constructor(
    readonly sessionId: string,
    readonly cwd: string,
    private readonly focusPath: string | null = null,
    private readonly paths: readonly string[] | null = null,
  ) {}

  get = (): SessionChangesState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<SessionChangesState>): void {
    const next = { ...this.state, ...patch };
    if (patch.files || patch.sides) next.models = next.files.map((f) => fileModel(f, next.sides.get(f.path)));
    this.state = next;
    for (const l of [...this.listeners]) l();
  }

  /** Drops the diff work under way. */
  stop(): void {
    this.cycle++;
    this.jobs?.abort();
  }

  async load(): Promise<void> {
    if (!this.sessionId || recordsNothing(this.cwd)) return;
    const cycle = ++this.cycle;
    const current = () => cycle === this.cycle;
    this.jobs?.abort();
    const jobs = (this.jobs = new AbortController());
    let files: CheckpointFile[];
    try {
      const answer = await checkpointStatus(this.sessionId, this.cwd);
      files = Array.isArray(answer?.files) ? answer.files : [];
    } catch (error) {
      if (current()) this.set({ loaded: true, files: [], sides: new Map(), error: messageOf(error) });
      return;
    }
    if (!current()) return;
    if (this.paths) {
      const wanted = new Set(this.paths);
      files = files.filter((f) => wanted.has(f.path));
    }
    const keep = new Set(files.map((f) => f.path));
    this.set({ loaded: true, files, error: null, sides: new Map([...this.state.sides].filter(([p]) => keep.has(p))) });
    const focus = this.focusPath;
    const focused = focus === null ? -1 : files.findIndex((f) => f.path === focus || f.relative === focus);
    const order = focused > 0 ? [files[focused], ...files.filter((_, i) => i !== focused)] : files;
    await runWithConcurrency(
      order,
      DIFF_CONCURRENCY,
      async (file) => {
        let side: FileSide;
        try {
          const answer = await checkpointFileDiff(this.sessionId, this.cwd, file.relative);
          if (!current()) return;
          const old = this.state.sides.get(file.path);
          if (old && old.error === undefined && sameAnswer(old.answer, answer)) return;
          const high = focus !== null && (file.path === focus || file.relative === focus);
          const unified = answer.binary || answer.tooLarge ? null : await requestUnifiedDiff(answer.original, answer.current, jobs.signal, high ? 0 : 1);
          side = { answer, unified };
        } catch (error) {
          side = { unified: null, error: messageOf(error) };
        }
        if (!current()) return;
        this.set({ sides: new Map(this.state.sides).set(file.path, side) });
      },
      current,
    );
  }
}
