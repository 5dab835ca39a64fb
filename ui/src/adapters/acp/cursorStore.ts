// The front end's side of Cursor's own chat stores: the two store commands,
// subagent runs as transcript events, subagent titles and Cursor's tool kinds,
// and the folding of a reopened Cursor chat's subagent runs into its blocks.
import { invoke } from "../../bridge/core";
import type { HarnessEvent } from "../../harness/types";
import { applyHarnessEvent, type ChatState } from "../../transcript/reducer";
import { buildToolPreview, rawToolCallTitle, type ToolPreview } from "../../transcript/toolTitles";
import { obj, str, type Obj } from "../../harness/pick";

export const CURSOR_STORE_ID_LIMIT = 256;

export interface CursorSubagentStep {
  id: string;
  kind: string;
  text: string;
  toolName?: string;
  args?: unknown;
  status?: string;
  output?: string;
}

export interface CursorSubagentRun {
  toolCallId: string;
  agentId: string;
  revision: string;
  agentType?: string | null;
  model?: string | null;
  prompt?: string | null;
  steps: CursorSubagentStep[];
}

export interface CursorToolCall {
  toolCallId: string;
  toolName: string;
  args: unknown;
}

export function fetchCursorSubagentRuns(sessionId: string, toolCallIds: string[], knownRevisions: Record<string, string> = {}): Promise<CursorSubagentRun[]> {
  return invoke<CursorSubagentRun[]>("cursor_subagent_runs", { sessionId, toolCallIds, knownRevisions });
}

export function fetchCursorToolCalls(sessionId: string, toolCallIds: string[]): Promise<CursorToolCall[]> {
  return invoke<CursorToolCall[]>("cursor_tool_calls", { sessionId, toolCallIds });
}

// The answer as a list, or nothing at all when the command failed or answered
// something else.
export async function listOrEmpty<T>(request: () => Promise<T[]>): Promise<T[]> {
  try {
    const answer = await request();
    return Array.isArray(answer) ? answer.filter((x) => !!obj(x)) : [];
  } catch {
    return [];
  }
}

const EMPTY_SUBAGENT_TITLES = /^(?:subagent|subagent\s+task|task|agent|unspecified)$/i;

export function cleanSubagentTitle(text: string | null | undefined): string | undefined {
  if (typeof text !== "string") return undefined;
  let t = text.trim().replace(/^[:\s·-]+/u, "");
  t = t.replace(/^(?:agent|task)\s*[:·-]\s*/iu, "").trim();
  if (!t || EMPTY_SUBAGENT_TITLES.test(t)) return undefined;
  return t;
}

export function subagentTitleFromPrompt(prompt: string | null | undefined): string | undefined {
  if (typeof prompt !== "string") return undefined;
  let t = prompt.trim().split(/\r?\n/)[0].trim();
  if (!t) return undefined;
  t = t.replace(/^(?:perform|conduct|do)\b.*?\s(?:code\s+)?review\s+of\s+/iu, "Review ");
  t = t.replace(/\s+in\s+(?:\/|[A-Za-z]:[/\\]).*$/u, "");
  t = t.replace(/[.\s]+$/u, "");
  return t || undefined;
}

export function cursorToolKind(toolName: string | null | undefined, fallback?: string): string | undefined {
  const name = str(toolName).toLowerCase();
  if (["grep", "glob", "rg"].includes(name) || name.includes("search")) return "search";
  if (name === "read") return "read";
  if (["edit", "write", "strreplace", "applypatch"].includes(name)) return "edit";
  if (["shell", "bash"].includes(name)) return "execute";
  if (["skill", "skills"].includes(name)) return "skill";
  if (["agent", "task", "subagent"].includes(name)) return "agent";
  const squashed = name.replace(/[\s_-]/g, "");
  if (["todowrite", "writetodos", "updatetodos"].some((t) => squashed.endsWith(t))) return "tasks";
  return fallback;
}

function kindLabel(agentType: unknown): string {
  const type = str(agentType).trim();
  if (!type) return "Subagent";
  return `${type.replace(/[_-]+/g, " ").replace(/(^|\s)([a-z])/g, (_m, space: string, c: string) => space + c.toUpperCase())} subagent`;
}

export function subagentName(run: CursorSubagentRun, toolTitle: string | undefined): string {
  const label = kindLabel(run.agentType);
  const cleaned = cleanSubagentTitle(toolTitle);
  if (cleaned && cleaned !== label) return cleaned;
  return subagentTitleFromPrompt(str(run.prompt) || undefined) ?? label;
}

export function cursorSubagentRunEvents(run: CursorSubagentRun, toolTitle: string | undefined): HarnessEvent[] {
  const name = subagentName(run, toolTitle);
  const first: HarnessEvent = { type: "tool.updated", callId: run.toolCallId, kind: "agent", title: name };
  if (str(run.model)) first.agentModel = str(run.model);
  const events: HarnessEvent[] = [first];
  for (const raw of Array.isArray(run.steps) ? run.steps : []) {
    const step = obj(raw) as CursorSubagentStep | undefined;
    if (!step) continue;
    const args = obj(step.args) ?? {};
    const toolKind = cursorToolKind(step.toolName);
    const toolName = str(step.toolName) || "Tool";
    const ev: HarnessEvent = {
      type: "agent.step",
      callId: run.toolCallId,
      stepId: str(step.id),
      kind: str(step.kind),
      agentName: name,
      text: step.kind === "tool" ? rawToolCallTitle(toolName, toolKind ?? "other", args) : str(step.text),
    };
    if (str(run.agentType)) ev.agentType = str(run.agentType);
    if (step.kind === "tool") {
      const output = str(step.output);
      const built = buildToolPreview({ title: toolName, name: toolName, kind: toolKind, rawInput: args, content: output });
      if (toolKind) ev.toolKind = toolKind;
      if (step.status) ev.status = step.status;
      if (step.status === "failed" && output) ev.detail = output;
      const preview: ToolPreview | undefined = output ? { ...(built ?? { kind: "read", contentOnly: true }), output } : built;
      if (preview) ev.preview = preview;
    }
    events.push(ev);
  }
  return events;
}

// A reopened Cursor chat with the runs of its subagents folded into its agent
// tool blocks; any other chat, or a failed lookup, comes back unchanged.
export async function attachCursorSubagentRuns(session: ChatState): Promise<ChatState> {
  if (session.harness !== "cursor" || !session.providerSessionId) return session;
  const agents = session.blocks.filter((b) => b.tool?.kind === "agent" && b.tool.callId);
  if (!agents.length) return session;
  const recent = agents.slice(-CURSOR_STORE_ID_LIMIT);
  const titles = new Map(recent.map((b) => [b.tool!.callId!, b.tool!.title || b.text]));
  const runs = await listOrEmpty(() => fetchCursorSubagentRuns(session.providerSessionId!, [...titles.keys()]));
  let next = session;
  for (const run of runs) {
    if (!titles.has(run.toolCallId)) continue;
    for (const ev of cursorSubagentRunEvents(run, titles.get(run.toolCallId))) next = applyHarnessEvent(next, ev);
  }
  return next;
}
