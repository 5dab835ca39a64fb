// The sessions the real-webview tests open are made here from the recorded
// output of the real claude, codex and opencode tools: each recording goes
// through its adapter (or the Claude transcript reader) and the transcript
// reducer, and the stored-session record that results must equal
// replayed-sessions.json. ORVEX_UPDATE_REPLAYED=1 writes the file anew.
import { readFileSync, writeFileSync } from "node:fs";
import { afterAll, expect, it } from "vitest";
import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge } from "../../harness/testing/fakeBridge";
import { readFixture, replayRpcFixture } from "../../harness/testing/fixtureReplay";
import type { HarnessEvent } from "../../harness/types";
import { CodexAdapter } from "../../adapters/codex/codexAdapter";
import { OpenCodeAdapter } from "../../adapters/opencode/openCodeAdapter";
import { newTranscriptCursor, translateClaudeTranscriptLine } from "../../adapters/claude/claudeStream";
import { applyHarnessEvents, finishTurn, setReducerClockForTests, startTurn, type ChatState } from "../../transcript/reducer";

const FILE = "src/chat/testing/replayed-sessions.json";
const PROJECT = "{project}";
const T0 = Date.parse("2026-12-20T10:00:00Z");
const fake = useFakeBridge(resetHarnessClientForTests);

let tick = 0;
let ids = 0;
setReducerClockForTests(() => T0 + 1000 * tick++, () => `replayed-${++ids}`);
afterAll(() => setReducerClockForTests(() => Date.now()));

function session(id: string, harness: string, model: string, title: string, prompt: string, events: HarnessEvent[]) {
  let state: ChatState = { id, harness, cwd: PROJECT, model, blocks: [] };
  state = startTurn(state, prompt);
  state = finishTurn(applyHarnessEvents(state, events));
  return { id, cwd: PROJECT, harness, model, modelSettings: {}, runtimeMode: "supervised", title, blocks: state.blocks };
}

const made: Record<string, unknown>[] = [];

it("replays the recorded Claude transcript", () => {
  const cursor = newTranscriptCursor();
  const lines = readFileSync("src/adapters/claude/fixtures/claude-turn-transcript.jsonl", "utf8").split("\n");
  const events = lines.flatMap((line) => translateClaudeTranscriptLine(line, cursor)).filter((e) => e.type !== "user.message");
  const record = session("replayed-claude", "claude", "claude:sonnet-4.6", "Replayed Claude turn", "Say hello.", events);
  expect(record.blocks.map((b) => b.role)).toEqual(["user", "assistant"]);
  made.push(record);
});

it("replays the recorded Codex app-server turn", async () => {
  const bridge = fake();
  const events: HarnessEvent[] = [];
  replayRpcFixture(bridge, "replayed-codex", readFixture("src/adapters/codex/fixtures/codex-turn.jsonl"));
  const adapter = new CodexAdapter();
  await adapter.sendTurn({ sessionId: "replayed-codex", cwd: "/work/app", text: "Say hello.", runtimeMode: "supervised", model: "codex:gpt-5.5", onEvent: (e) => events.push(e) });
  await adapter.stopSession("replayed-codex");
  const record = session("replayed-codex", "codex", "codex:gpt-5.5", "Replayed Codex turn", "Say hello.", events);
  expect(record.blocks.some((b) => b.role === "assistant" && b.text === "Hello from the fake model.")).toBe(true);
  made.push(record);
});

it("replays the recorded OpenCode server turn", async () => {
  const bridge = fake();
  const fx = JSON.parse(readFileSync("src/adapters/opencode/fixtures/opencode-turn.json", "utf8")) as {
    stdout: string[];
    created: { status: number; body: string };
    sessionId: string;
    directory: string;
    events: string[];
  };
  bridge.handle("harness_exec", () => "1.19.5\n");
  bridge.handle("harness_free_port", () => 4321);
  bridge.handle("harness_sse_open", () => null);
  bridge.handle("harness_http", (args) => {
    const url = new URL(String(args.url));
    if (args.method === "POST" && url.pathname === "/session") return fx.created;
    if (url.pathname === `/session/${fx.sessionId}/prompt_async`) {
      queueMicrotask(() => bridge.emit("harness-sse", { sessionId: "replayed-opencode", events: fx.events }));
      return { status: 204, body: "" };
    }
    return { status: 404, body: JSON.stringify({ message: "not found" }) };
  });
  const events: HarnessEvent[] = [];
  const adapter = new OpenCodeAdapter();
  const sending = adapter.sendTurn({ sessionId: "replayed-opencode", cwd: fx.directory, text: "Say hello.", model: "opencode:fixture/fixture-model", onEvent: (e) => events.push(e) });
  await flush();
  bridge.stdout("replayed-opencode", ...fx.stdout);
  await sending;
  await adapter.stopSession("replayed-opencode");
  const record = session("replayed-opencode", "opencode", "opencode:fixture/fixture-model", "Replayed OpenCode turn", "Say hello.", events);
  expect(record.blocks.some((b) => b.role === "assistant" && b.text === "Hello from the fake model.")).toBe(true);
  made.push(record);
});

it("matches the sessions the real-webview tests store", () => {
  const text = `${JSON.stringify(made, null, 2)}\n`;
  if (process.env.ORVEX_UPDATE_REPLAYED === "1") writeFileSync(FILE, text);
  expect(readFileSync(FILE, "utf8")).toBe(text);
});
