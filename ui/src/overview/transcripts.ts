// The text forms of a chat given to an AI helper: the plain transcript (for
// labels, notes and context cards) within a budget, and the tagged one (for
// the timeline) whose "[mN]" tags lead back to the blocks.

import { truncateForPrompt } from "../aiHelper";
import type { TranscriptBlock } from "../transcript/reducer";

export type TranscriptBudget = "short" | "long";
export const BUDGETS: Record<TranscriptBudget, { total: number; perMessage: number }> = {
  short: { total: 60_000, perMessage: 6_000 },
  long: { total: 400_000, perMessage: 20_000 },
};
const TOOL_LINE_LIMIT = 200;
const TAGGED_TOTAL = 80_000;
const TAGGED_PER_MESSAGE = 6_000;

const PREFIX: Partial<Record<TranscriptBlock["role"], string>> = { user: "User: ", assistant: "Assistant: ", plan: "Plan: ", tasks: "Tasks: " };

function blockText(b: TranscriptBlock): string {
  const own = typeof b.text === "string" ? b.text : "";
  if (own.trim() || b.role !== "tasks") return own;
  return (b.taskList?.items ?? []).map((i) => `- [${i.status}] ${i.text}`).join("\n");
}

/** One block's line, or null when it gives nothing. */
function lineOf(b: TranscriptBlock, perMessage: number, withTasks: boolean): string | null {
  if (b.draft || b.internal) return null;
  if (b.role === "tool" || b.role === "approval") {
    const raw = typeof b.text === "string" && b.text.trim() ? b.text : (b.tool?.title ?? "");
    const flat = raw.replace(/\s+/g, " ").trim();
    return flat ? `Tool: ${flat.slice(0, TOOL_LINE_LIMIT)}` : null;
  }
  const prefix = PREFIX[b.role];
  if (!prefix || (b.role === "tasks" && !withTasks)) return null;
  const text = blockText(b).replace(/\r\n?/g, "\n").trim();
  return text ? prefix + truncateForPrompt(text, perMessage) : null;
}

/** The lines kept from the end while their running cost stays within the total, at least one. */
function keepFromEnd(lines: string[], total: number, cost: (line: string, index: number) => number): number {
  let used = 0;
  let from = lines.length;
  while (from > 0) {
    const next = used + cost(lines[from - 1], from - 1);
    if (next > total && from < lines.length) break;
    used = next;
    from -= 1;
  }
  return from;
}

export function plainTranscript(blocks: readonly TranscriptBlock[], budget: TranscriptBudget): string {
  const { total, perMessage } = BUDGETS[budget];
  const lines = blocks.flatMap((b) => lineOf(b, perMessage, true) ?? []);
  if (!lines.length) return "";
  const from = keepFromEnd(lines, total, (l) => l.length + 2);
  const kept = lines.slice(from).join("\n\n");
  return from ? `[${from} earlier items omitted]\n\n${kept}` : kept;
}

export interface TaggedTranscript {
  text: string;
  /** Tag ("m3") to block id, for the lines sent. */
  tags: Map<string, string>;
}

export function taggedTranscript(blocks: readonly TranscriptBlock[]): TaggedTranscript {
  const lines: { tag: string; line: string; blockId: string }[] = [];
  for (const b of blocks) {
    const line = lineOf(b, TAGGED_PER_MESSAGE, false);
    if (line) lines.push({ tag: `m${lines.length + 1}`, line, blockId: b.id });
  }
  const tags = new Map<string, string>();
  if (!lines.length) return { text: "", tags };
  const from = keepFromEnd(
    lines.map((l) => l.line),
    TAGGED_TOTAL,
    (l, i) => l.length + lines[i].tag.length + 4,
  );
  const kept = lines.slice(from);
  for (const l of kept) tags.set(l.tag, l.blockId);
  const text = kept.map((l) => `[${l.tag}] ${l.line}`).join("\n\n");
  return { text: from ? `[${from} earlier messages omitted]\n\n${text}` : text, tags };
}
