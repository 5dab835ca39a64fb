import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { ClaudeAdapter } from "./claudeAdapter";
import {
  claudeCliArguments,
  claudeCliEffort,
  claudeReuseDecision,
  newTranscriptCursor,
  PLAN_CAPTURED,
  translateClaudeTranscriptLine,
  type ClaudeProcessConfig,
} from "./claudeStream";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let adapter: ClaudeAdapter;
beforeEach(() => {
  bridge = fake();
  adapter = new ClaudeAdapter();
});

let n = 0;
function turn(over: Partial<TurnRequest> = {}) {
  const events: HarnessEvent[] = [];
  return {
    sessionId: `claude-chat-${++n}`, cwd: "/work/app", text: "hello", runtimeMode: "supervised", model: "claude:sonnet-4.6",
    onEvent: (e: HarnessEvent) => events.push(e), events, humanAuthored: true, ...over,
  } as TurnRequest & { events: HarnessEvent[] };
}

type Obj = Record<string, unknown>;

// Lines as Claude Code prints them in stream-json mode for a short answer.
const answerLines = (sessionId: string) => [
  { type: "system", subtype: "init", session_id: sessionId, model: "claude-sonnet-4-6" },
  { type: "stream_event", session_id: sessionId, event: { type: "message_start", message: { id: "msg_1" } } },
  { type: "stream_event", session_id: sessionId, event: { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "Hi " } } },
  { type: "stream_event", session_id: sessionId, event: { type: "content_block_delta", index: 0, delta: { type: "text_delta", text: "there" } } },
  {
    type: "assistant", session_id: sessionId, uuid: "uuid-a1",
    message: { id: "msg_1", model: "claude-sonnet-4-6", content: [{ type: "text", text: "Hi there" }], usage: { input_tokens: 10, output_tokens: 5, cache_read_input_tokens: 90 } },
  },
  {
    type: "result", subtype: "success", session_id: sessionId, is_error: false, result: "Hi there",
    usage: { input_tokens: 10, output_tokens: 5, cache_read_input_tokens: 90, cache_creation_input_tokens: 0 },
    modelUsage: { "claude-sonnet-4-6": { contextWindow: 200000 } },
  },
];

function claudeTool(sessionId: string, onUser: (m: Obj) => void = () => undefined) {
  bridge.tool(sessionId, {
    onLine: (m) => {
      if (m.type === "control_request") {
        const req = m.request as Obj;
        bridge.stdout(sessionId, { type: "control_response", response: { subtype: "success", request_id: m.request_id, response: req.subtype === "initialize" ? { commands: [] } : {} } });
      } else if (m.type === "user") onUser(m);
    },
  });
}

const spawnArgs = () => bridge.commands("harness_spawn").map((c) => c.args.args as string[]);

describe("Claude Code stream-json", () => {
  it("starts with its arguments in order, streams the answer, then fork point, context and usage", async () => {
    const t = turn();
    let sid = "";
    claudeTool(t.sessionId, () => bridge.stdout(t.sessionId, ...answerLines(sid)));
    const sending = adapter.sendTurn(t);
    await flush();
    const args = spawnArgs()[0];
    sid = args[args.indexOf("--session-id") + 1];
    await sending;
    expect(args.slice(0, 9)).toEqual([
      "--output-format", "stream-json", "--verbose", "--input-format", "stream-json", "--permission-prompt-tool", "stdio",
      "--include-partial-messages", "--setting-sources=user,project,local",
    ]);
    expect(args).toEqual(expect.arrayContaining(["--model", "claude-sonnet-4-6", "--permission-mode", "default"]));
    const types = t.events.map((e) => e.type);
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hi there");
    const forkAt = types.indexOf("turn.forkPoint");
    expect(forkAt).toBeGreaterThan(types.lastIndexOf("message.delta"));
    expect(types.slice(forkAt, forkAt + 3)).toEqual(["turn.forkPoint", "context", "usage"]);
    expect(t.events[forkAt]).toEqual({ type: "turn.forkPoint", providerForkPoint: "uuid-a1" });
    const user = bridge.sent(t.sessionId).find((m) => m.type === "user")!;
    expect(user).toMatchObject({ session_id: "", parent_tool_use_id: null, origin: { kind: "human" }, message: { role: "user", content: [{ type: "text", text: "hello" }] } });
    await adapter.stopSession(t.sessionId);
  });

  it("asks for a tool in supervised mode and remembers a session grant as --allowedTools after a restart", async () => {
    const t = turn();
    claudeTool(t.sessionId, () =>
      bridge.stdout(t.sessionId, {
        type: "control_request", request_id: "perm-1",
        request: {
          subtype: "can_use_tool", tool_name: "Bash", input: { command: "npm test" }, tool_use_id: "toolu_1",
          permission_suggestions: [{ type: "addRules", behavior: "allow", rules: [{ toolName: "Bash", ruleContent: "npm test" }] }],
        },
      }),
    );
    const sending = adapter.sendTurn(t);
    await flush(20);
    const asked = t.events.find((e) => e.type === "approval.requested")!;
    expect(asked).toMatchObject({ requestId: "perm-1", title: "Bash: npm test", kind: "execute", callId: "toolu_1", sessionScope: { hint: "Stop asking for this in this chat." } });
    adapter.respondApproval(t.sessionId, "perm-1", "allow", "session");
    await flush();
    const answer = bridge.sent(t.sessionId).find((m) => m.type === "control_response")!;
    expect(answer).toMatchObject({ response: { subtype: "success", request_id: "perm-1", response: { behavior: "allow", updatedPermissions: [{ type: "addRules", destination: "session" }] } } });
    await adapter.cancelTurn(t.sessionId);
    await sending;
    await adapter.stopSession(t.sessionId);
    const t2 = turn({ sessionId: t.sessionId });
    claudeTool(t.sessionId, () => bridge.stdout(t.sessionId, ...answerLines("x")));
    await adapter.sendTurn(t2);
    const args = spawnArgs()[1];
    expect(args.slice(args.indexOf("--allowedTools"), args.indexOf("--allowedTools") + 2)).toEqual(["--allowedTools", "Bash(npm test)"]);
    await adapter.stopSession(t.sessionId);
  });

  it("denies ExitPlanMode with the captured-plan message and shows the plan", async () => {
    const t = turn({ intent: "plan" });
    claudeTool(t.sessionId, () => {
      bridge.stdout(t.sessionId, { type: "control_request", request_id: "p1", request: { subtype: "can_use_tool", tool_name: "ExitPlanMode", input: { plan: "# Plan\n- a\n- b" } } });
      bridge.stdout(t.sessionId, { type: "result", subtype: "success", is_error: false });
    });
    await adapter.sendTurn(t);
    await flush();
    const answer = bridge.sent(t.sessionId).find((m) => m.type === "control_response")!;
    expect((answer.response as Obj).response).toEqual({ behavior: "deny", message: PLAN_CAPTURED });
    expect(t.events).toContainEqual({ type: "plan", text: "# Plan\n- a\n- b" });
    await adapter.stopSession(t.sessionId);
  });

  it("switches the model live with set_model and restarts for full access", async () => {
    const t = turn();
    claudeTool(t.sessionId, () => bridge.stdout(t.sessionId, ...answerLines("s")));
    await adapter.sendTurn(t);
    await adapter.sendTurn(turn({ sessionId: t.sessionId, model: "claude:opus-4.6" }));
    const setModel = bridge.sent(t.sessionId).filter((m) => m.type === "control_request" && (m.request as Obj).subtype === "set_model");
    expect(setModel.map((m) => (m.request as Obj).model)).toEqual(["claude-opus-4-6"]);
    expect(spawnArgs()).toHaveLength(1);
    await adapter.sendTurn(turn({ sessionId: t.sessionId, model: "claude:opus-4.6", runtimeMode: "full-access" }));
    expect(spawnArgs()).toHaveLength(2);
    expect(spawnArgs()[1]).toEqual(expect.arrayContaining(["--permission-mode", "bypassPermissions", "--allow-dangerously-skip-permissions"]));
    await adapter.stopSession(t.sessionId);
  });

  it("fails /compact without a compaction notice", async () => {
    const t = turn();
    claudeTool(t.sessionId, (m) => {
      const text = ((m.message as Obj).content as Obj[])[0]?.text;
      if (text === "/compact") bridge.stdout(t.sessionId, { type: "result", subtype: "success", is_error: false });
      else bridge.stdout(t.sessionId, ...answerLines("s"));
    });
    await adapter.sendTurn(t);
    await expect(adapter.compactContext(turn({ sessionId: t.sessionId }))).rejects.toThrow("Claude Code did not confirm context compaction");
    await adapter.stopSession(t.sessionId);
  });
});

describe("Claude helpers", () => {
  it.each([
    ["xhigh", "claude-opus-4-6", "max"],
    ["max", "claude-sonnet-4-6", "high"],
    ["ultracode", "claude-opus-5", "xhigh"],
    ["ultrathink", "claude-opus-5", undefined],
    ["high", "claude-opus-5", "high"],
  ])("effort %s on %s passes %s", (effort, model, expected) => {
    expect(claudeCliEffort(effort, model)).toBe(expected);
    if (expected) expect(claudeCliArguments({ effort: expected })).toEqual(expect.arrayContaining(["--effort", expected]));
  });

  const config = (over: Partial<ClaudeProcessConfig> = {}): ClaudeProcessConfig => ({
    account: "default", model: "claude-sonnet-4-6", ultracode: false, fast: false, thinking: false, runtimeMode: "supervised", planning: false, hooks: true, offServers: "", ...over,
  });

  it("reuse decisions", () => {
    expect(claudeReuseDecision(config(), config())).toEqual({ kind: "reuse" });
    expect(claudeReuseDecision(config(), config({ model: "claude-opus-4-6" }))).toEqual({ kind: "switch", steps: [{ type: "set_model", model: "claude-opus-4-6" }] });
    expect(claudeReuseDecision(config(), config({ runtimeMode: "full-access" }))).toEqual({ kind: "restart", reason: "full access requires a spawn flag" });
  });

  it("an isolated helper gets no session persistence, a strict empty MCP config and hooks off", () => {
    const args = claudeCliArguments({ isolated: true });
    expect(args).toEqual(expect.arrayContaining(["--no-session-persistence", "--strict-mcp-config", "--mcp-config", '{"mcpServers":{}}']));
    expect(JSON.parse(args[args.indexOf("--settings") + 1])).toEqual({ disableAllHooks: true });
  });

  it("translates a captured transcript and refuses a rewritten message", () => {
    const cursor = newTranscriptCursor();
    const lines = [
      { type: "user", uuid: "u1", message: { role: "user", content: [{ type: "text", text: "hi" }] } },
      { type: "assistant", uuid: "a1", message: { id: "m1", role: "assistant", model: "claude-opus-5", content: [{ type: "text", text: "Hello" }], usage: { input_tokens: 3, output_tokens: 2 } } },
      { type: "assistant", uuid: "a1", message: { id: "m1", role: "assistant", content: [{ type: "text", text: "Hello world" }, { type: "tool_use", id: "t1", name: "Read", input: { file_path: "/w/a.ts" } }] } },
      { type: "user", uuid: "u2", message: { role: "user", content: [{ type: "tool_result", tool_use_id: "t1", content: "file text" }] } },
    ];
    const events = lines.flatMap((l) => translateClaudeTranscriptLine(JSON.stringify(l), cursor));
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["Hello", " world"]);
    expect(events).toContainEqual(expect.objectContaining({ type: "tool.started", callId: "t1", kind: "read" }));
    expect(events).toContainEqual({ type: "tool.updated", callId: "t1", status: "completed", detail: "file text" });
    expect(() => translateClaudeTranscriptLine("{not json", cursor)).toThrow("Claude transcript contains an invalid complete JSONL record; review the native terminal.");
    const rewrite = { type: "assistant", uuid: "a1", message: { role: "assistant", content: [{ type: "text", text: "Goodbye" }] } };
    expect(() => translateClaudeTranscriptLine(JSON.stringify(rewrite), cursor)).toThrow("Claude transcript changed a previously rendered message; review the native terminal.");
  });
});

describe("Claude Code with output captured from the real CLI", () => {
  it("replays one turn: text once, then fork point, context and usage, and the turn ends", async () => {
    const { readFileSync } = await import("node:fs");
    const recorded = readFileSync("src/adapters/claude/fixtures/claude-turn.jsonl", "utf8").split("\n").filter((l) => l.trim());
    const FIXTURE_SESSION = "11111111-2222-4333-8444-555555555555";
    const t = turn();
    let sid = "";
    bridge.tool(t.sessionId, {
      onLine: (m) => {
        if (!sid) {
          const args = bridge.commands("harness_spawn")[0].args.args as string[];
          sid = args[args.indexOf("--session-id") + 1];
        }
        const lines = recorded.map((l) => l.split(FIXTURE_SESSION).join(sid));
        if (m.type === "control_request") bridge.stdout(t.sessionId, lines[0].replace('"request_id":"orvex-1"', `"request_id":"${m.request_id}"`));
        else if (m.type === "user") bridge.stdout(t.sessionId, ...lines.slice(1));
      },
    });
    await adapter.sendTurn(t);
    const types = t.events.map((e) => e.type);
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hello from the fake model.");
    const fork = types.indexOf("turn.forkPoint");
    expect(types.slice(fork, fork + 3)).toEqual(["turn.forkPoint", "context", "usage"]);
    expect(t.events.filter((e) => e.type === "session.providerBound")).toEqual([{ type: "session.providerBound", providerSessionId: sid }]);
    expect(t.events.find((e) => e.type === "turn.metrics")).toMatchObject({ inputTokens: 20, outputTokens: 7, cacheReadTokens: 300 });
    expect(types.some((x) => x === "status")).toBe(false);
    expect(types.slice(-2)).toEqual(["message.completed", "reasoning.completed"]);
    await adapter.stopSession(t.sessionId);
  });
});

describe("Claude background tasks", () => {
  it("lists running background tasks and stops each on cancel before the interrupt", async () => {
    const t = turn();
    claudeTool(t.sessionId, () =>
      bridge.stdout(t.sessionId, { type: "system", subtype: "task_started", task_id: "bg1", description: "Watch tests", backgrounded: true }),
    );
    const sending = adapter.sendTurn(t);
    await flush(20);
    expect(t.events).toContainEqual({ type: "background.updated", tasks: [{ taskId: "bg1", description: "Watch tests" }] });
    await adapter.cancelTurn(t.sessionId);
    await sending;
    const subtypes = bridge.sent(t.sessionId).filter((m) => m.type === "control_request").map((m) => (m.request as Obj).subtype);
    expect(subtypes.slice(-2)).toEqual(["stop_task", "interrupt"]);
    await adapter.stopSession(t.sessionId);
  });
});
