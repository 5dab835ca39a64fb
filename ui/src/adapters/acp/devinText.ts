// Devin's one-shot text runs: every prompt starts its own "devin acp" child
// under a fresh session id, signs in with the stored key only (never through
// the browser), asks in "ask" mode and takes only the main agent's message
// text. The tool session is deleted and the child stopped afterwards.
import { nativeModel, newUuid, startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { errorMessage, HelperToolAttemptError } from "../../harness/errors";
import { AcpClient } from "../lineClient";
import { obj, str, type Obj } from "../../harness/pick";
import { mergeStreamText } from "../../lib/streamText";
import { TextAnswer, type TextGenerator, type TextRunRequest } from "../textRuns";
import { findSettingOption, readConfigOptions, type ConfigOption } from "./acpAdapter";
import { chooseDevinModel, devinModelFamilies, nearestEffort } from "./devinModels";

const REQUEST_TIMEOUT_MS = 30_000;
const PROMPT_TIMEOUT_MS = 5 * 60_000;
const DELETE_TIMEOUT_MS = 5_000;

export interface DevinTextStart {
  capabilities: Obj;
  authenticate: (client: AcpClient, init: Obj, options: { allowBrowser: boolean }) => Promise<void>;
}

interface Instance {
  session: string;
  proc?: ToolProcess;
  client: AcpClient;
  acpSessionId: string;
  helperOnly: boolean;
  answer?: TextAnswer;
}

export class DevinTextGenerator implements TextGenerator {
  private live = new Set<Instance>();

  constructor(private start: DevinTextStart) {}

  async warmup(): Promise<void> {
    /* every prompt starts its own child */
  }

  async stop(): Promise<void> {
    await Promise.all([...this.live].map((i) => this.close(i)));
  }

  async run(r: TextRunRequest): Promise<string> {
    const session = `orvex-devin-text-${newUuid()}`;
    let live!: Instance;
    const client = new AcpClient(
      session,
      { onNotification: (m, p) => this.onNotification(live, m, p), onRequest: (id, m, p) => this.onRequest(live, id, m, p) },
      { label: "devin-text" },
    );
    live = { session, client, acpSessionId: "", helperOnly: !!r.helperOnly };
    this.live.add(live);
    try {
      live.proc = await startToolProcess({
        sessionId: session,
        provider: "devin",
        args: ["acp"],
        cwd: r.cwd,
        onLine: (line) => client.pushLine(line),
        onExit: () => {
          client.close(new Error("Devin text prompt exited"));
          live.answer?.fail(new Error("Devin text prompt exited"));
        },
      });
      const init = obj(await client.request("initialize", { protocolVersion: 1, clientCapabilities: this.start.capabilities, clientInfo: { name: "orvex", version: "0.1.0" } }, REQUEST_TIMEOUT_MS)) ?? {};
      await this.start.authenticate(client, init, { allowBrowser: false });
      const opened = obj(await client.request("session/new", { cwd: r.cwd, mcpServers: [] }, REQUEST_TIMEOUT_MS)) ?? {};
      live.acpSessionId = str(opened.sessionId);
      if (!live.acpSessionId) throw new Error("Devin did not return a session id");
      await this.configure(live, readConfigOptions(opened) ?? [], r);
      return await this.prompt(live, r);
    } finally {
      await this.close(live);
    }
  }

  private async configure(live: Instance, options: ConfigOption[], r: TextRunRequest): Promise<void> {
    const { client, acpSessionId: sessionId } = live;
    await client.request("session/set_mode", { sessionId, modeId: "ask" }, REQUEST_TIMEOUT_MS).catch(() => undefined);
    const modelOption = options.find((o) => o.id === "model");
    const key = nativeModel(r.model, "devin");
    if (modelOption && key && key !== "default") {
      const value = chooseDevinModel(devinModelFamilies(modelOption.choices ?? [], str(modelOption.currentValue) || undefined), key, r.modelSettings ?? {});
      if (value !== modelOption.currentValue) await client.request("session/set_config_option", { sessionId, configId: "model", value }, REQUEST_TIMEOUT_MS).catch(() => undefined);
    }
    const effort = r.modelSettings?.effort ?? r.modelSettings?.reasoning;
    const level = effort ? findSettingOption(options, "effort") : undefined;
    const wanted = level && effort ? (level.choices?.length ? nearestEffort(effort, level.choices.map((c) => c.value)) : effort) : undefined;
    if (level && wanted && wanted !== level.currentValue) {
      await client.request("session/set_config_option", { sessionId, configId: level.id, value: wanted }, REQUEST_TIMEOUT_MS).catch(() => undefined);
    }
  }

  private prompt(live: Instance, r: TextRunRequest): Promise<string> {
    const answer = new TextAnswer({
      timeoutMs: 0,
      timeoutMessage: "",
      signal: r.signal,
      onAbort: () => void live.client.notify("session/cancel", { sessionId: live.acpSessionId }).catch(() => undefined),
    });
    live.answer = answer;
    live.client.request("session/prompt", { sessionId: live.acpSessionId, prompt: [{ type: "text", text: r.prompt }] }, r.timeoutMs ?? PROMPT_TIMEOUT_MS).then(
      () => {
        const text = answer.output.trim();
        if (text) answer.done(text);
        else answer.fail(new Error("Devin returned empty output."));
      },
      (error) => answer.fail(error),
    );
    return answer.promise;
  }

  private async close(live: Instance): Promise<void> {
    if (!this.live.delete(live)) return;
    live.answer?.fail(new Error("Devin text prompt stopped"));
    if (live.acpSessionId && !live.client.isClosed()) {
      await live.client.request("session/delete", { sessionId: live.acpSessionId }, DELETE_TIMEOUT_MS).catch(() => undefined);
    }
    live.client.close(new Error("Devin text prompt exited"));
    await stopToolProcess(live.proc);
  }

  private onNotification(live: Instance, method: string, params: unknown): void {
    if (!live?.answer?.open || method !== "session/update") return;
    const update = obj(obj(params)?.update) ?? {};
    // Sub-agents' messages are not part of the answer.
    if (obj(update._meta)?.["cognition.ai/subagent_context"]) return;
    const kind = str(update.sessionUpdate);
    if (kind === "tool_call" && live.helperOnly) {
      live.answer.fail(new HelperToolAttemptError("devin", str(update.title) || str(update.kind) || "tool"));
      return;
    }
    if (kind === "agent_message_chunk") live.answer.output = mergeStreamText(live.answer.output, str(obj(update.content)?.text));
  }

  private onRequest(live: Instance, id: number | string, method: string, params: unknown): void {
    if (!live) return;
    if (method === "session/request_permission") {
      const options = (Array.isArray(obj(params)?.options) ? (obj(params)!.options as unknown[]) : []).map(obj).filter((o): o is Obj => !!o);
      const deny =
        str(options.find((o) => o.kind === "reject_once")?.optionId) ||
        str(options.find((o) => o.kind === "reject_always")?.optionId) ||
        str(options.find((o) => /^(reject|deny)/.test(str(o.optionId)))?.optionId);
      if (live.helperOnly && live.answer?.open) live.answer.fail(new HelperToolAttemptError("devin", str(obj(obj(params)?.toolCall)?.title) || "tool"));
      void live.client.respond(id, { outcome: deny ? { outcome: "selected", optionId: deny } : { outcome: "cancelled" } }).catch(() => undefined);
      return;
    }
    void live.client.respondError(id, { code: -32601, message: `Method not found: ${method}` }).catch((error) => console.debug("[orvex] devin text", errorMessage(error)));
  }
}
