// OpenCode chats through its local HTTP server and event stream, both relayed
// by the core.
import {
  emitTurnEnd,
  endWaitingTurn,
  liveForCancel,
  LiveSessionAdapter,
  nativeModel,
  sameFolder,
  startToolProcess,
  stopToolProcess,
  takeApproval,
  type ToolProcess,
  TurnEnd,
} from "../../harness/adapterKit";
import { resolveHarness } from "../../harness/client";
import { errorMessage, HarnessNotActiveError, NativeForkError } from "../../harness/errors";
import type { ApprovalDecision, EventSink, HarnessAdapter, HarnessEvent, QuestionReply, SteerRequest, TurnRequest } from "../../harness/types";
import { buildToolPreview, rawToolCallTitle } from "../../transcript/toolTitles";
import { cacheHitPercent } from "../../transcript/usage";
import { clipDetail } from "../../transcript/reducer";
import {
  isNotFound,
  OpenCodeClient,
  openCodeBackgroundService,
  openCodePermissionRules,
  openCodePromptParts,
  openCodeVersion,
  parseModelRef,
  openCodeErrorText,
  sameDir,
  type ModelRef,
} from "./openCodeClient";
import { startOpenCodeServer } from "./openCodeServer";
import { OpenCodeInboxTracker } from "./openCodeInbox";
import { obj, str, num, type Obj } from "../../harness/pick";
import { withTextRuns } from "../textRuns";
import { openCodeTextGenerator } from "./openCodeText";
import { HIDDEN_AGENTS, probeOpenCodeModels } from "./openCodeCatalog";
import { registerModelCatalog } from "../../harness/modelRegistry";


interface OcLive {
  sessionId: string;
  client: OpenCodeClient;
  proc?: ToolProcess;
  ocSessionId: string;
  cwd: string;
  accountId: string;
  appReady: boolean;
  runtimeMode: string;
  planning: boolean;
  sink: EventSink;
  turn?: TurnEnd;
  activeTurn: boolean;
  userMessageId?: string;
  cancelled: boolean;
  stopped: boolean;
  approvals: Map<string, { serverName?: string }>;
  questions: Map<string, { count: number }>;
  roles: Map<string, string>;
  emitted: Map<string, string>;
  metrics: Map<string, Obj>;
  /** The inbox input the running turn waits for (second generation), once the server named it. */
  awaited?: string;
  /** A second-generation turn is running: its events may come before its input's id does. */
  inboxTurn: boolean;
  inbox: OpenCodeInboxTracker;
  parents: Map<string, string>;
  subagents: Map<string, string>;
  runningTools: Map<string, string>;
}

function toolKind(name: string): string {
  const l = name.toLowerCase();
  if (/todo/.test(l)) return "tasks";
  if (/bash|command|shell/.test(l)) return "execute";
  if (/edit|write|patch|multiedit/.test(l)) return "edit";
  if (l.includes("read")) return "read";
  if (/grep|glob|search|find/.test(l)) return "search";
  if (l === "skill" || l === "skills") return "skill";
  if (["agent", "task", "subagent"].includes(l)) return "agent";
  return name;
}

function permissionTitle(permission: string, patterns: string[]): string {
  const joined = patterns.join(" ");
  if (permission === "bash") return joined ? `Run ${joined}` : "Run command";
  if (permission === "edit") return joined ? `Edit ${joined}` : "Edit file";
  if (permission === "read") return joined ? `Read ${joined}` : "Read file";
  return patterns.join("\n") || permission;
}

const sessionErrorText = (p: Obj) => openCodeErrorText(p, "OpenCode session failed.");

export class OpenCodeAdapter extends LiveSessionAdapter<OcLive> implements HarnessAdapter {
  readonly id = "opencode";
  readonly live = true;
  readonly canSteer = true;
  private catalogProbe?: Promise<void>;

  // The tool's own model list; one probe at a time is shared, an empty list keeps the catalogue.
  refreshCatalog(): Promise<void> {
    this.catalogProbe ??= probeOpenCodeModels()
      .then((models) => registerModelCatalog(this.id, models), (error) => console.warn("[orvex] opencode catalog probe", errorMessage(error)))
      .finally(() => (this.catalogProbe = undefined));
    return this.catalogProbe;
  }

  protected async open(turn: TurnRequest): Promise<OcLive | undefined> {
    const session = turn.sessionId;
    const accountId = turn.providerAccountId || "default";
    const mode = String(turn.runtimeMode ?? "supervised");
    const existing = this.sessions.get(session);
    if (existing && !existing.stopped && sameFolder(existing.cwd, turn.cwd) && existing.accountId === accountId && (!turn.appAccess || existing.appReady)) {
      existing.sink = turn.onEvent;
      if (existing.runtimeMode !== mode) {
        existing.runtimeMode = mode;
        await existing.client.updateSession(existing.ocSessionId, { permission: openCodePermissionRules(mode) });
      }
      return existing;
    }
    if (existing) await this.stopSession(session);
    const command = await resolveHarness("opencode");
    const generation = await openCodeVersion(command, turn.cwd);
    let proc: ToolProcess | undefined;
    let client: OpenCodeClient;
    if (generation === "v1" || turn.appAccess) {
      const server = await startOpenCodeServer({
        sessionId: session,
        command,
        cwd: turn.cwd,
        generation,
        onExit: (code) => this.onServerExit(session, code),
        timeoutMessage: "Timed out waiting for OpenCode server",
      });
      proc = server.proc;
      client = new OpenCodeClient(server.url, turn.cwd, generation, server.password);
    } else {
      const service = await openCodeBackgroundService(command, turn.cwd);
      client = new OpenCodeClient(service.url, turn.cwd, generation, service.password);
    }
    try {
      const rules = openCodePermissionRules(mode);
      let ocSessionId = "";
      const bound = this.bindings.take(session, turn.cwd);
      if (bound) {
        try {
          const info = await client.getSession(bound.id);
          if (!info.directory || sameDir(info.directory, turn.cwd)) ocSessionId = info.id || bound.id;
          else ocSessionId = (await client.forkSession(bound.id, turn.cwd)).id;
          await client.updateSession(ocSessionId, { permission: rules });
        } catch (error) {
          const empty = obj(obj(error)?.body)?.kind === "empty_session" && (error as { status?: number }).status === 400;
          if (!isNotFound(error) && !empty) throw error;
          ocSessionId = "";
        }
      } else if (turn.fork) {
        let messageId: string | undefined;
        if (turn.fork.forkPoint) {
          const messages = await client.getMessages(turn.fork.sourceProviderSessionId);
          if (!messages.some((m) => str(m.info.id) === turn.fork!.forkPoint)) throw new NativeForkError("OpenCode couldn't find where this turn ends.");
          messageId = turn.fork.forkPoint;
        }
        const fork = await client.forkSession(turn.fork.sourceProviderSessionId, turn.cwd, messageId);
        if (!fork.id) throw new NativeForkError("OpenCode could not open the original conversation.");
        ocSessionId = fork.id;
        await client.updateSession(ocSessionId, { permission: rules }).catch(() => undefined);
      }
      if (ocSessionId && bound) await this.recoverFailedAttachment(client, ocSessionId);
      if (!ocSessionId) ocSessionId = (await client.createSession({ permission: rules })).id;
      const live: OcLive = {
        sessionId: session,
        client,
        proc,
        ocSessionId,
        cwd: turn.cwd,
        accountId,
        appReady: !!turn.appAccess,
        runtimeMode: mode,
        planning: turn.intent === "plan",
        sink: turn.onEvent,
        activeTurn: false,
        cancelled: false,
        stopped: false,
        approvals: new Map(),
        questions: new Map(),
        roles: new Map(),
        emitted: new Map(),
        metrics: new Map(),
        parents: new Map(),
        subagents: new Map(),
        runningTools: new Map(),
        inbox: new OpenCodeInboxTracker(),
        inboxTurn: false,
      };
      this.sessions.set(session, live);
      this.bindings.bind(session, ocSessionId, turn.cwd);
      await client.subscribeEvents(
        session,
        (type, props) => this.route(live, type, props),
        (error) => this.streamEnded(live, error),
      );
      turn.onEvent({ type: "session.providerBound", providerSessionId: ocSessionId });
      turn.onEvent({ type: "session.started" });
      if (this.cancelledBeforeStart.delete(session)) return undefined;
      return live;
    } catch (error) {
      this.cancelledBeforeStart.delete(session);
      await stopToolProcess(proc);
      throw error;
    }
  }

  // A conversation stuck on an attachment type the model cannot take is
  // reverted to before the message that carried it.
  private async recoverFailedAttachment(client: OpenCodeClient, sessionId: string): Promise<void> {
    let messages: { info: Obj; parts: Obj[] }[];
    try {
      messages = await client.getMessages(sessionId);
    } catch {
      return;
    }
    const byId = new Map(messages.map((m) => [str(m.info.id), m]));
    let failedUser: string | undefined;
    for (const m of messages) {
      if (str(m.info.role) !== "assistant") continue;
      const error = obj(m.info.error);
      const text = str(obj(error?.data)?.message) || str(error?.message);
      if (!text) {
        failedUser = undefined;
        continue;
      }
      if (failedUser || !/functionality not supported/i.test(text)) continue;
      const parent = byId.get(str(m.info.parentID));
      const mimes = (parent?.parts ?? []).filter((p) => p.type === "file").map((p) => str(p.mime)).filter(Boolean);
      if (mimes.some((mime) => text.includes(mime))) failedUser = str(parent!.info.id);
    }
    if (failedUser) await client.revertSession(sessionId, failedUser).catch(() => undefined);
  }

  private model(turn: { model?: string }): ModelRef {
    const ref = parseModelRef(nativeModel(turn.model, "opencode"));
    if (!ref) throw new Error("OpenCode models use provider/model ids. Wait for the catalog to load, then pick a model.");
    return ref;
  }

  protected async runTurn(live: OcLive, turn: TurnRequest): Promise<void> {
    const model = this.model(turn);
    const parts = openCodePromptParts(turn.text, turn.attachments);
    if (!parts.length) return;
    const setting = turn.modelSettings?.agent;
    const agent = turn.intent === "plan" ? "plan" : turn.intent === "build" ? "build" : setting && setting !== "plan" ? setting : "build";
    live.sink = turn.onEvent;
    live.cancelled = false;
    live.planning = turn.intent === "plan";
    live.activeTurn = true;
    live.userMessageId = undefined;
    live.metrics.clear();
    const end = new TurnEnd();
    live.turn = end;
    live.inboxTurn = live.client.generation === "v2";
    try {
      const inputId = await live.client.promptAsync({ sessionID: live.ocSessionId, model, agent, variant: turn.modelSettings?.variant || undefined, parts });
      if (live.client.generation === "v2" && inputId) {
        live.awaited = inputId;
        // The turn ends on its own input's outcome, whenever the server gives it.
        void live.inbox.outcome(inputId).then((o) => {
          if (live.awaited !== inputId || live.turn !== end || !o) return;
          live.awaited = undefined;
          this.endTurn(live, o.status === "failed" ? o.error : undefined);
        });
      }
      turn.onAccepted?.();
      await end.wait();
    } catch (error) {
      if (live.cancelled) return;
      throw error;
    } finally {
      live.activeTurn = false;
      if (live.turn === end) live.turn = undefined;
      if (live.awaited) live.inbox.forget(live.awaited);
      live.awaited = undefined;
      live.inboxTurn = false;
    }
  }

  // Whether the running turn ends by its inbox input's outcome rather than by
  // the session going idle or failing.
  private endsByInbox(live: OcLive): boolean {
    return live.inboxTurn && live.inbox.reportsDeliveries;
  }

  private endTurn(live: OcLive, error?: string): void {
    if (!live.turn || !live.turn.active) return;
    const end = live.turn;
    live.activeTurn = false;
    if (error) {
      live.sink({ type: "session.error", message: error });
      end.fail(new Error(error));
    } else {
      emitTurnEnd(live.sink);
      end.done();
    }
  }

  private route(live: OcLive, type: string, p: Obj): void {
    if (live.stopped) return;
    try {
      if (type === "session.created" || type === "session.updated") {
        const info = obj(p.info) ?? {};
        if (str(info.id) && str(info.parentID)) live.parents.set(str(info.id), str(info.parentID));
      }
      const sessionOf = str(p.sessionID) || str(obj(p.info)?.sessionID) || str(obj(p.part)?.sessionID) || (type.startsWith("session.") ? str(obj(p.info)?.id) : "");
      if (sessionOf && sessionOf !== live.ocSessionId) {
        const parentCall = this.parentCall(live, sessionOf);
        if (!parentCall) return;
        if (type === "permission.asked") void this.permission(live, p);
        else if (type === "message.part.updated") this.childPart(live, parentCall, obj(p.part) ?? {});
        return;
      }
      if (live.client.generation === "v2") live.inbox.observe(type, p);
      switch (type) {
        case "message.updated":
          this.messageUpdated(live, obj(p.info) ?? {});
          return;
        case "message.part.delta": {
          const partID = str(p.partID);
          const role = live.roles.get(str(p.messageID));
          if (role && role !== "assistant") return;
          const kind = live.emitted.has(`r:${partID}`) ? "reasoning" : "text";
          live.emitted.set(`${kind === "text" ? "t" : "r"}:${partID}`, (live.emitted.get(`${kind === "text" ? "t" : "r"}:${partID}`) ?? "") + str(p.delta));
          live.sink({ type: kind === "text" ? "message.delta" : "reasoning.delta", text: str(p.delta) });
          return;
        }
        case "message.part.updated":
          this.partUpdated(live, obj(p.part) ?? {});
          return;
        case "permission.asked":
          void this.permission(live, p);
          return;
        case "question.asked": {
          const id = str(p.id) || str(p.requestID);
          const questions = Array.isArray(p.questions) ? p.questions : [];
          live.questions.set(id, { count: questions.length });
          const shaped = questions.map((q, i) => {
            const o = obj(q) ?? {};
            return {
              id: str(o.id) || String(i),
              header: str(o.header),
              prompt: str(o.question),
              multiSelect: o.multiple === true,
              allowCustom: o.custom !== false,
              options: (Array.isArray(o.options) ? o.options : []).map((x, k) => ({ id: String(k), label: str(obj(x)?.label) || String(x) })),
            };
          });
          live.sink({ type: "question.asked", requestId: id, title: shaped[0]?.header || shaped[0]?.prompt || "OpenCode question", questions: shaped });
          return;
        }
        case "session.status": {
          const status = obj(p.status) ?? {};
          if (status.type === "retry" && str(status.message)) live.sink({ type: "status", text: str(status.message) });
          if (status.type === "idle" && live.activeTurn && !this.endsByInbox(live)) this.endTurn(live);
          return;
        }
        case "session.idle":
          if (this.endsByInbox(live)) return;
          if (live.client.generation === "v2" && str(p.execution) === "interrupted" && live.activeTurn) return this.endTurn(live);
          if (live.activeTurn) this.endTurn(live);
          return;
        case "session.error":
          if (live.client.generation === "v2" && !live.turn) return;
          if (this.endsByInbox(live)) return;
          if (live.turn) this.endTurn(live, sessionErrorText(p));
          else live.sink({ type: "session.error", message: sessionErrorText(p) });
          return;
      }
    } catch (error) {
      this.endTurn(live, `Could not route OpenCode event: ${errorMessage(error)}`);
    }
  }

  private messageUpdated(live: OcLive, info: Obj): void {
    const id = str(info.id);
    const role = HIDDEN_AGENTS.has(str(info.agent)) ? "hidden" : str(info.role);
    if (id) live.roles.set(id, role);
    if (role === "user" && live.activeTurn && !live.userMessageId) {
      live.userMessageId = id;
      live.sink({ type: "turn.started", providerTurnId: id });
      return;
    }
    if (role !== "assistant") return;
    const tokens = obj(info.tokens);
    if (!tokens) return;
    live.metrics.set(id, tokens);
    let input = 0, output = 0, read = 0, write = 0;
    let cacheSeen = false;
    for (const t of live.metrics.values()) {
      input += num(t.input);
      output += num(t.output) + num(t.reasoning);
      const cache = obj(t.cache);
      if (cache) cacheSeen = true;
      read += num(cache?.read);
      write += num(cache?.write);
    }
    const metrics: HarnessEvent = { type: "turn.metrics", inputTokens: input, outputTokens: output, cacheReadTokens: read, cacheWriteTokens: write };
    const hit = cacheSeen ? cacheHitPercent(input, read, write) : undefined;
    if (hit !== undefined) metrics.cacheHitPercent = hit;
    live.sink(metrics);
    const cache = obj(tokens.cache);
    const used = num(tokens.input) + num(tokens.output) + num(tokens.reasoning) + num(cache?.read) + num(cache?.write);
    if (used > 0) live.sink({ type: "context", used });
  }

  // The call of this chat that a child session (or its own children) works for.
  private parentCall(live: OcLive, session: string): string | undefined {
    const seen = new Set<string>();
    let current: string | undefined = session;
    while (current && !seen.has(current)) {
      seen.add(current);
      const call = live.subagents.get(current);
      if (call) return call;
      const parent = live.parents.get(current);
      if (parent === live.ocSessionId) return undefined;
      current = parent;
    }
    return undefined;
  }

  private childPart(live: OcLive, callId: string, part: Obj): void {
    const id = str(part.id);
    if (part.type === "text" || part.type === "reasoning") {
      const text = str(part.text);
      if (text.trim()) live.sink({ type: "agent.step", callId, stepId: `${part.type === "text" ? "message" : "reasoning"}:${id}`, kind: part.type === "text" ? "message" : "reasoning", text });
      return;
    }
    if (part.type !== "tool") return;
    const state = obj(part.state) ?? {};
    const name = str(part.tool);
    const kind = toolKind(name);
    const status = str(state.status) === "error" ? "failed" : str(state.status) === "running" ? "in_progress" : str(state.status) || "pending";
    const step: HarnessEvent = { type: "agent.step", callId, stepId: `tool:${str(part.callID) || id}`, kind: "tool", text: rawToolCallTitle(name, kind, obj(state.input) ?? {}), toolKind: kind, status };
    if (status === "failed") step.detail = typeof state.error === "string" ? state.error : "Tool failed.";
    live.sink(step);
  }

  private partUpdated(live: OcLive, part: Obj): void {
    const id = str(part.id);
    const role = live.roles.get(str(part.messageID));
    if (part.type === "text" || part.type === "reasoning") {
      if (role && role !== "assistant") return;
      const key = `${part.type === "text" ? "t" : "r"}:${id}`;
      const prev = live.emitted.get(key) ?? "";
      const next = str(part.text);
      const latest = prev.length > next.length && prev.startsWith(next) ? prev : next;
      let common = 0;
      while (common < prev.length && common < latest.length && prev[common] === latest[common]) common++;
      const rest = latest.slice(common);
      live.emitted.set(key, latest);
      if (rest) live.sink({ type: part.type === "text" ? "message.delta" : "reasoning.delta", text: rest });
      return;
    }
    if (part.type !== "tool") return;
    const state = obj(part.state) ?? {};
    const name = str(part.tool);
    const kind = toolKind(name);
    const input = obj(state.input) ?? {};
    const status = str(state.status);
    if (status === "pending" || status === "running") live.runningTools.set(str(part.callID) || id, name);
    else live.runningTools.delete(str(part.callID) || id);
    const ev: HarnessEvent = {
      type: status === "pending" ? "tool.started" : "tool.updated",
      callId: str(part.callID) || id,
      title: rawToolCallTitle(name, kind, input),
      kind,
      status: status === "error" ? "failed" : status === "running" ? "in_progress" : status || "pending",
    };
    const preview = buildToolPreview({ title: str(state.title) || name, kind, input, output: state.output, metadata: state.metadata });
    if (preview) ev.preview = preview;
    if (status === "completed") ev.detail = clipDetail(str(state.output));
    else if (status === "error") {
      const err = state.error;
      ev.detail = (typeof err === "string" ? err : str(obj(obj(err)?.data)?.message) || str(obj(err)?.message)) || (kind === "agent" ? "Subagent failed." : "Tool failed.");
    } else if (status === "running" && str(state.title)) ev.detail = str(state.title);
    if (kind === "agent") {
      const meta = obj(state.metadata) ?? {};
      const child = [meta, state, input].map((o) => str(o.sessionID) || str(o.sessionId) || str(o.session_id) || str(o.childSessionID) || str(o.subSessionID)).find(Boolean);
      if (child) live.subagents.set(child, str(ev.callId));
    }
    live.sink(ev);
    if (kind === "tasks" && Array.isArray(input.todos)) {
      live.sink({
        type: "tasks.updated",
        items: input.todos.map((t, i) => ({ id: str(obj(t)?.id) || String(i + 1), text: str(obj(t)?.content), status: str(obj(t)?.status) })),
      });
    }
  }

  private async permission(live: OcLive, p: Obj): Promise<void> {
    const id = str(p.id) || str(p.requestID);
    if (!id || live.approvals.has(id)) return;
    const permission = str(p.permission);
    const patterns = Array.isArray(p.patterns) ? p.patterns.map(String) : [];
    const reply = (r: "once" | "reject") => live.client.replyPermission(id, r).catch((e) => live.sink({ type: "status", text: errorMessage(e) }));
    if (live.planning) return void reply(["read", "glob", "grep", "list"].includes(permission) ? "once" : "reject");
    if (live.runtimeMode === "full-access") return void reply("once");
    const tool = obj(p.tool) ?? {};
    live.approvals.set(id, {});
    const serverName = await this.mcpServerOf(live, permission, str(tool.callID));
    if (serverName && this.rememberedServers(live).has(serverName)) {
      live.approvals.delete(id);
      return void reply("once");
    }
    live.approvals.set(id, { serverName });
    const ev: HarnessEvent = { type: "approval.requested", requestId: id, title: permissionTitle(permission, patterns), kind: toolKind(permission) };
    if (str(tool.callID)) ev.callId = str(tool.callID);
    if (serverName) ev.serverScope = { serverName, hint: `Allow all tools from ${serverName} in this chat. Other chats still ask.` };
    live.sink(ev);
  }

  private servers = new Map<string, { cwd: string; account: string; servers: Set<string> }>();

  private rememberedServers(live: OcLive): Set<string> {
    const entry = this.servers.get(live.sessionId);
    if (entry && sameFolder(entry.cwd, live.cwd) && entry.account === live.accountId) return entry.servers;
    const fresh = { cwd: live.cwd, account: live.accountId, servers: new Set<string>() };
    this.servers.set(live.sessionId, fresh);
    return fresh.servers;
  }

  // The one connected MCP server whose tool this permission is for.
  private async mcpServerOf(live: OcLive, permission: string, callId: string): Promise<string | undefined> {
    const running = [...live.runningTools].filter(([id]) => !callId || id === callId).map(([, name]) => name);
    if (running.length !== 1 || running[0] !== permission || !/^[A-Za-z0-9_-]+$/.test(permission)) return undefined;
    let status: unknown;
    try {
      status = await live.client.getMcpStatus();
    } catch {
      return undefined;
    }
    const entries: [string, string][] = Array.isArray(status)
      ? status.map((x) => [str(obj(x)?.name), str(obj(obj(x)?.status)?.status)])
      : Object.entries(obj(status) ?? {}).map(([name, v]) => [name, str(obj(v)?.status)]);
    if (entries.some(([name, st]) => !name || !st)) return undefined;
    const matches = entries.filter(([name]) => permission.startsWith(`${name.replace(/[^A-Za-z0-9_-]/g, "_")}_`));
    return matches.length === 1 && matches[0][1] === "connected" ? matches[0][0] : undefined;
  }

  respondApproval(session: string, requestId: string, decision: ApprovalDecision, scope?: string): void {
    const live = this.sessions.get(session);
    const pending = takeApproval(live, requestId, decision, scope);
    if (!live || !pending) return;
    if (decision === "allow" && scope === "server" && pending.serverName && !live.planning && !live.cancelled) {
      this.rememberedServers(live).add(pending.serverName);
    }
    void live.client.replyPermission(requestId, decision === "allow" ? "once" : "reject").catch(() => undefined);
  }

  respondQuestion(session: string, requestId: string, reply: QuestionReply): void {
    const live = this.sessions.get(session);
    const q = live?.questions.get(requestId);
    if (!live || !q) return;
    live.questions.delete(requestId);
    live.sink({ type: "question.resolved", requestId, decision: reply.kind === "skipped" ? "skipped" : "answered" });
    if (reply.kind === "skipped") return void live.client.rejectQuestion(requestId).catch(() => undefined);
    const answers = Array.from({ length: q.count }, (_, i) => [...(reply.answers[String(i)] ?? []), ...(reply.custom?.[String(i)] ? [reply.custom[String(i)]] : [])]);
    void live.client.replyQuestion(requestId, answers).catch(() => undefined);
  }

  private settle(live: OcLive): void {
    for (const id of [...live.approvals.keys()]) {
      live.approvals.delete(id);
      live.sink({ type: "approval.resolved", requestId: id, decision: "deny" });
      void live.client.replyPermission(id, "reject").catch(() => undefined);
    }
    for (const id of [...live.questions.keys()]) {
      live.questions.delete(id);
      live.sink({ type: "question.resolved", requestId: id, decision: "skipped" });
      void live.client.rejectQuestion(id).catch(() => undefined);
    }
  }

  private streamEnded(live: OcLive, error?: string): void {
    if (live.cancelled || live.stopped) return;
    this.sessions.delete(live.sessionId);
    live.stopped = true;
    this.settle(live);
    void stopToolProcess(live.proc);
    const message = error || "OpenCode event stream ended unexpectedly.";
    if (live.turn) this.endTurn(live, message);
  }

  private onServerExit(session: string, code: number | null): void {
    const live = this.sessions.get(session);
    if (!live || live.stopped) return;
    this.sessions.delete(session);
    live.stopped = true;
    live.sink({ type: "session.ended", code });
    live.turn?.fail(new Error("OpenCode server exited"));
    void live.client.closeEvents(session);
  }

  async steerTurn(steer: SteerRequest): Promise<void> {
    const live = this.sessions.get(steer.sessionId);
    if (!live || !live.activeTurn) throw new HarnessNotActiveError("No active turn to steer");
    await live.client.promptAsync({ sessionID: live.ocSessionId, model: this.model(steer), parts: openCodePromptParts(steer.text, steer.attachments), delivery: "steer" });
  }

  /** How long a second-generation compaction may take before it counts as timed out. */
  compactionLimitMs = 30 * 60_000;

  async compactContext(turn: TurnRequest): Promise<void> {
    const model = this.model(turn);
    const live = await this.open(turn);
    if (!live) return;
    await this.queue.run(turn.sessionId, async () => {
      const input = await live.client.summarizeSession(live.ocSessionId, model);
      if (live.client.generation !== "v2" || !input) return;
      const outcome = await live.inbox.outcome(input, this.compactionLimitMs);
      if (!outcome) throw new Error("OpenCode compaction timed out");
      if (outcome.status === "failed") throw new Error(outcome.error);
      if (outcome.status === "interrupted") throw new Error("OpenCode compaction was interrupted");
    });
  }

  async rewindLastTurn(turn: TurnRequest): Promise<{ submitted: boolean }> {
    const live = await this.open(turn);
    if (!live) return { submitted: false };
    await this.queue.idle(turn.sessionId);
    if (live.activeTurn) throw new Error("Stop the current turn before editing the last message");
    const users = (await live.client.getMessages(live.ocSessionId)).filter((m) => str(m.info.role) === "user");
    const allTimed = users.every((m) => typeof obj(m.info.time)?.created === "number");
    const last = allTimed ? users.reduce<typeof users[number] | undefined>((a, m) => (!a || num(obj(m.info.time)?.created) >= num(obj(a.info.time)?.created) ? m : a), undefined) : users[users.length - 1];
    if (!last) throw new Error("OpenCode did not expose the last user message");
    await live.client.revertSession(live.ocSessionId, str(last.info.id));
    return { submitted: false };
  }

  async cancelTurn(session: string): Promise<void> {
    const live = liveForCancel(this.sessions, this.cancelledBeforeStart, session);
    if (!live) return;
    live.cancelled = true;
    this.settle(live);
    await live.client.abortSession(live.ocSessionId).catch(() => undefined);
    endWaitingTurn(live);
  }

  async stopSession(session: string): Promise<void> {
    const live = this.sessions.get(session);
    if (!live) return;
    await this.cancelTurn(session);
    this.sessions.delete(session);
    live.stopped = true;
    await live.client.closeEvents(session);
    await stopToolProcess(live.proc);
  }

  async forgetSession(session: string): Promise<void> {
    this.bindings.delete(session);
    this.servers.delete(session);
    await this.stopSession(session);
  }
}

export const openCodeAdapter = withTextRuns(new OpenCodeAdapter(), openCodeTextGenerator);
