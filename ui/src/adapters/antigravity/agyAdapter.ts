// The Antigravity CLI (agy) headless in stream-json mode: one long-lived
// child per chat, no steering and no interactive approvals.
import {
  composePrompt,
  newUuid,
  PerTurnAdapter,
  sameFolder,
  startToolProcess,
  stopToolProcess,
  type ToolProcess,
  TurnEnd,
  UUID_RE,
} from "../../harness/adapterKit";
import { antigravityCliAgents, execHarness, resolveHarness, writeHarness } from "../../harness/client";
import { errorMessage, NativeForkError, NativeResumeError } from "../../harness/errors";
import type { EventSink, HarnessAdapter, TurnRequest } from "../../harness/types";
import { findModel } from "../../harness/modelRegistry";
import { stripEscapes } from "../acp/acpPresentation";
import { registerModelCatalog } from "../../harness/modelRegistry";
import { AGY_HINT, parseAgyModels } from "./agyCatalog";
import { obj, str, num, type Obj } from "../../harness/pick";
import { withSessionHelper } from "../textRuns";

const HINT = AGY_HINT;
const PERMISSION_STATUS =
  "Antigravity CLI headless mode follows its saved permissions. Requests requiring confirmation are denied; use ACP for interactive approvals, or select Full access explicitly.";
const report = (name: string, description: string, aliases: string[] = []) => ({ name, invocation: name, description, scope: "builtin", source: "antigravity-cli", ...(aliases.length ? { aliases } : {}) });
export const AGY_COMMANDS = [
  report("usage", "Read the CLI's model quota report", ["quota"]),
  report("models", "List installed CLI models"),
  report("credits", "Read the CLI's account credit report"),
];
export const AGY_TURN_TIMEOUT_MS = 30 * 60_000;
const AGENT_RE = /^[A-Za-z0-9][A-Za-z0-9_.-]{0,127}$/;

interface Usage {
  input_tokens: number;
  output_tokens: number;
  total_tokens: number;
  cache_read_tokens: number;
  thinking_tokens: number;
}

interface ActiveTurn {
  emit: EventSink;
  end: TurnEnd;
  streamed: string;
  toolsStarted: Set<string>;
  stepUsage: Map<number, Usage>;
  finishedSteps: Set<number>;
}

interface Instance {
  id: string;
  sessionId: string;
  agent: string;
  startKey: string;
  proc?: ToolProcess;
  ready: TurnEnd;
  conversationId?: string;
  turns: number;
  stopped: boolean;
  resumed: boolean;
  lastStep: number;
  usage?: Usage;
  exitReason?: string;
  startupError?: string;
  active?: ActiveTurn;
  cwd: string;
}

function readUsage(v: unknown): Usage | undefined {
  const o = obj(v);
  if (!o) return undefined;
  return {
    input_tokens: num(o.input_tokens),
    output_tokens: num(o.output_tokens),
    total_tokens: num(o.total_tokens),
    cache_read_tokens: num(o.cache_read_tokens),
    thinking_tokens: num(o.thinking_tokens),
  };
}

function usageDiff(a: Usage, b?: Usage): Usage {
  const d = (k: keyof Usage) => Math.max(0, a[k] - (b?.[k] ?? 0));
  return { input_tokens: d("input_tokens"), output_tokens: d("output_tokens"), total_tokens: d("total_tokens"), cache_read_tokens: d("cache_read_tokens"), thinking_tokens: d("thinking_tokens") };
}

function turnUsage(u: Usage) {
  const out: Obj = { total: u.total_tokens || u.input_tokens + u.output_tokens, input: u.input_tokens, output: u.output_tokens };
  if (u.cache_read_tokens) out.cachedInput = u.cache_read_tokens;
  if (u.thinking_tokens) out.reasoning = u.thinking_tokens;
  return out;
}

export function agyArguments(o: { agent: string; model?: string; effort?: string; conversation?: string; fullAccess: boolean }): string[] {
  const args = ["--input-format", "stream-json", "--output-format", "stream-json", "--print-timeout", "30m"];
  if (o.agent !== "default") args.push("--agent", o.agent);
  const effort = o.effort && ["low", "medium", "high"].includes(o.effort) ? o.effort : undefined;
  if (o.model && o.model !== "default") {
    let slug = o.model;
    const m = /^(.*)-(low|medium|high)$/.exec(slug);
    if (m && effort && findModel(`antigravity-cli:${m[1]}-${effort}`) !== undefined) slug = `${m[1]}-${effort}`;
    else if (m && effort) slug = `${m[1]}-${effort}`;
    args.push("--model", slug);
  } else if (effort) args.push("--effort", effort);
  if (o.conversation) {
    if (!UUID_RE.test(o.conversation)) throw new NativeResumeError("Invalid Antigravity CLI conversation ID; ACP IDs cannot be resumed by the CLI.");
    args.push("--conversation", o.conversation);
  }
  if (o.fullAccess) args.push("--dangerously-skip-permissions");
  return args;
}

export class AntigravityAdapter extends PerTurnAdapter implements HarnessAdapter {
  readonly id = "antigravity-cli";
  readonly live = true;
  readonly canSteer = false;
  private instances = new Map<string, Instance>();

  bindSession(session: string, providerSessionId: string, cwd: string): void {
    if (UUID_RE.test(providerSessionId)) this.bindings.bind(session, providerSessionId, cwd, undefined, { agent: "default" });
  }

  async steerTurn(): Promise<void> {
    throw new Error("Antigravity CLI does not support steering in headless mode; queue a follow-up instead.");
  }

  respondApproval(): void {
    throw new Error("Antigravity CLI headless mode cannot answer interactive approvals.");
  }

  async sendTurn(turn: TurnRequest): Promise<void> {
    if (turn.intent === "plan" || turn.intent === "orchestrate") throw new Error("Antigravity CLI does not expose a verified headless Plan mode. Turn Plan off for this turn.");
    if (turn.fork) throw new NativeForkError("Antigravity CLI does not expose headless native forking; the original chat was not changed.");
    if (turn.providerAccountId && turn.providerAccountId !== "default") throw new Error("Antigravity CLI uses its own signed-in account; Orvex account profiles are not supported.");
    const session = turn.sessionId;
    if (turn.nativeResume) {
      const id = turn.nativeResume.providerSessionId;
      if (!UUID_RE.test(id)) throw new NativeResumeError("This conversation ID is not an Antigravity CLI session. ACP and CLI chats use separate providers.");
      const known = this.instances.get(session)?.conversationId ?? this.bindings.get(session)?.id;
      if (known && known !== id) throw new NativeResumeError("Cannot bind this chat to a different Antigravity CLI conversation. Start a separate chat.");
      this.bindings.bind(session, id, turn.cwd, undefined, { agent: turn.modelSettings?.antigravityAgent ?? "default" });
    }
    const generation = this.gen(session);
    return this.queue.run(session, async () => {
      if (this.gen(session) !== generation) return;
      const text = turn.text.trim();
      const lower = text.toLowerCase();
      if (!turn.attachments?.length && ["/usage", "/quota", "/credits", "/models", "/model"].includes(lower)) {
        await this.report(turn, lower);
        return;
      }
      if (text.startsWith("/")) {
        throw new Error("Antigravity CLI interactive slash commands are unavailable in a streaming chat. Use /usage or /models for reports; use the agy terminal for interactive controls and compaction.");
      }
      const agent = turn.modelSettings?.antigravityAgent || "default";
      if (!AGENT_RE.test(agent)) throw new Error("Invalid Antigravity CLI agent name. Choose an available agent or Default agent.");
      const fixed = this.instances.get(session)?.agent ?? (this.bindings.get(session)?.agent as string | undefined);
      if (fixed && fixed !== agent) throw new Error("The Antigravity CLI agent is fixed for this conversation. Start a new chat to choose another agent.");
      let inst: Instance | undefined;
      try {
        inst = await this.instance(turn, agent);
        turn.onEvent({ type: "session.started" });
        if (inst.conversationId) turn.onEvent({ type: "session.providerBound", providerSessionId: inst.conversationId });
        if (turn.runtimeMode !== "full-access") turn.onEvent({ type: "status", text: PERMISSION_STATUS });
        const active: ActiveTurn = { emit: turn.onEvent, end: new TurnEnd(), streamed: "", toolsStarted: new Set(), stepUsage: new Map(), finishedSteps: new Set() };
        inst.active = active;
        const line = JSON.stringify({ event: "user", message: { content: composePrompt(turn.text, turn.attachments) } });
        await writeHarness(session, line);
        turn.onAccepted?.();
        const timer = setTimeout(() => active.end.fail(new Error("Antigravity CLI turn timed out.")), AGY_TURN_TIMEOUT_MS);
        try {
          await active.end.wait();
        } finally {
          clearTimeout(timer);
          if (inst.active === active) inst.active = undefined;
        }
      } catch (error) {
        if (this.gen(session) !== generation) return;
        if (inst) await this.stopInstance(inst);
        throw error;
      }
    });
  }

  private async report(turn: TurnRequest, command: string): Promise<void> {
    const path = await resolveHarness("antigravity-cli");
    const args = command === "/models" || command === "/model" ? ["models"] : ["--print", command, "--print-timeout", "30s"];
    const out = await execHarness(path, args, turn.cwd, "antigravity-cli");
    turn.onEvent({ type: "session.started" });
    turn.onEvent({ type: "message.delta", text: stripEscapes(String(out?.stdout ?? "")).trim() });
    turn.onEvent({ type: "message.completed" });
  }

  private async instance(turn: TurnRequest, agent: string): Promise<Instance> {
    const session = turn.sessionId;
    const command = await resolveHarness("antigravity-cli");
    const model = (turn.model ?? "").replace(/^antigravity-cli:/, "");
    const effort = turn.modelSettings?.effort ?? turn.modelSettings?.reasoning;
    const startKey = JSON.stringify([command, turn.cwd, model, effort ?? "", agent, turn.runtimeMode ?? "supervised"]);
    const live = this.instances.get(session);
    if (live && live.startKey === startKey && !live.stopped) {
      if (live.startupError) throw new Error(live.startupError);
      await live.ready.wait();
      return live;
    }
    if (agent !== "default") {
      let listed: unknown[] = [];
      try {
        const r = await antigravityCliAgents(turn.cwd);
        listed = Array.isArray(r) ? r : Array.isArray(obj(r)?.agents) ? (obj(r)!.agents as unknown[]) : [];
      } catch {
        listed = [];
      }
      if (!listed.some((a) => (typeof a === "string" ? a : str(obj(a)?.id)) === agent)) {
        throw new Error(`Antigravity CLI agent "${agent}" is unavailable in this project. Restore its definition or choose an available agent in a new chat.`);
      }
    }
    if (live) await this.stopInstance(live);
    const again = await resolveHarness("antigravity-cli");
    if (again !== command) throw new Error("Antigravity CLI binary changed during startup. Retry the chat.");
    const bound = this.bindings.get(session);
    if (bound && !sameFolder(bound.cwd, turn.cwd)) throw new Error("Antigravity CLI resume belongs to a different workspace; create a new chat here.");
    const inst: Instance = {
      id: newUuid(),
      sessionId: session,
      agent,
      startKey,
      ready: new TurnEnd(),
      conversationId: bound?.id,
      turns: 0,
      stopped: false,
      resumed: !!bound,
      lastStep: -1,
      cwd: turn.cwd,
    };
    this.instances.set(session, inst);
    const args = agyArguments({ agent, model: model || undefined, effort, conversation: bound?.id, fullAccess: turn.runtimeMode === "full-access" });
    inst.proc = await startToolProcess({
      sessionId: session,
      provider: "antigravity-cli",
      command,
      args,
      cwd: turn.cwd,
      onLine: (line) => this.onLine(inst, line),
      onStderr: (line) => this.onStderr(inst, line),
      onExit: (code) => this.onExit(inst, code),
    });
    const timer = setTimeout(() => inst.ready.fail(new Error(`Antigravity CLI did not initialize. ${HINT}`)), 30_000);
    try {
      await inst.ready.wait();
    } finally {
      clearTimeout(timer);
    }
    return inst;
  }

  private failInstance(inst: Instance, message: string): void {
    inst.startupError ??= message;
    inst.ready.fail(new Error(message));
    inst.active?.end.fail(new Error(message));
  }

  private bindConversation(inst: Instance, id: string): boolean {
    if (inst.resumed && inst.conversationId && id !== inst.conversationId) {
      this.failInstance(inst, "Antigravity CLI returned a different conversation while resuming. The chat was stopped to protect its native context.");
      void this.stopInstance(inst);
      return false;
    }
    if (id !== inst.conversationId) {
      inst.conversationId = id;
      this.bindings.bind(inst.sessionId, id, inst.cwd, undefined, { agent: inst.agent });
      inst.active?.emit({ type: "session.providerBound", providerSessionId: id });
    } else this.bindings.bind(inst.sessionId, id, inst.cwd, undefined, { agent: inst.agent });
    return true;
  }

  private onLine(inst: Instance, raw: string): void {
    if (inst.stopped) return;
    const line = raw.trim();
    let m: Obj | undefined;
    try {
      m = obj(JSON.parse(line));
    } catch {
      if (line.startsWith("{")) this.failInstance(inst, inst.exitReason || "Malformed Antigravity CLI stream.");
      return;
    }
    if (!m) return;
    const event = str(m.event);
    const body = obj(m.step_update) ?? obj(m.result) ?? m;
    const conv = str(body.conversation_id) || str(m.conversation_id);
    if (event === "init") {
      if (!UUID_RE.test(conv)) return this.failInstance(inst, "Antigravity CLI initialized without a valid native conversation ID.");
      if (this.bindConversation(inst, conv)) inst.ready.done();
      return;
    }
    if (conv && !this.bindConversation(inst, conv)) return;
    const active = inst.active;
    if (!active) {
      if (event === "result" && str(body.error)) inst.exitReason = str(body.error);
      if (event === "result" && typeof body.num_turns === "number") inst.turns = Math.max(inst.turns, body.num_turns);
      return;
    }
    if (event === "step_update") this.step(inst, active, body);
    else if (event === "result") this.result(inst, active, body);
  }

  private step(inst: Instance, active: ActiveTurn, s: Obj): void {
    const index = num(s.step_index);
    if (index < inst.lastStep || active.finishedSteps.has(index)) return;
    inst.lastStep = index;
    const done = s.state === "DONE";
    if (done) {
      active.finishedSteps.add(index);
      const u = readUsage(s.usage);
      if (u) active.stepUsage.set(index, u);
    }
    const type = str(s.step_type);
    if (type === "agent_response" && str(s.text_delta)) {
      active.streamed += str(s.text_delta);
      active.emit({ type: "message.delta", text: str(s.text_delta) });
    } else if (["agent_thought", "reasoning", "thinking"].includes(type)) {
      if (str(s.text_delta)) active.emit({ type: "reasoning.delta", text: str(s.text_delta) });
      if (done) active.emit({ type: "reasoning.completed" });
    } else if (type === "tool") {
      const callId = `agy:${inst.id}:${inst.turns}:${index}`;
      const info = obj(s.tool_info) ?? {};
      if (!active.toolsStarted.has(callId)) {
        active.toolsStarted.add(callId);
        active.emit({ type: "tool.started", callId, title: str(s.tool_name) || str(info.name) || "Tool", status: "in_progress" });
      }
      const ev: Obj = { type: "tool.updated", callId, status: done ? (info.error ? "failed" : "completed") : "in_progress" };
      if (str(info.output)) ev.detail = str(info.output);
      active.emit(ev as { type: string });
    }
  }

  private result(inst: Instance, active: ActiveTurn, r: Obj): void {
    const status = str(r.status);
    const turns = typeof r.num_turns === "number" ? r.num_turns : undefined;
    if (status === "SUCCESS" && turns !== undefined && inst.turns > 0 && turns <= inst.turns) return;
    inst.turns = turns ?? inst.turns + 1;
    const response = str(r.response);
    if (!active.streamed && response) active.emit({ type: "message.delta", text: response });
    else if (response.startsWith(active.streamed) && response.length > active.streamed.length) active.emit({ type: "message.delta", text: response.slice(active.streamed.length) });
    active.emit({ type: "message.completed" });
    const cumulative = readUsage(r.usage);
    let turnU: Usage | undefined;
    if (cumulative) turnU = usageDiff(cumulative, inst.usage);
    if (cumulative && inst.resumed && !inst.usage) {
      turnU = [...active.stepUsage.values()].reduce<Usage>((a, u) => ({
        input_tokens: a.input_tokens + u.input_tokens, output_tokens: a.output_tokens + u.output_tokens, total_tokens: a.total_tokens + u.total_tokens,
        cache_read_tokens: a.cache_read_tokens + u.cache_read_tokens, thinking_tokens: a.thinking_tokens + u.thinking_tokens,
      }), { input_tokens: 0, output_tokens: 0, total_tokens: 0, cache_read_tokens: 0, thinking_tokens: 0 });
    }
    if (cumulative) inst.usage = cumulative;
    if (turnU) active.emit({ type: "usage", turn: turnUsage(turnU) });
    if (status === "SUCCESS") {
      if (!inst.conversationId) return active.end.fail(new Error("Antigravity CLI finished without a native conversation ID; resume is unavailable."));
      active.end.done();
    } else if (status === "CANCELED" || status === "INTERRUPTED") {
      active.end.fail(new Error("Antigravity CLI turn was interrupted; resume this conversation to continue."));
    } else active.end.fail(new Error(str(r.error) || `Antigravity CLI returned ${status}.`));
  }

  private onStderr(inst: Instance, line: string): void {
    if (/^error:/i.test(line)) inst.exitReason = line.replace(/^error:\s*/i, "");
    if (/authentication required|keyring.*locked|locked keyring|not authenticated|not signed in/i.test(line)) {
      this.failInstance(inst, `Antigravity CLI authentication required. ${HINT}`);
      return;
    }
    if (inst.active && /soft[- ]?den|permission denied|denied permission|requires? (approval|confirmation)|approval required|confirmation required/i.test(line)) {
      inst.active.emit({ type: "interjection", customType: "permission", text: PERMISSION_STATUS });
    }
  }

  private onExit(inst: Instance, code: number | null): void {
    if (inst.stopped) return;
    inst.stopped = true;
    const message = inst.exitReason ? `Antigravity CLI stopped (${code}): ${inst.exitReason}` : `Antigravity CLI exited before its turn completed (${code}). ${HINT}`;
    this.failInstance(inst, inst.startupError ?? message);
    if (this.instances.get(inst.sessionId) === inst) this.instances.delete(inst.sessionId);
    void stopToolProcess(inst.proc);
  }

  private async stopInstance(inst: Instance): Promise<void> {
    inst.stopped = true;
    if (this.instances.get(inst.sessionId) === inst) this.instances.delete(inst.sessionId);
    inst.ready.fail(new Error("Antigravity CLI stopped"));
    inst.active?.end.done();
    await stopToolProcess(inst.proc);
  }

  async cancelTurn(session: string): Promise<void> {
    this.generation.set(session, this.gen(session) + 1);
    const inst = this.instances.get(session);
    if (inst) await this.stopInstance(inst);
  }

  /** The report commands "/" lists in an Antigravity chat; sending one runs the report. */
  readonly commands = {
    discover: async (_chatId: string, _cwd?: string) => AGY_COMMANDS,
  };

  catalogState: { state: "idle" | "loading" | "ready" | "error"; error?: string } = { state: "idle" };
  private catalogListeners = new Set<() => void>();

  subscribeCatalog(listener: () => void): () => void {
    this.catalogListeners.add(listener);
    return () => this.catalogListeners.delete(listener);
  }

  private setCatalogState(next: AntigravityAdapter["catalogState"]): void {
    this.catalogState = next;
    for (const l of [...this.catalogListeners]) l();
  }

  async refreshCatalog(): Promise<void> {
    this.setCatalogState({ state: "loading" });
    try {
      const path = await resolveHarness("antigravity-cli");
      const out = await execHarness(path, ["models"], undefined, "antigravity-cli");
      registerModelCatalog("antigravity-cli", [
        { id: "antigravity-cli:default", harness: "antigravity-cli", name: "Configured CLI model", nativeId: "" },
        ...parseAgyModels(String(out?.stdout ?? "")),
      ]);
      this.setCatalogState({ state: "ready" });
    } catch (error) {
      this.setCatalogState({ state: "error", error: errorMessage(error) });
      throw error;
    }
  }
}

export const antigravityAdapter = withSessionHelper(new AntigravityAdapter(), { label: "Antigravity", folderCommand: "antigravity_helper_directory", sessionPrefix: "antigravity-cli-helper" });
