import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { PENDING, RpcPeer } from "../../harness/testing/rpcPeer";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import type { ChatState } from "../../transcript/reducer";
import { cursorAdapter } from "./acpTools";
import {
  attachCursorSubagentRuns,
  cleanSubagentTitle,
  cursorSubagentRunEvents,
  cursorToolKind,
  subagentTitleFromPrompt,
  type CursorSubagentRun,
} from "./cursorStore";
import { detailRetryDelay } from "./cursorWatch";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});
afterEach(() => {
  vi.useRealTimers();
});

const run = (over: Partial<CursorSubagentRun> = {}): CursorSubagentRun => ({
  toolCallId: "task-1",
  agentId: "ag-1",
  revision: "3",
  steps: [],
  ...over,
});

describe("Cursor subagent titles and kinds", () => {
  it.each([
    ["Agent: Map the auth flow", "Map the auth flow"],
    [" :· - task - Fix tests", "Fix tests"],
    ["task", undefined],
    ["AGENT", undefined],
    ["Unspecified", undefined],
    ["subagent", undefined],
    ["Subagent   Task", undefined],
    [null, undefined],
  ])("cleanSubagentTitle(%j)", (input, expected) => {
    expect(cleanSubagentTitle(input)).toBe(expected);
  });

  it("titles from prompts and kind labels", () => {
    expect(subagentTitleFromPrompt("Perform a thorough code review of the billing module in C:\\repo\\src.\nMore")).toBe("Review the billing module");
    expect(subagentTitleFromPrompt("Do review of parser in /home/u/p")).toBe("Review parser");
    expect(subagentTitleFromPrompt("   \n")).toBeUndefined();
    expect(cursorSubagentRunEvents(run({ agentType: "code_explorer" }), "task")[0]).toEqual({
      type: "tool.updated", callId: "task-1", kind: "agent", title: "Code Explorer subagent",
    });
    expect(cursorSubagentRunEvents(run({ prompt: "Count lines", model: "composer-2" }), undefined)[0]).toMatchObject({ title: "Count lines", agentModel: "composer-2" });
  });

  it.each([
    ["Grep", "search"], ["codebase_search", "search"], ["Read", "read"], ["StrReplace", "edit"], ["Shell", "execute"],
    ["Skill", "skill"], ["Task", "agent"], ["todo_write", "tasks"], ["Update-Todos", "tasks"], ["Mystery", undefined],
  ])("cursorToolKind(%s)", (name, kind) => {
    expect(cursorToolKind(name)).toBe(kind);
    expect(cursorToolKind("Mystery", "other")).toBe("other");
  });
});

describe("Cursor subagent run events", () => {
  it("previews tool steps, with a failed output as detail", () => {
    const events = cursorSubagentRunEvents(
      run({
        agentType: "explore",
        steps: [
          { id: "ag-1:b1:0", kind: "message", text: "Looking" },
          { id: "ag-1:tool:t1", kind: "tool", text: "", toolName: "Shell", args: ["not", "an", "object"], status: "failed", output: "boom" },
          { id: "ag-1:tool:t2", kind: "tool", text: "", toolName: "Read", args: { path: "/w/a.ts" }, status: "completed" },
        ],
      }),
      "Agent: Explore the repo",
    );
    expect(events[1]).toMatchObject({ type: "agent.step", stepId: "ag-1:b1:0", kind: "message", text: "Looking", agentName: "Explore the repo", agentType: "explore" });
    expect(events[2]).toMatchObject({ kind: "tool", toolKind: "execute", status: "failed", detail: "boom", text: "Shell", preview: { output: "boom" } });
    expect(events[3].detail).toBeUndefined();
    expect(events[3]).toMatchObject({ toolKind: "read", text: "Read /w/a.ts", preview: { path: "/w/a.ts" } });
    expect((events[3].preview as { output?: string }).output).toBeUndefined();
  });

  it("folds runs into a reopened Cursor chat, asking only about its last 256 agent blocks", async () => {
    const blocks = Array.from({ length: 300 }, (_, i) => ({ id: `b${i}`, role: "tool" as const, text: `Agent ${i}`, tool: { callId: `call-${i}`, kind: "agent", title: "task" } }));
    const chat: ChatState = { id: "s", harness: "cursor", cwd: "/w", providerSessionId: "chat-9", blocks };
    bridge.handle("cursor_subagent_runs", (args) => [
      run({ toolCallId: "call-299", agentType: "explore", steps: [{ id: "x", kind: "message", text: "done" }] }),
      run({ toolCallId: "call-0", agentId: "ag-0" }),
    ]);
    const next = await attachCursorSubagentRuns(chat);
    const asked = bridge.commands("cursor_subagent_runs")[0].args;
    expect(asked).toEqual({ sessionId: "chat-9", toolCallIds: blocks.slice(44).map((b) => b.tool.callId), knownRevisions: {} });
    expect(next.blocks[299].agentRun).toMatchObject({ name: "Explore subagent", steps: [{ id: "x", text: "done" }] });
    expect(next.blocks[0]).toBe(chat.blocks[0]);

    const other = { ...chat, harness: "codex" };
    expect(await attachCursorSubagentRuns(other)).toBe(other);
    expect(await attachCursorSubagentRuns({ ...chat, providerSessionId: undefined })).toMatchObject({ blocks });
    expect(bridge.commands("cursor_subagent_runs")).toHaveLength(1);
    bridge.handle("cursor_subagent_runs", () => Promise.reject(new Error("Cursor session chat-9 was not found")));
    expect(await attachCursorSubagentRuns(chat)).toBe(chat);
  });
});

let n = 0;
function turn(): TurnRequest & { events: HarnessEvent[] } {
  const events: HarnessEvent[] = [];
  return { sessionId: `cursor-watch-${++n}`, cwd: "/work/app", text: "go", runtimeMode: "auto", onEvent: (e) => events.push(e), events };
}

function cursorPeer(sessionId: string, prompt: (p: Record<string, unknown>, peer: RpcPeer) => unknown) {
  return new RpcPeer(bridge, sessionId, {
    initialize: () => ({ protocolVersion: 1 }),
    authenticate: () => ({}),
    "session/new": () => ({ sessionId: "cur-chat" }),
    "session/prompt": prompt,
  });
}

describe("Cursor store while a prompt runs", () => {
  it("polls subagent runs each second with the known revisions, then refreshes five times after the prompt", async () => {
    vi.useFakeTimers();
    const t = turn();
    let revision = 1;
    bridge.handle("cursor_subagent_runs", () => [run({ revision: String(revision++), steps: [{ id: `s${revision}`, kind: "message", text: `step ${revision}` }] })]);
    bridge.handle("cursor_tool_calls", () => []);
    const peer = cursorPeer(t.sessionId, (_p, p) => {
      p.notify("cursor/task", { toolCallId: "task-1", agentId: "ag-1", description: "Scan the repo", subagentType: "explore" });
      return PENDING;
    });
    const sending = cursorAdapter.sendTurn(t);
    await vi.advanceTimersByTimeAsync(50);
    expect(bridge.commands("cursor_subagent_runs")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1000);
    await vi.advanceTimersByTimeAsync(1000);
    const polls = bridge.commands("cursor_subagent_runs").map((c) => c.args);
    expect(polls).toEqual([
      { sessionId: "cur-chat", toolCallIds: ["task-1"], knownRevisions: {} },
      { sessionId: "cur-chat", toolCallIds: ["task-1"], knownRevisions: { "ag-1": "1" } },
    ]);
    expect(t.events.filter((e) => e.type === "agent.step").map((e) => e.text)).toEqual(["step 2", "step 3"]);
    expect(t.events.filter((e) => e.type === "tool.updated" && e.callId === "task-1").every((e) => e.title === "Scan the repo")).toBe(true);
    peer.reply("session/prompt", { stopReason: "end_turn" });
    await vi.advanceTimersByTimeAsync(10);
    await sending;
    expect(bridge.commands("cursor_subagent_runs")).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(3000);
    expect(bridge.commands("cursor_subagent_runs")).toHaveLength(7);
    await cursorAdapter.stopSession(t.sessionId);
  });

  it("completes a tool call that came without arguments from Cursor's store, retrying at most 20 times", async () => {
    vi.useFakeTimers();
    const t = turn();
    const answers: Record<string, number> = {};
    bridge.handle("cursor_tool_calls", (args) => {
      const ids = args.toolCallIds as string[];
      for (const id of ids) answers[id] = (answers[id] ?? 0) + 1;
      if (ids.includes("c-read") && answers["c-read"] >= 3) return [{ toolCallId: "c-read", toolName: "Read", args: { path: "/work/app/src/main.ts" } }];
      return Promise.reject(new Error("Cursor session cur-chat was not found"));
    });
    const peer = cursorPeer(t.sessionId, (_p, p) => {
      for (const id of ["c-read", "c-lost"]) {
        p.notify("session/update", { sessionId: "cur-chat", update: { sessionUpdate: "tool_call", toolCallId: id, title: "Read File", kind: "read", status: "pending" } });
      }
      p.notify("session/update", { sessionId: "cur-chat", update: { sessionUpdate: "tool_call", toolCallId: "c-ok", title: "Read", kind: "read", rawInput: { path: "/work/app/a.ts" } } });
      return PENDING;
    });
    const sending = cursorAdapter.sendTurn(t);
    await vi.advanceTimersByTimeAsync(5);
    await vi.advanceTimersByTimeAsync(300);
    expect(answers["c-read"]).toBe(3);
    const enriched = t.events.filter((e) => e.type === "tool.updated" && e.callId === "c-read").pop();
    expect(enriched).toMatchObject({ kind: "read", title: "Read /work/app/src/main.ts", preview: { kind: "read", path: "/work/app/src/main.ts" } });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(answers["c-lost"]).toBe(20);
    expect(answers["c-ok"]).toBeUndefined();
    expect([0, 3, 4, 11, 12].map(detailRetryDelay)).toEqual([100, 100, 300, 300, 1000]);
    peer.reply("session/prompt", { stopReason: "end_turn" });
    await vi.advanceTimersByTimeAsync(10);
    await sending;
    await cursorAdapter.stopSession(t.sessionId);
  });
});
