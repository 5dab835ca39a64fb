// Pi's and omp's one-shot text runs: an isolated RPC child (no tools, skills,
// context files or extensions, no saved session) per harness, one prompt
// whose text deltas are the answer, stopped after every request.
import { startToolProcess, stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { errorMessage } from "../../harness/errors";
import { obj, str } from "../../harness/pick";
import type { EventSink } from "../../harness/types";
import { modelsFor } from "../../harness/modelRegistry";
import { OneInstanceGenerator, TextAnswer, type TextRunRequest } from "../textRuns";
import { PiRpc, type PiDescriptor } from "./piRpc";

const PROMPT_TIMEOUT_MS = 45_000;
const SMALL = /haiku|mini|flash|nano|lite|luna/i;
const THINKING = new Set(["off", "minimal", "low", "medium", "high", "xhigh", "max"]);

/** "provider/model" of a text run: the given one, else a small catalogue model, else the first with a provider. */
export function piTextModel(harness: string, given: string | undefined): string | undefined {
  const native = given?.replace(new RegExp(`^${harness}:`), "");
  if (native?.includes("/")) return native;
  const listed = modelsFor(harness).map((m) => ({ m, native: m.nativeId ?? m.id.replace(new RegExp(`^${harness}:`), "") })).filter((x) => x.native.includes("/"));
  return (listed.find((x) => SMALL.test(x.m.id) || SMALL.test(x.m.name) || SMALL.test(x.native)) ?? listed[0])?.native;
}

interface Instance {
  proc?: ToolProcess;
  rpc: PiRpc;
  cwd: string;
  model?: string;
  key: string;
  exited: boolean;
  answer?: TextAnswer;
  sink?: EventSink;
}

export class PiTextGenerator extends OneInstanceGenerator<Instance> {
  private readonly session: string;

  constructor(private tool: PiDescriptor) {
    super();
    this.session = `orvex-${tool.id}-text`;
  }

  protected async close(live: Instance): Promise<void> {
    live.answer?.fail(new Error(`${this.tool.label} text generator stopped`));
    live.rpc.close();
    await stopToolProcess(live.proc);
  }

  private keyOf(r: TextRunRequest): string {
    return JSON.stringify({ thinking: r.modelSettings?.thinking ?? null, fast: r.modelSettings?.fast ?? null });
  }

  protected async ensure(r: TextRunRequest): Promise<Instance> {
    const model = piTextModel(this.tool.id, r.model);
    const key = this.keyOf(r);
    const old = this.live;
    if (old && !old.exited && old.cwd === r.cwd && old.model === model && old.key === key) return old;
    await this.stop();
    let live!: Instance;
    const rpc = new PiRpc(this.session, this.tool.label, (e) => this.onEvent(live, e));
    live = { rpc, cwd: r.cwd, model, key, exited: false };
    this.live = live;
    live.proc = await startToolProcess({
      sessionId: this.session,
      provider: this.tool.id,
      args: ["--mode", "rpc", "--no-session", "--no-extensions", ...this.tool.isolationFlags, ...(model ? ["--model", model] : [])],
      cwd: r.cwd,
      onLine: (line) => rpc.pushLine(line),
      onExit: () => {
        live.exited = true;
        rpc.close();
        live.answer?.fail(new Error(`${this.tool.label} text generator exited`));
      },
    });
    await rpc.send("get_state", {}, { timeoutMs: 15_000 });
    return live;
  }

  protected async answer(r: TextRunRequest): Promise<string> {
    const live = await this.ensure(r);
    const timeoutMs = r.timeoutMs ?? PROMPT_TIMEOUT_MS;
    await live.rpc.send("new_session").catch(() => undefined);
    const thinking = r.modelSettings?.thinking;
    await live.rpc.send("set_thinking_level", { level: thinking && THINKING.has(thinking) ? thinking : "off" }).catch(() => undefined);
    const fast = r.modelSettings?.fast;
    if (this.tool.id === "omp" && (fast === "true" || fast === "false")) await live.rpc.send("set_fast_mode", { enabled: fast === "true" }).catch(() => undefined);
    const answer = new TextAnswer({
      timeoutMs,
      timeoutMessage: `${this.tool.label} text generation timed out`,
      signal: r.signal,
      onAbort: () => void live.rpc.send("abort").catch(() => undefined),
    });
    live.answer = answer;
    live.sink = r.onEvent;
    live.rpc.send("prompt", { message: r.prompt }, { timeoutMs }).catch((error) => answer.fail(error));
    try {
      const text = (await answer.promise).trim() || str((await live.rpc.send("get_last_assistant_text").catch(() => ({}) as Record<string, unknown>)).text).trim();
      if (!text) throw new Error(`${this.tool.label} returned empty output.`);
      return text;
    } catch (error) {
      if (!live.exited) await live.rpc.send("abort", {}, { timeoutMs: 2_000 }).catch(() => undefined);
      throw error;
    }
  }

  private onEvent(live: Instance, e: Record<string, unknown>): void {
    const answer = live?.answer;
    if (!answer?.open) return;
    const emit = (type: string, text: string) => {
      try {
        live.sink?.({ type, text });
      } catch (error) {
        console.warn(`[orvex] ${this.tool.id} text event`, errorMessage(error));
      }
    };
    if (e.type === "message_update") {
      const a = obj(e.assistantMessageEvent) ?? {};
      if (a.type === "text_delta") {
        answer.output += str(a.delta);
        emit("message.delta", str(a.delta));
      } else if (a.type === "thinking_delta") emit("reasoning.delta", str(a.delta));
      return;
    }
    const retried = e.willRetry === true || (this.tool.id === "omp" && e.isTerminal === false);
    if ((e.type === "agent_end" && !retried) || e.type === "agent_settled") answer.done(answer.output);
  }
}
