// Codex user-input questions and MCP elicitations: validation, what is shown
// and how each is answered.
import type { HarnessEvent } from "../../harness/types";
import { obj, str, type Obj } from "../../harness/pick";

export interface CodexQuestion {
  id: string;
  header?: string;
  prompt: string;
  multiSelect: boolean;
  allowCustom: boolean;
  options: { id: string; label: string; description?: string }[];
  blocking: boolean;
}

// Reads "item/tool/requestUserInput"; a text result is the refusal shown as status.
export function readUserInputQuestions(params: unknown): CodexQuestion[] | string {
  const list = obj(params)?.questions;
  if (!Array.isArray(list) || !list.length) return "Codex sent an unsupported user-input request.";
  const qs = list.map(obj);
  if (qs.some((q) => q?.isSecret === true)) return "Codex requested secret input. Orvex cannot collect secret answers securely.";
  const out: CodexQuestion[] = [];
  const seen = new Set<string>();
  for (const q of qs) {
    const id = str(q?.id).trim();
    const text = str(q?.question ?? q?.text).trim();
    const rawOptions = Array.isArray(q?.options) ? q!.options.map(obj) : [];
    if (!q || !id || !text || rawOptions.some((o) => !o || !str(o.label).trim())) return "Codex sent an unsupported user-input question.";
    if (seen.has(id)) return "Codex sent duplicate user-input question IDs.";
    seen.add(id);
    const options = rawOptions.map((o, i) => ({ id: `${i}`, label: str(o!.label), ...(o!.description ? { description: str(o!.description) } : {}) }));
    out.push({
      id,
      prompt: text,
      ...(q.header ? { header: str(q.header) } : {}),
      multiSelect: false,
      allowCustom: q.isOther === true || !options.length,
      options,
      blocking: q.isBlocking !== false,
    });
  }
  return out;
}

export function readAsyncQuestions(list: unknown): CodexQuestion[] | string {
  if (!Array.isArray(list)) return "Codex sent an unsupported async user-input request.";
  const out: CodexQuestion[] = [];
  for (const [i, raw] of list.entries()) {
    const q = obj(raw);
    const title = str(q?.title).trim();
    const options = Array.isArray(q?.options) ? q!.options : [];
    if (!q || !title || options.some((o) => typeof o !== "string" || !o.trim())) return "Codex sent an unsupported async user-input question.";
    out.push({
      id: `q${i + 1}`,
      prompt: title,
      multiSelect: false,
      allowCustom: true,
      options: (options as string[]).map((label, k) => ({ id: String(k), label })),
      blocking: false,
    });
  }
  return out;
}

export function answerLabels(q: CodexQuestion, chosen: string[], custom?: string): string[] {
  const labels = chosen.map((id) => q.options.find((o) => o.id === id)?.label).filter((l): l is string => !!l);
  if (custom?.trim()) labels.push(custom.trim());
  return labels;
}

const SECRET_WORDS = [
  "password", "passwd", "passphrase", "passcode", "secret", "credential", "credentials", "api key", "apikey", "private key",
  "access token", "refresh token", "auth token", "bearer token", "session token", "otp", "one time password", "one time code",
  "verification code", "2fa code", "mfa code",
];
const SECRET_EXACT = new Set(["token", "pin", "pin code", "code"]);

function words(t: string): string {
  return " " + t.toLowerCase().replace(/[_\-.]+/g, " ").replace(/\s+/g, " ").trim() + " ";
}

export function looksSecret(key: string, label = "", description = ""): boolean {
  const all = [key, label, description].map(words);
  if (all.some((w) => SECRET_WORDS.some((s) => w.includes(` ${s} `)))) return true;
  return [key, label].some((t) => SECRET_EXACT.has(t.trim().toLowerCase()));
}

export type FormField =
  | { key: string; type: "text"; label: string; required: boolean; format?: string; minLength?: number; maxLength?: number; default?: string }
  | { key: string; type: "choice"; label: string; required: boolean; options: { value: string; label: string }[]; default?: string }
  | { key: string; type: "number"; label: string; required: boolean; integer: boolean; minimum?: number; maximum?: number; default?: number }
  | { key: string; type: "boolean"; label: string; required: boolean; default?: boolean }
  | { key: string; type: "multi"; label: string; required: boolean; options: { value: string; label: string }[]; minItems?: number; maxItems?: number; default?: string[] };

export type ElicitationReading =
  | { kind: "approval"; title: string; content: Obj; toolGrant?: string; server: string }
  | { kind: "form"; server: string; message: string; fields: FormField[] }
  | { kind: "refused"; server: string; status: string };

const APPROVAL_SCHEMA_KEYS = new Set(["type", "properties", "required", "title", "description", "$schema", "additionalProperties"]);
const BOOL_KEYS = new Set(["type", "title", "description", "default"]);

function choiceOptions(schema: Obj): { value: string; label: string }[] | undefined {
  if (Array.isArray(schema.enum) && Array.isArray(schema.oneOf)) return undefined;
  if (Array.isArray(schema.enum)) {
    const names = Array.isArray(schema.enumNames) ? schema.enumNames : [];
    return schema.enum.map((v, i) => ({ value: String(v), label: str(names[i]) || String(v) }));
  }
  if (Array.isArray(schema.oneOf)) return schema.oneOf.map(obj).map((o) => ({ value: String(o?.const ?? ""), label: str(o?.title) || String(o?.const ?? "") }));
  return undefined;
}

/** A schema's length or item limits that are whole numbers; any other value is ignored. */
function limits<K extends string>(schema: Obj, ...keys: K[]): Partial<Record<K, number>> {
  const out: Partial<Record<K, number>> = {};
  for (const k of keys) {
    const v = schema[k];
    if (typeof v === "number" && Number.isInteger(v) && v >= 0) out[k] = v;
  }
  return out;
}

export function readElicitation(params: unknown, toolNameOf?: (server: string, message: string) => string | undefined): ElicitationReading {
  const p = obj(params) ?? {};
  const server = str(p.serverName) || "MCP server";
  const mode = str(p.mode);
  const schema = obj(p.requestedSchema) ?? {};
  const props = obj(schema.properties) ?? {};
  const required = Array.isArray(schema.required) ? schema.required.map(String) : [];
  const message = str(p.message);
  const propKeys = Object.keys(props);
  const formMode = ["form", "openai/form", "openaiForm"].includes(mode);
  const approvalShaped =
    formMode &&
    schema.type === "object" &&
    Object.keys(schema).every((k) => APPROVAL_SCHEMA_KEYS.has(k)) &&
    required.every((r) => r in props) &&
    propKeys.length <= 1 &&
    propKeys.every((k) => obj(props[k])?.type === "boolean" && Object.keys(obj(props[k])!).every((x) => BOOL_KEYS.has(x)));
  if (approvalShaped) {
    const serverName = str(p.serverName) || "MCP";
    let title = `${serverName}: ${message || "Approve request"}`;
    const content: Obj = {};
    if (propKeys.length) {
      const prop = obj(props[propKeys[0]])!;
      const extra = [str(prop.title), str(prop.description)].filter(Boolean).join(" — ");
      if (extra) title += ` — ${extra}`;
      content[propKeys[0]] = true;
    }
    const meta = obj(p._meta);
    let toolGrant: string | undefined;
    const persist = meta?.persist;
    if (
      mode === "form" &&
      !propKeys.length &&
      meta?.codex_approval_kind === "mcp_tool_call" &&
      (persist === "session" || (Array.isArray(persist) && persist.includes("session"))) &&
      str(p.serverName).trim()
    ) {
      const tool = str(meta.tool_name);
      const name = tool && tool.length <= 200 ? tool : toolNameOf?.(str(p.serverName), message);
      if (name) toolGrant = `${str(p.serverName)}\u0000${name}`;
    }
    return { kind: "approval", title, content, toolGrant, server: serverName };
  }
  const refuse = (why: string) => ({ kind: "refused" as const, server, status: why });
  if (mode === "url") return refuse(`${server} asked for a browser sign-in. Orvex can't show that here, so the request was cancelled. Complete it in the server's own interface.`);
  if (schema.type !== "object" || (schema.properties !== undefined && !obj(schema.properties))) {
    return refuse(`${server} sent a form Orvex couldn't read, so the request was cancelled. Complete it in the server's own interface.`);
  }
  if (propKeys.length > 20) return refuse(`${server} sent a form with more than 20 fields, so the request was cancelled. Complete it in the server's own interface.`);
  const fields: FormField[] = [];
  for (const key of propKeys) {
    const f = obj(props[key]);
    if (!f) return refuse(`${server} sent a form Orvex couldn't read, so the request was cancelled. Complete it in the server's own interface.`);
    const label = str(f.title) || key;
    if (looksSecret(key, label, str(f.description))) {
      return refuse(`${server} asked for a password or secret. Orvex doesn't collect secrets in forms, so the request was cancelled. Enter it in the server's own interface.`);
    }
    const req = required.includes(key);
    const type = str(f.type);
    const opts = choiceOptions(f);
    if (type === "string" && opts) fields.push({ key, type: "choice", label, required: req, options: opts, ...(f.default !== undefined ? { default: String(f.default) } : {}) });
    else if (type === "string") fields.push({ key, type: "text", label, required: req, format: str(f.format) || undefined, ...limits(f, "minLength", "maxLength"), ...(typeof f.default === "string" ? { default: f.default } : {}) });
    else if (type === "number" || type === "integer") fields.push({ key, type: "number", label, required: req, integer: type === "integer", minimum: f.minimum as number, maximum: f.maximum as number });
    else if (type === "boolean") fields.push({ key, type: "boolean", label, required: req, default: f.default as boolean });
    else if (type === "array" && obj(f.items) && choiceOptions(obj(f.items)!)) fields.push({ key, type: "multi", label, required: req, options: choiceOptions(obj(f.items)!)!, ...limits(f, "minItems", "maxItems") });
    else return refuse(`${server} sent a form with a field type Orvex can't show yet, so the request was cancelled. Complete it in the server's own interface.`);
  }
  return { kind: "form", server, message: message || "Fill in this form", fields };
}

// A submitted form whose keys and value types match its fields.
export function validFormReply(fields: FormField[], content: unknown): content is Obj {
  const c = obj(content);
  if (!c) return false;
  for (const k of Object.keys(c)) if (!fields.some((f) => f.key === k)) return false;
  for (const f of fields) {
    const v = c[f.key];
    if (v === undefined) {
      if (f.required) return false;
      continue;
    }
    const ok =
      (f.type === "text" && typeof v === "string") ||
      (f.type === "choice" && typeof v === "string" && f.options.some((o) => o.value === v)) ||
      (f.type === "number" && typeof v === "number" && (!f.integer || Number.isInteger(v))) ||
      (f.type === "boolean" && typeof v === "boolean") ||
      (f.type === "multi" && Array.isArray(v) && v.every((x) => f.options.some((o) => o.value === x)));
    if (!ok) return false;
  }
  return true;
}

export function questionEvent(requestId: string, questions: CodexQuestion[], autoResolveAt?: number): HarnessEvent {
  const ev: HarnessEvent = {
    type: "question.asked",
    requestId,
    title: questions[0]?.header || questions[0]?.prompt || "Question",
    questions: questions.map(({ blocking: _b, ...q }) => q),
  };
  if (autoResolveAt !== undefined) ev.autoResolveAt = autoResolveAt;
  return ev;
}
