// The five ACP tools: how each starts, applies settings, decides permissions
// and answers its extension requests.
import { ALLOW_ALWAYS_FIRST, allowOption, denyOption, nativeModel, pickOption } from "../../harness/adapterKit";
import { invoke } from "../../bridge/core";
import { execHarness, resolveHarness } from "../../harness/client";
import { AcpClient } from "../lineClient";
import type { HarnessEvent } from "../../harness/types";
import { registerModelCatalog } from "../../harness/modelRegistry";
import { runAcpProbe } from "./acpProbe";
import { grokModelCatalogue, parseGrokModelListing, type GrokCatalogue } from "./grokCatalog";
import { cursorListedModels, cursorSessionModels, parseCursorModelListing, sessionNewCatalogue } from "./cursorCatalog";
import { fxCatalogue } from "./fxCatalog";
import { hermesSessionModels } from "./hermesCatalog";
import type { ModelRecord } from "../../harness/modelRegistry";
import { errorMessage } from "../../harness/errors";
import { answerTexts, parseAgentQuestions, questionSetTitle } from "../../harness/questions";
import type { QuestionReply, TurnRequest } from "../../harness/types";
import { AcpAdapter, findSettingOption, type AcpLive, type AcpToolConfig } from "./acpAdapter";
import { CursorStoreWatch } from "./cursorWatch";
import { obj, str, type Obj } from "../../harness/pick";
import { withTextRuns } from "../textRuns";
import { cursorTextGenerator, grokTextGenerator } from "./acpText";

const THIRTY_MIN = 30 * 60_000;
const READ_KINDS = new Set(["read", "search"]);

// Cursor's rule, with the kinds that stay asked in auto-accept-edits.
function permissionPolicy(askedInAcceptEdits: string[], planRule = true) {
  return (live: AcpLive, kind: string, offered: string[]): "ask" | string => {
    if (live.planning && planRule) return READ_KINDS.has(kind) ? allowOption(offered) : denyOption(offered);
    if (!offered.length) return "ask";
    switch (live.runtimeMode) {
      case "full-access":
        return pickOption(offered, ALLOW_ALWAYS_FIRST) ?? "ask";
      case "auto":
        return allowOption(offered);
      case "auto-accept-edits":
        return askedInAcceptEdits.includes(kind) ? "ask" : allowOption(offered);
      default:
        return "ask";
    }
  };
}

function settingsEntries(turn: TurnRequest): [string, string][] {
  return Object.entries(turn.modelSettings ?? {}).filter(
    (e): e is [string, string] => typeof e[1] === "string" && !["antigravityAgent", "agent", "variant"].includes(e[0]),
  );
}

async function applyModelSettings(adapter: AcpAdapter, live: AcpLive, turn: TurnRequest, timeoutMs: number, skipProvider: boolean) {
  for (const [key, value] of settingsEntries(turn)) {
    const option = findSettingOption(live.configOptions, key);
    if (!option || (skipProvider && option.id === "provider")) continue;
    await adapter.setOption(live, option.id, value, timeoutMs);
  }
}

const ACP_CAPS = { fs: { readTextFile: false, writeTextFile: false }, terminal: false };

// Cursor's report of a subagent call; one without a duration is still running
// in the background until the prompt ends.
function cursorTask(live: AcpLive, params: Obj): void {
  const task = obj(params.task) ?? params;
  const callId = str(task.toolCallId ?? task.tool_call_id ?? task.id);
  if (!callId) return;
  const agentId = str(task.agentId ?? task.agent_id);
  const result = obj(task.result);
  const background = (!!agentId && task.durationMs === undefined && task.duration === undefined) || result?.isBackground === true;
  const type = str(task.subagentType ?? task.subagent_type);
  const ev: Record<string, unknown> = {
    type: "tool.updated",
    callId,
    kind: "agent",
    title: str(task.description) || "Subagent",
    status: background ? "in_progress" : "completed",
  };
  if (type) ev.detail = `${type.replace(/[_-]+/g, " ")} subagent`;
  if (str(task.model)) ev.agentModel = str(task.model);
  if (background) live.backgroundCalls.add(callId);
  cursorAdapter.emit(live, [ev as { type: string }]);
}

async function applyCursorSettings(live: AcpLive, turn: TurnRequest): Promise<void> {
  const adapter = cursorAdapter;
  const model = nativeModel(turn.model, "cursor");
  await adapter.applySettingsTolerant(live, async () => {
    if (model) {
      try {
        await adapter.setOption(live, live.modelOptionId, model);
      } catch {
        await live.client.request("session/set_model", { sessionId: live.acpSessionId, modelId: model });
      }
    }
    await applyModelSettings(adapter, live, turn, 0, false);
  }, "ignore");
}

function cursorConfig(): AcpToolConfig {
  const cfg: AcpToolConfig = {
    id: "cursor",
    flavor: "cursor",
    label: "Cursor",
    canSteer: true,
    args: () => ["acp"],
    initializeTimeoutMs: 0,
    authenticate: async (client) => {
      try {
        await client.request("authenticate", { methodId: "cursor_login" });
      } catch {
        /* already signed in or not needed */
      }
    },
    reopen: ["session/load"],
    openTimeoutMs: 0,
    newSessionParams: (t) => ({ cwd: t.cwd, mcpServers: [] }),
    applySettings: applyCursorSettings,
    promptTimeoutMs: 0,
    exitText: "Cursor CLI exited",
    clientCapabilities: { ...ACP_CAPS, _meta: { parameterizedModelPicker: true } },
    autoPermission: permissionPolicy(["execute", "other"]),
    unknownRequestsAnswer: "empty",
    stopOnFailure: false,
    watch: (adapter, live) =>
      new CursorStoreWatch({
        chatId: () => live.acpSessionId,
        open: () => !live.muteUpdates && adapter.liveSession(live.sessionId) === live,
        emit: (events) => adapter.emit(live, events),
      }),
    handleNotification: (live, method, params) => {
      if (method !== "cursor/task" && method !== "_cursor/task") return false;
      cursorTask(live, params);
      return true;
    },
    handleRequest: (_adapter, live, id, method, params) => {
      if (method === "cursor/task" || method === "_cursor/task") {
        cursorTask(live, params);
        void live.client.respond(id, {});
        return true;
      }
      if (method === "cursor/ask_question") {
        const questions = parseAgentQuestions(params);
        live.questions.add({
          requestId: String(id),
          rpcId: id,
          questions,
          title: str(params.title) || questionSetTitle(questions),
          callId: str(params.toolCallId) || undefined,
        });
        return true;
      }
      if (method === "cursor/create_plan") {
        live.sink({ type: "plan", text: str(params.plan) });
        void live.client.respond(id, { outcome: { outcome: "accepted" } });
        return true;
      }
      return false;
    },
  };
  return cfg;
}

const FX_HINT =
  "fx has no Vercel AI Gateway credential it can read from here. Run `fx login` (or `fx setup`) in a terminal, or export AI_GATEWAY_API_KEY so it does not depend on the macOS Keychain.";
const fxNeedsHint = (m: string) => /access|ai gateway|api key|keychain/i.test(m);

function fxConfig(): AcpToolConfig {
  return {
    id: "fx",
    flavor: "fx",
    label: "fx",
    canSteer: false,
    steerRefusal: "fx does not support steering an in-flight turn",
    args: (t) => {
      const m = nativeModel(t.model, "fx");
      return m ? ["acp", "--model", m] : ["acp"];
    },
    initializeTimeoutMs: 12_000,
    reopen: ["session/resume", "session/load"],
    openTimeoutMs: 45_000,
    newSessionParams: (t) => ({ cwd: t.cwd, mcpServers: [] }),
    applySettings: async (live, turn) => {
      const a = fxAdapter;
      await a.applySettingsTolerant(live, async () => {
        const model = nativeModel(turn.model, "fx");
        if (model) {
          const target = live.modelOptionId === "provider" ? "model" : live.modelOptionId;
          await a.setOption(live, target, model, 15_000);
          if (target !== "model" && live.configOptions.some((o) => o.id === "model")) await a.setOption(live, "model", model, 15_000);
        }
        await applyModelSettings(a, live, turn, 15_000, true);
        const mode = live.planning ? "ask" : "code";
        if (live.modeId !== mode) {
          await live.client.request("session/set_mode", { sessionId: live.acpSessionId, modeId: mode }, 15_000);
          live.modeId = mode;
        }
      }, "ignore-unless-fatal");
    },
    promptTimeoutMs: THIRTY_MIN,
    exitText: "fx exited",
    autoPermission: (live, kind, offered) =>
      live.planning ? (READ_KINDS.has(kind) ? allowOption(offered) : denyOption(offered)) : allowOption(offered, true),
    unknownRequestsAnswer: "method-not-found",
    startError: (error, timedOut) => {
      const m = errorMessage(error);
      if (timedOut) return `fx did not answer initialize within 12s. ${FX_HINT}`;
      return fxNeedsHint(m) ? `${m}\n\n${FX_HINT}` : `fx did not start. ${m}`;
    },
    promptError: (m) => (fxNeedsHint(m) ? `${m}\n\n${FX_HINT}` : m),
    stderr: (line) => (/Fx needs access|AI Gateway|not start/.test(line) ? line : undefined),
    stopOnFailure: true,
  };
}

const GROK_HINT = "Grok Build is not signed in. Run `grok login` in a terminal, or set XAI_API_KEY.";
const grokAuthish = (m: string) => /auth|login|credential|api key|XAI_API_KEY/i.test(m);

export function grokCliArguments(o: { plan: boolean; model?: string; effort?: string; fullAccess: boolean }): string[] {
  const args = ["--no-auto-update"];
  if (o.plan) args.push("--permission-mode", "plan");
  args.push("agent", "--no-leader");
  if (o.model) args.push("--model", o.model.replace(/^grok:/, ""));
  if (o.effort?.trim()) args.push("--reasoning-effort", o.effort.trim());
  if (o.fullAccess) args.push("--always-approve");
  args.push("stdio");
  return args;
}

const grokEffort = (t: TurnRequest) => t.modelSettings?.effort ?? t.modelSettings?.reasoning;

function grokQuestionAnswer(reply: QuestionReply, questions: unknown[]): Obj {
  if (reply.kind === "skipped") return { outcome: "skip_interview" };
  const answers: Obj = {};
  for (const q of parseAgentQuestions(questions)) {
    const texts = answerTexts(q, reply);
    if (texts.length) answers[q.prompt] = q.multiSelect ? texts : texts[0];
  }
  return { outcome: "accepted", answers };
}

async function grokAuthenticate(client: AcpClient, init: Obj): Promise<void> {
  const methods = Array.isArray(init.authMethods) ? init.authMethods : [];
  const methodId = str(obj(methods[0])?.id);
  if (!methodId) return;
  try {
    await client.request("authenticate", { methodId, _meta: { headless: true } }, 15_000);
  } catch {
    /* errors ignored */
  }
}

const GROK_PROBE_MS = 15_000;
const GROK_PROBE_STEP_MS = 12_000;

function grokConfig(): AcpToolConfig {
  return {
    id: "grok",
    flavor: "grok",
    label: "Grok Build",
    canSteer: false,
    steerRefusal: "Grok Build does not support steering an in-flight turn",
    args: (t) =>
      grokCliArguments({
        plan: t.intent === "plan",
        model: t.model,
        effort: grokEffort(t),
        fullAccess: t.runtimeMode === "full-access" && t.intent !== "plan",
      }),
    initializeTimeoutMs: 12_000,
    authenticate: grokAuthenticate,
    reopen: ["session/resume", "session/load"],
    openTimeoutMs: 45_000,
    newSessionParams: (t) => {
      const p: Obj = { cwd: t.cwd, mcpServers: [] };
      if (t.runtimeMode === "full-access") p._meta = { yoloMode: true };
      else if (t.runtimeMode === "auto") p._meta = { autoMode: true };
      return p;
    },
    reuse: (live, t) =>
      live.cwd === t.cwd && live.fullAccess === (t.runtimeMode === "full-access") && live.planning === (t.intent === "plan"),
    applySettings: async (live, turn) => {
      const a = grokAdapter;
      await a.applySettingsTolerant(live, async () => {
        const model = nativeModel(turn.model, "grok");
        if (model && model !== live.modelId) {
          await live.client.request("session/set_model", { sessionId: live.acpSessionId, modelId: model }, 15_000);
          live.modelId = model;
        }
        const effort = grokEffort(turn);
        if (effort && effort !== live.modeId) {
          await live.client.request("session/set_mode", { sessionId: live.acpSessionId, modeId: effort }, 15_000);
          live.modeId = effort;
        }
      }, "ignore-unless-fatal");
    },
    promptTimeoutMs: THIRTY_MIN,
    exitText: "Grok Build exited",
    autoPermission: permissionPolicy(["execute", "other", "fetch"]),
    unknownRequestsAnswer: "method-not-found",
    startError: (error, timedOut) => {
      const m = errorMessage(error);
      if (timedOut) return `Grok Build did not start. ${GROK_HINT}`;
      return grokAuthish(m) ? `${m}\n\n${GROK_HINT}` : `Grok Build did not start. ${m}`;
    },
    promptError: (m) => (grokAuthish(m) ? `${m}\n\n${GROK_HINT}` : m),
    stderr: (line) => (/not authenticated|Authentication required|XAI_API_KEY/.test(line) ? `${line}\n\n${GROK_HINT}` : undefined),
    stopOnFailure: true,
    handleRequest: (_a, live, id, method, params) => {
      if (method === "_x.ai/ask_user_question" || method === "x.ai/ask_user_question") {
        const questions = parseAgentQuestions(params);
        live.questions.add({ requestId: String(id), rpcId: id, questions, title: questionSetTitle(questions) });
        return true;
      }
      if (method === "_x.ai/exit_plan_mode" || method === "x.ai/exit_plan_mode") {
        const input = obj(params.input) ?? params;
        const text = str(input.planContent ?? input.plan ?? input.content).trim();
        if (text) live.sink({ type: "plan", text });
        void live.client.respond(id, { outcome: "abandoned" });
        return true;
      }
      return false;
    },
  };
}

const HERMES_HINT = "Configure Hermes with `hermes model`, then verify it with `hermes acp --check`.";
const hermesAuthish = (m: string) => /auth|provider|api key|credential/i.test(m);

function hermesStderr(line: string): string | undefined {
  if (/\[(debug|info|warning)\]/i.test(line)) return undefined;
  const stripped = line.replace(/^\S+\s+\S*\s*\[(error|critical)\]\s+\S+\s*:?\s*/i, "").trim();
  return /not authenticated|no (api key|credentials)|authentication|provider (is )?not configured|no provider/i.test(stripped)
    ? `${stripped}\n\n${HERMES_HINT}`
    : undefined;
}

function hermesConfig(): AcpToolConfig {
  return {
    id: "hermes",
    flavor: "hermes",
    label: "Hermes Agent",
    canSteer: true,
    args: () => ["acp"],
    initializeTimeoutMs: 20_000,
    reopen: ["session/load"],
    openTimeoutMs: 45_000,
    newSessionParams: (t) => ({ cwd: t.cwd, mcpServers: [] }),
    applySettings: async (live, turn) => {
      const model = nativeModel(turn.model, "hermes");
      if (model && model !== "default" && model !== live.modelId) {
        await live.client.request("session/set_model", { sessionId: live.acpSessionId, modelId: model }, 20_000);
        live.modelId = model;
      }
      const mode =
        live.planning || live.runtimeMode === "supervised" ? "default" : live.runtimeMode === "auto-accept-edits" ? "accept_edits" : "dont_ask";
      if (mode !== live.modeId) {
        await live.client.request("session/set_mode", { sessionId: live.acpSessionId, modeId: mode }, 20_000);
        live.modeId = mode;
      }
    },
    promptTimeoutMs: THIRTY_MIN,
    exitText: "Hermes Agent exited",
    autoPermission: permissionPolicy(["execute", "other", "fetch"]),
    unknownRequestsAnswer: "method-not-found",
    startError: (error, timedOut) => {
      const m = errorMessage(error);
      if (timedOut) return `Hermes Agent did not start. ${HERMES_HINT}`;
      return hermesAuthish(m) ? `Hermes Agent did not start. ${m} ${HERMES_HINT}` : `Hermes Agent did not start. ${m}`;
    },
    promptError: (m) => (hermesAuthish(m) ? `${m} ${HERMES_HINT}` : m),
    stderr: hermesStderr,
    stopOnFailure: true,
    steer: async (live, steer) => {
      const blocks = [{ type: "text", text: steer.text }];
      await live.client.request("session/prompt", { sessionId: live.acpSessionId, prompt: blocks }, 20_000);
    },
    afterPrompt: (adapter, live, turn) => adapter.awaitDelegations(live, turn),
  };
}

const CLINE_HINT =
  "Cline has no authenticated provider it can read from here. Run `cline auth` in a terminal and sign in (Cline usage-billing, ClinePass, or ChatGPT subscription), then retry.";
const clineAuthish = (m: string) => /auth|login|credential|api key/i.test(m);

function clineConfig(): AcpToolConfig {
  return {
    id: "cline",
    flavor: "cline",
    label: "Cline",
    canSteer: false,
    steerRefusal: "Cline does not support steering an in-flight turn",
    args: () => ["--acp"],
    initializeTimeoutMs: 12_000,
    reopen: ["session/load"],
    openTimeoutMs: 45_000,
    newSessionParams: (t) => ({ cwd: t.cwd, mcpServers: [] }),
    applySettings: async (live, turn) => {
      const a = clineAdapter;
      await a.applySettingsTolerant(live, async () => {
        const model = nativeModel(turn.model, "cline");
        if (model) await a.setOption(live, live.modelOptionId, model, 15_000);
        if (live.modeId !== "act") {
          await live.client.request("session/set_mode", { sessionId: live.acpSessionId, modeId: "act" }, 15_000);
          live.modeId = "act";
        }
        if (live.configOptions.some((o) => o.id === "mode")) await a.setOption(live, "mode", "act", 15_000);
        if (live.configOptions.some((o) => o.id === "auto_approve")) await a.setOption(live, "auto_approve", live.runtimeMode === "full-access", 15_000);
      }, "ignore-unless-fatal");
    },
    promptTimeoutMs: THIRTY_MIN,
    exitText: "Cline CLI exited",
    autoPermission: permissionPolicy(["execute", "other", "fetch"], false),
    unknownRequestsAnswer: "method-not-found",
    startError: (error, timedOut) => {
      const m = errorMessage(error);
      if (timedOut) return `Cline did not answer initialize within 12s. ${CLINE_HINT}`;
      return clineAuthish(m) ? `${m}\n\n${CLINE_HINT}` : `Cline did not start. ${m}`;
    },
    stderr: (line) => (/authenticat|login|credential|api key/i.test(line) ? line : undefined),
    stopOnFailure: true,
  };
}

class GrokAdapter extends AcpAdapter {
  private probe?: Promise<void>;

  protected override answerQuestion(live: AcpLive, rpcId: number | string, reply: QuestionReply, questions: unknown[]): void {
    void live.client.respond(rpcId, grokQuestionAnswer(reply, questions));
  }

  // The models a new session reports become Grok's catalogue; its context
  // window fills usage reports that lack one.
  protected override sessionOpened(live: AcpLive, result: Obj | undefined): void {
    const catalogue = grokModelCatalogue(result);
    if (catalogue.contextWindow) live.contextWindow = catalogue.contextWindow;
    if (catalogue.currentModelId) live.modelId ??= catalogue.currentModelId;
    publishGrokCatalogue(catalogue);
  }

  override emit(live: AcpLive, events: HarnessEvent[]): void {
    if (live.contextWindow) {
      for (const e of events) if (e.type === "context" && e.window === undefined) e.window = live.contextWindow;
    }
    super.emit(live, events);
  }

  async compactContext(turn: TurnRequest): Promise<void> {
    const live = this.liveSession(turn.sessionId);
    if (!live) throw new Error("Grok Build is not connected yet");
    await this.queue.run(turn.sessionId, async () => {
      live.sink = turn.onEvent;
      await live.client.request("_x.ai/compact_conversation", { sessionId: live.acpSessionId }, THIRTY_MIN);
    });
  }

  // Asks the tool which models it offers; one probe at a time is shared.
  refreshCatalog(): Promise<void> {
    this.probe ??= this.runProbe().finally(() => (this.probe = undefined));
    return this.probe;
  }

  private async runProbe(): Promise<void> {
    let catalogue: GrokCatalogue = { models: [] };
    try {
      catalogue = await probeGrokOverAcp();
    } catch (error) {
      console.warn("[orvex] grok catalog probe", errorMessage(error));
    }
    if (!catalogue.models.length) {
      try {
        const command = await resolveHarness("grok");
        const home = await invoke<string>("home_dir");
        catalogue = parseGrokModelListing(String((await execHarness(command, ["models"], home, "grok"))?.stdout ?? ""));
      } catch (error) {
        console.warn("[orvex] grok models", errorMessage(error));
      }
    }
    publishGrokCatalogue(catalogue);
  }
}

// A catalogue with models replaces Grok's; an empty one leaves the current
// (or built-in) list.
function publishGrokCatalogue(catalogue: GrokCatalogue): void {
  if (!catalogue.models.length) return;
  registerModelCatalog("grok", catalogue.models, catalogue.currentModelId ? `grok:${catalogue.currentModelId}` : undefined);
}

// The models of a Grok Build child's "initialize" answer, else of a new
// session after signing in.
function probeGrokOverAcp(): Promise<GrokCatalogue> {
  return runAcpProbe({
    provider: "grok",
    prefix: "orvex-grok-probe",
    args: grokCliArguments({ plan: false, fullAccess: false }),
    timeoutMs: GROK_PROBE_MS,
    timeoutText: "Grok Build catalog probe timed out",
    exitText: "Grok Build probe exited",
    work: async (client, home) => {
      const init = obj(
        await client.request("initialize", { protocolVersion: 1, clientCapabilities: ACP_CAPS, clientInfo: { name: "orvex", version: "0.1.0" } }, GROK_PROBE_STEP_MS),
      ) ?? {};
      const fromInit = grokModelCatalogue(init);
      if (fromInit.models.length) return fromInit;
      await grokAuthenticate(client, init);
      return grokModelCatalogue(await client.request("session/new", { cwd: home, mcpServers: [] }, GROK_PROBE_STEP_MS));
    },
  });
}

const CURSOR_PROBE_MS = 15_000;
const CURSOR_PROBE_STEP_MS = 12_000;

class CursorAdapter extends AcpAdapter {
  private probe?: Promise<void>;

  // Asks Cursor which models it offers; one probe at a time is shared, and an
  // empty answer leaves the catalogue as it is.
  refreshCatalog(): Promise<void> {
    this.probe ??= this.runProbe().finally(() => (this.probe = undefined));
    return this.probe;
  }

  private async runProbe(): Promise<void> {
    let models: ModelRecord[] = [];
    try {
      models = await probeCursorOverAcp();
    } catch (error) {
      console.warn("[orvex] cursor catalog probe", errorMessage(error));
    }
    if (!models.length) {
      try {
        const command = await resolveHarness("cursor");
        const home = await invoke<string>("home_dir");
        models = parseCursorModelListing(String((await execHarness(command, ["--list-models"], home, "cursor"))?.stdout ?? ""));
      } catch (error) {
        console.warn("[orvex] cursor --list-models", errorMessage(error));
      }
    }
    registerModelCatalog("cursor", models);
  }
}

function probeCursorOverAcp(): Promise<ModelRecord[]> {
  return runAcpProbe({
    provider: "cursor",
    prefix: "orvex-cursor-probe",
    args: ["acp"],
    timeoutMs: CURSOR_PROBE_MS,
    timeoutText: "Cursor model discovery timed out",
    exitText: "Cursor probe exited",
    work: async (client, home) => {
      await client.request(
        "initialize",
        { protocolVersion: 1, clientCapabilities: { ...ACP_CAPS, _meta: { parameterizedModelPicker: true } }, clientInfo: { name: "orvex", version: "0.1.0" } },
        CURSOR_PROBE_STEP_MS,
      );
      const listed = cursorListedModels(await client.request("cursor/list_available_models", {}, CURSOR_PROBE_STEP_MS).catch(() => null));
      if (listed.length) return listed;
      return cursorSessionModels(await client.request("session/new", { cwd: home, mcpServers: [] }, CURSOR_PROBE_STEP_MS));
    },
  });
}

export const cursorAdapter = withTextRuns(new CursorAdapter(cursorConfig()), cursorTextGenerator);
type Catalogue = { models: ModelRecord[]; currentModelId?: string };

// An ACP tool whose catalogue comes from one probe, shared while it runs; a
// failing probe is logged and an empty one leaves the catalogue as it is.
class ProbedAcpAdapter extends AcpAdapter {
  private probe?: Promise<void>;

  constructor(config: AcpToolConfig, private readonly listModels: () => Promise<Catalogue>) {
    super(config);
  }

  refreshCatalog(): Promise<void> {
    this.probe ??= this.runProbe().finally(() => (this.probe = undefined));
    return this.probe;
  }

  private async runProbe(): Promise<void> {
    const harness = this.config.id;
    try {
      const { models, currentModelId } = await this.listModels();
      registerModelCatalog(harness, models, currentModelId ? `${harness}:${currentModelId}` : undefined);
    } catch (error) {
      console.warn(`[orvex] ${harness} catalog probe`, errorMessage(error));
    }
  }
}

// `fx models --json`, plus the model `fx status --json` reports (which may fail).
async function probeFx(): Promise<Catalogue> {
  const command = await resolveHarness("fx");
  const home = await invoke<string>("home_dir");
  const models = String((await execHarness(command, ["models", "--json"], home, "fx"))?.stdout ?? "");
  const status = await execHarness(command, ["status", "--json"], home, "fx").then((o) => String(o?.stdout ?? ""), () => "");
  return fxCatalogue(models, status);
}

const probeHermes = (): Promise<Catalogue> =>
  runAcpProbe({
    provider: "hermes",
    prefix: "orvex-hermes-probe",
    args: ["acp"],
    timeoutMs: 30_000,
    timeoutText: "Hermes model discovery timed out",
    exitText: "Hermes catalog probe exited",
    work: async (client, home) => {
      await client.request("initialize", { protocolVersion: 1, clientCapabilities: ACP_CAPS, clientInfo: { name: "orvex", version: "0.1.0" } }, 20_000);
      return hermesSessionModels(await client.request("session/new", { cwd: home, mcpServers: [] }, 20_000));
    },
  });

const probeCline = (): Promise<Catalogue> =>
  runAcpProbe({
    provider: "cline",
    prefix: "orvex-cline-probe",
    args: ["--acp"],
    timeoutMs: 15_000,
    timeoutText: "Cline model discovery timed out",
    exitText: (code) => `Cline probe exited (code ${code})`,
    work: async (client, home) => {
      await client.request("initialize", { protocolVersion: 1, clientCapabilities: ACP_CAPS, clientInfo: { name: "orvex", version: "0.1.0" } }, 12_000);
      return sessionNewCatalogue(await client.request("session/new", { cwd: home, mcpServers: [] }, 12_000), "cline");
    },
  });

export const fxAdapter = new ProbedAcpAdapter(fxConfig(), probeFx);
export const grokAdapter = withTextRuns(new GrokAdapter(grokConfig()), grokTextGenerator);
export const hermesAdapter = new ProbedAcpAdapter(hermesConfig(), probeHermes);
export const clineAdapter = new ProbedAcpAdapter(clineConfig(), probeCline);
