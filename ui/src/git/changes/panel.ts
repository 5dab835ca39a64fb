// The changes panel's state: which buttons its flags allow, the questions it
// asks before discarding, and the actions that stage, discard and commit.

import { showDialog } from "../../lib/dialog";
import type { GitChangedFile, GitDiffFiles, GitPrStatus } from "../types";
import {
  gitCommit,
  gitDiscardAll,
  gitDiscardFile,
  gitHeadMessage,
  gitPush,
  gitStageAll,
  gitStageFile,
  gitUnstageAll,
  gitUnstageFile,
  notifyGitChanged,
} from "../wrappers";
import { notifyFilesChanged } from "../../files";
import { WorkingIndexStore } from "./workingIndex";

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

export function confirmDiscard(files: readonly GitChangedFile[]): Promise<boolean> {
  const question = discardQuestion(files);
  return question ? askConfirmation(question.message, question.label) : Promise.resolve(false);
}

const alertMessage = (error: unknown) => showDialog({ message: error instanceof Error ? error.message : String(error), kind: "error" });

export interface ChangesPanelState {
  index: GitDiffFiles | null;
  busy: string | null;
  message: string;
  amendTarget: { branch: string | null; head: string | null } | null;
  note: string | null;
}

/** One panel's state over one folder; views read it through `get`/`subscribe` and call its actions. */
export class ChangesPanelStore {
  readonly workingIndex: WorkingIndexStore;
  private state: ChangesPanelState;
  private listeners = new Set<() => void>();

  constructor(readonly cwd: string) {
    this.workingIndex = new WorkingIndexStore(cwd);
    this.state = { index: this.workingIndex.get(), busy: null, message: "", amendTarget: null, note: null };
    this.workingIndex.subscribe(() => this.indexChanged());
  }

  get = (): ChangesPanelState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  flags(pr: GitPrStatus | null = null): CommitFlags {
    const { index, message, amendTarget, busy } = this.state;
    return commitFlags({ index, pr, message, amend: amendTarget !== null, busy });
  }

  setMessage = (message: string): void => this.set({ message });

  private set(patch: Partial<ChangesPanelState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private indexChanged(): void {
    const index = this.workingIndex.get();
    const amend = this.state.amendTarget;
    if (amend && index && (index.branch !== amend.branch || index.head !== amend.head)) this.set({ index, amendTarget: null, message: "" });
    else this.set({ index });
  }

  private async mutated(paths?: string[]): Promise<void> {
    const reloading = this.workingIndex.reload();
    notifyGitChanged();
    notifyFilesChanged(paths);
    window.setTimeout(() => notifyFilesChanged(paths), 150);
    await reloading;
  }

  private async run(busy: string, action: () => Promise<unknown>, paths?: string[]): Promise<boolean> {
    if (this.state.busy) return false;
    this.set({ busy });
    try {
      await action();
      await this.mutated(paths);
      return true;
    } catch (error) {
      await alertMessage(error);
      return false;
    } finally {
      this.set({ busy: null });
    }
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

  async commit(options: { push?: boolean } = {}): Promise<boolean> {
    const flags = this.flags();
    if (!flags.canCommit) return false;
    const index = this.state.index;
    if (options.push && flags.onDefault && !(await askConfirmation(`Push to default branch "${index?.branch}"?`))) return false;
    const amend = this.state.amendTarget !== null;
    if (amend && index?.headPushed) {
      const ok = await askConfirmation("Amend a commit that is already pushed? Orvex cannot push the result. You will need a force push from the terminal.", "Amend");
      if (!ok) return false;
    }
    this.set({ busy: "commit" });
    try {
      await gitCommit(this.cwd, this.state.message, amend);
      if (options.push) await gitPush(this.cwd);
      this.set({ message: "", amendTarget: null });
      await this.mutated();
      return true;
    } catch (error) {
      await alertMessage(error);
      await this.mutated();
      return false;
    } finally {
      this.set({ busy: null });
    }
  }
}
