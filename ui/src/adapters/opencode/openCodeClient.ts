// The OpenCode server client: the version gate, the HTTP calls of both server
// generations through the core's relay, and its event stream.
import {
  acquireHarnessChannelsReady,
  closeHarnessStream,
  execHarness,
  harnessHttp,
  listenHarnessStream,
  openHarnessStream,
} from "../../harness/client";
import { setBounded } from "../../harness/bounded";
import type { Attachment } from "../../harness/types";
import { attachmentText } from "../../harness/adapterKit";
import { obj, str, type Obj } from "../../harness/pick";

export type OpenCodeGeneration = "v1" | "v2";
const MIN_V1 = "1.14.19";
const MIN_V2 = "2.0.15";

function cmp(a: number[], b: number[]): number {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}

export function openCodeGeneration(versionText: string): OpenCodeGeneration {
  const m = /(\d+)\.(\d+)\.(\d+)/.exec(versionText);
  if (!m) throw new Error(`Unable to determine OpenCode version. Orvex requires v${MIN_V1} or newer.`);
  const v = [Number(m[1]), Number(m[2]), Number(m[3])];
  const version = v.join(".");
  if (v[0] === 1) {
    if (cmp(v, MIN_V1.split(".").map(Number)) < 0) throw new Error(`OpenCode v${version} is too old. Upgrade to v${MIN_V1} or newer.`);
    return "v1";
  }
  if (v[0] === 2) {
    if (cmp(v, MIN_V2.split(".").map(Number)) < 0) throw new Error(`OpenCode v${version} is too old. Upgrade to v${MIN_V2} or newer.`);
    return "v2";
  }
  throw new Error(`OpenCode v${version} is not supported. Orvex supports OpenCode v1 and v2.`);
}

export function listeningAddress(line: string): string | undefined {
  const lower = line.toLowerCase();
  const url = /https?:\/\/[^\s"'<>]+/.exec(line)?.[0]?.replace(/[.,;]+$/, "");
  if (!url) return undefined;
  if (lower.startsWith("opencode server listening")) return url;
  if (lower.includes("listening") && /\bon\b/.test(lower)) return url;
  return undefined;
}

export function serverPassword(line: string): string | undefined {
  return /server password\s*[:=]?\s*(\S+)/i.exec(line)?.[1];
}

export class OpenCodeHttpError extends Error {
  readonly status: number;
  readonly body: unknown;
  constructor(status: number, body: unknown, message: string) {
    super(message);
    this.status = status;
    this.body = body;
    this.name = status === 404 ? "NotFoundError" : "OpenCodeHttpError";
  }
}

export function isNotFound(error: unknown, depth = 0, seen = new Set<unknown>()): boolean {
  const o = obj(error) ?? (error instanceof Error ? (error as unknown as Obj) : undefined);
  if (!o || seen.has(o) || depth > 32) return false;
  seen.add(o);
  if ((error as Error)?.name === "NotFoundError") return true;
  const status = o.status ?? o.statusCode ?? obj(o.response)?.status;
  if (typeof status === "number") return status === 404;
  return ["cause", "body", "error", "data"].some((k) => isNotFound(o[k], depth + 1, seen));
}

function errorText(status: number, body: unknown, raw: string): string {
  const b = obj(body);
  return str(b?.message) || str(obj(b?.error)?.message) || str(obj(b?.data)?.message) || raw.trim() || `OpenCode HTTP ${status}`;
}

function base64(text: string): string {
  return typeof btoa === "function" ? btoa(text) : Buffer.from(text).toString("base64");
}

export function openCodePermissionRules(mode: string): { permission: string; pattern: string; action: string }[] {
  if (mode === "full-access") return [{ permission: "*", pattern: "*", action: "allow" }];
  const rules = [
    { permission: "*", pattern: "*", action: "ask" },
    { permission: "question", pattern: "*", action: "allow" },
  ];
  if (mode === "auto-accept-edits" || mode === "auto") rules.push({ permission: "edit", pattern: "*", action: "allow" });
  if (mode === "auto") rules.push({ permission: "read", pattern: "*", action: "allow" });
  return rules;
}

const v2Rules = (rules: { permission: string; pattern: string; action: string }[]) =>
  rules.map((r) => ({ action: r.permission, resource: r.pattern, effect: r.action }));

export interface ModelRef {
  providerID: string;
  modelID: string;
}

export function parseModelRef(native: string | undefined): ModelRef | undefined {
  const m = /^([^/]+)\/(.+)$/.exec(native ?? "");
  return m ? { providerID: m[1], modelID: m[2] } : undefined;
}

function fileUrl(path: string): string {
  const segs = path.replace(/\\/g, "/").split("/").filter(Boolean).map(encodeURIComponent);
  return "file:///" + segs.join("/");
}

export function openCodePromptParts(prompt: string, attachments: Attachment[] = []): Obj[] {
  const texts = [prompt, ...attachments.filter((a) => a.kind !== "text" && a.kind !== "image").map(attachmentText)].filter((t) => t && t.trim());
  const parts: Obj[] = [];
  if (texts.length) parts.push({ type: "text", text: texts.join("\n\n") });
  for (const a of attachments.filter((x) => x.kind === "text" || x.kind === "image")) {
    const mime = a.mimeType ?? (a.kind === "image" ? "image/png" : "text/plain");
    const url = a.data && !a.path ? `data:${mime};base64,${a.data}` : a.path ? fileUrl(a.path) : `data:${mime};base64,${base64(a.text ?? "")}`;
    parts.push({ type: "file", mime, filename: a.name ?? a.path ?? "attachment", url });
  }
  return parts;
}

export interface OpenCodeSessionInfo {
  id: string;
  directory?: string;
  parentID?: string;
  [k: string]: unknown;
}

export class OpenCodeClient {
  readonly baseUrl: string;
  readonly directory: string;
  readonly generation: OpenCodeGeneration;
  readonly password?: string;
  private permissionSessions = new Map<string, string>();
  private forms = new Map<string, { sessionId: string; fields: { key: string; type: string; options: Record<string, string> }[] }>();
  private configuredModels = new Map<string, string>();
  private configuredAgents = new Map<string, string>();
  private translators = new Map<string, OpenCodeV2Translator>();
  // The harness event channels each open stream holds: a second-generation
  // service runs no process of ours, so nothing else may be holding them.
  private channels = new Map<string, () => void>();

  constructor(baseUrl: string, directory: string, generation: OpenCodeGeneration, password?: string) {
    this.baseUrl = baseUrl.replace(/\/+$/, "");
    this.directory = directory;
    this.generation = generation;
    this.password = password;
  }

  headers(withBody: boolean): Record<string, string> {
    const h: Record<string, string> = {};
    if (withBody) h["Content-Type"] = "application/json";
    if (this.directory) h["x-opencode-directory"] = encodeURIComponent(this.directory);
    if (this.password) h.Authorization = `Basic ${base64(`opencode:${this.password}`)}`;
    return h;
  }

  url(path: string, query: Record<string, string> = {}): string {
    const full = (this.generation === "v2" ? "/api" : "") + path;
    const params = new URLSearchParams();
    if (this.directory) params.set("directory", this.directory);
    for (const [k, v] of Object.entries(query)) params.set(k, v);
    const q = params.toString();
    return `${this.baseUrl}${full}${q ? `?${q}` : ""}`;
  }

  async request<T = unknown>(method: string, path: string, options: { query?: Record<string, string>; body?: unknown; timeoutMs?: number } = {}): Promise<T> {
    const hasBody = options.body !== undefined;
    const res = await harnessHttp({
      method,
      url: this.url(path, options.query),
      headers: this.headers(hasBody),
      body: hasBody ? JSON.stringify(options.body) : null,
      timeoutMs: options.timeoutMs ?? 30_000,
    });
    const status = Number(res?.status ?? 0);
    const raw = String(res?.body ?? "");
    if (status === 204 || !raw) {
      if (status >= 400) throw new OpenCodeHttpError(status, undefined, `OpenCode HTTP ${status}`);
      return undefined as T;
    }
    let body: unknown = raw;
    try {
      body = JSON.parse(raw);
    } catch {
      body = raw;
    }
    if (status >= 400) throw new OpenCodeHttpError(status, body, errorText(status, body, raw));
    const b = obj(body);
    return (b && "data" in b ? b.data : body) as T;
  }

  private id = (id: string) => encodeURIComponent(id);

  listModels = () => this.request<unknown>("GET", "/model");
  listProviders = () => this.request<unknown>("GET", "/provider");
  listAgents = () => this.request<unknown>("GET", "/agent");

  private sessionRecord(v: unknown): OpenCodeSessionInfo {
    const o = obj(v) ?? {};
    return { ...o, id: str(o.id), directory: str(o.directory) || str(obj(o.location)?.directory) || undefined };
  }

  async getSession(id: string): Promise<OpenCodeSessionInfo> {
    return this.sessionRecord(await this.request("GET", `/session/${this.id(id)}`));
  }

  async getMessages(id: string): Promise<{ info: Obj; parts: Obj[] }[]> {
    const list = await this.request<unknown[]>("GET", `/session/${this.id(id)}/message`);
    return (Array.isArray(list) ? list : []).map((m) => {
      const o = obj(m) ?? {};
      if (o.info) return { info: obj(o.info) ?? {}, parts: Array.isArray(o.parts) ? (o.parts as Obj[]) : [] };
      const parts: Obj[] = [];
      if (o.text) parts.push({ type: "text", text: o.text });
      return { info: { ...o, role: o.role ?? o.type }, parts };
    });
  }

  async getMcpStatus(): Promise<unknown> {
    const status = await this.request("GET", "/mcp", { timeoutMs: 5_000 });
    return this.generation === "v2" ? checkedMcpStatusList(status) : status;
  }

  async createSession(o: { title?: string; permission: ReturnType<typeof openCodePermissionRules> }): Promise<OpenCodeSessionInfo> {
    const body = this.generation === "v2" ? { title: o.title, location: { directory: this.directory }, permissions: v2Rules(o.permission) } : { title: o.title, permission: o.permission };
    return this.sessionRecord(await this.request("POST", "/session", { body }));
  }

  async updateSession(id: string, patch: { permission?: ReturnType<typeof openCodePermissionRules> }): Promise<void> {
    const body = this.generation === "v2" && patch.permission ? { permissions: v2Rules(patch.permission) } : patch;
    await this.request("PATCH", `/session/${this.id(id)}`, { body });
  }

  async forkSession(id: string, directory: string, messageId?: string): Promise<OpenCodeSessionInfo> {
    if (this.generation === "v1") {
      return this.sessionRecord(await this.request("POST", `/session/${this.id(id)}/fork`, { query: { directory }, body: messageId ? { messageID: messageId } : {} }));
    }
    const fork = this.sessionRecord(await this.request("POST", `/session/${this.id(id)}/fork`, { body: messageId ? { before: messageId } : {} }));
    const moved = this.sessionRecord(await this.request("POST", `/session/${this.id(fork.id)}/move`, { body: { directory, delivery: "queue" } }));
    const where = moved.directory ?? (await this.getSession(fork.id)).directory;
    if (!sameDir(where, directory)) {
      await this.deleteSession(fork.id);
      throw new Error(`OpenCode did not move the forked session to ${directory}`);
    }
    return { ...fork, directory };
  }

  async abortSession(id: string): Promise<void> {
    if (this.generation === "v1") await this.request("POST", `/session/${this.id(id)}/abort`, { body: {} });
    else await this.request("POST", `/session/${this.id(id)}/interrupt`, { query: { resume: "false" } }).catch(() => undefined);
  }

  async deleteSession(id: string): Promise<void> {
    await this.request("DELETE", `/session/${this.id(id)}`).catch(() => undefined);
  }

  async revertSession(id: string, messageId: string): Promise<void> {
    if (this.generation === "v1") await this.request("POST", `/session/${this.id(id)}/revert`, { body: { messageID: messageId } });
    else {
      await this.request("POST", `/session/${this.id(id)}/revert/stage`, { body: { messageID: messageId } });
      await this.request("POST", `/session/${this.id(id)}/revert/commit`, { body: {} });
    }
  }

  async summarizeSession(id: string, model: ModelRef): Promise<string | undefined> {
    if (this.generation === "v1") {
      await this.request("POST", `/session/${this.id(id)}/summarize`, { body: model, timeoutMs: 30 * 60_000 });
      return undefined;
    }
    await this.configureTurn(id, model, undefined, undefined);
    const r = obj(await this.request("POST", `/session/${this.id(id)}/compact`, { body: { delivery: "queue" } }));
    return str(r?.id) || str(r?.inputID) || undefined;
  }

  private async configureTurn(id: string, model: ModelRef | undefined, agent: string | undefined, variant: string | undefined): Promise<void> {
    const work: Promise<unknown>[] = [];
    if (model) {
      const key = [model.providerID, model.modelID, variant ?? ""].join("/");
      if (this.configuredModels.get(id) !== key) {
        setBounded(this.configuredModels, id, key, 256);
        work.push(this.request("POST", `/session/${this.id(id)}/model`, { body: { model: { providerID: model.providerID, id: model.modelID, variant } } }));
      }
    }
    if (agent && this.configuredAgents.get(id) !== agent) {
      setBounded(this.configuredAgents, id, agent, 256);
      work.push(this.request("POST", `/session/${this.id(id)}/agent`, { body: { agent } }));
    }
    await Promise.all(work);
  }

  async promptAsync(o: { sessionID: string; model: ModelRef; agent?: string; variant?: string; parts: Obj[]; delivery?: string }): Promise<string | undefined> {
    if (this.generation === "v1") {
      await this.request("POST", `/session/${this.id(o.sessionID)}/prompt_async`, { body: { model: o.model, agent: o.agent, variant: o.variant, parts: o.parts } });
      return undefined;
    }
    await this.configureTurn(o.sessionID, o.model, o.agent, o.variant);
    const text = o.parts.filter((p) => p.type === "text").map((p) => str(p.text)).join("\n\n");
    const files = o.parts.filter((p) => p.type === "file").map((p) => ({ uri: p.url, name: p.filename }));
    const r = obj(await this.request("POST", `/session/${this.id(o.sessionID)}/prompt`, { body: { text, files, delivery: o.delivery ?? "queue" } }));
    return str(r?.id) || str(r?.inputID) || undefined;
  }

  async replyPermission(id: string, reply: "once" | "reject"): Promise<void> {
    if (this.generation === "v1") {
      await this.request("POST", `/permission/${this.id(id)}/reply`, { body: { reply } });
      return;
    }
    const owner = this.permissionSessions.get(id);
    if (!owner) throw new Error(`OpenCode permission ${id} has no owning session`);
    await this.request("POST", `/session/${this.id(owner)}/permission/${this.id(id)}/reply`, { body: { decision: reply } });
  }

  async replyQuestion(id: string, answers: string[][]): Promise<void> {
    if (this.generation === "v1") {
      await this.request("POST", `/question/${this.id(id)}/reply`, { body: { answers } });
      return;
    }
    const form = this.forms.get(id);
    if (!form) throw new Error(`OpenCode form ${id} is not pending`);
    const answer: Obj = {};
    form.fields.forEach((f, i) => {
      const chosen = (answers[i] ?? []).map((label) => f.options[label] ?? label);
      if (f.type === "number" || f.type === "integer") {
        if (chosen[0] !== undefined && chosen[0] !== "") answer[f.key] = Number.isFinite(Number(chosen[0])) ? Number(chosen[0]) : chosen[0];
      } else if (f.type === "multiselect" || f.type === "multi") answer[f.key] = chosen;
      else if (f.type === "boolean") answer[f.key] = /^(yes|true)$/i.test(chosen[0] ?? "");
      else answer[f.key] = chosen.length <= 1 ? chosen[0] ?? "" : chosen;
    });
    await this.request("POST", `/session/${this.id(form.sessionId)}/form/${this.id(id)}/reply`, { body: { answer } });
  }

  async rejectQuestion(id: string): Promise<void> {
    if (this.generation === "v1") {
      await this.request("POST", `/question/${this.id(id)}/reject`, { body: {} });
      return;
    }
    const form = this.forms.get(id);
    if (!form) throw new Error(`OpenCode form ${id} is not pending`);
    await this.request("DELETE", `/session/${this.id(form.sessionId)}/form/${this.id(id)}`);
  }

  // Follows the server's event stream through the core's relay.
  async subscribeEvents(harnessSessionId: string, onEvent: (type: string, properties: Obj) => void, onEnd: (error?: string) => void): Promise<void> {
    const translator = new OpenCodeV2Translator();
    this.translators.set(harnessSessionId, translator);
    const release = await acquireHarnessChannelsReady();
    this.channels.get(harnessSessionId)?.();
    this.channels.set(harnessSessionId, release);
    listenHarnessStream(
      harnessSessionId,
      (data) => {
        let parsed: Obj | undefined;
        try {
          parsed = obj(JSON.parse(data));
        } catch {
          parsed = undefined;
        }
        if (!parsed) return;
        if (this.generation === "v1") {
          onEvent(str(parsed.type), obj(parsed.properties) ?? {});
          return;
        }
        const props = obj(parsed.properties) ?? obj(parsed.data) ?? {};
        for (const ev of translator.translate(str(parsed.type), props)) {
          const adjusted = this.adjust(ev.type, ev.properties);
          if (adjusted) onEvent(adjusted.type, adjusted.properties);
        }
      },
      onEnd,
    );
    try {
      await openHarnessStream(harnessSessionId, this.url("/event"), this.headers(false));
    } catch (error) {
      this.releaseChannels(harnessSessionId);
      throw error;
    }
  }

  private releaseChannels(harnessSessionId: string): void {
    this.channels.get(harnessSessionId)?.();
    this.channels.delete(harnessSessionId);
  }

  private adjust(type: string, p: Obj): { type: string; properties: Obj } | undefined {
    if (type === "permission.asked") {
      const id = str(p.id) || str(p.requestID);
      const session = str(p.sessionID);
      if (id && session) setBounded(this.permissionSessions, id, session, 256);
      const source = obj(p.tool) ?? obj(p.source);
      return {
        type,
        properties: {
          ...p,
          permission: str(p.permission) || str(p.action) || "tool",
          patterns: p.patterns ?? p.resources,
          tool: source ? { ...source, callID: source.callID ?? source.id } : undefined,
        },
      };
    }
    if (type === "form.created") {
      const form = obj(p.form) ?? p;
      const id = str(form.id);
      const sessionID = str(form.sessionID) || str(p.sessionID);
      if (!id || !sessionID) return undefined;
      const fields = (Array.isArray(form.fields) ? form.fields : []).map(obj).filter((f): f is Obj => !!f);
      const stored = fields.map((f, i) => {
        const options: Record<string, string> = {};
        for (const o of Array.isArray(f.options) ? f.options : []) {
          const oo = obj(o);
          if (oo) options[str(oo.label) || String(oo.value)] = String(oo.value ?? oo.label);
          else options[String(o)] = String(o);
        }
        return { key: str(f.key) || `field_${i}`, type: str(f.type), options };
      });
      setBounded(this.forms, id, { sessionId: sessionID, fields: stored }, 256);
      const questions = fields.map((f, i) => {
        const opts = f.type === "boolean" ? ["Yes", "No"] : Object.keys(stored[i].options);
        return {
          id: str(f.key) || `field_${i}`,
          header: str(f.title),
          question: str(f.prompt) || str(f.title) || str(f.description) || str(f.key),
          multiple: f.type === "multiselect",
          custom: !opts.length,
          options: opts.map((label) => ({ label })),
        };
      });
      return { type: "question.asked", properties: { id, sessionID, questions } };
    }
    if (type === "message.updated") {
      const info = obj(p.info) ?? {};
      if (!info.role && info.type) return { type, properties: { ...p, info: { ...info, role: info.type } } };
    }
    return { type, properties: p };
  }

  async closeEvents(harnessSessionId: string): Promise<void> {
    this.translators.delete(harnessSessionId);
    this.permissionSessions.clear();
    this.forms.clear();
    await closeHarnessStream(harnessSessionId).catch(() => undefined);
    this.releaseChannels(harnessSessionId);
  }
}

export function sameDir(a: string | undefined, b: string | undefined): boolean {
  const n = (p: string | undefined) => (p ?? "").replace(/\\/g, "/").replace(/\/+$/, "");
  return n(a) === n(b);
}

// Turns the newer server generation's events into the older shapes.
export class OpenCodeV2Translator {
  private assistant = new Map<string, Obj>();
  private parts = new Map<string, { open: boolean; seen: boolean }>();
  private tools = new Map<string, Obj>();

  translate(type: string, p: Obj): { type: string; properties: Obj }[] {
    const sessionID = str(p.sessionID);
    switch (type) {
      case "session.created":
        return [{ type, properties: { info: { id: str(obj(p.info)?.id) || str(p.id) || sessionID, parentID: obj(p.info)?.parentID ?? p.parentID } } }];
      case "session.step.started": {
        const id = str(p.assistantMessageID);
        if (!id) return [];
        const info = { id, sessionID, role: "assistant", agent: p.agent, providerID: p.providerID, modelID: p.modelID };
        setBounded(this.assistant, id, info, 512);
        return [{ type: "message.updated", properties: { info } }];
      }
      case "session.step.ended":
      case "session.step.failed": {
        const id = str(p.assistantMessageID);
        const info = this.assistant.get(id);
        if (!info) return [];
        this.assistant.delete(id);
        return [{ type: "message.updated", properties: { info: { ...info, tokens: p.tokens, cost: p.cost } } }];
      }
      case "session.text.started":
      case "session.text.delta":
      case "session.text.ended":
      case "session.reasoning.started":
      case "session.reasoning.delta":
      case "session.reasoning.ended": {
        const kind = type.includes("reasoning") ? "reasoning" : "text";
        const messageID = str(p.messageID) || str(p.assistantMessageID);
        if (!messageID) return [];
        const partID = `${messageID}:${kind}:${typeof p.ordinal === "number" ? p.ordinal : 0}`;
        const state = this.parts.get(partID) ?? { open: false, seen: false };
        setBounded(this.parts, partID, state, 512);
        const part = (text: string) => ({ id: partID, sessionID, messageID, type: kind, text });
        if (type.endsWith(".started")) {
          state.open = true;
          return [{ type: "message.part.updated", properties: { part: part("") } }];
        }
        if (type.endsWith(".delta")) {
          const delta = str(p.delta) || str(p.text);
          if (!delta) return [];
          if (!state.open && !state.seen) {
            state.open = true;
            state.seen = true;
            return [{ type: "message.part.updated", properties: { part: part(delta) } }];
          }
          state.seen = true;
          return [{ type: "message.part.delta", properties: { sessionID, messageID, partID, field: "text", delta } }];
        }
        state.open = false;
        return typeof p.text === "string" ? [{ type: "message.part.updated", properties: { part: part(p.text) } }] : [];
      }
      case "session.tool.input.started":
      case "session.tool.called":
      case "session.tool.progress":
      case "session.tool.success":
      case "session.tool.failed": {
        const toolId = str(p.toolCallID) || str(p.id);
        if (!toolId || !sessionID) return [];
        const key = `${sessionID}:${toolId}`;
        const known = this.tools.get(key) ?? {};
        const status = type.endsWith("input.started") ? "pending" : type.endsWith(".success") ? "completed" : type.endsWith(".failed") ? "error" : "running";
        const output = Array.isArray(p.content) ? p.content.map((c) => str(obj(c)?.text)).filter(Boolean).join("") : str(p.output);
        const part: Obj = {
          id: str(known.id) || `${str(p.messageID) || sessionID}:${toolId}`,
          sessionID,
          messageID: str(p.messageID) || str(known.messageID),
          type: "tool",
          callID: toolId,
          tool: str(p.name) || str(p.tool) || str(known.tool) || "tool",
          state: { status, input: p.input ?? obj(known.state)?.input, output, metadata: p.metadata, error: p.error },
        };
        setBounded(this.tools, key, part, 512);
        return [{ type: "message.part.updated", properties: { part } }];
      }
      case "session.execution.succeeded":
      case "session.execution.interrupted":
        return [{ type: "session.idle", properties: { sessionID, execution: type.endsWith("succeeded") ? "succeeded" : "interrupted" } }];
      case "session.execution.failed":
        return [{ type: "session.error", properties: { sessionID, error: p.error, execution: "failed" } }];
      case "session.retry.scheduled": {
        let message = "Retrying";
        if (p.attempt !== undefined) message += ` (attempt ${p.attempt})`;
        const err = str(obj(p.error)?.message) || str(p.error);
        if (err) message += `: ${err}`;
        return [{ type: "session.status", properties: { sessionID, status: { type: "retry", message } } }];
      }
      default:
        return [{ type, properties: p }];
    }
  }
}

export async function openCodeVersion(command: string, cwd: string): Promise<OpenCodeGeneration> {
  const out = await execHarness(command, ["--version"], cwd, "opencode");
  return openCodeGeneration(String(out?.stdout ?? ""));
}

export async function openCodeBackgroundService(command: string, cwd: string): Promise<{ url: string; password: string }> {
  const loopback = /^https?:\/\/(127\.0\.0\.1|localhost):\d+\/?$/;
  const findUrl = (text: string) => text.split(/\r?\n/).map((l) => l.trim()).find((l) => loopback.test(l));
  let url = findUrl(String((await execHarness(command, ["service", "status"], cwd, "opencode"))?.stdout ?? ""));
  if (!url) {
    let started;
    try {
      started = await execHarness(command, ["service", "start"], cwd, "opencode");
    } catch (error) {
      throw new Error(`Could not start the OpenCode background service: ${(error as Error).message}`);
    }
    url = findUrl(String(started?.stdout ?? "")) ?? findUrl(String((await execHarness(command, ["service", "status"], cwd, "opencode"))?.stdout ?? ""));
  }
  if (!url) throw new Error("OpenCode background service did not report a local URL.");
  const password = String((await execHarness(command, ["service", "get", "password"], cwd, "opencode"))?.stdout ?? "").trim();
  if (!password) throw new Error("OpenCode background service did not report a password.");
  return { url, password };
}

/** The message of a session failure: its error's data message, its own, or its inner error's; else `fallback`. */
export function openCodeErrorText(p: Obj, fallback: string): string {
  const err = obj(p.error) ?? p;
  return str(obj(err.data)?.message) || str(err.message) || str(obj(err.error)?.message) || fallback;
}

const MCP_STATUSES = new Set(["connected", "pending", "disabled", "failed", "needs_auth"]);
const NEEDS_ERROR = new Set(["failed", "needs_auth"]);

/**
 * The second generation's MCP server list, checked: every entry a name (trimmed,
 * non-empty, no control characters, not repeated) with a known status, a
 * failed or unauthorised one with its error text.
 */
export function checkedMcpStatusList(value: unknown): { name: string; status: { status: string; error?: string } }[] {
  const invalid = () => new Error("OpenCode returned an invalid MCP server status list");
  if (!Array.isArray(value)) throw invalid();
  const seen = new Set<string>();
  return value.map((entry) => {
    const o = obj(entry);
    const name = o?.name;
    const status = obj(o?.status);
    // eslint-disable-next-line no-control-regex
    if (typeof name !== "string" || !name || name.trim() !== name || /[\u0000-\u001f\u007f-\u009f]/.test(name) || seen.has(name)) throw invalid();
    const kind = status?.status;
    if (typeof kind !== "string" || !MCP_STATUSES.has(kind)) throw invalid();
    const error = status?.error;
    if (NEEDS_ERROR.has(kind) && (typeof error !== "string" || !error)) throw invalid();
    seen.add(name);
    return { name, status: { status: kind, ...(typeof error === "string" ? { error } : {}) } };
  });
}
