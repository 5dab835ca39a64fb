import { resetHarnessClientForTests, windowHelperSession } from "../harness/client";
import { flush, until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import { RpcPeer } from "../harness/testing/rpcPeer";
import type { HarnessEvent } from "../harness/types";
import { AcpTextGenerator, CURSOR_TEXT, GROK_TEXT, grokTextAuthMethod } from "./acp/acpText";
import { CLAUDE_TEXT_SESSION, ClaudeTextGenerator } from "./claude/claudeText";
import { CODEX_TEXT_SESSION, CodexTextGenerator, codexTextEffort } from "./codex/codexText";
import { OPENCODE_TEXT_SESSION, OpenCodeTextGenerator, openCodeTextModel } from "./opencode/openCodeText";
import { textRunMethods } from "./textRuns";
import { devinAdapter } from "./acp/devin";
import { antigravityAdapter } from "./antigravity/agyAdapter";
import { piAdapter } from "./pi/piAdapter";
import { registerModelCatalog, resetModelRegistryForTests } from "../harness/modelRegistry";
import { commandCodeAdapter } from "./commandCode/cmdcAdapter";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  resetModelRegistryForTests();
});

type Obj = Record<string, unknown>;
const kills = (session: string) => bridge.commands("harness_kill").filter((c) => c.args.sessionId === session).length;

// Claude Code in stream-json mode: answers initialize, then plays `reply` for each prompt.
function claudeTool(reply: (prompt: string) => Obj[]) {
  bridge.tool(CLAUDE_TEXT_SESSION, {
    onLine: (m) => {
      if (m.type === "control_request") {
        bridge.stdout(CLAUDE_TEXT_SESSION, { type: "control_response", response: { subtype: "success", request_id: m.request_id, response: {} } });
      } else if (m.type === "user") {
        const content = ((m.message as Obj).content as Obj[]).map((c) => String(c.text ?? "")).join("");
        bridge.stdout(CLAUDE_TEXT_SESSION, ...reply(content));
      }
    },
  });
}
const delta = (text: string) => ({ type: "stream_event", event: { type: "content_block_delta", index: 0, delta: { type: "text_delta", text } } });
const success = { type: "result", subtype: "success", is_error: false, result: "" };

describe("Claude Code text runs", () => {
  it("runs an isolated child without tools for helper prompts, streams the answer and stops the child", async () => {
    claudeTool(() => [delta("Hello "), delta("there"), success]);
    const events: HarnessEvent[] = [];
    const text = await new ClaudeTextGenerator().run({ cwd: "/work/app", prompt: "Say hello", helperOnly: true, onEvent: (e) => events.push(e) });
    expect(text).toBe("Hello there");
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["Hello ", "there"]);
    const args = bridge.commands("harness_spawn")[0].args.args as string[];
    expect(args).toEqual(expect.arrayContaining(["--no-session-persistence", "--strict-mcp-config", "--disable-slash-commands"]));
    expect(args[args.indexOf("--tools") + 1]).toBe("");
    expect(args[args.indexOf("--model") + 1]).toBe("claude-haiku-4-5");
    expect(args).not.toContain("--permission-prompt-tool");
    expect(kills(CLAUDE_TEXT_SESSION)).toBe(1);
  });

  it("fails a helper-only prompt whose model starts a tool, and stops the process", async () => {
    claudeTool(() => [
      { type: "stream_event", event: { type: "content_block_start", index: 0, content_block: { type: "tool_use", id: "toolu_1", name: "Bash", input: {} } } },
    ]);
    await expect(new ClaudeTextGenerator().run({ cwd: "/work/app", prompt: "Commit", helperOnly: true })).rejects.toThrow("AI helper tried to use a tool (claude: Bash)");
    expect(kills(CLAUDE_TEXT_SESSION)).toBe(1);
  });

  it.each([
    ["an empty answer", [success], "Claude returned empty output."],
    ["a failed result", [{ type: "result", subtype: "error_during_execution", is_error: true, errors: ["credit balance too low"] }], "credit balance too low"],
  ])("fails on %s", async (_name, lines, message) => {
    claudeTool(() => lines as Obj[]);
    await expect(new ClaudeTextGenerator().run({ cwd: "/work/app", prompt: "x" })).rejects.toThrow(message);
  });

  it("fails when the child exits mid-answer, and an empty given model before starting", async () => {
    claudeTool(() => {
      queueMicrotask(() => bridge.exit(CLAUDE_TEXT_SESSION, 1));
      return [delta("Half")];
    });
    await expect(new ClaudeTextGenerator().run({ cwd: "/work/app", prompt: "x" })).rejects.toThrow("Claude text generator exited");
    await expect(new ClaudeTextGenerator().run({ cwd: "/work/app", prompt: "x", model: " " })).rejects.toThrow("The selected Claude model is unavailable.");
  });

  it("cancels a run on abort with the by-the-way text, after asking the tool to interrupt", async () => {
    claudeTool(() => [delta("Thinking")]);
    const abort = new AbortController();
    const run = new ClaudeTextGenerator().run({ cwd: "/work/app", prompt: "x", signal: abort.signal });
    await flush(20);
    abort.abort();
    await expect(run).rejects.toThrow("By-the-way request cancelled");
    const sent = bridge.sent(CLAUDE_TEXT_SESSION);
    expect(sent.some((m) => (m.request as Obj | undefined)?.subtype === "interrupt")).toBe(true);
  });

  it("writes a commit message from prose around the JSON, and names the reply it could not use", async () => {
    const answers = ['Sure: {"subject":"Fix login bug.","body":["- a","- b"]} done', "I cannot say.", ""];
    const prompts: string[] = [];
    claudeTool((prompt) => {
      prompts.push(prompt);
      return [delta(answers.shift()!), success];
    });
    const methods = textRunMethods("claude", new ClaudeTextGenerator());
    const staged = { cwd: "/work/app", branch: "main", summary: "M app.ts", patch: "+x" };
    expect(await methods.generateCommitMessage(staged)).toBe("Fix login bug\n\n- a\n- b");
    expect(prompts[0]).toContain("You write concise git commit messages.");
    expect(prompts[0]).toContain("Branch: main");
    await expect(methods.generateCommitMessage(staged)).rejects.toThrow("Could not generate a commit message. Model replied: I cannot say.");
    await expect(methods.generateCommitMessage(staged)).rejects.toThrow("Could not generate a commit message. Claude Code returned no text.");
    const args = bridge.commands("harness_spawn")[0].args.args as string[];
    expect(args[args.indexOf("--tools") + 1]).toBe("");
  });

  it("names a branch, and drafts a pull request from the range when the answer is unusable", async () => {
    const answers = ["Fix: The Login Bug!!", "no json"];
    claudeTool(() => [delta(answers.shift()!), success]);
    const methods = textRunMethods("claude", new ClaudeTextGenerator());
    expect(await methods.generateBranchName({ cwd: "/work/app", message: "fix the login" })).toBe("fix-the-login-bug");
    const range = { cwd: "/work/app", base: "origin/main", head: "fix", commitSummary: "Fix the login\nTidy", diffSummary: "", diffPatch: "" };
    expect(await methods.generatePrContent(range)).toEqual({ title: "Fix the login", body: "Fix the login\nTidy", base: "origin/main", head: "fix" });
  });
});

// The app-server side of a Codex text run.
function codexServer(answer: (peer: RpcPeer, prompt: string) => void, extra: Record<string, (p: Obj, peer: RpcPeer) => unknown> = {}) {
  return new RpcPeer(
    bridge,
    CODEX_TEXT_SESSION,
    {
      initialize: () => ({ userAgent: "codex" }),
      "thread/start": () => ({ thread: { id: "thr-t" } }),
      "turn/start": (p, peer) => {
        const prompt = String(((p.input as Obj[])[0] ?? {}).text ?? "");
        queueMicrotask(() => answer(peer, prompt));
        return { turn: { id: "turn-t" } };
      },
      "turn/interrupt": () => ({}),
      ...extra,
    },
    false,
  );
}
const codexNote = (peer: RpcPeer, method: string, params: Obj) => peer.notify(method, { threadId: "thr-t", ...params });

describe("Codex text runs", () => {
  it("uses one app-server per run, the second started only after the first stopped", async () => {
    const peer = codexServer((p, prompt) => {
      codexNote(p, "item/agentMessage/delta", { itemId: "m", delta: `Re: ${prompt}` });
      codexNote(p, "turn/completed", { turn: { id: "turn-t", status: "completed" } });
    });
    const gen = new CodexTextGenerator();
    const order: string[] = [];
    const [a, b] = await Promise.all([gen.run({ cwd: "/w", prompt: "one", ephemeral: true }), gen.run({ cwd: "/w", prompt: "two", ephemeral: true })]);
    for (const c of bridge.calls) if (c.name === "harness_spawn" || c.name === "harness_kill") order.push(c.name);
    expect([a, b]).toEqual(["Re: one", "Re: two"]);
    expect(order).toEqual(["harness_spawn", "harness_kill", "harness_spawn", "harness_kill"]);
    const init = peer.received.find((m) => m.method === "initialize")!;
    expect((init.params as Obj).clientInfo).toEqual({ name: "orvex-text", title: "Orvex", version: "0.1.0" });
    const start = peer.received.find((m) => m.method === "thread/start")!;
    expect((start.params as Obj).ephemeral).toBe(true);
    expect((start.params as Obj).model).toBe("gpt-5.6-luna");
  });

  it("hands the output schema on, starts helper threads read-only, and ends at a tool item", async () => {
    const peer = codexServer((p) => codexNote(p, "item/started", { turnId: "turn-t", item: { id: "c1", type: "commandExecution", command: "ls" } }));
    const methods = textRunMethods("codex", new CodexTextGenerator());
    await expect(methods.runHelperPrompt({ cwd: "/w", prompt: "x", outputSchema: { type: "object" } })).rejects.toThrow("AI helper tried to use a tool (codex: commandExecution)");
    const start = peer.received.find((m) => m.method === "thread/start")!.params as Obj;
    expect([start.approvalPolicy, start.sandbox]).toEqual(["untrusted", "read-only"]);
    expect((peer.received.find((m) => m.method === "turn/start")!.params as Obj).outputSchema).toEqual({ type: "object" });
    expect(peer.received.some((m) => m.method === "turn/interrupt")).toBe(true);
  });

  it("declines an approval the server asks for in a plain run, and fails a failed turn with its error", async () => {
    codexServer((p) => {
      p.request("item/commandExecution/requestApproval", { threadId: "thr-t", itemId: "c1", command: "rm -rf /" });
      codexNote(p, "turn/completed", { turn: { id: "turn-t", status: "failed", error: { message: "model overloaded" } } });
    });
    const peerReplies = () => bridge.sent(CODEX_TEXT_SESSION).filter((m) => m.result !== undefined && (m.result as Obj).decision);
    await expect(new CodexTextGenerator().run({ cwd: "/w", prompt: "x" })).rejects.toThrow("model overloaded");
    expect(peerReplies().map((m) => (m.result as Obj).decision)).toEqual(["decline"]);
  });

  it.each([
    [undefined, [], "low"],
    ["high", ["low", "high"], "high"],
    ["xhigh", ["none", "medium"], "none"],
    ["xhigh", ["medium", "high"], "medium"],
  ])("effort %s among %j is %s", (requested, offered, expected) => {
    // Only an unknown model is read here; offered options go through a registered catalogue.
    if (!offered.length) expect(codexTextEffort("unknown-model", requested)).toBe(expected);
    else {
      const model = `test-${offered.join("-")}`;
      return import("../harness/modelRegistry").then(({ registerModelCatalog }) => {
        registerModelCatalog("codex", [
          { id: `codex:${model}`, harness: "codex", name: model, settings: [{ id: "reasoningEffort", label: "Effort", kind: "select", value: offered[0], options: offered.map((v) => ({ value: v, label: v })) }] },
        ]);
        expect(codexTextEffort(model, requested)).toBe(expected);
      });
    }
  });
});

describe("OpenCode text runs", () => {
  const sse = (type: string, properties: Obj) => bridge.emit("harness-sse", { sessionId: OPENCODE_TEXT_SESSION, events: [JSON.stringify({ type, properties })] });

  function openCodeServer(parts: Obj[]) {
    bridge.handle("harness_exec", () => "1.19.5\n");
    bridge.handle("harness_free_port", () => 41999);
    bridge.handle("harness_sse_open", () => null);
    bridge.tool(OPENCODE_TEXT_SESSION, {});
    const seen: { method: string; path: string; body: unknown }[] = [];
    bridge.handle("harness_http", (args) => {
      const url = new URL(String(args.url));
      const body = args.body ? JSON.parse(String(args.body)) : undefined;
      seen.push({ method: String(args.method), path: url.pathname, body });
      const reply = (status: number, b?: unknown) => ({ status, body: b === undefined ? "" : JSON.stringify(b) });
      if (args.method === "POST" && url.pathname === "/session") return reply(200, { id: "ses_t" });
      if (url.pathname === "/session/ses_t/prompt_async") {
        queueMicrotask(() => {
          sse("message.updated", { info: { id: "msg_a", sessionID: "ses_t", role: "assistant" } });
          sse("message.part.delta", { sessionID: "ses_t", messageID: "msg_a", partID: "p1", field: "text", delta: "Hi" });
          sse("session.idle", { sessionID: "ses_t" });
        });
        return reply(204);
      }
      if (url.pathname === "/session/ses_t/message") return reply(200, [{ info: { id: "msg_a", role: "assistant" }, parts }]);
      return reply(200, true);
    });
    return seen;
  }

  it("asks with the deny-all rules, reads the answer once idle, and deletes the session", async () => {
    const seen = openCodeServer([{ type: "text", text: " Hi there " }]);
    const events: HarnessEvent[] = [];
    const gen = new OpenCodeTextGenerator();
    const run = gen.run({ cwd: "/w", prompt: "hello", model: "opencode:anthropic/claude-haiku", onEvent: (e) => events.push(e) });
    await flush();
    bridge.stdout(OPENCODE_TEXT_SESSION, "opencode server listening on http://127.0.0.1:41999");
    expect(await run).toBe("Hi there");
    expect(seen.find((r) => r.path === "/session")!.body).toEqual({ title: "Orvex text", permission: [{ permission: "*", pattern: "*", action: "deny" }] });
    expect((seen.find((r) => r.path.endsWith("/prompt_async"))!.body as Obj).model).toEqual({ providerID: "anthropic", modelID: "claude-haiku" });
    expect(seen.some((r) => r.method === "DELETE" && r.path === "/session/ses_t")).toBe(true);
    expect(events.map((e) => e.text)).toEqual(["Hi"]);
    expect(kills(OPENCODE_TEXT_SESSION)).toBe(1);
  });

  it.each([
    ["no text part", [{ type: "step-finish" }], "OpenCode returned empty output."],
    ["a tool part in a helper run", [{ type: "tool", tool: "bash" }], "AI helper tried to use a tool (opencode: bash)"],
  ])("fails an answer with %s", async (_name, parts, message) => {
    openCodeServer(parts);
    const run = new OpenCodeTextGenerator().run({ cwd: "/w", prompt: "hello", helperOnly: true });
    await flush();
    bridge.stdout(OPENCODE_TEXT_SESSION, "opencode server listening on http://127.0.0.1:41999");
    await expect(run).rejects.toThrow(message);
  });

  it.each([
    ["opencode:anthropic/claude-haiku", { providerID: "anthropic", modelID: "claude-haiku" }],
    ["glm-4", { providerID: "opencode", modelID: "glm-4" }],
  ])("model %s", (given, ref) => expect(openCodeTextModel(given)).toEqual(ref));
});

describe("ACP text runs", () => {
  function acpServer(session: string, prompt: (peer: RpcPeer, p: Obj) => unknown) {
    return new RpcPeer(bridge, session, {
      initialize: () => ({ protocolVersion: 1, authMethods: [{ id: "cursor_login" }] }),
      authenticate: () => ({}),
      "session/new": () => ({ sessionId: "acp-t", configOptions: [{ id: "model", category: "model", type: "select", currentValue: "auto", options: [] }] }),
      "session/set_mode": () => ({}),
      "session/set_config_option": () => ({}),
      "session/set_model": () => ({}),
      "session/prompt": (p, peer) => prompt(peer, p),
    });
  }
  const chunk = (peer: RpcPeer, text: string) => peer.notify("session/update", { sessionId: "acp-t", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } } });

  it("answers a Cursor permission request with its reject option, and the answer still completes", async () => {
    const peer = acpServer(windowHelperSession("orvex-text"), async (p) => {
      chunk(p, "Fine ");
      const id = p.request("session/request_permission", { sessionId: "acp-t", toolCall: { title: "Run ls" }, options: [{ optionId: "allow-once" }, { optionId: "reject-once" }] });
      await until(() => p.responses.some((r) => r.id === id));
      chunk(p, "answer");
      return { stopReason: "end_turn" };
    });
    const text = await new AcpTextGenerator(CURSOR_TEXT).run({ cwd: "/w", prompt: "x", model: "cursor:gpt-5" });
    expect(text).toBe("Fine answer");
    expect(peer.responses.map((r) => (r.result as Obj).outcome)).toEqual([{ outcome: "selected", optionId: "reject-once" }]);
    const init = peer.received.find((m) => m.method === "initialize")!.params as Obj;
    expect(init.clientInfo).toEqual({ name: "orvex-text", version: "0.1.0" });
    expect(peer.received.filter((m) => m.method === "session/set_config_option").map((m) => (m.params as Obj).value)).toEqual(["gpt-5"]);
    expect(peer.received.find((m) => m.method === "session/set_mode")!.params).toEqual({ sessionId: "acp-t", modeId: "ask" });
    expect(kills(windowHelperSession("orvex-text"))).toBe(1);
  });

  it("starts Grok Build with the helper arguments and fails a prompt without text", async () => {
    bridge.handle("harness_exec", () => "");
    acpServer(windowHelperSession("orvex-grok-text"), () => ({ stopReason: "end_turn" }));
    await expect(new AcpTextGenerator(GROK_TEXT).run({ cwd: "/w", prompt: "x" })).rejects.toThrow("Grok Build returned empty output.");
    expect(bridge.commands("harness_spawn")[0].args.args).toEqual(["--no-auto-update", "--permission-mode", "dontAsk", "agent", "--no-leader", "--model", "grok-4.6", "--reasoning-effort", "low", "stdio"]);
  });

  it.each([
    [{ authMethods: [{ id: "x.ai" }, { id: "cached_token" }, { id: "xai.api_key" }] }, "xai.api_key"],
    [{ authMethods: [{ id: "x.ai" }, { id: "oauth" }, { id: "cached_token" }], defaultAuthMethodId: "oauth" }, "oauth"],
    [{ authMethods: [{ id: "x.ai" }, { id: "cached_token" }], defaultAuthMethodId: "x.ai" }, "cached_token"],
    [{ authMethods: [{ id: "grok.com" }, { id: "device" }] }, "device"],
  ])("Grok Build signs in with %j → %s", (init, method) => expect(grokTextAuthMethod(init)).toBe(method));
});

describe("helper prompts in a helper folder", () => {
  // Command Code in print mode: each spawned run prints its lines once stdin closes.
  function commandCodeRuns(lines: unknown[]) {
    const spawned: Obj[] = [];
    bridge.handle("harness_spawn", (args) => {
      spawned.push(args);
      const session = String(args.sessionId);
      bridge.tool(session, {
        onClose: () => {
          bridge.stdout(session, ...lines.map((l) => JSON.stringify(l)));
          bridge.exit(session, 0, 1);
        },
      });
      return 1;
    });
    return spawned;
  }

  it("runs Command Code's prompt in its helper folder as a planning chat, and fails an empty answer", async () => {
    bridge.handle("command_code_helper_directory", () => "/data/command-code-helper");
    const spawned = commandCodeRuns([{ type: "result", subtype: "success", sessionId: "ses_h" }]);
    await expect(commandCodeAdapter.runHelperPrompt({ cwd: "/work/app", prompt: "x" })).rejects.toThrow("Command Code returned empty output.");
    expect(spawned[0].cwd).toBe("/data/command-code-helper");
    expect(String(spawned[0].sessionId)).toMatch(/^command-code-helper:[0-9a-f-]{36}$/);
  });

  it("answers with Command Code's text, and ends a run that starts a tool", async () => {
    bridge.handle("command_code_helper_directory", () => "/data/command-code-helper");
    commandCodeRuns([{ type: "event", event: { type: "text_delta", delta: " Done. " } }, { type: "result", subtype: "success", sessionId: "ses_h" }]);
    expect(await commandCodeAdapter.runHelperPrompt({ cwd: "/work/app", prompt: "x" })).toBe("Done.");
    commandCodeRuns([{ type: "event", event: { type: "tool_queued", toolCallId: "t1", toolName: "edit_file", input: {} } }]);
    await expect(commandCodeAdapter.runHelperPrompt({ cwd: "/work/app", prompt: "x" })).rejects.toThrow(/^AI helper tried to use a tool \(command-code: /);
  });

  it("fails as unavailable without Antigravity's helper folder", async () => {
    bridge.handle("antigravity_helper_directory", () => {
      throw new Error("Could not create Orvex's Antigravity helper folder.");
    });
    const failure = await antigravityAdapter.runHelperPrompt({ cwd: "/w", prompt: "x" }).catch((e: Error) => e);
    expect([(failure as Error).name, (failure as Error).message]).toEqual(["HelperUnavailableError", "Antigravity helper folder is unavailable."]);
    expect(bridge.commands("harness_spawn")).toHaveLength(0);
  });
});

describe("Devin text runs", () => {
  const KEY = "dv-secretkey-1234567890";
  function devinChildren(methods: Record<string, (p: Obj, peer: RpcPeer) => unknown>) {
    const peers: RpcPeer[] = [];
    bridge.handle("harness_exec", () => ({ code: 0, stdout: "Credentials path: /home/u/.config/devin/credentials.toml\n" }));
    bridge.handle("harness_spawn", (args) => {
      peers.push(
        new RpcPeer(bridge, String(args.sessionId), {
          initialize: () => ({ authMethods: [{ id: "devin-api-key" }] }),
          authenticate: () => ({}),
          "session/new": () => ({ sessionId: "dv-t", configOptions: [] }),
          "session/set_mode": () => ({}),
          "session/delete": () => ({}),
          ...methods,
        }),
      );
      return 1;
    });
    return peers;
  }

  it("starts one child per prompt, keeps sub-agent text out of the answer and deletes the session", async () => {
    bridge.handle("read_text_file", () => `devin_api_key = "${KEY}"\n`);
    const update = (peer: RpcPeer, text: string, meta?: Obj) =>
      peer.notify("session/update", { sessionId: "dv-t", update: { sessionUpdate: "agent_message_chunk", content: { text }, ...(meta ? { _meta: meta } : {}) } });
    const peers = devinChildren({
      "session/prompt": (_p, peer) => {
        update(peer, "Main ");
        update(peer, "sub text", { "cognition.ai/subagent_context": { parentAgentId: "a1" } });
        update(peer, "answer");
        return { stopReason: "end_turn" };
      },
    });
    const [a, b] = [await devinAdapter.runTextPrompt({ harness: "devin", cwd: "/w", text: "x" }), await devinAdapter.runTextPrompt({ harness: "devin", cwd: "/w", text: "y" })];
    expect([a, b]).toEqual(["Main answer", "Main answer"]);
    const sessions = bridge.commands("harness_spawn").map((c) => String(c.args.sessionId));
    expect(new Set(sessions).size).toBe(2);
    for (const s of sessions) expect(s).toMatch(/^orvex-devin-text-[0-9a-f-]{36}$/);
    expect(peers.map((p) => p.received.some((m) => m.method === "session/delete"))).toEqual([true, true]);
    expect((peers[0].received.find((m) => m.method === "session/set_mode")!.params as Obj).modeId).toBe("ask");
  });

  it("fails a prompt without an answer in time with the prompt time-out, and without a key never opens the browser", async () => {
    bridge.handle("read_text_file", () => `devin_api_key = "${KEY}"\n`);
    const peers = devinChildren({ "session/prompt": () => new Promise(() => undefined) });
    await expect(devinAdapter.runTextPrompt({ harness: "devin", cwd: "/w", text: "x", timeoutMs: 30 })).rejects.toThrow("session/prompt timed out");
    expect(peers[0].received.some((m) => m.method === "session/delete")).toBe(true);
    bridge.handle("read_text_file", () => Promise.reject(new Error("missing")));
    await expect(devinAdapter.runTextPrompt({ harness: "devin", cwd: "/w", text: "x" })).rejects.toThrow("Devin is not logged in.");
    expect(peers[1].received.some((m) => m.method === "authenticate")).toBe(false);
  });
});

describe("Pi and omp text runs", () => {
  it("titles a chat with the small model of the catalogue from an isolated child, stopped afterwards", async () => {
    registerModelCatalog("pi", [
      { id: "pi:anthropic/claude-opus-4-6", harness: "pi", name: "Claude Opus 4.6", nativeId: "anthropic/claude-opus-4-6" },
      { id: "pi:openai/gpt-5-mini", harness: "pi", name: "GPT-5 mini", nativeId: "openai/gpt-5-mini" },
    ]);
    const sent: Obj[] = [];
    bridge.tool("orvex-pi-text", {
      onLine: (m) => {
        sent.push(m);
        bridge.stdout("orvex-pi-text", { type: "response", id: m.id, command: m.type, success: true, data: {} });
        if (m.type === "prompt") {
          bridge.stdout("orvex-pi-text", { type: "message_update", assistantMessageEvent: { type: "text_delta", delta: '{"title":"Fix login redirect","workItem":null}' } });
          bridge.stdout("orvex-pi-text", { type: "agent_end" });
        }
      },
    });
    const title = await piAdapter.generateTitle({ sessionId: "chat-1", cwd: "/w", message: "the login redirect loops" });
    expect(title).toEqual({ title: "Fix login redirect", workItem: null });
    const args = bridge.commands("harness_spawn")[0].args.args as string[];
    expect(args).toEqual(["--mode", "rpc", "--no-session", "--no-extensions", "--no-tools", "--no-skills", "--no-context-files", "--model", "openai/gpt-5-mini"]);
    expect(sent.map((m) => m.type)).toEqual(["get_state", "new_session", "set_thinking_level", "prompt"]);
    expect(kills("orvex-pi-text")).toBe(1);
    expect("generateCommitMessage" in piAdapter).toBe(false);
  });
});
