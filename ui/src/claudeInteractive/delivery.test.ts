// One composer message through the real delivery and poll loop: the mirror is
// the headless emulator, the core is the page bridge answering the interactive
// commands as the host does, and the CLI's screen is drawn into the mirror.
import { Terminal } from "@xterm/headless";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HarnessAttentionError } from "../harness/errors";
import type { HarnessEvent, TurnRequest } from "../harness/types";
import { launchKey, newLiveRecord, registerLiveForTests, resetInteractiveClientForTests, type LiveInteractiveSession } from "./client";
import { DROPPED, sendInteractiveTurn } from "./delivery";
import { MIRROR_COLS, MIRROR_ROWS, TerminalMirror, type MirrorEmulator } from "./mirror";
import { promptScreen } from "./testScreens";

const NATIVE = "0b6d7c1e-2f3a-4b5c-8d9e-0f1a2b3c4d5e";
const encoder = new TextEncoder();

interface PollReply {
  phase: string;
  sequence: number;
  events: Record<string, unknown>[];
  lines: string[];
  more: boolean;
}

const assistantLine = (uuid: string, text: string) => JSON.stringify({ type: "assistant", uuid, message: { role: "assistant", content: [{ type: "text", text }] } });

/** The core's side: the calls made, the poll replies queued, and what the CLI draws after a paste. */
class FakeHost {
  calls: [string, Record<string, unknown>][] = [];
  polls: Partial<PollReply>[] = [];
  sequence = 0;
  /** The screen the CLI draws 600 ms after each paste or repaste, in order. */
  afterPaste: string[] = [];
  onEnter: () => void = () => undefined;

  constructor(private readonly record: LiveInteractiveSession) {}

  draw(screen: string): void {
    const m = this.record.terminal;
    m.take(encoder.encode(screen), m.received);
  }

  invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push([name, args]);
    switch (name) {
      case "claude_interactive_poll": {
        const next = this.polls.shift() ?? {};
        this.sequence += (next.events?.length ?? 0) + (next.lines?.length ?? 0);
        return Promise.resolve({ phase: "ready", events: [], lines: [], more: false, ...next, sequence: this.sequence });
      }
      case "claude_interactive_send":
      case "claude_interactive_submit": {
        const action = name === "claude_interactive_send" ? "paste" : args.action;
        if (action === "paste" || action === "repaste") {
          const screen = this.afterPaste.shift();
          if (screen !== undefined) setTimeout(() => this.draw(screen), 600);
          return Promise.resolve("quiet");
        }
        if (action === "enter") this.onEnter();
        return Promise.resolve(null);
      }
      default:
        return Promise.reject(new Error(`unexpected command ${name}`));
    }
  }

  actions(): string[] {
    return this.calls.filter(([n]) => n !== "claude_interactive_poll").map(([n, a]) => (n === "claude_interactive_submit" ? String(a.action) : n));
  }
}

function turn(events: HarnessEvent[]): TurnRequest {
  return { sessionId: "chat-1", cwd: "/work/app", text: "hello world", onEvent: (e) => events.push(e) };
}

/** A live session at Claude's empty, settled prompt, with the bridge answering for the core. */
async function readySession(events: HarnessEvent[]): Promise<{ record: LiveInteractiveSession; host: FakeHost }> {
  const term = new Terminal({ cols: MIRROR_COLS, rows: MIRROR_ROWS, scrollback: 3_000, allowProposedApi: true }) as unknown as MirrorEmulator;
  const record = newLiveRecord({
    id: "chat-1",
    binding: { nativeId: NATIVE, cwd: "/work/app" },
    key: launchKey(turn(events)),
    settingsLabel: "default",
    terminal: new TerminalMirror("chat-1", term, () => undefined, () => Date.now()),
    onEvent: (e) => events.push(e),
    pending: undefined,
  });
  record.phase = "ready";
  registerLiveForTests(record);
  const host = new FakeHost(record);
  window.__ORVEX__ = { invoke: (name, args) => host.invoke(name, (args ?? {}) as Record<string, unknown>), listen: () => () => undefined };
  record.terminal.markStarted();
  host.draw(promptScreen());
  await vi.advanceTimersByTimeAsync(500);
  expect(record.terminal.inspect().reason).toBe("ready");
  return { record, host };
}

function track(p: Promise<void>): { state: "open" | "done" | Error } {
  const out: { state: "open" | "done" | Error } = { state: "open" };
  p.then(
    () => (out.state = "done"),
    (e: Error) => (out.state = e),
  );
  return out;
}

describe("interactive delivery and the poll loop", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    resetInteractiveClientForTests();
    delete window.__ORVEX__;
    vi.useRealTimers();
  });

  it("repastes once into a prompt that stayed empty, then gives up without pressing Enter", async () => {
    const events: HarnessEvent[] = [];
    const { record, host } = await readySession(events);
    // The CLI redraws after each paste, but its prompt stays empty.
    host.afterPaste = [promptScreen(), promptScreen()];
    const sent = track(sendInteractiveTurn(turn(events)));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(host.actions()).toEqual(["claude_interactive_send"]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.actions()).toEqual(["claude_interactive_send", "repaste"]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(sent.state).toEqual(new HarnessAttentionError(DROPPED));
    expect(host.actions()).toEqual(["claude_interactive_send", "repaste", "abort"]);
    expect(record.pending).toBeUndefined();
    expect(record.fault).toBeUndefined();
    expect(record.terminal.owner).toBe(false);
  });

  it("presses Enter at most twice more while the message sits unsent, then faults without resending", async () => {
    const events: HarnessEvent[] = [];
    const { record, host } = await readySession(events);
    host.afterPaste = [promptScreen("hello world")];
    const sent = track(sendInteractiveTurn(turn(events)));
    await vi.advanceTimersByTimeAsync(1_500);
    expect(host.actions()).toEqual(["claude_interactive_send", "enter"]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(host.actions()).toEqual(["claude_interactive_send", "enter", "enter", "enter"]);
    expect(sent.state).toBe("open");
    await vi.advanceTimersByTimeAsync(6_000);
    const unconfirmed = "Prompt delivery is unconfirmed. Review the native terminal; this message will not be resent automatically.";
    expect(sent.state).toEqual(new HarnessAttentionError(unconfirmed));
    expect(record.fault).toBe(unconfirmed);
    expect(record.terminal.owner).toBe(true);
    expect(host.actions()).toEqual(["claude_interactive_send", "enter", "enter", "enter"]);
  });

  it("presses Enter once the repasted message shows, and keeps the turn open until the transcript reaches Claude's stop", async () => {
    const events: HarnessEvent[] = [];
    const { record, host } = await readySession(events);
    host.afterPaste = [promptScreen(), promptScreen("hello world")];
    host.onEnter = () =>
      host.polls.push(
        { events: [{ hook_event_name: "UserPromptSubmit", prompt: 'h<pasted_content id="a">\nello world\n</pasted_content id="a">', bridgeId: 9 }] },
        // Stop names the final reply while the transcript holds only the first words.
        { events: [{ hook_event_name: "Stop", last_assistant_message: "All done: the tests pass." }], lines: [assistantLine("m1", "Let me check.")] },
      );
    const sent = track(sendInteractiveTurn(turn(events)));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.actions()).toEqual(["claude_interactive_send", "repaste", "enter"]);
    expect(events).toContainEqual({ type: "turn.started", providerTurnId: "9" });
    // Many quiet polls at the ready prompt: the reply named by Stop has not arrived.
    await vi.advanceTimersByTimeAsync(5_000);
    expect(sent.state).toBe("open");
    expect(record.pending?.sawStop).toBe(true);
    expect(events.map((e) => e.type)).not.toContain("message.completed");
    host.polls.push({ lines: [assistantLine("m2", "All done: the tests pass.")] });
    await vi.advanceTimersByTimeAsync(250);
    expect(sent.state).toBe("open");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(sent.state).toBe("done");
    expect(host.actions()).toEqual(["claude_interactive_send", "repaste", "enter"]);
    expect(events.slice(-3)).toEqual([{ type: "message.delta", text: "All done: the tests pass." }, { type: "message.completed" }, { type: "reasoning.completed" }]);
    expect(record.pending).toBeUndefined();
    expect(record.fault).toBeUndefined();
  });
});
