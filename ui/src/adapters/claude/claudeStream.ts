// Claude Code stream-json: the command line, message envelopes, the parsers
// of the tool's lines, and the translation of its transcript file.
import { attachmentText } from "../../harness/adapterKit";
import type { Attachment, HarnessEvent } from "../../harness/types";
import { buildToolPreview, rawToolCallTitle } from "../../transcript/toolTitles";
import { addTurnUsage, turnUsageFromClaude, type TurnUsage } from "../../transcript/usage";
import { obj, str, type Obj } from "../../harness/pick";

export const SETTING_SOURCES = "user,project,local";

export interface ClaudeProcessConfig {
  account: string;
  model: string;
  cliEffort?: string;
  ultracode: boolean;
  fast: boolean;
  thinking: boolean;
  context?: string;
  runtimeMode: string;
  planning: boolean;
  hooks: boolean;
  offServers: string;
}

const XHIGH_TO_MAX = new Set([
  "claude-opus-4-6", "claude-sonnet-4-6", "claude-opus-4-5", "claude-haiku-4-5", "claude-opus-4-1", "claude-opus-4-0",
  "claude-sonnet-4-0", "claude-sonnet-4-5",
]);

export function claudeCliEffort(effort: string | undefined, model: string): string | undefined {
  if (!effort || effort === "none" || effort === "ultrathink") return undefined;
  if (effort === "ultracode") return "xhigh";
  if (effort === "xhigh" && XHIGH_TO_MAX.has(model)) return "max";
  if (effort === "max" && model === "claude-sonnet-4-6") return "high";
  return effort;
}

export function claudeModelName(model: string, context?: string): string {
  return context === "1m" && model ? `${model}[1m]` : model;
}

export function claudePermissionMode(config: Pick<ClaudeProcessConfig, "planning" | "runtimeMode">): string {
  if (config.planning) return "plan";
  switch (config.runtimeMode) {
    case "auto-accept-edits": return "acceptEdits";
    case "auto": return "auto";
    case "full-access": return "bypassPermissions";
    default: return "default";
  }
}

export type ReuseDecision =
  | { kind: "reuse" }
  | { kind: "switch"; steps: ({ type: "set_permission_mode"; mode: string } | { type: "set_model"; model: string })[] }
  | { kind: "restart"; reason: string };

export function claudeReuseDecision(running: ClaudeProcessConfig, wanted: ClaudeProcessConfig): ReuseDecision {
  const keys = Object.keys(wanted) as (keyof ClaudeProcessConfig)[];
  if (keys.every((k) => running[k] === wanted[k])) return { kind: "reuse" };
  if (running.offServers !== wanted.offServers) return { kind: "restart", reason: "Claude tools switched on or off" };
  if (running.account !== wanted.account) return { kind: "restart", reason: "provider account changed" };
  if (running.hooks !== wanted.hooks) return { kind: "restart", reason: "Claude hooks setting changed" };
  if (running.context !== wanted.context) return { kind: "restart", reason: "Claude context setting changed" };
  if (running.thinking !== wanted.thinking) return { kind: "restart", reason: "Claude thinking setting changed" };
  if (running.fast !== wanted.fast) return { kind: "restart", reason: "Claude fast setting changed" };
  if (running.cliEffort !== wanted.cliEffort || running.ultracode !== wanted.ultracode) return { kind: "restart", reason: "Claude CLI effort changed" };
  const pa = claudePermissionMode(running);
  const pb = claudePermissionMode(wanted);
  if ((pa !== pb && (pa === "bypassPermissions" || pb === "bypassPermissions")) ||
    (running.runtimeMode !== wanted.runtimeMode && (running.runtimeMode === "full-access" || wanted.runtimeMode === "full-access"))) {
    return { kind: "restart", reason: "full access requires a spawn flag" };
  }
  const steps: ({ type: "set_permission_mode"; mode: string } | { type: "set_model"; model: string })[] = [];
  if (pa !== pb) steps.push({ type: "set_permission_mode", mode: pb });
  if (running.model !== wanted.model) steps.push({ type: "set_model", model: claudeModelName(wanted.model, wanted.context) });
  return { kind: "switch", steps };
}

export interface ClaudeCliOptions {
  isolated?: boolean;
  allowedTools?: string[];
  partialMessages?: boolean;
  settings?: Obj;
  noTools?: boolean;
  model?: string;
  effort?: string;
  permissionMode?: string;
  resume?: string;
  sessionId?: string;
  forkSession?: boolean;
  resumeSessionAt?: string;
  maxTurns?: number;
}

export function claudeCliArguments(o: ClaudeCliOptions): string[] {
  const args = ["--output-format", "stream-json", "--verbose", "--input-format", "stream-json"];
  if (!o.isolated) args.push("--permission-prompt-tool", "stdio");
  if (o.allowedTools?.length) args.push("--allowedTools", ...o.allowedTools);
  if (o.partialMessages !== false) args.push("--include-partial-messages");
  const settings: Obj = { ...(o.settings ?? {}) };
  if (o.isolated) {
    settings.disableAllHooks = true;
    args.push("--no-session-persistence", "--strict-mcp-config", "--mcp-config", JSON.stringify({ mcpServers: {} }), "--settings", JSON.stringify(settings));
  } else {
    args.push(`--setting-sources=${SETTING_SOURCES}`, "--settings", JSON.stringify(settings));
  }
  if (o.noTools) args.push("--tools", "", "--disable-slash-commands");
  if (o.model) args.push("--model", o.model);
  if (o.effort) args.push("--effort", o.effort);
  if (o.permissionMode) {
    args.push("--permission-mode", o.permissionMode);
    if (o.permissionMode === "bypassPermissions") args.push("--allow-dangerously-skip-permissions");
  }
  if (o.resume) args.push("--resume", o.resume);
  if (o.sessionId && (!o.resume || o.forkSession)) args.push("--session-id", o.sessionId);
  if (o.forkSession) args.push("--fork-session");
  if (o.resumeSessionAt) args.push("--resume-session-at", o.resumeSessionAt);
  if (o.maxTurns !== undefined) args.push("--max-turns", String(o.maxTurns));
  return args;
}

const INLINE_IMAGES = new Set(["image/gif", "image/jpeg", "image/png", "image/webp"]);

export function claudeUserMessage(prompt: string, attachments: Attachment[] = [], human = false): Obj {
  const content: Obj[] = [];
  if (prompt) content.push({ type: "text", text: prompt });
  for (const a of attachments) {
    const media = a.mimeType === "image/jpg" ? "image/jpeg" : a.mimeType ?? "";
    if (a.kind === "image" && a.data && INLINE_IMAGES.has(media)) content.push({ type: "image", source: { type: "base64", media_type: media, data: a.data } });
    else content.push({ type: "text", text: attachmentText(a) });
  }
  const m: Obj = { type: "user", session_id: "", parent_tool_use_id: null, message: { role: "user", content } };
  if (human) m.origin = { kind: "human" };
  return m;
}

export function controlRequest(requestId: string, request: Obj): Obj {
  return { type: "control_request", request_id: requestId, request };
}

export function controlSuccess(requestId: string, response: Obj): Obj {
  return { type: "control_response", response: { subtype: "success", request_id: requestId, response } };
}

export const DENY_MESSAGE = "User declined tool execution.";
export const PLAN_CAPTURED =
  "The client captured your proposed plan. Stop here and wait for the user's feedback or implementation request in a later turn.";

export function allowAnswer(input: unknown, updatedPermissions?: unknown[]): Obj {
  const a: Obj = { behavior: "allow", updatedInput: input ?? {} };
  if (updatedPermissions?.length) a.updatedPermissions = updatedPermissions;
  return a;
}

export function denyAnswer(message = DENY_MESSAGE): Obj {
  return { behavior: "deny", message };
}

/**
 * Whether a `system` event is Claude Code's notice that it retries a request
 * the API refused for want of a valid sign-in (it would go on retrying).
 */
export function isAuthRetry(m: Obj): boolean {
  if (m.type !== "system" || m.subtype !== "api_retry") return false;
  return m.error_status === 401 || m.error === "authentication_failed";
}

export function parseControlResponse(m: Obj): { requestId: string; ok: boolean; value?: Obj; error?: string } | undefined {
  if (m.type !== "control_response") return undefined;
  const r = obj(m.response) ?? {};
  const requestId = str(r.request_id) || str(m.request_id);
  if (!requestId) return undefined;
  const subtype = str(r.subtype);
  if (subtype === "error") return { requestId, ok: false, error: str(r.error) || "control request failed" };
  if (subtype === "success" || !subtype) return { requestId, ok: true, value: obj(r.response) ?? {} };
  return undefined;
}

export interface IncomingControl {
  requestId: string;
  subtype: string;
  toolName: string;
  input: Obj;
  permissionSuggestions: unknown[];
  toolUseId: string;
}

export function parseControlRequest(m: Obj): IncomingControl | undefined {
  if (m.type !== "control_request" && m.type !== "sdk_control_request") return undefined;
  const r = obj(m.request) ?? {};
  const requestId = str(m.request_id) || str(r.request_id);
  const subtype = str(r.subtype) || str(m.subtype);
  if (!requestId || !subtype) return undefined;
  return {
    requestId,
    subtype,
    toolName: str(r.tool_name),
    input: obj(r.input) ?? obj(r.tool_input) ?? {},
    permissionSuggestions: Array.isArray(r.permission_suggestions) ? r.permission_suggestions : [],
    toolUseId: str(r.tool_use_id) || str(r.toolUseID),
  };
}

export interface PermissionGrant {
  updates: Obj[];
  rules: { toolName: string; ruleContent?: string }[];
}

export function claudePermissionGrant(toolName: string, suggestions: unknown[]): PermissionGrant | undefined {
  const updates: Obj[] = [];
  const rules: { toolName: string; ruleContent?: string }[] = [];
  for (const s of suggestions.map(obj)) {
    if (!s) continue;
    if (s.type === "addRules" && s.behavior === "allow" && Array.isArray(s.rules) && s.rules.length) {
      const list = s.rules.map(obj);
      if (list.some((r) => !r || !str(r.toolName) || (r.ruleContent !== undefined && typeof r.ruleContent !== "string"))) continue;
      const rs = list.map((r) => ({ toolName: str(r!.toolName), ...(r!.ruleContent !== undefined ? { ruleContent: str(r!.ruleContent) } : {}) }));
      updates.push({ type: "addRules", rules: rs, behavior: "allow", destination: "session" });
      rules.push(...rs);
    } else if (s.type === "addDirectories" && Array.isArray(s.directories) && s.directories.length && s.directories.every((d) => typeof d === "string" && d)) {
      updates.push({ type: "addDirectories", directories: s.directories, destination: "session" });
    }
  }
  if (!updates.length && toolName.startsWith("mcp__")) {
    const rs = [{ toolName }];
    updates.push({ type: "addRules", rules: rs, behavior: "allow", destination: "session" });
    rules.push(...rs);
  }
  return updates.length ? { updates, rules } : undefined;
}

export function claudeMcpServerGrant(toolName: string, servers: string[], allowed: (s: string) => boolean): string | undefined {
  if (!toolName.startsWith("mcp__") || /[*?[\]]/.test(toolName)) return undefined;
  if (!servers.every((s) => /^[A-Za-z0-9_-]+$/.test(s))) return undefined;
  const matches = servers.filter((s) => toolName.startsWith(`mcp__${s}__`) && toolName.length > `mcp__${s}__`.length);
  if (matches.length !== 1) return undefined;
  const server = matches[0];
  if (!allowed(server)) return undefined;
  if (servers.some((o) => o !== server && (o.startsWith(server + "__") || server.startsWith(o + "__")))) return undefined;
  return `mcp__${server}__*`;
}

export function claudeToolKind(name: string): string {
  const lower = name.toLowerCase();
  const squashed = lower.replace(/[\s_-]/g, "");
  if (/(todowrite|writetodos|updatetodos)$/.test(squashed) || ["TaskCreate", "TaskUpdate", "TaskList", "TaskGet"].includes(name)) return "tasks";
  if (/bash|command|shell|terminal/.test(lower)) return "execute";
  if (/edit|write|patch|replace|multiedit/.test(lower)) return "edit";
  if (lower.includes("read")) return "read";
  if (/grep|glob|search|websearch/.test(lower)) return "search";
  if (lower === "skill" || lower === "skills") return "skill";
  if (/agent|task|subagent/.test(lower)) return "agent";
  return name;
}

export function claudeToolFields(name: string, input: unknown): { title: string; kind: string; preview?: ReturnType<typeof buildToolPreview> } {
  const kind = claudeToolKind(name);
  return { title: rawToolCallTitle(name, kind, input), kind, preview: buildToolPreview({ title: name, name, kind, input }) };
}

export function claudeApprovalTitle(name: string, input: Obj): string {
  const cmd = str(input.command) || str(input.cmd);
  if (cmd) return `${name}: ${cmd.slice(0, 400)}`;
  if (str(input.description)) return str(input.description);
  const json = JSON.stringify(input);
  if (json && json !== "{}") return `${name}: ${json.length > 400 ? json.slice(0, 397) + "..." : json}`;
  return name;
}

const QUIET_STATUS = new Set([
  "requesting", "request", "responding", "response", "streaming", "thinking", "working", "running", "pending", "queued",
  "waiting", "in_progress", "tool_use", "idle", "done", "completed", "status", "compact",
]);

export function claudeStatusText(m: Obj): string | undefined {
  if (m.type !== "system") return undefined;
  const subtype = str(m.subtype);
  const compact = subtype.startsWith("compact");
  if (subtype !== "status" && !compact) return undefined;
  const text = str(m.message).trim() || str(m.status).trim();
  if (!text) return compact ? "Compacted context" : undefined;
  const key = text.toLowerCase().replace(/[\s.…]+$/, "");
  return QUIET_STATUS.has(key) ? undefined : text;
}

export function claudeTurnResult(m: Obj): { status: "completed" | "interrupted" | "cancelled" | "failed"; error?: string } {
  if (m.subtype === "success" && m.is_error !== true) return { status: "completed" };
  const errors = Array.isArray(m.errors) ? m.errors.filter((e): e is string => typeof e === "string") : [];
  const joined = errors.join(" ").toLowerCase();
  if (m.terminal_reason === "aborted_tools" || m.terminal_reason === "aborted_streaming" || joined.includes("interrupt")) return { status: "interrupted" };
  if (joined.includes("cancel")) return { status: "cancelled" };
  const first = errors.find((e) => !e.startsWith("[ede_diagnostic]")) ?? (typeof m.result === "string" && m.is_error ? m.result : undefined);
  return { status: "failed", error: first || "Claude turn failed." };
}

export function isUsageLimitResult(m: Obj): boolean {
  if (m.is_error !== true) return false;
  const texts = [str(m.result), ...(Array.isArray(m.errors) ? m.errors.map(str) : [])];
  return texts.some((t) => /hit your (usage )?limit|usage limit reached/i.test(t));
}

export function lineSessionId(m: Obj): string | undefined {
  if (m.type === "system" && str(m.subtype).startsWith("hook_")) return undefined;
  if (str(m.parent_tool_use_id)) return undefined;
  return str(m.session_id) || undefined;
}

export function resultContext(m: Obj): { used?: number; window?: number } | undefined {
  const usage = obj(m.usage) ?? {};
  const iterations = Array.isArray(usage.iterations) ? usage.iterations : [];
  const src = obj(iterations[iterations.length - 1]) ?? usage;
  const n = (k: string) => (typeof src[k] === "number" ? (src[k] as number) : 0);
  const used = n("input_tokens") + n("cache_creation_input_tokens") + n("cache_read_input_tokens") + n("output_tokens");
  let window = 0;
  for (const v of Object.values(obj(m.modelUsage) ?? {})) {
    const w = obj(v)?.contextWindow;
    if (typeof w === "number" && w > window) window = w;
  }
  if (!used && !window) return undefined;
  return { ...(used ? { used } : {}), ...(window ? { window } : {}) };
}

export function resultMetrics(usage: unknown): HarnessEvent | undefined {
  const u = obj(usage);
  if (!u) return undefined;
  const n = (k: string) => (typeof u[k] === "number" ? (u[k] as number) : 0);
  const input = n("input_tokens");
  const output = n("output_tokens");
  const read = n("cache_read_input_tokens");
  const write = n("cache_creation_input_tokens");
  if (!input && !output && !read && !write) return undefined;
  const ev: HarnessEvent = { type: "turn.metrics" };
  if (input) ev.inputTokens = input;
  if (output) ev.outputTokens = output;
  if (read) ev.cacheReadTokens = read;
  if (write) ev.cacheWriteTokens = write;
  const hasCache = "cache_read_input_tokens" in u || "cache_creation_input_tokens" in u;
  const denom = input + read + write;
  if (hasCache && denom) ev.cacheHitPercent = (read / denom) * 100;
  return ev;
}

export interface ContextBreakdown {
  source: "claude";
  totalTokens: number;
  windowTokens: number;
  model?: string;
  autoCompactThreshold?: number;
  categories: { name: string; tokens: number; kind: "used" | "free" | "buffer" | "deferred" }[];
  memoryFiles: { path: string; tokens: number }[];
  mcpServers: { serverName: string; tokens: number; toolCount: number; deferredTools: number }[];
  skills?: { count: number; tokens: number };
  messages?: { toolCalls: number; toolResults: number; attachments: number; assistant: number; user: number; unattributed: number };
}

const count = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : undefined);
const CONTEXT_KINDS = new Set(["used", "free", "buffer", "deferred"]);

// Claude Code's answer to "get_context_usage"; one malformed part rejects the
// whole report rather than showing a partial picture.
export function claudeContextBreakdown(report: unknown): ContextBreakdown | undefined {
  const r = obj(report);
  if (!r) return undefined;
  const total = count(r.totalTokens);
  const max = count(r.maxTokens);
  if (total === undefined || max === undefined) return undefined;
  for (const k of ["categories", "memoryFiles", "mcpTools"]) if (r[k] !== undefined && !Array.isArray(r[k])) return undefined;
  const categories: ContextBreakdown["categories"] = [];
  for (const raw of (r.categories as unknown[] | undefined) ?? []) {
    const c = obj(raw);
    const tokens = count(c?.tokens);
    const kind = c?.kind === undefined ? "used" : str(c.kind);
    if (!c || typeof c.name !== "string" || tokens === undefined || !CONTEXT_KINDS.has(kind)) return undefined;
    categories.push({ name: c.name, tokens, kind: kind as ContextBreakdown["categories"][number]["kind"] });
  }
  const memoryFiles: ContextBreakdown["memoryFiles"] = [];
  for (const raw of (r.memoryFiles as unknown[] | undefined) ?? []) {
    const f = obj(raw);
    const tokens = count(f?.tokens);
    if (!f || typeof f.path !== "string" || tokens === undefined) return undefined;
    memoryFiles.push({ path: f.path, tokens });
  }
  const servers = new Map<string, ContextBreakdown["mcpServers"][number]>();
  for (const raw of (r.mcpTools as unknown[] | undefined) ?? []) {
    const t = obj(raw);
    const tokens = count(t?.tokens);
    if (!t || typeof t.serverName !== "string" || tokens === undefined) return undefined;
    const s = servers.get(t.serverName) ?? { serverName: t.serverName, tokens: 0, toolCount: 0, deferredTools: 0 };
    s.tokens += tokens;
    s.toolCount += 1;
    if (t.isLoaded === false) s.deferredTools += 1;
    servers.set(t.serverName, s);
  }
  const out: ContextBreakdown = { source: "claude", totalTokens: total, windowTokens: max, categories, memoryFiles, mcpServers: [...servers.values()] };
  if (typeof r.model === "string" && r.model) out.model = r.model;
  const threshold = count(r.autoCompactThreshold);
  if (threshold !== undefined) out.autoCompactThreshold = threshold;
  if (r.skills !== undefined) {
    const s = obj(r.skills);
    const included = Array.isArray(s?.includedSkills) ? (s!.includedSkills as unknown[]).length : count(s?.includedSkills);
    const tokens = count(s?.tokens);
    if (included === undefined || tokens === undefined) return undefined;
    out.skills = { count: included, tokens };
  }
  if (r.messageBreakdown !== undefined) {
    const m = obj(r.messageBreakdown);
    const keys = ["toolCallTokens", "toolResultTokens", "attachmentTokens", "assistantMessageTokens", "userMessageTokens", "unattributedTokens"] as const;
    const v = keys.map((k) => count(m?.[k]));
    if (v.some((x) => x === undefined)) return undefined;
    out.messages = { toolCalls: v[0]!, toolResults: v[1]!, attachments: v[2]!, assistant: v[3]!, user: v[4]!, unattributed: v[5]! };
  }
  return out;
}

// The context a single assistant message filled: all four token counts.
export function messageContext(usage: unknown): number | undefined {
  const u = obj(usage);
  if (!u) return undefined;
  const n = (k: string) => (typeof u[k] === "number" && Number.isFinite(u[k]) ? (u[k] as number) : 0);
  const used = n("input_tokens") + n("cache_creation_input_tokens") + n("cache_read_input_tokens") + n("output_tokens");
  return used > 0 ? used : undefined;
}

const FINAL_TASK = ["completed", "failed", "killed", "stopped"];
export const isFinalTaskStatus = (status: string): boolean => FINAL_TASK.includes(status);

// A user text Claude Code injects when background work ends names that task.
export function taskNotificationId(text: string): string | undefined {
  const t = text.trimStart();
  if (!t.startsWith("<task-notification>")) return undefined;
  const id = /<task-id>\s*([A-Za-z0-9_-]+)\s*<\/task-id>/.exec(t)?.[1];
  const status = /<status>\s*([a-z]+)\s*<\/status>/.exec(t)?.[1];
  return id && status && isFinalTaskStatus(status) ? id : undefined;
}

export const isAgentTaskType = (type: unknown): boolean => /^(local_agent|remote_agent)$/i.test(str(type));

export function rateLimitRejection(m: Obj): { resetsAt?: number } | undefined {
  const info = obj(m.rate_limit_info);
  if (!info || info.status !== "rejected" || info.isUsingOverage === true || info.rateLimitType === "overage") return undefined;
  const at = Number(info.resetsAt ?? info.resets_at);
  return Number.isFinite(at) && at > 0 ? { resetsAt: at > 1e10 ? at : at * 1000 } : {};
}

// ---------------------------------------------------------------------------
// Transcript file translation

export interface ClaudeTranscriptCursor {
  text: Map<string, string>;
  tools: Set<string>;
  results: Set<string>;
  usage: Map<string, TurnUsage>;
  lastMessage?: string;
}

export function newTranscriptCursor(): ClaudeTranscriptCursor {
  return { text: new Map(), tools: new Set(), results: new Set(), usage: new Map() };
}

export function translateClaudeTranscriptLine(line: string, cursor: ClaudeTranscriptCursor): HarnessEvent[] {
  if (!line.trim()) return [];
  let rec: Obj | undefined;
  try {
    rec = obj(JSON.parse(line));
  } catch {
    rec = undefined;
  }
  if (!rec) throw new Error("Claude transcript contains an invalid complete JSONL record; review the native terminal.");
  const message = obj(rec.message);
  const uuid = str(rec.uuid);
  if (rec.isSidechain === true || !message || !Array.isArray(message.content) || !uuid) return [];
  const events: HarnessEvent[] = [];
  const assistant = rec.type === "assistant" || message.role === "assistant";
  if (assistant && cursor.lastMessage !== uuid) {
    if (cursor.lastMessage) events.push({ type: "message.completed" }, { type: "reasoning.completed" });
    cursor.lastMessage = uuid;
  }
  message.content.forEach((raw, index) => {
    const item = obj(raw);
    if (!item) return;
    const key = `${uuid}:${index}`;
    if (assistant && (item.type === "text" || item.type === "thinking")) {
      const full = str(item.type === "text" ? item.text : item.thinking);
      const sent = cursor.text.get(key) ?? "";
      if (!full.startsWith(sent)) throw new Error("Claude transcript changed a previously rendered message; review the native terminal.");
      const rest = full.slice(sent.length);
      cursor.text.set(key, full);
      if (rest) events.push({ type: item.type === "text" ? "message.delta" : "reasoning.delta", text: rest });
    } else if (assistant && item.type === "tool_use" && !cursor.tools.has(str(item.id))) {
      cursor.tools.add(str(item.id));
      const f = claudeToolFields(str(item.name), item.input);
      events.push({ type: "message.completed" }, { type: "reasoning.completed" }, { type: "tool.started", callId: str(item.id), title: f.title, kind: f.kind, ...(f.preview ? { preview: f.preview } : {}) });
    } else if (!assistant && item.type === "tool_result" && !cursor.results.has(str(item.tool_use_id))) {
      cursor.results.add(str(item.tool_use_id));
      const content = item.content;
      const detail = typeof content === "string" ? content : Array.isArray(content) ? content.map((c) => str(obj(c)?.text)).filter(Boolean).join("\n") : "";
      events.push({ type: "tool.updated", callId: str(item.tool_use_id), status: item.is_error ? "failed" : "completed", detail });
    }
  });
  if (assistant && str(message.model) && message.usage) {
    const id = str(message.id) || uuid;
    const usage = turnUsageFromClaude(message.usage);
    if (usage && JSON.stringify(cursor.usage.get(id)) !== JSON.stringify(usage)) {
      cursor.usage.set(id, usage);
      events.push({ type: "diagnostic.measurement", scope: "message", identity: id, usage: message.usage });
      let sum: TurnUsage | undefined;
      for (const u of cursor.usage.values()) sum = addTurnUsage(sum, u);
      events.push({ type: "usage", turn: sum });
      events.push({ type: "turn.model", turnModel: { harness: "claude", id: str(message.model), name: str(message.model) } });
      const used = messageContext(message.usage);
      if (used) events.push({ type: "context", used });
    }
  }
  return events;
}
