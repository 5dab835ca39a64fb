// Which agent tool calls edit files, the paths they name, and the paths the
// latest turn of a transcript edited.

import type { HarnessEvent } from "../harness/types";
import type { TranscriptBlock } from "../transcript/reducer";
import { str } from "../harness/pick";

interface ToolFacts {
  kind?: unknown;
  title?: unknown;
  preview?: { kind?: unknown; path?: unknown } | null;
  paths?: unknown;
}

const EDIT_KINDS = new Set(["edit", "write", "delete", "move"]);
const EDIT_TITLE = /^(edit|write|delete|update)\b/i;

/** The text a user message holds when the program continues an interrupted turn. */
export const CONTINUE_TEXT = "Continue from where you left off.";

export function isFileEditTool(tool: ToolFacts): boolean {
  if (tool.preview && str(tool.preview.kind) === "write") return true;
  const kind = str(tool.kind).trim().toLowerCase();
  if (EDIT_KINDS.has(kind)) return true;
  return (kind === "" || kind === "other") && EDIT_TITLE.test(str(tool.title).trim());
}

export function isShellTool(tool: ToolFacts): boolean {
  return str(tool.kind).trim().toLowerCase() === "execute" || (!!tool.preview && str(tool.preview.kind) === "shell");
}

/** The tool's paths, then its preview's path; empty ones and repeats left out. */
export function toolPaths(tool: ToolFacts): string[] {
  const all = [...(Array.isArray(tool.paths) ? tool.paths : []), tool.preview?.path];
  return [...new Set(all.filter((p): p is string => typeof p === "string" && p !== ""))];
}

export const isFinishedStatus = (status: unknown): boolean => status === "completed" || status === "success";

/** The tool facts an agent event carries. */
export function eventTool(event: HarnessEvent): ToolFacts {
  const preview = event.preview && typeof event.preview === "object" ? (event.preview as ToolFacts["preview"]) : null;
  return { kind: event.kind, title: event.title, preview, paths: event.paths };
}

const countsAsUser = (b: TranscriptBlock) => b.role === "user" && !b.draft && !(b.sentAt !== undefined && b.startedAt === undefined);

/**
 * The paths edited since the latest sent user message (a continuation joins
 * the turn before it), in order of first appearance.
 */
export function latestTurnEditedPaths(blocks: readonly TranscriptBlock[]): string[] {
  let start = 0;
  for (let i = blocks.length - 1; i >= 0; i--) {
    const b = blocks[i];
    if (!countsAsUser(b)) continue;
    if (b.text.trim() === CONTINUE_TEXT) continue;
    start = i;
    break;
  }
  const out = new Set<string>();
  for (const b of blocks.slice(start)) {
    if (b.role !== "tool" || !b.tool || !isFinishedStatus(b.tool.status) || !isFileEditTool(b.tool)) continue;
    for (const p of toolPaths(b.tool)) out.add(p);
  }
  return [...out];
}
