// A chat that changes its agent mid-conversation, in the real program: one
// turn of the real Claude Code that edits a file, then a Codex model chosen
// in the composer's picker; the next message first asks Claude Code for a
// recap in its own conversation, then reaches the real Codex (offline,
// against its loopback model server) with that recap handed off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { AGENT_MODEL_PORT, E2E_WORK, KEY, NO_CLAUDE_AND_CODEX, openStoredChat, shot, sql, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const skip = NO_CLAUDE_AND_CODEX;
const project = join(E2E_WORK, "handoff-project");
const ID = "handoff-e2e";
const COMPOSER = `[data-composer="${ID}"]`;
const INPUT = `${COMPOSER} [data-composer-input]`;
const TRIGGER = `${COMPOSER} [data-model-picker-trigger]`;
const READY = [`!!document.querySelector('${INPUT}') && !document.getElementById('boot-splash')`, "the composer"];
const record = { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "full-access", title: "Handoff", blocks: [] };
const RECAP_ASK = "The user is switching to another coding agent.";
const RECAP = "- Fixed the pineapple login in login.txt.\n- Suggested next step: keep going with the tests.";

// The user-side texts of Claude's last message to its model.
const lastTexts = (request) => contentTexts((request.messages ?? []).filter((m) => m.role === "user").at(-1)?.content);
function claudeAnswer(request) {
  const last = lastTexts(request);
  if (last.includes("<tool_result>")) return { id: "msg_handoff_done", deltas: ["The pineapple", " login is fixed."] };
  if (last.some((t) => t.includes(RECAP_ASK))) return { id: "msg_handoff_recap", deltas: [RECAP.slice(0, 20), RECAP.slice(20)] };
  return { id: "msg_handoff_edit", tool: { id: "toolu_handoff_1", name: "Write", input: { file_path: join(project, "login.txt"), content: "fixed\n" } } };
}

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
  fakeClaude = await startFakeAnthropic(claudeAnswer, { port: AGENT_MODEL_PORT });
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

test("switching a chat from Claude Code to Codex after an edit hands Claude Code's recap to Codex", { skip }, async () => {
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
  const claudeBefore = fakeClaude.requests.length;
  await send("Keep going");
  await answered("Carrying on.");
  await shot("handoff-codex");
  const texts = fakeCodex.requests.slice(before).flatMap(userTexts);
  const handed = texts.find((t) => t.startsWith("You are continuing an existing conversation handed off from Claude Code."));
  assert.ok(handed, `Codex was not handed the conversation: ${JSON.stringify(texts).slice(0, 2000)}`);
  // Claude Code was asked for the recap, with the new message quoted, in the conversation it held.
  const asked = fakeClaude.requests.slice(claudeBefore).find((r) => lastTexts(r).some((t) => t.includes(RECAP_ASK)));
  assert.ok(asked, "Claude Code was not asked for a recap");
  assert.match(lastTexts(asked).join("\n"), /<user_request>\nKeep going\n<\/user_request>/);
  assert.ok(JSON.stringify(asked.messages).includes("Fix the pineapple login"), "the recap was not asked in the earlier conversation");
  assert.ok(handed.includes(`<handoff>\n${RECAP}\n</handoff>`), handed);
  assert.ok(handed.startsWith("You are continuing an existing conversation handed off from Claude Code. This is not a new session. Do not say you have no prior context.\n\nKeep going\n\n"), handed);
  const blocks = await session.execute(`return window.__orvexWorkspace.blocks(arguments[0])`, [ID]);
  assert.deepEqual(blocks.filter((b) => b.role === "handoff").map((b) => [b.text, b.handoff]), [[RECAP, { from: "claude", to: "codex", status: "ready" }]]);
  assert.ok(!blocks.some((b) => b.role === "assistant" && b.text.includes("pineapple login in login.txt")), "the recap reached the transcript");
});
