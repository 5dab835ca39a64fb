// Codex chats: one long-lived "codex app-server" per chat, its threads and
// turns, and its approval, question and form requests.
import {
  composePrompt,
  emitTurnEnd,
  liveForCancel,
  LiveSessionAdapter,
  nativeModel,
  sameFolder,
  startToolProcess,
  stopToolProcess,
  type ToolProcess,
  TurnEnd,
} from "../../harness/adapterKit";
import { codexOrvoStoreRestoreAgentState } from "../../harness/client";
import { errorMessage, HarnessNotActiveError, NativeForkError, NativeResumeError } from "../../harness/errors";
import { JsonRpcLineClient } from "../lineClient";
import type { ApprovalDecision, EventSink, HarnessAdapter, HarnessEvent, QuestionReply, SteerRequest, TurnRequest } from "../../harness/types";
import { invoke } from "../../bridge/core";
import { turnUsageDelta } from "../../transcript/usage";
import {
  answerLabels,
  questionEvent,
  readAsyncQuestions,
  readElicitation,
  readUserInputQuestions,
  validFormReply,
  type CodexQuestion,
  type FormField,
} from "./codexQuestions";
import {
  codexApprovalDecision,
  codexApprovalRequest,
  codexResumeParams,
  codexSubagentSteps as codexSubagentStepsFor,
  codexSteerParams,
  codexThreadParams,
  codexTurnMetrics,
  codexTurnParams,
  isThreadNotFound,
  translateCodexNotification,
  type CodexTokenRecord,
} from "./codexTranslate";
import { obj, str, type Obj } from "../../harness/pick";
import { withTextRuns } from "../textRuns";
import { codexStoreConnection } from "./codexStore";
import { codexTextGenerator } from "./codexText";
import { probeCodexModels } from "./codexCatalog";
import { registerModelCatalog } from "../../harness/modelRegistry";

export const NONBLOCKING_QUESTION_MS = 120_000;

interface PendingApproval {
  rpcId: number | string;
  threadId: string;
  kind: "command" | "file-change" | "permissions";
  params: Obj;
  serverName?: string;
  toolGrant?: string;
  elicitation?: { content: Obj };
}

interface PendingQuestion {
  requestId: string;
  rpcId?: number | string;
  threadId: string;
  questions: CodexQuestion[];
  turnId?: string;
  timer?: ReturnType<typeof setTimeout>;
}

interface PendingForm {
  requestId: string;
  rpcId: number | string;
  threadId: string;
  server: string;
  message: string;
  fields: FormField[];
}

interface CodexLive {
  sessionId: string;
  proc?: ToolProcess;
  client: JsonRpcLineClient;
  threadId: string;
  cwd: string;
  accountId: string;
  controlsAgents: boolean;
  ephemeral: boolean;
  codexStore?: string;
  runtimeMode: string;
  planning: boolean;
  activeTurnId?: string;
  announcedTurnId?: string;
  generation: number;
  cancelled: boolean;
  muteUpdates: boolean;
  sink: EventSink;
  turn?: TurnEnd;
  approvals: Map<string, PendingApproval>;
  questions: PendingQuestion[];
  forms: PendingForm[];
  emitted: Map<string, string>;
  subagentThreads: Map<string, string>;
  unlinked: Map<string, { method: string; params: unknown }[]>;
  baseline?: CodexTokenRecord;
  metrics: { threadTotal: number; turn: Record<string, number>; cacheSeen?: boolean };
  rateLimits: Map<string, Obj>;
  usageLimitHit: boolean;
  mcpCalls: Map<string, { server: string; tool: string }>;
  exited: boolean;
}

export class CodexAdapter extends LiveSessionAdapter<CodexLive> implements HarnessAdapter {
  readonly id = "codex";
  readonly live = true;
  readonly canSteer = true;
  private catalogProbe?: Promise<void>;

  // Asks a private app-server which models it offers; one probe at a time is shared, an empty list keeps the catalogue.
  refreshCatalog(): Promise<void> {
    this.catalogProbe ??= probeCodexModels()
      .then((models) => registerModelCatalog("codex", models), (error) => console.warn("[orvex] codex catalog probe", errorMessage(error)))
      .finally(() => (this.catalogProbe = undefined));
    return this.catalogProbe;
  }
  private grants = new Map<string, { tools: Set<string>; servers: Set<string> }>();
  private requestCounter = 0;
  private now: () => number = () => Date.now();

  bindSession(session: string, providerSessionId: string, cwd: string, accountId?: string): void {
    const old = this.bindings.get(session);
    if (old && (old.id !== providerSessionId || old.cwd !== cwd || (old.accountId ?? "default") !== (accountId ?? "default"))) this.grants.delete(session);
    this.bindings.bind(session, providerSessionId, cwd, accountId ?? "default");
  }

  private grantSets(session: string) {
    let g = this.grants.get(session);
    if (!g) {
      g = { tools: new Set(), servers: new Set() };
      this.grants.set(session, g);
    }
    return g;
  }

  protected async open(turn: TurnRequest): Promise<CodexLive | undefined> {
    const session = turn.sessionId;
    const accountId = turn.providerAccountId || "default";
    if (turn.nativeResume) {
      const id = turn.nativeResume.providerSessionId?.trim();
      if (!id) throw new NativeResumeError("The native Codex conversation ID is missing.");
      if (turn.fork) throw new NativeResumeError("A native Codex resume cannot be combined with a fork request.");
      const live = this.sessions.get(session);
      if (live && (live.threadId !== id || !sameFolder(live.cwd, turn.cwd) || live.accountId !== accountId)) {
        throw new NativeResumeError("This running Codex conversation belongs to a different thread, folder or account.");
      }
      const b = this.bindings.get(session);
      if (b && (b.id !== id || !sameFolder(b.cwd, turn.cwd) || (b.accountId ?? "default") !== accountId)) {
        throw new NativeResumeError("The requested Codex conversation does not match its saved provider binding.");
      }
      this.bindings.bind(session, id, turn.cwd, accountId);
    }
    const existing = this.sessions.get(session);
    const ephemeral = turn.nativeResume ? false : turn.ephemeral ?? existing?.ephemeral ?? (this.bindings.get(session)?.ephemeral as boolean | undefined) ?? false;
    if (existing && !existing.exited) {
      if (
        sameFolder(existing.cwd, turn.cwd) &&
        existing.accountId === accountId &&
        existing.controlsAgents === !!turn.controlsAgents &&
        existing.ephemeral === ephemeral &&
        existing.codexStore === turn.codexStore
      ) {
        existing.sink = turn.onEvent;
        return existing;
      }
      const moved = !sameFolder(existing.cwd, turn.cwd) || existing.accountId !== accountId;
      await this.stopSession(session);
      if (moved) {
        this.bindings.delete(session);
        this.grants.delete(session);
      }
    }
    let live: CodexLive;
    try {
      live = await this.start(turn, accountId, ephemeral);
    } finally {
      if (!this.sessions.has(session)) this.cancelledBeforeStart.delete(session);
    }
    if (this.cancelledBeforeStart.delete(session)) return undefined;
    return live;
  }

  private async start(turn: TurnRequest, accountId: string, ephemeral: boolean): Promise<CodexLive> {
    const session = turn.sessionId;
    let live!: CodexLive;
    const client = new JsonRpcLineClient(
      session,
      {
        onNotification: (m, p) => this.onNotification(live, m, p),
        onRequest: (id, m, p) => this.onRequest(live, id, m, obj(p) ?? {}),
      },
      { includeJsonrpc: false, label: "codex" },
    );
    live = {
      sessionId: session,
      client,
      threadId: "",
      cwd: turn.cwd,
      accountId,
      controlsAgents: !!turn.controlsAgents,
      ephemeral,
      codexStore: turn.codexStore,
      runtimeMode: String(turn.runtimeMode ?? "supervised"),
      planning: turn.intent === "plan",
      generation: 0,
      cancelled: false,
      muteUpdates: false,
      sink: turn.onEvent,
      approvals: new Map(),
      questions: [],
      forms: [],
      emitted: new Map(),
      subagentThreads: new Map(),
      unlinked: new Map(),
      metrics: { threadTotal: 0, turn: {} },
      rateLimits: new Map(),
      usageLimitHit: false,
      mcpCalls: new Map(),
      exited: false,
    };
    try {
      const bound = ephemeral ? undefined : this.bindings.take(session, turn.cwd, accountId);
      let config: Obj | undefined;
      let storedThread = false;
      if (turn.codexStore === "orvo") {
        const store = await codexStoreConnection({ sessionId: session, cwd: turn.cwd, providerAccountId: accountId, threadId: bound?.id });
        config = store.config;
        storedThread = store.hasThread;
      }
      live.proc = await startToolProcess({
        sessionId: session,
        provider: "codex",
        args: ["app-server"],
        cwd: turn.cwd,
        account: { provider: "codex", id: accountId },
        codexStore: turn.codexStore,
        onLine: (line) => client.pushLine(line),
        onExit: (code) => this.onExit(live, code),
      });
      await client.request("initialize", { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } });
      await client.notify("initialized");
      if (storedThread && bound) await codexOrvoStoreRestoreAgentState(accountId, bound.id);
      const model = nativeModel(turn.model, "codex");
      const threadBase = { cwd: turn.cwd, runtimeMode: live.runtimeMode, controlsAgents: live.controlsAgents, model, serviceTier: turn.modelSettings?.serviceTier };
      const withConfig = (p: Obj) => (config ? { ...p, config: { ...config, ...(obj(p.config) ?? {}) } } : p);
      if (bound) {
        try {
          const r = obj(await client.request("thread/resume", withConfig(codexResumeParams({ ...threadBase, threadId: bound.id }))));
          const id = str(obj(r?.thread)?.id) || str(r?.threadId) || bound.id;
          if (turn.nativeResume && id !== turn.nativeResume.providerSessionId) throw new NativeResumeError("Codex returned a different native conversation.");
          live.threadId = id;
        } catch (error) {
          if (error instanceof NativeResumeError) throw error;
          if (turn.nativeResume) throw new NativeResumeError(errorMessage(error) || "Codex could not resume the original conversation.");
          if (storedThread) throw new Error("The saved Orvo Codex context could not be resumed. Retry to keep its saved context.");
          if (!isThreadNotFound(error)) throw error;
          this.bindings.delete(session);
        }
      } else if (turn.fork) {
        let r: Obj | undefined;
        try {
          const { sandboxPolicy: _s, ...params } = codexThreadParams(threadBase);
          r = obj(
            await client.request("thread/fork", {
              threadId: turn.fork.sourceProviderSessionId,
              ...(turn.fork.forkPoint ? { lastTurnId: turn.fork.forkPoint } : {}),
              excludeTurns: true,
              ...params,
            }),
          );
        } catch (error) {
          throw new NativeForkError(errorMessage(error) || "Codex could not open the original conversation.");
        }
        live.threadId = str(obj(r?.thread)?.id) || str(r?.threadId);
        if (!live.threadId) throw new NativeForkError("Codex did not return a forked thread id");
      }
      if (!live.threadId) {
        const params = withConfig(codexThreadParams({ ...threadBase, ...(ephemeral ? { ephemeral: true } : {}) }));
        const r = obj(await client.request("thread/start", params));
        live.threadId = str(obj(r?.thread)?.id) || str(r?.threadId);
        if (!live.threadId) throw new Error("Codex did not return a thread id");
      }
      this.sessions.set(session, live);
      if (!ephemeral) this.bindings.bind(session, live.threadId, turn.cwd, accountId, { ephemeral, store: turn.codexStore });
      turn.onEvent({ type: "session.providerBound", providerSessionId: live.threadId });
      turn.onEvent({ type: "session.started" });
      return live;
    } catch (error) {
      client.close(new Error("Codex app-server exited"));
      await stopToolProcess(live.proc);
      throw error;
    }
  }

  protected async runTurn(live: CodexLive, turn: TurnRequest): Promise<void> {
    const prompt = composePrompt(turn.text, [], () => false);
    const params = codexTurnParams({
      threadId: live.threadId,
      prompt,
      attachments: turn.attachments,
      runtimeMode: String(turn.runtimeMode ?? "supervised"),
      controlsAgents: live.controlsAgents,
      intent: turn.intent,
      model: nativeModel(turn.model, "codex"),
      effort: turn.modelSettings?.reasoningEffort ?? turn.modelSettings?.effort,
      serviceTier: turn.modelSettings?.serviceTier,
    });
    if (!(params.input as unknown[]).length) return;
    live.cancelled = false;
    live.muteUpdates = false;
    live.sink = turn.onEvent;
    live.runtimeMode = String(turn.runtimeMode ?? "supervised");
    live.planning = turn.intent === "plan";
    live.emitted.clear();
    live.metrics = { threadTotal: live.metrics.threadTotal, turn: {} };
    live.usageLimitHit = false;
    live.generation += 1;
    const end = new TurnEnd();
    live.turn = end;
    try {
      const r = obj(await live.client.request("turn/start", params));
      turn.onAccepted?.();
      const turnId = str(obj(r?.turn)?.id) || str(r?.turnId);
      if (turnId) {
        if (end.active) live.activeTurnId ??= turnId;
        this.announceTurn(live, turnId);
      }
      await end.wait();
    } catch (error) {
      if (live.cancelled) return;
      turn.onEvent({ type: "session.error", message: errorMessage(error) });
      throw error;
    } finally {
      if (live.turn === end) live.turn = undefined;
    }
  }

  // The turn id arrives both in the answer to "turn/start" and as "turn/started";
  // whichever comes first announces it.
  private announceTurn(live: CodexLive, turnId: string): void {
    if (live.announcedTurnId === turnId) return;
    live.announcedTurnId = turnId;
    live.sink({ type: "turn.started", providerTurnId: turnId });
  }

  private emit(live: CodexLive, events: HarnessEvent[]): void {
    for (const ev of events) {
      if (ev.type === "message.delta" || ev.type === "reasoning.delta") {
        const key = `${ev.type}:${str(ev.itemId)}`;
        const sent = live.emitted.get(key) ?? "";
        let text = str(ev.text);
        if (ev.itemId && ev.fromCompletion) {
          text = text.startsWith(sent) ? text.slice(sent.length) : sent ? "" : text;
        }
        live.emitted.set(key, sent + text);
        if (!text) continue;
        const { fromCompletion: _f, itemId: _i, ...rest } = ev;
        live.sink({ ...rest, text });
        continue;
      }
      live.sink(ev);
    }
  }

  private onNotification(live: CodexLive, method: string, params: unknown): void {
    if (!live) return;
    const p = obj(params) ?? {};
    if (method === "serverRequest/resolved") {
      this.resolveByRpcId(live, p.requestId as number | string, str(p.threadId));
      return;
    }
    if (live.muteUpdates || live.cancelled) return;
    const threadId = str(p.threadId);
    if (threadId && live.threadId && threadId !== live.threadId) {
      const parent = live.subagentThreads.get(threadId);
      if (parent) for (const e of codexSubagentStepsFor(parent, method, params)) live.sink(e);
      else if (live.activeTurnId && ["item/started", "item/completed", "thread/started"].includes(method)) {
        // Held until an agent item names this thread.
        const held = live.unlinked.get(threadId) ?? [];
        if (held.length < 64) held.push({ method, params });
        live.unlinked.set(threadId, held);
      }
      return;
    }
    if (method === "item/started" || method === "item/completed") {
      const item = obj(p.item) ?? {};
      if (item.type === "mcpToolCall" && method === "item/started") live.mcpCalls.set(str(item.id), { server: str(item.server), tool: str(item.tool) });
      if (item.type === "mcpToolCall" && method === "item/completed") live.mcpCalls.delete(str(item.id));
      if (item.type === "subAgentActivity" || item.type === "collabAgentToolCall") {
        const ids = [item.agentThreadId, item.agent_thread_id, ...(Array.isArray(item.receiverThreadIds) ? item.receiverThreadIds : []), ...Object.keys(obj(item.agentsStates) ?? {})];
        for (const t of ids) {
          if (typeof t !== "string" || !t) continue;
          live.subagentThreads.set(t, str(item.id));
          const held = live.unlinked.get(t);
          live.unlinked.delete(t);
          if (held) queueMicrotask(() => held.forEach((h) => codexSubagentStepsFor(str(item.id), h.method, h.params).forEach((e) => live.sink(e))));
        }
      }
      if (item.type === "agentMessage" && method === "item/completed" && item.delivery === "async" && item.questions !== undefined) {
        this.asyncQuestion(live, item);
      }
    }
    const tr = translateCodexNotification(method, params);
    const events = tr.events.map((e) =>
      (method === "item/completed" && (e.type === "message.delta" || e.type === "reasoning.delta")) ? { ...e, fromCompletion: true } : e,
    );
    const images = events.filter((e) => e.type === "image.generated");
    this.emit(live, events.filter((e) => e.type !== "image.generated" && !(e.type === "session.error" && tr.turnCompleted)));
    for (const img of images) void this.saveImage(live, img);
    if (tr.rateLimits) {
      const rl = obj(tr.rateLimits) ?? {};
      live.rateLimits.set(str(rl.limitId) || "default", rl);
    }
    if (tr.usageLimited) live.usageLimitHit = true;
    if (tr.tokenUsage) {
      const { total, last } = tr.tokenUsage;
      if (!live.baseline) {
        live.baseline =
          total.totalTokens >= last.totalTokens
            ? Object.fromEntries(Object.entries(total).map(([k, v]) => [k, v - (last as unknown as Record<string, number>)[k]])) as unknown as CodexTokenRecord
            : turnUsageZero();
      } else if (total.totalTokens < live.baseline.totalTokens) live.baseline = turnUsageZero();
      const turnUsage = turnUsageDelta(total, live.baseline);
      live.sink({ type: "usage", turn: turnUsage, session: turnUsageDelta(total) });
      const metrics = codexTurnMetrics(live.metrics, params);
      if (metrics) live.sink(metrics);
    }
    if (tr.activeTurnId !== undefined) live.activeTurnId = tr.activeTurnId ?? undefined;
    if (tr.activeTurnId) this.announceTurn(live, tr.activeTurnId);
    if (tr.turnCompleted) {
      if (live.usageLimitHit) {
        let latest: number | undefined;
        for (const rl of live.rateLimits.values()) {
          for (const w of [obj(rl.primary), obj(rl.secondary)]) {
            const at = Number(w?.resetsAt ?? w?.resets_at);
            if (Number.isFinite(at) && at > 0 && (latest === undefined || at > latest)) latest = at;
          }
        }
        live.sink(latest !== undefined ? { type: "usage.limited", resetsAt: latest < 1e10 ? latest * 1000 : latest } : { type: "usage.limited" });
      }
      this.endInteractions(live);
      live.baseline = undefined;
      const end = live.turn;
      if (tr.turnCompleted.status === "failed") {
        const message = tr.turnCompleted.error ?? "Codex turn failed.";
        live.sink({ type: "session.error", message });
        end?.fail(new Error(message));
      } else end?.done();
    }
  }

  private async saveImage(live: CodexLive, ev: HarnessEvent): Promise<void> {
    if (!ev.data) return;
    const generation = live.generation;
    try {
      const saved = obj(await invoke("save_generated_image", { data: str(ev.data), name: str(ev.name) || "generated-image" }));
      const path = str(saved?.path);
      if (live.cancelled || live.generation !== generation) {
        if (path) await invoke("delete_generated_images", { paths: [path] }).catch(() => undefined);
        return;
      }
      live.sink({ type: "image.generated", itemId: ev.itemId, path, name: ev.name, mimeType: saved?.mimeType, size: saved?.size, alt: ev.alt });
    } catch (error) {
      live.sink({ type: "session.error", message: `Could not save generated image: ${errorMessage(error)}` });
    }
  }

  private onRequest(live: CodexLive, id: number | string, method: string, params: Obj): void {
    switch (method) {
      case "currentTime/read":
        void live.client.respond(id, { currentTimeAt: Math.floor(this.now() / 1000) });
        return;
      case "item/tool/requestUserInput":
        this.userInput(live, id, params);
        return;
      case "mcpServer/elicitation/request":
        this.elicitation(live, id, params);
        return;
      case "item/commandExecution/requestApproval":
      case "item/fileChange/requestApproval":
      case "item/permissions/requestApproval":
        this.approval(live, id, method, params);
        return;
      default:
        void live.client.respondError(id, { code: -32601, message: `Unsupported method: ${method}` });
        live.sink({ type: "status", text: `Unsupported Codex request: ${method}` });
    }
  }

  private nextRequestId(): string {
    this.requestCounter += 1;
    return `codex-${this.requestCounter}`;
  }

  private approval(live: CodexLive, rpcId: number | string, method: string, params: Obj): void {
    const requestId = this.nextRequestId();
    const req = codexApprovalRequest(method, params, requestId)!;
    const reply = (r: Obj) => void live.client.respond(rpcId, r);
    if (live.planning || live.cancelled || live.muteUpdates) {
      reply(req.kind === "permissions" ? { permissions: {} } : { decision: "decline" });
      return;
    }
    const mode = live.runtimeMode;
    if (req.kind === "permissions") {
      if (mode === "full-access") return reply({ scope: "session", permissions: params.permissions ?? {} });
      if (mode !== "supervised") return reply({ scope: "turn", permissions: params.permissions ?? {} });
    } else if (mode === "full-access" || (mode === "auto-accept-edits" && req.kind === "file-change")) {
      return reply({ decision: "accept" });
    }
    live.approvals.set(requestId, { rpcId, threadId: str(params.threadId) || live.threadId, kind: req.kind, params });
    live.sink(req.event);
  }

  private elicitation(live: CodexLive, rpcId: number | string, params: Obj): void {
    const cancel = () => void live.client.respond(rpcId, { action: "cancel", content: null, _meta: null });
    if (live.cancelled || live.muteUpdates) return cancel();
    const reading = readElicitation(params, (server, message) => {
      const running = [...live.mcpCalls.values()].filter((c) => c.server === server && message.includes(`"${c.tool}"`));
      return running.length === 1 ? running[0].tool : undefined;
    });
    if (reading.kind === "refused") {
      live.sink({ type: "status", text: reading.status });
      return cancel();
    }
    const requestId = this.nextRequestId();
    const threadId = str(params.threadId) || live.threadId;
    if (reading.kind === "form") {
      const form: PendingForm = { requestId, rpcId, threadId, server: reading.server, message: reading.message, fields: reading.fields };
      live.forms.push(form);
      if (live.forms.length === 1) this.showForm(live, form);
      return;
    }
    const serverName = str(params.serverName);
    const g = this.grantSets(live.sessionId);
    if (!live.planning) {
      if (live.runtimeMode === "full-access" && serverName === "cua_repl" && /^Allow Computer Use to use ".*"\?$/.test(str(params.message))) {
        return void live.client.respond(rpcId, { action: "accept", content: reading.content, _meta: null });
      }
      if ((reading.toolGrant && g.tools.has(reading.toolGrant)) || (serverName && g.servers.has(serverName))) {
        return void live.client.respond(rpcId, { action: "accept", content: reading.content, _meta: { persist: "session" } });
      }
    }
    live.approvals.set(requestId, { rpcId, threadId, kind: "permissions", params, serverName, toolGrant: reading.toolGrant, elicitation: { content: reading.content } });
    const ev: HarnessEvent = { type: "approval.requested", requestId, title: reading.title, kind: "other" };
    if (reading.toolGrant) ev.sessionScope = { hint: "Stop asking for this tool until the chat closes." };
    if (!live.planning && serverName) ev.serverScope = { serverName, hint: `Allow all tools from ${serverName} until the chat closes.` };
    live.sink(ev);
  }

  private showForm(live: CodexLive, form: PendingForm): void {
    live.sink({ type: "form.requested", requestId: form.requestId, serverName: form.server, message: form.message, fields: form.fields });
  }

  respondForm(session: string, requestId: string, reply: unknown): void {
    const live = this.sessions.get(session);
    const form = live?.forms.find((f) => f.requestId === requestId);
    if (!live || !form) return;
    const r = obj(reply) ?? {};
    if (r.action === "decline") {
      void live.client.respond(form.rpcId, { action: "decline" });
      live.sink({ type: "status", text: `${form.server}: form declined.` });
      this.closeForm(live, form, "declined");
      return;
    }
    if (!validFormReply(form.fields, r.content)) return;
    const n = Object.keys(r.content as Obj).length;
    void live.client.respond(form.rpcId, { action: "accept", content: r.content });
    live.sink({ type: "status", text: `${form.server}: form submitted (${n} ${n === 1 ? "field" : "fields"}).` });
    this.closeForm(live, form, "submitted");
  }

  private closeForm(live: CodexLive, form: PendingForm, decision: string): void {
    live.forms = live.forms.filter((f) => f !== form);
    live.sink({ type: "form.resolved", requestId: form.requestId, decision });
    if (live.forms[0]) this.showForm(live, live.forms[0]);
  }

  private userInput(live: CodexLive, rpcId: number | string, params: Obj): void {
    if (live.cancelled || live.muteUpdates) return void live.client.respond(rpcId, { answers: {} });
    const read = readUserInputQuestions(params);
    if (typeof read === "string") {
      live.sink({ type: "status", text: read });
      return void live.client.respond(rpcId, { answers: {} });
    }
    this.addQuestion(live, { requestId: this.nextRequestId(), rpcId, threadId: str(params.threadId) || live.threadId, questions: read });
  }

  private asyncQuestion(live: CodexLive, item: Obj): void {
    const read = readAsyncQuestions(item.questions);
    if (typeof read === "string") {
      live.sink({ type: "status", text: read });
      return;
    }
    this.addQuestion(live, { requestId: this.nextRequestId(), threadId: live.threadId, questions: read, turnId: live.activeTurnId });
  }

  private addQuestion(live: CodexLive, q: PendingQuestion): void {
    live.questions.push(q);
    if (live.questions.length === 1) this.showQuestion(live, q);
  }

  private showQuestion(live: CodexLive, q: PendingQuestion): void {
    const blocking = q.questions.some((x) => x.blocking);
    let at: number | undefined;
    if (!blocking) {
      at = this.now() + NONBLOCKING_QUESTION_MS;
      q.timer = setTimeout(() => this.respondQuestion(live.sessionId, q.requestId, { kind: "skipped" }), NONBLOCKING_QUESTION_MS);
    }
    live.sink(questionEvent(q.requestId, q.questions, at));
  }

  keepQuestionOpen(session: string, requestId: string): void {
    const q = this.sessions.get(session)?.questions.find((x) => x.requestId === requestId);
    if (!q?.timer) return;
    clearTimeout(q.timer);
    q.timer = undefined;
    this.sessions.get(session)!.sink({ type: "question.updated", requestId });
  }

  respondQuestion(session: string, requestId: string, reply: QuestionReply): void {
    const live = this.sessions.get(session);
    const q = live?.questions.find((x) => x.requestId === requestId);
    if (!live || !q) return;
    this.finishQuestion(live, q, reply.kind === "skipped" ? "skipped" : "answered");
    if (q.rpcId !== undefined) {
      const answers: Obj = {};
      if (reply.kind === "answered") {
        for (const question of q.questions) {
          const labels = answerLabels(question, reply.answers[question.id] ?? [], reply.custom?.[question.id]);
          if (labels.length) answers[question.id] = { answers: labels };
        }
      }
      void live.client.respond(q.rpcId, { answers });
      return;
    }
    if (reply.kind !== "answered") return;
    const text = q.questions
      .map((question) => {
        const labels = answerLabels(question, reply.answers[question.id] ?? [], reply.custom?.[question.id]);
        return labels.length ? [question.prompt, ...labels].join("\n") : "";
      })
      .filter(Boolean)
      .join("\n\n");
    if (!text) return;
    if (!live.activeTurnId || live.activeTurnId !== q.turnId) return;
    live.client
      .request("turn/steer", codexSteerParams({ threadId: live.threadId, expectedTurnId: live.activeTurnId, prompt: text }))
      .catch((error) => live.sink({ type: "status", text: `Could not send your answer to Codex: ${errorMessage(error)}` }));
  }

  private finishQuestion(live: CodexLive, q: PendingQuestion, decision: string): void {
    if (q.timer) clearTimeout(q.timer);
    const wasShown = live.questions[0] === q;
    live.questions = live.questions.filter((x) => x !== q);
    live.sink({ type: "question.resolved", requestId: q.requestId, decision });
    if (wasShown && live.questions[0]) this.showQuestion(live, live.questions[0]);
  }

  respondApproval(session: string, requestId: string, decision: ApprovalDecision, scope?: string): void {
    const live = this.sessions.get(session);
    const a = live?.approvals.get(requestId);
    if (!live || !a) return;
    live.approvals.delete(requestId);
    const keep = scope === "session" || (scope === "server" && !!a.serverName && !live.planning) ? scope : undefined;
    live.sink({ type: "approval.resolved", requestId, decision, ...(keep ? { scope: keep } : {}) });
    if (a.elicitation) {
      const remember = decision === "allow" && !!keep && !live.planning && !live.cancelled;
      if (remember && keep === "session" && a.toolGrant) this.grantSets(session).tools.add(a.toolGrant);
      if (remember && keep === "server" && a.serverName) this.grantSets(session).servers.add(a.serverName);
      void live.client.respond(a.rpcId, {
        action: decision === "allow" ? "accept" : "decline",
        content: decision === "allow" ? a.elicitation.content : null,
        _meta: remember ? { persist: "session" } : null,
      });
      return;
    }
    if (a.kind === "permissions") {
      void live.client.respond(a.rpcId, decision === "allow" ? { scope: keep === "session" ? "session" : "turn", permissions: a.params.permissions ?? {} } : { permissions: {} });
      return;
    }
    void live.client.respond(a.rpcId, { decision: codexApprovalDecision(decision, a.kind, keep) });
  }

  private resolveByRpcId(live: CodexLive, rpcId: number | string, threadId: string): void {
    for (const [id, a] of [...live.approvals]) {
      if (String(a.rpcId) === String(rpcId) && (!threadId || a.threadId === threadId)) {
        live.approvals.delete(id);
        live.sink({ type: "approval.resolved", requestId: id, decision: "cancelled" });
      }
    }
    for (const q of live.questions.filter((x) => String(x.rpcId) === String(rpcId))) this.finishQuestion(live, q, "cancelled");
    for (const f of live.forms.filter((x) => String(x.rpcId) === String(rpcId))) this.closeForm(live, f, "cancelled");
  }

  // Everything still open resolves as cancelled when the turn ends.
  private endInteractions(live: CodexLive): void {
    for (const [id, a] of [...live.approvals]) {
      live.approvals.delete(id);
      live.sink({ type: "approval.resolved", requestId: id, decision: "cancelled" });
      void live.client.respond(a.rpcId, a.elicitation ? { action: "cancel", content: null, _meta: null } : a.kind === "permissions" ? { permissions: {} } : { decision: "decline" });
    }
    for (const q of [...live.questions]) {
      this.finishQuestion(live, q, "cancelled");
      if (q.rpcId !== undefined) void live.client.respond(q.rpcId, { answers: {} });
    }
    for (const f of [...live.forms]) {
      void live.client.respond(f.rpcId, { action: "cancel", content: null, _meta: null });
      this.closeForm(live, f, "cancelled");
    }
  }

  async steerTurn(steer: SteerRequest): Promise<void> {
    const live = this.sessions.get(steer.sessionId);
    if (!live) throw new HarnessNotActiveError("No active Codex session");
    const turnId = live.activeTurnId;
    if (!turnId) throw new HarnessNotActiveError("No active turn to steer");
    try {
      await live.client.request("turn/steer", codexSteerParams({ threadId: live.threadId, expectedTurnId: turnId, prompt: steer.text, attachments: steer.attachments }));
    } catch (error) {
      if (live.activeTurnId !== turnId) throw new Error("The Codex turn ended before the follow-up arrived");
      throw error;
    }
    live.sink({ type: "turn.started", providerTurnId: turnId });
  }

  async compactContext(turn: TurnRequest): Promise<void> {
    const live = this.sessions.get(turn.sessionId) ?? (turn.ephemeral ? undefined : await this.open(turn));
    if (!live) throw new Error("Send a message before compacting this chat");
    await this.queue.run(turn.sessionId, async () => {
      live.sink = turn.onEvent;
      live.cancelled = false;
      live.muteUpdates = false;
      const end = new TurnEnd();
      live.turn = end;
      await live.client.request("thread/compact/start", { threadId: live.threadId });
      await end.wait();
    });
  }

  async rewindLastTurn(turn: TurnRequest): Promise<{ submitted: boolean }> {
    let live = this.sessions.get(turn.sessionId);
    if (!live && turn.ephemeral) return { submitted: false };
    live ??= await this.open(turn);
    if (!live) return { submitted: false };
    await this.queue.idle(turn.sessionId);
    if (live.activeTurnId) throw new Error("Stop the current turn before editing the last message");
    let turnId = turn.providerTurnId;
    if (!turnId) {
      const r = obj(await live.client.request("thread/turns/list", { threadId: live.threadId, limit: 100, sortDirection: "desc", itemsView: "summary" }));
      const turns = Array.isArray(r?.data) ? r!.data : Array.isArray(r?.turns) ? r!.turns : [];
      const withUser = turns.map(obj).find((t) => Array.isArray(t?.items) && t!.items.some((i) => obj(i)?.type === "userMessage"));
      turnId = str(withUser?.id);
      if (!turnId) throw new Error("Codex did not expose a user turn id to edit");
    }
    await live.client.request("thread/revert", { threadId: live.threadId, beforeTurnId: turnId });
    return { submitted: false };
  }

  async cancelTurn(session: string): Promise<void> {
    const live = liveForCancel(this.sessions, this.cancelledBeforeStart, session);
    if (!live) return;
    live.cancelled = true;
    live.muteUpdates = true;
    this.endInteractions(live);
    if (live.activeTurnId) {
      await live.client.request("turn/interrupt", { threadId: live.threadId, turnId: live.activeTurnId }).catch(() => undefined);
    }
    live.activeTurnId = undefined;
    emitTurnEnd(live.sink);
    live.turn?.done();
  }

  async stopSession(session: string): Promise<void> {
    const live = this.sessions.get(session);
    if (!live) return;
    this.sessions.delete(session);
    live.generation += 1;
    live.muteUpdates = true;
    live.cancelled = true;
    this.endInteractions(live);
    live.client.close(new Error("Codex app-server exited"));
    live.turn?.done();
    await stopToolProcess(live.proc);
  }

  async forgetSession(session: string): Promise<void> {
    this.bindings.delete(session);
    this.grants.delete(session);
    await this.stopSession(session);
  }

  private onExit(live: CodexLive, code: number | null): void {
    live.exited = true;
    live.client.close(new Error("Codex app-server exited"));
    if (this.sessions.get(live.sessionId) === live) this.sessions.delete(live.sessionId);
    if (!live.muteUpdates) live.sink({ type: "session.ended", code });
    this.endInteractions(live);
    live.turn?.fail(new Error("Codex app-server exited"));
    void stopToolProcess(live.proc);
  }

  setClockForTests(now: () => number): void {
    this.now = now;
  }
}

function turnUsageZero(): CodexTokenRecord {
  return { totalTokens: 0, inputTokens: 0, cachedInputTokens: 0, cacheWriteInputTokens: 0, outputTokens: 0, reasoningOutputTokens: 0 };
}

export const codexAdapter = withTextRuns(new CodexAdapter(), codexTextGenerator);
