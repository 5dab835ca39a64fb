// What an orvo's turn is doing, in the one status line its chat shows
// instead of the folded work: waiting for the user, thinking, or the kind of
// tool it runs; and the facts the line and the footer read of a turn.

import type { TranscriptBlock } from "../transcript/reducer";
import { activityKind, activitySummary, dominantKind, toolBlockState, type ActivityKind, type DisplayItem } from "../transcript/grouping";
import { isReadCall } from "../transcript/toolTitles";

type Block = TranscriptBlock;

/** The words of a thinking turn, taken in turn as its prose and thinking blocks come. */
export const THINKING_WORDS = ["Thinking…", "Pondering…", "Considering…", "Working it through…"] as const;

export type OrvoWorkKind = "approval" | "answers" | "background" | "thinking" | "command" | "edit" | "read" | "explore" | "agent" | "tool" | ActivityKind;

export interface OrvoWorkStatus {
  text: string;
  kind: OrvoWorkKind | undefined;
  /** The turn is still at work (the line ticks). */
  active: boolean;
}

const isTool = (b: Block) => b.role === "tool" || b.role === "approval";
const isProse = (b: Block) => b.role === "assistant" || b.role === "reasoning";
const blank = (b: Block) => isProse(b) && !(b.text ?? "").trim();

/** The blocks of a turn its side list and status line read: no prompts, drafts, handoffs, internal or empty ones. */
export function orvoVisibleBlocks(blocks: readonly Block[]): Block[] {
  return blocks.filter((b) => !b.internal && !b.draft && b.role !== "user" && b.role !== "handoff" && !blank(b));
}

const TOOL_TEXT: Record<ActivityKind, [string, OrvoWorkKind]> = {
  run: ["Running command…", "command"],
  edit: ["Editing file…", "edit"],
  research: ["Exploring project…", "explore"],
  agent: ["Running agent…", "agent"],
  other: ["Using tool…", "tool"],
};

export interface OrvoWorkInput {
  active: boolean;
  pendingQuestion?: boolean;
  backgroundTasks?: number;
}

/** The status line's text for a turn's blocks. */
export function orvoWorkStatus(blocks: readonly Block[], input: OrvoWorkInput): OrvoWorkStatus {
  const visible = orvoVisibleBlocks(blocks);
  if (!input.active) {
    const work = visible.filter((b) => isTool(b) || b.role === "reasoning" || b.role === "system");
    return { text: activitySummary(work, false), kind: dominantKind(work), active: false };
  }
  if (visible.some((b) => !!b.approval && !b.approval.decided)) return { text: "Waiting for approval…", kind: "approval", active: true };
  if (input.pendingQuestion) return { text: "Waiting for answers…", kind: "answers", active: true };
  const relevant = visible.filter((b) => isTool(b) || isProse(b));
  const last = relevant[relevant.length - 1];
  if (last && isTool(last) && toolBlockState(last) === "pending") {
    const kind = activityKind(last);
    if (kind === "research" && isReadCall(last.tool?.kind, last.tool?.title ?? last.text ?? "", last.tool?.preview)) return { text: "Reading file…", kind: "read", active: true };
    const [text, k] = TOOL_TEXT[kind];
    return { text, kind: k, active: true };
  }
  const tasks = input.backgroundTasks ?? 0;
  if (tasks > 0) return { text: tasks === 1 ? "Waiting for background task…" : `Waiting for ${tasks} background tasks…`, kind: "background", active: true };
  const thoughts = relevant.filter(isProse).length;
  return { text: THINKING_WORDS[Math.max(0, thoughts - 1) % THINKING_WORDS.length], kind: "thinking", active: true };
}

/** How long an orvo's turn worked: the durations of all its prompts, completion prompts included. */
export function orvoTurnDuration(blocks: readonly Block[]): number | undefined {
  let total: number | undefined;
  for (const b of blocks) if (b.role === "user" && typeof b.durationMs === "number" && b.durationMs >= 0) total = (total ?? 0) + b.durationMs;
  return total;
}

/** Whether a turn did anything beside its prompt: its footer and side list have something to show then. */
export const hasOrvoWork = (items: readonly DisplayItem[]): boolean => items.some((i) => i.type !== "block" || i.block.role !== "user");

/** The blocks of an activity item that wait for an approval: all the orvo's chat shows of its work. */
export const pendingApprovals = (blocks: readonly Block[]): Block[] => blocks.filter((b) => !!b.approval && !b.approval.decided);
