// OpenCode's one-shot text runs: a private server (the tool's own "serve" for
// v1, its background service for v2), one session that may use no tool, one
// prompt, its answer read back once the session is idle, then the session is
// deleted and the server stopped.
import { HIDDEN_AGENTS } from "./openCodeCatalog";
import { stopToolProcess, type ToolProcess } from "../../harness/adapterKit";
import { resolveHarness, windowHelperSession } from "../../harness/client";
import { errorMessage, HelperToolAttemptError } from "../../harness/errors";
import { obj, str, type Obj } from "../../harness/pick";
import type { EventSink } from "../../harness/types";
import { modelsFor } from "../../harness/modelRegistry";
import { TextAnswer, OneInstanceGenerator, type TextRunRequest } from "../textRuns";
import { OpenCodeClient, openCodeBackgroundService, openCodePromptParts, openCodeVersion, parseModelRef, type ModelRef } from "./openCodeClient";
import { startOpenCodeServer } from "./openCodeServer";

export const OPENCODE_TEXT_SESSION = windowHelperSession("orvex-opencode-text");
const PROMPT_TIMEOUT_MS = 45_000;
const DENY_ALL = [{ permission: "*", pattern: "*", action: "deny" }];

/** "provider/model" of a text run: the given one ("opencode:" prefix dropped, a bare name under "opencode"), else the catalogue's first. */
export function openCodeTextModel(given: string | undefined): ModelRef {
  const pick = (id: string): ModelRef | undefined => {
    const native = id.startsWith("opencode:") ? id.slice("opencode:".length) : id;
    if (!native.trim()) return undefined;
    return parseModelRef(native) ?? { providerID: "opencode", modelID: native };
  };
  return (given && pick(given)) || (modelsFor("opencode")[0] && pick(modelsFor("opencode")[0].id)) || { providerID: "opencode", modelID: "glm-5" };
}

interface Instance {
  proc?: ToolProcess;
  client: OpenCodeClient;
  cwd: string;
  key: string;
  sessionId: string;
  stopped: boolean;
  helperOnly: boolean;
  answer?: TextAnswer;
  sink?: EventSink;
  roles: Map<string, string>;
  emitted: Map<string, string>;
  early: Map<string, string>;
  finished: Set<string>;
}

export class OpenCodeTextGenerator extends OneInstanceGenerator<Instance> {
  protected async close(live: Instance): Promise<void> {
    if (live.stopped) return;
    live.stopped = true;
    live.answer?.fail(new Error("OpenCode text generator stopped"));
    await live.client.abortSession(live.sessionId).catch(() => undefined);
    await live.client.deleteSession(live.sessionId).catch(() => undefined);
    await live.client.closeEvents(OPENCODE_TEXT_SESSION).catch(() => undefined);
    await stopToolProcess(live.proc);
  }

  protected async ensure(r: TextRunRequest): Promise<Instance> {
    const s = r.modelSettings ?? {};
    const key = JSON.stringify({ agent: s.agent ?? null, variant: s.variant ?? null });
    const old = this.live;
    if (old && !old.stopped && old.cwd === r.cwd && old.key === key) return old;
    await this.stop();
    const command = await resolveHarness("opencode");
    const generation = await openCodeVersion(command, r.cwd);
    let proc: ToolProcess | undefined;
    let client: OpenCodeClient;
    if (generation === "v1") {
      const server = await startOpenCodeServer({
        sessionId: OPENCODE_TEXT_SESSION,
        command,
        cwd: r.cwd,
        generation,
        onExit: () => this.exited(),
        timeoutMessage: "Timed out waiting for OpenCode text server",
      });
      proc = server.proc;
      client = new OpenCodeClient(server.url, r.cwd, generation, server.password);
    } else {
      const service = await openCodeBackgroundService(command, r.cwd);
      client = new OpenCodeClient(service.url, r.cwd, generation, service.password);
    }
    try {
      const session = await client.createSession({ title: "Orvex text", permission: DENY_ALL });
      const live: Instance = {
        proc, client, cwd: r.cwd, key, sessionId: session.id, stopped: false, helperOnly: !!r.helperOnly,
        roles: new Map(), emitted: new Map(), early: new Map(), finished: new Set(),
      };
      this.live = live;
      await client.subscribeEvents(OPENCODE_TEXT_SESSION, (type, p) => this.route(live, type, p), (error) => {
        if (error) live.answer?.fail(new Error(error));
      });
      return live;
    } catch (error) {
      await stopToolProcess(proc);
      throw error;
    }
  }

  private exited(): void {
    this.live?.answer?.fail(new Error("OpenCode text generator exited"));
  }

  protected async answer(r: TextRunRequest): Promise<string> {
    const live = await this.ensure(r);
    const s = r.modelSettings ?? {};
    const answer = new TextAnswer({
      timeoutMs: r.timeoutMs ?? PROMPT_TIMEOUT_MS,
      timeoutMessage: "OpenCode text generation timed out",
      signal: r.signal,
      onAbort: () => void live.client.abortSession(live.sessionId).catch(() => undefined),
    });
    live.answer = answer;
    live.sink = r.onEvent;
    live.helperOnly = !!r.helperOnly;
    const agent = r.intent === "plan" ? "plan" : r.intent === "build" ? "build" : s.agent || "build";
    const parts = openCodePromptParts(r.prompt, r.attachments);
    live.client.promptAsync({ sessionID: live.sessionId, model: openCodeTextModel(r.model), agent, variant: s.variant, parts }).catch((error) => answer.fail(error));
    return answer.promise;
  }

  private emit(live: Instance, type: "message.delta" | "reasoning.delta", text: string): void {
    if (!text) return;
    try {
      live.sink?.({ type, text });
    } catch (error) {
      console.warn("[orvex] opencode text event", errorMessage(error));
    }
  }

  private toolAttempt(live: Instance, tool: string): void {
    if (!live.helperOnly || !live.answer?.open) return;
    const answer = live.answer;
    void live.client.abortSession(live.sessionId).catch(() => undefined);
    answer.fail(new HelperToolAttemptError("opencode", tool || "tool"));
  }

  private route(live: Instance, type: string, p: Obj): void {
    if (this.live !== live || !live.answer?.open) return;
    const sessionOf = str(p.sessionID) || str(obj(p.info)?.sessionID) || str(obj(p.part)?.sessionID);
    if (sessionOf && sessionOf !== live.sessionId) return;
    switch (type) {
      case "message.updated": {
        const info = obj(p.info) ?? {};
        const id = str(info.id);
        const role = HIDDEN_AGENTS.has(str(info.agent)) ? "hidden" : str(info.role);
        if (!id) return;
        live.roles.set(id, role);
        const held = live.early.get(id);
        live.early.delete(id);
        if (held && role === "assistant") this.emit(live, "message.delta", held);
        return;
      }
      case "message.part.updated": {
        const part = obj(p.part) ?? {};
        if (part.type === "tool") this.toolAttempt(live, str(part.tool));
        if (part.type !== "text" && part.type !== "reasoning") return;
        if (live.roles.get(str(part.messageID)) !== "assistant") return;
        const id = str(part.id);
        if (live.finished.has(id)) return;
        const before = live.emitted.get(id) ?? "";
        const now = str(part.text);
        if (now.startsWith(before) && now.length > before.length) {
          live.emitted.set(id, now);
          this.emit(live, part.type === "text" ? "message.delta" : "reasoning.delta", now.slice(before.length));
        }
        if (obj(part.time)?.end) live.finished.add(id);
        return;
      }
      case "message.part.delta": {
        const id = str(p.partID);
        const role = live.roles.get(str(p.messageID));
        if (role === undefined) {
          live.early.set(str(p.messageID), (live.early.get(str(p.messageID)) ?? "") + str(p.delta));
          return;
        }
        if (role !== "assistant" || live.finished.has(id)) return;
        live.emitted.set(id, (live.emitted.get(id) ?? "") + str(p.delta));
        this.emit(live, str(p.field) === "reasoning" ? "reasoning.delta" : "message.delta", str(p.delta));
        return;
      }
      case "session.error": {
        const e = obj(p.error);
        live.answer.fail(new Error(str(obj(e?.data)?.message) || str(e?.message) || "OpenCode text generation failed"));
        return;
      }
      case "session.idle":
        void this.collect(live);
        return;
      case "session.status":
        if (str(obj(p.status)?.type) === "idle") void this.collect(live);
        return;
    }
  }

  // The answer: the last visible assistant message's text parts, joined.
  private async collect(live: Instance): Promise<void> {
    const answer = live.answer;
    if (!answer?.open) return;
    let messages: { info: Obj; parts: Obj[] }[];
    try {
      messages = await live.client.getMessages(live.sessionId);
    } catch (error) {
      answer.fail(error);
      return;
    }
    const last = messages.filter((m) => str(m.info.role) === "assistant" && !HIDDEN_AGENTS.has(str(m.info.agent))).at(-1);
    if (!last) return;
    const error = obj(last.info.error);
    if (error) {
      answer.fail(new Error(str(obj(error.data)?.message) || str(error.message) || "OpenCode text generation failed"));
      return;
    }
    const tool = last.parts.find((part) => part.type === "tool");
    if (tool) this.toolAttempt(live, str(tool.tool));
    const text = last.parts.filter((part) => part.type === "text").map((part) => str(part.text)).join("").trim();
    if (!text) answer.fail(new Error("OpenCode returned empty output."));
    else answer.done(text);
  }
}

export const openCodeTextGenerator = new OpenCodeTextGenerator();
