// A chat that changes its agent mid-conversation, in the real program: one
// turn answered by the real Claude Code, then a Codex model chosen in the
// composer's picker; the next message reaches the real Codex (offline,
// against its loopback model server) with the conversation handed off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { AGENT_MODEL_PORT, E2E_WORK, KEY, NO_CLAUDE_AND_CODEX, openStoredChat, shot, sql, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const skip = NO_CLAUDE_AND_CODEX;
const project = join(E2E_WORK, "handoff-project");
const ID = "handoff-e2e";
const COMPOSER = `[data-composer="${ID}"]`;
const INPUT = `${COMPOSER} [data-composer-input]`;
const TRIGGER = `${COMPOSER} [data-model-picker-trigger]`;
const READY = [`!!document.querySelector('${INPUT}') && !document.getElementById('boot-splash')`, "the composer"];
const record = { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Handoff", blocks: [] };

let session;
let fakeClaude;
let fakeCodex;

const chat = () => session.execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [ID]);
const present = (selector) => session.execute(`return !!document.querySelector(arguments[0])`, [selector]);
async function send(text) {
  await session.click(INPUT);
  await session.typeKeys(text + KEY.enter);
}
const answered = (text) => waitFor(async () => {
  const s = await chat();
  return s && !s.busy && s.lastText === text;
}, { timeoutMs: 90000, what: `the answer "${text}"` });

// The text of every user message Codex sent its model.
const userTexts = (request) =>
  (Array.isArray(request.input) ? request.input : [])
    .filter((item) => item.role === "user")
    .flatMap((item) => (Array.isArray(item.content) ? item.content : [{ text: item.content }]))
    .map((c) => c.text ?? "");

before(async () => {
  if (skip) return;
  fakeClaude = await startFakeAnthropic(() => ({ id: "msg_handoff", deltas: ["The pineapple", " login is fixed."] }), { port: AGENT_MODEL_PORT });
  fakeCodex = await startFakeResponses(["Carrying", " on."]);
  mkdirSync(join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  writeFileSync(join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(fakeCodex.port));
  mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  session = await openStoredChat(record, READY);
});

after(async () => {
  if (session) await session.close();
  if (fakeClaude) await fakeClaude.close();
  if (fakeCodex) await fakeCodex.close();
  if (session) sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("switching a chat from Claude Code to Codex after one turn hands the conversation to Codex", { skip }, async () => {
  await send("Fix the pineapple login");
  await answered("The pineapple login is fixed.");
  await session.click(TRIGGER);
  await waitFor(() => present("[data-model-row]"), { what: "the settings menu" });
  await session.click("[data-model-row]");
  await waitFor(() => present('[data-picker-tab="codex"]'), { what: "the Codex tab" });
  await session.click('[data-picker-tab="codex"]');
  await waitFor(() => present('[data-model-option^="codex:"]:not([aria-disabled])'), { what: "Codex's models", timeoutMs: 20000 });
  await shot("handoff-picker");
  await session.click('[data-model-option^="codex:"]:not([aria-disabled])');
  await waitFor(async () => (await chat()).harness === "codex", { what: "the chat on Codex" });
  const before = fakeCodex.requests.length;
  await send("Keep going");
  await answered("Carrying on.");
  await shot("handoff-codex");
  const texts = fakeCodex.requests.slice(before).flatMap(userTexts);
  const handed = texts.find((t) => t.startsWith("You are continuing an existing conversation handed off from Claude Code."));
  assert.ok(handed, `Codex was not handed the conversation: ${JSON.stringify(texts).slice(0, 2000)}`);
  const inner = handed.slice(handed.indexOf("<handoff>"), handed.indexOf("</handoff>"));
  assert.ok(handed.includes("<handoff>") && handed.includes("</handoff>"), handed);
  assert.match(inner, /Fix the pineapple login/);
  assert.match(inner, /The pineapple login is fixed\./);
  const blocks = await session.execute(`return window.__orvexWorkspace.blocks(arguments[0])`, [ID]);
  assert.deepEqual(blocks.filter((b) => b.role === "handoff").map((b) => b.handoff), [{ from: "claude", to: "codex", status: "ready" }]);
});
