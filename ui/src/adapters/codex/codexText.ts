// Codex's one-shot text runs: a private "codex app-server" per run, one
// thread and one turn, the agent message as the answer, then the server
// stops. Every approval the server asks for is declined; in a helper-only
// run any tool item ends the run.
import { startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { codexOrvoStoreRestoreAgentState, windowHelperSession } from "../../harness/client";
import { errorMessage, HelperToolAttemptError } from "../../harness/errors";
import { JsonRpcLineClient } from "../lineClient";
import { obj, str, type Obj } from "../../harness/pick";
import type { EventSink } from "../../harness/types";
import { findModel } from "../../harness/modelRegistry";
import { TextAnswer, OneInstanceGenerator, textRunModel, type TextRunRequest } from "../textRuns";
import { codexStoreConnection } from "./codexStore";
import { codexResumeParams, codexThreadParams, codexTurnParams, isThreadNotFound, translateCodexNotification } from "./codexTranslate";

export const CODEX_TEXT_SESSION = windowHelperSession("orvex-codex-text");
const DEFAULT_MODEL = "gpt-5.6-luna";
const START_TIMEOUT_MS = 60_000;
const PROMPT_TIMEOUT_MS = 45_000;
const INTERRUPT_TIMEOUT_MS = 45_000;
const QUIET_ITEMS = new Set(["userMessage", "agentMessage", "reasoning", "contextCompaction"]);

/**
 * The effort a text run asks for: the requested one when the model offers it
 * (or offers no choice), else "low", else "none", else the model's default.
 */
export function codexTextEffort(model: string, requested: string | undefined): string {
  const setting = findModel(`codex:${model}`)?.settings?.find((s) => s.id === "reasoningEffort" || s.id === "effort");
  const offered = setting?.options.map((o) => o.value) ?? [];
  if (requested && (!offered.length || offered.includes(requested))) return requested;
  if (!offered.length || offered.includes("low")) return "low";
  if (offered.includes("none")) return "none";
  return setting?.value || "low";
}

interface Instance {
  proc?: ToolProcess;
  client: JsonRpcLineClient;
  key: string;
  threadId: string;
  turnId?: string;
  exited: boolean;
  interrupting?: Promise<void>;
  helperOnly: boolean;
  answer?: TextAnswer;
  sink?: EventSink;
  finalText: string;
}

export class CodexTextGenerator extends OneInstanceGenerator<Instance> {
  protected warmupRequest(cwd: string): TextRunRequest {
    return { cwd, prompt: "", helperOnly: true, ephemeral: true };
  }

  protected async close(live: Instance): Promise<void> {
    live.answer?.fail(new Error("Codex text generator stopped"));
    live.client.close(new Error("Codex text generator exited"));
    await stopToolProcess(live.proc);
  }

  private keyOf(r: TextRunRequest, model: string): string {
    const s = r.modelSettings ?? {};
    return JSON.stringify([
      !!r.helperOnly, r.cwd, model, codexTextEffort(model, s.reasoningEffort ?? s.effort), s.serviceTier ?? "", r.providerAccountId || "default",
      !!r.ephemeral, r.codexStore ?? "", r.threadId ?? "",
    ]);
  }

  protected async ensure(r: TextRunRequest): Promise<Instance> {
    const model = textRunModel("codex", r.model, "5.6-luna", DEFAULT_MODEL, "The selected Codex model is unavailable.");
    const key = this.keyOf(r, model);
    if (this.live && !this.live.exited && this.live.key === key) return this.live;
    await this.stop();
    const account = r.providerAccountId || "default";
    let live!: Instance;
    const client = new JsonRpcLineClient(
      CODEX_TEXT_SESSION,
      { onNotification: (m, p) => this.onNotification(live, m, p), onRequest: (id, m) => this.onRequest(live, id, m) },
      { includeJsonrpc: false, label: "codex-text" },
    );
    live = { client, key, threadId: "", exited: false, helperOnly: !!r.helperOnly, finalText: "" };
    this.live = live;
    let config: Obj | undefined;
    let storedThread = false;
    if (r.codexStore === "orvo") {
      const store = await codexStoreConnection({ sessionId: CODEX_TEXT_SESSION, cwd: r.cwd, providerAccountId: account, threadId: r.threadId || undefined });
      config = store.config;
      storedThread = store.hasThread;
    }
    live.proc = await startToolProcess({
      sessionId: CODEX_TEXT_SESSION,
      provider: "codex",
      args: ["app-server"],
      cwd: r.cwd,
      account: { provider: "codex", id: account },
      codexStore: r.codexStore,
      onLine: (line) => client.pushLine(line),
      onExit: () => {
        live.exited = true;
        client.close(new Error("Codex text generator exited"));
        live.answer?.fail(new Error("Codex text generator exited"));
      },
    });
    await client.request("initialize", { clientInfo: { name: "orvex-text", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } }, START_TIMEOUT_MS);
    await client.notify("initialized");
    if (storedThread && r.threadId) {
      try {
        await codexOrvoStoreRestoreAgentState(account, r.threadId);
      } catch (error) {
        await this.stop();
        throw error;
      }
    }
    const base = { cwd: r.cwd, runtimeMode: "supervised", model, serviceTier: r.modelSettings?.serviceTier };
    const withConfig = (p: Obj) => (config ? { ...p, config: { ...config, ...(obj(p.config) ?? {}) } } : p);
    if (r.threadId) {
      try {
        const resumed = obj(await client.request("thread/resume", withConfig(codexResumeParams({ ...base, threadId: r.threadId })), START_TIMEOUT_MS));
        live.threadId = str(obj(resumed?.thread)?.id) || str(resumed?.threadId) || r.threadId;
      } catch (error) {
        if (!isThreadNotFound(error) || storedThread) throw error;
      }
    }
    if (!live.threadId) {
      const params = codexThreadParams({ ...base, ...(r.ephemeral ? { ephemeral: true } : {}) });
      if (r.helperOnly) {
        delete params.sandboxPolicy;
        params.approvalPolicy = "untrusted";
        params.sandbox = "read-only";
      }
      const started = obj(await client.request("thread/start", withConfig(params), START_TIMEOUT_MS));
      live.threadId = str(obj(started?.thread)?.id) || str(started?.threadId);
      if (!live.threadId) throw new Error("Codex did not return a thread id");
    }
    return live;
  }

  protected async answer(r: TextRunRequest): Promise<string> {
    const live = await this.ensure(r);
    const model = textRunModel("codex", r.model, "5.6-luna", DEFAULT_MODEL, "The selected Codex model is unavailable.");
    const s = r.modelSettings ?? {};
    const answer = new TextAnswer({
      timeoutMs: r.timeoutMs ?? PROMPT_TIMEOUT_MS,
      timeoutMessage: "Codex text generation timed out",
      signal: r.signal,
      onAbort: () => void this.interrupt(live),
    });
    live.answer = answer;
    live.sink = r.onEvent;
    live.helperOnly = !!r.helperOnly;
    const params = codexTurnParams({
      threadId: live.threadId,
      prompt: r.prompt,
      attachments: r.attachments,
      runtimeMode: "supervised",
      intent: r.intent,
      model,
      effort: codexTextEffort(model, s.reasoningEffort ?? s.effort),
      serviceTier: s.serviceTier,
      outputSchema: r.outputSchema,
    });
    live.client.request("turn/start", params, START_TIMEOUT_MS).then(
      (result) => {
        live.turnId ??= str(obj(obj(result)?.turn)?.id) || undefined;
      },
      (error) => answer.fail(error),
    );
    try {
      return await answer.promise;
    } catch (error) {
      // The turn is interrupted before the server stops.
      await this.interrupt(live);
      throw error;
    }
  }

  private interrupt(live: Instance): Promise<void> {
    if (!live.turnId || live.exited || live.interrupting) return live.interrupting ?? Promise.resolve();
    live.interrupting = live.client.request("turn/interrupt", { threadId: live.threadId, turnId: live.turnId }, INTERRUPT_TIMEOUT_MS).then(
      () => undefined,
      () => undefined,
    );
    return live.interrupting;
  }

  private toolAttempt(live: Instance, what: string): void {
    if (!live.helperOnly || !live.answer?.open) return;
    live.answer.fail(new HelperToolAttemptError("codex", what));
  }

  private onNotification(live: Instance, method: string, params: unknown): void {
    if (!live || this.live !== live) return;
    const p = obj(params) ?? {};
    const answer = live.answer;
    if (!answer?.open) return;
    if (str(p.threadId) && str(p.threadId) !== live.threadId) return;
    live.turnId ??= str(obj(p.turn)?.id) || str(p.turnId) || undefined;
    const item = obj(p.item) ?? {};
    if (method === "item/started" && str(item.type) && !QUIET_ITEMS.has(str(item.type))) {
      this.toolAttempt(live, str(item.type));
      if (!answer.open) return;
    }
    if (method === "item/agentMessage/delta") answer.output += str(p.delta);
    if (method === "item/completed" && item.type === "agentMessage") live.finalText = str(item.text);
    for (const event of translateCodexNotification(method, params).events) {
      try {
        live.sink?.(event);
      } catch (error) {
        console.warn("[orvex] codex text event", errorMessage(error));
      }
    }
    if (method !== "turn/completed" && method !== "turn/aborted") return;
    const turn = obj(p.turn) ?? {};
    if (method === "turn/aborted" || ["failed", "interrupted", "cancelled"].includes(str(turn.status))) {
      answer.fail(new Error(str(obj(turn.error)?.message) || "Codex turn failed"));
      return;
    }
    const text = (answer.output.trim() || live.finalText.trim());
    if (!text) answer.fail(new Error("Codex returned empty output."));
    else answer.done(text);
  }

  private onRequest(live: Instance, id: number | string, method: string): void {
    if (!live) return;
    const reply = (r: Obj) => void live.client.respond(id, r).catch(() => undefined);
    switch (method) {
      case "item/commandExecution/requestApproval":
      case "item/fileChange/requestApproval":
        reply({ decision: "decline" });
        break;
      case "item/permissions/requestApproval":
        reply({ permissions: {} });
        break;
      case "mcpServer/elicitation/request":
        reply({ action: "decline", content: null, _meta: null });
        break;
      default:
        void live.client.respondError(id, { code: -32601, message: `Unsupported method: ${method}` }).catch(() => undefined);
        return;
    }
    this.toolAttempt(live, method.split("/")[1] ?? method);
  }
}

export const codexTextGenerator = new CodexTextGenerator();
