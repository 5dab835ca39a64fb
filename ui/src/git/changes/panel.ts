// The changes panel's state: which buttons its flags allow, the questions it
// asks before discarding, and the actions that stage, discard and commit.

import { showDialog } from "../../lib/dialog";
import type { GitChangedFile, GitDiffFiles, GitPrStatus } from "../types";
import { openUrl } from "../../lib/drag";
import { isRemoteProject } from "../../projects";
import { CommitMessageGeneration, EDITED_WHILE_GENERATING, preparePullRequestContent, rangeContextPullRequest, type PullRequestContent } from "../generate";
import {
  gitCommit,
  gitDiscardAll,
  gitDiscardFile,
  gitHeadMessage,
  gitPull,
  gitPush,
  gitSync,
  gitStageAll,
  gitStageFile,
  gitUnstageAll,
  gitUnstageFile,
  notifyGitChanged,
} from "../wrappers";
import { notifyFilesChanged } from "../../files";
import { WorkingIndexStore } from "./workingIndex";
import { createAndOpenPullRequest, recordPullRequestAction } from "./pullRequest";

export interface CommitFlagInput {
  index: GitDiffFiles | null;
  pr: GitPrStatus | null;
  message: string;
  amend: boolean;
  busy: string | null;
  remoteFolder?: boolean;
}

export interface CommitFlags {
  hasRemote: boolean;
  hasOpenPr: boolean;
  diverged: boolean;
  onDefault: boolean;
  canGenerate: boolean;
  canCommit: boolean;
  canCreatePr: boolean;
  canViewPr: boolean;
  canPublish: boolean;
  canSync: boolean;
  canCommitPush: boolean;
  canCommitPushPr: boolean;
  canPull: boolean;
}

export function commitFlags({ index, pr, message, amend, busy, remoteFolder = false }: CommitFlagInput): CommitFlags {
  const files = index?.files ?? [];
  const staged = files.filter((f) => f.staged);
  const hasRemote = !!index?.remote;
  const hasOpenPr = pr?.state === "open";
  const ahead = index?.ahead ?? 0;
  const behind = index?.behind ?? 0;
  const diverged = ahead > 0 && behind > 0;
  const onDefault = !!index?.branch && !!index.defaultBranch && index.branch === index.defaultBranch;
  const canCommit = (staged.length > 0 || amend) && message.trim() !== "" && !busy;
  const canCommitPush = canCommit && hasRemote && !diverged && (!amend || !index?.headPushed);
  return {
    hasRemote,
    hasOpenPr,
    diverged,
    onDefault,
    canGenerate: files.length > 0 && !busy && !remoteFolder,
    canCommit,
    canCreatePr:
      hasRemote &&
      !!index?.branch &&
      !!index.defaultBranch &&
      !hasOpenPr &&
      !onDefault &&
      !diverged &&
      files.length === 0 &&
      (index?.aheadOfDefault ?? 0) > 0 &&
      behind === 0,
    canViewPr: hasOpenPr && !!pr?.url,
    canPublish: hasRemote && !index?.upstream,
    canSync: hasRemote && !!index?.upstream && (ahead > 0 || behind > 0),
    canCommitPush,
    canCommitPushPr: canCommitPush && !hasOpenPr && !onDefault,
    canPull: !!index?.remote && !!index.upstream,
  };
}

const baseName = (relative: string) => relative.slice(relative.lastIndexOf("/") + 1);

/** The question asked before discarding the given unstaged files, with its confirm label. */
export function discardQuestion(files: readonly GitChangedFile[]): { message: string; label: string } | null {
  if (files.length === 0) return null;
  if (files.length === 1) {
    const name = baseName(files[0].relative);
    return files[0].status === "untracked"
      ? { message: `Delete untracked file ${name}?`, label: "Delete" }
      : { message: `Discard changes in ${name}? This cannot be undone.`, label: "Discard" };
  }
  return { message: `Discard all unstaged changes in ${files.length} files? This cannot be undone.`, label: "Discard" };
}

/** A warning question titled "Orvex": the confirm label (Yes without one) beside "No". */
export function askConfirmation(message: string, confirmLabel = "Yes"): Promise<boolean> {
  return showDialog({ message, kind: "warning", confirmLabel, cancelLabel: "No" });
}

/** Asks before pushing to, or opening a pull request from, the default branch. */
export function confirmDefaultBranch(kind: "push" | "pr", branch: string): Promise<boolean> {
  return askConfirmation(kind === "pr" ? `Create a pull request from default branch "${branch}"?` : `Push to default branch "${branch}"?`);
}

export function confirmDiscard(files: readonly GitChangedFile[]): Promise<boolean> {
  const question = discardQuestion(files);
  return question ? askConfirmation(question.message, question.label) : Promise.resolve(false);
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const alertMessage = (error: unknown) => showDialog({ message: errorText(error), kind: "error" });

export const NOTE_MS = 4_000;

/** The texts of the remote actions bar and the branch menu for an index and pull request status. */
export function remoteActionTexts(index: GitDiffFiles | null, pr: GitPrStatus | null) {
  const ahead = index?.ahead ?? 0;
  const behind = index?.behind ?? 0;
  const upstream = index?.upstream ?? `${index?.remote ?? "origin"}/${index?.branch ?? "HEAD"}`;
  const plural = (n: number) => (n === 1 ? "" : "s");
  const syncHint =
    ahead > 0 && behind > 0
      ? `Pull ${behind} and push ${ahead} commits between ${upstream}`
      : behind > 0
        ? `Pull ${behind} commit${plural(behind)} from ${upstream}`
        : `Push ${ahead} commit${plural(ahead)} to ${upstream}`;
  return {
    publishHint: index?.branch ? `Publish Branch "${index.branch}"` : "Publish Branch",
    syncHint,
    createPrHint: index?.defaultBranch ? `Create a pull request into ${index.defaultBranch}` : "Create pull request",
    viewPrLabel: pr?.number ? `View PR #${pr.number}` : "View PR",
    viewPrHint: pr?.number ? `View PR #${pr.number}: ${pr.title ?? ""}` : "View pull request",
  };
}

export interface PullRequestDraft {
  draft: PullRequestContent;
  error: string;
  pushed: boolean;
}

export interface ChangesPanelState {
  index: GitDiffFiles | null;
  /** Why the index could not be read, while it has not been since. */
  indexError: string | null;
  busy: string | null;
  message: string;
  amendTarget: { branch: string | null; head: string | null } | null;
  note: string | null;
  /** The pull request draft the helper could not finish, shown for review. */
  prDraft: PullRequestDraft | null;
  /** Bumped to read the pull request status again. */
  prReload: number;
}

/** One panel's state over one folder; views read it through `get`/`subscribe` and call its actions. */
export class ChangesPanelStore {
  readonly workingIndex: WorkingIndexStore;
  /** The agent the helper prefers for this panel's texts. */
  textHarness: string | undefined;
  private state: ChangesPanelState;
  private listeners = new Set<() => void>();
  private pr: GitPrStatus | null = null;
  private noteTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly generation = new CommitMessageGeneration();

  constructor(readonly cwd: string) {
    this.workingIndex = new WorkingIndexStore(cwd);
    this.state = { index: this.workingIndex.get(), indexError: null, busy: null, message: "", amendTarget: null, note: null, prDraft: null, prReload: 0 };
    this.workingIndex.subscribe(() => this.indexChanged());
  }

  get = (): ChangesPanelState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The pull request status the view read for the current branch. */
  setPullRequest(pr: GitPrStatus | null): void {
    this.pr = pr;
  }

  flags(pr: GitPrStatus | null = this.pr): CommitFlags {
    const { index, message, amendTarget, busy } = this.state;
    return commitFlags({ index, pr, message, amend: amendTarget !== null, busy, remoteFolder: isRemoteProject(this.cwd) });
  }

  setMessage = (message: string): void => this.set({ message });

  /** Ends what the panel runs in the background: a generation and the note's timer. */
  dispose(): void {
    this.cancelGenerate();
    if (this.noteTimer) clearTimeout(this.noteTimer);
  }

  private set(patch: Partial<ChangesPanelState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private setNote(note: string | null): void {
    if (this.noteTimer) clearTimeout(this.noteTimer);
    this.noteTimer = note ? setTimeout(() => this.set({ note: null }), NOTE_MS) : null;
    this.set({ note });
  }

  private indexChanged(): void {
    const index = this.workingIndex.get();
    const indexError = this.workingIndex.readError();
    const amend = this.state.amendTarget;
    if (amend && index && (index.branch !== amend.branch || index.head !== amend.head)) this.set({ index, indexError, amendTarget: null, message: "" });
    else this.set({ index, indexError });
  }

  private reloadPullRequest(): void {
    this.set({ prReload: this.state.prReload + 1 });
  }

  private async mutated(paths?: string[]): Promise<void> {
    const reloading = this.workingIndex.reload();
    notifyGitChanged();
    notifyFilesChanged(paths);
    window.setTimeout(() => notifyFilesChanged(paths), 150);
    await reloading;
  }

  /** Runs one action at a time under `busy`; a failure is shown (and the index read again when asked). */
  private async attempt(busy: string, action: () => Promise<unknown>, reloadOnFailure: boolean): Promise<boolean> {
    if (this.state.busy) return false;
    this.set({ busy });
    try {
      await action();
      return true;
    } catch (error) {
      await alertMessage(error);
      if (reloadOnFailure) await this.mutated();
      return false;
    } finally {
      this.set({ busy: null });
    }
  }

  private run(busy: string, action: () => Promise<unknown>, paths?: string[]): Promise<boolean> {
    return this.attempt(busy, async () => {
      await action();
      await this.mutated(paths);
    }, false);
  }

  stageFile = (file: GitChangedFile) => this.run(file.relative, () => gitStageFile(this.cwd, file.relative), [file.path]);
  unstageFile = (file: GitChangedFile) => this.run(file.relative, () => gitUnstageFile(this.cwd, file.relative), [file.path]);

  async discardFile(file: GitChangedFile): Promise<boolean> {
    if (this.state.busy || !(await confirmDiscard([file]))) return false;
    return this.run(file.relative, () => gitDiscardFile(this.cwd, file.relative), [file.path]);
  }

  private filesUnder(folder: string): string[] {
    return (this.state.index?.files ?? []).filter((f) => f.relative.startsWith(folder + "/")).map((f) => f.path);
  }

  stageFolder = (folder: string) => this.run(`stage:${folder}`, () => gitStageFile(this.cwd, folder), this.filesUnder(folder));
  unstageFolder = (folder: string) => this.run(`unstage:${folder}`, () => gitUnstageFile(this.cwd, folder), this.filesUnder(folder));
  stageAll = () => this.run("stage", () => gitStageAll(this.cwd));
  unstageAll = () => this.run("unstage", () => gitUnstageAll(this.cwd));

  async discardAll(): Promise<boolean> {
    const unstaged = (this.state.index?.files ?? []).filter((f) => f.unstaged);
    if (this.state.busy || unstaged.length === 0 || !(await confirmDiscard(unstaged))) return false;
    return this.run("discard", () => gitDiscardAll(this.cwd), unstaged.map((f) => f.path));
  }

  async toggleAmend(): Promise<void> {
    if (this.state.amendTarget) {
      this.set({ amendTarget: null });
      return;
    }
    try {
      const message = await gitHeadMessage(this.cwd);
      const index = this.state.index;
      this.set({
        message: this.state.message.trim() === "" ? message : this.state.message,
        amendTarget: { branch: index?.branch ?? null, head: index?.head ?? null },
      });
    } catch (error) {
      await alertMessage(error);
    }
  }

  /** Writes the commit message with the AI helper; the field keeps what the user typed meanwhile. */
  async generate(): Promise<void> {
    if (this.generation.running || !this.flags().canGenerate) return;
    const before = this.state.message;
    this.set({ busy: "generate" });
    try {
      const message = await this.generation.run(this.cwd, this.textHarness);
      if (message === null) return;
      if (this.state.message !== before) await showDialog({ message: EDITED_WHILE_GENERATING, kind: "info" });
      else this.set({ message });
    } catch (error) {
      await alertMessage(error);
    }
    this.set({ busy: null });
  }

  /** Stops a running generation; nothing it answers is applied. */
  cancelGenerate(): void {
    if (this.generation.cancel() && this.state.busy === "generate") this.set({ busy: null });
  }

  private recordInbox(number = this.pr?.number ?? null): void {
    recordPullRequestAction(this.cwd, number);
  }

  private confirmDefault(kind: "push" | "pr"): Promise<boolean> {
    return confirmDefaultBranch(kind, this.state.index?.branch ?? "");
  }

  async commit(options: { push?: boolean; createPr?: boolean } = {}): Promise<boolean> {
    const flags = this.flags();
    if (!flags.canCommit) return false;
    const index = this.state.index;
    const pushing = !!options.push || !!options.createPr;
    if (pushing && flags.onDefault && !(await this.confirmDefault(options.createPr ? "pr" : "push"))) return false;
    const amend = this.state.amendTarget !== null;
    if (amend && index?.headPushed) {
      const ok = await askConfirmation("Amend a commit that is already pushed? Orvex cannot push the result. You will need a force push from the terminal.", "Amend");
      if (!ok) return false;
    }
    return this.remoteAction(options.createPr ? "pr" : "commit", async () => {
      await gitCommit(this.cwd, this.state.message, amend);
      if (pushing) {
        await gitPush(this.cwd);
        this.recordInbox();
      }
      this.set({ message: "", amendTarget: null });
      await this.mutated();
      if (options.createPr) {
        await this.createPullRequest(!!options.push, true);
        this.reloadPullRequest();
      }
    });
  }

  /** A commit or remote action: after a failure the index is read again. */
  private remoteAction(busy: string, action: () => Promise<void>): Promise<boolean> {
    return this.attempt(busy, action, true);
  }

  /** Creates the pull request, records it and opens its address. */
  createFromContent = async (content: PullRequestContent): Promise<void> => {
    await createAndOpenPullRequest(this.cwd, content);
    await this.mutated();
    this.reloadPullRequest();
  };

  private async createPullRequest(pushed: boolean, fromCommit: boolean): Promise<void> {
    if (isRemoteProject(this.cwd)) return this.createFromContent(await rangeContextPullRequest(this.cwd));
    const prepared = await preparePullRequestContent(this.cwd, this.textHarness);
    if (prepared.status === "ready") return this.createFromContent(prepared.content);
    if (pushed && !fromCommit) {
      await this.mutated();
      this.reloadPullRequest();
    }
    if (prepared.status === "needs-review") this.set({ prDraft: { draft: prepared.draft, error: prepared.failure.message, pushed } });
  }

  closePullRequestDraft = (): void => this.set({ prDraft: null });

  async createPr(): Promise<boolean> {
    const flags = this.flags();
    if (!flags.canCreatePr || this.state.busy) return false;
    if (flags.onDefault && !(await this.confirmDefault("pr"))) return false;
    const ahead = this.state.index?.ahead ?? 0;
    return this.remoteAction("pr", async () => {
      if (ahead > 0) await gitPush(this.cwd);
      await this.createPullRequest(ahead > 0, false);
    });
  }

  /** "Sync Changes" and "Publish Branch": pulls and pushes, setting the upstream when there is none. */
  async sync(): Promise<boolean> {
    const flags = this.flags();
    if (this.state.busy || !(flags.canSync || flags.canPublish)) return false;
    const ahead = this.state.index?.ahead ?? 0;
    return this.remoteAction("sync", async () => {
      await gitSync(this.cwd);
      if (ahead > 0) this.recordInbox();
      await this.mutated();
      this.reloadPullRequest();
    });
  }

  async viewPr(): Promise<void> {
    if (this.pr?.url) await openUrl(this.pr.url).catch(alertMessage);
  }

  async pull(): Promise<boolean> {
    if (this.state.busy || !this.flags().canPull) return false;
    this.setNote(null);
    return this.attempt("pull", async () => {
      await gitPull(this.cwd);
      const reloading = this.workingIndex.reload();
      notifyGitChanged();
      notifyFilesChanged();
      await reloading;
      this.setNote("Pull complete");
    }, false);
  }
}
