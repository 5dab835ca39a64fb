import { readFileSync } from "node:fs";
import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { ClaudeAdapter } from "./claudeAdapter";
import { clearClaudeDeniedServersCache, deniedClaudeServerNames } from "./claudeDeniedServers";
import { claudeCanTypeText, claudeEchoShown, claudePromptReady, claudePromptState, claudeScreenShowsDialog } from "./claudeTerminal";
import {
  claudeContextBreakdown,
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

describe("Claude MCP servers switched off", () => {
  it("denies the user servers discovery reports off, and restarts a live chat once a switch clears the cache", async () => {
    clearClaudeDeniedServersCache();
    let rows = [
      { provider: "claude", name: "zeta", scope: "user", enabled: false },
      { provider: "claude", name: "alpha", scope: "user", enabled: false },
      { provider: "claude", name: "both", scope: "user", enabled: false },
      { provider: "claude", name: "both", scope: "local", enabled: true },
      { provider: "codex", name: "other", scope: "user", enabled: false },
    ];
    bridge.handle("mcp_discover", () => rows);
    const t = turn();
    claudeTool(t.sessionId, () => bridge.stdout(t.sessionId, ...answerLines("s")));
    await adapter.sendTurn(t);
    const settings = (args: string[]) => JSON.parse(args[args.indexOf("--settings") + 1]) as Obj;
    expect(settings(spawnArgs()[0]).deniedMcpServers).toEqual([{ serverName: "alpha" }, { serverName: "zeta" }]);
    // Cached per folder: the next message asks discovery nothing new and reuses the process.
    await adapter.sendTurn(turn({ sessionId: t.sessionId }));
    expect(bridge.commands("mcp_discover")).toHaveLength(1);
    expect(spawnArgs()).toHaveLength(1);
    rows = rows.map((r) => (r.name === "zeta" ? { ...r, enabled: true } : r));
    clearClaudeDeniedServersCache();
    await adapter.sendTurn(turn({ sessionId: t.sessionId }));
    expect(spawnArgs()).toHaveLength(2);
    expect(settings(spawnArgs()[1]).deniedMcpServers).toEqual([{ serverName: "alpha" }]);
    await adapter.stopSession(t.sessionId);
    const base = { account: "default", model: "m", ultracode: false, fast: false, thinking: false, runtimeMode: "supervised", planning: false, hooks: true };
    expect(claudeReuseDecision({ ...base, offServers: "alpha\nzeta" }, { ...base, offServers: "alpha" })).toEqual({ kind: "restart", reason: "Claude tools switched on or off" });
    expect(deniedClaudeServerNames([])).toEqual([]);
  });

  it("a tool of a discovered server offers to allow all of that server's tools for the chat", async () => {
    bridge.handle("mcp_discover", () => [{ provider: "claude", name: "docs", scope: "project", enabled: true }]);
    const t = turn();
    claudeTool(t.sessionId, () =>
      bridge.stdout(t.sessionId, { type: "control_request", request_id: "perm-m", request: { subtype: "can_use_tool", tool_name: "mcp__docs__search", input: { q: "x" } } }),
    );
    const sending = adapter.sendTurn(t);
    await flush(20);
    expect(t.events.find((e) => e.type === "approval.requested")).toMatchObject({ serverScope: { serverName: "docs", hint: "Allow all tools from docs for this chat." } });
    await adapter.cancelTurn(t.sessionId);
    await sending;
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

// Replays a fixture captured from the real CLI: its first line answers the
// initialize request, lines [1, upTo) follow the prompt; the session id the
// adapter chose replaces the captured one.
const FIXTURE_SESSION = "11111111-2222-4333-8444-555555555555";
function replayFixture(t: TurnRequest, name: string, upTo?: (lines: Obj[]) => number) {
  const recorded = readFileSync(`src/adapters/claude/fixtures/${name}`, "utf8").split("\n").filter((l) => l.trim());
  let lines: string[] = [];
  bridge.tool(t.sessionId, {
    onLine: (m) => {
      if (!lines.length) {
        const args = bridge.commands("harness_spawn")[0].args.args as string[];
        const sid = args[args.indexOf("--session-id") + 1];
        lines = recorded.map((l) => l.split(FIXTURE_SESSION).join(sid));
      }
      if (m.type === "control_request") bridge.stdout(t.sessionId, lines[0].replace(/"request_id":"orvex[-_]1"/, `"request_id":"${m.request_id}"`));
      else if (m.type === "user") bridge.stdout(t.sessionId, ...lines.slice(1, upTo ? upTo(recorded.map((l) => JSON.parse(l))) : undefined));
    },
  });
  return {
    recorded: recorded.map((l) => JSON.parse(l) as Obj),
    play: (from: number, to: number) => bridge.stdout(t.sessionId, ...lines.slice(from, to)),
  };
}

describe("Claude Code with output captured from the real CLI", () => {
  it("replays one turn: text once, then fork point, context and usage, and the turn ends", async () => {
    const t = turn();
    replayFixture(t, "claude-turn.jsonl");
    await adapter.sendTurn(t);
    const types = t.events.map((e) => e.type);
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hello from the fake model.");
    const fork = types.indexOf("turn.forkPoint");
    expect(types.slice(fork, fork + 3)).toEqual(["turn.forkPoint", "context", "usage"]);
    const args = spawnArgs()[0];
    const sid = args[args.indexOf("--session-id") + 1];
    expect(t.events.filter((e) => e.type === "session.providerBound")).toEqual([{ type: "session.providerBound", providerSessionId: sid }]);
    expect(t.events.find((e) => e.type === "turn.metrics")).toMatchObject({ inputTokens: 20, outputTokens: 7, cacheReadTokens: 300 });
    // The diagnostic log hears of the answering message and of the result with its cost.
    const measured = t.events.filter((e) => e.type === "diagnostic.measurement").map((e) => [e.scope, String(e.identity).split(":")[0], typeof e.costUsd]);
    expect(new Set(measured.map((m) => m.join(" ")))).toEqual(new Set(["message msg_fixture_1 undefined", "sdk-result claude-sdk-result number"]));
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

// The real CLI's lines for a turn that starts a background shell command:
// the result comes while the command runs, then the command ends and the
// tool runs a round of its own about it.
describe("Claude Code background work, captured from the real CLI", () => {
  const firstResultOf = (lines: Obj[]) => lines.findIndex((m) => m.type === "result");

  // Plays the prompted round; the rest is handed back for the test to play.
  async function startBackgroundTurn() {
    const t = turn();
    const { recorded, play } = replayFixture(t, "claude-background.jsonl", (lines) => firstResultOf(lines) + 1);
    let settled = false;
    const sending = adapter.sendTurn(t).finally(() => (settled = true));
    await flush(20);
    const firstResult = firstResultOf(recorded);
    const init = recorded.findIndex((m, i) => i > firstResult && m.type === "system" && m.subtype === "init");
    return { t, sending, settled: () => settled, play, firstResult, init, total: recorded.length };
  }

  it("keeps the turn open while the command runs, ends it when the tool starts its own round, and shows that round as an external turn", async () => {
    const { t, sending, settled, play, firstResult, init, total } = await startBackgroundTurn();
    expect(settled()).toBe(false);
    const task = t.events.find((e) => e.type === "tool.started" && String(e.callId).startsWith("background:"))!;
    expect(task).toMatchObject({ title: "Wait two seconds", kind: "execute", status: "in_progress", background: true });
    expect(t.events).toContainEqual({ type: "background.updated", tasks: [{ taskId: String(task.callId).slice("background:".length), description: "Wait two seconds" }] });
    expect(adapter.canIdlePark(t.sessionId)).toBe(false);

    play(firstResult + 1, init);
    await flush();
    expect(settled()).toBe(false);
    expect(t.events).toContainEqual({ type: "background.updated", tasks: [] });
    expect(t.events).toContainEqual(expect.objectContaining({ type: "tool.updated", callId: task.callId, status: "completed" }));

    const before = t.events.length;
    play(init, total);
    await sending;
    const later = t.events.slice(before);
    expect(later.slice(0, 2).map((e) => e.type)).toEqual(["message.completed", "reasoning.completed"]);
    const started = later.find((e) => e.type === "externalTurn.started")!;
    expect(started).toMatchObject({ text: "", notice: 'Background command "Wait two seconds" completed (exit code 0)' });
    const wrapped = later.filter((e) => e.type === "externalTurn.event").map((e) => e.event as HarnessEvent);
    expect(later.filter((e) => e.type === "externalTurn.event").every((e) => e.turnId === started.turnId)).toBe(true);
    expect(wrapped.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("The background job finished.");
    expect(wrapped.map((e) => e.type)).toEqual(expect.arrayContaining(["turn.model", "usage", "turn.metrics"]));
    expect(later.at(-1)).toEqual({ type: "externalTurn.finished", turnId: started.turnId });
    expect(t.events.filter((e) => e.type === "message.delta" && e.text === "The background job finished.")).toEqual([]);

    // The transcript: the prompted answer, then the tool's own round.
    const { applyHarnessEvents, startTurn, finishTurn } = await import("../../transcript/reducer");
    let state = startTurn({ id: t.sessionId, harness: "claude", cwd: "/work/app", blocks: [] }, "Run the job in the background.");
    state = applyHarnessEvents(state, t.events.slice(0, before + 2));
    state = finishTurn(state);
    state = applyHarnessEvents(state, later.slice(2));
    const texts = state.blocks.map((b) => [b.role, b.text, b.externalTurnId ? "external" : ""]);
    expect(texts).toContainEqual(["assistant", "Started the job in the background.", ""]);
    expect(texts).toContainEqual(["system", 'Background command "Wait two seconds" completed (exit code 0)', "external"]);
    expect(texts).toContainEqual(["assistant", "The background job finished.", "external"]);
    expect(state.externalTurnId).toBeUndefined();
    await adapter.stopSession(t.sessionId);
  });

  it("completes the turn 15 s after the last background work ends when the tool does not go on", async () => {
    const { sending, settled, play, firstResult, init } = await startBackgroundTurn();
    vi.useFakeTimers();
    try {
      play(firstResult + 1, init);
      await vi.advanceTimersByTimeAsync(14_900);
      expect(settled()).toBe(false);
      await vi.advanceTimersByTimeAsync(200);
      expect(settled()).toBe(true);
    } finally {
      vi.useRealTimers();
    }
    await sending;
  });
});

describe("Claude external turns", () => {
  const assistant = (sid: string, id: string, text: string, model = "claude-opus-4-6") => ({
    type: "assistant", session_id: sid, uuid: `u-${id}`, parent_tool_use_id: null,
    message: { id, model, content: [{ type: "text", text }], usage: { input_tokens: 4, output_tokens: 2 } },
  });
  const result = (sid: string) => ({ type: "result", subtype: "success", session_id: sid, is_error: false, usage: { input_tokens: 4, output_tokens: 2 } });

  async function remoteSession() {
    const t = turn();
    let sid = "";
    bridge.tool(t.sessionId, {
      onLine: (m) => {
        if (!sid) {
          const args = bridge.commands("harness_spawn")[0].args.args as string[];
          sid = args[args.indexOf("--session-id") + 1];
        }
        if (m.type === "control_request") {
          const req = m.request as Obj;
          const response = req.subtype === "remote_control" ? { session_url: "https://claude.ai/code/session_1" } : {};
          bridge.stdout(t.sessionId, { type: "control_response", response: { subtype: "success", request_id: m.request_id, response } });
        } else if (m.type === "user") bridge.stdout(t.sessionId, ...answerLines(sid));
      },
    });
    await adapter.sendTurn(t);
    await adapter.setRemoteControl({ sessionId: t.sessionId, enabled: true, name: "laptop" });
    return { t, sid: () => sid };
  }

  it("shows a message from another device as an external turn and holds an own turn until it ends", async () => {
    const { t, sid } = await remoteSession();
    expect(t.events).toContainEqual({ type: "remoteControl.changed", status: "on", url: "https://claude.ai/code/session_1" });
    bridge.stdout(t.sessionId, { type: "user", session_id: sid(), uuid: "remote-1", parent_tool_use_id: null, message: { role: "user", content: [{ type: "text", text: "fix the flaky test" }] } });
    bridge.stdout(t.sessionId, assistant(sid(), "msg_r1", "On it."));
    await flush();
    const started = t.events.find((e) => e.type === "externalTurn.started")!;
    expect(started).toMatchObject({ text: "fix the flaky test", nativeId: "remote-1" });
    expect(t.events).toContainEqual({ type: "externalTurn.event", turnId: started.turnId, event: { type: "turn.model", turnModel: { harness: "claude", id: "claude-opus-4-6", name: "claude-opus-4-6" } } });
    expect(t.events).toContainEqual({ type: "externalTurn.event", turnId: started.turnId, event: { type: "message.delta", text: "On it." } });
    expect(adapter.isIdle(t.sessionId)).toBe(false);

    const own = turn({ sessionId: t.sessionId, text: "and then the docs", onEvent: t.onEvent });
    const sending = adapter.sendTurn(own);
    await flush();
    const prompts = () => bridge.sent(t.sessionId).filter((m) => m.type === "user").length;
    expect(prompts()).toBe(1);
    bridge.stdout(t.sessionId, result(sid()));
    await sending;
    expect(t.events).toContainEqual({ type: "externalTurn.finished", turnId: started.turnId });
    expect(prompts()).toBe(2);
    await adapter.stopSession(t.sessionId);
  });

  it("a cancel ends the wait on an external turn without sending the prompt; an exit interrupts the external turn", async () => {
    const { t, sid } = await remoteSession();
    bridge.stdout(t.sessionId, assistant(sid(), "msg_r2", "Working"));
    await flush();
    const started = t.events.find((e) => e.type === "externalTurn.started")!;
    expect(started).toMatchObject({ text: "" });
    const own = turn({ sessionId: t.sessionId, text: "queued", onEvent: t.onEvent });
    const sending = adapter.sendTurn(own);
    await flush();
    await adapter.cancelTurn(t.sessionId);
    await sending;
    expect(bridge.sent(t.sessionId).filter((m) => m.type === "user")).toHaveLength(1);
    bridge.exit(t.sessionId, 1);
    await flush();
    expect(t.events).toContainEqual({ type: "externalTurn.event", turnId: started.turnId, event: { type: "session.error", message: "The other device's turn was interrupted when the connection closed." } });
    const tail = t.events.slice(-3).map((e) => e.type);
    expect(tail).toEqual(["externalTurn.finished", "remoteControl.changed", "session.ended"]);
  });
});

describe("Claude control requests from outside and the context report", () => {
  const report = {
    totalTokens: 41_000, maxTokens: 200_000, model: "claude-sonnet-4-6", autoCompactThreshold: 167_000,
    categories: [{ name: "System prompt", tokens: 3_000 }, { name: "Free space", tokens: 126_000, kind: "free" }, { name: "Autocompact buffer", tokens: 33_000, kind: "buffer" }],
    memoryFiles: [{ path: "/work/app/CLAUDE.md", tokens: 420 }],
    mcpTools: [{ serverName: "github", tokens: 300, isLoaded: true }, { serverName: "github", tokens: 200, isLoaded: false }, { serverName: "db", tokens: 90 }],
    skills: { includedSkills: 3, tokens: 800 },
    messageBreakdown: { toolCallTokens: 1, toolResultTokens: 2, attachmentTokens: 3, assistantMessageTokens: 4, userMessageTokens: 5, unattributedTokens: 6 },
  };

  it("asks Claude Code for its context report when idle and reads it", async () => {
    const t = turn();
    const asked: Obj[] = [];
    bridge.tool(t.sessionId, {
      onLine: (m) => {
        if (m.type === "control_request") {
          const req = m.request as Obj;
          asked.push(req);
          bridge.stdout(t.sessionId, { type: "control_response", response: { subtype: "success", request_id: m.request_id, response: req.subtype === "get_context_usage" ? report : {} } });
        } else if (m.type === "user") bridge.stdout(t.sessionId, ...answerLines("s"));
      },
    });
    await adapter.sendTurn(t);
    const breakdown = await adapter.inspectContext(t.sessionId);
    expect(asked.at(-1)).toEqual({ subtype: "get_context_usage", detail: "summary" });
    expect(breakdown).toEqual({
      source: "claude", totalTokens: 41_000, windowTokens: 200_000, model: "claude-sonnet-4-6", autoCompactThreshold: 167_000,
      categories: [{ name: "System prompt", tokens: 3_000, kind: "used" }, { name: "Free space", tokens: 126_000, kind: "free" }, { name: "Autocompact buffer", tokens: 33_000, kind: "buffer" }],
      memoryFiles: [{ path: "/work/app/CLAUDE.md", tokens: 420 }],
      mcpServers: [{ serverName: "github", tokens: 500, toolCount: 2, deferredTools: 1 }, { serverName: "db", tokens: 90, toolCount: 1, deferredTools: 0 }],
      skills: { count: 3, tokens: 800 },
      messages: { toolCalls: 1, toolResults: 2, attachments: 3, assistant: 4, user: 5, unattributed: 6 },
    });
    await expect(adapter.sendControlRequest(t.sessionId, "interrupt")).rejects.toThrow("Unsupported Claude control request");
    await expect(adapter.sendControlRequest("no-such-chat", "get_settings")).rejects.toThrow("Claude Code is not initialized");
    const aborted = new AbortController();
    aborted.abort();
    await expect(adapter.sendControlRequest(t.sessionId, "get_settings", { signal: aborted.signal })).rejects.toThrow("Claude control request cancelled");
    // Request ids count up across the window: "orvex_" and a number.
    const ids = bridge.sent(t.sessionId).filter((m) => m.type === "control_request").map((m) => String(m.request_id));
    expect(ids.every((id) => /^orvex_\d+$/.test(id))).toBe(true);
    expect(new Set(ids).size).toBe(ids.length);
    await adapter.stopSession(t.sessionId);
    expect(await adapter.inspectContext(t.sessionId)).toBeUndefined();
  });

  it.each([
    ["a category of an unknown kind", { categories: [{ name: "x", tokens: 1, kind: "odd" }] }],
    ["categories that are not a list", { categories: {} }],
    ["a memory file without tokens", { memoryFiles: [{ path: "/a" }] }],
    ["an MCP tool without a server", { mcpTools: [{ tokens: 3 }] }],
    ["skills without a count", { skills: { tokens: 3 } }],
    ["a partial message breakdown", { messageBreakdown: { toolCallTokens: 1 } }],
    ["negative totals", { totalTokens: -1 }],
  ])("rejects the whole report for %s", (_what, patch) => {
    expect(claudeContextBreakdown({ ...report, ...patch })).toBeUndefined();
  });
});

describe("Claude interactive terminal helpers", () => {
  const frame = "─".repeat(40);
  it.each([
    [["", frame, "❯ ", frame], 2, 2, false, true],
    [["", frame, '❯ Try "fix lint errors"', frame], 2, 2, false, true],
    [["", frame, "❯ half typed", frame], 2, 2, false, false],
    [["", frame, "❯ placeholder", frame], 2, 2, true, true],
    [["Do you trust the files in this folder?", frame, "❯ ", frame], 2, 2, false, false],
    [["", "❯ ", frame], 1, 2, false, false],
    [["", frame, "> ", frame], 2, 2, false, false],
  ])("screen %j with the cursor at %i:%i is ready: %s", (lines, row, col, dim, ready) => {
    const line = [...(lines[row] ?? "")];
    const rows = {
      before: line.slice(0, col).join(""),
      after: line.slice(col).join(""),
      afterIsDim: dim,
      above: lines[row - 1] ?? "",
      below: lines[row + 1] ?? "",
      screen: lines.slice(row, row + 14).join("\n"),
    };
    // A dialog above the prompt row shows only in the whole-screen test.
    expect(claudePromptReady(claudePromptState(rows)) && !claudeScreenShowsDialog(lines.join("\n"))).toBe(ready);
  });

  it("reads the frame rows directly around the prompt and dialogs in the 14 rows from it", () => {
    const frame = "─".repeat(40);
    const base = { before: "❯ ", after: "", afterIsDim: false, above: frame, below: frame, screen: "❯ " };
    expect(claudePromptReady(claudePromptState(base))).toBe(true);
    expect(claudePromptState({ ...base, above: "" }).frameAbove).toBe(false);
    expect(claudePromptState({ ...base, screen: "❯ \n" + "\n".repeat(12) + "Select model" }).dialogFree).toBe(false);
  });

  it("spots dialogs", () => {
    for (const text of ["Enter to confirm · Esc to cancel", "Select a model", "Select model", "Choose the text style", "Select login method:", "Type to search"]) {
      expect(claudeScreenShowsDialog(text)).toBe(true);
    }
    expect(claudeScreenShowsDialog("❯ fix the bug")).toBe(false);
  });

  it.each([
    ["fix the bug", true],
    ["line one\nline two", true],
    ["single", false],
    ["   ", false],
    ["/compact now", false],
    ["-p do it", false],
    ["tab\there", false],
    ["x ".repeat(8_193), false],
    ["x ".repeat(8_192), true],
    ["😀 ".repeat(5_461) + "a", true],
    ["😀 ".repeat(5_462), false],
    ["next\u0085line here", false],
  ])("%j can be typed: %s", (text, ok) => {
    expect(claudeCanTypeText(text)).toBe(ok);
  });

  it("treats an empty draft, a hint or only the first letter as no echo", () => {
    expect(claudeEchoShown("", "fix it")).toBe(false);
    expect(claudeEchoShown('Try "refactor"', "fix it")).toBe(false);
    expect(claudeEchoShown("f", "fix it")).toBe(false);
    expect(claudeEchoShown("fix", "fix it")).toBe(true);
    expect(claudeEchoShown("/", "/compact")).toBe(true);
    expect(claudeEchoShown("4", "  42 apples")).toBe(false);
    expect(claudeEchoShown("y", "y")).toBe(true);
  });
});

describe("Claude transcripts written by the real CLI", () => {
  const translate = (name: string) => {
    const cursor = newTranscriptCursor();
    return readFileSync(`src/adapters/claude/fixtures/${name}`, "utf8").split("\n").flatMap((line) => translateClaudeTranscriptLine(line, cursor));
  };

  it("translates a one-answer conversation", () => {
    const events = translate("claude-turn-transcript.jsonl");
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hello from the fake model.");
    expect(events).toContainEqual({ type: "turn.model", turnModel: { harness: "claude", id: "claude-sonnet-4-6", name: "claude-sonnet-4-6" } });
    expect(events.filter((e) => e.type === "context").at(-1)).toMatchObject({ used: expect.any(Number) });
  });

  it("translates a background command and the tool's own round after it, each answer its own message", () => {
    const events = translate("claude-background-transcript.jsonl");
    const started = events.find((e) => e.type === "tool.started")!;
    expect(started).toMatchObject({ callId: "toolu_bg_1", kind: "execute" });
    expect(events).toContainEqual(expect.objectContaining({ type: "tool.updated", callId: "toolu_bg_1", status: "completed", detail: expect.stringContaining("Command running in background") }));
    const texts = events.filter((e) => e.type === "message.delta").map((e) => e.text);
    expect(texts).toEqual(["Started the job in the background.", "The background job finished."]);
    const second = events.findIndex((e) => e.type === "message.delta" && e.text === "The background job finished.");
    expect(events.slice(0, second).map((e) => e.type).lastIndexOf("message.completed")).toBeGreaterThan(events.findIndex((e) => e.type === "message.delta"));
  });
});

describe("Claude session start and the shared adapter contract", () => {
  it("fails a tool that does not initialise within 8 s; a native resume fails without starting anew", async () => {
    vi.useFakeTimers();
    try {
      for (const [over, message] of [
        [{}, "Claude Code did not initialize"],
        [{ nativeResume: { providerSessionId: "5a1d0c52-6a35-4b0e-9f8e-2c5a0f0e7d11" } }, "Claude Code could not resume the original conversation. No new conversation was started."],
      ] as const) {
        const t = turn(over);
        bridge.tool(t.sessionId, {});
        let failure: unknown;
        const sending = adapter.sendTurn(t).catch((e) => (failure = e));
        await vi.advanceTimersByTimeAsync(7_900);
        expect(failure).toBeUndefined();
        await vi.advanceTimersByTimeAsync(200);
        await sending;
        expect((failure as Error).message).toBe(message);
        expect(bridge.sent(t.sessionId).filter((m) => m.type === "user")).toEqual([]);
        expect(bridge.commands("harness_kill").some((c) => c.args.sessionId === t.sessionId)).toBe(true);
      }
    } finally {
      vi.useRealTimers();
    }
  });

  it("a cancel during start sends no prompt", async () => {
    const t = turn();
    claudeTool(t.sessionId);
    const sending = adapter.sendTurn(t);
    await adapter.cancelTurn(t.sessionId);
    await sending;
    expect(bridge.sent(t.sessionId).filter((m) => m.type === "user")).toEqual([]);
    await adapter.stopSession(t.sessionId);
  });

  it("a stop denies the open approval before the kill", async () => {
    const t = turn();
    claudeTool(t.sessionId, () =>
      bridge.stdout(t.sessionId, { type: "control_request", request_id: "perm-9", request: { subtype: "can_use_tool", tool_name: "Write", input: { file_path: "/work/app/a.txt", content: "x" }, tool_use_id: "toolu_9" } }),
    );
    const sending = adapter.sendTurn(t);
    await flush(20);
    expect(t.events.some((e) => e.type === "approval.requested")).toBe(true);
    await adapter.stopSession(t.sessionId);
    await sending;
    const order = bridge.calls.filter((c) => c.name === "harness_kill" || (c.name === "harness_write" && String(c.args.line).includes("perm-9"))).map((c) => c.name);
    expect(order).toEqual(["harness_write", "harness_kill"]);
    expect(t.events).toContainEqual({ type: "approval.resolved", requestId: "perm-9", decision: "deny" });
  });

  it("a chat moved to another folder starts a fresh conversation", async () => {
    const t = turn();
    claudeTool(t.sessionId, () => bridge.stdout(t.sessionId, ...answerLines("s")));
    await adapter.sendTurn(t);
    const first = spawnArgs()[0];
    await adapter.sendTurn(turn({ sessionId: t.sessionId, cwd: "/work/other" }));
    const second = spawnArgs()[1];
    expect(second).not.toContain("--resume");
    expect(second[second.indexOf("--session-id") + 1]).not.toBe(first[first.indexOf("--session-id") + 1]);
    expect(bridge.commands("harness_spawn")[1].args.cwd).toBe("/work/other");
    await adapter.stopSession(t.sessionId);
  });
});

describe("Claude questions", () => {
  it("shows one question at a time and answers with the prompts mapped to the chosen labels", async () => {
    const t = turn();
    const ask = (id: string, question: string) => ({
      type: "control_request", request_id: id,
      request: { subtype: "can_use_tool", tool_name: "AskUserQuestion", tool_use_id: `toolu_${id}`, input: { questions: [{ question, header: "Pick", options: [{ label: "Red" }, { label: "Blue" }], multiSelect: false }] } },
    });
    claudeTool(t.sessionId, () => bridge.stdout(t.sessionId, ask("q1", "Which colour?"), ask("q2", "Which shade?")));
    const sending = adapter.sendTurn(t);
    await flush(20);
    const asked = () => t.events.filter((e) => e.type === "question.asked");
    expect(asked().map((e) => e.requestId)).toEqual(["q1"]);
    const first = asked()[0] as unknown as { questions: { id: string; options: { id: string; label: string }[] }[] };
    const q = first.questions[0];
    adapter.respondQuestion(t.sessionId, "q1", { kind: "answered", answers: { [q.id]: [q.options.find((o) => o.label === "Blue")!.id] } });
    await flush();
    expect(asked().map((e) => e.requestId)).toEqual(["q1", "q2"]);
    const answer = bridge.sent(t.sessionId).find((m) => m.type === "control_response" && (m.response as Obj).request_id === "q1")!;
    expect(((answer.response as Obj).response as Obj).updatedInput).toMatchObject({ answers: { "Which colour?": "Blue" } });
    adapter.respondQuestion(t.sessionId, "q2", { kind: "skipped" });
    await flush();
    const skipped = bridge.sent(t.sessionId).find((m) => m.type === "control_response" && (m.response as Obj).request_id === "q2")!;
    expect((skipped.response as Obj).response).toEqual({ behavior: "deny", message: "User cancelled tool execution." });
    await adapter.cancelTurn(t.sessionId);
    await sending;
    await adapter.stopSession(t.sessionId);
  });
});

describe("Claude subagents", () => {
  it("puts a subagent's work on its agent row, never in the chat text", async () => {
    const t = turn();
    let sid = "";
    claudeTool(t.sessionId, () => {
      sid = (spawnArgs()[0])[spawnArgs()[0].indexOf("--session-id") + 1];
      bridge.stdout(
        t.sessionId,
        { type: "assistant", session_id: sid, uuid: "a1", message: { id: "m1", content: [{ type: "tool_use", id: "toolu_agent", name: "Task", input: { description: "Survey the tests", prompt: "look", model: "claude-haiku-4-5" } }] } },
        { type: "system", subtype: "task_started", session_id: sid, task_id: "t1", tool_use_id: "toolu_agent", description: "Survey the tests", task_type: "local_agent" },
        { type: "assistant", session_id: sid, parent_tool_use_id: "toolu_agent", message: { id: "m2", model: "claude-haiku-4-5", content: [{ type: "text", text: "Reading the suite" }, { type: "tool_use", id: "toolu_sub", name: "Read", input: { file_path: "/work/app/a.test.ts" } }] } },
        { type: "tool_progress", session_id: sid, tool_use_id: "toolu_sub", parent_tool_use_id: "toolu_agent", tool_name: "Read" },
        { type: "user", session_id: sid, parent_tool_use_id: "toolu_agent", message: { content: [{ type: "tool_result", tool_use_id: "toolu_sub", content: "test body" }] } },
        { type: "user", session_id: sid, message: { content: [{ type: "tool_result", tool_use_id: "toolu_agent", content: "Found 3 suites" }] } },
        { type: "result", subtype: "success", session_id: sid, is_error: false },
      );
    });
    await adapter.sendTurn(t);
    expect(t.events).toContainEqual(expect.objectContaining({ type: "tool.started", callId: "toolu_agent", kind: "agent", status: "in_progress", agentModel: "claude-haiku-4-5" }));
    expect(t.events).toContainEqual(expect.objectContaining({ type: "agent.step", callId: "toolu_agent", kind: "message", text: "Reading the suite" }));
    expect(t.events).toContainEqual(expect.objectContaining({ type: "agent.step", callId: "toolu_agent", stepId: "tool:toolu_sub", toolKind: "read" }));
    expect(t.events).toContainEqual({ type: "tool.updated", callId: "toolu_agent", status: "in_progress" });
    expect(t.events).toContainEqual({ type: "tool.updated", callId: "toolu_agent", status: "completed", detail: "Found 3 suites" });
    expect(t.events.filter((e) => e.type === "message.delta")).toEqual([]);
    await adapter.stopSession(t.sessionId);
  });
});

describe("Claude Code after an interrupt", () => {
  it("the interrupted turn's late result does not end the next turn", async () => {
    const t = turn();
    let prompts = 0;
    claudeTool(t.sessionId, () => {
      prompts += 1;
      if (prompts === 1) {
        bridge.stdout(t.sessionId, { type: "control_request", request_id: "perm-x", request: { subtype: "can_use_tool", tool_name: "Bash", input: { command: "rm -rf out" }, tool_use_id: "toolu_x" } });
        return;
      }
      // As the real CLI does: the result of the interrupted turn, then the new round.
      bridge.stdout(t.sessionId, { type: "result", subtype: "error_during_execution", is_error: true, terminal_reason: "aborted_tools", stop_reason: "tool_use" });
      setTimeout(() => bridge.stdout(t.sessionId, ...answerLines("s")), 5);
    });
    const first = adapter.sendTurn(t);
    await flush(20);
    await adapter.cancelTurn(t.sessionId);
    await first;
    const next = turn({ sessionId: t.sessionId, onEvent: t.onEvent });
    const before = t.events.length;
    await adapter.sendTurn(next);
    const later = t.events.slice(before);
    expect(later.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hi there");
    expect(later.some((e) => e.type === "session.error")).toBe(false);
    await adapter.stopSession(t.sessionId);
  });
});
