import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { PENDING, RpcPeer } from "../../harness/testing/rpcPeer";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { CodexAdapter, NONBLOCKING_QUESTION_MS } from "./codexAdapter";
import { codexPolicies, codexTurnParams, translateCodexNotification } from "./codexTranslate";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let adapter: CodexAdapter;
beforeEach(() => {
  bridge = fake();
  adapter = new CodexAdapter();
});

let n = 0;
function turn(over: Partial<TurnRequest> = {}) {
  const events: HarnessEvent[] = [];
  return { sessionId: `codex-chat-${++n}`, cwd: "/work/app", text: "hello", runtimeMode: "supervised", model: "codex:gpt-5.5", onEvent: (e: HarnessEvent) => events.push(e), events, ...over };
}

// The app-server side: a thread, one turn whose notifications a test plays.
function server(sessionId: string, extra: Record<string, (p: Record<string, unknown>, peer: RpcPeer) => unknown> = {}) {
  return new RpcPeer(
    bridge,
    sessionId,
    {
      initialize: () => ({ userAgent: "codex" }),
      "thread/start": () => ({ thread: { id: "thr-1" } }),
      "thread/resume": () => ({ thread: { id: "thr-old" } }),
      "turn/start": () => ({ turn: { id: "turn-1" } }),
      "turn/interrupt": () => ({}),
      ...extra,
    },
    false,
  );
}

const note = (peer: RpcPeer, method: string, params: Record<string, unknown>) => peer.notify(method, { threadId: "thr-1", ...params });

describe("Codex app-server", () => {
  it("handshakes, starts a thread and runs a turn with each character once", async () => {
    const t = turn();
    const peer = server(t.sessionId, {
      "turn/start": (_p, p) => {
        queueMicrotask(() => {
          note(p, "item/agentMessage/delta", { itemId: "m1", delta: "Hel" });
          note(p, "item/agentMessage/delta", { itemId: "m1", delta: "lo" });
          note(p, "item/completed", { item: { id: "m1", type: "agentMessage", text: "Hello there" } });
          note(p, "thread/tokenUsage/updated", { turnId: "turn-1", tokenUsage: { last: { totalTokens: 120, inputTokens: 100, outputTokens: 20 }, total: { totalTokens: 120, inputTokens: 100, outputTokens: 20 }, modelContextWindow: 272000 } });
          note(p, "turn/completed", { turn: { id: "turn-1", status: "completed" } });
        });
        return { turn: { id: "turn-1" } };
      },
    });
    await adapter.sendTurn(t);
    expect(peer.received[0]).toEqual({
      id: 1,
      method: "initialize",
      params: { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } },
    });
    expect(peer.received[1]).toEqual({ method: "initialized" });
    expect("jsonrpc" in peer.received[0]).toBe(false);
    expect(peer.requests("thread/start")[0].params).toMatchObject({
      cwd: "/work/app", approvalPolicy: "untrusted", sandbox: "read-only", approvalsReviewer: "user", sandboxPolicy: { type: "readOnly" }, model: "gpt-5.5",
    });
    const text = t.events.filter((e) => e.type === "message.delta").map((e) => e.text).join("");
    expect(text).toBe("Hello there");
    expect(t.events.find((e) => e.type === "usage")).toMatchObject({ turn: { total: 120, input: 100, output: 20 } });
    expect(t.events.find((e) => e.type === "context")).toEqual({ type: "context", used: 120, window: 272000 });
    expect(t.events.find((e) => e.type === "turn.started")).toEqual({ type: "turn.started", providerTurnId: "turn-1" });
    await adapter.stopSession(t.sessionId);
  });

  it.each([
    ["supervised", { approvalPolicy: "untrusted", sandbox: "read-only", sandboxPolicy: { type: "readOnly" } }],
    ["auto-accept-edits", { approvalPolicy: "on-request", sandbox: "workspace-write", sandboxPolicy: { type: "workspaceWrite" } }],
    ["auto", { approvalPolicy: "on-request", approvalsReviewer: "auto_review", sandboxPolicy: { type: "workspaceWrite" } }],
    ["full-access", { approvalPolicy: "on-request", sandbox: "danger-full-access", sandboxPolicy: { type: "dangerFullAccess" } }],
  ])("policies for %s", (mode, expected) => expect(codexPolicies(mode)).toMatchObject(expected));

  it("a lead session gets network access except in full access; plan turns never ask", () => {
    expect(codexPolicies("auto", true).sandboxPolicy).toEqual({ type: "workspaceWrite", networkAccess: true });
    expect(codexPolicies("full-access", true).sandboxPolicy).toEqual({ type: "dangerFullAccess" });
    expect(codexTurnParams({ threadId: "t", prompt: "p", intent: "plan", runtimeMode: "full-access", model: "m" })).toMatchObject({
      approvalPolicy: "never", sandboxPolicy: { type: "readOnly" }, collaborationMode: { mode: "plan", settings: { model: "m", reasoning_effort: null } },
    });
  });

  it("cancel sends turn/interrupt and drops later notifications", async () => {
    const t = turn();
    const peer = server(t.sessionId);
    const sending = adapter.sendTurn(t);
    await flush();
    await adapter.cancelTurn(t.sessionId);
    note(peer, "item/agentMessage/delta", { itemId: "m1", delta: "late" });
    await sending;
    await flush();
    expect(peer.requests("turn/interrupt")[0].params).toEqual({ threadId: "thr-1", turnId: "turn-1" });
    expect(t.events.some((e) => e.type === "message.delta")).toBe(false);
    await adapter.stopSession(t.sessionId);
  });

  it("an unknown bound thread starts a new one unless a native resume asked", async () => {
    const t = turn();
    adapter.bindSession(t.sessionId, "thr-gone", "/work/app");
    const peer = server(t.sessionId, {
      "thread/resume": () => Promise.reject(new Error("thread not found: thr-gone")),
      "turn/start": (_p, p) => (queueMicrotask(() => note(p, "turn/completed", { turn: { status: "completed" } })), { turn: { id: "turn-1" } }),
    });
    await adapter.sendTurn(t);
    expect(peer.requests("thread/start")).toHaveLength(1);
    await adapter.stopSession(t.sessionId);

    const t2 = turn({ nativeResume: { providerSessionId: "thr-gone" } });
    server(t2.sessionId, { "thread/resume": () => Promise.reject(new Error("")) });
    await expect(adapter.sendTurn(t2)).rejects.toThrow("Codex could not resume the original conversation.");
  });

  it("answers unknown server requests with -32601 and a status", async () => {
    const t = turn();
    let id = 0;
    const peer = server(t.sessionId, { "turn/start": (_p, p) => ((id = p.request("weird/method", {})), { turn: { id: "turn-1" } }) });
    const sending = adapter.sendTurn(t);
    await flush();
    expect(peer.response(id)).toEqual({ id, error: { code: -32601, message: "Unsupported method: weird/method" } });
    expect(t.events).toContainEqual({ type: "status", text: "Unsupported Codex request: weird/method" });
    bridge.exit(t.sessionId, 1);
    await expect(sending).rejects.toThrow("Codex app-server exited");
    expect(t.events).toContainEqual({ type: "session.ended", code: 1 });
  });

  it("approvals per mode: auto-accept-edits allows file changes and asks for commands", async () => {
    const t = turn({ runtimeMode: "auto-accept-edits" });
    const ids: number[] = [];
    const peer = server(t.sessionId, {
      "turn/start": (_p, p) => {
        ids.push(p.request("item/fileChange/requestApproval", { threadId: "thr-1", itemId: "i1", reason: "edit" }));
        ids.push(p.request("item/commandExecution/requestApproval", { threadId: "thr-1", itemId: "i2", command: "rm -rf build" }));
        return { turn: { id: "turn-1" } };
      },
    });
    const sending = adapter.sendTurn(t);
    await flush();
    expect(peer.response(ids[0])?.result).toEqual({ decision: "accept" });
    expect(peer.response(ids[1])).toBeUndefined();
    const asked = t.events.find((e) => e.type === "approval.requested")!;
    expect(asked).toMatchObject({ kind: "execute", callId: "i2", title: "rm -rf build" });
    adapter.respondApproval(t.sessionId, String(asked.requestId), "allow", "session");
    await flush();
    expect(peer.response(ids[1])?.result).toEqual({ decision: "acceptForSession" });
    note(peer, "turn/completed", { turn: { status: "completed" } });
    await sending;
    await adapter.stopSession(t.sessionId);
  });

  it("a secret question is refused with a status and an empty answer", async () => {
    const t = turn();
    let id = 0;
    const peer = server(t.sessionId, {
      "turn/start": (_p, p) => ((id = p.request("item/tool/requestUserInput", { questions: [{ id: "pw", question: "Password?", isSecret: true }] })), { turn: { id: "turn-1" } }),
    });
    const sending = adapter.sendTurn(t);
    await flush();
    expect(peer.response(id)?.result).toEqual({ answers: {} });
    expect(t.events).toContainEqual({ type: "status", text: "Codex requested secret input. Orvex cannot collect secret answers securely." });
    expect(t.events.some((e) => e.type === "question.asked")).toBe(false);
    note(peer, "turn/completed", { turn: { status: "completed" } });
    await sending;
    await adapter.stopSession(t.sessionId);
  });

  it("skips an unanswered non-blocking question after 120 s", async () => {
    vi.useFakeTimers();
    const t = turn();
    let id = 0;
    const peer = server(t.sessionId, {
      "turn/start": (_p, p) => ((id = p.request("item/tool/requestUserInput", { questions: [{ id: "q", question: "Which?", isBlocking: false, options: [{ label: "A" }] }] })), { turn: { id: "turn-1" } }),
    });
    const sending = adapter.sendTurn(t);
    await vi.advanceTimersByTimeAsync(0);
    const asked = t.events.find((e) => e.type === "question.asked")!;
    expect(typeof asked.autoResolveAt).toBe("number");
    expect(peer.response(id)).toBeUndefined();
    await vi.advanceTimersByTimeAsync(NONBLOCKING_QUESTION_MS);
    expect(peer.response(id)?.result).toEqual({ answers: {} });
    expect(t.events).toContainEqual({ type: "question.resolved", requestId: asked.requestId, decision: "skipped" });
    note(peer, "turn/completed", { turn: { status: "completed" } });
    await vi.advanceTimersByTimeAsync(0);
    await sending;
    await adapter.stopSession(t.sessionId);
  });

  it("cancels a form of 21 fields with the more-than-20 text", async () => {
    const t = turn();
    let id = 0;
    const properties = Object.fromEntries(Array.from({ length: 21 }, (_, i) => [`f${i}`, { type: "string", title: `Field ${i}` }]));
    const peer = server(t.sessionId, {
      "turn/start": (_p, p) => ((id = p.request("mcpServer/elicitation/request", { serverName: "jira", mode: "form", message: "Fill", requestedSchema: { type: "object", properties } })), { turn: { id: "turn-1" } }),
    });
    const sending = adapter.sendTurn(t);
    await flush();
    expect(peer.response(id)?.result).toEqual({ action: "cancel", content: null, _meta: null });
    expect(t.events).toContainEqual({
      type: "status",
      text: "jira sent a form with more than 20 fields, so the request was cancelled. Complete it in the server's own interface.",
    });
    note(peer, "turn/completed", { turn: { status: "completed" } });
    await sending;
    await adapter.stopSession(t.sessionId);
  });
});

describe("Codex notification translation", () => {
  it("a list command of bash -lc yields the script; aborted turns end interrupted without an error", () => {
    const started = translateCodexNotification("item/started", { item: { id: "c1", type: "commandExecution", command: ["bash", "-lc", "cat README.md"], cwd: "/w" } });
    expect(started.events[0]).toMatchObject({ type: "tool.started", title: "Read README.md", kind: "execute" });
    const aborted = translateCodexNotification("turn/aborted", { turn: {} });
    expect(aborted.turnCompleted).toEqual({ status: "interrupted" });
    expect(aborted.events.some((e) => e.type === "session.error")).toBe(false);
  });

  it("a usage-limit failure marks usageLimited; a retrying error shows nothing", () => {
    const failed = translateCodexNotification("turn/completed", { turn: { status: "failed", error: { message: "limit", codexErrorInfo: "usageLimitExceeded" } } });
    expect(failed.usageLimited).toBe(true);
    expect(failed.events).toContainEqual({ type: "session.error", message: "limit" });
    expect(translateCodexNotification("error", { error: { message: "x" }, willRetry: true }).events).toEqual([]);
  });
});

describe("Codex with output captured from the real app-server", () => {
  it("replays one turn: each character once, usage, context and the end", async () => {
    const { readFixture, replayRpcFixture } = await import("../../harness/testing/fixtureReplay");
    const recorded = readFixture("src/adapters/codex/fixtures/codex-turn.jsonl");
    const t = turn();
    const { requests } = replayRpcFixture(bridge, t.sessionId, recorded);
    await adapter.sendTurn(t);
    expect(requests.map((r) => r.method)).toEqual(["initialize", "initialized", "thread/start", "turn/start"]);
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Hello from the fake model.");
    expect(t.events.find((e) => e.type === "usage")).toMatchObject({ turn: { total: 1212, input: 1200, output: 12, cachedInput: 200 } });
    expect(t.events.find((e) => e.type === "context")).toMatchObject({ used: 1212 });
    expect(t.events).toContainEqual({ type: "status", text: "Model metadata for `gpt-fixture` not found. Defaulting to fallback metadata; this can degrade performance and cause issues." });
    const types = t.events.map((e) => e.type);
    expect(types.filter((x) => x === "turn.started")).toHaveLength(1);
    expect(types.indexOf("turn.started")).toBeLessThan(types.indexOf("message.delta"));
    expect(types.slice(-2)).toEqual(["message.completed", "reasoning.completed"]);
    await adapter.stopSession(t.sessionId);
  });
});

describe("Codex subagent threads", () => {
  it("holds a child thread's items until an agent item links the thread, then shows them as steps", async () => {
    const t = turn();
    const peer = server(t.sessionId);
    const sending = adapter.sendTurn(t);
    await flush();
    peer.notify("item/completed", { threadId: "thr-child", item: { id: "c1", type: "commandExecution", command: "cat a.txt", status: "completed" } });
    note(peer, "item/started", { item: { id: "agent-1", type: "collabAgentToolCall", tool: "spawnAgent", receiverThreadIds: ["thr-child"], prompt: "Look around" } });
    await flush();
    expect(t.events).toContainEqual(expect.objectContaining({ type: "agent.step", callId: "agent-1", stepId: "c1", kind: "tool", text: "Read a.txt" }));
    note(peer, "turn/completed", { turn: { status: "completed" } });
    await sending;
    await adapter.stopSession(t.sessionId);
  });
});
