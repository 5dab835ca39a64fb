// The Experimentation rows that concern an interactive Claude chat's look
// and start, checked by what they do in the real program with the real
// claude: Compact model labels on a pinned row (naming the model that answers
// the running turn while it differs from the next turn's choice), and Trust
// chat folders: on, the folder is trusted before claude starts; off, Claude
// asks its own question in the native terminal. (Interactive idle shutdown:
// claude_interactive_idle.)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, flipExperiment, invokeIn, KEY, shot, waitFor } from "./webdriver.mjs";
import { contentTexts } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { gitFolder, interactiveChat, nativeScreenOf, openInteractiveProgram, plainAnswer } from "./interactive_chat.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const home = process.env.ORVEX_E2E_HOME;
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const skip = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !process.env.ORVEX_E2E_MODEL_PORT || !home ? "no model port" : false;

const project = path.join(E2E_WORK, "interactive-settings-project");
const SESSION = "interactive-settings-e2e";
const UNTRUSTED = "interactive-untrusted-e2e";
// The model the API answers a turn with when it is not the one asked for.
const OTHER_MODEL = "claude-haiku-4-5-20251001";
let program;
let session;
let fake;
const { chat, send, answered, nativeScreen, circumstances } = interactiveChat(() => session, SESSION, () => fake);

let toolCalls = 0;
function answerFor({ messages = [] }) {
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (messages.at(-1)?.content?.some?.((c) => c?.type === "tool_result")) return { id: "msg_set_done", deltas: ["The command", " ran."] };
  if (last.includes("Check with another model")) return { id: "msg_set_other", model: OTHER_MODEL, tool: { id: `toolu_set_${++toolCalls}`, name: "Bash", input: { command: "touch other-model-marker", description: "Leave a marker" } } };
  return plainAnswer(last, messages.length, "set");
}

before(async () => {
  if (skip) return;
  program = await openInteractiveProgram({ project, sessionId: SESSION, answerFor });
  ({ session, fake } = program);
});

after(async () => {
  await program?.close([SESSION, UNTRUSTED]);
});

test("Compact model labels: the pinned row names the model, the one answering the running turn while it differs", { skip }, async () => {
  await send("hello world");
  await answered("Hello from the fake model.");
  const row = `[data-session-group="pinned"] [data-session-card="${SESSION}"]`;
  await session.execute(`const r = document.querySelector('[data-session-card="${SESSION}"] [data-session-select]').getBoundingClientRect();
    document.querySelector('[data-session-card="${SESSION}"] [data-session-select]').dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.x + 10, clientY: r.y + 5, button: 2 }))`);
  await waitFor(() => session.execute(`return !!document.querySelector('[role="menu"][aria-label="Session actions"]')`), { what: "the session menu" });
  await session.execute(`[...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === "Pin").click()`);
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [row]), { what: "the chat in the Pinned group" });
  const modelLine = () => session.execute(`return document.querySelector(arguments[0])?.querySelector('[data-compact-model]')?.textContent.replace(/\\s+/g, " ").trim() ?? null`, [row]);
  assert.equal(await modelLine(), null, "no model line while the switch is off");

  await flipExperiment(session, "Compact model labels");
  assert.equal(await session.execute("return localStorage.getItem('orvex.compactModelLabels')"), "1");
  await waitFor(async () => /^Model: Sonnet 4\.6$/.test((await modelLine()) ?? ""), { what: "the chosen model on the pinned row" }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await session.execute(`return document.querySelector(arguments[0])?.innerText`, [row]))}`);
  });

  // The API answers this turn with another model; the row names it while the turn waits for its approval.
  await send("Check with another model please");
  const allow = `[data-chat-pane="${SESSION}"] [data-approval-buttons] button`;
  await waitFor(() => session.execute(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [allow]), { timeoutMs: 90000, what: "the approval's buttons" }).catch(async (e) => {
    throw new Error(`${e.message}\n${await circumstances()}`);
  });
  await waitFor(async () => (await modelLine()) === `Model: ${OTHER_MODEL}`, { what: "the answering model on the row", timeoutMs: 30000 }).catch(async (e) => {
    throw new Error(`${e.message}: ${await modelLine()}\n${await circumstances()}`);
  });
  assert.equal((await chat()).busy, true);
  await shot("interactive-compact-model-running");
  await session.execute(`[...document.querySelectorAll(arguments[0])].filter((b) => b.textContent.trim() === "Allow once").at(-1).click()`, [allow]);
  await answered("The command ran.");
  // The turn is over: the model chosen for the next turn again.
  await waitFor(async () => (await modelLine()) === "Model: Sonnet 4.6", { what: "the chosen model back on the row" });

  await flipExperiment(session, "Compact model labels");
  await waitFor(async () => (await modelLine()) === null, { what: "the model line gone with the switch" });
});

test("Trust chat folders for Claude Interactive: on, the chat's folder is trusted before claude starts; off, Claude asks in the native terminal", { skip }, async () => {
  // On (as it starts): the chat's folder was trusted in Claude's own settings, and Claude asked nothing.
  const trusted = JSON.parse(fs.readFileSync(path.join(home, ".claude.json"), "utf8"));
  assert.equal(trusted.projects?.[fs.realpathSync(project)]?.hasTrustDialogAccepted, true);
  assert.doesNotMatch(await nativeScreen(), /Trust this folder\?/);
  await flipExperiment(session, "Trust chat folders for Claude Interactive");
  assert.equal(await session.execute("return localStorage.getItem('orvex.interactiveFolderTrust')"), "false");
  const id = UNTRUSTED;
  const folder = path.join(E2E_WORK, "interactive-untrusted");
  gitFolder(folder);
  const stored = await invokeIn(session, "session_upsert", {
    session: { id, cwd: folder, harness: "claude", model: "claude:sonnet-4.6", modelSettings: { claudeExecution: "interactive" }, runtimeMode: "supervised", title: "", blocks: [] },
  });
  assert.ok(stored.ok, JSON.stringify(stored.error));
  await session.execute("window.__orvexWorkspace.root.sessions.openSession(arguments[0])", [id]);
  const composer = `[data-composer="${id}"] [data-composer-input]`;
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [composer]), { what: "the new chat's composer" });
  try {
    await session.click(composer);
    await session.typeKeys("hello world");
    await session.typeKeys(KEY.enter);
    const screen = () => nativeScreenOf(session, id);
    await waitFor(async () => /Trust this folder\?/.test(await screen()), { what: "Claude's trust question", timeoutMs: 60000 }).catch(async (e) => {
      const s = await session.execute(`return window.__orvexWorkspace.state().sessions.find((x) => x.id === arguments[0])`, [id]);
      throw new Error(`${e.message}: ${JSON.stringify(s)}\n${(await screen()).slice(-1500)}\n${await session.execute(`return document.querySelector('[data-chat-pane="${id}"]')?.innerText.slice(-800)`)}`);
    });
    const config = JSON.parse(fs.readFileSync(path.join(home, ".claude.json"), "utf8"));
    assert.notEqual(config.projects?.[fs.realpathSync(folder)]?.hasTrustDialogAccepted, true, "the folder was left untrusted");

    await session.click(`[data-composer="${id}"] [data-model-picker-trigger]`);
    await waitFor(() => session.execute(`return document.querySelector('[data-picker-execution-action]')?.textContent.trim() === "Open native terminal"`), { what: "the native terminal action" });
    await session.click("[data-picker-execution-action]");
    await waitFor(() => session.execute(`return document.querySelector('[data-interactive-terminal-panel] .xterm-rows')?.textContent.includes("Trust this folder?") ?? false`), { what: "the question in the native terminal", timeoutMs: 20000 });
    await shot("interactive-trust-question");
    await session.execute(`[...document.querySelectorAll('[data-interactive-terminal-panel] button')].find((b) => b.textContent.trim() === "Stop Claude").click()`);
    await waitFor(() => session.execute(`return !document.querySelector('[data-interactive-terminal-panel]')`), { what: "the panel closed on stop" });
  } finally {
    await invokeIn(session, "claude_interactive_stop", { sessionId: id });
    await flipExperiment(session, "Trust chat folders for Claude Interactive");
  }
  assert.equal(await session.execute("return localStorage.getItem('orvex.interactiveFolderTrust')"), "true");
});
