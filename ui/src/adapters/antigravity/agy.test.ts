import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { AntigravityAdapter, agyArguments } from "./agyAdapter";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

const CONV = "0b9c3a52-7c3e-4a0e-9d44-3c8f3f7f2a11";
let n = 0;
function turn(over: Partial<TurnRequest> = {}) {
  const events: HarnessEvent[] = [];
  return { sessionId: `agy-${++n}`, cwd: "/work/app", text: "hello", runtimeMode: "supervised", onEvent: (e: HarnessEvent) => events.push(e), events, ...over } as TurnRequest & { events: HarnessEvent[] };
}

function agyTool(sessionId: string, onUser: (out: (...l: unknown[]) => void) => void, init = true) {
  const out = (...lines: unknown[]) => bridge.stdout(sessionId, ...lines.map((l) => (typeof l === "string" ? l : JSON.stringify(l))));
  bridge.handle("harness_spawn", () => {
    if (init) queueMicrotask(() => out({ event: "init", conversation_id: CONV }));
    return 77;
  });
  bridge.tool(sessionId, { onLine: (m) => m.event === "user" && onUser(out) });
}

describe("Antigravity CLI", () => {
  it("puts its arguments in order", () => {
    expect(agyArguments({ agent: "reviewer", model: "gemini-3-pro-high", effort: "low", conversation: CONV, fullAccess: true })).toEqual([
      "--input-format", "stream-json", "--output-format", "stream-json", "--print-timeout", "30m", "--agent", "reviewer", "--model", "gemini-3-pro-low",
      "--conversation", CONV, "--dangerously-skip-permissions",
    ]);
    expect(agyArguments({ agent: "default", effort: "high", fullAccess: false })).toEqual([
      "--input-format", "stream-json", "--output-format", "stream-json", "--print-timeout", "30m", "--effort", "high",
    ]);
    expect(() => agyArguments({ agent: "default", conversation: "acp-123", fullAccess: false })).toThrow("Invalid Antigravity CLI conversation ID; ACP IDs cannot be resumed by the CLI.");
  });

  it("runs a turn from step updates and the result", async () => {
    const t = turn();
    agyTool(t.sessionId, (out) =>
      out(
        { event: "step_update", step_update: { step_index: 0, state: "RUNNING", step_type: "agent_response", text_delta: "Hel" } },
        { event: "step_update", step_update: { step_index: 1, state: "DONE", step_type: "tool", tool_name: "read_file", tool_info: { output: "ok" } } },
        { event: "step_update", step_update: { step_index: 2, state: "RUNNING", step_type: "agent_response", text_delta: "lo" } },
        { event: "result", result: { status: "SUCCESS", num_turns: 1, conversation_id: CONV, response: "Hello world", usage: { input_tokens: 10, output_tokens: 4, total_tokens: 14 } } },
      ),
    );
    const adapter = new AntigravityAdapter();
    await adapter.sendTurn(t);
    expect(bridge.sent(t.sessionId)[0]).toEqual({ event: "user", message: { content: "hello" } });
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["Hel", "lo", " world"]);
    expect(t.events).toContainEqual({ type: "usage", turn: { total: 14, input: 10, output: 4 } });
    expect(t.events.find((e) => e.type === "tool.updated")).toMatchObject({ status: "completed", detail: "ok" });
    expect(t.events).toContainEqual({ type: "session.providerBound", providerSessionId: CONV });
    await adapter.stopSession(t.sessionId);
  });

  it("starts a chosen agent only when the core lists it by id", async () => {
    bridge.handle("antigravity_cli_agents", () => [{ id: "reviewer", scope: "project" }]);
    const missing = turn({ modelSettings: { antigravityAgent: "writer" } });
    await expect(new AntigravityAdapter().sendTurn(missing)).rejects.toThrow('Antigravity CLI agent "writer" is unavailable in this project.');
    const t = turn({ modelSettings: { antigravityAgent: "reviewer" } });
    agyTool(t.sessionId, (out) => out({ event: "result", result: { status: "SUCCESS", num_turns: 1, conversation_id: CONV, response: "ok" } }));
    const adapter = new AntigravityAdapter();
    await adapter.sendTurn(t);
    expect(bridge.commands("harness_spawn")[0].args.args).toContain("reviewer");
    await adapter.stopSession(t.sessionId);
  });

  it("/QUOTA in capitals runs the usage report, not a chat turn", async () => {
    const t = turn({ text: "/QUOTA" });
    bridge.handle("harness_exec", () => "Quota: 80% left\n");
    await new AntigravityAdapter().sendTurn(t);
    expect(bridge.commands("harness_exec")[0].args.args).toEqual(["--print", "/quota", "--print-timeout", "30s"]);
    expect(bridge.commands("harness_spawn")).toHaveLength(0);
    expect(t.events).toEqual([{ type: "session.started" }, { type: "message.delta", text: "Quota: 80% left" }, { type: "message.completed" }]);
  });

  it("ignores a replayed SUCCESS of a resumed conversation", async () => {
    const t = turn();
    const adapter = new AntigravityAdapter();
    adapter.bindSession(t.sessionId, CONV, "/work/app");
    agyTool(t.sessionId, (out) => {
      out({ event: "result", result: { status: "SUCCESS", num_turns: 3, conversation_id: CONV, response: "old answer" } });
      out({ event: "step_update", step_update: { step_index: 0, state: "RUNNING", step_type: "agent_response", text_delta: "new" } });
      out({ event: "result", result: { status: "SUCCESS", num_turns: 4, conversation_id: CONV, response: "new" } });
    }, false);
    const sending = adapter.sendTurn(t);
    await flush();
    bridge.stdout(t.sessionId, JSON.stringify({ event: "result", result: { status: "SUCCESS", num_turns: 3, conversation_id: CONV } }));
    bridge.stdout(t.sessionId, JSON.stringify({ event: "init", conversation_id: CONV }));
    await sending;
    expect(bridge.commands("harness_spawn")[0].args.args).toEqual(expect.arrayContaining(["--conversation", CONV]));
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["new"]);
    await adapter.stopSession(t.sessionId);
  });

  it("a malformed line fails the turn and the instance", async () => {
    const t = turn();
    agyTool(t.sessionId, (out) => out("{broken"));
    const adapter = new AntigravityAdapter();
    await expect(adapter.sendTurn(t)).rejects.toThrow("Malformed Antigravity CLI stream.");
    expect(bridge.commands("harness_kill")).toHaveLength(1);
  });

  it("refuses steering and other slash commands", async () => {
    const adapter = new AntigravityAdapter();
    await expect(adapter.steerTurn()).rejects.toThrow("Antigravity CLI does not support steering in headless mode; queue a follow-up instead.");
    await expect(adapter.sendTurn(turn({ text: "/compact" }))).rejects.toThrow(/interactive slash commands are unavailable/);
  });
});
