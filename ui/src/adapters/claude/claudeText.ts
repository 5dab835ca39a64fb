// Claude Code's one-shot text runs: an isolated stream-json child (no hooks,
// no MCP servers, no session saved), one prompt, the answer text, then the
// child stops. Helper-only runs start it without tools, and any tool the model
// still reaches for ends the run.
import { startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { windowHelperSession, writeHarness } from "../../harness/client";
import { errorMessage, HelperToolAttemptError } from "../../harness/errors";
import { obj, str, type Obj } from "../../harness/pick";
import type { EventSink } from "../../harness/types";
import { TextAnswer, OneInstanceGenerator, textRunModel, type TextRunRequest } from "../textRuns";
import {
  claudeCliArguments,
  claudeCliEffort,
  claudeModelName,
  claudeToolFields,
  claudeUserMessage,
  controlRequest,
  isAuthRetry,
  controlSuccess,
  denyAnswer,
  parseControlRequest,
  parseControlResponse,
} from "./claudeStream";
import { sleep } from "../../lib/sleep";

export const CLAUDE_TEXT_SESSION = windowHelperSession("orvex-claude-text");
const DEFAULT_MODEL = "claude-haiku-4-5";
const INIT_WAIT_MS = 8_000;
const PROMPT_TIMEOUT_MS = 45_000;

interface Instance {
  proc?: ToolProcess;
  cwd: string;
  model: string;
  account: string;
  key: string;
  helperOnly: boolean;
  initialized: Promise<void>;
  markInitialized: () => void;
  exited: boolean;
  answer?: TextAnswer;
  sink?: EventSink;
  streamed: boolean;
}

let controlCounter = 0;

function configOf(r: TextRunRequest, model: string) {
  const s = r.modelSettings ?? {};
  const effort = s.effort ?? s.reasoningEffort;
  const settings: Obj = {};
  if (s.thinking === "true") settings.alwaysThinkingEnabled = true;
  if (s.fast === "true") settings.fastMode = true;
  if (effort === "ultracode") settings.ultracode = true;
  const plan = r.intent === "plan";
  const key = JSON.stringify({ effort: effort ?? null, context: s.context ?? null, thinking: s.thinking === "true", fast: s.fast === "true", readOnly: plan, helperOnly: !!r.helperOnly });
  const args = claudeCliArguments({
    isolated: true,
    noTools: !!r.helperOnly,
    settings,
    model: claudeModelName(model, s.context),
    effort: claudeCliEffort(effort, model),
    permissionMode: plan ? "plan" : undefined,
    maxTurns: plan ? 1 : undefined,
  });
  return { key, args };
}

export class ClaudeTextGenerator extends OneInstanceGenerator<Instance> {
  protected async close(live: Instance): Promise<void> {
    live.answer?.fail(new Error("Claude text generator stopped"));
    await stopToolProcess(live.proc);
  }

  protected async ensure(r: TextRunRequest): Promise<Instance> {
    const model = textRunModel("claude", r.model, "haiku", DEFAULT_MODEL, "The selected Claude model is unavailable.");
    const account = r.providerAccountId || "default";
    const { key, args } = configOf(r, model);
    const old = this.live;
    if (old && !old.exited && old.cwd === r.cwd && old.model === model && old.account === account && old.key === key) return old;
    await this.stop();
    let markInitialized!: () => void;
    const initialized = new Promise<void>((resolve) => (markInitialized = resolve));
    const live: Instance = {
      cwd: r.cwd, model, account, key, helperOnly: !!r.helperOnly, initialized, markInitialized, exited: false, streamed: false,
    };
    this.live = live;
    live.proc = await startToolProcess({
      sessionId: CLAUDE_TEXT_SESSION,
      provider: "claude",
      args,
      cwd: r.cwd,
      account: { provider: "claude", id: account },
      onLine: (raw) => this.onLine(live, raw),
      onExit: () => {
        live.exited = true;
        live.markInitialized();
        live.answer?.fail(new Error("Claude text generator exited"));
      },
    });
    // The tool answers its initialize request once it is ready; after the
    // wait the prompt goes out anyway.
    const requestId = `orvex_text_${++controlCounter}`;
    this.write(controlRequest(requestId, { subtype: "initialize" })).catch(() => undefined);
    await Promise.race([initialized, sleep(INIT_WAIT_MS)]);
    return live;
  }

  private write(message: Obj): Promise<unknown> {
    return writeHarness(CLAUDE_TEXT_SESSION, JSON.stringify(message));
  }

  protected async answer(r: TextRunRequest): Promise<string> {
    const live = await this.ensure(r);
    if (live.exited) throw new Error("Claude text generator exited");
    const answer = new TextAnswer({
      timeoutMs: r.timeoutMs ?? PROMPT_TIMEOUT_MS,
      timeoutMessage: "Claude text generation timed out",
      signal: r.signal,
      onAbort: () => void this.write(controlRequest(`orvex_text_${++controlCounter}`, { subtype: "interrupt" })).catch(() => undefined),
    });
    live.answer = answer;
    live.sink = r.onEvent;
    live.helperOnly = !!r.helperOnly;
    this.write(claudeUserMessage(r.prompt, r.attachments)).catch((error) => answer.fail(error));
    return answer.promise;
  }

  private toolAttempt(live: Instance, name: string): void {
    if (!live.helperOnly || !live.answer?.open) return;
    live.answer.fail(new HelperToolAttemptError("claude", name || "unknown"));
  }

  private emit(live: Instance, event: Parameters<EventSink>[0]): void {
    try {
      live.sink?.(event);
    } catch (error) {
      console.warn("[orvex] claude text event", errorMessage(error));
    }
  }

  private onLine(live: Instance, raw: string): void {
    if (this.live !== live) return;
    let m: Obj | undefined;
    try {
      m = obj(JSON.parse(raw));
    } catch {
      return;
    }
    if (!m) return;
    const control = parseControlRequest(m);
    if (control) {
      // Text runs never grant a tool.
      if (control.subtype === "can_use_tool") this.toolAttempt(live, control.toolName);
      const reply = control.subtype === "can_use_tool" ? denyAnswer() : {};
      void this.write(controlSuccess(control.requestId, reply)).catch(() => undefined);
      return;
    }
    if (parseControlResponse(m)) {
      live.markInitialized();
      return;
    }
    const answer = live.answer;
    if (m.type === "system") {
      if (m.subtype === "init") live.markInitialized();
      // A sign-in failure does not mend itself: the run ends (and its child
      // stops) at the first retry instead of after all of them.
      if (isAuthRetry(m) && answer?.open) answer.fail(new Error("Claude Code authentication failed (401)"));
      return;
    }
    if (!answer?.open || str(m.parent_tool_use_id)) return;
    if (m.type === "stream_event") {
      const ev = obj(m.event) ?? {};
      const block = obj(ev.content_block);
      if (ev.type === "content_block_start" && block?.type === "tool_use") {
        this.toolAttempt(live, str(block.name));
        const f = claudeToolFields(str(block.name), block.input);
        const agent = f.kind === "agent";
        this.emit(live, { type: "tool.started", callId: str(block.id), title: f.title, kind: f.kind, status: agent ? "in_progress" : "pending" });
        return;
      }
      if (ev.type !== "content_block_delta") return;
      const delta = obj(ev.delta) ?? {};
      if (delta.type === "text_delta") {
        live.streamed = true;
        answer.output += str(delta.text);
        this.emit(live, { type: "message.delta", text: str(delta.text) });
      } else if (delta.type === "thinking_delta") {
        this.emit(live, { type: "reasoning.delta", text: str(delta.thinking) });
      }
      return;
    }
    if (m.type === "assistant") {
      const content = (Array.isArray(obj(m.message)?.content) ? (obj(m.message)!.content as unknown[]) : []).map(obj).filter((c): c is Obj => !!c);
      for (const c of content) if (c.type === "tool_use") this.toolAttempt(live, str(c.name));
      // Without partial messages the whole message is the answer's text.
      if (!live.streamed) answer.output += content.filter((c) => c.type === "text").map((c) => str(c.text)).join("");
      return;
    }
    if (m.type === "result") {
      if (m.is_error === true || (str(m.subtype) && m.subtype !== "success")) {
        const errors = Array.isArray(m.errors) ? m.errors.map(String).join("; ") : "";
        answer.fail(new Error(errors || (m.is_error === true ? str(m.result) : "") || "Claude turn failed"));
        return;
      }
      const text = (answer.output.trim() || str(m.result).trim());
      if (!text) answer.fail(new Error("Claude returned empty output."));
      else answer.done(text);
    }
  }
}

export const claudeTextGenerator = new ClaudeTextGenerator();
