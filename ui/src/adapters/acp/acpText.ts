// One-shot text runs over the Agent Client Protocol (Cursor, Grok Build): a
// private child, one tool session in "ask" mode, one prompt whose message
// chunks are the answer. Every permission request is refused, questions are
// skipped, and the child stops after each run.
import { denyOption, nativeModel, startToolProcess, stopToolProcess, UUID_RE, type ToolProcess } from "../../harness/adapterKit";
import { execHarness, windowHelperSession } from "../../harness/client";
import { errorMessage, HelperToolAttemptError } from "../../harness/errors";
import { AcpClient } from "../lineClient";
import { obj, str, type Obj } from "../../harness/pick";
import type { EventSink } from "../../harness/types";
import { mergeStreamText } from "../../lib/streamText";
import { TextAnswer, OneInstanceGenerator, type TextRunRequest } from "../textRuns";
import { findSettingOption, readConfigOptions, type ConfigOption } from "./acpAdapter";

const CAPS = { fs: { readTextFile: false, writeTextFile: false }, terminal: false };
const START_TIMEOUT_MS = 60_000;
const REQUEST_TIMEOUT_MS = 20_000;
const PROMPT_TIMEOUT_MS = 20_000;

interface AcpTextTool {
  harness: "cursor" | "grok";
  session: string;
  label: string;
  defaultModel: string;
  args: (model: string, effort: string) => string[];
  capabilities: Obj;
  /** The settings part of the reuse key. */
  key: (r: TextRunRequest) => string;
  authenticate: (client: AcpClient, init: Obj) => Promise<void>;
  setup: (client: AcpClient, sessionId: string, options: ConfigOption[], model: string, r: TextRunRequest) => Promise<void>;
  /** Answers the tool's own requests; false leaves them to the common answer. */
  answer: (client: AcpClient, id: number | string, method: string) => boolean;
  cleanup?: (command: string, cwd: string, sessionId: string) => Promise<void>;
}

const ignore = () => undefined;

/** The authentication method a headless Grok Build start uses. */
export function grokTextAuthMethod(init: Obj): string | undefined {
  const ids = (Array.isArray(init.authMethods) ? init.authMethods : []).map((m) => str(obj(m)?.id)).filter(Boolean);
  const usable = ids.filter((id) => !/^[a-z0-9-]+(\.[a-z0-9-]+)*\.(ai|com|io|dev|net|org)$/i.test(id));
  const preferred = str(init.defaultAuthMethodId);
  if (usable.includes("xai.api_key")) return "xai.api_key";
  if (preferred && usable.includes(preferred)) return preferred;
  if (usable.includes("cached_token")) return "cached_token";
  return usable[0];
}

async function setOption(client: AcpClient, sessionId: string, configId: string, value: string): Promise<boolean> {
  try {
    await client.request("session/set_config_option", { sessionId, configId, value }, REQUEST_TIMEOUT_MS);
    return true;
  } catch {
    return false;
  }
}

export const CURSOR_TEXT: AcpTextTool = {
  harness: "cursor",
  session: windowHelperSession("orvex-text"),
  label: "Cursor",
  defaultModel: "composer-2.5",
  args: () => ["acp"],
  capabilities: { ...CAPS, _meta: { parameterizedModelPicker: true } },
  key: (r) => JSON.stringify(r.modelSettings ?? {}),
  authenticate: (client) => client.request("authenticate", { methodId: "cursor_login" }, REQUEST_TIMEOUT_MS).then(ignore, ignore),
  setup: async (client, sessionId, options, model, r) => {
    await client.request("session/set_mode", { sessionId, modeId: "ask" }, REQUEST_TIMEOUT_MS).catch(ignore);
    const modelOption = options.find((o) => o.category === "model" || o.id === "model")?.id ?? "model";
    if (!(await setOption(client, sessionId, modelOption, model))) {
      await client.request("session/set_model", { sessionId, modelId: model }, REQUEST_TIMEOUT_MS).catch(ignore);
    }
    for (const [name, value] of Object.entries(r.modelSettings ?? {})) {
      const option = value === undefined ? undefined : findSettingOption(options, name);
      if (option && option.id !== modelOption) await setOption(client, sessionId, option.id, value!);
    }
  },
  answer: (client, id, method) => {
    if (method !== "cursor/ask_question") return false;
    void client.respond(id, { outcome: { outcome: "skipped", reason: "Text generation does not answer questions" } }).catch(ignore);
    return true;
  },
};

const grokEffort = (r: TextRunRequest) => r.modelSettings?.effort || r.modelSettings?.reasoning || "low";

export const GROK_TEXT: AcpTextTool = {
  harness: "grok",
  session: windowHelperSession("orvex-grok-text"),
  label: "Grok Build",
  defaultModel: "grok-4.6",
  args: (model, effort) => ["--no-auto-update", "--permission-mode", "dontAsk", "agent", "--no-leader", "--model", model, "--reasoning-effort", effort, "stdio"],
  capabilities: CAPS,
  key: (r) => JSON.stringify({ effort: grokEffort(r) }),
  authenticate: async (client, init) => {
    const methodId = grokTextAuthMethod(init);
    if (methodId) await client.request("authenticate", { methodId, _meta: { headless: true } }, REQUEST_TIMEOUT_MS).catch(ignore);
  },
  setup: async (client, sessionId, _options, model, r) => {
    await client.request("session/set_model", { sessionId, modelId: model }, REQUEST_TIMEOUT_MS).catch(ignore);
    await client.request("session/set_mode", { sessionId, modeId: grokEffort(r) }, REQUEST_TIMEOUT_MS).catch(ignore);
  },
  answer: (client, id, method) => {
    if (method !== "_x.ai/ask_user_question" && method !== "x.ai/ask_user_question") return false;
    void client.respond(id, { outcome: "skip_interview" }).catch(ignore);
    return true;
  },
  cleanup: async (command, cwd, sessionId) => {
    if (!UUID_RE.test(sessionId)) return;
    try {
      await execHarness(command, ["--no-auto-update", "sessions", "delete", sessionId], cwd, "grok");
    } catch (error) {
      console.info("[orvex] Grok text session cleanup", errorMessage(error));
    }
  },
};

interface Instance {
  proc?: ToolProcess;
  client: AcpClient;
  cwd: string;
  model: string;
  key: string;
  sessionId: string;
  options: ConfigOption[];
  exited: boolean;
  helperOnly: boolean;
  answer?: TextAnswer;
  sink?: EventSink;
}

export class AcpTextGenerator extends OneInstanceGenerator<Instance> {
  constructor(private tool: AcpTextTool) {
    super();
  }

  protected async close(live: Instance): Promise<void> {
    live.answer?.fail(new Error(`${this.tool.label} text generator stopped`));
    live.client.close(new Error(`${this.tool.label} text generator exited`));
    await stopToolProcess(live.proc);
    if (this.tool.cleanup && live.proc && live.sessionId) await this.tool.cleanup(live.proc.command, live.cwd, live.sessionId);
  }

  private modelOf(r: TextRunRequest): string {
    return nativeModel(r.model, this.tool.harness) ?? this.tool.defaultModel;
  }

  protected async ensure(r: TextRunRequest): Promise<Instance> {
    const model = this.modelOf(r);
    const key = this.tool.key(r);
    const old = this.live;
    if (old && !old.exited && old.cwd === r.cwd && old.model === model && old.key === key) return old;
    // Cursor opens another tool session on a running child before starting anew.
    if (old && !old.exited && this.tool.harness === "cursor" && (await this.openSession(old, r, model, key).then(() => true, () => false))) return old;
    await this.stop();
    let live!: Instance;
    const client = new AcpClient(
      this.tool.session,
      { onNotification: (m, p) => this.onNotification(live, m, p), onRequest: (id, m, p) => this.onRequest(live, id, m, p) },
      { label: `${this.tool.harness}-text` },
    );
    live = { client, cwd: r.cwd, model, key, sessionId: "", options: [], exited: false, helperOnly: !!r.helperOnly };
    this.live = live;
    live.proc = await startToolProcess({
      sessionId: this.tool.session,
      provider: this.tool.harness,
      args: this.tool.args(model, grokEffort(r)),
      cwd: r.cwd,
      onLine: (line) => client.pushLine(line),
      onExit: () => {
        live.exited = true;
        const text = `${this.tool.label} text generator exited`;
        client.close(new Error(text));
        live.answer?.fail(new Error(text));
      },
    });
    const init = obj(
      await client.request(
        "initialize",
        { protocolVersion: 1, clientCapabilities: this.tool.capabilities, clientInfo: { name: "orvex-text", version: "0.1.0" } },
        START_TIMEOUT_MS,
      ),
    ) ?? {};
    await this.tool.authenticate(client, init);
    await this.openSession(live, r, model, key);
    return live;
  }

  private async openSession(live: Instance, r: TextRunRequest, model: string, key: string): Promise<void> {
    const result = obj(await live.client.request("session/new", { cwd: r.cwd, mcpServers: [] }, REQUEST_TIMEOUT_MS));
    const sessionId = str(result?.sessionId);
    if (!sessionId) throw new Error(`${this.tool.label} did not return a session id`);
    Object.assign(live, { sessionId, cwd: r.cwd, model, key, options: readConfigOptions(result) ?? [] });
    await this.tool.setup(live.client, sessionId, live.options, model, r);
  }

  protected async answer(r: TextRunRequest): Promise<string> {
    const live = await this.ensure(r);
    const answer = new TextAnswer({
      timeoutMs: r.timeoutMs ?? PROMPT_TIMEOUT_MS,
      timeoutMessage: `${this.tool.label} text generation timed out`,
      signal: r.signal,
      onAbort: () => void live.client.notify("session/cancel", { sessionId: live.sessionId }).catch(ignore),
    });
    live.answer = answer;
    live.sink = r.onEvent;
    live.helperOnly = !!r.helperOnly;
    live.client.request("session/prompt", { sessionId: live.sessionId, prompt: [{ type: "text", text: r.prompt }] }, r.timeoutMs ?? PROMPT_TIMEOUT_MS).then(
      () => {
        const text = answer.output.trim();
        if (text) answer.done(text);
        else answer.fail(new Error(`${this.tool.label} returned empty output.`));
      },
      (error) => {
        void live.client.notify("session/cancel", { sessionId: live.sessionId }).catch(ignore);
        answer.fail(error);
      },
    );
    return answer.promise;
  }

  private onNotification(live: Instance, method: string, params: unknown): void {
    if (!live || method !== "session/update" || !live.answer?.open) return;
    const update = obj(obj(params)?.update) ?? {};
    const kind = str(update.sessionUpdate);
    if (kind === "tool_call" && live.helperOnly) {
      live.answer.fail(new HelperToolAttemptError(this.tool.harness, str(update.title) || str(update.kind) || "tool"));
      return;
    }
    if (kind !== "agent_message_chunk" && kind !== "agent_message") return;
    const text = str(obj(update.content)?.text);
    if (!text) return;
    const before = live.answer.output;
    live.answer.output = mergeStreamText(before, text);
    const added = live.answer.output.startsWith(before) ? live.answer.output.slice(before.length) : text;
    if (!added) return;
    try {
      live.sink?.({ type: "message.delta", text: added });
    } catch (error) {
      console.warn(`[orvex] ${this.tool.harness} text event`, errorMessage(error));
    }
  }

  private onRequest(live: Instance, id: number | string, method: string, params: unknown): void {
    if (!live) return;
    if (method === "session/request_permission") {
      if (live.helperOnly && live.answer?.open) live.answer.fail(new HelperToolAttemptError(this.tool.harness, str(obj(obj(params)?.toolCall)?.title) || "tool"));
      const offered = (Array.isArray(obj(params)?.options) ? (obj(params)!.options as unknown[]) : []).map((o) => str(obj(o)?.optionId));
      const optionId = offered.find((o) => /reject|deny|cancel/i.test(o)) ?? denyOption(offered);
      void live.client.respond(id, { outcome: { outcome: "selected", optionId } }).catch(ignore);
      return;
    }
    if (this.tool.answer(live.client, id, method)) return;
    void live.client.respond(id, {}).catch(ignore);
  }
}

export const cursorTextGenerator = new AcpTextGenerator(CURSOR_TEXT);
export const grokTextGenerator = new AcpTextGenerator(GROK_TEXT);
