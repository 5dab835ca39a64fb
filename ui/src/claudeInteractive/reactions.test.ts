// The chat events an interactive Claude session makes of its hook reports,
// on a live record over the headless emulator.
import { Terminal } from "@xterm/headless";
import { afterEach, describe, expect, it } from "vitest";
import type { HarnessEvent } from "../harness/types";
import { HarnessAttentionError } from "../harness/errors";
import { applyHookEvent, backgroundText, finishTurn, makePendingTurn, newLiveRecord, registerLiveForTests, resetInteractiveClientForTests, type LiveInteractiveSession } from "./client";
import { MIRROR_COLS, MIRROR_ROWS, TerminalMirror, type MirrorEmulator } from "./mirror";

const NATIVE = "0b6d7c1e-2f3a-4b5c-8d9e-0f1a2b3c4d5e";

function record(events: HarnessEvent[]): LiveInteractiveSession {
  const term = new Terminal({ cols: MIRROR_COLS, rows: MIRROR_ROWS, allowProposedApi: true }) as unknown as MirrorEmulator;
  const r = newLiveRecord({
    id: "chat-1",
    binding: { nativeId: NATIVE, cwd: "/work/app" },
    key: "[]",
    settingsLabel: "sonnet",
    terminal: new TerminalMirror("chat-1", term, () => undefined),
    onEvent: (e) => events.push(e),
    pending: undefined,
  });
  r.phase = "busy";
  registerLiveForTests(r);
  return r;
}

const types = (events: HarnessEvent[]) => events.map((e) => e.type);

describe("hook reactions", () => {
  afterEach(() => resetInteractiveClientForTests());

  it("accepts the matching prompt once and finishes the turn on its Stop", async () => {
    const events: HarnessEvent[] = [];
    const r = record(events);
    let accepted = 0;
    r.pending = makePendingTurn("hello world", false, () => accepted++);
    applyHookEvent(r, { hook_event_name: "UserPromptSubmit", prompt: 'h<pasted_content id="a">\nello world\n</pasted_content id="a">', bridgeId: 3 });
    expect(accepted).toBe(1);
    expect(events).toContainEqual({ type: "session.providerBound", providerSessionId: NATIVE });
    expect(events).toContainEqual({ type: "turn.started", providerTurnId: "3" });
    applyHookEvent(r, { hook_event_name: "Stop", last_assistant_message: " Hi there " });
    expect(r.stopping).toBe(1);
    expect(r.stopText).toBe("Hi there");
    const settled = r.pending.settled;
    finishTurn(r);
    await expect(settled).resolves.toBeUndefined();
    expect(types(events).slice(-2)).toEqual(["message.completed", "reasoning.completed"]);
  });

  it("faults the pending turn when the CLI took other input, and shows that input as Claude's own turn", async () => {
    const events: HarnessEvent[] = [];
    const r = record(events);
    r.pending = makePendingTurn("hello world", false);
    const settled = r.pending.settled;
    applyHookEvent(r, { hook_event_name: "UserPromptSubmit", prompt: "something else", bridgeId: 4 });
    await expect(settled).rejects.toThrow(new HarnessAttentionError("The CLI accepted different input. Review the terminal before resending."));
    expect(r.external).toBe(`interactive:${NATIVE}:4`);
    expect(events.at(-1)).toEqual({ type: "externalTurn.started", turnId: `interactive:${NATIVE}:4`, text: "something else", nativeId: NATIVE });
    // While Claude's own turn runs, the chat's events travel wrapped in it.
    applyHookEvent(r, { hook_event_name: "Notification", message: "Needs a look" });
    expect(events.at(-1)).toEqual({ type: "externalTurn.event", turnId: `interactive:${NATIVE}:4`, event: { type: "status", text: "Needs a look" } });
    applyHookEvent(r, { hook_event_name: "SessionEnd" });
    expect(types(events).slice(-2)).toEqual(["externalTurn.event", "externalTurn.finished"]);
  });

  it("ends a turn with the CLI's error, and a session end with its own message", async () => {
    const events: HarnessEvent[] = [];
    const r = record(events);
    r.pending = makePendingTurn("fix it now", false);
    r.pending.accepted = true;
    const failed = r.pending.settled;
    applyHookEvent(r, { hook_event_name: "StopFailure", error: "rate limited" });
    await expect(failed).rejects.toThrow("Claude stopped with an error: rate limited");
    r.pending = makePendingTurn("again please", false);
    const ended = r.pending.settled;
    applyHookEvent(r, { hook_event_name: "SessionEnd" });
    await expect(ended).rejects.toThrow("Claude ended the interactive session. Review its terminal before retrying.");
    expect(events).toContainEqual({ type: "session.ended" });
  });

  it("raises approvals and questions and closes them when the core resolves them", () => {
    const events: HarnessEvent[] = [];
    const r = record(events);
    // The permission request names no tool use; the report before it does.
    applyHookEvent(r, { hook_event_name: "PreToolUse", tool_name: "Bash", tool_input: { command: "touch x" }, tool_use_id: "toolu_1", bridgeId: 6 });
    applyHookEvent(r, { hook_event_name: "PermissionRequest", tool_name: "Bash", tool_input: { command: "touch x" }, bridgeId: 7 });
    expect(events.at(-1)).toMatchObject({ type: "approval.requested", requestId: "7", callId: "toolu_1", kind: expect.any(String) });
    const question = { questions: [{ question: "Which one?", header: "Pick", options: [{ label: "A" }, { label: "B" }], multiSelect: false }] };
    applyHookEvent(r, { hook_event_name: "PreToolUse", tool_name: "AskUserQuestion", tool_input: question, bridgeId: 8 });
    expect(types(events).slice(-2)).toEqual(["question.asked", "status"]);
    expect(r.approvals.size).toBe(2);
    applyHookEvent(r, { hook_event_name: "BridgePermissionResolved", request_id: 8 });
    expect(events.at(-1)).toEqual({ type: "question.resolved", requestId: "8", decision: "cancelled" });
    applyHookEvent(r, { hook_event_name: "Notification", notification_type: "idle_prompt", message: "x" });
    applyHookEvent(r, { hook_event_name: "Notification", message: "Claude is waiting for your input!" });
    expect(events.at(-1)?.type).toBe("question.resolved");
  });

  it("follows background work and names it in the texts", () => {
    const events: HarnessEvent[] = [];
    const r = record(events);
    expect(backgroundText(r)).toBe("Claude still has work running in the background,");
    applyHookEvent(r, { hook_event_name: "PostToolUse", tool_input: { description: "Run the dev server" }, tool_response: { backgroundTaskId: "b1" } });
    expect(events.at(-1)).toEqual({ type: "background.updated", tasks: ["Run the dev server"] });
    expect(backgroundText(r)).toBe("Claude is still running a background task (Run the dev server),");
    applyHookEvent(r, { hook_event_name: "SubagentStart", agent_id: "a1", agent_type: "x".repeat(80) });
    expect(backgroundText(r)).toBe(`Claude is still running 2 background tasks (Run the dev server, ${"x".repeat(59)}…),`);
    applyHookEvent(r, { hook_event_name: "Stop", background_tasks: [{ id: "b1", status: "completed" }], session_crons: [] });
    applyHookEvent(r, { hook_event_name: "SubagentStop", agent_id: "a1" });
    expect(r.background.size).toBe(0);
    expect(r.uncertainBackground).toBe(false);
    expect(events.at(-1)).toEqual({ type: "background.updated", tasks: [] });
  });

  it("faults a turn that stopped without confirming its prompt", async () => {
    const events: HarnessEvent[] = [];
    const r = record(events);
    r.pending = makePendingTurn("never seen", false);
    const settled = r.pending.settled;
    finishTurn(r);
    await expect(settled).rejects.toThrow("Claude stopped without confirming this prompt. Review its terminal before resending.");
    expect(r.fault).toBeDefined();
    expect(r.terminal.owner).toBe(true);
  });
});
