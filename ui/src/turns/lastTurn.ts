// Editing the last message: which user message that is, whether the session
// can take it again, and the transcript once the agent forgot the old turn.

import { harnessAdapterLive, harnessCanRewind } from "../harness/client";
import type { TranscriptBlock } from "../transcript/reducer";
import type { Session } from "../workspace";

const editable = (b: TranscriptBlock) => b.role === "user" && !b.draft && !b.internal && !b.orvoSessionCompletion;

/** Index of the last message the user wrote (drafts, internal messages and completion reports skipped), or -1. */
export function lastUserTurnIndex(blocks: readonly TranscriptBlock[]): number {
  for (let i = blocks.length - 1; i >= 0; i--) if (editable(blocks[i])) return i;
  return -1;
}

export function lastUserTurn(s: Session): TranscriptBlock | undefined {
  const i = lastUserTurnIndex(s.blocks);
  return i >= 0 ? s.blocks[i] : undefined;
}

/**
 * The last message can be edited and sent again: the session is idle, has
 * one, and its agent either can take the last turn back from its own
 * conversation or has no conversation yet that would remember it.
 */
export function canResendLastTurn(s: Session): boolean {
  if (s.busy || s.worktreeRemoved || s.queueStatus === "steering" || s.externalTurnId) return false;
  if (lastUserTurnIndex(s.blocks) < 0 || !harnessAdapterLive(s.harness)) return false;
  return !s.providerSessionId || harnessCanRewind(s.harness);
}

/** The transcript cut before the edited message (it and everything after it go). */
export function withoutLastTurn(s: Session): Session {
  const i = lastUserTurnIndex(s.blocks);
  return i < 0 ? s : { ...s, blocks: s.blocks.slice(0, i) };
}

// The edit is the composer's; the transcript's "Edit and resend" button
// reaches it through the toggle the session's composer registers here, and
// reads whether the edit is on.
const toggles = new Map<string, () => void>();
const editing = new Set<string>();
const listeners = new Set<() => void>();

/** The session's composer offers its toggle; the returned function takes it back. */
export function registerLastTurnEditToggle(sessionId: string, toggle: () => void): () => void {
  toggles.set(sessionId, toggle);
  return () => {
    if (toggles.get(sessionId) === toggle) toggles.delete(sessionId);
  };
}

/** Starts or cancels editing the session's last message; false when no composer shows the session. */
export function toggleLastTurnEdit(sessionId: string): boolean {
  const toggle = toggles.get(sessionId);
  toggle?.();
  return !!toggle;
}

export function setEditingLastTurn(sessionId: string, on: boolean): void {
  if (editing.has(sessionId) === on) return;
  if (on) editing.add(sessionId);
  else editing.delete(sessionId);
  for (const l of [...listeners]) l();
}

export const isEditingLastTurn = (sessionId: string): boolean => editing.has(sessionId);

export function subscribeLastTurnEdits(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
