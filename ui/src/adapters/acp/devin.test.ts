import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { PENDING, RpcPeer } from "../../harness/testing/rpcPeer";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { credentialKey, devinAdapter } from "./devin";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
const KEY = "dv-secretkey-1234567890";
beforeEach(() => {
  bridge = fake();
  bridge.handle("harness_exec", () => ({ code: 0, stdout: "Logged in\nCredentials path: /home/u/.config/devin/credentials.toml\n" }));
  bridge.handle("read_text_file", (a) => (String(a.path).endsWith("credentials.toml") ? `devin_api_key = "${KEY}"\n` : Promise.reject(new Error("missing"))));
});

let n = 0;
function turn(over: Partial<TurnRequest> = {}) {
  const events: HarnessEvent[] = [];
  return { sessionId: `devin-${++n}`, cwd: "/work/app", text: "go", runtimeMode: "auto-accept-edits", onEvent: (e: HarnessEvent) => events.push(e), events, ...over } as TurnRequest & { events: HarnessEvent[] };
}

function devin(sessionId: string, extra: Record<string, (p: Record<string, unknown>, peer: RpcPeer) => unknown> = {}) {
  return new RpcPeer(bridge, sessionId, {
    initialize: () => ({ authMethods: [{ id: "devin-api-key" }] }),
    authenticate: () => ({}),
    "session/new": () => ({ sessionId: "dv-new" }),
    "session/set_mode": () => ({}),
    "session/prompt": () => ({ stopReason: "end_turn" }),
    ...extra,
  });
}

describe("Devin", () => {
  it("sends the key only in authenticate and starts anew with the notice when the old session is gone", async () => {
    const t = turn();
    devinAdapter.bindSession(t.sessionId, "dv-old", "/work/app");
    const debug = vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const peer = devin(t.sessionId, {
      initialize: () => {
        bridge.stderr(t.sessionId, `auth ok api_key=${KEY}`);
        return { authMethods: [{ id: "devin-api-key" }] };
      },
      "session/load": () => Promise.reject(new Error("Session dv-old not found")),
    });
    await devinAdapter.sendTurn(t);
    expect(peer.requests("authenticate")[0].params).toEqual({ methodId: "devin-api-key", _meta: { api_key: KEY } });
    expect(bridge.commands("harness_spawn")[0].args).toMatchObject({ args: ["acp"], binaryProvider: "devin" });
    const logged = JSON.stringify(debug.mock.calls);
    expect(logged).toContain("[orvex] devin stderr");
    expect(logged).not.toContain(KEY);
    expect(t.events.filter((e) => e.type === "status")).toEqual([{ type: "status", text: "Devin could not restore the previous conversation — starting a new session." }]);
    expect(t.events).toContainEqual({ type: "session.providerBound", providerSessionId: "dv-new" });
    expect(peer.requests("session/set_mode")[0].params).toMatchObject({ modeId: "accept-edits" });
    const written = bridge.commands("harness_write").map((c) => String(c.args.line)).filter((l) => l.includes(KEY));
    expect(written).toHaveLength(1);
    debug.mockRestore();
    await devinAdapter.stopSession(t.sessionId);
  });

  it("signs in through the browser without a key when the start allows it, else asks to log in", async () => {
    bridge.handle("read_text_file", () => Promise.reject(new Error("missing")));
    const t = turn();
    const peer = devin(t.sessionId, { initialize: () => ({}) });
    await devinAdapter.sendTurn(t);
    expect(peer.requests("authenticate")[0].params).toEqual({ methodId: "devin-browser" });
    await devinAdapter.stopSession(t.sessionId);
    const refused = turn({ allowBrowserSignIn: false });
    devin(refused.sessionId);
    await expect(devinAdapter.sendTurn(refused)).rejects.toThrow(/^Devin is not logged in\. Run `devin auth login` in a terminal, then retry\.$/);
  });

  it("shows a max_tokens stop as an error", async () => {
    const t = turn();
    devin(t.sessionId, { "session/prompt": () => ({ stopReason: "max_tokens" }) });
    await expect(devinAdapter.sendTurn(t)).rejects.toThrow("Devin ended the turn (max_tokens).");
    expect(t.events).toContainEqual({ type: "session.error", message: "Devin ended the turn (max_tokens)." });
  });

  it("denies an edit while planning without asking", async () => {
    const t = turn({ intent: "plan" });
    let id = 0;
    const peer = devin(t.sessionId, {
      "session/prompt": (_p, p) => {
        id = p.request("session/request_permission", {
          sessionId: "dv-new",
          toolCall: { toolCallId: "c1", title: "Edit a.ts", kind: "edit" },
          options: [{ optionId: "a1", kind: "allow_once" }, { optionId: "r1", kind: "reject_once" }],
        });
        return PENDING;
      },
    });
    const sending = devinAdapter.sendTurn(t);
    await flush();
    expect(peer.response(id)?.result).toEqual({ outcome: { outcome: "selected", optionId: "r1" } });
    expect(t.events.some((e) => e.type === "approval.requested")).toBe(false);
    peer.reply("session/prompt", { stopReason: "end_turn" });
    await sending;
    await devinAdapter.stopSession(t.sessionId);
  });

  it("reads the key from the credentials file", () => {
    expect(credentialKey('# c\nwindsurf_api_key = "abc"\n')).toBe("abc");
    expect(credentialKey("nothing")).toBeUndefined();
  });

  it("names an approval from the remembered tool or the editable command; an exit resolves it as denied", async () => {
    const t = turn({ runtimeMode: "auto-accept-edits" });
    const ids: number[] = [];
    const peer = devin(t.sessionId, {
      "session/prompt": (_p, p) => {
        p.notify("session/update", { sessionId: "dv-new", update: { sessionUpdate: "tool_call", toolCallId: "c9", title: "Edit src/app.ts", kind: "edit" } });
        ids.push(p.request("session/request_permission", { sessionId: "dv-new", toolCall: { toolCallId: "c9" }, options: [{ optionId: "a", kind: "allow_once" }] }));
        ids.push(p.request("session/request_permission", { sessionId: "dv-new", toolCall: { toolCallId: "c10", _meta: { "cognition.ai/editableCommand": "npm test" } }, options: [{ optionId: "a", kind: "allow_once" }] }));
        return PENDING;
      },
    });
    const sending = devinAdapter.sendTurn(t);
    await flush();
    expect(t.events.filter((e) => e.type === "approval.requested").map((e) => [e.title, e.kind, e.callId])).toEqual([
      ["Edit src/app.ts", "edit", "c9"],
      ["Run npm test", "execute", "c10"],
    ]);
    bridge.exit(t.sessionId, 1);
    await expect(sending).rejects.toThrow("Devin session stopped");
    expect(t.events.filter((e) => e.type === "approval.resolved").map((e) => e.decision)).toEqual(["deny", "deny"]);
    expect(peer.responses.filter((r) => ids.includes(r.id as number))).toEqual([]);
  });

  it("restarts when edit approvals change and reads Devin's own token counts", async () => {
    const t = turn({ runtimeMode: "supervised" });
    const peer = devin(t.sessionId, {
      "session/load": () => ({}),
      "session/prompt": (_p, p) => {
        p.notify("session/update", {
          sessionId: "dv-new",
          update: { sessionUpdate: "usage_update", used: 900, size: 200000, _meta: { "cognition.ai/inputTokens": 300, "cognition.ai/outputTokens": 40, "cognition.ai/cachedReadTokens": 100 } },
        });
        return { stopReason: "end_turn" };
      },
    });
    await devinAdapter.sendTurn(t);
    expect(t.events).toContainEqual({ type: "context", used: 900, window: 200000 });
    expect(t.events).toContainEqual({ type: "turn.metrics", inputTokens: 300, outputTokens: 40, cacheReadTokens: 100, cacheHitPercent: 25 });
    await devinAdapter.sendTurn({ ...turn({ runtimeMode: "supervised" }), sessionId: t.sessionId });
    expect(bridge.commands("harness_spawn")).toHaveLength(1);
    await devinAdapter.sendTurn({ ...turn({ runtimeMode: "auto" }), sessionId: t.sessionId });
    expect(bridge.commands("harness_spawn").map((c) => c.args.devinAskEdits)).toEqual([true, undefined]);
    // The new process reopens the same conversation.
    expect(peer.requests("session/load")[0].params).toMatchObject({ sessionId: "dv-new", cwd: "/work/app" });
    await devinAdapter.stopSession(t.sessionId);
  });

  it("lists the reported commands without skills, namespacing Devin's own, and tells subscribers", async () => {
    const t = turn();
    const heard: unknown[] = [];
    devinAdapter.commands.subscribe(t.sessionId, "/work/app", (list) => heard.push(list));
    devin(t.sessionId, {
      "session/prompt": (_p, p) => {
        p.notify("session/update", {
          sessionId: "dv-new",
          update: {
            sessionUpdate: "available_commands_update",
            availableCommands: [
              { name: "plan", description: "Plan first", _meta: { category: "Modes" } },
              { name: "review", description: "Review", input: { hint: "what to review" } },
              { name: "review", description: "again" },
              { name: "pdf", description: "A skill", _meta: { category: "Skills" } },
            ],
          },
        });
        return { stopReason: "end_turn" };
      },
    });
    await devinAdapter.sendTurn(t);
    const expected = [
      { name: "plan", invocation: "devin:plan", source: "devin", description: "Plan first", origin: "Modes" },
      { name: "review", invocation: "review", source: "devin", description: "Review", inputHint: "what to review" },
    ];
    expect(await devinAdapter.commands.discover(t.sessionId, "/work/app")).toEqual(expected);
    expect(heard).toEqual([expected]);
    await devinAdapter.forgetSession(t.sessionId);
    expect(await devinAdapter.commands.discover(t.sessionId, "/work/app")).toEqual([]);
  });

  it("shows a sub-agent as its run_subagent call, with its own work as steps", async () => {
    const t = turn();
    const meta = (m: Record<string, unknown>) => ({ sessionId: "dv-new", update: { sessionUpdate: "agent_message_chunk", content: { text: "" }, _meta: m } });
    devin(t.sessionId, {
      "session/prompt": (_p, p) => {
        p.notify("session/update", {
          sessionId: "dv-new",
          update: { sessionUpdate: "tool_call", toolCallId: "rs-1", title: "run_subagent", status: "in_progress", rawInput: { title: "Scan", task: "find todos" }, _meta: { "cognition.ai/inferenceToolName": "run_subagent" } },
        });
        p.notify("session/update", meta({ "cognition.ai/subagent_started": { agentId: "sa-1", title: "Scan", task: "find todos" } }));
        p.notify("session/update", { sessionId: "dv-new", update: { sessionUpdate: "tool_call_update", toolCallId: "rs-1", status: "completed" } });
        p.notify("session/update", {
          sessionId: "dv-new",
          update: { sessionUpdate: "agent_message_chunk", content: { text: "child says hi" }, _meta: { "cognition.ai/subagent_context": { parentAgentId: "sa-1" } } },
        });
        p.notify("session/update", meta({ "cognition.ai/subagent_completed": { agentId: "sa-1", success: false, summary: "ran out of time" } }));
        p.notify("session/update", { sessionId: "dv-new", update: { sessionUpdate: "agent_message_chunk", content: { text: "Done." } } });
        return { stopReason: "end_turn" };
      },
    });
    await devinAdapter.sendTurn(t);
    const calls = t.events.filter((e) => e.type === "tool.updated" && e.callId === "rs-1");
    expect(calls.map((e) => [e.kind ?? "", e.status])).toEqual([["agent", "in_progress"], ["agent", "in_progress"], ["agent", "in_progress"], ["", "failed"]]);
    expect(calls.at(-1)!.detail).toBe("ran out of time");
    expect(t.events.filter((e) => e.type === "agent.step").map((e) => [e.callId, e.text])).toEqual([["rs-1", "child says hi"]]);
    expect(t.events.filter((e) => e.type === "message.delta").map((e) => e.text).join("")).toBe("Done.");
    await devinAdapter.stopSession(t.sessionId);
  });

  it("cancels a permission request that comes while no prompt runs", async () => {
    const t = turn();
    let id = 0;
    const peer = devin(t.sessionId, {
      "session/prompt": (_p, p) => {
        setTimeout(() => (id = p.request("session/request_permission", { sessionId: "dv-new", toolCall: { toolCallId: "late", kind: "edit" }, options: [{ optionId: "a", kind: "allow_once" }] })), 0);
        return { stopReason: "end_turn" };
      },
    });
    await devinAdapter.sendTurn(t);
    await flush();
    expect(peer.response(id)?.result).toEqual({ outcome: { outcome: "cancelled" } });
    expect(t.events.some((e) => e.type === "approval.requested")).toBe(false);
    await devinAdapter.stopSession(t.sessionId);
  });
});
