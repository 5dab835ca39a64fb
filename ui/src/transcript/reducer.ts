// The one pure reducer from harness events to transcript blocks. It returns
// the very same state object when an event changes nothing.
import type { Attachment, HarnessEvent } from "../harness/types";
import { catalogueModelName } from "../models/resolve";
import { mergeStreamText, StreamText } from "../lib/streamText";
import {
  defaultToolTitle,
  isGenericToolWord,
  isReadCall,
  isWriteCall,
  mergeToolPreview,
  toolBlockTitle,
  type ToolPreview,
} from "./toolTitles";
import type { TurnUsage } from "./usage";
import { branchOriginLabel, type BranchOrigin } from "./branchOrigin";
import { str } from "../harness/pick";

export interface TaskItem {
  id: string;
  text: string;
  status: "pending" | "in_progress" | "completed" | "cancelled";
}

export interface AgentStep {
  id: string;
  kind: string;
  text: string;
  toolKind?: string;
  status?: string;
  detail?: string;
  preview?: ToolPreview;
}

export interface TranscriptBlock {
  id: string;
  role: "user" | "assistant" | "reasoning" | "tool" | "approval" | "system" | "plan" | "tasks" | "image" | "handoff";
  text: string;
  streaming?: boolean;
  startedAt?: number;
  sentAt?: number;
  durationMs?: number;
  draft?: boolean;
  attachments?: Attachment[];
  turnModel?: { harness: string; id: string; name: string; settings?: Record<string, string> };
  turnUsage?: TurnUsage;
  turnMetrics?: Record<string, number>;
  providerTurnId?: string;
  providerMessageId?: string;
  providerForkPoint?: string;
  externalTurnId?: string;
  statusKey?: string;
  notice?: string;
  interjection?: { customType?: string; severity?: string };
  image?: { path: string; name?: string; mimeType?: string; size?: number; alt?: string };
  plan?: { key?: string; status: "streaming" | "ready" | "building" | "built"; originalText?: string; edited?: boolean };
  taskList?: { key?: string; providerSessionId?: string; explanation?: string; items: TaskItem[] };
  tool?: {
    callId?: string;
    title?: string;
    kind?: string;
    status?: string;
    detail?: string;
    detailOmitted?: boolean;
    preview?: ToolPreview;
    paths?: string[];
    background?: boolean;
  };
  approval?: { requestId: string; decided?: string; scope?: string; sessionScopeHint?: string; serverScope?: { serverName: string; hint?: string } };
  agentRun?: { name: string; model?: string; agentType?: string; steps: AgentStep[] };
  internal?: boolean;
  orvex?: boolean;
  branchOrigin?: { sessionId?: string; status?: string; fork?: unknown; [k: string]: unknown };
  orchestration?: { status?: string; error?: string; [k: string]: unknown };
  [key: string]: unknown;
}

export interface QueuedMessage {
  id: string;
  text: string;
  attachments?: Attachment[];
  /** The transcript block that already shows the message. */
  blockId?: string;
  intent?: string;
  noteCard?: unknown;
  handoffCard?: unknown;
  /** The last delivery error. */
  error?: string;
  orvoSessionCompletion?: unknown;
  [key: string]: unknown;
}

export interface ChatState {
  id: string;
  harness: string;
  cwd: string;
  model?: string;
  modelSettings?: Record<string, string>;
  blocks: TranscriptBlock[];
  busy?: boolean;
  turnReady?: boolean;
  liveTurnUsage?: TurnUsage;
  pendingQuestion?: { requestId: string; questions: unknown; title?: string; autoResolveAt?: number };
  pendingForm?: { requestId: string; serverName?: string; message?: string; fields?: unknown };
  context?: { used: number; window?: number; measuredAtUserBlockId?: string; stale?: boolean };
  backgroundTasks?: unknown[];
  usageLimit?: { resetsAt?: number; resumeAtReset?: boolean };
  queuedMessages?: QueuedMessage[];
  queueStatus?: "active" | "paused" | "held" | "steering" | "resuming";
  queueHoldReason?: string;
  editingQueuedMessageId?: string;
  /** The queued message being sent into the running turn. */
  sendingQueuedMessageId?: string;
  /** The model of the running turn. */
  activeTurnModel?: TranscriptBlock["turnModel"];
  worktreePreparing?: boolean;
  pendingSwitch?: unknown;
  providerSessionId?: string;
  remoteControlStatus?: string;
  remoteControlUrl?: string;
  remoteControlMessage?: string;
  externalTurnId?: string;
  worktreeRemoved?: boolean;
  [key: string]: unknown;
}

let uuid: () => string = () =>
  typeof crypto !== "undefined" && crypto.randomUUID ? crypto.randomUUID() : Math.random().toString(36).slice(2);
let clock: () => number = () => Date.now();

export function setReducerClockForTests(now: () => number, ids?: () => string): void {
  clock = now;
  if (ids) uuid = ids;
}

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

const isPlainSystem = (b: TranscriptBlock) => b.role === "system" && !b.interjection;
const onlyPunctuation = (t: string) => !/[^\s\p{P}\p{S}]/u.test(t);

function lastContentIndex(blocks: TranscriptBlock[]): number {
  let i = blocks.length - 1;
  while (i >= 0 && isPlainSystem(blocks[i])) i--;
  return i;
}

// Closes the open assistant or reasoning stream before a block is appended;
// copies the list once.
function closedCopy(blocks: TranscriptBlock[]): TranscriptBlock[] {
  const i = lastContentIndex(blocks);
  const b = i >= 0 ? blocks[i] : undefined;
  if (!b || !b.streaming || (b.role !== "assistant" && b.role !== "reasoning")) return blocks.slice();
  if (b.role === "assistant" && onlyPunctuation(b.text)) return [...blocks.slice(0, i), ...blocks.slice(i + 1)];
  const next = blocks.slice();
  next[i] = { ...b, streaming: false };
  return next;
}

function appendBlock(state: ChatState, block: TranscriptBlock): ChatState {
  const blocks = isPlainSystem(block) ? state.blocks.slice() : closedCopy(state.blocks);
  blocks.push(block);
  return { ...state, blocks };
}

function appendText(state: ChatState, role: "assistant" | "reasoning", chunks: string[]): ChatState {
  if (role === "reasoning" && chunks.every((c) => !c)) return state;
  const i = lastContentIndex(state.blocks);
  const last = i >= 0 ? state.blocks[i] : undefined;
  if (last && last.role === role && last.streaming) {
    const acc = new StreamText(last.text);
    let text = last.text;
    for (const c of chunks) text = acc.add(c);
    if (text === last.text) return state;
    const blocks = state.blocks.slice();
    blocks[i] = { ...last, text };
    return { ...state, blocks };
  }
  const acc = new StreamText("");
  let text = "";
  for (const c of chunks) text = acc.add(c);
  if (!text && role === "assistant" && chunks.every((c) => !c)) return state;
  return appendBlock(state, { id: uuid(), role, text, streaming: true });
}

function endStream(state: ChatState, role: "assistant" | "reasoning"): ChatState {
  let changed = false;
  const blocks: TranscriptBlock[] = [];
  for (const b of state.blocks) {
    if (b.role === role && b.streaming) {
      changed = true;
      if (role === "assistant" && onlyPunctuation(b.text)) continue;
      blocks.push({ ...b, streaming: false });
    } else blocks.push(b);
  }
  return changed ? { ...state, blocks } : state;
}

// ---------------------------------------------------------------------------
// Tool blocks

const BARE_ID = /^(?:(?:call[-_]?|tool[-_])[A-Za-z0-9_-]*|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$/i;

export function isBareCallId(text: string): boolean {
  return BARE_ID.test(text.trim());
}

function normaliseTitle(t: unknown): string {
  let s = str(t).replace(/→/g, "").replace(/`/g, "");
  const dot = s.indexOf(" ·");
  if (dot >= 0) s = s.slice(0, dot);
  s = s.replace(/\s*\([^()]*\)\s*$/, "");
  return s.trim().toLowerCase();
}

const DETAIL_LIMIT = 8000;

export function clipDetail(detail: unknown): string | undefined {
  if (typeof detail !== "string") return undefined;
  const t = detail.trim();
  return t.length > DETAIL_LIMIT ? t.slice(0, DETAIL_LIMIT) + "\n…" : t;
}

function chooseTitle(candidates: unknown[], kind: string | undefined): string {
  const list = candidates.map((c) => str(c).trim()).filter((c) => c && !isBareCallId(c));
  const oneLine = (t: string) => !/[\r\n]/.test(t) && t.length <= 240;
  const good = list.filter((t) => !isGenericToolWord(t) && oneLine(t));
  if (good.length) return good.reduce((a, b) => (b.length > a.length ? b : a));
  const nonGeneric = list.find((t) => !isGenericToolWord(t));
  if (nonGeneric) return nonGeneric;
  const lines = list.filter(oneLine);
  if (lines.length) return lines.reduce((a, b) => (b.length > a.length ? b : a));
  return list[0] ?? defaultToolTitle(kind);
}

function eventPreview(ev: HarnessEvent, kind: string | undefined, title: string): ToolPreview | undefined {
  const p = ev.preview as ToolPreview | undefined;
  if (p && typeof p === "object") {
    if (p.contentOnly || p.additions || p.deletions) return p;
    const { lines: _lines, ...rest } = p;
    return rest;
  }
  if (isReadCall(kind, title)) return { kind: "read", title };
  if (isWriteCall(kind, title)) return { kind: "write", title };
  return undefined;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function findToolIndex(blocks: TranscriptBlock[], callId: string | undefined, title: string): number {
  if (callId) {
    for (let i = blocks.length - 1; i >= 0; i--) if (blocks[i].tool?.callId === callId && blocks[i].role === "tool") return i;
    return -1;
  }
  const norm = normaliseTitle(title);
  if (!norm) return -1;
  return blocks.findIndex(
    (b) => b.role === "tool" && b.approval && !b.tool?.callId && (normaliseTitle(b.text) === norm || normaliseTitle(b.tool?.title) === norm),
  );
}

function applyTool(state: ChatState, ev: HarnessEvent): ChatState {
  const callId = str(ev.callId) || undefined;
  const rawTitle = str(ev.title);
  const index = findToolIndex(state.blocks, callId, rawTitle);
  const old = index >= 0 ? state.blocks[index] : undefined;
  const kind = str(ev.kind) || old?.tool?.kind || undefined;
  const status = str(ev.status) || old?.tool?.status || undefined;
  const detailIn = clipDetail(ev.detail);
  const detail = detailIn ?? old?.tool?.detail;
  const paths = Array.isArray(ev.paths) ? (ev.paths as string[]) : old?.tool?.paths;
  const title = chooseTitle([ev.title, old?.tool?.title, old?.text], kind);
  const preview = mergeToolPreview(eventPreview(ev, kind, title), old?.tool?.preview);
  // An update that names nothing new keeps the display title already worked out.
  const unchangedTitle = !!old && title === old.tool?.title && kind === old.tool?.kind && preview === old.tool?.preview;
  const text = unchangedTitle ? old!.text : toolBlockTitle(kind, title, preview, state.cwd);
  const final = status === "completed" || status === "failed";
  const streaming = ev.type === "tool.started" ? true : !final;
  const agentModel = str(ev.agentModel) || undefined;
  if (!old) {
    const block: TranscriptBlock = {
      id: uuid(),
      role: "tool",
      text,
      streaming,
      tool: { callId, title, kind, status, detail, preview, paths, background: ev.background === true ? true : undefined },
    };
    pruneUndefined(block.tool!);
    if (agentModel) block.agentRun = { name: title, model: agentModel, steps: [] };
    return appendBlock(state, block);
  }
  const run = old.agentRun
    ? { ...old.agentRun, model: agentModel ?? old.agentRun.model, name: old.agentRun.steps.length ? old.agentRun.name : title }
    : agentModel
      ? { name: title, model: agentModel, steps: [] }
      : undefined;
  const tool = {
    ...old.tool,
    callId: old.tool?.callId ?? callId,
    title,
    kind,
    status,
    detail,
    preview,
    paths,
    detailOmitted: detailIn === undefined ? old.tool?.detailOmitted : undefined,
    background: old.tool?.background,
  };
  pruneUndefined(tool);
  if (
    old.text === text && !!old.streaming === streaming && same(old.tool, tool) && same(old.agentRun, run)
  ) return state;
  const next: TranscriptBlock = { ...old, text, streaming, tool };
  if (run) next.agentRun = run;
  const blocks = state.blocks.slice();
  blocks[index] = next;
  return { ...state, blocks };
}

function pruneUndefined(o: Record<string, unknown>): void {
  for (const k of Object.keys(o)) if (o[k] === undefined) delete o[k];
}

function applyAgentStep(state: ChatState, ev: HarnessEvent): ChatState {
  const callId = str(ev.callId);
  const index = state.blocks.findIndex((b) => b.role === "tool" && b.tool?.callId === callId);
  if (!callId || index < 0) return state;
  const block = state.blocks[index];
  const kind = str(ev.kind) || "message";
  let text = str(ev.text).trim();
  if (text.length > 2000) text = text.slice(0, 2000) + "…";
  if (!text && kind !== "tool") return state;
  const run = block.agentRun ?? { name: "", steps: [] };
  const steps = run.steps.slice();
  const stepId = str(ev.stepId) || uuid();
  const at = steps.findIndex((s) => s.id === stepId);
  const incoming: AgentStep = { id: stepId, kind, text };
  if (ev.toolKind !== undefined) incoming.toolKind = str(ev.toolKind);
  if (ev.status !== undefined) incoming.status = str(ev.status);
  if (ev.detail !== undefined) incoming.detail = clipDetail(ev.detail);
  if (ev.preview) incoming.preview = ev.preview as ToolPreview;
  if (at >= 0) {
    const old = steps[at];
    const merged: AgentStep = { ...old, ...incoming, text: text || old.text };
    if (incoming.preview || old.preview) merged.preview = mergeToolPreview(incoming.preview, old.preview);
    pruneUndefined(merged as unknown as Record<string, unknown>);
    steps[at] = merged;
  } else {
    pruneUndefined(incoming as unknown as Record<string, unknown>);
    steps.push(incoming);
    if (steps.length > 300) steps.splice(0, steps.length - 300);
  }
  const name = str(ev.agentName) || run.name || block.tool?.title || block.text || "Subagent";
  const nextRun: NonNullable<TranscriptBlock["agentRun"]> = { ...run, name, steps };
  if (ev.agentType !== undefined) nextRun.agentType = str(ev.agentType);
  if (same(nextRun, block.agentRun)) return state;
  const blocks = state.blocks.slice();
  blocks[index] = { ...block, agentRun: nextRun };
  return { ...state, blocks };
}

// ---------------------------------------------------------------------------
// Approvals

function applyApprovalRequested(state: ChatState, ev: HarnessEvent): ChatState {
  const requestId = str(ev.requestId);
  const callId = str(ev.callId) || undefined;
  const title = str(ev.title);
  const approval: NonNullable<TranscriptBlock["approval"]> = { requestId };
  const hint = (ev.sessionScope as { hint?: string } | undefined)?.hint;
  if (hint) approval.sessionScopeHint = hint;
  if (ev.serverScope) approval.serverScope = ev.serverScope as { serverName: string; hint?: string };
  let index = callId ? state.blocks.findIndex((b) => b.role === "tool" && b.tool?.callId === callId) : -1;
  if (index < 0) {
    const candidates: number[] = [];
    for (let i = state.blocks.length - 1; i >= 0; i--) {
      const b = state.blocks[i];
      if (b.role === "tool" && !b.approval) candidates.push(i);
    }
    const norm = normaliseTitle(title);
    index = candidates.find((i) => norm && normaliseTitle(state.blocks[i].tool?.title ?? state.blocks[i].text) === norm) ?? -1;
    if (index < 0 && candidates.length === 1 && !callId) index = candidates[0];
  }
  const kind = str(ev.kind) || undefined;
  if (index >= 0) {
    const b = state.blocks[index];
    const tool = { ...b.tool };
    if (title) tool.title = title;
    if (kind) tool.kind = kind;
    if (ev.preview) tool.preview = mergeToolPreview(ev.preview as ToolPreview, tool.preview);
    const blocks = state.blocks.slice();
    blocks[index] = { ...b, text: title ? toolBlockTitle(tool.kind, title, tool.preview, state.cwd) : b.text, tool, approval };
    return { ...state, blocks };
  }
  const tool: NonNullable<TranscriptBlock["tool"]> = { title: title || defaultToolTitle(kind), kind, status: "pending" };
  if (callId) tool.callId = callId;
  if (ev.preview) tool.preview = ev.preview as ToolPreview;
  pruneUndefined(tool);
  return appendBlock(state, { id: uuid(), role: "tool", text: toolBlockTitle(kind, tool.title!, tool.preview, state.cwd), streaming: true, tool, approval });
}

function applyApprovalResolved(state: ChatState, ev: HarnessEvent): ChatState {
  const requestId = str(ev.requestId);
  let changed = false;
  const blocks = state.blocks.map((b) => {
    if (b.approval?.requestId !== requestId) return b;
    const approval = { ...b.approval, decided: str(ev.decision) };
    if (ev.scope) approval.scope = str(ev.scope);
    if (same(approval, b.approval)) return b;
    changed = true;
    return { ...b, approval };
  });
  return changed ? { ...state, blocks } : state;
}

const FINAL_TOOL = new Set(["completed", "success", "failed", "error", "cancelled", "canceled"]);

function cancelPendingApprovals(blocks: TranscriptBlock[]): TranscriptBlock[] {
  let changed = false;
  const out: TranscriptBlock[] = [];
  for (const b of blocks) {
    if (!b.approval || b.approval.decided) {
      out.push(b);
      continue;
    }
    changed = true;
    if (b.role === "approval") continue;
    const tool = b.tool && !FINAL_TOOL.has(str(b.tool.status)) ? { ...b.tool, status: "cancelled" } : b.tool;
    out.push({ ...b, streaming: false, approval: { ...b.approval, decided: "cancelled" }, tool });
  }
  return changed ? out : blocks;
}

// ---------------------------------------------------------------------------
// Tasks and plans

const TASK_MARK: Record<string, string> = { completed: "[x]", in_progress: "[~]", cancelled: "[-]", pending: "[ ]" };

function taskText(items: TaskItem[]): string {
  return items.map((i) => `${TASK_MARK[i.status] ?? "[ ]"} ${i.text}`).join("\n");
}

function lastUserIndex(blocks: TranscriptBlock[]): number {
  for (let i = blocks.length - 1; i >= 0; i--) if (blocks[i].role === "user") return i;
  return -1;
}

function normaliseTaskStatus(s: unknown): TaskItem["status"] {
  const v = str(s).toLowerCase().replace(/[\s_-]/g, "");
  if (["completed", "complete", "done"].includes(v)) return "completed";
  if (["inprogress", "active", "running"].includes(v)) return "in_progress";
  if (["cancelled", "canceled", "skipped"].includes(v)) return "cancelled";
  return "pending";
}

function applyTasks(state: ChatState, ev: HarnessEvent): ChatState {
  const key = str(ev.key) || undefined;
  const provider = str(ev.providerSessionId) || undefined;
  const incoming: TaskItem[] = (Array.isArray(ev.items) ? ev.items : []).map((raw, i) => {
    const r = (raw ?? {}) as Record<string, unknown>;
    return { id: str(r.id) || `task-${i + 1}`, text: str(r.text), status: normaliseTaskStatus(r.status) };
  });
  const lastUser = lastUserIndex(state.blocks);
  let index = -1;
  for (let i = state.blocks.length - 1; i >= 0; i--) {
    const b = state.blocks[i];
    if (b.role !== "tasks") continue;
    if (key) {
      if (b.taskList?.key === key && (!provider || b.taskList?.providerSessionId === provider)) {
        index = i;
        break;
      }
    } else if (i > lastUser) {
      index = i;
      break;
    }
  }
  const old = index >= 0 ? state.blocks[index] : undefined;
  const oldItems = old?.taskList?.items ?? [];
  let items: TaskItem[];
  if (ev.merge && old) {
    items = oldItems.slice();
    for (const it of incoming) {
      const at = items.findIndex((o) => (it.id && o.id === it.id) || o.text === it.text);
      if (at >= 0) items[at] = { ...items[at], status: it.status };
      else items.push(it);
    }
  } else {
    items = incoming.map((it) => {
      const known = oldItems.find((o) => o.id === it.id);
      return known && !ev.authoritative ? { ...it, text: known.text } : it;
    });
  }
  if (!items.length) {
    if (!old) return state;
    return { ...state, blocks: state.blocks.filter((_, i) => i !== index) };
  }
  const taskList: NonNullable<TranscriptBlock["taskList"]> = { items };
  if (key) taskList.key = key;
  if (provider ?? old?.taskList?.providerSessionId) taskList.providerSessionId = provider ?? old?.taskList?.providerSessionId;
  const explanation = str(ev.explanation) || old?.taskList?.explanation;
  if (explanation) taskList.explanation = explanation;
  const text = taskText(items);
  if (old) {
    if (old.text === text && same(old.taskList, taskList)) return state;
    const blocks = state.blocks.slice();
    blocks[index] = { ...old, text, taskList };
    return { ...state, blocks };
  }
  return appendBlock(state, { id: uuid(), role: "tasks", text, taskList });
}

function applyPlan(state: ChatState, ev: HarnessEvent): ChatState {
  const key = str(ev.key) || undefined;
  const lastUser = lastUserIndex(state.blocks);
  let index = -1;
  for (let i = state.blocks.length - 1; i >= 0; i--) {
    const b = state.blocks[i];
    if (b.role !== "plan") continue;
    if (key && b.plan?.key === key) {
      index = i;
      break;
    }
    if (i > lastUser && (!key ? true : !b.plan?.key)) {
      index = i;
      break;
    }
  }
  const streaming = ev.streaming === true;
  const incoming = str(ev.text);
  const old = index >= 0 ? state.blocks[index] : undefined;
  if (!old) {
    if (!incoming) return state;
    const plan: NonNullable<TranscriptBlock["plan"]> = { status: streaming ? "streaming" : "ready" };
    if (key) plan.key = key;
    if (!streaming) {
      plan.originalText = incoming;
      plan.edited = false;
    }
    return appendBlock(state, { id: uuid(), role: "plan", text: incoming, streaming, plan });
  }
  const text = ev.append ? mergeStreamText(old.text, incoming) : incoming || old.text;
  const plan: NonNullable<TranscriptBlock["plan"]> = { ...old.plan, status: streaming ? "streaming" : "ready" };
  if (key) plan.key = key;
  if (!streaming) {
    plan.originalText = text;
    plan.edited = false;
  }
  if (old.text === text && !!old.streaming === streaming && same(old.plan, plan)) return state;
  const blocks = state.blocks.slice();
  blocks[index] = { ...old, text, streaming, plan };
  return { ...state, blocks };
}

// ---------------------------------------------------------------------------
// Status, usage, context

function applyStatus(state: ChatState, ev: HarnessEvent): ChatState {
  const text = str(ev.text);
  const key = str(ev.key) || undefined;
  if (!key) {
    if (!text.trim()) return state;
    for (let i = state.blocks.length - 1; i >= 0; i--) {
      const b = state.blocks[i];
      if (b.role === "reasoning") continue;
      if (b.role === "system" && b.text.trim() === text.trim()) return state;
      break;
    }
    return appendBlock(state, { id: uuid(), role: "system", text });
  }
  let from = -1;
  for (let i = state.blocks.length - 1; i >= 0; i--) {
    const b = state.blocks[i];
    if (b.role === "user" && !(b.sentAt !== undefined && b.startedAt === undefined)) {
      from = i;
      break;
    }
  }
  const index = state.blocks.findIndex((b, i) => i > from && b.statusKey === key);
  if (index >= 0) {
    const old = state.blocks[index];
    if (!text) return { ...state, blocks: state.blocks.filter((_, i) => i !== index) };
    if (old.text === text) return state;
    const blocks = state.blocks.slice();
    blocks[index] = { ...old, text };
    return { ...state, blocks };
  }
  if (!text) return state;
  return appendBlock(state, { id: uuid(), role: "system", text, statusKey: key });
}

function turnUserIndex(blocks: TranscriptBlock[]): number {
  const isQueued = (b: TranscriptBlock) => b.sentAt !== undefined && b.startedAt === undefined;
  for (let i = blocks.length - 1; i >= 0; i--) {
    const b = blocks[i];
    if (b.role === "user" && b.startedAt !== undefined && !isQueued(b) && b.durationMs === undefined) return i;
  }
  for (let i = blocks.length - 1; i >= 0; i--) {
    const b = blocks[i];
    if (b.role === "user" && b.startedAt !== undefined && !isQueued(b)) return i;
  }
  for (let i = blocks.length - 1; i >= 0; i--) if (blocks[i].role === "user" && !isQueued(blocks[i])) return i;
  return -1;
}

function setOnBlock(state: ChatState, index: number, patch: Partial<TranscriptBlock>): ChatState {
  if (index < 0) return state;
  const b = state.blocks[index];
  if (Object.entries(patch).every(([k, v]) => same(b[k], v))) return state;
  const blocks = state.blocks.slice();
  blocks[index] = { ...b, ...patch };
  return { ...state, blocks };
}

const USAGE_LIMIT_RE =
  /\b(usage|spending|monthly|weekly|daily)\s+limit\s+(reached|exceeded)|\b(quota|credits?)\s+(exceeded|exhausted|depleted)|insufficient[\s_](quota|credits)|hit\s+your\s+(usage\s+)?limit|credit balance is too low/i;

export function looksLikeUsageLimit(message: string): boolean {
  return USAGE_LIMIT_RE.test(message);
}

const HOLD_REASON = "The provider reached its usage limit. Review the notice, then resume the queue.";

// ---------------------------------------------------------------------------
// External turns

function externalTurnIndexes(state: ChatState, turnId: string): number[] {
  const out: number[] = [];
  state.blocks.forEach((b, i) => {
    if (b.externalTurnId === turnId) out.push(i);
  });
  return out;
}

function applyExternalBatch(state: ChatState, turnId: string, events: HarnessEvent[]): ChatState {
  if (state.externalTurnId !== turnId) return state;
  const indexes = externalTurnIndexes(state, turnId);
  if (!indexes.length) return state;
  const first = indexes[0];
  const inner: ChatState = {
    ...state,
    blocks: indexes.map((i) => state.blocks[i]),
    context: state.context,
    pendingQuestion: state.pendingQuestion,
    pendingForm: state.pendingForm,
  };
  let result = inner;
  for (const e of events) {
    const ev = e.event as HarnessEvent | undefined;
    if (!ev || typeof ev.type !== "string" || ev.type.startsWith("externalTurn.")) continue;
    result = applyHarnessEvent(result, ev);
  }
  if (result === inner) return state;
  const tagged = result.blocks.map((b) => (b.externalTurnId === turnId ? b : { ...b, externalTurnId: turnId }));
  const rest = state.blocks.filter((b) => b.externalTurnId !== turnId);
  const before = state.blocks.slice(0, first).filter((b) => b.externalTurnId !== turnId);
  const after = rest.slice(before.length);
  return {
    ...state,
    blocks: [...before, ...tagged, ...after],
    context: result.context,
    pendingQuestion: result.pendingQuestion,
    pendingForm: result.pendingForm,
  };
}

// ---------------------------------------------------------------------------
// The reducer

export function applyHarnessEvent(state: ChatState, ev: HarnessEvent): ChatState {
  switch (ev.type) {
    case "message.delta":
      return appendText(state, "assistant", [str(ev.text)]);
    case "reasoning.delta":
      return appendText(state, "reasoning", [str(ev.text)]);
    case "message.completed":
      return endStream(state, "assistant");
    case "reasoning.completed":
      return endStream(state, "reasoning");
    case "image.generated": {
      const path = str(ev.path);
      if (!path) return state;
      const image: NonNullable<TranscriptBlock["image"]> = { path };
      if (ev.name) image.name = str(ev.name);
      if (ev.mimeType) image.mimeType = str(ev.mimeType);
      if (num(ev.size) !== undefined) image.size = num(ev.size);
      if (ev.alt) image.alt = str(ev.alt);
      return appendBlock(state, { id: uuid(), role: "image", text: image.name ?? "", image });
    }
    case "tool.started":
    case "tool.updated":
      return applyTool(state, ev);
    case "agent.step":
      return applyAgentStep(state, ev);
    case "approval.requested":
      return applyApprovalRequested(state, ev);
    case "approval.resolved":
      return applyApprovalResolved(state, ev);
    case "question.asked": {
      const pendingQuestion: NonNullable<ChatState["pendingQuestion"]> = { requestId: str(ev.requestId), questions: ev.questions };
      if (ev.title) pendingQuestion.title = str(ev.title);
      if (num(ev.autoResolveAt) !== undefined) pendingQuestion.autoResolveAt = num(ev.autoResolveAt);
      if (same(state.pendingQuestion, pendingQuestion)) return state;
      return { ...state, pendingQuestion };
    }
    case "question.updated": {
      const q = state.pendingQuestion;
      if (!q || q.requestId !== str(ev.requestId)) return state;
      const at = num(ev.autoResolveAt);
      if (q.autoResolveAt === at) return state;
      const next = { ...q };
      if (at === undefined) delete next.autoResolveAt;
      else next.autoResolveAt = at;
      return { ...state, pendingQuestion: next };
    }
    case "question.resolved": {
      if (state.pendingQuestion?.requestId !== str(ev.requestId)) return state;
      const { pendingQuestion: _q, ...rest } = state;
      return rest as ChatState;
    }
    case "form.requested":
      return {
        ...state,
        pendingForm: { requestId: str(ev.requestId), serverName: str(ev.serverName), message: str(ev.message), fields: ev.fields },
      };
    case "form.resolved": {
      if (state.pendingForm?.requestId !== str(ev.requestId)) return state;
      const { pendingForm: _f, ...rest } = state;
      return rest as ChatState;
    }
    case "context": {
      const old = state.context;
      const users = state.blocks.filter((b) => b.role === "user" && !b.draft);
      const context: NonNullable<ChatState["context"]> = {
        ...old,
        used: num(ev.used) ?? old?.used ?? 0,
        measuredAtUserBlockId: users[users.length - 1]?.id,
        stale: false,
      };
      const w = num(ev.window);
      if (w !== undefined) context.window = w;
      if (context.measuredAtUserBlockId === undefined) delete context.measuredAtUserBlockId;
      if (same(old, context)) return state;
      return { ...state, context };
    }
    case "context.stale":
      if (!state.context || state.context.stale) return state;
      return { ...state, context: { ...state.context, stale: true } };
    case "usage": {
      const turn = ev.turn as TurnUsage | undefined;
      if (!turn || typeof turn !== "object") return state;
      const index = turnUserIndex(state.blocks);
      const withBlock = setOnBlock(state, index, { turnUsage: turn });
      if (withBlock === state && same(state.liveTurnUsage, turn)) return state;
      return { ...withBlock, liveTurnUsage: turn };
    }
    case "turn.metrics": {
      const index = lastUserIndex(state.blocks);
      if (index < 0) return state;
      const metrics: Record<string, number> = { ...(state.blocks[index].turnMetrics ?? {}) };
      for (const k of ["inputTokens", "outputTokens", "cacheReadTokens", "cacheWriteTokens", "cacheHitPercent"]) {
        const v = num(ev[k]);
        if (v !== undefined) metrics[k] = v;
      }
      return setOnBlock(state, index, { turnMetrics: metrics });
    }
    case "tasks.updated":
      return applyTasks(state, ev);
    case "background.updated": {
      const tasks = Array.isArray(ev.tasks) ? ev.tasks : [];
      if (!tasks.length) {
        if (state.backgroundTasks === undefined) return state;
        const { backgroundTasks: _b, ...rest } = state;
        return rest as ChatState;
      }
      if (same(state.backgroundTasks, tasks)) return state;
      return { ...state, backgroundTasks: tasks };
    }
    case "plan":
      return applyPlan(state, ev);
    case "session.error": {
      const message = str(ev.message);
      let next: ChatState = state;
      if (!state.usageLimit && looksLikeUsageLimit(message)) {
        next = { ...next, usageLimit: {} };
        if (next.queuedMessages?.length) next.queueStatus = "paused";
      }
      next = failTurn(next);
      return appendBlock(next, { id: uuid(), role: "system", text: message, notice: "error" });
    }
    case "session.providerBound": {
      const id = str(ev.providerSessionId);
      let changed = state.providerSessionId !== id;
      const blocks = state.blocks.map((b) => {
        if (!b.branchOrigin || b.branchOrigin.sessionId !== state.id || b.branchOrigin.status === "done") return b;
        changed = true;
        const { fork: _fork, ...origin } = b.branchOrigin;
        const done: Record<string, unknown> = { ...origin, status: "done" };
        // The notice reads again as the fork now stands (an unconfirmed one says it was confirmed after all).
        const text = typeof done.sourceTitle === "string" && typeof done.harness === "string" ? branchOriginLabel(done as unknown as BranchOrigin) : b.text;
        return { ...b, text, branchOrigin: done };
      });
      if (!changed) return state;
      return { ...state, providerSessionId: id, blocks };
    }
    case "remoteControl.changed": {
      const next: ChatState = { ...state, remoteControlStatus: str(ev.status) };
      if (ev.url) next.remoteControlUrl = str(ev.url);
      else delete next.remoteControlUrl;
      if (ev.message) next.remoteControlMessage = str(ev.message);
      else delete next.remoteControlMessage;
      if (
        next.remoteControlStatus === state.remoteControlStatus &&
        next.remoteControlUrl === state.remoteControlUrl &&
        next.remoteControlMessage === state.remoteControlMessage
      ) return state;
      return next;
    }
    case "turn.forkPoint":
      return setOnBlock(state, lastUserIndex(state.blocks), { providerForkPoint: str(ev.providerForkPoint) });
    case "turn.model": {
      let index = -1;
      for (let i = state.blocks.length - 1; i >= 0; i--) {
        if (state.blocks[i].role === "user" && !state.blocks[i].draft) {
          index = i;
          break;
        }
      }
      if (state.externalTurnId) {
        const ext = externalTurnIndexes(state, state.externalTurnId);
        if (ext.length) index = ext[0];
      }
      const turnModel = ev.turnModel as TranscriptBlock["turnModel"];
      const next = setOnBlock(state, index, { turnModel });
      // The model the tool says handles the running turn, which the views name while it runs.
      const running = (state.busy || !!state.externalTurnId) && !!turnModel?.id;
      return running && !same(state.activeTurnModel, turnModel) ? { ...next, activeTurnModel: turnModel } : next;
    }
    case "turn.started": {
      let index = -1;
      for (let i = state.blocks.length - 1; i >= 0; i--) {
        const b = state.blocks[i];
        if (b.role === "user" && !(b.sentAt !== undefined && b.startedAt === undefined)) {
          index = i;
          break;
        }
      }
      return setOnBlock(state, index, { providerTurnId: str(ev.providerTurnId) });
    }
    case "turn.ready":
      if (!state.busy || state.turnReady) return state;
      return { ...state, turnReady: true };
    case "session.configChanged": {
      const next: ChatState = { ...state };
      if (typeof ev.model === "string") next.model = ev.model;
      if (ev.modelSettings && typeof ev.modelSettings === "object") {
        next.modelSettings = { ...(state.modelSettings ?? {}), ...(ev.modelSettings as Record<string, string>) };
      }
      if (next.model === state.model && same(next.modelSettings, state.modelSettings)) return state;
      return next;
    }
    case "status":
      return applyStatus(state, ev);
    case "usage.limited": {
      const resetsAt = num(ev.resetsAt);
      const usageLimit = resetsAt !== undefined ? { resetsAt } : {};
      const next: ChatState = { ...state, usageLimit };
      if (next.queuedMessages?.length && !["paused", "steering", "resuming"].includes(str(next.queueStatus))) {
        next.queueStatus = "held";
        next.queueHoldReason = state.queueHoldReason ?? HOLD_REASON;
      }
      return same(next, state) ? state : next;
    }
    case "interjection": {
      const text = str(ev.text);
      if (!text) return state;
      const interjection: NonNullable<TranscriptBlock["interjection"]> = {};
      if (ev.customType) interjection.customType = str(ev.customType);
      if (ev.severity) interjection.severity = str(ev.severity);
      return appendBlock(state, { id: uuid(), role: "system", text, interjection });
    }
    case "externalTurn.started": {
      const turnId = str(ev.turnId);
      if (!turnId || state.externalTurnId || state.blocks.some((b) => b.externalTurnId === turnId)) return state;
      const text = str(ev.text);
      const block: TranscriptBlock = {
        id: uuid(),
        role: text ? "user" : "system",
        text: text || str(ev.notice) || "Claude is answering a message sent from another device.",
        externalTurnId: turnId,
        startedAt: clock(),
      };
      if (ev.nativeId) block.providerMessageId = str(ev.nativeId);
      return { ...appendBlock(state, block), externalTurnId: turnId };
    }
    case "externalTurn.user": {
      const turnId = str(ev.turnId);
      if (state.externalTurnId !== turnId) return state;
      const [first] = externalTurnIndexes(state, turnId);
      if (first === undefined) return state;
      const patch: Partial<TranscriptBlock> = { role: "user", text: str(ev.text) };
      if (ev.nativeId) patch.providerMessageId = str(ev.nativeId);
      return setOnBlock(state, first, patch);
    }
    case "externalTurn.event":
      return applyExternalBatch(state, str(ev.turnId), [ev]);
    case "externalTurn.finished": {
      const turnId = str(ev.turnId);
      if (!state.externalTurnId || (turnId && turnId !== state.externalTurnId)) return state;
      const id = state.externalTurnId;
      let firstSeen = false;
      const blocks = state.blocks.map((b) => {
        if (b.externalTurnId !== id) return b;
        const next = { ...b, streaming: false };
        if (!firstSeen) {
          firstSeen = true;
          if (next.durationMs === undefined && next.startedAt !== undefined) next.durationMs = Math.max(0, clock() - next.startedAt);
        }
        return next;
      });
      const { externalTurnId: _e, ...rest } = state;
      const done = { ...(rest as ChatState), blocks };
      if (!state.busy) delete done.activeTurnModel;
      return done;
    }
    default:
      return state;
  }
}

export function applyHarnessEvents(state: ChatState, events: HarnessEvent[]): ChatState {
  let s = state;
  let i = 0;
  while (i < events.length) {
    const ev = events[i];
    if (ev.type === "message.delta" || ev.type === "reasoning.delta") {
      const chunks: string[] = [];
      let j = i;
      while (j < events.length && events[j].type === ev.type) chunks.push(str(events[j++].text));
      s = appendText(s, ev.type === "message.delta" ? "assistant" : "reasoning", chunks);
      i = j;
      continue;
    }
    if (ev.type === "externalTurn.event") {
      const turnId = str(ev.turnId);
      let j = i;
      while (j < events.length && events[j].type === "externalTurn.event" && str(events[j].turnId) === turnId) j++;
      s = applyExternalBatch(s, turnId, events.slice(i, j));
      i = j;
      continue;
    }
    s = applyHarnessEvent(s, ev);
    i++;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Turn operations

export interface MessageOptions {
  [key: string]: unknown;
}

function turnModelOf(state: ChatState): TranscriptBlock["turnModel"] {
  const id = state.model ?? "";
  const tm: NonNullable<TranscriptBlock["turnModel"]> = { harness: state.harness, id, name: catalogueModelName(state.harness, id) };
  if (state.modelSettings && Object.keys(state.modelSettings).length) tm.settings = state.modelSettings;
  return tm;
}

const OPTION_KEYS = ["secondOpinion", "noteCard", "ciContext", "intent", "appRequestId", "orvoSessionCompletion", "internal", "orvex"];

function userBlock(state: ChatState, text: string, attachments: Attachment[] | undefined, options: MessageOptions | undefined): TranscriptBlock {
  const block: TranscriptBlock = { id: uuid(), role: "user", text, turnModel: turnModelOf(state) };
  if (attachments?.length) block.attachments = attachments;
  for (const k of OPTION_KEYS) if (options && options[k] !== undefined) block[k] = options[k];
  return block;
}

export function startTurn(state: ChatState, text: string, attachments?: Attachment[], options?: MessageOptions): ChatState {
  const blocks = cancelPendingApprovals(state.blocks);
  const block = userBlock(state, text, attachments, options);
  block.startedAt = clock();
  // The model the running turn uses, for the views that name it while the turn runs.
  const base: ChatState = { ...state, blocks, busy: true, turnReady: false, activeTurnModel: block.turnModel };
  delete base.liveTurnUsage;
  return appendBlock(base, block);
}

export function queueUserMessage(state: ChatState, text: string, attachments?: Attachment[], options?: MessageOptions): ChatState {
  const block = userBlock(state, text, attachments, options);
  block.sentAt = clock();
  return { ...state, busy: true, blocks: [...state.blocks, block] };
}

export function finishTurn(state: ChatState, now = clock()): ChatState {
  let blocks = cancelPendingApprovals(state.blocks);
  const interactiveClaude = state.harness === "claude" && state.modelSettings?.claudeExecution === "interactive";
  blocks = blocks
    .filter((b) => !(b.role === "assistant" && b.streaming && onlyPunctuation(b.text)))
    .map((b) => {
      let next = b;
      if (b.streaming) next = { ...next, streaming: false };
      if (b.orchestration?.status === "planning") {
        next = { ...next, orchestration: { ...b.orchestration, status: "invalid", error: "Planning was interrupted. Generate the assignments again." } };
      }
      if (b.role === "plan" && b.plan?.status === "streaming") {
        next = { ...next, plan: { ...b.plan, status: "ready", originalText: b.text, edited: false } };
      }
      if (b.role === "tasks" && b.taskList?.items.some((i) => i.status === "in_progress")) {
        const items = b.taskList.items.map((i) => (i.status === "in_progress" ? { ...i, status: "pending" as const } : i));
        next = { ...next, taskList: { ...b.taskList, items }, text: taskText(items) };
      }
      return next;
    });
  let next: ChatState = { ...state, blocks };
  const index = turnUserIndex(blocks);
  if (index >= 0) {
    const b = blocks[index];
    const patch: Partial<TranscriptBlock> = {};
    if (state.liveTurnUsage) patch.turnUsage = state.liveTurnUsage;
    if (b.durationMs === undefined && b.startedAt !== undefined) patch.durationMs = Math.max(0, now - b.startedAt);
    if (Object.keys(patch).length) {
      const copy = blocks.slice();
      copy[index] = { ...b, ...patch };
      next = { ...next, blocks: copy };
    }
  }
  if (!(interactiveClaude && state.backgroundTasks?.length)) delete next.backgroundTasks;
  next.busy = false;
  next.turnReady = false;
  delete next.pendingQuestion;
  delete next.liveTurnUsage;
  delete next.activeTurnModel;
  return next;
}

const RUNNING_TOOL = new Set(["in_progress", "pending", "running"]);

export function failTurn(state: ChatState): ChatState {
  const blocks = state.blocks.map((b) => {
    if ((b.role !== "tool" && b.role !== "approval") || !b.tool) return b;
    if (!b.streaming && !RUNNING_TOOL.has(str(b.tool.status))) return b;
    return { ...b, tool: { ...b.tool, status: "failed" } };
  });
  return finishTurn({ ...state, blocks });
}

const PLAN_NOTICE_RE =
  /^(upgrade your plan to continue[.!]?\s*$|(you have |you've )?reached (your )?(usage|request|spend) limit|(usage|rate|request) limit (reached|exceeded)|authentication required|please (sign|log) in to continue)/im;

export function promotePlanAnswer(state: ChatState, key: string): ChatState {
  const lastUser = lastUserIndex(state.blocks);
  if (state.blocks.some((b, i) => i > lastUser && b.role === "plan")) return state;
  let index = -1;
  for (let i = state.blocks.length - 1; i > lastUser; i--) {
    if (state.blocks[i].role === "assistant" && state.blocks[i].text.trim()) {
      index = i;
      break;
    }
  }
  if (index < 0) return state;
  const text = state.blocks[index].text;
  if (PLAN_NOTICE_RE.test(text)) return state;
  const heading = /^ {0,3}#{1,6} /m.test(text);
  const listItems = (text.match(/^\s*(?:[-*+]|\d+[.)])\s+\S/gm) ?? []).length;
  if (!heading && listItems < 2) return state;
  const blocks = state.blocks.slice();
  blocks[index] = { ...blocks[index], role: "plan", streaming: false, plan: { key, status: "ready", originalText: text, edited: false } };
  return { ...state, blocks };
}

export function finishExternalTurn(state: ChatState): ChatState {
  if (!state.externalTurnId) return state;
  return applyHarnessEvent(state, { type: "externalTurn.finished", turnId: state.externalTurnId });
}
