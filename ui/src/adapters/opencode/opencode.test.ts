import { resetHarnessClientForTests } from "../../harness/client";
import { flush, until, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { OpenCodeAdapter } from "./openCodeAdapter";
import { OpenCodeClient, OpenCodeV2Translator, openCodeGeneration } from "./openCodeClient";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

type Obj = Record<string, unknown>;
interface Req {
  method: string;
  url: URL;
  headers: Record<string, string>;
  body: unknown;
}

// A loopback OpenCode server behind the core's HTTP relay.
function server(routes: (r: Req) => { status: number; body?: unknown } | undefined) {
  const seen: Req[] = [];
  bridge.handle("harness_http", (args) => {
    const r: Req = { method: String(args.method), url: new URL(String(args.url)), headers: args.headers as Record<string, string>, body: args.body ? JSON.parse(String(args.body)) : undefined };
    seen.push(r);
    const out = routes(r) ?? { status: 404, body: { message: "not found" } };
    return { status: out.status, body: out.body === undefined ? "" : typeof out.body === "string" ? out.body : JSON.stringify(out.body) };
  });
  return seen;
}

// A v1 tool whose server makes sessions, given the free ports `port()` names.
function sessionServer(port: () => number) {
  bridge.handle("harness_exec", () => "1.14.20");
  bridge.handle("harness_free_port", port);
  bridge.handle("harness_sse_open", () => null);
  server((r) => (r.method === "POST" && r.url.pathname === "/session" ? { status: 200, body: { id: "s" } } : undefined));
}

const sse = (sessionId: string, type: string, properties: Obj) => bridge.emit("harness-sse", { sessionId, events: [JSON.stringify({ type, properties })] });

describe("OpenCode version gate", () => {
  it.each([
    ["opencode 1.14.19", "v1"],
    ["2.0.15", "v2"],
  ])("%s is %s", (text, gen) => expect(openCodeGeneration(text)).toBe(gen));

  it.each([
    ["1.14.18", "OpenCode v1.14.18 is too old. Upgrade to v1.14.19 or newer."],
    ["2.0.14", "OpenCode v2.0.14 is too old. Upgrade to v2.0.15 or newer."],
    ["3.0.0", "OpenCode v3.0.0 is not supported. Orvex supports OpenCode v1 and v2."],
    ["nothing", "Unable to determine OpenCode version. Orvex requires v1.14.19 or newer."],
  ])("%s is refused", (text, message) => expect(() => openCodeGeneration(text)).toThrow(message));
});

describe("OpenCode server adapter (v1)", () => {
  it("starts its server, reads the address, runs a turn from the event stream and answers a permission", async () => {
    const events: HarnessEvent[] = [];
    const t: TurnRequest = { sessionId: "oc-1", cwd: "/work/app", text: "hi", model: "opencode:anthropic/claude-sonnet-4-6", runtimeMode: "supervised", onEvent: (e) => events.push(e) };
    bridge.handle("harness_exec", () => "1.14.20\n");
    bridge.handle("harness_free_port", () => 41234);
    bridge.handle("harness_sse_open", () => null);
    const seen = server((r) => {
      const p = r.url.pathname;
      if (r.method === "POST" && p === "/session") return { status: 200, body: { id: "ses_1", directory: "/work/app" } };
      if (p === "/session/ses_1/prompt_async") {
        queueMicrotask(() => {
          sse("oc-1", "message.updated", { info: { id: "msg_u", sessionID: "ses_1", role: "user" } });
          sse("oc-1", "message.updated", { info: { id: "msg_a", sessionID: "ses_1", role: "assistant", tokens: { input: 100, output: 20, reasoning: 0, cache: { read: 300, write: 0 } } } });
          sse("oc-1", "message.part.updated", { part: { id: "prt_1", sessionID: "ses_1", messageID: "msg_a", type: "text", text: "Hel" } });
          sse("oc-1", "message.part.delta", { sessionID: "ses_1", messageID: "msg_a", partID: "prt_1", field: "text", delta: "lo" });
          sse("oc-1", "permission.asked", { id: "per_1", sessionID: "ses_1", permission: "bash", patterns: ["npm test"], tool: { callID: "call_1", messageID: "msg_a" } });
        });
        return { status: 204 };
      }
      if (p === "/permission/per_1/reply") {
        queueMicrotask(() => sse("oc-1", "session.idle", { sessionID: "ses_1" }));
        return { status: 200, body: true };
      }
      return undefined;
    });
    const adapter = new OpenCodeAdapter();
    const sending = adapter.sendTurn(t);
    await flush();
    const spawn = bridge.commands("harness_spawn")[0].args;
    expect(spawn.args).toEqual(["serve", "--hostname=127.0.0.1", "--port=41234"]);
    bridge.stdout("oc-1", "opencode server listening on http://127.0.0.1:41234");
    await until(() => events.some((e) => e.type === "approval.requested"));
    const asked = events.find((e) => e.type === "approval.requested")!;
    expect(asked).toMatchObject({ requestId: "per_1", title: "Run npm test", callId: "call_1" });
    adapter.respondApproval("oc-1", "per_1", "allow");
    await sending;
    const prompt = seen.find((r) => r.url.pathname.endsWith("prompt_async"))!;
    expect(prompt.url.searchParams.get("directory")).toBe("/work/app");
    expect(prompt.headers["x-opencode-directory"]).toBe(encodeURIComponent("/work/app"));
    expect(prompt.body).toMatchObject({ model: { providerID: "anthropic", modelID: "claude-sonnet-4-6" }, agent: "build", parts: [{ type: "text", text: "hi" }] });
    expect(seen.find((r) => r.url.pathname === "/permission/per_1/reply")!.body).toEqual({ reply: "once" });
    expect(events.find((e) => e.type === "turn.started")).toEqual({ type: "turn.started", providerTurnId: "msg_u" });
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hello");
    expect(events.find((e) => e.type === "turn.metrics")).toMatchObject({ inputTokens: 100, outputTokens: 20, cacheReadTokens: 300, cacheHitPercent: 75 });
    expect(events.slice(-2).map((e) => e.type)).toEqual(["message.completed", "reasoning.completed"]);

    const second = adapter.sendTurn({ ...t, onEvent: (e) => events.push(e) });
    await flush(10);
    bridge.emit("harness-sse-end", { sessionId: "oc-1" });
    await expect(second).rejects.toThrow("OpenCode event stream ended unexpectedly.");
  });

  it("starts again on a fresh port when its port was taken before it listened, and reports any other early exit at once", async () => {
    let port = 41000;
    sessionServer(() => ++port);
    bridge.handle("harness_kill", () => null);
    const adapter = new OpenCodeAdapter();
    // The name check comes after the server is up: reaching it means the server started.
    const sending = adapter.sendTurn({ sessionId: "oc-port", cwd: "/w", text: "x", model: "opencode:glm-5", onEvent: () => undefined });
    await flush();
    bridge.stderr("oc-port", "ServeError");
    bridge.exit("oc-port", 1);
    await until(() => bridge.commands("harness_spawn").length === 2);
    bridge.stdout("oc-port", "opencode server listening on http://127.0.0.1:41002");
    await expect(sending).rejects.toThrow("OpenCode models use provider/model ids.");
    expect(bridge.commands("harness_spawn").map((c) => (c.args.args as string[]).at(-1))).toEqual(["--port=41001", "--port=41002"]);
    await adapter.stopSession("oc-port");

    const failing = adapter.sendTurn({ sessionId: "oc-bad", cwd: "/w", text: "x", model: "opencode:glm-5", onEvent: () => undefined });
    await flush();
    bridge.stderr("oc-bad", "Error: Configuration is invalid");
    bridge.exit("oc-bad", 1);
    await expect(failing).rejects.toThrow("OpenCode server exited before startup completed (code: 1).");
    expect(bridge.commands("harness_spawn")).toHaveLength(3);
  });

  it("refuses a model that is not provider/model", async () => {
    sessionServer(() => 1);
    const adapter = new OpenCodeAdapter();
    const sending = adapter.sendTurn({ sessionId: "oc-2", cwd: "/w", text: "x", model: "opencode:glm-5", onEvent: () => undefined });
    await flush();
    bridge.stdout("oc-2", "opencode server listening on http://127.0.0.1:1");
    await expect(sending).rejects.toThrow("OpenCode models use provider/model ids. Wait for the catalog to load, then pick a model.");
    await adapter.stopSession("oc-2");
  });
});

describe("OpenCode v2 client", () => {
  it("prefixes /api, sends Basic auth, names 404 NotFoundError and deletes an unmoved fork", async () => {
    const seen = server((r) => {
      const p = r.url.pathname;
      if (p === "/api/session/ses_a/fork") return { status: 200, body: { data: { id: "ses_f" } } };
      if (p === "/api/session/ses_f/move") return { status: 200, body: { data: { id: "ses_f", location: { directory: "/other" } } } };
      if (r.method === "DELETE") return { status: 204 };
      if (p === "/api/session/gone") return { status: 404, body: { message: "Session not found" } };
      if (p === "/api/boom") return { status: 500 };
      return undefined;
    });
    const client = new OpenCodeClient("http://127.0.0.1:4096/", "/work/app", "v2", "s3cret");
    await expect(client.getSession("gone")).rejects.toMatchObject({ name: "NotFoundError", status: 404, message: "Session not found" });
    expect(seen[0].headers.Authorization).toBe(`Basic ${btoa("opencode:s3cret")}`);
    await expect(client.request("GET", "/boom")).rejects.toThrow("OpenCode HTTP 500");
    await expect(client.forkSession("ses_a", "/work/app")).rejects.toThrow("OpenCode did not move the forked session to /work/app");
    expect(seen.some((r) => r.method === "DELETE" && r.url.pathname === "/api/session/ses_f")).toBe(true);
    await expect(client.replyPermission("per_x", "once")).rejects.toThrow("OpenCode permission per_x has no owning session");
  });

  it("the first text delta of a part opens it with that text; the second is a delta", () => {
    const tr = new OpenCodeV2Translator();
    const first = tr.translate("session.text.delta", { sessionID: "s", messageID: "m", delta: "He" });
    const second = tr.translate("session.text.delta", { sessionID: "s", messageID: "m", delta: "llo" });
    expect(first).toEqual([{ type: "message.part.updated", properties: { part: { id: "m:text:0", sessionID: "s", messageID: "m", type: "text", text: "He" } } }]);
    expect(second[0]).toMatchObject({ type: "message.part.delta", properties: { partID: "m:text:0", delta: "llo" } });
  });
});

describe("OpenCode with output captured from the real server", () => {
  it("replays one turn through the relay: address, directory, deltas, metrics and idle ending the turn once", async () => {
    const { readFileSync } = await import("node:fs");
    const fx = JSON.parse(readFileSync("src/adapters/opencode/fixtures/opencode-turn.json", "utf8")) as {
      stdout: string[]; created: { status: number; body: string }; sessionId: string; directory: string; events: string[];
    };
    bridge.handle("harness_exec", () => "1.19.5\n");
    bridge.handle("harness_free_port", () => 4321);
    bridge.handle("harness_sse_open", () => null);
    const seen = server((r) => {
      if (r.method === "POST" && r.url.pathname === "/session") return { status: fx.created.status, body: fx.created.body };
      if (r.url.pathname === `/session/${fx.sessionId}/prompt_async`) {
        queueMicrotask(() => bridge.emit("harness-sse", { sessionId: "oc-real", events: fx.events }));
        return { status: 204 };
      }
      return undefined;
    });
    const events: HarnessEvent[] = [];
    const adapter = new OpenCodeAdapter();
    const sending = adapter.sendTurn({ sessionId: "oc-real", cwd: fx.directory, text: "Say hello.", model: "opencode:fixture/fixture-model", onEvent: (e) => events.push(e) });
    await flush();
    bridge.stdout("oc-real", ...fx.stdout);
    await sending;
    expect(seen[0].url.origin).toBe(/https?:\/\/[^\s]+/.exec(fx.stdout.find((l) => l.includes("listening"))!)![0]);
    expect(seen.every((r) => r.url.searchParams.get("directory") === fx.directory)).toBe(true);
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hello from the fake model.");
    expect(events.filter((e) => e.type === "turn.started")).toHaveLength(1);
    expect(events.some((e) => e.type === "turn.metrics")).toBe(true);
    expect(events.filter((e) => e.type === "message.completed")).toHaveLength(1);
    await adapter.stopSession("oc-real");
  });
});

describe("OpenCode subagents", () => {
  it("shows a child session's parts as steps of the task call that started it", async () => {
    bridge.handle("harness_exec", () => "1.19.5");
    bridge.handle("harness_free_port", () => 9);
    bridge.handle("harness_sse_open", () => null);
    const sse2 = (type: string, properties: Record<string, unknown>) => sse("oc-sub", type, properties);
    server((r) => {
      if (r.method === "POST" && r.url.pathname === "/session") return { status: 200, body: { id: "ses_p" } };
      if (r.url.pathname === "/session/ses_p/prompt_async") {
        queueMicrotask(() => {
          sse2("message.updated", { info: { id: "m_a", sessionID: "ses_p", role: "assistant" } });
          sse2("message.part.updated", { part: { id: "p1", sessionID: "ses_p", messageID: "m_a", type: "tool", callID: "call_task", tool: "task", state: { status: "running", input: { description: "Explore API" }, metadata: { sessionId: "ses_child" } } } });
          sse2("session.created", { info: { id: "ses_child", parentID: "ses_p" } });
          sse2("message.part.updated", { part: { id: "c1", sessionID: "ses_child", messageID: "m_c", type: "tool", callID: "call_read", tool: "read", state: { status: "completed", input: { filePath: "/w/api.ts" } } } });
          sse2("message.part.updated", { part: { id: "c2", sessionID: "ses_child", messageID: "m_c", type: "text", text: "Found the routes." } });
          sse2("session.idle", { sessionID: "ses_child" });
          sse2("session.idle", { sessionID: "ses_p" });
        });
        return { status: 204 };
      }
      return undefined;
    });
    const events: HarnessEvent[] = [];
    const adapter = new OpenCodeAdapter();
    const sending = adapter.sendTurn({ sessionId: "oc-sub", cwd: "/w", text: "go", model: "opencode:a/b", onEvent: (e) => events.push(e) });
    await flush();
    bridge.stdout("oc-sub", "opencode server listening on http://127.0.0.1:9");
    await sending;
    const steps = events.filter((e) => e.type === "agent.step");
    expect(steps).toEqual([
      expect.objectContaining({ callId: "call_task", stepId: "tool:call_read", kind: "tool", toolKind: "read", status: "completed" }),
      expect.objectContaining({ callId: "call_task", kind: "message", text: "Found the routes." }),
    ]);
    expect(events.filter((e) => e.type === "message.completed")).toHaveLength(1);
    await adapter.stopSession("oc-sub");
  });
});

describe("OpenCode resume", () => {
  async function resume(session: { directory: string }, messages: unknown[]) {
    bridge.handle("harness_exec", () => "1.19.5");
    bridge.handle("harness_free_port", () => 7);
    bridge.handle("harness_sse_open", () => null);
    const seen = server((r) => {
      const p = r.url.pathname;
      if (r.method === "GET" && p === "/session/ses_old") return { status: 200, body: { id: "ses_old", ...session } };
      if (r.method === "PATCH") return { status: 200, body: {} };
      if (p === "/session/ses_old/fork") return { status: 200, body: { id: "ses_fork", directory: "/w" } };
      if (p === "/session/ses_old/message") return { status: 200, body: messages };
      if (p.endsWith("/revert")) return { status: 200, body: {} };
      return undefined;
    });
    const adapter = new OpenCodeAdapter();
    adapter.bindSession("oc-resume", "ses_old", "/w");
    const events: HarnessEvent[] = [];
    const opening = adapter.sendTurn({ sessionId: "oc-resume", cwd: "/w", text: "", model: "opencode:a/b", onEvent: (e) => events.push(e) });
    await flush();
    bridge.stdout("oc-resume", "opencode server listening on http://127.0.0.1:7");
    await opening;
    await adapter.stopSession("oc-resume");
    return { seen, events };
  }

  it("forks a session that lives in another folder instead of reusing it", async () => {
    const { seen, events } = await resume({ directory: "/elsewhere" }, []);
    expect(seen.some((r) => r.url.pathname === "/session/ses_old/fork" && r.url.searchParams.get("directory") === "/w")).toBe(true);
    expect(events).toContainEqual({ type: "session.providerBound", providerSessionId: "ses_fork" });
  });

  it("reverts a conversation that failed on an unsupported attachment type", async () => {
    const { seen } = await resume({ directory: "/w" }, [
      { info: { id: "u1", role: "user" }, parts: [{ type: "text", text: "see" }, { type: "file", mime: "application/pdf", url: "data:," }] },
      { info: { id: "a1", role: "assistant", parentID: "u1", error: { data: { message: "functionality not supported: application/pdf input" } } }, parts: [] },
    ]);
    expect(seen.find((r) => r.url.pathname === "/session/ses_old/revert")?.body).toEqual({ messageID: "u1" });
  });
});

describe("OpenCode MCP permissions", () => {
  async function chat(mcp: Record<string, unknown>, tool: string) {
    bridge.handle("harness_exec", () => "1.19.5");
    bridge.handle("harness_free_port", () => 8);
    bridge.handle("harness_sse_open", () => null);
    const replies: { id: string; body: unknown }[] = [];
    let asks = 0;
    server((r) => {
      const p = r.url.pathname;
      if (r.method === "POST" && p === "/session") return { status: 200, body: { id: "ses_m" } };
      if (p === "/mcp") return { status: 200, body: mcp };
      if (p.startsWith("/permission/")) {
        replies.push({ id: p.split("/")[2], body: r.body });
        return { status: 200, body: true };
      }
      if (p === "/session/ses_m/prompt_async") {
        asks++;
        const n = asks;
        queueMicrotask(() => {
          sse("oc-mcp", "message.part.updated", { part: { id: `t${n}`, sessionID: "ses_m", messageID: "m", type: "tool", callID: `call${n}`, tool, state: { status: "pending", input: {} } } });
          sse("oc-mcp", "permission.asked", { id: `per${n}`, sessionID: "ses_m", permission: tool, patterns: [], tool: { callID: `call${n}`, messageID: "m" } });
        });
        return { status: 204 };
      }
      return undefined;
    });
    const events: HarnessEvent[] = [];
    const adapter = new OpenCodeAdapter();
    const run = () => adapter.sendTurn({ sessionId: "oc-mcp", cwd: "/w", text: "go", model: "opencode:a/b", onEvent: (e) => events.push(e) });
    return { adapter, events, replies, run };
  }

  it("offers the server grant, and a granted server answers the next request by itself", async () => {
    const c = await chat({ github: { status: "connected" }, git: { status: "connected" } }, "github_create_issue");
    const first = c.run();
    await flush();
    bridge.stdout("oc-mcp", "opencode server listening on http://127.0.0.1:8");
    await until(() => c.events.some((e) => e.type === "approval.requested"));
    expect(c.events.find((e) => e.type === "approval.requested")).toMatchObject({
      requestId: "per1", serverScope: { serverName: "github", hint: "Allow all tools from github in this chat. Other chats still ask." },
    });
    c.adapter.respondApproval("oc-mcp", "per1", "allow", "server");
    sse("oc-mcp", "session.idle", { sessionID: "ses_m" });
    await first;
    const second = c.run();
    await until(() => c.replies.length === 2);
    expect(c.replies).toEqual([{ id: "per1", body: { reply: "once" } }, { id: "per2", body: { reply: "once" } }]);
    expect(c.events.filter((e) => e.type === "approval.requested")).toHaveLength(1);
    sse("oc-mcp", "session.idle", { sessionID: "ses_m" });
    await second;
    await c.adapter.stopSession("oc-mcp");
  });

  it("asks without a server option when two servers could own the tool", async () => {
    const c = await chat({ gh: { status: "connected" }, gh_tools: { status: "connected" } }, "gh_tools_list");
    const first = c.run();
    await flush();
    bridge.stdout("oc-mcp", "opencode server listening on http://127.0.0.1:8");
    await until(() => c.events.some((e) => e.type === "approval.requested"));
    expect(c.events.find((e) => e.type === "approval.requested")!.serverScope).toBeUndefined();
    await c.adapter.stopSession("oc-mcp");
    await first;
  });
});

describe("OpenCode v2 inbox", () => {
  // A second-generation background service: its version, address and password
  // from the tool, its sessions and inputs over HTTP, its events as v2 sends them.
  function v2Service(chat: string, onInput: (kind: "prompt" | "compact", id: string) => void) {
    bridge.handle("harness_exec", (args) => {
      const a = (args.args as string[]).join(" ");
      if (a === "--version") return "2.0.15\n";
      if (a === "service status") return "http://127.0.0.1:4096\n";
      if (a === "service get password") return "pw\n";
      return "";
    });
    bridge.handle("harness_sse_open", () => null);
    let n = 0;
    return server((r) => {
      const p = r.url.pathname;
      if (r.method === "POST" && p === "/api/session") return { status: 200, body: { data: { id: "ses_2", location: { directory: "/w" } } } };
      if (p === "/api/session/ses_2/prompt" || p === "/api/session/ses_2/compact") {
        const id = `in_${++n}`;
        queueMicrotask(() => onInput(p.endsWith("prompt") ? "prompt" : "compact", id));
        return { status: 200, body: { data: { id } } };
      }
      if (r.method === "POST") return { status: 200, body: { data: {} } };
      return undefined;
    });
  }
  const v2 = (chat: string, type: string, data: Obj) => bridge.emit("harness-sse", { sessionId: chat, events: [JSON.stringify({ type, data: { sessionID: "ses_2", ...data } })] });
  const turnOf = (chat: string, events: HarnessEvent[]): TurnRequest => ({ sessionId: chat, cwd: "/w", text: "go", model: "opencode:anthropic/claude-x", onEvent: (e) => events.push(e) });

  it("ends a turn on its own input's outcome, not on the session going idle", async () => {
    const events: HarnessEvent[] = [];
    let input = "";
    v2Service("oc-v2", (_kind, id) => {
      input = id;
      v2("oc-v2", "session.inbox.delivered", { inputID: id });
      v2("oc-v2", "session.step.started", { assistantMessageID: "m1" });
      v2("oc-v2", "session.text.delta", { messageID: "m1", delta: "Hi" });
      v2("oc-v2", "session.status", { status: { type: "idle" } });
      // Another session's end and an unknown input's settle change nothing.
      bridge.emit("harness-sse", { sessionId: "oc-v2", events: [JSON.stringify({ type: "session.execution.succeeded", data: { sessionID: "ses_other" } })] });
      v2("oc-v2", "session.compaction.ended", { inputID: "in_unknown" });
    });
    const adapter = new OpenCodeAdapter();
    let ended = false;
    const sending = adapter.sendTurn(turnOf("oc-v2", events)).then(() => (ended = true));
    await until(() => input !== "");
    await flush(10);
    expect(ended).toBe(false);
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["Hi"]);
    v2("oc-v2", "session.execution.succeeded", {});
    await sending;
    expect(events.slice(-2).map((e) => e.type)).toEqual(["message.completed", "reasoning.completed"]);
    await adapter.stopSession("oc-v2");
  });

  it("fails a turn with its execution's error", async () => {
    const events: HarnessEvent[] = [];
    v2Service("oc-v2f", (_kind, id) => {
      v2("oc-v2f", "session.inbox.delivered", { inputID: id });
      v2("oc-v2f", "session.execution.failed", { error: { message: "Quota exceeded" } });
    });
    const adapter = new OpenCodeAdapter();
    await expect(adapter.sendTurn(turnOf("oc-v2f", events))).rejects.toThrow("Quota exceeded");
    expect(events.filter((e) => e.type === "session.error")).toEqual([{ type: "session.error", message: "Quota exceeded" }]);
    await adapter.stopSession("oc-v2f");
  });

  type Script = (id: string) => [string, Obj][];
  const compactions: [string, Script, string | null][] = [
    ["ended", (id) => [["session.compaction.started", { inputID: id }], ["session.compaction.ended", {}]], null],
    ["failed", (id) => [["session.compaction.started", { inputID: id }], ["session.compaction.failed", { error: { message: "Context too small" } }]], "Context too small"],
    ["interrupted", (id) => [["session.inbox.delivered", { inputID: id }], ["session.execution.interrupted", {}]], "OpenCode compaction was interrupted"],
    ["never answered", () => [], "OpenCode compaction timed out"],
  ];
  it.each(compactions)("a compaction that is %s", async (_what, script, error) => {
    const chat = `oc-c-${_what.replace(/\s/g, "")}`;
    let asked = 0;
    v2Service(chat, (kind, id) => {
      if (kind !== "compact") return;
      asked++;
      for (const [type, data] of script(id)) v2(chat, type, data);
    });
    const adapter = new OpenCodeAdapter();
    adapter.compactionLimitMs = 200;
    const done = adapter.compactContext(turnOf(chat, []));
    if (error) await expect(done).rejects.toThrow(error);
    else await expect(done).resolves.toBeUndefined();
    expect(asked).toBe(1);
    // An outcome after the limit changes nothing.
    v2(chat, "session.compaction.ended", { inputID: "in_1" });
    await flush(5);
    await adapter.stopSession(chat);
  });
});
