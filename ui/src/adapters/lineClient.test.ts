import { FakeBridge, flush, useFakeBridge } from "../harness/testing/fakeBridge";
import { JsonRpcLineClient, SubagentRouter } from "./lineClient";
import { resetHarnessClientForTests } from "../harness/client";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

describe("JsonRpcLineClient", () => {
  it("writes requests as lines and resolves by id, null included", async () => {
    const c = new JsonRpcLineClient("s", {}, { label: "codex", includeJsonrpc: false });
    const p1 = c.request("a");
    const p2 = c.request("b", { x: 1 });
    const p3 = c.request("c");
    await flush(2);
    expect(bridge.sent("s")).toEqual([{ id: 1, method: "a" }, { id: 2, method: "b", params: { x: 1 } }, { id: 3, method: "c" }]);
    c.pushLine('{"id":3,"result":null}');
    c.pushLine('{"id":2,"error":{"code":-1,"message":"bad"}}');
    c.pushLine('{"id":1,"error":{"code":7}}');
    await expect(p3).resolves.toBeNull();
    await expect(p2).rejects.toThrow("bad");
    await expect(p1).rejects.toThrow("codex error 7");
  });

  it("ignores unknown and repeated responses, and skips non-JSON lines with a log", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const notes: string[] = [];
    const c = new JsonRpcLineClient("s1", { onNotification: (m) => notes.push(m) }, { label: "acp" });
    const p = c.request("x");
    c.pushLine('{"jsonrpc":"2.0","id":99,"result":1}');
    c.pushLine("not json at all");
    c.pushLine('{"jsonrpc":"2.0","method":"note"}');
    c.pushLine('{"jsonrpc":"2.0","id":1,"result":"first"}');
    c.pushLine('{"jsonrpc":"2.0","id":1,"result":"second"}');
    await expect(p).resolves.toBe("first");
    expect(notes).toEqual(["note"]);
    expect(debug).toHaveBeenCalledWith("[acp s1] non-json", "not json at all");
    await flush(2);
    expect(bridge.sent("s1")[0]).toEqual({ jsonrpc: "2.0", id: 1, method: "x" });
    debug.mockRestore();
  });

  it("fails pending requests on close and refuses new ones", async () => {
    const c = new JsonRpcLineClient("s", {});
    const p = c.request("x");
    c.close();
    await expect(p).rejects.toThrow("Harness process exited");
    await expect(c.request("y")).rejects.toThrow("Harness process is not running");
  });

  it("fails a write unfinished in 15 s", async () => {
    vi.useFakeTimers();
    bridge.handle("harness_write", () => new Promise(() => undefined));
    const c = new JsonRpcLineClient("s", {});
    const p = c.request("x");
    const check = expect(p).rejects.toThrow("harness write timed out");
    await vi.advanceTimersByTimeAsync(15_000);
    await check;
  });

  it("times out a request after its own limit", async () => {
    vi.useFakeTimers();
    const c = new JsonRpcLineClient("s", {});
    const p = c.request("session/new", {}, 1000);
    const check = expect(p).rejects.toThrow("session/new timed out");
    await vi.advanceTimersByTimeAsync(1000);
    await check;
  });
});

describe("SubagentRouter", () => {
  it("holds a child's tool event until the parent's own event and puts it right behind", () => {
    const r = new SubagentRouter();
    const child = { update: { sessionUpdate: "tool_call", toolCallId: "child", _meta: { parentToolCallId: "parent" } } };
    expect(r.route(child, [{ type: "tool.updated", callId: "child", title: "Read a.ts", kind: "read", status: "pending" }])).toEqual([]);
    const out = r.route({ update: { toolCallId: "parent" } }, [{ type: "tool.started", callId: "parent", title: "Explore", kind: "agent" }]);
    expect(out.map((e) => e.type)).toEqual(["tool.started", "agent.step"]);
    expect(out[1]).toMatchObject({ callId: "parent", stepId: "tool:child", kind: "tool", text: "Read a.ts" });
  });

  it("keeps the first 2,000 characters of a sub-agent's message", () => {
    const r = new SubagentRouter();
    r.route({}, [{ type: "tool.started", callId: "p" }]);
    const out = r.route({ update: { sessionUpdate: "agent_message_chunk", _meta: { parentToolCallId: "p" } } }, [
      { type: "message.delta", text: "y".repeat(2500) },
    ]);
    expect(String(out[0].text)).toHaveLength(2000);
  });
});
