// JSON-RPC over a tool's stdin/stdout, one message per line: request ids,
// time-outs, the tool's own requests; and the router that folds sub-agent
// tool calls into their parent call.
import { subagentTitle, isAgentCall } from "../transcript/toolTitles";
import { writeHarness } from "../harness/client";
import type { HarnessEvent } from "../harness/types";
import { obj, type Obj } from "../harness/pick";

export interface LineHandlers {
  onNotification?: (method: string, params: unknown) => void;
  onRequest?: (id: number | string, method: string, params: unknown) => void;
}

export interface JsonRpcLineClientOptions {
  includeJsonrpc?: boolean;
  label?: string;
  write?: (line: string) => Promise<unknown>;
}

export const WRITE_TIMEOUT_MS = 15_000;

export class JsonRpcLineClient {
  readonly sessionId: string;
  readonly label: string;
  private handlers: LineHandlers;
  private includeJsonrpc: boolean;
  private nextId = 1;
  private pending = new Map<string, { resolve: (v: unknown) => void; reject: (e: Error) => void; timer?: ReturnType<typeof setTimeout> }>();
  private closed = false;
  private writer: (line: string) => Promise<unknown>;

  constructor(sessionId: string, handlers: LineHandlers, options: JsonRpcLineClientOptions = {}) {
    this.sessionId = sessionId;
    this.handlers = handlers;
    this.includeJsonrpc = options.includeJsonrpc ?? true;
    this.label = options.label ?? "rpc";
    this.writer = options.write ?? ((line) => writeHarness(sessionId, line));
  }

  isClosed(): boolean {
    return this.closed;
  }

  pushLine(raw: string): void {
    const line = raw.trim();
    if (!line) return;
    let message: unknown;
    try {
      message = JSON.parse(line);
    } catch {
      console.debug(`[${this.label} ${this.sessionId}] non-json`, line.slice(0, 200));
      return;
    }
    if (!message || typeof message !== "object" || Array.isArray(message)) return;
    const m = message as Record<string, unknown>;
    const hasId = m.id !== undefined && m.id !== null;
    if (hasId && ("result" in m || "error" in m) && typeof m.method !== "string") {
      const key = String(m.id);
      const entry = this.pending.get(key);
      if (!entry) return;
      this.pending.delete(key);
      if (entry.timer) clearTimeout(entry.timer);
      if ("error" in m && m.error !== undefined && m.error !== null) {
        const err = m.error as { message?: unknown; code?: unknown };
        const text = typeof err?.message === "string" ? err.message : `${this.label} error ${err?.code}`;
        const e = new Error(text) as Error & { code?: unknown; data?: unknown };
        e.code = err?.code;
        e.data = (err as { data?: unknown })?.data;
        entry.reject(e);
      } else entry.resolve(m.result);
      return;
    }
    if (typeof m.method === "string") {
      if (hasId) this.handlers.onRequest?.(m.id as number | string, m.method, m.params);
      else this.handlers.onNotification?.(m.method, m.params);
    }
  }

  private send(message: Record<string, unknown>): Promise<void> {
    const body = this.includeJsonrpc ? { jsonrpc: "2.0", ...message } : message;
    const line = JSON.stringify(body);
    return new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("harness write timed out")), WRITE_TIMEOUT_MS);
      this.writer(line).then(
        () => {
          clearTimeout(timer);
          resolve();
        },
        (error) => {
          clearTimeout(timer);
          reject(error instanceof Error ? error : new Error(String(error)));
        },
      );
    });
  }

  request<T = unknown>(method: string, params?: unknown, timeoutMs = 0): Promise<T> {
    if (this.closed) return Promise.reject(new Error("Harness process is not running"));
    const id = this.nextId++;
    const key = String(id);
    return new Promise<T>((resolve, reject) => {
      const entry: { resolve: (v: unknown) => void; reject: (e: Error) => void; timer?: ReturnType<typeof setTimeout> } = {
        resolve: resolve as (v: unknown) => void,
        reject,
      };
      this.pending.set(key, entry);
      if (timeoutMs > 0) {
        entry.timer = setTimeout(() => {
          if (this.pending.get(key) === entry) {
            this.pending.delete(key);
            reject(new Error(`${method} timed out`));
          }
        }, timeoutMs);
      }
      const msg: Record<string, unknown> = { id, method };
      if (params !== undefined) msg.params = params;
      this.send(msg).catch((error) => {
        if (this.pending.get(key) === entry) {
          this.pending.delete(key);
          if (entry.timer) clearTimeout(entry.timer);
          reject(error);
        }
      });
    });
  }

  notify(method: string, params?: unknown): Promise<void> {
    if (this.closed) return Promise.resolve();
    const msg: Record<string, unknown> = { method };
    if (params !== undefined) msg.params = params;
    return this.send(msg);
  }

  respond(id: number | string, result: unknown): Promise<void> {
    return this.send({ id, result });
  }

  respondError(id: number | string, error: { code: number; message: string; data?: unknown }): Promise<void> {
    return this.send({ id, error });
  }

  close(error?: Error | string): void {
    if (this.closed) return;
    this.closed = true;
    this.failAll(error ?? "Harness process exited");
  }

  rejectPending(error?: Error | string): void {
    this.failAll(error ?? "cancelled");
  }

  private failAll(error: Error | string): void {
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const entry of entries) {
      if (entry.timer) clearTimeout(entry.timer);
      entry.reject(typeof error === "string" ? new Error(error) : error);
    }
  }
}

// The Agent Client Protocol client: JSON-RPC with "jsonrpc" on every message.
export class AcpClient extends JsonRpcLineClient {
  constructor(sessionId: string, handlers: LineHandlers, options: Omit<JsonRpcLineClientOptions, "includeJsonrpc"> = {}) {
    super(
      sessionId,
      {
        onNotification: handlers.onNotification,
        onRequest: (id, method, params) => handlers.onRequest?.(typeof id === "string" && /^\d+$/.test(id) ? Number(id) : id, method, params),
      },
      { ...options, includeJsonrpc: true, label: options.label ?? "acp" },
    );
  }
}

export function abortableRequest(signal: AbortSignal | undefined, cancel: () => void): { promise: Promise<never>; detach: () => void } {
  if (!signal) return { promise: new Promise<never>(() => undefined), detach: () => undefined };
  let onAbort: () => void = () => undefined;
  const promise = new Promise<never>((_, reject) => {
    onAbort = () => {
      try {
        cancel();
      } finally {
        reject(new Error("By-the-way request cancelled"));
      }
    };
  });
  promise.catch(() => undefined);
  if (signal.aborted) onAbort();
  else signal.addEventListener("abort", onAbort, { once: true });
  return { promise, detach: () => signal.removeEventListener("abort", onAbort) };
}

// ---------------------------------------------------------------------------
// Sub-agent routing

const META_SUBS = ["cursor", "grok", "x.ai", "fx"];

function parentIn(o: Obj | undefined): string | undefined {
  if (!o) return undefined;
  const direct = o.parentToolCallId ?? o.parent_tool_call_id;
  if (typeof direct === "string" && direct) return direct;
  const meta = obj(o._meta);
  if (!meta) return undefined;
  const m = meta.parentToolCallId ?? meta.parent_tool_call_id;
  if (typeof m === "string" && m) return m;
  for (const sub of META_SUBS) {
    const s = obj(meta[sub]);
    const v = s?.parentToolCallId ?? s?.parent_tool_call_id;
    if (typeof v === "string" && v) return v;
  }
  return undefined;
}

function callIdOf(params: Obj): string | undefined {
  const update = obj(params.update) ?? params;
  const call = obj(update.toolCall) ?? obj(update.tool_call) ?? update;
  const id = call.toolCallId ?? call.tool_call_id ?? update.toolCallId ?? update.tool_call_id;
  return typeof id === "string" && id ? id : undefined;
}

interface Step {
  type: "agent.step";
  callId: string;
  stepId: string;
  kind: string;
  text: string;
  toolKind?: unknown;
  status?: unknown;
  preview?: unknown;
  detail?: unknown;
}

const FAILED = new Set(["failed", "error", "cancelled", "canceled"]);

export class SubagentRouter {
  private tools = new Set<string>();
  private owners = new Map<string, string>();
  private pending = new Map<string, Step[]>();
  private prose = new Map<string, { id: number; kind: "message" | "reasoning"; text: string }>();
  private sequence = 0;

  private parentOf(params: Obj): string | undefined {
    const update = obj(params.update);
    const call = obj(update?.toolCall) ?? obj(update?.tool_call) ?? obj(params.toolCall) ?? obj(params.tool_call);
    const own = callIdOf(params);
    let parent = parentIn(call) ?? parentIn(update) ?? parentIn(params) ?? (own ? this.owners.get(own) : undefined);
    if (!parent || parent === own) return undefined;
    const seen = new Set<string>([parent]);
    if (own) seen.add(own);
    for (;;) {
      const up = this.owners.get(parent);
      if (!up) break;
      if (seen.has(up)) return undefined;
      seen.add(up);
      parent = up;
    }
    return parent;
  }

  isChild(params: unknown): boolean {
    const p = obj(params);
    return !!p && this.parentOf(p) !== undefined;
  }

  route(params: unknown, events: HarnessEvent[]): HarnessEvent[] {
    const p = obj(params) ?? {};
    const parent = this.parentOf(p);
    if (!parent) {
      const out: HarnessEvent[] = [];
      for (const ev of events) {
        out.push(ev);
        if ((ev.type === "tool.started" || ev.type === "tool.updated") && typeof ev.callId === "string") {
          this.tools.add(ev.callId);
          const buffered = this.pending.get(ev.callId);
          if (buffered) {
            this.pending.delete(ev.callId);
            out.push(...(buffered as unknown as HarnessEvent[]));
          }
        }
      }
      return out;
    }
    const steps: Step[] = [];
    const update = obj(p.update) ?? p;
    const kindWord = String(update.sessionUpdate ?? update.session_update ?? update.type ?? "");
    for (const ev of events) {
      if (ev.type === "tool.started" || ev.type === "tool.updated") {
        const child = String(ev.callId ?? "");
        if (child) this.owners.set(child, parent);
        this.prose.delete(parent);
        const step: Step = {
          type: "agent.step",
          callId: parent,
          stepId: `tool:${child}`,
          kind: "tool",
          text: typeof ev.title === "string" ? ev.title : "",
          toolKind: ev.kind,
          status: ev.status,
          preview: ev.preview,
        };
        if (ev.type === "tool.updated" && FAILED.has(String(ev.status))) step.detail = ev.detail;
        steps.push(step);
      } else if (ev.type === "message.delta" || ev.type === "reasoning.delta") {
        const kind = ev.type === "message.delta" ? "message" : "reasoning";
        let entry = this.prose.get(parent);
        if (!entry || entry.kind !== kind) {
          this.sequence += 1;
          entry = { id: this.sequence, kind, text: "" };
          this.prose.set(parent, entry);
        }
        const whole = kindWord === "agent_message" || kindWord === "agent_thought";
        const text = String(ev.text ?? "");
        entry.text = (whole ? text : entry.text + text).slice(0, 2000);
        steps.push({ type: "agent.step", callId: parent, stepId: `${kind}:${entry.id}`, kind, text: entry.text });
      }
    }
    if (this.tools.has(parent)) return steps as unknown as HarnessEvent[];
    let buffer = this.pending.get(parent);
    if (!buffer) {
      buffer = [];
      this.pending.set(parent, buffer);
      if (this.pending.size > 32) {
        const first = this.pending.keys().next().value;
        if (first !== undefined) this.pending.delete(first);
      }
    }
    for (const step of steps) {
      const at = buffer.findIndex((s) => s.stepId === step.stepId);
      if (at >= 0) {
        const old = buffer[at];
        buffer[at] = {
          ...old,
          ...step,
          text: step.text || old.text,
          toolKind: step.toolKind ?? old.toolKind,
          status: step.status ?? old.status,
          preview: step.preview ?? old.preview,
        };
      } else buffer.push(step);
    }
    if (buffer.length > 64) buffer.splice(0, buffer.length - 64);
    return [];
  }
}

export function agentToolFields(
  update: Obj | undefined,
  call: Obj | undefined,
  kind: string | undefined,
  title: string | undefined,
  input?: unknown,
): { kind: "agent"; title: string; agentModel?: string } | undefined {
  const src =
    obj(input) ??
    obj(update?.rawInput) ?? obj(update?.raw_input) ?? obj(update?.input) ??
    obj(call?.rawInput) ?? obj(call?.raw_input) ?? obj(call?.input) ?? {};
  const toolName = String(src._toolName ?? src.toolName ?? update?.name ?? call?.name ?? "").toLowerCase();
  if (!isAgentCall(kind, title) && !["agent", "task", "subagent"].includes(toolName)) return undefined;
  const out: { kind: "agent"; title: string; agentModel?: string } = { kind: "agent", title: subagentTitle(src, title) };
  if (typeof src.model === "string" && src.model) out.agentModel = src.model;
  return out;
}
