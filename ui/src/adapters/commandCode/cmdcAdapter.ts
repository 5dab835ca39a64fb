// Command Code (cmdc) in print mode: one process per turn, the prompt on
// stdin, JSON lines out, and the exit code turned into a readable error.
import {
  composePrompt,
  PerTurnAdapter,
  sameFolder,
  startToolProcess,
  stopToolProcess,
  type ToolProcess,
  TurnEnd,
} from "../../harness/adapterKit";
import { writeHarness } from "../../harness/client";
import { errorMessage, NativeForkError } from "../../harness/errors";
import type { Attachment, EventSink, HarnessAdapter, HarnessEvent, TurnRequest } from "../../harness/types";
import { invoke } from "../../bridge/core";
import { findModel, registerModelCatalog } from "../../harness/modelRegistry";
import { parseCommandCodeCatalog } from "./cmdcCatalog";
import { obj, str, num, type Obj } from "../../harness/pick";
import { withSessionHelper } from "../textRuns";

export const CMDC_TURN_TIMEOUT_MS = 30 * 60_000;
const SIGN_IN_HINT = "Sign in with `cmdc login` in a terminal, then try again.";
const KEEP_WORKING =
  "(Keep working until the task is done. Don't end your turn by announcing a next step; do the step, and stop only when the task is finished or you need my answer.)";
const SAFE = /^[A-Za-z0-9._:/@+-]+$/;

export function checkSafe(what: "model" | "effort" | "session id", value: string): void {
  if (!SAFE.test(value)) throw new Error(`Command Code ${what} "${value}" has unsupported characters.`);
}

export interface CmdcRunOptions {
  model?: string;
  effort?: string;
  resume?: string;
  fork?: boolean;
  runtimeMode: string;
  plan: boolean;
  ephemeral: boolean;
}

export function cmdcArguments(o: CmdcRunOptions): string[] {
  const args = ["-p", "--output-format", "json", "--skip-onboarding", "--trust", "--no-auto-update"];
  if (o.model) {
    checkSafe("model", o.model);
    args.push("--model", o.model);
  }
  if (o.effort) {
    checkSafe("effort", o.effort);
    args.push("--effort", o.effort);
  }
  if (o.resume) {
    checkSafe("session id", o.resume);
    args.push("--resume", o.resume);
    if (o.fork) args.push("--fork-session");
  }
  if (o.ephemeral) args.push("--no-session");
  if (o.plan) args.push("--permission-mode", "plan");
  else if (o.runtimeMode !== "supervised") args.push("--yolo");
  return args;
}

function attachmentLine(a: Attachment): string {
  if (a.kind === "image" && !a.data && a.text === undefined && a.path) return `Attached image (open it with read_file to see it): ${JSON.stringify(a.path)}`;
  return composePrompt("", [a]);
}

export function cmdcPrompt(turn: TurnRequest): string {
  const parts = [turn.text, ...(turn.attachments ?? []).map(attachmentLine)].filter((p) => p && p.trim());
  let text = parts.join("\n\n");
  if (turn.intent !== "plan" && !turn.ephemeral) text += `\n\n${KEEP_WORKING}`;
  return text;
}

const TOOL_LABELS: Record<string, string> = {
  read_file: "Read", write_file: "Write", edit_file: "Edit", shell_command: "Run", powershell: "Run", bash: "Run", grep: "Search",
  glob: "Find files", web_fetch: "Fetch", web_search: "Web search", todo_write: "Update tasks", agent: "Agent",
};
const TOOL_KINDS: Record<string, string> = {
  read_file: "read", list_directory: "read", list_dir: "read", write_file: "edit", edit_file: "edit", multi_edit: "edit",
  shell_command: "execute", powershell: "execute", bash: "execute", monitor_command: "execute", kill_shell: "execute",
  grep: "search", glob: "search", web_search: "search", web_fetch: "fetch", todo_write: "think",
};

function lines(t: string, max: number): string[] {
  return t.replace(/\r\n/g, "\n").split("\n").slice(0, max);
}

export function cmdcTool(name: string, input: Obj): { title: string; kind: string; preview?: Obj } {
  const subject = [input.path, input.file_path, input.command, input.pattern, input.query, input.url, input.description].map(str).find((x) => x.trim()) ?? "";
  let first = subject.split("\n")[0];
  if (first.length > 120) first = first.slice(0, 117) + "…";
  const title = [TOOL_LABELS[name] ?? name, first].filter(Boolean).join(" ");
  const kind = TOOL_KINDS[name] ?? "other";
  const path = str(input.path) || str(input.file_path);
  let preview: Obj | undefined;
  if (name === "read_file") preview = { kind: "read", path };
  else if (name === "write_file") preview = { kind: "write", path, lines: lines(str(input.content), 200).map((text, i) => ({ number: i + 1, kind: "add", text })) };
  else if (name === "edit_file") {
    const oldText = input.old_string ?? input.oldText;
    const newText = input.new_string ?? input.newText;
    const removed = typeof oldText === "string" ? lines(oldText, 400).map((text) => ({ kind: "del", text })) : [];
    const added = typeof newText === "string" ? lines(newText, 400).map((text) => ({ kind: "add", text })) : [];
    preview = removed.length || added.length ? { kind: "write", path, lines: [...removed, ...added].slice(0, 400) } : { kind: "write", path };
  } else if (kind === "execute") preview = { kind: "shell", title: str(input.command) };
  else if (kind === "search") preview = { kind: "search", query: str(input.pattern) || str(input.query), path };
  return { title, kind, preview };
}

function cutDetail(t: string): string {
  return t.length > 20_000 ? t.slice(0, 20_000) + "\n…" : t;
}

const EXIT_TEXTS: Record<number, string> = {
  3: `Command Code is not signed in. ${SIGN_IN_HINT}`,
  5: "Command Code is rate limited right now. Wait a moment, then try again.",
  6: "Command Code could not reach its servers. Check your connection, then try again.",
  7: "Command Code's servers returned an error. Try again in a moment.",
  8: "Command Code stopped after reaching its turn limit for one message. Send a follow-up to continue.",
  10: "Your Command Code plan is out of credits for this model. Pick another model or top up, then try again.",
};

export function cmdcExitError(code: number | null, text: string): string {
  const c = code === 0 ? null : code;
  if (c !== null && EXIT_TEXTS[c]) return EXIT_TEXTS[c];
  if (text && /sign[- ]?in|log ?in|not logged|token|api key|credential/i.test(text)) return `${text}\n\n${SIGN_IN_HINT}`;
  if (text) return `Command Code stopped: ${text}`;
  return `Command Code exited before finishing (code ${c}).`;
}

interface Run {
  proc?: ToolProcess;
  end: TurnEnd;
  sink: EventSink;
  streamed: boolean;
  reasoningClosed: boolean;
  tools: Set<string>;
  blocked: boolean;
  runError?: string;
  stderr: string[];
  result?: Obj;
  sessionId?: string;
}

export class CommandCodeAdapter extends PerTurnAdapter implements HarnessAdapter {
  readonly id = "command-code";
  readonly live = true;
  private running = new Map<string, Run>();

  bindSession(session: string, providerSessionId: string, cwd: string): void {
    this.bindings.bind(session, providerSessionId, cwd);
  }

  boundId(session: string): string | undefined {
    return this.bindings.get(session)?.id;
  }

  async steerTurn(): Promise<void> {
    throw new Error("Command Code does not support steering an in-flight turn");
  }

  async refreshCatalog(): Promise<void> {
    const text = await invoke("command_code_model_catalog");
    const models = parseCommandCodeCatalog(typeof text === "string" ? text : JSON.stringify(text));
    registerModelCatalog("command-code", models, "command-code:default");
  }

  respondApproval(): void {}

  async sendTurn(turn: TurnRequest): Promise<void> {
    if (turn.fork?.forkPoint) throw new NativeForkError("Command Code can copy a whole conversation, not part of one; the original chat was not changed.");
    if (turn.nativeResume) this.bindings.bind(turn.sessionId, turn.nativeResume.providerSessionId, turn.cwd);
    const model = (turn.model ?? "").replace(/^command-code:/, "");
    if (model && model !== "default") checkSafe("model", model);
    const generation = this.gen(turn.sessionId);
    return this.queue.run(turn.sessionId, async () => {
      if (this.gen(turn.sessionId) !== generation) return;
      let resume = turn.fork?.sourceProviderSessionId;
      if (!resume) {
        const b = this.bindings.get(turn.sessionId);
        if (b && !sameFolder(b.cwd, turn.cwd)) {
          this.bindings.delete(turn.sessionId);
          turn.onEvent({ type: "status", text: "This chat moved to another folder, so Command Code starts a new conversation here." });
        } else resume = b?.id;
      }
      const known = findModel(turn.model ?? "");
      if (known?.locked) throw new Error(`${known.name} isn't available on your Command Code plan (${known.locked.reason}). Pick another model.`);
      const effortSetting = known?.settings?.find((s) => s.id === "effort" || s.id === "reasoning");
      const effort = turn.modelSettings?.effort ?? turn.modelSettings?.reasoning;
      const options: CmdcRunOptions = {
        model: model && model !== "default" ? model : undefined,
        effort: effort && effortSetting?.options.some((o) => o.value === effort) ? effort : undefined,
        resume,
        fork: !!turn.fork,
        runtimeMode: String(turn.runtimeMode ?? "supervised"),
        plan: turn.intent === "plan",
        ephemeral: !!turn.ephemeral,
      };
      try {
        await this.run(turn, options, generation);
      } catch (error) {
        if (resume && !turn.fork && /no (session|conversation) (was )?found|session not found|no session to resume|could not find session/i.test(errorMessage(error))) {
          this.bindings.delete(turn.sessionId);
          turn.onEvent({ type: "status", text: "Command Code had not saved this conversation yet, so it starts fresh. It won't remember earlier messages in this chat." });
          await this.run(turn, { ...options, resume: undefined }, generation);
          return;
        }
        throw error;
      }
    });
  }

  private async run(turn: TurnRequest, options: CmdcRunOptions, generation: number): Promise<void> {
    const session = turn.sessionId;
    const args = cmdcArguments(options);
    const run: Run = { end: new TurnEnd(), sink: turn.onEvent, streamed: false, reasoningClosed: false, tools: new Set(), blocked: false, stderr: [] };
    this.running.set(session, run);
    const stale = () => this.gen(session) !== generation;
    run.proc = await startToolProcess({
      sessionId: session,
      provider: "command-code",
      args,
      cwd: turn.cwd,
      onLine: (line) => !stale() && this.onLine(turn, run, line),
      onStderr: (line) => {
        run.stderr.push(line.replace(/^error:\s*/i, ""));
        if (run.stderr.length > 20) run.stderr.shift();
      },
      onExit: (code) => !stale() && this.onExit(turn, run, code, options),
    });
    turn.onEvent({ type: "session.started" });
    await writeHarness(session, cmdcPrompt(turn), true);
    turn.onAccepted?.();
    const timer = setTimeout(() => {
      run.end.fail(new Error("Command Code turn timed out."));
      void stopToolProcess(run.proc);
    }, CMDC_TURN_TIMEOUT_MS);
    try {
      await run.end.wait();
    } finally {
      clearTimeout(timer);
      if (this.running.get(session) === run) this.running.delete(session);
      await stopToolProcess(run.proc);
    }
  }

  private closeReasoning(run: Run): void {
    if (run.reasoningClosed) return;
    run.reasoningClosed = true;
    run.sink({ type: "reasoning.completed" });
  }

  private bind(turn: TurnRequest, run: Run, id: string): void {
    if (!id || turn.ephemeral) return;
    if (this.bindings.get(turn.sessionId)?.id !== id) {
      this.bindings.bind(turn.sessionId, id, turn.cwd);
      run.sink({ type: "session.providerBound", providerSessionId: id });
    }
  }

  private onLine(turn: TurnRequest, run: Run, raw: string): void {
    let m: Obj | undefined;
    try {
      m = obj(JSON.parse(raw));
    } catch {
      m = undefined;
    }
    if (!m) return;
    if (m.type === "result") {
      run.result = m;
      return;
    }
    const e = obj(m.event);
    if (m.type !== "event" || !e) return;
    const type = str(e.type);
    switch (type) {
      case "run_start":
        this.bind(turn, run, str(e.sessionId));
        return;
      case "text_delta":
        this.closeReasoning(run);
        run.streamed = true;
        run.sink({ type: "message.delta", text: str(e.delta) });
        return;
      case "thinking_delta":
        run.sink({ type: "reasoning.delta", text: str(e.delta) });
        return;
      case "thinking_end":
        this.closeReasoning(run);
        return;
      case "tool_queued":
      case "tool_running": {
        this.closeReasoning(run);
        const id = str(e.toolCallId);
        const status = type === "tool_queued" ? "pending" : "in_progress";
        if (!run.tools.has(id)) {
          run.tools.add(id);
          const f = cmdcTool(str(e.toolName), obj(e.input) ?? {});
          run.sink({ type: "tool.started", callId: id, title: f.title, kind: f.kind, status, ...(f.preview ? { preview: f.preview } : {}) });
        } else if (type === "tool_running") run.sink({ type: "tool.updated", callId: id, status });
        return;
      }
      case "tool_completed": {
        const result = e.result;
        const text = typeof result === "string" ? result : Array.isArray(result) ? result.map((r) => str(obj(r)?.text) || str(r)).join("\n") : "";
        run.sink({ type: "tool.updated", callId: str(e.toolCallId), status: "completed", detail: cutDetail(text) });
        return;
      }
      case "tool_errored":
      case "tool_denied":
      case "tool_hook_blocked": {
        const text = str(e.error) || str(e.reason) || str(e.hookOutput) || (type === "tool_denied" ? "Not allowed" : "Failed");
        if (type === "tool_denied" || /required permission|permission required|use --yolo|permission denied|not allowed in plan/i.test(text)) run.blocked = true;
        run.sink({ type: "tool.updated", callId: str(e.toolCallId), status: "failed", detail: cutDetail(text) });
        return;
      }
      case "model_request_end": {
        const u = obj(e.usage) ?? {};
        if (num(u.inputTokens) > 0) run.sink({ type: "context", used: num(u.inputTokens) + num(u.outputTokens) });
        return;
      }
      case "compaction_start":
        run.sink({ type: "status", text: "Command Code is compacting the conversation.", key: "command-code-compaction" });
        return;
      case "run_error":
        run.runError = typeof e.error === "string" ? e.error : str(obj(e.error)?.message);
        return;
    }
  }

  private onExit(turn: TurnRequest, run: Run, code: number | null, options: CmdcRunOptions): void {
    const r = run.result;
    const usage = obj(r?.usage);
    const usageEvent = (): HarnessEvent | undefined => {
      if (!usage) return undefined;
      const input = num(usage.inputTokens);
      const output = num(usage.outputTokens);
      return { type: "usage", turn: { total: input + output, input, output, cachedInput: num(usage.cacheReadTokens), cacheWrite: num(usage.cacheWriteTokens) } };
    };
    if (r && r.subtype === "success") {
      this.bind(turn, run, str(r.sessionId));
      if (!run.streamed && str(r.finalText)) run.sink({ type: "message.delta", text: str(r.finalText) });
      run.sink({ type: "message.completed" });
      const u = usageEvent();
      if (u) run.sink(u);
      if (r.stopReason === "max_tokens") run.sink({ type: "status", text: "Command Code stopped: the reply hit the model's length limit." });
      if (run.blocked && options.runtimeMode === "supervised" && !options.plan) {
        run.sink({ type: "status", text: "Command Code is in Read only mode, so it can't edit files or run commands. Switch the chat to Full access to allow that.", key: "command-code-access" });
      }
      run.end.done();
      return;
    }
    const err = r?.error;
    const text = (typeof err === "string" ? err : str(obj(err)?.message)) || run.runError || run.stderr.filter((l) => l.trim()).slice(-3).join("\n");
    if (run.streamed) run.sink({ type: "message.completed" });
    const u = usageEvent();
    if (u) run.sink(u);
    const noSession = /no (session|conversation) (was )?found|session not found|no session to resume|could not find session/i.test(text);
    run.end.fail(new Error(noSession ? text : cmdcExitError(code, text)));
  }

  async cancelTurn(session: string): Promise<void> {
    this.generation.set(session, this.gen(session) + 1);
    const run = this.running.get(session);
    if (!run) return;
    this.running.delete(session);
    run.end.done();
    await stopToolProcess(run.proc);
  }
}

export const commandCodeAdapter = withSessionHelper(new CommandCodeAdapter(), { label: "Command Code", folderCommand: "command_code_helper_directory", sessionPrefix: "command-code-helper", intent: "plan" });
