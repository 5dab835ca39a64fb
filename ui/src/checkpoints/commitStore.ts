// The commit box of one repository a session changed: staging, discarding,
// the message and its generation, and the commit that afterwards marks the
// session's committed files as kept, one after another.

import {
  commitFlags,
  CommitMessageGeneration,
  confirmDefaultBranch,
  confirmDiscard,
  createAndOpenPullRequest,
  gitCommit,
  gitDiscardFile,
  gitPush,
  gitStageAll,
  gitSync,
  gitStageFile,
  gitUnstageAll,
  gitUnstageFile,
  NOTE_MS,
  preparePullRequestContent,
  recordPullRequestAction,
  type CommitFlags,
  type GitChangedFile,
  type GitDiffFiles,
  type GitPrStatus,
  keepCheckpoint,
} from "../git";
import { notifyFilesChanged } from "../files";
import { showDialog } from "../lib/dialog";
import { openUrl } from "../lib/drag";
import { errorMessage } from "../harness/errors";
import { notifyReviewChanged } from "../review";

/** A session file inside the repository: its path there, and the session's own record. */
export interface SessionRepoFile {
  relative: string;
  file: { relative: string; path: string };
}

export interface SessionCommitState {
  message: string;
  busy: string | null;
  note: string | null;
}

export const PR_CONTENT_FAILED = "Could not prepare pull request content";

/** The files a commit keeps: the session's files staged and not also unstaged. */
export function keptFiles(files: readonly SessionRepoFile[], index: GitDiffFiles | null): SessionRepoFile[] {
  const byRelative = new Map((index?.files ?? []).map((f) => [f.relative, f]));
  return files.filter((f) => {
    const entry = byRelative.get(f.relative);
    return !!entry?.staged && !entry.unstaged;
  });
}

/** The panel's flags: committing needs something staged and a message; no amend. */
export function sessionCommitFlags(index: GitDiffFiles | null, pr: GitPrStatus | null, message: string, busy: string | null): CommitFlags {
  const base = commitFlags({ index, pr, message, amend: false, busy });
  const staged = (index?.files ?? []).some((f) => f.staged);
  const canCommit = staged && message.trim() !== "" && !busy;
  const diverged = !!index && index.ahead > 0 && index.behind > 0;
  const onDefault = !!index?.branch && index.branch === index.defaultBranch;
  const canCommitPush = canCommit && !!index?.remote && !diverged;
  return { ...base, canCommit, canCommitPush, canCommitPushPr: canCommitPush && pr?.state !== "open" && !onDefault, canGenerate: staged && !busy };
}

const alertMessage = (error: unknown) => showDialog({ title: "Orvex", message: errorMessage(error), kind: "error" });

export class SessionCommitStore {
  private state: SessionCommitState = { message: "", busy: null, note: null };
  private listeners = new Set<() => void>();
  private noteTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly generation = new CommitMessageGeneration();
  /** Kept current by the view. */
  index: GitDiffFiles | null = null;
  files: readonly SessionRepoFile[] = [];
  pr: GitPrStatus | null = null;
  textHarness: string | undefined;

  constructor(
    readonly sessionId: string,
    /** The session's folder, where its checkpoint lives. */
    readonly sessionCwd: string,
    /** The repository's folder. */
    readonly root: string,
    private readonly refresh: () => void,
  ) {}

  get = (): SessionCommitState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  flags = (): CommitFlags => sessionCommitFlags(this.index, this.pr, this.state.message, this.state.busy);

  setMessage = (message: string): void => this.set({ message });

  dispose(): void {
    this.generation.cancel();
    if (this.noteTimer) clearTimeout(this.noteTimer);
  }

  private set(patch: Partial<SessionCommitState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  private setNote(note: string): void {
    if (this.noteTimer) clearTimeout(this.noteTimer);
    this.noteTimer = setTimeout(() => this.set({ note: null }), NOTE_MS);
    this.set({ note });
  }

  /** One action at a time; a failure is shown; the index is read again at the end either way. */
  private async run(busy: string, action: () => Promise<unknown>): Promise<boolean> {
    if (this.state.busy) return false;
    this.set({ busy });
    try {
      await action();
      return true;
    } catch (error) {
      await alertMessage(error);
      return false;
    } finally {
      this.refresh();
      this.set({ busy: null });
    }
  }

  stageFile = (f: GitChangedFile) => this.run(f.relative, () => gitStageFile(this.root, f.relative));
  unstageFile = (f: GitChangedFile) => this.run(f.relative, () => gitUnstageFile(this.root, f.relative));
  stageFolder = (folder: string) => this.run(`stage:${folder}`, () => gitStageFile(this.root, folder));
  unstageFolder = (folder: string) => this.run(`unstage:${folder}`, () => gitUnstageFile(this.root, folder));
  stageAll = () => this.run("stage", () => gitStageAll(this.root));
  unstageAll = () => this.run("unstage", () => gitUnstageAll(this.root));

  async discardFile(f: GitChangedFile): Promise<boolean> {
    if (this.state.busy || !(await confirmDiscard([f]))) return false;
    return this.run(f.relative, async () => {
      await gitDiscardFile(this.root, f.relative);
      notifyFilesChanged([f.path]);
      notifyReviewChanged(this.sessionId);
    });
  }

  async generate(): Promise<void> {
    if (this.generation.running || !this.flags().canGenerate) return;
    this.set({ busy: "generate" });
    try {
      const message = await this.generation.run(this.root, this.textHarness);
      if (message === null) return;
      this.set({ message });
    } catch (error) {
      await alertMessage(error);
    }
    this.set({ busy: null });
  }

  cancelGenerate(): void {
    if (this.generation.cancel() && this.state.busy === "generate") this.set({ busy: null });
  }

  private recordInbox(number = this.pr?.number ?? null): void {
    recordPullRequestAction(this.root, number);
  }

  private confirmDefault(kind: "push" | "pr"): Promise<boolean> {
    return confirmDefaultBranch(kind, this.index?.branch ?? "");
  }

  /** Writes the pull request text with the helper and opens the created request. */
  private async createPullRequest(): Promise<void> {
    const prepared = await preparePullRequestContent(this.root, this.textHarness);
    if (prepared.status !== "ready") throw new Error(PR_CONTENT_FAILED);
    await createAndOpenPullRequest(this.root, prepared.content);
  }

  /** "Sync Changes" and "Publish Branch". */
  async sync(): Promise<boolean> {
    const flags = this.flags();
    if (this.state.busy || !(flags.canSync || flags.canPublish)) return false;
    const ahead = this.index?.ahead ?? 0;
    return this.run("sync", async () => {
      await gitSync(this.root);
      if (ahead > 0) this.recordInbox();
    });
  }

  async createPr(): Promise<boolean> {
    const flags = this.flags();
    if (!flags.canCreatePr || this.state.busy) return false;
    if (flags.onDefault && !(await this.confirmDefault("pr"))) return false;
    const ahead = this.index?.ahead ?? 0;
    return this.run("pr", async () => {
      if (ahead > 0) await gitPush(this.root);
      await this.createPullRequest();
      this.setNote("Pull request created");
    });
  }

  async viewPr(): Promise<void> {
    if (this.pr?.url) await openUrl(this.pr.url).catch(alertMessage);
  }

  async commit(options: { push?: boolean; createPr?: boolean } = {}): Promise<boolean> {
    const flags = this.flags();
    if (!flags.canCommit) return false;
    const pushing = !!options.push || !!options.createPr;
    if (pushing && flags.onDefault && !(await this.confirmDefault(options.createPr ? "pr" : "push"))) return false;
    const kept = keptFiles(this.files, this.index);
    return this.run(options.createPr ? "pr" : "commit", async () => {
      await gitCommit(this.root, this.state.message, false);
      for (const f of kept) await keepCheckpoint(this.sessionId, this.sessionCwd, f.file.relative).catch(() => undefined);
      notifyReviewChanged(this.sessionId);
      notifyFilesChanged(kept.map((f) => f.file.path));
      this.set({ message: "" });
      if (pushing) {
        await gitPush(this.root);
        this.recordInbox();
      }
      if (options.createPr) await this.createPullRequest();
      this.setNote(options.createPr ? "Pull request created" : pushing ? "Committed and pushed" : "Committed");
    });
  }
}
