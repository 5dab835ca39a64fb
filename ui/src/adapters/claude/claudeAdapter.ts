// Structured Claude Code chats: one long-lived "claude" child in stream-json
// mode per chat, with its control protocol for permissions and settings.
import { invoke } from "../../bridge/core";
import {
  Bindings,
  composePrompt,
  emitTurnEnd,
  liveForCancel,
  nativeModel,
  newUuid,
  sameFolder,
  startToolProcess,
  stopToolProcess,
  takeApproval,
  type ToolProcess,
  TurnEnd,
  TurnQueue,
} from "../../harness/adapterKit";
import { writeHarness } from "../../harness/client";
import { errorMessage, HarnessNotActiveError, HarnessRemoteControlError, NativeForkError, NativeResumeError } from "../../harness/errors";
import { answerTexts, parseAgentQuestions, questionSetTitle, type AgentQuestion } from "../../harness/questions";
import type { ApprovalDecision, EventSink, HarnessAdapter, HarnessEvent, QuestionReply, SteerRequest, TurnRequest } from "../../harness/types";
import { addTurnUsage, turnUsageFromClaude, type TurnUsage } from "../../transcript/usage";
import { isReadCall, isSearchCall } from "../../transcript/toolTitles";
import {
  allowAnswer,
  claudeApprovalTitle,
  claudeCliArguments,
  claudeCliEffort,
  claudeMcpServerGrant,
  claudeModelName,
  claudePermissionGrant,
  claudePermissionMode,
  claudeReuseDecision,
  claudeStatusText,
  claudeToolFields,
  claudeTurnResult,
  claudeUserMessage,
  controlRequest,
  controlSuccess,
  denyAnswer,
  isUsageLimitResult,
  lineSessionId,
  parseControlRequest,
  parseControlResponse,
  PLAN_CAPTURED,
  claudeContextBreakdown,
  isAgentTaskType,
  isFinalTaskStatus,
  rateLimitRejection,
  taskNotificationId,
  type ContextBreakdown,
  resultContext,
  resultMetrics,
  type ClaudeProcessConfig,
  type IncomingControl,
} from "./claudeStream";
import { obj, str, type Obj } from "../../harness/pick";
import { withTextRuns } from "../textRuns";
import { claudeTextGenerator } from "./claudeText";
import { claudeDeniedServers } from "./claudeDeniedServers";
import { probeClaudeModels } from "./claudeCatalog";
import { registerModelCatalog } from "../../harness/modelRegistry";

// The text a user line carries (not tool results).
function userText(m: Obj): string {
  const content = obj(m.message)?.content;
  if (typeof content === "string") return content.trim();
  if (!Array.isArray(content)) return "";
  return content.map(obj).filter((c) => c?.type === "text").map((c) => str(c!.text)).join("\n").trim();
}

export const CLAUDE_INIT_TIMEOUT_MS = 8_000;
const CONTROL_TIMEOUT_MS = 5_000;
// How long a turn whose result came while background work ran stays open
// after that work ends, for the tool to pick up its outcome.
export const CLAUDE_BACKGROUND_GRACE_MS = 15_000;
export const CLAUDE_CONNECTION_CLOSED = "The other device's turn was interrupted when the connection closed.";

// Control request ids are unique across the whole window.
let controlCounter = 0;

interface ClaudeTask {
  description: string;
  row: string;
  agent: boolean;
  backgrounded: boolean;
  toolUseId: string;
}

// A turn the tool runs without a prompt of ours: a message sent from another
// device over remote control, or the tool's own follow-up once background
// work ended.
interface ExternalTurn {
  turnId: string;
  hasText: boolean;
  modelSeen: boolean;
  finished: Promise<void>;
  finish: () => void;
}

interface Rule {
  toolName: string;
  ruleContent?: string;
}

interface ClaudeLive {
  sessionId: string;
  proc?: ToolProcess;
  cwd: string;
  claudeSessionId: string;
  nativeResumeId?: string;
  forkSource?: string;
  forkPending: boolean;
  config: ClaudeProcessConfig;
  sink: EventSink;
  initialized: boolean;
  initWaiters: (() => void)[];
  exited: boolean;
  stopped: boolean;
  cancelled: boolean;
  muteUpdates: boolean;
  activeTurn: boolean;
  manualCompaction: boolean;
  compactionConfirmed: boolean;
  turn?: TurnEnd;
  controls: Map<string, { resolve: (v: Obj) => void; reject: (e: Error) => void; timer: ReturnType<typeof setTimeout> }>;
  approvals: Map<string, { control: IncomingControl; grant?: ReturnType<typeof claudePermissionGrant>; serverRule?: string }>;
  questions: Map<string, { control: IncomingControl; questions: AgentQuestion[] }>;
  tools: Map<string, { name: string; input: unknown; agent: boolean }>;
  messageUsage: Map<string, TurnUsage>;
  sessionUsage?: TurnUsage;
  streamed: Map<string, string>;
  currentMessageId?: string;
  lastTextMessageId?: string;
  lastAssistantUuid?: string;
  rateLimited?: { resetsAt?: number };
  tasks: Map<string, ClaudeTask>;
  endedTasks: Map<string, ClaudeTask>;
  turnResultSeen: boolean;
  promptSent: boolean;
  // An interrupted turn's own result is still to come; it must not end the
  // next turn.
  staleResult: boolean;
  holdTimer?: ReturnType<typeof setTimeout>;
  lateSummaries: Map<string, string>;
  external?: ExternalTurn;
  stopExternalWait?: () => void;
  remoteOn: boolean;
  expectedModel?: string;
  forceRestart: boolean;
}

export class ClaudeAdapter implements HarnessAdapter {
  readonly id = "claude";
  private catalogProbe?: Promise<void>;

  // Asks an isolated child which models it offers; one probe at a time is shared, an empty list keeps the catalogue.
  refreshCatalog(): Promise<void> {
    this.catalogProbe ??= probeClaudeModels()
      .then((models) => registerModelCatalog("claude", models), (error) => console.warn("[orvex] claude catalog probe", errorMessage(error)))
      .finally(() => (this.catalogProbe = undefined));
    return this.catalogProbe;
  }
  readonly live = true;
  readonly canSteer = true;
  private sessions = new Map<string, ClaudeLive>();
  private bindings = new Bindings();
  private rules = new Map<string, { cwd: string; account: string; rules: Rule[] }>();
  private queue = new TurnQueue();
  private cancelledBeforeStart = new Set<string>();
  private opening = new Map<string, Promise<ClaudeLive | undefined>>();
  private taskLists = new Map<string, { providerSessionId?: string; items: unknown[] }>();
  private remoteWish = new Map<string, { name?: string }>();
  private remoteGenerations = new Map<string, number>();
  backgroundGraceMs = CLAUDE_BACKGROUND_GRACE_MS;

  setRemoteControlDesired(session: string, enabled: boolean, name?: string): void {
    if (enabled) this.remoteWish.set(session, { name });
    else this.remoteWish.delete(session);
  }

  isRemoteControlDesired(session: string): boolean {
    return this.remoteWish.has(session);
  }
  hooksEnabled = () => true;

  // Task lists saved with the chat come back when its conversation reopens.
  restoreTaskLists(session: string, lists: unknown[]): void {
    for (const raw of lists) {
      const list = obj(raw);
      if (list?.key === "claude-tasks" && Array.isArray(list.items)) {
        this.taskLists.set(session, { providerSessionId: str(list.providerSessionId) || undefined, items: list.items });
      }
    }
  }

  bindSession(session: string, providerSessionId: string, cwd: string, accountId?: string): void {
    this.bindings.bind(session, providerSessionId, cwd, accountId ?? "default");
  }

  rememberedRules(session: string): Rule[] {
    return this.rules.get(session)?.rules ?? [];
  }

  private wantedConfig(turn: TurnRequest, offServers: string): ClaudeProcessConfig {
    const s = turn.modelSettings ?? {};
    const model = nativeModel(turn.model, "claude") ?? "";
    const effort = s.effort ?? s.reasoningEffort;
    return {
      account: turn.providerAccountId || "default",
      model,
      cliEffort: claudeCliEffort(effort, model),
      ultracode: effort === "ultracode",
      fast: s.fast === "true",
      thinking: s.thinking === "true",
      context: s.context,
      runtimeMode: String(turn.runtimeMode ?? "supervised"),
      planning: turn.intent === "plan",
      hooks: this.hooksEnabled(),
      offServers,
    };
  }

  async sendTurn(turn: TurnRequest): Promise<void> {
    const live = await this.open(turn);
    if (!live) return;
    return this.queue.run(turn.sessionId, () => this.runTurn(live, turn, turn.text));
  }

  private open(turn: TurnRequest): Promise<ClaudeLive | undefined> {
    const existing = this.opening.get(turn.sessionId);
    if (existing) return existing;
    const p = this.openOnce(turn).finally(() => this.opening.delete(turn.sessionId));
    this.opening.set(turn.sessionId, p);
    return p;
  }

  private async openOnce(turn: TurnRequest): Promise<ClaudeLive | undefined> {
    const session = turn.sessionId;
    const account = turn.providerAccountId || "default";
    if (turn.nativeResume) {
      const id = turn.nativeResume.providerSessionId?.trim();
      if (!id) throw new NativeResumeError("The original Claude conversation id is empty.");
      if (turn.fork) throw new NativeResumeError("A native Claude resume cannot be combined with a fork request.");
      const r = this.rules.get(session);
      if (r && (!sameFolder(r.cwd, turn.cwd) || r.account !== account)) throw new NativeResumeError("This Claude conversation is bound to a different folder or account.");
      const b = this.bindings.get(session);
      if (b && (b.id !== id || !sameFolder(b.cwd, turn.cwd) || (b.accountId ?? "default") !== account)) {
        throw new NativeResumeError("The requested Claude conversation does not match this session's saved provider binding.");
      }
    }
    const wanted = this.wantedConfig(turn, (await claudeDeniedServers(turn.cwd)).join("\n"));
    const live = this.sessions.get(session);
    if (live && !live.exited && sameFolder(live.cwd, turn.cwd) && !live.forceRestart) {
      const decision = claudeReuseDecision(live.config, wanted);
      if (decision.kind === "reuse") {
        live.sink = turn.onEvent;
        return live;
      }
      if (decision.kind === "switch" && live.initialized && !live.activeTurn && !live.approvals.size && !live.questions.size) {
        try {
          for (const step of decision.steps) {
            if (step.type === "set_permission_mode") await this.control(live, { subtype: "set_permission_mode", mode: step.mode });
            else await this.control(live, { subtype: "set_model", model: step.model });
          }
          live.config = wanted;
          live.expectedModel = wanted.model;
          live.sink = turn.onEvent;
          return live;
        } catch {
          turn.onEvent({ type: "status", text: "Claude couldn't switch live, so it restarted with the new settings." });
        }
      }
    }
    if (live) await this.stopSession(session);
    const started = await this.start(turn, wanted);
    if (this.cancelledBeforeStart.delete(session)) return undefined;
    return started;
  }

  private async start(turn: TurnRequest, config: ClaudeProcessConfig): Promise<ClaudeLive> {
    const session = turn.sessionId;
    const bound = this.bindings.take(session, turn.cwd, config.account);
    const resumeId = turn.nativeResume?.providerSessionId ?? bound?.id;
    const fork = turn.fork;
    const claudeSessionId = fork ? newUuid() : resumeId ?? newUuid();
    const remembered = this.rules.get(session);
    const rules = remembered && sameFolder(remembered.cwd, turn.cwd) && remembered.account === config.account ? remembered.rules : [];
    const settings: Obj = {};
    if (config.thinking) settings.alwaysThinkingEnabled = true;
    if (config.fast) settings.fastMode = true;
    if (config.ultracode) settings.ultracode = true;
    if (!config.hooks) settings.disableAllHooks = true;
    if (config.offServers) settings.deniedMcpServers = config.offServers.split("\n").map((serverName) => ({ serverName }));
    const args = claudeCliArguments({
      allowedTools: config.planning ? [] : rules.map((r) => (r.ruleContent ? `${r.toolName}(${r.ruleContent})` : r.toolName)),
      settings,
      model: config.model ? claudeModelName(config.model, config.context) : undefined,
      effort: config.cliEffort,
      permissionMode: claudePermissionMode(config),
      resume: fork ? fork.sourceProviderSessionId : resumeId,
      sessionId: claudeSessionId,
      forkSession: !!fork,
      resumeSessionAt: fork?.forkPoint,
    });
    const live: ClaudeLive = {
      sessionId: session,
      cwd: turn.cwd,
      claudeSessionId,
      nativeResumeId: turn.nativeResume?.providerSessionId,
      forkSource: fork?.sourceProviderSessionId,
      forkPending: !!fork,
      config,
      sink: turn.onEvent,
      initialized: false,
      initWaiters: [],
      exited: false,
      stopped: false,
      cancelled: false,
      muteUpdates: false,
      activeTurn: false,
      manualCompaction: false,
      compactionConfirmed: false,
      controls: new Map(),
      approvals: new Map(),
      questions: new Map(),
      tools: new Map(),
      messageUsage: new Map(),
      streamed: new Map(),
      forceRestart: false,
      tasks: new Map(),
      endedTasks: new Map(),
      turnResultSeen: false,
      promptSent: false,
      staleResult: false,
      lateSummaries: new Map(),
      remoteOn: false,
      expectedModel: config.model,
    };
    live.proc = await startToolProcess({
      sessionId: session,
      provider: "claude",
      args,
      cwd: turn.cwd,
      account: { provider: "claude", id: config.account },
      onLine: (line) => this.onLine(live, line),
      onExit: (code) => this.onExit(live, code),
    });
    this.sessions.set(session, live);
    const initialised = new Promise<void>((resolve) => live.initWaiters.push(resolve));
    this.control(live, { subtype: "initialize" }, CLAUDE_INIT_TIMEOUT_MS).then(
      () => this.markInitialized(live),
      (error) => {
        if (turn.nativeResume) live.sink({ type: "session.error", message: errorMessage(error) || "Claude Code could not open the original conversation." });
      },
    );
    const timedOut = await Promise.race([
      initialised.then(() => false),
      new Promise<boolean>((r) => setTimeout(() => r(true), CLAUDE_INIT_TIMEOUT_MS)),
    ]);
    if (timedOut || live.exited) {
      await this.stopSession(session);
      if (turn.nativeResume) throw new NativeResumeError("Claude Code could not resume the original conversation. No new conversation was started.");
      if (fork) throw new NativeForkError("Claude Code could not open the original conversation.");
      throw new Error(live.exited ? "Claude Code exited" : "Claude Code did not initialize");
    }
    if (!fork) {
      this.bindings.bind(session, claudeSessionId, turn.cwd, config.account);
      turn.onEvent({ type: "session.providerBound", providerSessionId: claudeSessionId });
    }
    turn.onEvent({ type: "session.started" });
    const wish = this.remoteWish.get(session);
    if (wish) void this.setRemoteControl({ sessionId: session, enabled: true, name: wish.name }).catch(() => undefined);
    const saved = this.taskLists.get(session);
    if (saved && (!saved.providerSessionId || saved.providerSessionId === claudeSessionId) && !fork) {
      turn.onEvent({ type: "tasks.updated", key: "claude-tasks", providerSessionId: claudeSessionId, items: saved.items, authoritative: true });
    }
    return live;
  }

  private markInitialized(live: ClaudeLive): void {
    if (live.initialized) return;
    live.initialized = true;
    for (const w of live.initWaiters.splice(0)) w();
  }

  private write(live: ClaudeLive, message: Obj): Promise<unknown> {
    return writeHarness(live.sessionId, JSON.stringify(message));
  }

  private control(live: ClaudeLive, request: Obj, timeoutMs = CONTROL_TIMEOUT_MS, signal?: AbortSignal): Promise<Obj> {
    if (live.stopped || live.exited) return Promise.reject(new Error("Claude Code stopped"));
    if (signal?.aborted) return Promise.reject(new Error("Claude control request cancelled"));
    const requestId = `orvex_${++controlCounter}`;
    return new Promise<Obj>((resolve, reject) => {
      const onAbort = () => {
        const pending = live.controls.get(requestId);
        if (!pending) return;
        clearTimeout(pending.timer);
        live.controls.delete(requestId);
        reject(new Error("Claude control request cancelled"));
      };
      const timer = setTimeout(() => {
        live.controls.delete(requestId);
        signal?.removeEventListener("abort", onAbort);
        reject(new Error("Claude Code control request timed out"));
      }, timeoutMs);
      signal?.addEventListener("abort", onAbort, { once: true });
      const settle = <T,>(fn: (v: T) => void) => (v: T) => {
        signal?.removeEventListener("abort", onAbort);
        fn(v);
      };
      live.controls.set(requestId, { resolve: settle(resolve), reject: settle(reject), timer });
      this.write(live, controlRequest(requestId, request)).catch((error) => {
        clearTimeout(timer);
        live.controls.delete(requestId);
        reject(error);
      });
    });
  }

  private async runTurn(live: ClaudeLive, turn: TurnRequest, text: string, compaction = false): Promise<void> {
    if (!(await this.waitForExternalTurn(live))) return;
    if (live.exited) throw new Error("Claude Code exited");
    const effort = turn.modelSettings?.effort;
    let prompt = compaction ? text : composePrompt(text, [], () => false);
    if (!compaction && effort === "ultrathink") prompt = prompt ? `Ultrathink:\n${prompt}` : "Ultrathink:";
    const message = claudeUserMessage(prompt, compaction ? [] : turn.attachments, turn.humanAuthored === true);
    if (!(message.message as Obj).content || !((message.message as Obj).content as unknown[]).length) return;
    live.sink = turn.onEvent;
    live.cancelled = false;
    live.muteUpdates = false;
    live.activeTurn = true;
    live.manualCompaction = compaction;
    live.compactionConfirmed = false;
    live.messageUsage = new Map();
    live.rateLimited = undefined;
    live.turnResultSeen = false;
    live.lateSummaries.clear();
    live.endedTasks.clear();
    live.config.planning = turn.intent === "plan";
    const end = new TurnEnd();
    live.turn = end;
    try {
      await this.write(live, message);
      live.promptSent = true;
      turn.onAccepted?.();
      await end.wait();
    } catch (error) {
      if (live.cancelled) return;
      throw error;
    } finally {
      if (live.turn === end) this.endTurnState(live);
    }
  }

  // An own turn starts only once the tool's external turn has finished; a
  // cancel ends the wait and drops the turn.
  private async waitForExternalTurn(live: ClaudeLive): Promise<boolean> {
    while (live.external && !live.exited) {
      const cancelled = await Promise.race([
        live.external.finished.then(() => false),
        new Promise<boolean>((resolve) => (live.stopExternalWait = () => resolve(true))),
      ]);
      live.stopExternalWait = undefined;
      if (cancelled) return false;
    }
    return true;
  }

  private endTurnState(live: ClaudeLive): void {
    clearTimeout(live.holdTimer);
    live.holdTimer = undefined;
    live.activeTurn = false;
    live.manualCompaction = false;
    live.turnResultSeen = false;
    live.promptSent = false;
    live.turn = undefined;
  }

  // Ends the running turn now: the blocks close and the waiter resolves.
  private completeTurn(live: ClaudeLive, error?: Error): void {
    const end = live.turn;
    if (!end) return;
    emitTurnEnd(live.sink);
    live.lastTextMessageId = undefined;
    this.endTurnState(live);
    if (error) end.fail(error);
    else end.done();
  }

  private tasksRunning(live: ClaudeLive): boolean {
    return live.tasks.size > 0;
  }

  // The sink for the tool's content: the own turn's, or the external turn's.
  private out(live: ClaudeLive): EventSink {
    const ext = live.external;
    if (!ext || live.activeTurn) return live.sink;
    return (event) => live.sink({ type: "externalTurn.event", turnId: ext.turnId, event });
  }

  private startExternalTurn(live: ClaudeLive, text: string, nativeId: string): void {
    let finish!: () => void;
    const finished = new Promise<void>((r) => (finish = r));
    const ext: ExternalTurn = { turnId: newUuid(), hasText: !!text, modelSeen: false, finished, finish };
    live.external = ext;
    live.messageUsage = new Map();
    live.lastTextMessageId = undefined;
    live.currentMessageId = undefined;
    const notice = [...live.lateSummaries.values()].join("\n");
    live.lateSummaries.clear();
    const ev: HarnessEvent = { type: "externalTurn.started", turnId: ext.turnId, text };
    if (nativeId) ev.nativeId = nativeId;
    if (!text && notice) ev.notice = notice;
    live.sink(ev);
  }

  private finishExternalTurn(live: ClaudeLive, error?: string): void {
    const ext = live.external;
    if (!ext) return;
    const sink = this.out(live);
    if (error) sink({ type: "session.error", message: error });
    emitTurnEnd(sink);
    live.external = undefined;
    live.lastTextMessageId = undefined;
    live.sink({ type: "externalTurn.finished", turnId: ext.turnId });
    ext.finish();
  }

  // The tool goes on writing: within a turn held for background work that
  // keeps it open; with no turn of ours it is an external turn.
  private toolContinues(live: ClaudeLive, m: Obj): void {
    if (live.activeTurn) {
      if (!live.turnResultSeen) return;
      clearTimeout(live.holdTimer);
      live.holdTimer = undefined;
      live.turnResultSeen = false;
      if (live.lateSummaries.size) {
        emitTurnEnd(live.sink);
        live.lastTextMessageId = undefined;
        for (const text of live.lateSummaries.values()) live.sink({ type: "status", text });
        live.lateSummaries.clear();
      }
      return;
    }
    if (live.external) {
      if (!live.external.hasText && m.type === "user") {
        const text = userText(m);
        if (text && !taskNotificationId(text)) {
          live.external.hasText = true;
          live.sink({ type: "externalTurn.user", turnId: live.external.turnId, text, ...(str(m.uuid) ? { nativeId: str(m.uuid) } : {}) });
        }
      }
      return;
    }
    const text = m.type === "user" ? userText(m) : "";
    this.startExternalTurn(live, text && !taskNotificationId(text) ? text : "", text ? str(m.uuid) : "");
  }

  private onLine(live: ClaudeLive, raw: string): void {
    let m: Obj | undefined;
    try {
      m = obj(JSON.parse(raw));
    } catch {
      m = undefined;
    }
    if (!m || m.type === "keep_alive") return;
    if (m.type === "control_cancel_request") {
      const id = str(m.request_id);
      this.cancelInteraction(live, id);
      return;
    }
    const incoming = parseControlRequest(m);
    if (incoming) {
      void this.answerControl(live, incoming);
      return;
    }
    const response = parseControlResponse(m);
    if (response) {
      const pending = live.controls.get(response.requestId);
      if (pending) {
        live.controls.delete(response.requestId);
        clearTimeout(pending.timer);
        if (response.ok) pending.resolve(response.value ?? {});
        else pending.reject(new Error(response.error));
      }
      return;
    }
    // The tool reports the turn it was interrupted in once more; anything
    // it starts afterwards begins with "init".
    if (live.staleResult && (m.type === "result" || (m.type === "system" && m.subtype === "init"))) {
      live.staleResult = false;
      if (m.type === "result") return;
    }
    if (live.muteUpdates) return;
    const sid = lineSessionId(m);
    if (sid && sid !== live.claudeSessionId && sid !== live.forkSource) {
      if (live.nativeResumeId && sid !== live.nativeResumeId) {
        live.turn?.fail(new NativeResumeError("Claude Code opened a different conversation than the one requested. No new conversation was started."));
        return;
      }
      live.claudeSessionId = sid;
      if (!live.forkPending) {
        this.bindings.bind(live.sessionId, sid, live.cwd, live.config.account);
        live.sink({ type: "session.providerBound", providerSessionId: sid });
      }
    }
    if (m.type === "system" && (m.subtype === "init" || m.subtype === "initialized")) {
      this.markInitialized(live);
      // The tool begins another round of its own: the turn whose result came
      // earlier is over.
      if (m.subtype === "init" && live.activeTurn && live.turnResultSeen) this.completeTurn(live);
      return;
    }
    if (live.manualCompaction && m.type !== "system" && m.type !== "result") return;
    if ((m.type === "stream_event" || m.type === "assistant" || m.type === "user") && !str(m.parent_tool_use_id)) this.toolContinues(live, m);
    switch (m.type) {
      case "system": {
        if (this.taskNotice(live, m)) return;
        if (str(m.subtype).startsWith("compact")) {
          live.compactionConfirmed = true;
          live.sink({ type: "context.stale" });
        }
        const status = claudeStatusText(m);
        if (status) this.out(live)({ type: "status", text: status });
        return;
      }
      case "stream_event":
        this.streamEvent(live, obj(m.event) ?? {}, str(m.parent_tool_use_id));
        return;
      case "assistant":
        this.assistant(live, m);
        return;
      case "user":
        this.userMessage(live, m);
        return;
      case "tool_progress": {
        // The tool or the subagent it runs in is still at work.
        const toolUseId = str(m.tool_use_id);
        const parent = str(m.parent_tool_use_id);
        const row = parent && live.tools.get(parent)?.agent ? parent : toolUseId;
        if (row && live.tools.has(row)) this.out(live)({ type: "tool.updated", callId: row, status: "in_progress" });
        return;
      }
      case "rate_limit_event": {
        const r = rateLimitRejection(m);
        if (r) live.rateLimited = r;
        return;
      }
      case "result":
        this.result(live, m);
        return;
    }
  }

  // Task notices: subagents and background work get rows of their own, the
  // running background work is listed, and a turn whose result came while
  // any of it ran ends only once it is done.
  private taskNotice(live: ClaudeLive, m: Obj): boolean {
    const subtype = str(m.subtype);
    const taskId = str(m.task_id);
    const backgroundBefore = this.backgroundList(live);
    const busyBefore = this.tasksRunning(live);
    const sink = this.out(live);
    switch (subtype) {
      case "task_started": {
        if (!taskId || m.ambient === true || live.tasks.has(taskId)) break;
        const description = str(m.description) || "Subagent";
        const toolUseId = str(m.tool_use_id);
        const agent = isAgentTaskType(m.task_type);
        const backgrounded = m.is_backgrounded === true || m.backgrounded === true;
        const row = agent ? toolUseId || `agent:${description}` : `background:${taskId}`;
        live.tasks.set(taskId, { description, row, agent, backgrounded, toolUseId });
        if (agent && toolUseId && live.tools.has(toolUseId)) sink({ type: "tool.updated", callId: row, status: "in_progress" });
        else sink({ type: "tool.started", callId: row, title: description, kind: agent ? "agent" : "execute", status: "in_progress", ...(agent ? {} : { background: true }) });
        break;
      }
      case "task_progress": {
        const task = live.tasks.get(taskId);
        if (task?.agent) sink({ type: "tool.updated", callId: task.row, status: "in_progress" });
        break;
      }
      case "task_updated": {
        const patch = obj(m.patch) ?? {};
        const task = live.tasks.get(taskId);
        if (task && str(patch.description)) task.description = str(patch.description);
        if (task && typeof patch.is_backgrounded === "boolean") task.backgrounded = patch.is_backgrounded;
        if (typeof patch.backgrounded === "boolean" && task) task.backgrounded = patch.backgrounded;
        if (isFinalTaskStatus(str(patch.status))) this.taskEnded(live, taskId, str(patch.status), str(patch.error));
        break;
      }
      case "task_notification":
        this.taskEnded(live, taskId, str(m.status) || "completed", str(m.summary));
        break;
      case "background_tasks_changed": {
        const listed = new Map<string, Obj>();
        for (const t of (Array.isArray(m.tasks) ? m.tasks : []).map(obj)) {
          const id = str(t?.task_id ?? t?.taskId);
          if (t && id && t.ambient !== true) listed.set(id, t);
        }
        for (const [id, task] of [...live.tasks]) if (task.backgrounded && !listed.has(id)) this.taskEnded(live, id, "completed", "");
        // Background work the tool lists before its start notice; subagents
        // wait for theirs, which names the tool call their row belongs to.
        for (const [id, t] of listed) {
          if (live.tasks.has(id) || isAgentTaskType(t.task_type ?? t.taskType)) continue;
          const description = str(t.description) || "Subagent";
          live.tasks.set(id, { description, row: `background:${id}`, agent: false, backgrounded: true, toolUseId: "" });
          sink({ type: "tool.started", callId: `background:${id}`, title: description, kind: "execute", status: "in_progress", background: true });
        }
        break;
      }
      default:
        return false;
    }
    const backgroundAfter = this.backgroundList(live);
    if (JSON.stringify(backgroundBefore) !== JSON.stringify(backgroundAfter)) live.sink({ type: "background.updated", tasks: backgroundAfter });
    if (busyBefore && !this.tasksRunning(live) && live.activeTurn && live.turnResultSeen) {
      clearTimeout(live.holdTimer);
      live.holdTimer = setTimeout(() => {
        if (live.turnResultSeen && !this.tasksRunning(live)) this.completeTurn(live);
      }, this.backgroundGraceMs);
    }
    return true;
  }

  private backgroundList(live: ClaudeLive): { taskId: string; description: string }[] {
    return [...live.tasks].filter(([, t]) => t.backgrounded).map(([taskId, t]) => ({ taskId, description: t.description }));
  }

  private taskEnded(live: ClaudeLive, taskId: string, status: string, summary: string): void {
    let task = live.tasks.get(taskId);
    if (!task) {
      // The notice with the summary may follow the status change.
      task = live.endedTasks.get(taskId);
      if (!task || !summary) return;
      live.endedTasks.delete(taskId);
    } else {
      live.tasks.delete(taskId);
      if (!summary) live.endedTasks.set(taskId, task);
    }
    const sink = this.out(live);
    sink({ type: "tool.updated", callId: task.row, status: status === "failed" ? "failed" : "completed", ...(summary ? { detail: summary } : {}) });
    if (live.turnResultSeen || !live.activeTurn) {
      const text = summary || (task.agent ? "Subagent finished." : "");
      if (text) live.lateSummaries.set(taskId, text);
    }
  }

  private streamEvent(live: ClaudeLive, ev: Obj, parent: string): void {
    const sink = this.out(live);
    if (parent) return;
    if (ev.type === "message_start") {
      live.currentMessageId = str(obj(ev.message)?.id) || undefined;
      return;
    }
    if (ev.type !== "content_block_delta") return;
    const delta = obj(ev.delta) ?? {};
    const id = live.currentMessageId ?? "";
    if (delta.type === "text_delta") {
      this.startMessageBlock(live, id);
      live.streamed.set(`t:${id}`, (live.streamed.get(`t:${id}`) ?? "") + str(delta.text));
      live.lastTextMessageId = id;
      sink({ type: "message.delta", text: str(delta.text) });
    } else if (delta.type === "thinking_delta") {
      live.streamed.set(`r:${id}`, (live.streamed.get(`r:${id}`) ?? "") + str(delta.thinking));
      sink({ type: "reasoning.delta", text: str(delta.thinking) });
    }
  }

  // Every assistant message is its own block.
  private startMessageBlock(live: ClaudeLive, id: string): void {
    const sink = this.out(live);
    if (live.lastTextMessageId !== undefined && live.lastTextMessageId !== id) {
      sink({ type: "message.completed" });
      live.lastTextMessageId = undefined;
    }
  }

  private assistant(live: ClaudeLive, m: Obj): void {
    const sink = this.out(live);
    const message = obj(m.message) ?? {};
    const content = Array.isArray(message.content) ? message.content.map(obj).filter((c): c is Obj => !!c) : [];
    const parent = str(m.parent_tool_use_id);
    const id = str(message.id) || str(m.uuid);
    if (str(message.id) && message.usage) sink({ type: "diagnostic.measurement", scope: "message", identity: str(message.id), usage: message.usage });
    if (parent) {
      for (const item of content) {
        if (item.type === "text" && str(item.text).trim()) sink({ type: "agent.step", callId: parent, stepId: `${id}:text`, kind: "message", text: str(item.text) });
        if (item.type === "thinking" && str(item.thinking).trim()) sink({ type: "agent.step", callId: parent, stepId: `${id}:reasoning`, kind: "reasoning", text: str(item.thinking) });
        if (item.type === "tool_use") {
          const f = claudeToolFields(str(item.name), item.input);
          live.tools.set(str(item.id), { name: str(item.name), input: item.input, agent: false });
          sink({ type: "agent.step", callId: parent, stepId: `tool:${str(item.id)}`, kind: "tool", text: f.title, toolKind: f.kind, status: "in_progress", ...(f.preview ? { preview: f.preview } : {}) });
        }
      }
      if (str(message.model)) sink({ type: "tool.updated", callId: parent, agentModel: str(message.model), status: "in_progress" });
      return;
    }
    live.lastAssistantUuid = str(m.uuid) || live.lastAssistantUuid;
    const text = content.filter((c) => c.type === "text").map((c) => str(c.text)).join("");
    const thinking = content.filter((c) => c.type === "thinking").map((c) => str(c.thinking)).join("");
    if (thinking) {
      const sent = live.streamed.get(`r:${id}`) ?? "";
      const rest = thinking.startsWith(sent) ? thinking.slice(sent.length) : sent ? "" : thinking;
      live.streamed.set(`r:${id}`, thinking);
      if (rest) sink({ type: "reasoning.delta", text: rest });
    }
    if (text) {
      this.startMessageBlock(live, id);
      const sent = live.streamed.get(`t:${id}`) ?? "";
      const rest = text.startsWith(sent) ? text.slice(sent.length) : sent ? "" : text;
      live.streamed.set(`t:${id}`, text);
      live.lastTextMessageId = id;
      if (rest) sink({ type: "message.delta", text: rest });
    }
    for (const item of content.filter((c) => c.type === "tool_use")) {
      const toolId = str(item.id);
      const name = str(item.name);
      const f = claudeToolFields(name, item.input);
      const known = live.tools.get(toolId);
      const agent = f.kind === "agent";
      live.tools.set(toolId, { name, input: item.input, agent });
      if (f.kind === "tasks") this.taskTool(live, name, item.input);
      const ev: HarnessEvent = { type: known ? "tool.updated" : "tool.started", callId: toolId, title: f.title, kind: f.kind, status: agent ? "in_progress" : "pending" };
      if (f.preview) ev.preview = f.preview;
      if (agent && str(obj(item.input)?.model)) ev.agentModel = str(obj(item.input)?.model);
      sink(ev);
    }
    if (live.external && !live.activeTurn && str(message.model) && !live.external.modelSeen) {
      live.external.modelSeen = true;
      sink({ type: "turn.model", turnModel: { harness: "claude", id: str(message.model), name: str(message.model) } });
    }
    if (live.activeTurn && str(message.model) && live.expectedModel && !str(message.model).startsWith(live.expectedModel) && !live.forceRestart) {
      live.forceRestart = true;
      sink({ type: "status", text: `Claude answered with ${str(message.model)} instead of ${live.expectedModel}. The next message restarts Claude with the selected model.` });
    }
    const usage = turnUsageFromClaude(message.usage);
    if (usage && id) {
      live.messageUsage.set(id, usage);
      let turnUsage: TurnUsage | undefined;
      for (const u of live.messageUsage.values()) turnUsage = addTurnUsage(turnUsage, u);
      sink({ type: "usage", turn: turnUsage, session: addTurnUsage(live.sessionUsage, turnUsage) });
    }
  }

  private taskTool(live: ClaudeLive, _name: string, input: unknown): void {
    const sink = this.out(live);
    const todos = obj(input)?.todos;
    if (!Array.isArray(todos)) return;
    const items = todos.map((t, i) => {
      const o = obj(t) ?? {};
      return { id: str(o.id) || String(i + 1), text: str(o.content) || str(o.activeForm) || str(o.text), status: str(o.status) };
    });
    sink({ type: "tasks.updated", items, key: "claude-tasks", providerSessionId: live.claudeSessionId, authoritative: true });
    this.taskLists.set(live.sessionId, { providerSessionId: live.claudeSessionId, items });
  }

  private userMessage(live: ClaudeLive, m: Obj): void {
    const sink = this.out(live);
    const content = obj(m.message)?.content;
    if (!Array.isArray(content)) return;
    const parent = str(m.parent_tool_use_id);
    for (const item of content.map(obj)) {
      if (!item || item.type !== "tool_result") continue;
      const toolId = str(item.tool_use_id);
      const c = item.content;
      const text = typeof c === "string" ? c : Array.isArray(c) ? c.map((x) => str(obj(x)?.text)).filter(Boolean).join("\n") : "";
      const status = item.is_error ? "failed" : "completed";
      // A subagent that ran in the foreground is done once its call answers,
      // whether or not its own notice came.
      for (const [taskId, task] of [...live.tasks]) {
        if (task.toolUseId === toolId && !task.backgrounded) this.taskEnded(live, taskId, status, "");
      }
      if (parent) {
        sink({ type: "agent.step", callId: parent, stepId: `tool:${toolId}`, kind: "tool", text: "", status, ...(item.is_error ? { detail: text } : {}) });
        continue;
      }
      sink({ type: "tool.updated", callId: toolId, status, detail: text });
    }
  }

  private result(live: ClaudeLive, m: Obj): void {
    if (!live.activeTurn) {
      if (live.external) this.externalResult(live, m);
      return;
    }
    if (live.forkPending) {
      live.forkPending = false;
      this.bindings.bind(live.sessionId, live.claudeSessionId, live.cwd, live.config.account);
      live.sink({ type: "session.providerBound", providerSessionId: live.claudeSessionId });
    }
    if (live.manualCompaction) {
      if (live.compactionConfirmed) this.completeTurn(live);
      else this.completeTurn(live, new Error("Claude Code did not confirm context compaction"));
      return;
    }
    if (live.lastAssistantUuid) live.sink({ type: "turn.forkPoint", providerForkPoint: live.lastAssistantUuid });
    this.resultUsage(live, m, live.sink);
    const outcome = claudeTurnResult(m);
    if (outcome.status === "failed") {
      live.sink({ type: "session.error", message: outcome.error! });
      if (live.rateLimited || isUsageLimitResult(m)) live.sink({ type: "usage.limited", ...(live.rateLimited?.resetsAt ? { resetsAt: live.rateLimited.resetsAt } : {}) });
      this.completeTurn(live, new Error(outcome.error));
      return;
    }
    // Subagents or background work still running keep the turn open.
    live.turnResultSeen = true;
    if (!this.tasksRunning(live)) this.completeTurn(live);
  }

  private resultUsage(live: ClaudeLive, m: Obj, sink: EventSink): void {
    const ctx = resultContext(m);
    if (ctx) sink({ type: "context", ...ctx });
    const turnUsage = turnUsageFromClaude(m.usage) ?? [...live.messageUsage.values()].reduce<TurnUsage | undefined>((a, u) => addTurnUsage(a, u), undefined);
    if (turnUsage) {
      live.sessionUsage = addTurnUsage(live.sessionUsage, turnUsage);
      sink({ type: "usage", turn: turnUsage, session: live.sessionUsage });
    }
    const metrics = resultMetrics(m.usage);
    if (metrics) sink(metrics);
    if (m.usage) sink({ type: "diagnostic.measurement", scope: "sdk-result", identity: str(m.uuid) ? `claude-sdk-result:${str(m.uuid).toLowerCase()}` : "claude-sdk-result", usage: m.usage, costUsd: m.total_cost_usd });
  }

  private externalResult(live: ClaudeLive, m: Obj): void {
    const sink = this.out(live);
    if (live.lastAssistantUuid) sink({ type: "turn.forkPoint", providerForkPoint: live.lastAssistantUuid });
    this.resultUsage(live, m, sink);
    const outcome = claudeTurnResult(m);
    this.finishExternalTurn(live, outcome.status === "failed" ? outcome.error : undefined);
  }

  private async answerControl(live: ClaudeLive, c: IncomingControl): Promise<void> {
    const reply = (response: Obj) => this.write(live, controlSuccess(c.requestId, response));
    if (c.subtype !== "can_use_tool" && c.subtype !== "permission") return void reply({});
    if (live.cancelled || live.muteUpdates) return void reply(denyAnswer());
    if (c.toolName === "AskUserQuestion") {
      const questions = parseAgentQuestions(c.input);
      live.questions.set(c.requestId, { control: c, questions });
      if (live.questions.size === 1) this.showQuestion(live, c.requestId);
      return;
    }
    if (c.toolName === "ExitPlanMode") {
      const plan = str(c.input.plan);
      if (plan) live.sink({ type: "plan", text: plan });
      return void reply(denyAnswer(PLAN_CAPTURED));
    }
    const f = claudeToolFields(c.toolName, c.input);
    if (c.toolUseId) live.sink({ type: "tool.updated", callId: c.toolUseId, title: f.title, kind: f.kind, status: "pending", ...(f.preview ? { preview: f.preview } : {}) });
    if (live.config.planning) {
      return void reply(isReadCall(f.kind, f.title) || isSearchCall(f.kind, f.title) ? allowAnswer(c.input) : denyAnswer());
    }
    if (live.config.runtimeMode === "full-access") return void reply(allowAnswer(c.input));
    const servers = c.toolName.startsWith("mcp__") ? await this.mcpServers(live.cwd) : [];
    if (live.cancelled || live.stopped) return void reply(denyAnswer());
    const serverRule = claudeMcpServerGrant(c.toolName, servers, () => true);
    const grant = claudePermissionGrant(c.toolName, c.permissionSuggestions);
    live.approvals.set(c.requestId, { control: c, grant, serverRule });
    const ev: HarnessEvent = { type: "approval.requested", requestId: c.requestId, title: claudeApprovalTitle(c.toolName, c.input), kind: f.kind };
    if (c.toolUseId) ev.callId = c.toolUseId;
    if (f.preview) ev.preview = f.preview;
    if (grant) ev.sessionScope = { hint: "Stop asking for this in this chat." };
    if (serverRule) {
      const server = serverRule.slice(5, -3);
      ev.serverScope = { serverName: server, hint: `Allow all tools from ${server} for this chat.` };
    }
    live.sink(ev);
  }

  private async mcpServers(cwd: string): Promise<string[]> {
    try {
      const found = await invoke<unknown>("mcp_discover", { cwd });
      const list = Array.isArray(found) ? found : Array.isArray(obj(found)?.servers) ? (obj(found)!.servers as unknown[]) : [];
      return list.map((s) => str(obj(s)?.name)).filter(Boolean);
    } catch {
      return [];
    }
  }

  respondApproval(session: string, requestId: string, decision: ApprovalDecision, scope?: string): void {
    const live = this.sessions.get(session);
    const a = takeApproval(live, requestId, decision, scope);
    if (!live || !a) return;
    if (decision !== "allow") return void this.write(live, controlSuccess(requestId, denyAnswer()));
    let updates: Obj[] | undefined;
    let rules: Rule[] = [];
    if (scope === "session" && a.grant) {
      updates = a.grant.updates;
      rules = a.grant.rules;
    } else if (scope === "server" && a.serverRule) {
      rules = [{ toolName: a.serverRule }];
      updates = [{ type: "addRules", rules, behavior: "allow", destination: "session" }];
    }
    if (rules.length && !live.config.planning && !live.cancelled) {
      const entry = this.rules.get(session);
      const same = entry && sameFolder(entry.cwd, live.cwd) && entry.account === live.config.account;
      const list = same ? entry!.rules : [];
      for (const r of rules) if (!list.some((x) => x.toolName === r.toolName && x.ruleContent === r.ruleContent)) list.push(r);
      this.rules.set(session, { cwd: live.cwd, account: live.config.account, rules: list });
    }
    void this.write(live, controlSuccess(requestId, allowAnswer(a.control.input, updates)));
  }

  respondQuestion(session: string, requestId: string, reply: QuestionReply): void {
    const live = this.sessions.get(session);
    const q = live?.questions.get(requestId);
    if (!live || !q) return;
    this.dropQuestion(live, requestId, reply.kind === "skipped" ? "skipped" : "answered");
    const answers: Obj = {};
    for (const question of q.questions) {
      const texts = answerTexts(question, reply);
      if (texts.length) answers[question.prompt] = question.multiSelect ? texts.join(", ") : texts[0];
    }
    if (reply.kind === "skipped" || !Object.keys(answers).length) {
      void this.write(live, controlSuccess(requestId, denyAnswer("User cancelled tool execution.")));
      return;
    }
    void this.write(live, controlSuccess(requestId, allowAnswer({ ...q.control.input, questions: q.control.input.questions, answers })));
  }

  private cancelInteraction(live: ClaudeLive, requestId: string): void {
    if (live.approvals.delete(requestId)) live.sink({ type: "approval.resolved", requestId, decision: "cancelled" });
    if (live.questions.has(requestId)) this.dropQuestion(live, requestId, "cancelled");
  }

  // One question is shown at a time, in the order the tool asked them.
  private showQuestion(live: ClaudeLive, requestId: string): void {
    const q = live.questions.get(requestId);
    if (!q) return;
    const c = q.control;
    live.sink({ type: "question.asked", requestId, title: questionSetTitle(q.questions, "Claude question"), questions: q.questions, ...(c.toolUseId ? { callId: c.toolUseId } : {}) });
  }

  private dropQuestion(live: ClaudeLive, requestId: string, decision: string, showNext = true): void {
    const shown = live.questions.keys().next().value === requestId;
    live.questions.delete(requestId);
    live.sink({ type: "question.resolved", requestId, decision });
    const next = live.questions.keys().next().value;
    if (shown && showNext && next !== undefined) this.showQuestion(live, next);
  }

  private settleInteractions(live: ClaudeLive): void {
    for (const id of [...live.approvals.keys()]) {
      live.approvals.delete(id);
      live.sink({ type: "approval.resolved", requestId: id, decision: "deny" });
      void this.write(live, controlSuccess(id, denyAnswer()));
    }
    for (const id of [...live.questions.keys()]) {
      this.dropQuestion(live, id, "skipped", false);
      void this.write(live, controlSuccess(id, denyAnswer("User cancelled tool execution.")));
    }
  }

  async steerTurn(steer: SteerRequest): Promise<void> {
    const live = this.sessions.get(steer.sessionId);
    if (!live || !live.activeTurn) throw new HarnessNotActiveError("No active turn to steer");
    await this.write(live, claudeUserMessage(steer.text, steer.attachments, true));
  }

  async compactContext(turn: TurnRequest): Promise<void> {
    const live = await this.open({ ...turn, attachments: [] });
    if (!live) return;
    await this.queue.run(turn.sessionId, () => this.runTurn(live, { ...turn, attachments: [], modelSettings: {} }, "/compact", true));
  }

  async cancelTurn(session: string): Promise<void> {
    const live = liveForCancel(this.sessions, this.cancelledBeforeStart, session);
    if (!live) return;
    if (live.stopExternalWait) {
      live.stopExternalWait();
      return;
    }
    this.finishExternalTurn(live);
    if (live.activeTurn && live.promptSent && !live.turnResultSeen) live.staleResult = true;
    live.cancelled = true;
    live.muteUpdates = true;
    this.settleInteractions(live);
    for (const [taskId, task] of [...live.tasks]) {
      if (task.backgrounded) await this.control(live, { subtype: "stop_task", task_id: taskId }).catch(() => undefined);
    }
    await this.control(live, { subtype: "interrupt" }).catch(() => undefined);
    if (live.turn) this.completeTurn(live);
    else emitTurnEnd(live.sink);
  }

  async stopSession(session: string): Promise<void> {
    const live = this.sessions.get(session);
    if (!live) return;
    this.sessions.delete(session);
    live.muteUpdates = true;
    live.cancelled = true;
    this.settleInteractions(live);
    live.stopped = true;
    this.rejectControls(live);
    live.stopExternalWait?.();
    this.finishExternalTurn(live);
    const end = live.turn;
    this.endTurnState(live);
    end?.done();
    await stopToolProcess(live.proc);
  }

  async forgetSession(session: string): Promise<void> {
    this.remoteGenerations.delete(session);
    this.bindings.delete(session);
    this.rules.delete(session);
    this.taskLists.delete(session);
    this.remoteWish.delete(session);
    await this.stopSession(session);
  }

  async setRemoteControl(request: { sessionId: string; enabled: boolean; name?: string }): Promise<void> {
    const live = this.sessions.get(request.sessionId);
    if (!live) throw new HarnessNotActiveError("No active Claude Code session");
    // Each change outdates the answers to earlier ones.
    const generation = (this.remoteGenerations.get(request.sessionId) ?? 0) + 1;
    this.remoteGenerations.set(request.sessionId, generation);
    const current = () => this.remoteGenerations.get(request.sessionId) === generation && this.sessions.get(request.sessionId) === live;
    if (!request.enabled) {
      live.remoteOn = false;
      await this.control(live, { subtype: "remote_control", enabled: false });
      if (current()) live.sink({ type: "remoteControl.changed", status: "off" });
      return;
    }
    live.sink({ type: "remoteControl.changed", status: "connecting" });
    try {
      const body: Obj = { subtype: "remote_control", enabled: true };
      const name = [...(request.name ?? "").trim()].slice(0, 80).join("");
      if (name) body.name = name;
      const answer = await this.control(live, body, 10_000);
      if (!current()) return;
      let url: URL | undefined;
      try {
        url = new URL(str(answer.session_url));
      } catch {
        url = undefined;
      }
      if (!url || url.protocol !== "https:" || !url.host) throw new Error("Claude Code did not return a valid HTTPS Remote Control session URL.");
      live.remoteOn = true;
      live.sink({ type: "remoteControl.changed", status: "on", url: url.toString() });
    } catch (error) {
      if (!current()) return;
      const message = errorMessage(error);
      const status = /one-time confirmation/i.test(message) ? "needs-consent" : "failed";
      if (status === "failed") this.remoteWish.delete(request.sessionId);
      live.sink({ type: "remoteControl.changed", status, message });
      throw new HarnessRemoteControlError(status, message);
    }
  }

  // Control requests the rest of the front end may send: Claude Code's
  // context report and its settings.
  async sendControlRequest(session: string, subtype: string, options: { body?: Obj; requireIdle?: boolean; signal?: AbortSignal; timeoutMs?: number } = {}): Promise<Obj> {
    if (subtype !== "get_context_usage" && subtype !== "get_settings") throw new Error("Unsupported Claude control request");
    const live = this.sessions.get(session);
    if (!live || !live.initialized || live.exited) throw new Error("Claude Code is not initialized");
    if (options.requireIdle && !this.isIdle(session)) throw new Error("Claude Code is busy");
    return this.control(live, { ...(options.body ?? {}), subtype }, options.timeoutMs ?? CONTROL_TIMEOUT_MS, options.signal);
  }

  // Claude Code's own breakdown of the context window, when it can give one.
  async inspectContext(session: unknown, signal?: unknown): Promise<ContextBreakdown | undefined> {
    const id = String(session);
    const live = this.sessions.get(id);
    if (!live) return undefined;
    try {
      const answer = await this.sendControlRequest(id, "get_context_usage", {
        body: { detail: "summary" },
        requireIdle: true,
        signal: signal instanceof AbortSignal ? signal : undefined,
      });
      if (this.sessions.get(id) !== live || live.exited) return undefined;
      return claudeContextBreakdown(answer);
    } catch {
      return undefined;
    }
  }

  private rejectControls(live: ClaudeLive): void {
    for (const [id, c] of [...live.controls]) {
      clearTimeout(c.timer);
      live.controls.delete(id);
      c.reject(new Error("Claude Code stopped"));
    }
  }

  private onExit(live: ClaudeLive, code: number | null): void {
    live.exited = true;
    if (live.forkPending) this.bindings.delete(live.sessionId);
    this.rejectControls(live);
    if (this.sessions.get(live.sessionId) === live) this.sessions.delete(live.sessionId);
    if (!live.muteUpdates) {
      this.finishExternalTurn(live, CLAUDE_CONNECTION_CLOSED);
      if (live.remoteOn) live.sink({ type: "remoteControl.changed", status: "off" });
      live.sink({ type: "session.ended", code });
    }
    live.remoteOn = false;
    live.external?.finish();
    live.external = undefined;
    const end = live.turn;
    this.endTurnState(live);
    end?.fail(new Error("Claude Code exited"));
    void stopToolProcess(live.proc);
  }

  isIdle(session: string): boolean {
    const live = this.sessions.get(session);
    return !!live && !live.activeTurn && !live.external && !live.manualCompaction;
  }

  // A chat whose tool still runs background work or another device's turn
  // is not stopped for being idle.
  canIdlePark(session: string): boolean {
    const live = this.sessions.get(session);
    return !live || (!live.external && !live.tasks.size && !live.remoteOn);
  }

  configOf(session: string): ClaudeProcessConfig | undefined {
    const live = this.sessions.get(session);
    return live ? { ...live.config } : undefined;
  }
}

export const claudeAdapter = withTextRuns(new ClaudeAdapter(), claudeTextGenerator);

