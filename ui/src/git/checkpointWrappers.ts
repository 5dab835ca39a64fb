// The checkpoint commands of a session, each run through the session's review
// queue so one session's calls reach the core in the order they were made.
// The turn bracket keeps the id of each session's open turn and announces
// every change of a session's review state.

import { invoke } from "../bridge/core";
import { notifyReviewChanged, openCheckpointTurns, pendingReviewWork, runReviewTask } from "../review";
import { newId } from "../workspace";
import type { CheckpointApplyResult, CheckpointFileDiff, CheckpointFiles } from "./checkpointTypes";

/** Session id → the turn opened last ({id, cwd}). */
export const activeCheckpointTurns = openCheckpointTurns;

/** Runs `call` after the session's earlier checkpoint calls have settled; gives the call's own outcome. */
export const runCheckpointQueued = runReviewTask;

/** Settles once every checkpoint call queued for the session so far has settled. */
export const waitForCheckpoints = pendingReviewWork;

/** A folder that records nothing: none, or the home placeholder. */
export const recordsNothing = (cwd: string | undefined | null): boolean => !cwd || cwd === "~";

const warn = (what: string) => (error: unknown) => console.warn(`[orvex] checkpoint ${what}`, error instanceof Error ? error.message : String(error));

/** Opens a turn; gives its id, or undefined for a folder that records nothing. */
export async function beginCheckpointTurn(sessionId: string, cwd: string, editedPaths?: string[]): Promise<string | undefined> {
  if (recordsNothing(cwd)) return undefined;
  const turnId = newId();
  activeCheckpointTurns.set(sessionId, { id: turnId, cwd });
  await runCheckpointQueued(sessionId, () =>
    invoke("session_checkpoint_begin_turn", { sessionId, cwd, turnId, ...(editedPaths ? { editedPaths } : {}) }),
  ).catch(warn("begin"));
  notifyReviewChanged(sessionId);
  return turnId;
}

export interface FinishOptions {
  turnId?: string;
  /** Awaited inside the queue before the finish is sent (the stopping of the agent's processes). */
  after?: Promise<unknown>;
}

/** Closes the named turn, else the session's open turn in `cwd`; resolves at once with neither. */
export async function finishCheckpointTurn(sessionId: string, cwd: string, options: FinishOptions = {}): Promise<void> {
  const open = activeCheckpointTurns.get(sessionId);
  const turnId = options.turnId ?? (open && open.cwd === cwd ? open.id : undefined);
  if (!turnId) return;
  await runCheckpointQueued(sessionId, async () => {
    await options.after?.catch(() => undefined);
    return invoke("session_checkpoint_finish_turn", { sessionId, cwd, turnId });
  }).catch(warn("finish"));
  if (activeCheckpointTurns.get(sessionId)?.id === turnId) activeCheckpointTurns.delete(sessionId);
  notifyReviewChanged(sessionId);
}

export function prepareCheckpoint(sessionId: string, cwd: string, paths: string[]): Promise<unknown> {
  if (!paths.length) return Promise.resolve();
  return runCheckpointQueued(sessionId, () => invoke("session_checkpoint_prepare", { sessionId, cwd, paths }));
}

export function captureCheckpoint(sessionId: string, cwd: string, paths: string[]): Promise<unknown> {
  if (!paths.length) return Promise.resolve();
  return runCheckpointQueued(sessionId, () => invoke("session_checkpoint_capture", { sessionId, cwd, paths }));
}

export function checkpointStatus(sessionId: string, cwd: string, editedPaths?: string[]): Promise<CheckpointFiles> {
  return runCheckpointQueued(sessionId, () =>
    invoke<CheckpointFiles>("session_checkpoint_status", { sessionId, cwd, ...(editedPaths ? { editedPaths } : {}) }),
  );
}

export function checkpointFileDiff(sessionId: string, cwd: string, relative: string): Promise<CheckpointFileDiff> {
  return runCheckpointQueued(sessionId, () => invoke<CheckpointFileDiff>("session_checkpoint_file_diff", { sessionId, cwd, relative }));
}

/** Keeps one file's recorded change, or every file's without `relative`. */
export function keepCheckpoint(sessionId: string, cwd: string, relative?: string): Promise<CheckpointFiles> {
  return runCheckpointQueued(sessionId, () => invoke<CheckpointFiles>("session_checkpoint_keep", { sessionId, cwd, relative: relative ?? null }));
}

/** Undoes every recorded file of the session in `cwd`. */
export function undoCheckpoint(sessionId: string, cwd: string): Promise<CheckpointFiles> {
  return runCheckpointQueued(sessionId, () => invoke<CheckpointFiles>("session_checkpoint_undo", { sessionId, cwd, relative: null }));
}

export function applyCheckpoint(sessionId: string, fromCwd: string, toCwd: string): Promise<CheckpointApplyResult> {
  return runCheckpointQueued(sessionId, () => invoke<CheckpointApplyResult>("session_checkpoint_apply", { sessionId, fromCwd, toCwd }));
}

export function checkpointCleanupSafe(sessionId: string, cwd: string): Promise<boolean> {
  return runCheckpointQueued(sessionId, () => invoke<boolean>("session_checkpoint_cleanup_safe", { sessionId, cwd }));
}

/** Drops every checkpoint of the session; a turn opened after this call stays open. */
export async function forgetCheckpoints(sessionId: string): Promise<void> {
  const noted = activeCheckpointTurns.get(sessionId)?.id;
  await runCheckpointQueued(sessionId, () => invoke("session_checkpoint_forget", { sessionId }));
  if (noted !== undefined && activeCheckpointTurns.get(sessionId)?.id === noted) activeCheckpointTurns.delete(sessionId);
}
