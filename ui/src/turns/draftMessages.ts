// Messages saved without starting the agent: a draft is a user block of its
// session, marked `draft`, until it is sent (through the driver, which takes
// the block out of the transcript) or removed. A session holds one draft at
// a time, and a chat whose title is still the default one is named after it.

import { harnessLabel, type Attachment } from "../harness/types";
import type { TranscriptBlock } from "../transcript/reducer";
import type { Session } from "../workspace";
import { firstLineTitle } from "./prompts";

/** No title yet, or only the agent's name. */
export const hasDefaultTitle = (s: Pick<Session, "title" | "harness">) => !s.title || s.title === s.harness || s.title === harnessLabel(s.harness);

export const draftBlockOf = (s: Pick<Session, "blocks">): TranscriptBlock | undefined => s.blocks.find((b) => b.role === "user" && b.draft);

/** The session can take a draft: it is idle, keeps its working copy, is no inbox chat and holds none yet. */
export function canHoldDraft(s: Session | undefined): s is Session {
  return !!s && !s.busy && !s.worktreeRemoved && !s.inboxAsk && !draftBlockOf(s);
}

/** Gives a message back to its session's composer: {sessionId, text, attachments}. */
export const RESTORE_COMPOSER_INPUT_EVENT = "orvex:restore-composer-input";

let draftIds = 0;

/** The session with the text saved as its draft, or null when it cannot take one. */
export function withDraft(s: Session | undefined, text: string, attachments: readonly Attachment[] = [], appRequestId?: string): Session | null {
  if (!canHoldDraft(s) || (!text.trim() && attachments.length === 0)) return null;
  const block: TranscriptBlock = { id: `draft-${Date.now().toString(36)}-${++draftIds}`, role: "user", text, draft: true, sentAt: Date.now() };
  if (attachments.length) block.attachments = [...attachments];
  if (appRequestId) block.appRequestId = appRequestId;
  const next: Session = { ...s, blocks: [...s.blocks, block] };
  if (hasDefaultTitle(s)) {
    const title = firstLineTitle(s.harness, text, attachments);
    if (title) next.title = title;
  }
  return next;
}

/**
 * The session without its draft block, or null when the block is no draft.
 * A title the draft gave goes back to the default once nothing else is left.
 */
export function withoutDraft(s: Session | undefined, blockId: string): Session | null {
  const block = s?.blocks.find((b) => b.id === blockId && b.role === "user" && b.draft);
  if (!s || !block) return null;
  const next: Session = { ...s, blocks: s.blocks.filter((b) => b !== block) };
  const named = s.title === firstLineTitle(s.harness, block.text, (block.attachments as Attachment[] | undefined) ?? []);
  if (named && next.blocks.length === 0) next.title = "";
  return next;
}
