// A conversation carried into a new chat: its blocks copied up to a point, and
// the summary of it that a first message can go out with.

import type { TranscriptBlock } from "../transcript/reducer";

const KEPT_MESSAGES = 200;
const MESSAGE_MAX = 4000;
const SUMMARY_MAX = 100_000;

/**
 * Copies of the blocks up to and including `blockId` (all when it is not
 * found or not given), without undecided approvals and preparing handoffs;
 * each copy has a new id and no streaming flag, provider turn id or fork point.
 */
export function copyTranscriptUpTo(blocks: readonly TranscriptBlock[], blockId?: string, newId: () => string = () => crypto.randomUUID()): TranscriptBlock[] {
  const at = blockId === undefined ? -1 : blocks.findIndex((b) => b.id === blockId);
  const upTo = at < 0 ? blocks : blocks.slice(0, at + 1);
  return upTo
    .filter((b) => !(b.role === "approval" && !b.approval?.decided) && !(b.role === "handoff" && (b.handoff as { status?: string } | undefined)?.status === "preparing"))
    .map((b) => {
      const copy: TranscriptBlock = { ...b, id: newId() };
      delete copy.streaming;
      delete copy.providerTurnId;
      delete copy.providerForkPoint;
      if (copy.branchOrigin) {
        const { fork: _fork, ...origin } = copy.branchOrigin;
        copy.branchOrigin = { ...origin, status: "done" };
      }
      return copy;
    });
}

export interface CopiedSummary {
  text: string;
  turnCount: number;
  truncated: boolean;
}

/** The user and assistant messages as one text a new chat starts from. */
export function copiedConversationSummary(blocks: readonly TranscriptBlock[]): CopiedSummary {
  const messages = blocks.filter((b) => (b.role === "user" || b.role === "assistant") && b.text.trim());
  const kept = messages.slice(-KEPT_MESSAGES);
  let truncated = kept.length < messages.length;
  const parts: string[] = [];
  let total = 0;
  for (const b of kept) {
    let text = b.text.trim().replace(/\r\n?/g, "\n");
    if (text.length > MESSAGE_MAX) {
      text = `${text.slice(0, MESSAGE_MAX)}… [truncated]`;
      truncated = true;
    }
    const part = `${b.role === "user" ? "User:" : "Assistant:"}\n${text}`;
    if (total + part.length > SUMMARY_MAX) {
      truncated = true;
      break;
    }
    total += part.length;
    parts.push(part);
  }
  const count = parts.length;
  const head = `Conversation so far (${count} turn${count === 1 ? "" : "s"}${truncated ? ", capped" : ""}) — continue from here.`;
  return { text: [head, "", parts.join("\n\n")].join("\n"), turnCount: count, truncated };
}

export function prefixWithCopiedSummary(summary: string, message: string): string {
  return `${summary}\n\nContinue from the conversation above. The user's new message:\n\n${message}`;
}
