import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { applyHarnessEvents, startTurn } from "../../transcript/reducer";
import { OMP, PI, PiAdapter } from "./piAdapter";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

type Obj = Record<string, unknown>;
let n = 0;
function turn(over: Partial<TurnRequest> = {}) {
  const events: HarnessEvent[] = [];
  return { sessionId: `pi-chat-${++n}`, cwd: "/work/app", text: "hello", onEvent: (e: HarnessEvent) => events.push(e), events, ...over } as TurnRequest & { events: HarnessEvent[] };
}

// A Pi child in RPC mode; `onPrompt` plays the turn's events.
function piTool(sessionId: string, onPrompt: (m: Obj, out: (...l: Obj[]) => void) => void, state: Obj = { sessionId: "pi-sess-1", model: { provider: "anthropic", id: "claude-sonnet-4-6", contextWindow: 200000 } }) {
  const out = (...lines: Obj[]) => bridge.stdout(sessionId, ...lines);
  bridge.tool(sessionId, {
    onLine: (m) => {
      const ok = (data: Obj = {}) => out({ type: "response", id: m.id, command: m.type, success: true, data });
      if (m.type === "get_state") ok(state);
      else if (m.type === "prompt") {
        ok({});
        onPrompt(m, out);
      } else if (m.type === "get_session_stats") ok({ contextUsage: { tokens: 1234, contextWindow: 200000 } });
      else if (m.type !== "extension_ui_response") ok({});
    },
  });
}

describe("Pi and omp", () => {
  it("prompts with an mc_turn_ id, streams, settles once after a retry", async () => {
    const t = turn();
    piTool(t.sessionId, (_m, out) => {
      out({ type: "agent_start" });
      out({ type: "message_update", assistantMessageEvent: { type: "text_delta", delta: "Hi" } });
      out({ type: "message_end", message: { role: "assistant", stopReason: "error", errorMessage: "overloaded" } });
      out({ type: "agent_end", willRetry: true });
      out({ type: "message_update", assistantMessageEvent: { type: "text_delta", delta: " again" } });
      out({ type: "agent_end", willRetry: false });
    });
    const adapter = new PiAdapter(PI);
    await adapter.sendTurn(t);
    const prompt = bridge.sent(t.sessionId).find((m) => m.type === "prompt")!;
    expect(String(prompt.id)).toMatch(/^mc_turn_[0-9a-f-]{36}$/);
    expect(prompt.message).toBe("hello");
    expect(t.events.filter((e) => e.type === "session.error")).toEqual([]);
    expect(t.events.filter((e) => e.type === "message.completed")).toHaveLength(1);
    expect(t.events).toContainEqual({ type: "context", used: 1234, window: 200000 });
    expect(bridge.commands("harness_spawn")[0].args.args).toEqual(["--mode", "rpc"]);
    await adapter.stopSession(t.sessionId);
  });

  it("omp says when its advisor reviewed the turn; Pi has no advisor", async () => {
    for (const [tool, seen] of [[OMP, true], [PI, false]] as const) {
      const t = turn();
      piTool(t.sessionId, (_m, out) => {
        out({ type: "agent_start" });
        out({ type: "advisor_yielded" });
        out({ type: "agent_end", willRetry: false });
      });
      const adapter = new PiAdapter(tool);
      await adapter.sendTurn(t);
      expect(t.events.some((e) => e.type === "status" && e.text === "Advisor reviewed this turn")).toBe(seen);
      await adapter.stopSession(t.sessionId);
    }
  });

  it("a rejected resume starts afresh without the binding", async () => {
    const t = turn();
    const adapter = new PiAdapter(OMP);
    adapter.bindSession(t.sessionId, "old-session", "/work/app");
    let starts = 0;
    bridge.handle("harness_spawn", (args) => {
      starts++;
      const resumed = (args.args as string[]).includes("--resume");
      queueMicrotask(() => {
        if (resumed) bridge.emit("harness-exit", { sessionId: t.sessionId, code: 1, pid: 100 + starts });
      });
      return 100 + starts;
    });
    piTool(t.sessionId, (_m, out) => out({ type: "agent_end", willRetry: false }));
    await adapter.sendTurn(t);
    const spawns = bridge.commands("harness_spawn").map((c) => c.args.args);
    expect(spawns[0]).toEqual(["--mode", "rpc", "--resume", "old-session"]);
    expect(spawns[1]).toEqual(["--mode", "rpc"]);
    expect(adapter.boundId(t.sessionId)).toBe("pi-sess-1");
    await adapter.stopSession(t.sessionId);
  });

  it("an agent tool with three subagents gives one Delegate subagents row and three agent rows", async () => {
    const t = turn();
    const results = ["Scan API", "Scan UI", "Scan DB"].map((description) => ({ description, status: "completed", output: `${description} done` }));
    piTool(t.sessionId, (_m, out) => {
      out({ type: "tool_execution_start", toolCallId: "call-a", toolName: "subagent", args: { tasks: [1, 2, 3] } });
      out({ type: "tool_execution_end", toolCallId: "call-a", toolName: "subagent", args: { tasks: [1, 2, 3] }, result: { content: [], details: { results } } });
      out({ type: "agent_end", willRetry: false });
    });
    const adapter = new PiAdapter(PI);
    await adapter.sendTurn(t);
    const state = applyHarnessEvents(startTurn({ id: "x", harness: "pi", cwd: "/work/app", blocks: [] }, "go"), t.events);
    const tools = state.blocks.filter((b) => b.role === "tool");
    expect(tools.map((b) => b.text)).toEqual(["Delegate subagents", "Scan API", "Scan UI", "Scan DB"]);
    expect(tools.slice(1).map((b) => b.tool!.status)).toEqual(["completed", "completed", "completed"]);
    await adapter.stopSession(t.sessionId);
  });

  it("a Pi select dialog allowed by the user answers with its first option", async () => {
    const t = turn();
    piTool(t.sessionId, (_m, out) => out({ type: "extension_ui_request", id: "ui-1", method: "select", title: "Pick", options: ["alpha", "beta"] }));
    const adapter = new PiAdapter(PI);
    const sending = adapter.sendTurn(t);
    await flush();
    expect(t.events.find((e) => e.type === "approval.requested")).toMatchObject({ requestId: "ui-1", title: "Pick", kind: "other" });
    adapter.respondApproval(t.sessionId, "ui-1", "allow");
    await flush();
    expect(bridge.sent(t.sessionId).find((m) => m.type === "extension_ui_response")).toEqual({ type: "extension_ui_response", id: "ui-1", value: "alpha" });
    await adapter.cancelTurn(t.sessionId);
    await sending;
    await adapter.stopSession(t.sessionId);
  });
});

describe("Pi and omp slash commands", () => {
  it("Pi lists its skills from a short-lived session-less child that is killed afterwards", async () => {
    bridge.handle("harness_spawn", (args) => {
      const id = String(args.sessionId);
      bridge.tool(id, {
        onLine: (m) =>
          bridge.stdout(id, {
            type: "response", id: m.id, command: m.type, success: true,
            data: { commands: [{ name: "skill:review", source: "skill", description: "Review code" }, { name: "compact", source: "builtin" }] },
          }),
      });
      return 321;
    });
    const list = await new PiAdapter(PI).commands.discover("chat", "/work/app");
    expect(list).toEqual([{ name: "review", description: "Review code", invocation: "skill:review", source: "pi" }]);
    const spawn = bridge.commands("harness_spawn")[0].args;
    expect(String(spawn.sessionId)).toMatch(/^orvex-pi-skills-[0-9a-f-]{36}$/);
    expect(spawn.args).toEqual(["--mode", "rpc", "--no-session"]);
    expect(bridge.commands("harness_kill")[0].args.sessionId).toBe(spawn.sessionId);
  });

  it("omp keeps the first of repeated names and refuses an answer without a list", async () => {
    const { ompCommands } = await import("./piAdapter");
    expect(ompCommands({ commands: [{ name: "plan", description: "a" }, { name: "plan", description: "b" }, { name: "has space" }, { name: "a/b" }] })).toEqual([
      { name: "plan", invocation: "plan", source: "omp", description: "a" },
    ]);
    expect(() => ompCommands({})).toThrow("OMP get_available_commands returned no commands array");
  });
});
