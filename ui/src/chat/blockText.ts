// Texts the block renderers show, derived from blocks alone.

import type { TranscriptBlock } from "../transcript/reducer";
import { isReadCall, isSearchCall } from "../transcript/toolTitles";
import { toolBlockState } from "../transcript/grouping";

export const ORVEX_EMPTY_PROMPT = "Explain what you can do in Orvex with the app CLI.";

const ORVEX_PREFIX = /^\s*\/(orvo|orvex)(?=\s|$)/i;

/** What a user bubble shows: a message to the program without its prefix, assignment sections removed. */
export function userShownText(b: TranscriptBlock): string {
  const text = typeof b.text === "string" ? b.text : "";
  if (ORVEX_PREFIX.test(text) || b.orvex) {
    const rest = text.replace(ORVEX_PREFIX, "").trim();
    return rest || ORVEX_EMPTY_PROMPT;
  }
  const sec = b.secondOpinion as { kind?: string } | undefined;
  if (sec && sec.kind !== "handoff") return "";
  return text.replace(/(\r?\n)*<orvex_assignment\b[^>]*>[\s\S]*?<\/orvex_assignment>/g, "").trimEnd();
}

/** One emoji: a flag, a keycap, or a pictograph with its modifiers and joined parts. */
const EMOJI_CLUSTER =
  /^(?:\p{Regional_Indicator}{2}|[#*0-9]\uFE0F?\u20E3|\p{Extended_Pictographic}[\uFE0E\uFE0F]?\p{Emoji_Modifier}?[\u{E0020}-\u{E007F}]*(?:\u200D\p{Extended_Pictographic}[\uFE0E\uFE0F]?\p{Emoji_Modifier}?)*)$/u;

let graphemes: Intl.Segmenter | null | undefined;

/** The emoji of a text made only of one to three of them (blanks between allowed), else null. */
export function emojiOnly(text: string): string[] | null {
  const trimmed = text.trim();
  if (!trimmed || trimmed.length > 64) return null;
  if (graphemes === undefined) graphemes = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
  if (!graphemes) return null;
  const out: string[] = [];
  for (const { segment } of graphemes.segment(trimmed)) {
    if (/^\s+$/.test(segment)) continue;
    // A text-style symbol such as "©" alone is no emoji.
    if (!EMOJI_CLUSTER.test(segment) || !/\p{Emoji_Presentation}|\uFE0F/u.test(segment) || out.length === 3) return null;
    out.push(segment);
  }
  return out.length ? out : null;
}

export const isOrvexMessage = (b: TranscriptBlock) => b.orvex === true || ORVEX_PREFIX.test(typeof b.text === "string" ? b.text : "");

export type ApprovalDecision = "allow" | "deny";
export type ApprovalScope = "session" | "server";

export interface ApprovalChoice {
  label: string;
  decision: ApprovalDecision;
  scope?: ApprovalScope;
  tooltip?: string;
}

/** The approval buttons of an undecided approval, in order. */
export function approvalChoices(b: TranscriptBlock): ApprovalChoice[] {
  const a = b.approval;
  if (!a || a.decided) return [];
  const out: ApprovalChoice[] = [{ label: "Allow once", decision: "allow" }];
  if (a.sessionScopeHint && !a.serverScope) out.push({ label: "Allow for this chat", decision: "allow", scope: "session", tooltip: a.sessionScopeHint });
  if (a.serverScope) out.push({ label: "Always for chat", decision: "allow", scope: "server", tooltip: a.serverScope.hint });
  out.push({ label: "Deny", decision: "deny" });
  return out;
}

/** The accessible state word of a tool call. */
export function toolStateLabel(b: TranscriptBlock): string {
  const state = toolBlockState(b);
  if (state === "rejected") return "Rejected";
  if (state === "pending") return "Pending";
  return b.approval?.scope === "session" || b.approval?.scope === "server" ? "Allowed for this chat" : "Accepted";
}

export function toolLabel(b: TranscriptBlock): string {
  const t = b.tool;
  return (typeof t?.title === "string" && t.title) || (typeof b.text === "string" && b.text) || "Tool";
}

/** Whether a tool row opens to its output: never for reads and searches; only with output beyond its label. */
export function toolExpands(b: TranscriptBlock): boolean {
  const t = b.tool;
  if (!t) return false;
  if (isReadCall(t.kind, toolLabel(b), t.preview) || isSearchCall(t.kind, toolLabel(b), t.preview)) return false;
  if (t.detailOmitted && !t.detail) return true;
  const out = typeof t.detail === "string" ? t.detail.trim() : "";
  return out !== "" && out !== toolLabel(b).trim();
}

export interface TaskCount {
  label: string;
  items: NonNullable<TranscriptBlock["taskList"]>["items"];
}

export function taskCount(b: TranscriptBlock): TaskCount | null {
  const items = Array.isArray(b.taskList?.items) ? b.taskList!.items : [];
  if (!items.length) return null;
  const counted = items.filter((i) => i.status !== "cancelled");
  const done = counted.filter((i) => i.status === "completed").length;
  return { items, label: done === counted.length ? "Complete" : `${done}/${counted.length}` };
}

/** A plan text that is a checklist: every non-empty line a bracketed mark, white space and text. */
export function isChecklist(text: string): boolean {
  const lines = text.split("\n").filter((l) => l.trim());
  return lines.length > 0 && lines.every((l) => /^\s*(?:[-*]\s+)?\[[xX ~…-]\]\s+\S/.test(l));
}
