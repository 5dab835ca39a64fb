// A window reloaded while its interactive Claude chats ran: the core still
// runs them, the window's tables are empty. The page bridge answers as the
// host does for a session it holds (or does not hold).
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../harness/types";
import { ensureInteractiveSession, isInteractiveLive, launchGeneration, reattachInteractiveChat, replyInteractiveApproval, resetInteractiveClientForTests, stopUnrecordedInteractiveSession } from "./client";

const assistantLine = (uuid: string, text: string) => JSON.stringify({ type: "assistant", uuid, message: { role: "assistant", content: [{ type: "text", text }] } });

let bridge: FakeBridge;
let held: Set<string>;
let terminals: Set<string>;
beforeEach(() => {
  bridge = new FakeBridge().install();
  held = new Set(["chat-1"]);
  let polls = 0;
  bridge.handle("claude_interactive_poll", ({ sessionId, after }) => {
    if (!held.has(String(sessionId))) throw new Error("Claude Interactive is not running");
    // The first look after the reload carries what Claude wrote meanwhile; events are only ever after `after`.
    const lines = polls++ === 0 ? [assistantLine("a1", "done while you were away")] : [];
    return { phase: "ready", terminalOwner: false, sequence: 41, events: Number(after) < 41 ? [{ hook_event_name: "Stop" }] : [], lines, more: false };
  });
  bridge.handle("claude_interactive_stop", ({ sessionId }) => void held.delete(String(sessionId)));
  bridge.handle("claude_interactive_start", () => {
    throw new Error("This Claude conversation already has an interactive owner");
  });
  bridge.handle("pty_replay", () => ({ start: 0, total: 0, data: "" }));
  terminals = new Set(["claude-interactive:chat-1"]);
  bridge.handle("pty_status", ({ id }) => {
    if (!terminals.has(String(id))) throw new Error("Terminal is not running");
    return {};
  });
  // The core holds request 7 open; any other is no longer open.
  bridge.handle("claude_interactive_reply", ({ requestId }) => {
    if (requestId !== 7) throw new Error("That request is no longer open");
  });
  bridge.handle("pty_write", () => null);
  bridge.handle("pty_resize", () => null);
});
afterEach(() => {
  resetInteractiveClientForTests();
  delete window.__ORVEX__;
});

const turn = (sessionId: string, events: HarnessEvent[]): TurnRequest => ({
  sessionId,
  cwd: "/work/app",
  text: "next step",
  modelSettings: { claudeExecution: "interactive" },
  nativeResume: { providerSessionId: "0b6d7c1e-2f3a-4b5c-8d9e-0f1a2b3c4d5e" },
  onEvent: (e) => events.push(e),
});

describe("a reloaded window and the interactive chats the core still runs", () => {
  it("takes a running chat back instead of launching a second Claude, from the core's current events on", async () => {
    const events: HarnessEvent[] = [];
    const ensured = await ensureInteractiveSession(turn("chat-1", events), launchGeneration("chat-1"));
    expect(ensured.launched).toBe(false);
    expect(ensured.live.sequence).toBe(41);
    expect(ensured.live.binding.nativeId).toBe("0b6d7c1e-2f3a-4b5c-8d9e-0f1a2b3c4d5e");
    expect(isInteractiveLive("chat-1")).toBe(true);
    expect(bridge.commands("claude_interactive_start")).toHaveLength(0);
    // The probe asked for no old events; what Claude wrote meanwhile reached the chat.
    expect(bridge.commands("claude_interactive_poll")[0].args.after).toBe(Number.MAX_SAFE_INTEGER);
    expect(JSON.stringify(events)).toContain("done while you were away");
    await flush();
    expect(bridge.commands("claude_interactive_poll").every((c) => Number(c.args.after) >= 41)).toBe(true);
  });

  it("stops a chat it holds no record of, and leaves sessions the core does not run alone", async () => {
    expect(await stopUnrecordedInteractiveSession("other")).toBe(false);
    expect(bridge.commands("claude_interactive_stop")).toHaveLength(0);
    expect(await stopUnrecordedInteractiveSession("chat-1")).toBe(true);
    expect(bridge.commands("claude_interactive_stop").map((c) => c.args.sessionId)).toEqual(["chat-1"]);
    expect(held.has("chat-1")).toBe(false);
  });

  it("answers a request asked before the reload, whose card the transcript kept", async () => {
    const events: HarnessEvent[] = [];
    expect(await reattachInteractiveChat(turn("chat-1", events))).not.toBeNull();
    await replyInteractiveApproval("chat-1", 7, "allow");
    await replyInteractiveApproval("chat-1", 8, "deny");
    expect(bridge.commands("claude_interactive_reply").map((c) => [c.args.requestId, c.args.behavior])).toEqual([
      [7, "allow"],
      [8, "deny"],
    ]);
    // Claude's own turn from the reload's gap is still open, so its events come wrapped in it.
    const seen = events.map((e) => (e.type === "externalTurn.event" ? (e.event as HarnessEvent) : e));
    expect(seen.filter((e) => e.type === "approval.resolved")).toEqual([{ type: "approval.resolved", requestId: "7", decision: "allow" }]);
    expect(seen.some((e) => e.type === "status" && String(e.text).includes("no longer open"))).toBe(true);
  });

  it("clears a record whose terminal went with the page, so a new Claude starts", async () => {
    terminals.clear();
    const events: HarnessEvent[] = [];
    await expect(ensureInteractiveSession(turn("chat-1", events), launchGeneration("chat-1"))).rejects.toThrow();
    // The stale record is stopped right after the look (the launch that follows fails here, having no Claude).
    const names = bridge.calls.map((c) => c.name).filter((n) => n.startsWith("claude_interactive_") || n === "pty_status");
    expect(names.slice(0, 3)).toEqual(["claude_interactive_poll", "pty_status", "claude_interactive_stop"]);
    expect(held.has("chat-1")).toBe(false);
    expect(isInteractiveLive("chat-1")).toBe(false);
  });

  it("launches as before when the core runs nothing for the chat", async () => {
    held.clear();
    const events: HarnessEvent[] = [];
    await expect(ensureInteractiveSession(turn("chat-2", events), launchGeneration("chat-2"))).rejects.toThrow();
    expect(bridge.commands("claude_interactive_poll").map((c) => c.args.sessionId)).toEqual(["chat-2"]);
  });
});
