// Review work of a session (its per-turn checkpoints and the files its turns
// changed) runs one task at a time in call order; tasks of different
// sessions run side by side. A change of a session's review state is
// announced to every listener of the window.

import { KeyedTaskChains } from "../lib/taskChains";

export const REVIEW_CHANGED_EVENT = "orvex-review-changed";

/** Session id → the tail of its queue, present while it has unsettled work. */
const reviewQueues = new KeyedTaskChains();

/** Session id → the checkpoint turn begun for it (kept by the checkpoint client). */
export const openCheckpointTurns = new Map<string, { id: string; cwd: string }>();

/** Runs `task` after the session's earlier review tasks; gives the task's own outcome. */
export function runReviewTask<T>(sessionId: string, task: () => Promise<T>): Promise<T> {
  return reviewQueues.run(sessionId, task);
}

/** Settles when every review task queued for the session so far has settled. */
export function pendingReviewWork(sessionId: string): Promise<void> {
  return reviewQueues.pending(sessionId);
}

/** Whether the session has review work that has not settled (for tests and views). */
export function hasPendingReviewWork(sessionId: string): boolean {
  return reviewQueues.has(sessionId);
}

export function notifyReviewChanged(sessionId?: string): void {
  window.dispatchEvent(new CustomEvent<string>(REVIEW_CHANGED_EVENT, { detail: sessionId ?? "" }));
}

/** Calls `listener` with the session id of every announced change; gives its removal. */
export function onReviewChanged(listener: (sessionId: string) => void): () => void {
  const handler = (event: Event) => listener(((event as CustomEvent<unknown>).detail as string | undefined) ?? "");
  window.addEventListener(REVIEW_CHANGED_EVENT, handler);
  return () => window.removeEventListener(REVIEW_CHANGED_EVENT, handler);
}
