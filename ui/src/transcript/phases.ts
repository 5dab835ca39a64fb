// A run of a turn's intermediate steps split into phases: each piece of
// thinking or note the agent wrote opens a phase whose steps are the tool
// calls that follow it; tool calls with no such headline gather by kind.
// Also the program's own app-command calls and the split of a tool label
// into its action and target.

import { appCliTurnLabel } from "./appCall";
import type { TranscriptBlock } from "./reducer";
import { activityKind, activitySummary, dominantKind, type ActivityKind } from "./grouping";
import { fileNameOf, looksLikePath } from "./toolTitles";

type Block = TranscriptBlock;

export type PhaseKind = "think" | "note" | ActivityKind;

export interface Phase {
  /** The id of its first block. */
  id: string;
  kind: PhaseKind;
  /** The thinking or note that opened the phase. */
  headline?: Block;
  steps: Block[];
}

const isTool = (b: Block) => b.role === "tool" || b.role === "approval";
const textOf = (b: Block) => (typeof b.text === "string" ? b.text : "");

/** The first paragraph outside code fences, markdown marks removed and white space collapsed. */
export function textSummary(text: string): string {
  const lines: string[] = [];
  let fenced = false;
  for (const line of text.split("\n")) {
    if (/^\s*(```|~~~)/.test(line)) {
      fenced = !fenced;
      if (lines.length) break;
      continue;
    }
    if (fenced) continue;
    if (!line.trim()) {
      if (lines.length) break;
      continue;
    }
    lines.push(line);
  }
  return lines
    .join(" ")
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/^\s{0,3}(#{1,6}\s+|>\s?|[-*+]\s+|\d+[.)]\s+)/, "")
    .replace(/[*_`~]+/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

/** Whether a text holds more than one paragraph. */
export const severalParagraphs = (text: string) => text.trim().split(/\n\s*\n/).filter((p) => p.trim()).length > 1;

export function phases(blocks: Block[]): Phase[] {
  const out: Phase[] = [];
  let current: Phase | null = null;
  for (const b of blocks) {
    if ((b.role === "reasoning" || b.role === "assistant") && textOf(b).trim()) {
      current = { id: b.id, kind: b.role === "reasoning" ? "think" : "note", headline: b, steps: [] };
      out.push(current);
      continue;
    }
    const kind = isTool(b) ? activityKind(b) : "other";
    const joins = current && (current.headline || !isTool(b) || current.kind === kind || current.steps.every((s) => !isTool(s)));
    if (!current || !joins) {
      current = { id: b.id, kind, steps: [] };
      out.push(current);
    }
    current.steps.push(b);
    if (isTool(b)) current.kind = dominantKind(current.steps) ?? current.kind;
  }
  return out;
}

/** "Using Orvex" / "Used Orvex" when every tool step is a call of the program's app command. */
export function appOnlyPhaseLabel(steps: Block[], active: boolean): string | undefined {
  return appCliTurnLabel(steps, active);
}

export function phaseLabel(phase: Phase, active: boolean): string {
  const app = appOnlyPhaseLabel(phase.steps, active);
  if (app) return app;
  if (phase.headline) return textSummary(textOf(phase.headline)) || (phase.kind === "think" ? "Thinking" : "Note");
  return activitySummary(phase.steps, active);
}

export const TOOL_ACTIONS = ["Read", "Find", "Skill", "List", "Edit", "Write"] as const;
export type ToolAction = (typeof TOOL_ACTIONS)[number];

export interface SplitLabel {
  action?: ToolAction;
  target?: string;
  fileName?: string;
  filePath?: string;
  isFile: boolean;
  /** The write preview's file is the one the label names. */
  previewMatchesFile: boolean;
}

/** A tool label split into its action word and target; a file target with its name and path. */
export function splitToolLabel(label: string, preview?: { path?: string; fileName?: string }): SplitLabel {
  const m = /^(Read|Find|Skill|List|Edit|Write)\s+(.+)$/.exec(label.trim());
  if (!m) return { isFile: false, previewMatchesFile: false };
  const action = m[1] as ToolAction;
  const target = m[2].trim();
  const fileish = action !== "Find" && action !== "Skill" && looksLikePath(target);
  const filePath = fileish ? (preview?.path && fileNameOf(preview.path) === fileNameOf(target) ? preview.path : target) : undefined;
  return {
    action,
    target,
    fileName: fileish ? fileNameOf(target) : undefined,
    filePath,
    isFile: fileish,
    previewMatchesFile: !!filePath && !!preview?.path && fileNameOf(preview.path) === fileNameOf(target),
  };
}
