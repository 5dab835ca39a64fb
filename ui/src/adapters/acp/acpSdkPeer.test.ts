// The ACP adapters against an independent implementation of the protocol:
// the published SDK's agent side, which checks every message it receives.
import { agent, ndJsonStream } from "@agentclientprotocol/sdk";
import { resetHarnessClientForTests } from "../../harness/client";
import { useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent } from "../../harness/types";
import { clineAdapter, cursorAdapter } from "./acpTools";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

// Joins the SDK's agent to the harness channels of one session.
function sdkAgent(sessionId: string, seen: { method: string; params: unknown }[]) {
  const toAgent = new TransformStream<Uint8Array, Uint8Array>();
  const writer = toAgent.writable.getWriter();
  const decoder = new TextDecoder();
  let buffer = "";
  const fromAgent = new WritableStream<Uint8Array>({
    write(chunk) {
      buffer += decoder.decode(chunk, { stream: true });
      let nl;
      while ((nl = buffer.indexOf("\n")) >= 0) {
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 1);
        if (line.trim()) bridge.stdout(sessionId, line);
      }
    },
  });
  const encoder = new TextEncoder();
  bridge.tool(sessionId, { onLine: (_m, raw) => void writer.write(encoder.encode(raw + "\n")) });
  const app = agent()
    .onRequest("initialize", ({ params }) => {
      seen.push({ method: "initialize", params });
      return { protocolVersion: 1, agentCapabilities: { loadSession: true }, authMethods: [] };
    })
    .onRequest("authenticate", ({ params }) => {
      seen.push({ method: "authenticate", params });
      return {};
    })
    .onRequest("session/new", ({ params }) => {
      seen.push({ method: "session/new", params });
      return { sessionId: "sdk-session-1" };
    })
    .onRequest("session/prompt", async ({ params, client }) => {
      seen.push({ method: "session/prompt", params });
      await client.notify("session/update", {
        sessionId: "sdk-session-1",
        update: { sessionUpdate: "tool_call", toolCallId: "call_9f2", title: "Read src/app.ts", kind: "read", status: "pending", locations: [{ path: "/work/app/src/app.ts" }] },
      });
      const permission = await client.request("session/request_permission", {
        sessionId: "sdk-session-1",
        toolCall: { toolCallId: "call_9f2", title: "Read src/app.ts", kind: "read" },
        options: [
          { optionId: "allow-once", name: "Allow once", kind: "allow_once" },
          { optionId: "allow-always", name: "Always allow", kind: "allow_always" },
          { optionId: "reject-once", name: "Reject", kind: "reject_once" },
        ],
      });
      seen.push({ method: "permission answer", params: permission });
      await client.notify("session/update", { sessionId: "sdk-session-1", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "All set." } } });
      return { stopReason: "end_turn" };
    });
  app.connect(ndJsonStream(fromAgent, toAgent.readable));
}

describe("ACP against the SDK's agent", () => {
  it.each([
    ["cursor", cursorAdapter],
    ["cline", clineAdapter],
  ] as const)("%s: handshake, a plan-turn read allowed once, streamed text", async (_id, adapter) => {
    const seen: { method: string; params: unknown }[] = [];
    const events: HarnessEvent[] = [];
    const sessionId = `sdk-${adapter.id}`;
    sdkAgent(sessionId, seen);
    await adapter.sendTurn({ sessionId, cwd: "/work/app", text: "Look at the app", runtimeMode: "full-access", intent: adapter.id === "cursor" ? "plan" : undefined, onEvent: (e) => events.push(e) });
    expect(seen.map((s) => s.method)).toEqual(expect.arrayContaining(["initialize", "session/new", "session/prompt", "permission answer"]));
    expect(seen.find((s) => s.method === "initialize")!.params).toMatchObject({ protocolVersion: 1, clientInfo: { name: "orvex", version: "0.1.0" } });
    expect(seen.find((s) => s.method === "session/prompt")!.params).toEqual({ sessionId: "sdk-session-1", prompt: [{ type: "text", text: "Look at the app" }] });
    const expected = adapter.id === "cursor" ? "allow-once" : "allow-always";
    expect(seen.find((s) => s.method === "permission answer")!.params).toEqual({ outcome: { outcome: "selected", optionId: expected } });
    expect(events.filter((e) => e.type === "message.delta").map((e) => e.text)).toEqual(["All set."]);
    expect(events.find((e) => e.type === "tool.updated")).toMatchObject({ callId: "call_9f2", kind: "read", preview: { kind: "read", path: "/work/app/src/app.ts" } });
    await adapter.stopSession(sessionId);
  });
});
