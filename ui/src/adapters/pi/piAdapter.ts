// Pi and its fork omp in RPC mode: one command object per stdin line, and
// responses and events on stdout.
import {
  composePrompt,
  emitTurnEnd,
  endWaitingTurn,
  liveForCancel,
  LiveSessionAdapter,
  nativeModel,
  newUuid,
  sameFolder,
  startToolProcess,
  stopToolProcess,
  takeApproval,
  type ToolProcess,
  TurnEnd,
} from "../../harness/adapterKit";
import { writeHarness } from "../../harness/client";
import { errorMessage, HarnessNotActiveError } from "../../harness/errors";
import type { ApprovalDecision, EventSink, HarnessAdapter, HarnessEvent, QuestionReply, SteerRequest, TurnRequest } from "../../harness/types";
import { stripEscapes } from "../acp/acpPresentation";
import { buildToolPreview, rawToolCallTitle } from "../../transcript/toolTitles";
import { cacheHitPercent } from "../../transcript/usage";
import { obj, str, num, type Obj } from "../../harness/pick";
import { PiRpc, type PiDescriptor } from "./piRpc";
import { withTitleRuns } from "../textRuns";
import { PiTextGenerator } from "./piText";
import { probePiModels } from "./piCatalog";
import { registerModelCatalog } from "../../harness/modelRegistry";

export { PiRpc };

export const PI: PiDescriptor = { id: "pi", label: "Pi", resumeFlag: "--session", isolationFlags: ["--no-tools", "--no-skills", "--no-context-files"], planTools: ["read", "grep", "find", "ls"] };
export const OMP: PiDescriptor = { id: "omp", label: "omp", resumeFlag: "--resume", isolationFlags: ["--no-tools", "--no-skills", "--no-rules"], planTools: ["read", "grep", "glob", "lsp"] };

interface PiLive {
  sessionId: string;
  proc?: ToolProcess;
  rpc: PiRpc;
  cwd: string;
  toolSessionId?: string;
  nativeModel?: string;
  thinking?: string;
  fastRequested?: string;
  contextWindow?: number;
  planning: boolean;
  sink: EventSink;
  turn?: TurnEnd;
  promptId?: string;
  cancelled: boolean;
  muted: boolean;
  exited: boolean;
  turnError?: string;
  compacting: boolean;
  retrying: boolean;
  settleToken: number;
  toolsByIndex: Map<number, { id: string; name: string; args: string }>;
  availableCommands?: SlashCommand[];
  usage: { done: Obj[]; open?: Obj };
  approvals: Map<string, { method: string; options: string[] }>;
  questions: Map<string, { method: string; options: string[] }>;
}

function piToolKind(name: string): string {
  const l = name.toLowerCase();
  if (/todo|task_?list/.test(l)) return "tasks";
  if (/bash|command|shell/.test(l)) return "execute";
  if (/edit|write|patch|replace/.test(l)) return "edit";
  if (l === "read" || l.includes("read")) return "read";
  if (/grep|glob|search|find/.test(l) || l === "ls") return "search";
  if (l === "skill" || l === "skills") return "skill";
  if (/agent|task|subagent/.test(l)) return "agent";
  return name;
}

function resultText(result: unknown): string {
  const content = obj(result)?.content;
  if (Array.isArray(content)) return content.map((c) => str(obj(c)?.text)).filter(Boolean).join("\n");
  return str(content);
}

const IMAGE_TYPES = new Set(["image/gif", "image/jpeg", "image/png", "image/webp"]);

export interface SlashCommand {
  name: string;
  invocation: string;
  source: string;
  description?: string;
  origin?: string;
  aliases?: string[];
  inputHint?: string;
  subcommands?: { name: string; description?: string; usage?: string }[];
}

const commandKey = (chatId: string, cwd: string) => `${chatId}\u0000${cwd.replace(/\\/g, "/").replace(/\/+$/, "")}`;

export function piSkillCommands(data: Obj): SlashCommand[] {
  if (!Array.isArray(data.commands)) throw new Error("Pi get_commands returned no commands array");
  return data.commands
    .map(obj)
    .filter((c): c is Obj => !!c && c.source === "skill" && str(c.name).startsWith("skill:"))
    .map((c) => ({ name: str(c.name).slice("skill:".length), description: str(c.description) || undefined, invocation: str(c.name), source: "pi" }));
}

export function ompCommands(data: Obj): SlashCommand[] {
  if (!Array.isArray(data.commands)) throw new Error("OMP get_available_commands returned no commands array");
  const seen = new Set<string>();
  const out: SlashCommand[] = [];
  for (const c of data.commands.map(obj)) {
    const name = str(c?.name);
    if (!c || !name || /[\s/]/.test(name) || seen.has(name)) continue;
    seen.add(name);
    const cmd: SlashCommand = { name, invocation: str(c.invocation) || name, source: "omp" };
    if (str(c.description)) cmd.description = str(c.description);
    if (str(c.origin)) cmd.origin = str(c.origin);
    if (Array.isArray(c.aliases)) cmd.aliases = c.aliases.map(String);
    if (str(c.inputHint ?? c.input_hint)) cmd.inputHint = str(c.inputHint ?? c.input_hint);
    if (Array.isArray(c.subcommands)) {
      cmd.subcommands = c.subcommands.map(obj).filter((x): x is Obj => !!x).map((x) => ({ name: str(x.name), description: str(x.description) || undefined, usage: str(x.usage) || undefined }));
    }
    out.push(cmd);
  }
  return out;
}

export class PiAdapter extends LiveSessionAdapter<PiLive> implements HarnessAdapter {
  readonly id: string;
  readonly live = true;
  readonly canSteer = true;
  private catalogProbe?: Promise<void>;

  // Asks a session-less child which models it offers; one probe at a time is shared, an empty list keeps the catalogue.
  refreshCatalog(): Promise<void> {
    this.catalogProbe ??= probePiModels(this.descriptor)
      .then((models) => registerModelCatalog(this.descriptor.id, models), (error) => console.warn(`[orvex] ${this.descriptor.id} catalog probe`, errorMessage(error)))
      .finally(() => (this.catalogProbe = undefined));
    return this.catalogProbe;
  }

  private commandListeners = new Map<string, Set<(list: SlashCommand[]) => void>>();
  readonly commands: {
    discover: (chatId: string, cwd: string) => Promise<SlashCommand[]>;
    subscribe: (chatId: string, cwd: string, listener: (list: SlashCommand[]) => void) => () => void;
    rawSlashCommands: boolean;
  };

  constructor(readonly descriptor: PiDescriptor) {
    super();
    this.id = descriptor.id;
    this.commands = {
      discover: (chatId, cwd) => this.discoverCommands(chatId, cwd),
      subscribe: (chatId, cwd, listener) => {
        const key = commandKey(chatId, cwd);
        let set = this.commandListeners.get(key);
        if (!set) {
          set = new Set();
          this.commandListeners.set(key, set);
        }
        set.add(listener);
        return () => set!.delete(listener);
      },
      rawSlashCommands: descriptor.id === "omp",
    };
  }

  private notifyCommands(chatId: string, cwd: string, list: SlashCommand[]): void {
    const key = commandKey(chatId, cwd);
    for (const l of [...(this.commandListeners.get(key) ?? [])]) l(list);
  }

  private async discoverCommands(chatId: string, cwd: string): Promise<SlashCommand[]> {
    const live = this.sessions.get(chatId);
    if (this.id === "omp" && live && !live.exited && sameFolder(live.cwd, cwd)) {
      if (live.availableCommands) return live.availableCommands;
      live.availableCommands = ompCommands(await live.rpc.send("get_available_commands", {}, { timeoutMs: 45_000 }));
      return live.availableCommands;
    }
    // A short-lived session-less child that only lists the commands.
    const childId = `orvex-${this.id}-skills-${newUuid()}`;
    const rpc = new PiRpc(childId, this.descriptor.label, (e) => {
      if (e.type === "extension_ui_request" && ["confirm", "select", "input", "editor"].includes(str(e.method))) {
        void rpc.reply({ type: "extension_ui_response", id: str(e.id), cancelled: true });
      }
    });
    const proc = await startToolProcess({
      sessionId: childId,
      provider: this.id,
      args: ["--mode", "rpc", "--no-session"],
      cwd,
      onLine: (line) => rpc.pushLine(line),
      onExit: () => rpc.close(),
    });
    try {
      return this.id === "omp"
        ? ompCommands(await rpc.send("get_available_commands", {}, { timeoutMs: 45_000 }))
        : piSkillCommands(await rpc.send("get_commands", {}, { timeoutMs: 45_000 }));
    } finally {
      rpc.close();
      await stopToolProcess(proc);
    }
  }

  boundId(session: string): string | undefined {
    return this.bindings.get(session)?.id;
  }

  args(turn: TurnRequest, resume?: string): string[] {
    const args = ["--mode", "rpc"];
    if (turn.intent === "plan") args.push("--tools", this.descriptor.planTools.join(","));
    if (resume) args.push(this.descriptor.resumeFlag, resume);
    const model = nativeModel(turn.model, this.id);
    if (model && model !== "default") args.push("--model", model);
    return args;
  }

  protected async open(turn: TurnRequest): Promise<PiLive | undefined> {
    const session = turn.sessionId;
    const existing = this.sessions.get(session);
    if (existing && !existing.exited && sameFolder(existing.cwd, turn.cwd) && existing.planning === (turn.intent === "plan")) {
      existing.sink = turn.onEvent;
      return existing;
    }
    if (existing) await this.stopSession(session);
    const bound = this.bindings.take(session, turn.cwd);
    let live: PiLive;
    try {
      live = await this.start(turn, bound?.id);
    } catch (error) {
      if (!bound) {
        this.cancelledBeforeStart.delete(session);
        throw error;
      }
      this.bindings.delete(session);
      try {
        live = await this.start(turn, undefined);
      } catch (again) {
        this.cancelledBeforeStart.delete(session);
        throw again;
      }
    }
    if (this.cancelledBeforeStart.delete(session)) return undefined;
    return live;
  }

  private async start(turn: TurnRequest, resume: string | undefined): Promise<PiLive> {
    let live!: PiLive;
    const rpc = new PiRpc(turn.sessionId, this.descriptor.label, (e) => this.onEvent(live, e));
    live = {
      sessionId: turn.sessionId,
      rpc,
      cwd: turn.cwd,
      planning: turn.intent === "plan",
      sink: turn.onEvent,
      cancelled: false,
      muted: false,
      exited: false,
      compacting: false,
      retrying: false,
      settleToken: 0,
      toolsByIndex: new Map(),
      usage: { done: [] },
      approvals: new Map(),
      questions: new Map(),
    };
    live.proc = await startToolProcess({
      sessionId: turn.sessionId,
      provider: this.id,
      args: this.args(turn, resume),
      cwd: turn.cwd,
      onLine: (line) => rpc.pushLine(line),
      onExit: (code) => this.onExit(live, code),
    });
    try {
      const state = await rpc.send("get_state", {}, { timeoutMs: 45_000 });
      const sid = str(state.sessionId);
      if (/^[A-Za-z0-9_-]+$/.test(sid)) live.toolSessionId = sid;
      const model = obj(state.model);
      if (model) {
        live.nativeModel = `${str(model.provider)}/${str(model.id)}`;
        if (typeof model.contextWindow === "number") live.contextWindow = model.contextWindow;
      }
      if (this.id === "omp" && typeof state.fastModeEnabled === "boolean") live.fastRequested = String(state.fastModeEnabled);
    } catch (error) {
      rpc.close();
      await stopToolProcess(live.proc);
      throw error;
    }
    this.sessions.set(turn.sessionId, live);
    if (live.toolSessionId) {
      this.bindings.bind(turn.sessionId, live.toolSessionId, turn.cwd);
      turn.onEvent({ type: "session.providerBound", providerSessionId: live.toolSessionId });
    }
    turn.onEvent({ type: "session.started" });
    return live;
  }

  private async applySettings(live: PiLive, turn: TurnRequest): Promise<void> {
    const model = nativeModel(turn.model, this.id);
    if (model && /^[^/]+\/.+$/.test(model) && model !== live.nativeModel) {
      const [provider, ...rest] = model.split("/");
      const r = await live.rpc.send("set_model", { provider, modelId: rest.join("/") });
      live.nativeModel = model;
      if (typeof r.contextWindow === "number") live.contextWindow = r.contextWindow;
    }
    const thinking = turn.modelSettings?.thinking;
    if (thinking && ["off", "minimal", "low", "medium", "high", "xhigh", "max"].includes(thinking) && thinking !== live.thinking) {
      await live.rpc.send("set_thinking_level", { level: thinking }).catch(() => undefined);
      live.thinking = thinking;
    }
    const fast = turn.modelSettings?.fast;
    if (this.id === "omp" && (fast === "true" || fast === "false") && fast !== live.fastRequested) {
      live.fastRequested = fast;
      try {
        const r = await live.rpc.send("set_fast_mode", { enabled: fast === "true" });
        if (fast === "true" && r.enabled === false) throw new Error("");
      } catch (error) {
        if (fast === "true") {
          live.sink({ type: "session.configChanged", modelSettings: { fast: "false" } });
          live.sink({ type: "status", text: errorMessage(error) || "Fast mode is unavailable for the current model." });
        }
      }
    }
    if (this.id === "pi" && live.nativeModel && model !== live.nativeModel) {
      live.sink({ type: "session.configChanged", model: `pi:${live.nativeModel}` });
    }
  }

  private promptFields(text: string, attachments: TurnRequest["attachments"]): Obj {
    const images = (attachments ?? []).filter((a) => a.kind === "image" && a.data && IMAGE_TYPES.has(a.mimeType ?? ""));
    const message = composePrompt(text, attachments, (a) => !images.includes(a));
    const fields: Obj = { message };
    if (images.length) fields.images = images.map((a) => ({ type: "image", data: a.data, mimeType: a.mimeType }));
    return fields;
  }

  protected async runTurn(live: PiLive, turn: TurnRequest): Promise<void> {
    live.sink = turn.onEvent;
    live.cancelled = false;
    live.muted = false;
    live.turnError = undefined;
    live.usage = { done: [] };
    live.toolsByIndex.clear();
    live.settleToken += 1;
    await this.applySettings(live, turn);
    const end = new TurnEnd();
    live.turn = end;
    live.promptId = `mc_turn_${newUuid()}`;
    try {
      const answer = await live.rpc.send("prompt", this.promptFields(turn.text, turn.attachments), {
        id: live.promptId,
        timeoutMs: this.id === "omp" ? 30 * 60_000 : 15_000,
      });
      turn.onAccepted?.();
      if (this.id === "omp" && answer.agentInvoked === false) {
        emitTurnEnd(live.sink);
        end.done();
      }
      await end.wait();
    } catch (error) {
      if (live.cancelled) return;
      const message = errorMessage(error) || (this.id === "omp" ? "OMP command failed" : `${this.descriptor.label} turn failed`);
      live.sink({ type: "session.error", message });
      throw new Error(message);
    } finally {
      if (live.turn === end) live.turn = undefined;
    }
  }

  private usageEvents(live: PiLive): void {
    const all = [...live.usage.done, ...(live.usage.open ? [live.usage.open] : [])];
    let input = 0, output = 0, read = 0, write = 0;
    for (const u of all) {
      input += num(u.input);
      output += num(u.output);
      read += num(u.cacheRead);
      write += num(u.cacheWrite);
    }
    const last = all[all.length - 1];
    if (last) live.sink({ type: "context", used: num(last.totalTokens) || num(last.input) + num(last.output) + num(last.cacheRead) + num(last.cacheWrite), ...(live.contextWindow ? { window: live.contextWindow } : {}) });
    const metrics: HarnessEvent = { type: "turn.metrics", inputTokens: input, outputTokens: output, cacheReadTokens: read, cacheWriteTokens: write };
    const hit = cacheHitPercent(input, read, write);
    if (hit !== undefined) metrics.cacheHitPercent = hit;
    live.sink(metrics);
  }

  private toolEvent(type: string, id: string, name: string, input: unknown, status: string, detail?: string): HarnessEvent {
    const kind = piToolKind(name);
    const ev: HarnessEvent = { type, callId: id, title: rawToolCallTitle(name, kind, input), kind, status };
    const preview = buildToolPreview({ title: name, name, kind, input });
    if (preview) ev.preview = preview;
    if (detail) ev.detail = detail;
    return ev;
  }

  private onEvent(live: PiLive, e: Obj): void {
    if (!live || live.muted) {
      if (e.type === "extension_ui_request") this.dialog(live, e);
      return;
    }
    switch (e.type) {
      case "message_update": {
        const a = obj(e.assistantMessageEvent) ?? {};
        if (a.type === "text_delta") live.sink({ type: "message.delta", text: str(a.delta) });
        else if (a.type === "thinking_delta") live.sink({ type: "reasoning.delta", text: str(a.delta) });
        else if (a.type === "toolcall_start") {
          const id = str(a.id) || str(obj(a.toolCall)?.id);
          const name = str(a.toolName) || str(a.name) || str(obj(a.toolCall)?.name);
          live.toolsByIndex.set(num(a.contentIndex), { id, name, args: "" });
          live.sink(this.toolEvent("tool.started", id, name, {}, "pending"));
        } else if (a.type === "toolcall_delta") {
          const t = live.toolsByIndex.get(num(a.contentIndex));
          if (!t) return;
          t.args += str(a.delta);
          try {
            const input = JSON.parse(t.args);
            const cmd = str(obj(input)?.command) || str(obj(input)?.path) || JSON.stringify(input);
            const detail = str(obj(input)?.command) ? `${t.name}: ${cmd.slice(0, 400)}` : cmd.length > 400 ? cmd.slice(0, 397) + "..." : cmd;
            live.sink(this.toolEvent("tool.updated", t.id, t.name, input, "pending", detail));
          } catch {
            /* still streaming */
          }
        } else if (a.type === "toolcall_end") {
          const call = obj(a.toolCall) ?? {};
          live.sink(this.toolEvent("tool.updated", str(call.id), str(call.name), call.arguments, "pending"));
        }
        const usage = obj(obj(e.message)?.usage);
        if (usage) {
          live.usage.open = usage;
          this.usageEvents(live);
        }
        return;
      }
      case "tool_execution_start":
        live.sink(this.toolEvent("tool.updated", str(e.toolCallId), str(e.toolName), e.args, "in_progress"));
        return;
      case "tool_execution_update":
        if (this.agentRows(live, e, e.partialResult, false)) return;
        live.sink({ type: "tool.updated", callId: str(e.toolCallId), status: "in_progress", detail: resultText(e.partialResult) });
        return;
      case "tool_execution_end":
        if (this.agentRows(live, e, e.result, true)) return;
        live.sink({ type: "tool.updated", callId: str(e.toolCallId), status: e.isError ? "failed" : "completed", detail: resultText(e.result) });
        return;
      case "message_end": {
        const m = obj(e.message) ?? {};
        if (m.role === "assistant" && m.stopReason === "error") live.turnError = str(m.errorMessage) || undefined;
        if (obj(m.usage)) {
          live.usage.done.push(obj(m.usage)!);
          live.usage.open = undefined;
          this.usageEvents(live);
        }
        if (m.role === "custom" && m.display === true) live.sink({ type: "interjection", customType: str(m.customType) || "custom", text: str(m.content) });
        return;
      }
      case "compaction_start":
        live.compacting = true;
        live.sink({ type: "status", text: "Compacting context…" });
        return;
      case "compaction_end":
        live.compacting = false;
        return;
      case "auto_retry_start":
        live.retrying = true;
        live.sink({ type: "status", text: e.attempt !== undefined && e.maxAttempts !== undefined ? `Retrying (${e.attempt}/${e.maxAttempts})…` : "Retrying…" });
        return;
      case "auto_retry_end":
        live.retrying = false;
        return;
      case "extension_error":
        live.sink({ type: "status", text: str(e.error) || "Pi extension error" });
        return;
      case "agent_end":
        if (this.id === "omp" && e.isTerminal === false) return;
        if (e.willRetry === true) {
          live.turnError = undefined;
          return;
        }
        if (live.compacting || live.retrying) return;
        void this.settle(live);
        return;
      case "agent_settled":
        void this.settle(live);
        return;
      case "extension_ui_request":
        this.dialog(live, e);
        return;
      case "available_commands_update":
        if (this.id === "omp") {
          try {
            live.availableCommands = ompCommands(e);
            this.notifyCommands(live.sessionId, live.cwd, live.availableCommands);
          } catch {
            /* a malformed update keeps the old list */
          }
        }
        return;
      case "session_info_update":
        if (this.id === "omp" && str(e.sessionId)) {
          live.toolSessionId = str(e.sessionId);
          this.bindings.bind(live.sessionId, live.toolSessionId, live.cwd);
          live.sink({ type: "session.providerBound", providerSessionId: live.toolSessionId });
        }
        return;
      case "command_output":
        if (this.id === "omp" && str(e.text)) live.sink({ type: "status", text: str(e.text) });
        return;
      case "advisor_yielded":
        if (this.id === "omp") live.sink({ type: "status", text: "Advisor reviewed this turn" });
        return;
      case "prompt_result":
        if (this.id === "omp" && e.agentInvoked === false && live.turn) {
          emitTurnEnd(live.sink);
          live.turn.done();
        }
        return;
    }
  }

  // An agent tool delegating several subagents: one parent row and a row each.
  private agentRows(live: PiLive, e: Obj, result: unknown, ended: boolean): boolean {
    const name = str(e.toolName);
    if (piToolKind(name) !== "agent") return false;
    const details = obj(obj(result)?.details) ?? {};
    const entries = (Array.isArray(details.results) && details.results.length ? details.results : Array.isArray(details.progress) ? details.progress : []).map(obj).filter((x): x is Obj => !!x);
    const args = obj(e.args) ?? {};
    const callId = str(e.toolCallId);
    const many = entries.length > 1 || Array.isArray(args.tasks) || Array.isArray(args.chain);
    const rowOf = (entry: Obj): HarnessEvent => {
      const status = str(entry.status).toLowerCase();
      const failed =
        status === "failed" || status === "aborted" || entry.aborted === true || !!entry.error || entry.stopReason === "aborted" ||
        num(entry.exitCode) > 0 || (ended && e.isError === true && !status && entry.exitCode === undefined);
      const done = status === "completed" || (ended && !failed && status !== "running");
      const row: HarnessEvent = {
        kind: "agent",
        type: "tool.updated",
        callId,
        title: str(entry.description) || str(entry.task) || str(entry.agent) || "Subagent",
        status: failed ? "failed" : done ? "completed" : "in_progress",
      };
      const detail = str(entry.output) || str(entry.errorMessage) || str(entry.error) || (failed ? str(entry.stderr) || "Subagent failed." : "");
      if (detail) row.detail = detail;
      if (str(entry.model)) row.agentModel = str(entry.model);
      return row;
    };
    if (!many) {
      if (!entries.length) return false;
      live.sink(rowOf(entries[0]));
      return true;
    }
    live.sink({ type: "tool.updated", callId, title: "Delegate subagents", kind: "other", status: ended ? (e.isError ? "failed" : "completed") : "in_progress" });
    entries.forEach((entry, index) => {
      const row = rowOf(entry);
      row.callId = `${callId}:agent:${index}`;
      row.type = "tool.updated";
      live.sink(row);
    });
    return true;
  }

  private async settle(live: PiLive): Promise<void> {
    const token = live.settleToken;
    const end = live.turn;
    if (!end) return;
    if (live.turnError) live.sink({ type: "session.error", message: live.turnError });
    try {
      const stats = await live.rpc.send("get_session_stats", {}, { timeoutMs: 4_000 });
      const usage = obj(stats.contextUsage);
      if (usage && live.settleToken === token) live.sink({ type: "context", used: num(usage.tokens), window: num(usage.contextWindow) || live.contextWindow });
    } catch {
      /* stats are optional */
    }
    if (live.settleToken !== token || live.cancelled || live.turn !== end) return;
    emitTurnEnd(live.sink);
    if (live.turnError) end.fail(new Error(live.turnError));
    else end.done();
  }

  private dialog(live: PiLive, e: Obj): void {
    const id = str(e.id);
    const method = str(e.method);
    const answer = (fields: Obj) => void live.rpc.reply({ type: "extension_ui_response", id, ...fields });
    if (["notify", "setStatus", "setWidget", "setTitle", "set_editor_text"].includes(method)) {
      const text = stripEscapes(str(e.message) || str(e.statusText) || str(e.text) || str(e.title));
      if (text && !live.muted) live.sink({ type: "status", text, ...(method === "setStatus" && e.statusKey ? { key: str(e.statusKey) } : {}) });
      return;
    }
    if (method === "cancel") {
      if (live.questions.delete(id)) live.sink({ type: "question.resolved", requestId: id, decision: "skipped" });
      return;
    }
    if (!["confirm", "select", "input", "editor"].includes(method)) return;
    if (live.cancelled || live.muted) return answer({ cancelled: true });
    const options = Array.isArray(e.options) ? e.options.map((o) => (typeof o === "string" ? o : str(obj(o)?.label))) : [];
    const title = stripEscapes(method === "confirm" ? [str(e.title), str(e.message)].filter(Boolean).join(" — ") : str(e.title)) || "Pi extension";
    if (this.id === "omp" && method !== "confirm") {
      live.questions.set(id, { method, options });
      live.sink({
        type: "question.asked",
        requestId: id,
        title,
        questions: [{ id, prompt: title, multiSelect: false, allowCustom: method !== "select", options: options.map((label, i) => ({ id: String(i), label })) }],
      });
      return;
    }
    live.approvals.set(id, { method, options });
    live.sink({ type: "approval.requested", requestId: id, title, kind: "other" });
  }

  respondApproval(session: string, requestId: string, decision: ApprovalDecision): void {
    const live = this.sessions.get(session);
    const a = takeApproval(live, requestId, decision);
    if (!live || !a) return;
    const answer = (fields: Obj) => void live.rpc.reply({ type: "extension_ui_response", id: requestId, ...fields });
    if (decision !== "allow") return answer({ cancelled: true });
    if (a.method === "confirm") return answer({ confirmed: true });
    if (a.method === "select") return answer({ value: a.options[0] });
    return answer({ cancelled: true });
  }

  respondQuestion(session: string, requestId: string, reply: QuestionReply): void {
    const live = this.sessions.get(session);
    const q = live?.questions.get(requestId);
    if (!live || !q) return;
    live.questions.delete(requestId);
    live.sink({ type: "question.resolved", requestId, decision: reply.kind === "skipped" ? "skipped" : "answered" });
    const answer = (fields: Obj) => void live.rpc.reply({ type: "extension_ui_response", id: requestId, ...fields });
    if (reply.kind !== "answered") return answer({ cancelled: true });
    const custom = reply.custom?.[requestId]?.trim();
    const chosen = reply.answers[requestId]?.[0];
    if (custom) return answer({ value: custom });
    if (chosen !== undefined && q.options[Number(chosen)] !== undefined) return answer({ value: q.options[Number(chosen)] });
    answer({ cancelled: true });
  }

  private settleDialogs(live: PiLive): void {
    for (const id of [...live.approvals.keys()]) {
      live.approvals.delete(id);
      live.sink({ type: "approval.resolved", requestId: id, decision: "deny" });
      void live.rpc.reply({ type: "extension_ui_response", id, cancelled: true });
    }
    for (const id of [...live.questions.keys()]) {
      live.questions.delete(id);
      live.sink({ type: "question.resolved", requestId: id, decision: "skipped" });
      void live.rpc.reply({ type: "extension_ui_response", id, cancelled: true });
    }
  }

  async steerTurn(steer: SteerRequest): Promise<void> {
    const live = this.sessions.get(steer.sessionId);
    if (!live || !live.turn) throw new HarnessNotActiveError("No active turn to steer");
    const fields = this.promptFields(steer.text, steer.attachments);
    if (this.id === "omp" && steer.text.startsWith("/")) await live.rpc.send("prompt", { ...fields, streamingBehavior: "steer" });
    else await live.rpc.send("steer", fields);
  }

  async compactContext(turn: TurnRequest): Promise<void> {
    const live = await this.open(turn);
    if (!live) return;
    await this.queue.run(turn.sessionId, async () => {
      const r = await live.rpc.send("compact", {}, { timeoutMs: 30 * 60_000 });
      const after = num(r.estimatedTokensAfter);
      if (after > 0) turn.onEvent({ type: "context", used: after, ...(live.contextWindow ? { window: live.contextWindow } : {}) });
    });
  }

  async rewindLastTurn(turn: TurnRequest): Promise<{ submitted: boolean }> {
    const live = await this.open(turn);
    if (!live) return { submitted: false };
    if (live.turn) throw new Error("Stop the current turn before editing the last message");
    const r = await live.rpc.send("get_fork_messages");
    const list = Array.isArray(r.messages) ? r.messages : [];
    const last = obj(list[list.length - 1]);
    if (!last) throw new Error("No user message to edit");
    const forked = await live.rpc.send("fork", { entryId: str(last.entryId) });
    if (forked.cancelled === true) throw new Error("Edit cancelled");
    const state = await live.rpc.send("get_state");
    const sid = str(state.sessionId);
    if (!sid) throw new Error("Pi did not expose the forked session");
    live.toolSessionId = sid;
    this.bindings.bind(turn.sessionId, sid, live.cwd);
    turn.onEvent({ type: "session.providerBound", providerSessionId: sid });
    return { submitted: false };
  }

  async cancelTurn(session: string): Promise<void> {
    const live = liveForCancel(this.sessions, this.cancelledBeforeStart, session);
    if (!live) return;
    live.cancelled = true;
    live.settleToken += 1;
    this.settleDialogs(live);
    await live.rpc.send("abort", {}, { timeoutMs: 5_000 }).catch(() => undefined);
    endWaitingTurn(live);
  }

  async stopSession(session: string): Promise<void> {
    const live = this.sessions.get(session);
    if (!live) return;
    this.sessions.delete(session);
    live.muted = true;
    live.cancelled = true;
    this.settleDialogs(live);
    live.rpc.close();
    live.turn?.done();
    await stopToolProcess(live.proc);
  }

  private onExit(live: PiLive, code: number | null): void {
    live.exited = true;
    live.rpc.close();
    if (this.sessions.get(live.sessionId) === live) this.sessions.delete(live.sessionId);
    if (!live.muted) live.sink({ type: "session.ended", code });
    this.settleDialogs(live);
    live.turn?.fail(new Error(`${this.descriptor.label} exited`));
    void stopToolProcess(live.proc);
  }
}

export const piAdapter = withTitleRuns(new PiAdapter(PI), new PiTextGenerator(PI));
export const ompAdapter = withTitleRuns(new PiAdapter(OMP), new PiTextGenerator(OMP));
