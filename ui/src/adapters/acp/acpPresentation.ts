// Reads an ACP tool's "session/update" notifications into harness events:
// titles, kinds, details, plans and usage, per tool flavour.
import { agentToolFields } from "../lineClient";
import type { HarnessEvent } from "../../harness/types";
import { clipDetail, isBareCallId } from "../../transcript/reducer";
import { buildToolPreview, defaultToolTitle, fileNameOf, toolCallTitle, type ToolPreview } from "../../transcript/toolTitles";
import { cacheHitPercent } from "../../transcript/usage";
import { obj, str, type Obj } from "../../harness/pick";

export type AcpFlavor = "cursor" | "fx" | "cline" | "grok" | "hermes" | "devin";

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

// Text of a content value: strings as they are, objects by text or content.
export function contentText(value: unknown, joiner = ""): string {
  if (typeof value === "string") return value;
  if (Array.isArray(value)) return value.map((v) => contentText(v, joiner)).filter(Boolean).join(joiner);
  const o = obj(value);
  if (!o) return "";
  if (typeof o.text === "string") return o.text;
  if (o.content !== undefined) return contentText(o.content, joiner);
  return "";
}

const ID_LIKE = /^(?:call[_-]?[A-Za-z0-9_-]*|tool[_-][A-Za-z0-9_-]+)$/;
export const isIdLike = (t: string) => ID_LIKE.test(t.trim()) || isBareCallId(t);

function shortPath(p: string): string {
  if (/\s/.test(p)) return p;
  const parts = p.replace(/\\/g, "/").split("/").filter(Boolean);
  return parts.slice(-2).join("/");
}

function parsedInput(v: unknown): Obj | undefined {
  if (typeof v === "string") {
    try {
      return obj(JSON.parse(v));
    } catch {
      return undefined;
    }
  }
  return obj(v);
}

const PATH_KEYS = ["path", "filePath", "file_path", "targetFile", "target_file", "relative_workspace_path", "uri", "url"];
const QUERY_KEYS = ["query", "pattern", "glob", "glob_pattern", "globPattern", "search_term", "searchTerm"];

// A one-line summary of a tool's input, for tools whose title is an id.
export function inputSummary(input: unknown, toolName = "", depth = 0): string {
  const i = parsedInput(input);
  if (!i || depth > 2) return "";
  if (typeof i.command === "string" && i.command.trim()) return i.command.trim();
  const from = str(i.old_path ?? i.from);
  const to = str(i.new_path ?? i.to ?? i.destination);
  if (from && to) return `${shortPath(from)} → ${shortPath(to)}`;
  for (const k of PATH_KEYS) if (typeof i[k] === "string" && i[k]) return shortPath(i[k] as string);
  for (const k of QUERY_KEYS) {
    if (typeof i[k] === "string" && i[k]) return toolName ? `${toolName} ${i[k]}` : (i[k] as string);
  }
  for (const k of ["arguments", "args", "input", "params"]) {
    const s = inputSummary(i[k], toolName, depth + 1);
    if (s) return s;
  }
  for (const v of Object.values(i)) if (typeof v === "string" && v.trim() && v.length <= 200) return v.trim();
  return "";
}

const CURSOR_KIND_TITLES: Record<string, string> = {
  read: "Read", edit: "Edit", delete: "Delete", move: "Move", search: "Find", execute: "Shell", shell: "Shell", bash: "Shell",
  skill: "Skill", think: "Think", fetch: "Fetch",
};

function callOf(update: Obj): Obj {
  return obj(update.toolCall) ?? obj(update.tool_call) ?? update;
}

function rawInputOf(update: Obj, call: Obj): unknown {
  return call.rawInput ?? call.raw_input ?? call.input ?? update.rawInput ?? update.raw_input ?? update.input;
}

function cursorTitle(update: Obj, call: Obj, kind: string): string {
  for (const v of [call.title, call.name, call.toolName, update.title, update.name]) {
    const t = str(v).trim();
    if (t && !isIdLike(t)) return t;
  }
  const summary = inputSummary(rawInputOf(update, call), str(call.toolName ?? call.name));
  if (summary) return summary;
  if (kind === "other" || !kind) return "";
  return CURSOR_KIND_TITLES[kind] ?? kind.replace(/[_-]+/g, " ");
}

const FX_WORDS: Record<string, string> = {
  listing: "List", reading: "Read", writing: "Write", editing: "Edit", searching: "Find", running: "Run", fetching: "Fetch",
  thinking: "Think", deleting: "Delete", moving: "Move",
};

function tagSection(text: string, tag: string): string | undefined {
  const m = new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`).exec(text);
  return m ? m[1] : undefined;
}

interface Presented {
  title: string;
  kind: string;
  detail?: string;
  preview?: ToolPreview;
}

function fxPresent(call: Obj, rawTitle: string, kind: string, content: string): Presented {
  const word = FX_WORDS[rawTitle.trim().toLowerCase()];
  const result = obj(call.command_result) ?? obj(call.commandResult);
  if (result && typeof result.command === "string") {
    const out = [tagSection(content, "stdout"), tagSection(content, "stderr")].filter((x) => x && x.trim()).join("\n");
    const code = num(result.exitCode ?? result.exit_code);
    return { title: result.command, kind: "execute", detail: [out, code ? `exit ${code}` : ""].filter(Boolean).join("\n") };
  }
  if (kind === "execute") {
    const out = [tagSection(content, "stdout"), tagSection(content, "stderr")].filter((x) => x && x.trim()).join("\n");
    return { title: word ?? rawTitle, kind, detail: out || content };
  }
  const search = /^\[(grep|search|glob)\][^\n]*\bfor\s+(.+)$/m.exec(content);
  if (search) {
    return { title: word ?? rawTitle, kind: kind || "search", preview: { kind: "search", query: search[2].trim() }, detail: content.replace(search[0], "").trim() };
  }
  const pathSection = tagSection(content, "path");
  if (pathSection) {
    const path = pathSection.trim();
    const body = tagSection(content, "content") ?? "";
    const line = /^\s*(\d+)\t/.exec(body);
    const preview: ToolPreview = { kind: "read", path, fileName: fileNameOf(path) };
    if (line) preview.startLine = Number(line[1]);
    return { title: word ?? rawTitle, kind: kind || "read", preview, detail: content };
  }
  const listing = /^([^\n]+):\n(\s*[-*•] .+\n?)+/.exec(content);
  if (listing) return { title: `List ${listing[1].trim()}`, kind: "other", detail: content };
  const wrote = /^(wrote|edited|created|updated|deleted|moved|removed)\s+(\S+)/i.exec(content.trim());
  if (wrote) {
    const verb = wrote[1].toLowerCase();
    const title = verb === "wrote" || verb === "created" ? "Write" : verb === "deleted" || verb === "removed" ? "Delete" : verb === "moved" ? "Move" : "Edit";
    const path = wrote[2];
    return { title: `${title} ${fileNameOf(path)}`, kind: "edit", preview: { kind: "write", path, fileName: fileNameOf(path) }, detail: content };
  }
  return { title: word ?? rawTitle, kind, detail: content };
}

const GROK_KINDS: Record<string, string> = {
  readfile: "read", read: "read", listdir: "read", list_dir: "read", write: "edit", edit: "edit", searchreplace: "edit",
  bash: "execute", execute: "execute", run_terminal_command: "execute", runterminalcommand: "execute", grep: "search",
  search: "search", websearch: "search", web_search: "search", webfetch: "fetch", web_fetch: "fetch", agent: "agent",
  task: "agent", subagent: "agent",
};

export function grokToolKind(name: string): string | undefined {
  const lower = name.toLowerCase();
  return GROK_KINDS[lower.replace(/[^a-z0-9]/g, "")] ?? GROK_KINDS[lower];
}

function capitaliseWords(t: string): string {
  return t.replace(/[_-]+/g, " ").replace(/\b([a-z])/g, (m) => m.toUpperCase());
}

// Grok, Hermes and Devin: the shared title builder over the reported fields.
function genericPresent(update: Obj, call: Obj, kindIn: string, rawTitle: string, flavor: AcpFlavor): Presented {
  const meta = obj(obj(call._meta)?.["x.ai/tool"]) ?? obj(obj(update._meta)?.["x.ai/tool"]);
  const input = parsedInput(meta?.input) ?? parsedInput(rawInputOf(update, call)) ?? {};
  let kind = str(meta?.kind) || kindIn;
  const variant = str(input.variant) || str(meta?.name);
  if ((!kind || kind === "other") && variant) kind = grokToolKind(variant) ?? kind;
  let title = str(meta?.label) || rawTitle;
  if (isIdLike(title)) title = "";
  const path = str(input.path ?? input.absolute_path ?? input.file_path) || undefined;
  const command = str(input.command) || undefined;
  const query = str(input.query ?? input.pattern ?? input.search) || undefined;
  let preview = buildToolPreview({ ...call, title, kind, rawInput: input }, update);
  if (query && (!path || preview?.kind === "search")) preview = { kind: "search", query, ...(title ? { title } : {}) };
  else if (path) {
    const pk: ToolPreview["kind"] = ["execute", "shell"].includes(kind) ? "shell" : ["search", "fetch"].includes(kind) ? "search" : ["edit", "write"].includes(kind) ? "write" : "read";
    preview = { ...(preview ?? { kind: pk }), path, fileName: fileNameOf(path) };
  }
  const t = toolCallTitle({ kind, title, command, path, query, previewKind: preview?.kind }) || title || defaultToolTitle(kind);
  const rawOut = call.rawOutput ?? call.raw_output ?? update.rawOutput;
  let detail = contentText(call.content ?? update.content, "\n") || contentText(rawOut, "\n") || str(obj(rawOut)?.content_concise);
  if (flavor === "devin") detail = stripEscapes(detail);
  return { title: t, kind: kind || "other", preview, detail };
}

export function stripEscapes(t: string): string {
  // eslint-disable-next-line no-control-regex
  return t.replace(/\u001b\][^\u0007\u001b]*(\u0007|\u001b\\)/g, "").replace(/\u001b\[[0-9;?]*[ -/]*[@-~]/g, "");
}

function normaliseStatus(s: unknown): string | undefined {
  const v = str(s).toLowerCase().replace(/[\s-]/g, "_");
  if (!v) return undefined;
  if (["completed", "complete", "done", "success"].includes(v)) return "completed";
  if (["failed", "error"].includes(v)) return "failed";
  if (["in_progress", "inprogress", "running", "active"].includes(v)) return "in_progress";
  if (v === "pending") return "pending";
  return v;
}

function taskStatus(s: unknown): string {
  const v = str(s).toLowerCase().replace(/[\s_-]/g, "");
  if (["completed", "complete", "done"].includes(v)) return "completed";
  if (["inprogress", "active", "running"].includes(v)) return "in_progress";
  if (["cancelled", "canceled", "skipped"].includes(v)) return "cancelled";
  return "pending";
}

const CLINE_MARKS: Record<string, string> = { completed: "[x]", in_progress: "[…]", cancelled: "[-]" };

export function toolEvent(update: Obj, flavor: AcpFlavor): HarnessEvent | undefined {
  const call = callOf(update);
  const callId = str(call.toolCallId ?? call.tool_call_id ?? update.toolCallId ?? update.tool_call_id);
  if (!callId) return undefined;
  const kind = str(call.kind ?? update.kind).toLowerCase();
  const rawTitle = str(call.title ?? update.title);
  const content = contentText(call.content ?? update.content, "\n");
  let p: Presented;
  if (flavor === "cursor" || flavor === "cline") {
    const title =
      flavor === "cline"
        ? ([call.title, call.name, call.toolName, call.tool_name, update.title, update.name].map((v) => str(v).trim()).find((t) => t && !isIdLike(t)) ??
          cursorTitle(update, call, kind))
        : cursorTitle(update, call, kind);
    const rawOut = call.rawOutput ?? call.raw_output;
    const detail = content || contentText(rawOut, "\n") || (typeof rawOut === "string" ? rawOut : "") || inputSummary(rawInputOf(update, call));
    p = { title, kind: kind || "other", detail, preview: buildToolPreview({ ...call, title }, update) };
  } else if (flavor === "fx") {
    p = fxPresent(call, rawTitle, kind, content);
    p.preview ??= buildToolPreview({ ...call, title: p.title }, update);
  } else p = genericPresent(update, call, kind, rawTitle, flavor);
  const ev: HarnessEvent = { type: "tool.updated", callId, title: p.title, kind: p.kind };
  const status = normaliseStatus(call.status ?? update.status);
  if (status) ev.status = status;
  const detail = clipDetail(p.detail);
  if (detail) ev.detail = detail;
  if (p.preview) ev.preview = p.preview;
  const agent = agentToolFields(update, call, p.kind, p.title);
  if (agent) Object.assign(ev, agent);
  return ev;
}

// Devin's own token counts under "cognition.ai/" in an update's _meta; the
// hit share counts cached reads against input and cached reads.
function devinMetrics(update: Obj): HarnessEvent | undefined {
  const meta = obj(update._meta);
  if (!meta) return undefined;
  const input = num(meta["cognition.ai/inputTokens"]);
  const output = num(meta["cognition.ai/outputTokens"]);
  const cached = num(meta["cognition.ai/cachedReadTokens"]);
  if (input === undefined && output === undefined && cached === undefined) return undefined;
  const metrics: HarnessEvent = { type: "turn.metrics" };
  if (input !== undefined) metrics.inputTokens = input;
  if (output !== undefined) metrics.outputTokens = output;
  if (cached !== undefined) {
    metrics.cacheReadTokens = cached;
    const hit = cacheHitPercent(input ?? 0, cached, 0);
    if (hit !== undefined) metrics.cacheHitPercent = hit;
  }
  return metrics;
}

function usageEvents(update: Obj, flavor: AcpFlavor): HarnessEvent[] {
  const u = obj(update.usage) ?? obj(update.tokenUsage) ?? obj(update.token_usage) ?? update;
  const input = num(u.inputTokens ?? u.input_tokens);
  const output = num(u.outputTokens ?? u.output_tokens);
  const used =
    (flavor === "grok" ? num(u.totalTokens) : undefined) ??
    num(u.used ?? u.usedTokens ?? u.used_tokens) ??
    (input !== undefined || output !== undefined ? (input ?? 0) + (output ?? 0) : undefined);
  const window = num(u.window ?? u.size ?? u.contextWindow ?? u.context_window ?? u.maxTokens ?? u.max_tokens);
  const out: HarnessEvent[] = [];
  const devin = flavor === "devin" ? devinMetrics(update) : undefined;
  if (used === undefined && window === undefined) return devin ? [devin] : out;
  const ctx: HarnessEvent = { type: "context" };
  if (used !== undefined) ctx.used = used;
  if (window !== undefined) ctx.window = window;
  out.push(ctx);
  if (flavor === "cline") return out;
  if (devin) return [...out, devin];
  const read = num(u.cacheReadTokens ?? u.cache_read_input_tokens);
  const write = num(u.cacheWriteTokens ?? u.cache_creation_input_tokens);
  const metrics: HarnessEvent = { type: "turn.metrics" };
  if (input !== undefined) metrics.inputTokens = input;
  if (output !== undefined) metrics.outputTokens = output;
  if (read !== undefined) metrics.cacheReadTokens = read;
  if (write !== undefined) metrics.cacheWriteTokens = write;
  if (read !== undefined || write !== undefined) {
    const hit = cacheHitPercent(input ?? 0, read ?? 0, write ?? 0);
    if (hit !== undefined) metrics.cacheHitPercent = hit;
  }
  if (Object.keys(metrics).length > 1) out.push(metrics);
  return out;
}

// Maps one "session/update" payload to harness events for a flavour.
export function translateAcpUpdate(params: unknown, flavor: AcpFlavor): HarnessEvent[] {
  const p = obj(params) ?? {};
  const update = obj(p.update) ?? obj(p.notification) ?? obj(p.payload) ?? p;
  const inner = obj(update.update) ?? update;
  const kind = str(inner.sessionUpdate ?? inner.session_update ?? inner.type);
  switch (kind) {
    case "agent_message_chunk":
      return [{ type: "message.delta", text: contentText(inner.content) }];
    case "agent_message":
      return [{ type: "message.delta", text: contentText(inner.content, "\n") }];
    case "agent_thought_chunk":
      return [{ type: "reasoning.delta", text: contentText(inner.content) }];
    case "agent_thought":
      return [{ type: "reasoning.delta", text: contentText(inner.content, "\n") }];
    case "tool_call_delta_chunk": {
      const callId = str(inner.toolCallId ?? inner.tool_call_id);
      if (!callId) return [];
      const name = str(inner.name ?? inner.title);
      return [{ type: "tool.updated", callId, title: capitaliseWords(name), kind: grokToolKind(name) ?? "other", status: "pending" }];
    }
    case "tool_call":
    case "tool_call_update":
    case "tool_call_content_chunk": {
      const ev = toolEvent(inner, flavor);
      return ev ? [ev] : [];
    }
    case "plan":
    case "current_plan": {
      const entries = Array.isArray(inner.entries) ? inner.entries : Array.isArray(inner.plan) ? inner.plan : undefined;
      if (flavor === "cline") {
        const text =
          str(inner.text) ||
          (entries ?? [])
            .map((e) => {
              const o = obj(e) ?? {};
              return `${CLINE_MARKS[taskStatus(o.status)] ?? "[ ]"} ${str(o.content ?? o.text ?? o.title)}`;
            })
            .join("\n");
        return text ? [{ type: "plan", text }] : [];
      }
      if (entries) {
        const items = entries.map((e, i) => {
          const o = obj(e) ?? {};
          return { id: str(o.id) || String(i + 1), text: str(o.content ?? o.text ?? o.title), status: taskStatus(o.status) };
        });
        return [{ type: "tasks.updated", items }];
      }
      const text = str(inner.text) || str(inner.plan);
      return text ? [{ type: "plan", text }] : [];
    }
    case "session_summary_generated":
      return [];
    default:
      return usageEvents(inner, flavor);
  }
}
