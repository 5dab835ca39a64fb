// The texts the driver puts around a message before the agent sees it, and
// the session title a first message gives.

import type { Attachment } from "../harness/types";
import { planModePrompt } from "../transcript/turnPrompts";

export const NOTE_ONLY_TEXT = "Use this note.";
export const BUILD_BLOCK_TEXT = "Build approved plan";
export const RESUME_TEXT = "Continue from where you left off.";

export function buildPrompt(planText: string): string {
  return [
    "The user reviewed and explicitly approved the following implementation plan. Implement it now, using this exact edited version as the source of truth.",
    "",
    "<approved_plan>",
    planText,
    "</approved_plan>",
  ].join("\n");
}

// Plan intent wraps the message in the plan-mode request the transcript
// feature words for every plan turn.
export const planPrompt = planModePrompt;

const TITLE_MAX = 72;

/** "{harness} · {first line}", the line's blanks collapsed, cut to 72 characters with "…". */
export function firstLineTitle(harness: string, text: string, attachments: readonly Attachment[] = []): string {
  const line = text
    .split("\n")
    .map((l) => l.replace(/\s+/g, " ").trim())
    .find((l) => l !== "");
  const names = attachments
    .slice(0, 3)
    .map((a) => a.name ?? "")
    .filter(Boolean)
    .join(", ");
  const subject = line ?? names;
  if (!subject) return "";
  const cut = subject.length > TITLE_MAX ? `${subject.slice(0, TITLE_MAX - 1).trimEnd()}…` : subject;
  return `${harness} · ${cut}`;
}
