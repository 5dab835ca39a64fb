// Codex app-server request parameters and the translation of its
// notifications into harness events.
import { attachmentText } from "../../harness/adapterKit";
import type { Attachment, HarnessEvent } from "../../harness/types";
import { classifyShellCommand } from "../../transcript/shellClassify";
import { buildToolPreview, fileNameOf, toolCallTitle, type ToolPreview } from "../../transcript/toolTitles";
import { obj, str, num, type Obj } from "../../harness/pick";

export interface CodexPolicies {
  approvalPolicy: string;
  sandbox: string;
  approvalsReviewer: string;
  sandboxPolicy: { type: string; networkAccess?: boolean };
}

const POLICIES: Record<string, [string, string, string, string]> = {
  supervised: ["untrusted", "read-only", "user", "readOnly"],
  "auto-accept-edits": ["on-request", "workspace-write", "user", "workspaceWrite"],
  auto: ["on-request", "workspace-write", "auto_review", "workspaceWrite"],
  "full-access": ["on-request", "danger-full-access", "user", "dangerFullAccess"],
};

export function codexPolicies(mode: string | undefined, controlsAgents = false, plan = false): CodexPolicies {
  const [approvalPolicy, sandbox, approvalsReviewer, type] = POLICIES[mode ?? ""] ?? POLICIES.supervised;
  const p: CodexPolicies = plan
    ? { approvalPolicy: "never", sandbox: "read-only", approvalsReviewer, sandboxPolicy: { type: "readOnly" } }
    : { approvalPolicy, sandbox, approvalsReviewer, sandboxPolicy: { type } };
  if (controlsAgents && p.sandboxPolicy.type !== "dangerFullAccess") p.sandboxPolicy.networkAccess = true;
  return p;
}

export function codexThreadParams(o: { cwd: string; runtimeMode?: string; controlsAgents?: boolean; model?: string; serviceTier?: string; ephemeral?: boolean }): Obj {
  const p = codexPolicies(o.runtimeMode, o.controlsAgents);
  const out: Obj = { cwd: o.cwd, approvalPolicy: p.approvalPolicy, sandbox: p.sandbox, sandboxPolicy: p.sandboxPolicy, approvalsReviewer: p.approvalsReviewer };
  if (o.model) out.model = o.model;
  if (o.serviceTier && o.serviceTier !== "default") out.serviceTier = o.serviceTier;
  if (o.ephemeral !== undefined) out.ephemeral = o.ephemeral;
  return out;
}

export function codexResumeParams(o: Parameters<typeof codexThreadParams>[0] & { threadId: string; lastTurnId?: string }): Obj {
  const { sandboxPolicy: _s, ...rest } = codexThreadParams(o);
  const out: Obj = { ...rest, threadId: o.threadId, excludeTurns: true };
  if (o.lastTurnId) out.lastTurnId = o.lastTurnId;
  return out;
}

export function codexInputItems(prompt: string, attachments: Attachment[] = []): Obj[] {
  const items: Obj[] = [];
  if (prompt) items.push({ type: "text", text: prompt });
  for (const a of attachments) {
    if (a.kind === "image" && a.data) items.push({ type: "image", url: `data:${a.mimeType ?? "image/png"};base64,${a.data}` });
    else if (a.kind === "image" && a.path) items.push({ type: "localImage", path: a.path });
    else items.push({ type: "text", text: attachmentText(a) });
  }
  return items;
}

export function codexTurnParams(o: {
  threadId: string;
  prompt: string;
  attachments?: Attachment[];
  runtimeMode?: string;
  controlsAgents?: boolean;
  intent?: string;
  model?: string;
  effort?: string;
  serviceTier?: string;
  outputSchema?: unknown;
}): Obj {
  const plan = o.intent === "plan";
  const p = codexPolicies(o.runtimeMode, o.controlsAgents, plan);
  const out: Obj = {
    threadId: o.threadId,
    input: codexInputItems(o.prompt, o.attachments),
    approvalPolicy: p.approvalPolicy,
    approvalsReviewer: p.approvalsReviewer,
    sandboxPolicy: p.sandboxPolicy,
  };
  if (o.model) {
    out.collaborationMode = {
      mode: plan ? "plan" : "default",
      settings: { model: o.model, reasoning_effort: o.effort ?? null, developer_instructions: null },
    };
    out.model = o.model;
  }
  if (o.effort) out.effort = o.effort;
  if (o.serviceTier && o.serviceTier !== "default") out.serviceTier = o.serviceTier;
  if (o.outputSchema !== undefined) out.outputSchema = o.outputSchema;
  return out;
}

export function codexSteerParams(o: { threadId: string; expectedTurnId: string; prompt: string; attachments?: Attachment[] }): Obj {
  return { threadId: o.threadId, expectedTurnId: o.expectedTurnId, input: codexInputItems(o.prompt, o.attachments) };
}

export function isThreadNotFound(error: unknown): boolean {
  const t = (error instanceof Error ? error.message : String(error)).toLowerCase();
  return (
    t.includes("thread") &&
    ["not found", "not loaded", "unknown thread", "no such thread", "does not exist", "missing thread", "thread id"].some((w) => t.includes(w))
  );
}

export function codexApprovalDecision(decision: string, kind: string, scope?: string): string {
  if (decision === "deny") return "decline";
  if (scope === "session" && (kind === "command" || kind === "file-change")) return "acceptForSession";
  return "accept";
}

export interface CodexTokenRecord {
  totalTokens: number;
  inputTokens: number;
  cachedInputTokens: number;
  cacheWriteInputTokens: number;
  outputTokens: number;
  reasoningOutputTokens: number;
}

function tokenRecord(v: unknown): CodexTokenRecord {
  const o = obj(v) ?? {};
  return {
    totalTokens: num(o.totalTokens),
    inputTokens: num(o.inputTokens),
    cachedInputTokens: num(o.cachedInputTokens),
    cacheWriteInputTokens: num(o.cacheWriteInputTokens),
    outputTokens: num(o.outputTokens),
    reasoningOutputTokens: num(o.reasoningOutputTokens),
  };
}

export interface CodexTranslation {
  events: HarnessEvent[];
  activeTurnId?: string | null;
  diagnostic?: string;
  usageLimited?: boolean;
  rateLimits?: unknown;
  tokenUsage?: { threadId: string; turnId: string; last: CodexTokenRecord; total: CodexTokenRecord; modelContextWindow: number };
  turnCompleted?: { status: string; error?: string };
}

function normaliseTaskStatus(s: unknown): string {
  const v = str(s).toLowerCase().replace(/[\s_-]/g, "");
  if (["completed", "complete", "done"].includes(v)) return "completed";
  if (["inprogress", "active", "running"].includes(v)) return "in_progress";
  if (["cancelled", "canceled", "skipped"].includes(v)) return "cancelled";
  return "pending";
}

function itemStatus(item: Obj, completed: boolean): string {
  const s = str(item.status);
  if (s === "completed" || s === "failed") return s;
  if (s === "declined") return "failed";
  if (s === "inProgress") return "in_progress";
  return completed ? "completed" : "in_progress";
}

const SHELLS = new Set(["sh", "bash", "zsh", "dash", "ksh"]);
const PWSH = new Set(["pwsh", "pwsh.exe", "powershell", "powershell.exe"]);

export function codexCommandText(item: Obj): string {
  const c = item.command;
  if (typeof c === "string" && c.trim()) return c;
  if (Array.isArray(c) && c.every((x) => typeof x === "string") && c.length) {
    const list = c as string[];
    const prog = (list[0].replace(/\\/g, "/").split("/").pop() ?? "").toLowerCase();
    for (let i = 1; i < list.length - 1; i++) {
      const t = list[i].toLowerCase();
      if (SHELLS.has(prog) && (t === "--command" || /^-[a-z]*c[a-z]*$/.test(t))) return list[i + 1];
      if (PWSH.has(prog)) {
        if (t === "-file" || t === "-f") break;
        if (t === "-command" || t === "-c") return list.slice(i + 1).join(" ");
      }
      if ((prog === "cmd" || prog === "cmd.exe") && t === "/c") return list.slice(i + 1).join(" ");
    }
    return list.join(" ");
  }
  for (const key of ["commandActions", "parsed_cmd", "parsedCmd"]) {
    const actions = item[key];
    if (Array.isArray(actions)) {
      for (const a of actions) {
        const t = str(obj(a)?.command ?? obj(a)?.cmd);
        if (t) return t;
      }
    }
  }
  return "Shell";
}

function relative(path: string, cwd: string): string {
  const base = cwd.replace(/\/+$/, "");
  if (base && path === base) return fileNameOf(base);
  if (base && path.startsWith(base + "/")) return path.slice(base.length + 1);
  return path;
}

/**
 * The title and preview of a Codex shell command: from the command actions
 * Codex gave with it (in `context`, with its `cwd`), else from the command
 * text itself.
 */
export function codexCommandTitle(context: Obj, command: string): { title: string; preview: ToolPreview } {
  const item = context;
  const cwd = str(item.cwd);
  const preview: ToolPreview = { kind: "shell", title: command };
  const actions = Array.isArray(item.commandActions) ? item.commandActions.map(obj).filter((a): a is Obj => !!a) : [];
  for (let i = actions.length - 1; i >= 0; i--) {
    const a = actions[i];
    if (a.type === "search" && str(a.query)) return { title: `Find ${a.query}`, preview: { ...preview, query: str(a.query) } };
    if (a.type === "read" && str(a.path)) return { title: `Read ${relative(str(a.path), cwd)}`, preview: { ...preview, path: str(a.path), fileName: fileNameOf(str(a.path)) } };
    if (a.type === "listFiles" && str(a.path)) return { title: `List ${relative(str(a.path), cwd)}`, preview: { ...preview, path: str(a.path) } };
  }
  const c = classifyShellCommand(command);
  if (c) {
    if (c.path) {
      preview.path = c.path;
      preview.fileName = fileNameOf(c.path);
    }
    if (c.query) preview.query = c.query;
    if (c.startLine) preview.startLine = c.startLine;
    if (c.verb === "Find" && c.query) return { title: `Find ${c.query}`, preview };
    if (c.path) return { title: `${c.verb} ${relative(c.path, cwd)}`, preview };
  }
  return { title: command, preview };
}

const capitalise = (t: string) => t.replace(/[_-]+/g, " ").replace(/\b([a-z])/g, (m) => m.toUpperCase());

function agentPathTitle(item: Obj): string | undefined {
  const p = str(item.agentPath ?? item.agent_path);
  if (!p) return undefined;
  const last = p.replace(/\\/g, "/").split("/").filter(Boolean).pop();
  return last ? `${capitalise(last)} subagent` : undefined;
}

const FAILED_AGENT = new Set(["errored", "notfound", "not_found"]);

function itemEvents(item: Obj, completed: boolean): HarnessEvent[] {
  const id = str(item.id);
  if (!id) return [];
  const type = str(item.type);
  const toolType = completed ? "tool.updated" : "tool.started";
  const status = itemStatus(item, completed);
  switch (type) {
    case "userMessage":
    case "contextCompaction":
    case "enteredReviewMode":
      return [];
    case "exitedReviewMode":
      return completed ? [{ type: "message.delta", text: str(item.review) }, { type: "message.completed" }] : [];
    case "agentMessage":
      return completed ? [{ type: "message.delta", text: str(item.text), itemId: id }, { type: "message.completed" }] : [];
    case "imageGeneration":
      return completed ? [{ type: "image.generated", itemId: id, data: item.result, name: "generated-image", alt: item.revisedPrompt }] : [];
    case "reasoning": {
      if (!completed) return [];
      const summary = Array.isArray(item.summary) ? item.summary.map((s) => (typeof s === "string" ? s : str(obj(s)?.text))).join("\n") : str(item.summary);
      return [{ type: "reasoning.delta", text: summary, itemId: id }, { type: "reasoning.completed" }];
    }
    case "plan":
      return [{ type: "plan", text: str(item.text), key: id, streaming: false }];
    case "commandExecution": {
      const { title, preview } = codexCommandTitle(item, codexCommandText(item));
      const ev: HarnessEvent = { type: toolType, callId: id, kind: "execute", title, preview, status };
      if (completed) {
        const out = str(item.aggregatedOutput) || str(item.output);
        if (out) ev.detail = out;
      }
      return [ev];
    }
    case "fileChange": {
      const changes = Array.isArray(item.changes) ? item.changes.map(obj).filter((c): c is Obj => !!c) : [];
      const first = changes[0];
      const path = str(first?.path);
      const title = toolCallTitle({ kind: "edit", title: path ? `Edit ${path}` : "Edit" }) || (path ? `Edit ${path}` : "Edit");
      const preview =
        buildToolPreview({ kind: "edit", title, content: [{ type: "diff", path, patch: str(first?.diff) }], locations: [{ path }] }) ??
        { kind: "write" as const, path, fileName: fileNameOf(path) };
      return [{ type: toolType, callId: id, kind: "edit", title, preview, paths: changes.map((c) => str(c.path)).filter(Boolean), status }];
    }
    case "webSearch": {
      const query = str(item.query);
      return [{ type: toolType, callId: id, kind: "search", title: query ? toolCallTitle({ kind: "search", title: "Search", query }) : "Search", preview: { kind: "search", query }, status }];
    }
    case "mcpToolCall": {
      const title = `${str(item.server) || "mcp"}:${str(item.tool) || "tool"}`;
      const preview = buildToolPreview({ title, kind: "other", arguments: item.arguments });
      const ev: HarnessEvent = { type: toolType, callId: id, kind: "other", title, status };
      if (preview) ev.preview = preview;
      return [ev];
    }
    case "subAgentActivity": {
      const title = agentPathTitle(item) ?? "Subagent";
      const k = str(item.kind).toLowerCase();
      if (k === "interrupted") return [{ type: "tool.updated", callId: id, kind: "agent", title, status: "failed", detail: "Subagent interrupted." }];
      if (k === "interacted") return [{ type: toolType, callId: id, kind: "agent", title, status: "in_progress" }];
      return [{ type: "tool.started", callId: id, kind: "agent", title, status: "in_progress" }];
    }
    case "collabAgentToolCall": {
      const tool = str(item.tool);
      const receivers = Array.isArray(item.receiverThreadIds) ? item.receiverThreadIds.length : 0;
      const promptLine = str(item.prompt).split("\n").map((l) => l.trim()).find(Boolean);
      const titles: Record<string, string> = {
        spawnAgent: agentPathTitle(item) ?? (promptLine ? (promptLine.length > 160 ? promptLine.slice(0, 160) + "…" : promptLine) : "Spawn subagent"),
        sendInput: "Message subagent",
        resumeAgent: "Resume subagent",
        wait: receivers > 1 ? `Wait for ${receivers} subagents` : "Wait for subagent",
        closeAgent: "Close subagent",
      };
      const spawnish = tool === "spawnAgent" || tool === "resumeAgent";
      const failed = str(item.status) === "failed";
      const states = obj(item.agentsStates ?? item.agents_states) ?? {};
      const messages = [...new Set(Object.values(states).map(obj).filter((s): s is Obj => !!s && FAILED_AGENT.has(str(s.status))).map((s) => str(s.message) || "Subagent failed."))];
      const ev: HarnessEvent = { type: toolType, callId: id, kind: spawnish ? "agent" : "other", title: titles[tool] ?? "Subagent" };
      if (spawnish && item.model) ev.agentModel = str(item.model);
      if ((completed && !spawnish) || failed) ev.status = failed || messages.length ? "failed" : "completed";
      else ev.status = "in_progress";
      if (messages.length) ev.detail = messages.join("\n");
      else if (failed) ev.detail = "Subagent operation failed.";
      return [ev];
    }
    default:
      return [];
  }
}

export function translateCodexNotification(method: string, params: unknown): CodexTranslation {
  const p = obj(params);
  if (!p) return { events: [] };
  switch (method) {
    case "item/agentMessage/delta": {
      const delta = str(p.delta);
      return { events: delta ? [{ type: "message.delta", text: delta, itemId: str(p.itemId) }] : [] };
    }
    case "item/reasoning/summaryTextDelta":
    case "item/reasoning/textDelta":
      return { events: [{ type: "reasoning.delta", text: str(p.delta), itemId: str(p.itemId) }] };
    case "item/plan/delta":
      return { events: [{ type: "plan", text: str(p.delta), key: str(p.itemId), append: true, streaming: true }] };
    case "turn/plan/updated": {
      const plan = Array.isArray(p.plan) ? p.plan : [];
      const items = plan.map((e, i) => ({ id: String(i + 1), text: str(obj(e)?.step), status: normaliseTaskStatus(obj(e)?.status) }));
      const ev: HarnessEvent = { type: "tasks.updated", items, key: str(p.turnId) };
      if (p.explanation) ev.explanation = str(p.explanation);
      return { events: [ev] };
    }
    case "item/started":
    case "item/completed": {
      const item = obj(p.item);
      return { events: item ? itemEvents(item, method === "item/completed") : [] };
    }
    case "item/commandExecution/outputDelta":
      return { events: [{ type: "tool.updated", callId: str(p.itemId), kind: "execute", detail: str(p.delta), status: "in_progress" }] };
    case "item/fileChange/patchUpdated": {
      const evs = itemEvents({ ...p, id: str(p.itemId), type: "fileChange", status: "inProgress" }, true);
      return { events: evs.map((e) => ({ ...e, status: "in_progress" })) };
    }
    case "thread/compacted":
      return { events: [{ type: "context.stale" }] };
    case "thread/tokenUsage/updated": {
      const usage = obj(p.tokenUsage) ?? {};
      const last = tokenRecord(usage.last);
      const total = tokenRecord(usage.total);
      const window = num(usage.modelContextWindow);
      const events: HarnessEvent[] = [];
      if (last.totalTokens > 0 || window > 0) {
        const ev: HarnessEvent = { type: "context" };
        if (last.totalTokens > 0) ev.used = last.totalTokens;
        if (window > 0) ev.window = window;
        events.push(ev);
      }
      return { events, tokenUsage: { threadId: str(p.threadId), turnId: str(p.turnId), last, total, modelContextWindow: window } };
    }
    case "turn/started":
      return { events: [], activeTurnId: str(obj(p.turn)?.id) || null };
    case "turn/completed":
    case "turn/aborted": {
      const turn = obj(p.turn) ?? {};
      const raw = str(turn.status) || (method === "turn/aborted" ? "interrupted" : "completed");
      const status = ["failed", "interrupted", "cancelled"].includes(raw) ? raw : "completed";
      const events: HarnessEvent[] = [{ type: "message.completed" }, { type: "reasoning.completed" }];
      const err = obj(turn.error);
      const out: CodexTranslation = { events, activeTurnId: null, turnCompleted: { status } };
      if (status === "failed") {
        const message = str(err?.message) || "Codex turn failed.";
        events.push({ type: "session.error", message });
        out.turnCompleted!.error = message;
        if (err?.codexErrorInfo === "usageLimitExceeded") out.usageLimited = true;
      }
      return out;
    }
    case "error": {
      const err = obj(p.error);
      const message = str(err?.message) || str(p.message) || "Codex error";
      if (p.willRetry === true) return { events: [], diagnostic: message };
      const out: CodexTranslation = { events: [{ type: "session.error", message }] };
      if (err?.codexErrorInfo === "usageLimitExceeded") out.usageLimited = true;
      return out;
    }
    case "account/rateLimits/updated":
      return { events: [], rateLimits: p.rateLimits };
    case "configWarning":
    case "warning": {
      const text = str(p.summary) || str(p.message) || str(p.details);
      if (method === "warning" && /^Falling back from WebSockets to HTTPS transport([.:]|$)/.test(text)) return { events: [], diagnostic: text };
      return { events: text ? [{ type: "status", text }] : [] };
    }
    default:
      return { events: [] };
  }
}

export function codexApprovalRequest(method: string, params: unknown, requestId: string): { kind: "command" | "file-change" | "permissions"; event: HarnessEvent } | undefined {
  const p = obj(params) ?? {};
  const base = (kind: string, title: string, hint: string): HarnessEvent => {
    const ev: HarnessEvent = { type: "approval.requested", requestId, title, kind, sessionScope: { hint } };
    if (p.itemId) ev.callId = str(p.itemId);
    return ev;
  };
  if (method === "item/commandExecution/requestApproval") {
    const command = codexCommandText(p);
    const c = classifyShellCommand(command);
    const reason = str(p.reason);
    const title = c ? (c.verb === "Find" ? `Find ${c.query}` : `${c.verb} ${c.path}`) : reason ? `${command} — ${reason}` : command;
    const ev = base("execute", title, "Stop asking for this command until Codex restarts.");
    ev.preview = { kind: "shell", title: command };
    return { kind: "command", event: ev };
  }
  if (method === "item/fileChange/requestApproval") {
    return { kind: "file-change", event: base("edit", str(p.reason) || "Approve file changes", "Stop asking for changes to these files until Codex restarts.") };
  }
  if (method === "item/permissions/requestApproval") {
    return { kind: "permissions", event: base("other", str(p.reason) || "Approve permissions", "Keep these permissions for the rest of this Codex session.") };
  }
  return undefined;
}

export function codexTurnMetrics(acc: { threadTotal: number; turn: Record<string, number>; cacheSeen?: boolean }, params: unknown): HarnessEvent | undefined {
  const usage = obj(obj(params)?.tokenUsage) ?? {};
  const last = obj(usage.last);
  if (!last) return undefined;
  const total = num(obj(usage.total)?.totalTokens);
  if (total > 0 && total === acc.threadTotal) return undefined;
  acc.threadTotal = total;
  for (const k of ["inputTokens", "cachedInputTokens", "cacheWriteInputTokens", "outputTokens"]) {
    if (typeof last[k] === "number") {
      acc.turn[k] = (acc.turn[k] ?? 0) + num(last[k]);
      if (k === "cachedInputTokens" || k === "cacheWriteInputTokens") acc.cacheSeen = true;
    }
  }
  const ev: HarnessEvent = { type: "turn.metrics" };
  const t = acc.turn;
  if (t.inputTokens) ev.inputTokens = t.inputTokens;
  if (t.outputTokens) ev.outputTokens = t.outputTokens;
  if (t.cachedInputTokens) ev.cacheReadTokens = t.cachedInputTokens;
  if (t.cacheWriteInputTokens) ev.cacheWriteTokens = t.cacheWriteInputTokens;
  if (acc.cacheSeen && (t.inputTokens ?? 0) > 0) ev.cacheHitPercent = ((t.cachedInputTokens ?? 0) / ((t.inputTokens ?? 0) + (t.cacheWriteInputTokens ?? 0))) * 100;
  return Object.keys(ev).length > 1 ? ev : undefined;
}

export function codexSubagentSteps(parentCallId: string, method: string, params: unknown): HarnessEvent[] {
  const p = obj(params) ?? {};
  if (method === "thread/started") {
    const ev: HarnessEvent = { type: "tool.updated", callId: parentCallId, kind: "agent" };
    const model = str(obj(p.thread)?.model);
    if (model) ev.agentModel = model;
    return [ev];
  }
  const out: HarnessEvent[] = [];
  for (const ev of translateCodexNotification(method, params).events) {
    if (ev.type === "tool.started" || ev.type === "tool.updated") {
      const step: HarnessEvent = { type: "agent.step", callId: parentCallId, stepId: str(ev.callId), kind: "tool", text: str(ev.title), toolKind: ev.kind, status: ev.status, preview: ev.preview };
      if (ev.status === "failed") step.detail = ev.detail;
      out.push(step);
    } else if (ev.type === "message.delta") {
      out.push({ type: "agent.step", callId: parentCallId, stepId: `${str(ev.itemId)}:text`, kind: "message", text: str(ev.text) });
    } else if (ev.type === "reasoning.delta") {
      out.push({ type: "agent.step", callId: parentCallId, stepId: `${str(ev.itemId)}:reasoning`, kind: "reasoning", text: str(ev.text) });
    }
  }
  return out;
}
