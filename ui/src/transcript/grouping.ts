// How a transcript reads in the chat view: blocks gathered into turns, a turn's
// tool calls, reasoning and notes folded into activity rows with a one-line
// summary, sub-agent calls in their own group.

import { appCliTurnLabel } from "./appCall";
import type { TranscriptBlock } from "./reducer";
import { fileNameOf, isAgentCall, isGenericToolTitle, isReadCall, isSearchCall, isShellCall, isWriteCall } from "./toolTitles";

type Block = TranscriptBlock;

// ---- turns ----------------------------------------------------------------------------

const HOUR_MS = 3_600_000;

export function isInternalCompletion(b: Block): boolean {
  if (b.orvoSessionCompletion) return !!b.internal || b.role === "user";
  return !!b.internal && b.role === "user" && typeof b.appRequestId === "string" && b.appRequestId.startsWith("orvo-completion-");
}

const isQueuedUser = (b: Block) => b.role === "user" && b.sentAt !== undefined && b.startedAt === undefined;
const opensOwnGroup = (b: Block) => b.role === "handoff" || !!b.orvoHabit || !!b.branchOrigin;
const startOf = (b: Block) => (typeof b.startedAt === "number" ? b.startedAt : typeof b.sentAt === "number" ? b.sentAt : undefined);

function latestUserStart(group: Block[]): number | undefined {
  let latest: number | undefined;
  for (const b of group) if (b.role === "user" && typeof b.startedAt === "number") latest = Math.max(latest ?? 0, b.startedAt);
  return latest;
}

const sameDay = (a: number, b: number) => new Date(a).toDateString() === new Date(b).toDateString();

/**
 * Turn groups: each starts with a user block (or a lone special block).
 * `keepCompletions` keeps internal completion messages as groups of their own
 * (joined to the previous turn when they follow it closely).
 */
export function groupTranscriptTurns(blocks: Block[], showInternal = false, keepCompletions = true): Block[][] {
  const groups: Block[][] = [];
  let current: Block[] = [];
  const close = () => {
    if (current.length) groups.push(current);
    current = [];
  };
  for (const b of blocks) {
    if (isInternalCompletion(b)) {
      close();
      if (keepCompletions || showInternal) current = [b];
      continue;
    }
    if (b.internal && !showInternal) continue;
    if (b.role === "system" && b.externalTurnId && !current.some((x) => x.externalTurnId === b.externalTurnId)) close();
    if (opensOwnGroup(b)) {
      close();
      groups.push([b]);
      continue;
    }
    if (b.role === "user") close();
    current.push(b);
  }
  close();

  const merged: Block[][] = [];
  for (const group of groups) {
    const head = group[0];
    const previous = merged[merged.length - 1];
    if (previous && isQueuedUser(head) && previous[0].role === "user") {
      previous.push(...group);
      continue;
    }
    if (previous && isInternalCompletion(head)) {
      const prevHead = previous[0];
      const started = startOf(head);
      const last = latestUserStart(previous);
      const late = started !== undefined && last !== undefined && (started - last > HOUR_MS || !sameDay(started, last));
      if (!opensOwnGroup(prevHead) && !late) {
        previous.push(...group);
        continue;
      }
    }
    merged.push([...group]);
  }
  return merged;
}

// ---- tool blocks ------------------------------------------------------------------------

export type ToolBlockState = "rejected" | "pending" | "accepted";

export function toolBlockState(b: Block): ToolBlockState {
  const status = (b.tool?.status ?? "").toLowerCase();
  const decided = b.approval?.decided;
  if (decided === "deny" || ["failed", "error", "cancelled", "canceled"].includes(status)) return "rejected";
  if (b.approval && !decided) return "pending";
  if (status === "completed" || status === "success") return "accepted";
  if (b.streaming || ["in_progress", "pending", "running"].includes(status)) return "pending";
  if (decided === "allow" || decided === "cancelled" || !status) return "accepted";
  return "pending";
}

export type ActivityKind = "edit" | "research" | "run" | "agent" | "other";
const KIND_ORDER: ActivityKind[] = ["edit", "run", "agent", "research", "other"];

const titleOf = (b: Block) => b.tool?.title ?? b.text ?? "";

export function activityKind(b: Block): ActivityKind {
  const t = b.tool;
  const title = titleOf(b);
  if (isAgentCall(t?.kind, title)) return "agent";
  if (isWriteCall(t?.kind, title, t?.preview)) return "edit";
  if (isSearchCall(t?.kind, title, t?.preview) || isReadCall(t?.kind, title, t?.preview)) return "research";
  if (/^(edit|write)\s+\S/i.test(title)) return "edit";
  if (/^(read|list|find)\b/i.test(title)) return "research";
  if (isShellCall(t?.kind, title)) return "run";
  return "other";
}

const isToolBlock = (b: Block) => b.role === "tool" || b.role === "approval";
const isSubagentCall = (b: Block) => isToolBlock(b) && (activityKind(b) === "agent" || !!b.agentRun);
const awaitingApproval = (b: Block) => !!b.approval && !b.approval.decided;

function hiddenTool(b: Block): boolean {
  const t = b.tool;
  if ((t?.kind ?? "").toLowerCase() === "tasks") return true;
  if (isWriteCall(t?.kind, titleOf(b), t?.preview)) return false;
  if (toolBlockState(b) !== "pending") return false;
  const kind = (t?.kind ?? "").toLowerCase();
  const p = t?.preview;
  if ((kind && kind !== "other") || p?.path || p?.query || p?.lines?.length) return false;
  const title = titleOf(b).trim();
  return !title || isGenericToolTitle(title);
}

// ---- display items -------------------------------------------------------------------------

export type DisplayItem =
  | { type: "block"; block: Block }
  | { type: "activity"; blocks: Block[] }
  | { type: "subagents"; blocks: Block[] };

const empty = (b: Block) => (b.role === "reasoning" || b.role === "assistant") && !(b.text ?? "").trim();

export function turnDisplayItems(blocks: Block[], options: { settled?: boolean } = {}): DisplayItem[] {
  const settled = !!options.settled;
  const kept = blocks.filter((b) => !empty(b) && !(isToolBlock(b) && hiddenTool(b)));

  // Reasoning that leads straight into an answer, before any tool call, is dropped.
  let start = 0;
  while (start < kept.length && (kept[start].role === "user" || kept[start].role === "system")) start += 1;
  const drop = new Set<Block>();
  for (let i = start; i < kept.length && kept[i].role === "reasoning"; i += 1) {
    let j = i;
    while (j < kept.length && kept[j].role === "reasoning") j += 1;
    if (j < kept.length && kept[j].role === "assistant") for (let k = i; k < j; k += 1) drop.add(kept[k]);
    break;
  }

  const items: DisplayItem[] = [];
  let activity: Block[] | null = null;
  const closeActivity = () => {
    if (activity?.length) items.push({ type: "activity", blocks: activity });
    activity = null;
  };
  for (const b of kept) {
    if (drop.has(b)) continue;
    if (isSubagentCall(b) && !awaitingApproval(b)) {
      closeActivity();
      const last = items[items.length - 1];
      if (last?.type === "subagents") last.blocks.push(b);
      else items.push({ type: "subagents", blocks: [b] });
      continue;
    }
    const joins =
      (b.role === "reasoning" && !!(b.text ?? "").trim()) ||
      (b.role === "system" && !b.interjection && !b.branchOrigin && !b.notice) ||
      (isToolBlock(b) && !(awaitingApproval(b) && isWriteCall(b.tool?.kind, titleOf(b), b.tool?.preview))) ||
      (settled && b.role === "system" && !!b.interjection);
    if (joins) {
      (activity ??= []).push(b);
      continue;
    }
    closeActivity();
    items.push({ type: "block", block: b });
  }
  closeActivity();
  return items;
}

/** The first item after the leading user and system blocks when it is an activity made only of thinking; else -1. */
export function indexOfTheThinkingPlaceholder(items: readonly DisplayItem[]): number {
  let i = 0;
  while (i < items.length) {
    const it = items[i];
    if (it.type !== "block" || (it.block.role !== "user" && it.block.role !== "system")) break;
    i += 1;
  }
  const it = items[i];
  return it?.type === "activity" && it.blocks.every((b) => b.role === "reasoning") ? i : -1;
}

// ---- summaries -------------------------------------------------------------------------------

const pathsOf = (b: Block) => {
  const p = b.tool?.paths?.length ? b.tool.paths : b.tool?.preview?.path ? [b.tool.preview.path] : [];
  return p.length ? p : [titleOf(b).replace(/^\S+\s+/, "")];
};

interface Tally {
  order: ActivityKind[];
  edits: Set<string>;
  reads: Set<string>;
  searches: number;
  commands: number;
  background: number;
  backgroundPending: number;
  agents: number;
  others: number;
}

export function activitySummary(blocks: Block[], live = false): string {
  const tools = blocks.filter(isToolBlock);
  const notes = blocks.filter((b) => b.role === "system" && !!b.interjection).length;
  const app = appCliTurnLabel(blocks, live);
  if (app) return app;
  const t: Tally = { order: [], edits: new Set(), reads: new Set(), searches: 0, commands: 0, background: 0, backgroundPending: 0, agents: 0, others: 0 };
  for (const b of tools) {
    const kind = activityKind(b);
    if (!t.order.includes(kind)) t.order.push(kind);
    if (kind === "edit") pathsOf(b).forEach((p) => t.edits.add(p));
    else if (kind === "research") {
      if (isSearchCall(b.tool?.kind, titleOf(b), b.tool?.preview) || /^find\b/i.test(titleOf(b))) t.searches += 1;
      else pathsOf(b).forEach((p) => t.reads.add(p));
    } else if (kind === "run") {
      if (b.tool?.background) {
        t.background += 1;
        if (toolBlockState(b) === "pending") t.backgroundPending += 1;
      } else t.commands += 1;
    } else if (kind === "agent") t.agents += 1;
    else t.others += 1;
  }
  const lastKind = tools.length ? activityKind(tools[tools.length - 1]) : undefined;
  const verb = (kind: ActivityKind, now: string, past: string) => (live && kind === lastKind ? now : past);
  const files = (set: Set<string>) => (set.size === 1 ? fileNameOf([...set][0]) : `${set.size} files`);
  const phrases: string[] = [];
  for (const kind of t.order) {
    if (kind === "edit") phrases.push(`${verb(kind, "Editing", "Edited")} ${files(t.edits)}`);
    else if (kind === "research") {
      if (!t.searches) phrases.push(`${verb(kind, "Reading", "Read")} ${files(t.reads)}`);
      else if (!t.reads.size) phrases.push(verb(kind, "Searching the project", "Searched the project"));
      else phrases.push(verb(kind, "Exploring the project", "Explored the project"));
    } else if (kind === "run") {
      if (t.backgroundPending) phrases.push("Running in background");
      else if (t.background && !t.commands) phrases.push("Finished in background");
      else if (t.commands === 1) phrases.push(verb(kind, "Running a command", "Ran a command"));
      else phrases.push(`${verb(kind, "Running", "Ran")} ${t.commands} commands`);
    } else if (kind === "agent") {
      phrases.push(t.agents === 1 ? verb(kind, "Running a subagent", "Ran a subagent") : `${verb(kind, "Running", "Ran")} ${t.agents} subagents`);
    } else {
      phrases.push(t.others === 1 ? verb(kind, "Running a tool", "Ran a tool") : `${verb(kind, "Running", "Ran")} ${t.others} tools`);
    }
  }
  const noteText = notes ? (notes === 1 ? "1 note" : `${notes} notes`) : "";
  if (noteText) phrases.push(noteText);
  if (tools.length) return phrases.join(" · ");
  if (noteText) return noteText;
  if (blocks.length && blocks.every((b) => b.role === "system" && !b.interjection)) return "Status update";
  return live ? "Thinking" : "Thought";
}

/** The dominant tool kind of a run of blocks: the most frequent, ties by edit, run, agent, research, other. */
export function dominantKind(blocks: Block[]): ActivityKind | undefined {
  const counts = new Map<ActivityKind, number>();
  for (const b of blocks) if (isToolBlock(b)) counts.set(activityKind(b), (counts.get(activityKind(b)) ?? 0) + 1);
  let best: ActivityKind | undefined;
  for (const kind of KIND_ORDER) if ((counts.get(kind) ?? 0) > (best ? counts.get(best)! : 0)) best = kind;
  return best;
}
