import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { PENDING, RpcPeer } from "../../harness/testing/rpcPeer";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { AcpAdapter } from "./acpAdapter";
import { translateAcpUpdate } from "./acpPresentation";
import { clineAdapter, cursorAdapter, fxAdapter, grokAdapter, grokCliArguments, hermesAdapter } from "./acpTools";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

let sessionCounter = 0;
function turn(over: Partial<TurnRequest> = {}): TurnRequest & { events: HarnessEvent[] } {
  const events: HarnessEvent[] = [];
  return { sessionId: `chat-${++sessionCounter}`, cwd: "/work/app", text: "hello", runtimeMode: "supervised", onEvent: (e) => events.push(e), events, ...over };
}

// An ACP tool that answers the handshake and streams one reply per prompt.
function acpPeer(sessionId: string, extra: Record<string, (p: Record<string, unknown>, peer: RpcPeer) => unknown> = {}) {
  return new RpcPeer(bridge, sessionId, {
    initialize: () => ({ protocolVersion: 1, authMethods: [{ id: "xai" }] }),
    authenticate: () => ({}),
    "session/new": () => ({ sessionId: "acp-1" }),
    "session/load": () => ({}),
    "session/resume": () => ({}),
    "session/set_config_option": () => ({}),
    "session/set_mode": () => ({}),
    "session/set_model": () => ({}),
    "session/prompt": (_p, peer) => {
      peer.notify("session/update", { sessionId: "acp-1", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "Hi!" } } });
      return { stopReason: "end_turn" };
    },
    ...extra,
  });
}

describe("ACP handshake and turn", () => {
  it.each([
    ["cursor", cursorAdapter, ["acp"]],
    ["fx", fxAdapter, ["acp"]],
    ["hermes", hermesAdapter, ["acp"]],
    ["cline", clineAdapter, ["--acp"]],
  ] as const)("%s initialises, opens a session and streams the answer", async (_id, adapter, args) => {
    const t = turn();
    const peer = acpPeer(t.sessionId);
    await adapter.sendTurn(t);
    const init = peer.requests("initialize")[0];
    expect(init.jsonrpc).toBe("2.0");
    expect(init.params).toMatchObject({ protocolVersion: 1, clientInfo: { name: "orvex", version: "0.1.0" } });
    expect(peer.requests("session/new")[0].params).toEqual({ cwd: "/work/app", mcpServers: [] });
    expect(bridge.commands("harness_spawn")[0].args).toMatchObject({ args, cwd: "/work/app", binaryProvider: adapter.id });
    expect(t.events.map((e) => e.type)).toEqual(["session.providerBound", "session.started", "message.delta", "message.completed", "reasoning.completed"]);
    await adapter.stopSession(t.sessionId);
  });

  it("names the tool when no session id comes back", async () => {
    const t = turn();
    acpPeer(t.sessionId, { "session/new": () => ({}) });
    await expect(cursorAdapter.sendTurn(t)).rejects.toThrow("Cursor did not return a session id");
  });

  it("replays of session/load give no events, and the reopened session starts muted", async () => {
    const t = turn();
    cursorAdapter.bindSession(t.sessionId, "old-acp", "/work/app");
    const peer = acpPeer(t.sessionId, {
      "session/load": (_p, p) => {
        p.notify("session/update", { sessionId: "old-acp", update: { sessionUpdate: "agent_message_chunk", content: { text: "old history" } } });
        return {};
      },
    });
    await cursorAdapter.sendTurn(t);
    expect(peer.requests("session/new")).toHaveLength(0);
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["Hi!"]);
    await cursorAdapter.stopSession(t.sessionId);
  });

  it("a chat moved to another folder starts a fresh conversation", async () => {
    const t = turn({ cwd: "/elsewhere" });
    cursorAdapter.bindSession(t.sessionId, "old-acp", "/work/app");
    const peer = acpPeer(t.sessionId);
    await cursorAdapter.sendTurn(t);
    expect(peer.requests("session/load")).toHaveLength(0);
    expect(peer.requests("session/new")).toHaveLength(1);
    await cursorAdapter.stopSession(t.sessionId);
  });

  it("a cancel during start sends no prompt", async () => {
    const t = turn();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const peer = acpPeer(t.sessionId, { "session/new": async () => (await gate, { sessionId: "acp-1" }) });
    const sending = cursorAdapter.sendTurn(t);
    await flush();
    await cursorAdapter.cancelTurn(t.sessionId);
    release();
    await sending;
    expect(peer.requests("session/prompt")).toHaveLength(0);
    await cursorAdapter.stopSession(t.sessionId);
  });
});

describe("ACP permissions and requests", () => {
  const permission = (kind: string, options: string[]) => ({
    sessionId: "acp-1",
    toolCall: { toolCallId: "call-7", title: "Read src/a.ts", kind },
    options: options.map((optionId) => ({ optionId, name: optionId })),
  });

  async function askDuringPrompt(adapter: AcpAdapter, t: ReturnType<typeof turn>, kind: string, options: string[]) {
    let id = 0;
    const peer = acpPeer(t.sessionId, {
      "session/prompt": (_p, p) => {
        id = p.request("session/request_permission", permission(kind, options));
        return PENDING;
      },
    });
    const sending = adapter.sendTurn(t);
    await flush();
    return { peer, sending, id: () => id };
  }

  it("Cursor in a plan turn picks allow-once for a read though allow-always is offered", async () => {
    const t = turn({ intent: "plan" });
    const { peer, sending, id } = await askDuringPrompt(cursorAdapter, t, "read", ["allow-always", "allow-once", "reject-once"]);
    expect(peer.response(id())?.result).toEqual({ outcome: { outcome: "selected", optionId: "allow-once" } });
    peer.reply("session/prompt", { stopReason: "end_turn" });
    await sending;
    expect(t.events.some((e) => e.type === "approval.requested")).toBe(false);
    await cursorAdapter.stopSession(t.sessionId);
  });

  it.each(["supervised", "auto-accept-edits", "auto", "full-access"])("fx never asks (%s)", async (mode) => {
    const t = turn({ runtimeMode: mode });
    const { peer, sending, id } = await askDuringPrompt(fxAdapter, t, "execute", ["allow-once", "allow-always", "reject-once"]);
    expect(peer.response(id())?.result).toEqual({ outcome: { outcome: "selected", optionId: "allow-always" } });
    peer.reply("session/prompt", { stopReason: "end_turn" });
    await sending;
    expect(t.events.some((e) => e.type === "approval.requested")).toBe(false);
    await fxAdapter.stopSession(t.sessionId);
  });

  it("a supervised request is asked; a stop denies it before the kill", async () => {
    const t = turn();
    const { peer, sending, id } = await askDuringPrompt(clineAdapter, t, "edit", ["allow-once", "reject-once"]);
    expect(t.events.find((e) => e.type === "approval.requested")).toMatchObject({ requestId: String(id()), kind: "edit", callId: "call-7" });
    await clineAdapter.stopSession(t.sessionId);
    await flush();
    const calls = bridge.calls.map((c) => (c.name === "harness_write" ? String(c.args.line) : c.name));
    const answered = calls.findIndex((c) => c.includes(`"id":${id()}`) && c.includes("reject-once"));
    expect(answered).toBeGreaterThanOrEqual(0);
    expect(answered).toBeLessThan(calls.indexOf("harness_kill"));
    expect(t.events.find((e) => e.type === "approval.resolved")).toMatchObject({ decision: "deny" });
    await sending.catch(() => undefined);
  });

  it("answers unknown requests: -32601 for most, {} for Cursor", async () => {
    for (const [adapter, expected] of [
      [fxAdapter, { error: { code: -32601, message: "Method not found: weird/thing" } }],
      [cursorAdapter, { result: {} }],
    ] as const) {
      const t = turn();
      let id = 0;
      const peer = acpPeer(t.sessionId, {
        "session/prompt": (_p, p) => {
          id = p.request("weird/thing", {});
          return { stopReason: "end_turn" };
        },
      });
      await adapter.sendTurn(t);
      await flush();
      expect(peer.response(id)).toMatchObject(expected);
      await adapter.stopSession(t.sessionId);
    }
  });

  it("an exit fails the running turn and ends the session", async () => {
    const t = turn();
    acpPeer(t.sessionId, { "session/prompt": () => PENDING });
    const sending = grokAdapter.sendTurn(t);
    await flush();
    bridge.exit(t.sessionId, 1);
    await expect(sending).rejects.toThrow("Grok Build exited");
    expect(t.events.some((e) => e.type === "session.ended" && e.code === 1)).toBe(true);
  });

  it("refuses steering where the tool cannot steer", async () => {
    await expect(grokAdapter.steerTurn({ sessionId: "x", text: "t" })).rejects.toThrow("Grok Build does not support steering an in-flight turn");
    await expect(cursorAdapter.steerTurn({ sessionId: "none", text: "t" })).rejects.toThrow("No active Cursor session");
  });
});

describe("Hermes background delegations", () => {
  it("holds the turn until the manifests finish, then sends the handoff prompt", async () => {
    const t = turn();
    let manifestReads = 0;
    bridge.handle("read_text_file", (args) => {
      if (String(args.path).endsWith("manifest.json")) {
        manifestReads++;
        return JSON.stringify(manifestReads < 2 ? { completed: false, tasks: [] } : { completed: true, tasks: [{ status: "done" }] });
      }
      return "x".repeat(7000) + "TAIL";
    });
    let prompts = 0;
    const peer = acpPeer(t.sessionId, {
      "session/prompt": (_p, p) => {
        prompts++;
        if (prompts === 1) {
          p.notify("session/update", {
            sessionId: "acp-1",
            update: {
              sessionUpdate: "tool_call_update",
              toolCallId: "d1",
              title: "delegate",
              status: "completed",
              rawOutput: { status: "dispatched", mode: "background", delegation_id: "del-1", live_transcripts: ["/tmp/h/t1.md"] },
            },
          });
        }
        return { stopReason: "end_turn" };
      },
    });
    await hermesAdapter.sendTurn(t);
    const prompt = peer.requests("session/prompt");
    expect(prompt).toHaveLength(2);
    const text = ((prompt[1].params as { prompt: { text: string }[] }).prompt[0]).text;
    expect(text.startsWith("[Orvex internal background handoff]\nThe detached Hermes subagents")).toBe(true);
    const tails = JSON.parse(text.slice(text.indexOf("\n\n") + 2));
    expect(tails).toEqual([{ delegationId: "del-1", path: "/tmp/h/t1.md", tail: "x".repeat(5996) + "TAIL" }]);
    expect(t.events.filter((e) => e.type === "tool.updated" && e.callId === "d1").map((e) => e.status)).toEqual(["in_progress", "completed"]);
    await hermesAdapter.stopSession(t.sessionId);
  }, 10_000);
});

describe("ACP presentation", () => {
  const update = (u: Record<string, unknown>) => ({ sessionId: "s", update: u });

  it("an id-like Cursor title becomes the input summary", () => {
    const [ev] = translateAcpUpdate(update({ sessionUpdate: "tool_call", toolCallId: "c1", title: "call_abc123", rawInput: { command: "npm test" } }), "cursor");
    expect(ev.title).toBe("npm test");
  });

  it("fx 'wrote' content titles Write and the bare file name, with a write preview", () => {
    const [ev] = translateAcpUpdate(
      update({ sessionUpdate: "tool_call_update", toolCallId: "c2", title: "writing", content: [{ type: "content", content: { type: "text", text: "wrote src/ui/App.tsx (42 lines)" } }] }),
      "fx",
    );
    expect(ev).toMatchObject({ title: "Write App.tsx", preview: { kind: "write", path: "src/ui/App.tsx", fileName: "App.tsx" } });
  });

  it("a Cline plan shows [x] and [ ] lines", () => {
    const [ev] = translateAcpUpdate(
      update({ sessionUpdate: "plan", entries: [{ content: "Read code", status: "completed" }, { content: "Fix bug", status: "pending" }] }),
      "cline",
    );
    expect(ev).toEqual({ type: "plan", text: "[x] Read code\n[ ] Fix bug" });
  });

  it("Grok's run_terminal_command variant is an execute call", () => {
    const [ev] = translateAcpUpdate(
      update({ sessionUpdate: "tool_call", toolCallId: "g1", title: "Terminal", rawInput: { variant: "run_terminal_command", command: "ls -la" } }),
      "grok",
    );
    expect(ev.kind).toBe("execute");
  });

  it("Grok arguments keep their order", () => {
    expect(grokCliArguments({ plan: false, model: "grok:grok-4.6", effort: "high", fullAccess: true })).toEqual([
      "--no-auto-update", "agent", "--no-leader", "--model", "grok-4.6", "--reasoning-effort", "high", "--always-approve", "stdio",
    ]);
  });
});

describe("Cursor subagents", () => {
  it("a background subagent stays in progress until the prompt ends, then completes", async () => {
    const t = turn();
    acpPeer(t.sessionId, {
      "session/prompt": (_p, peer) => {
        peer.notify("cursor/task", { toolCallId: "task-1", agentId: "ag-1", description: "Scan the repo", subagentType: "code_explorer", model: "composer-2" });
        return { stopReason: "end_turn" };
      },
    });
    await cursorAdapter.sendTurn(t);
    const updates = t.events.filter((e) => e.type === "tool.updated" && e.callId === "task-1");
    expect(updates.map((e) => e.status)).toEqual(["in_progress", "completed"]);
    expect(updates[0]).toMatchObject({ kind: "agent", title: "Scan the repo", detail: "code explorer subagent", agentModel: "composer-2" });
    await cursorAdapter.stopSession(t.sessionId);
  });
});
