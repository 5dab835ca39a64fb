// The app client as agents use it, in the real program: the real codex,
// offline against a loopback model that reads the app brief from its prompt
// and runs `orvex app …` calls through its shell. In a chat sent "/operator …"
// it starts a session, saves a task and a note and draws on the Whiteboard,
// which opens; asking to start a session with Full access from a supervised
// chat is a question to the user, and Deny refuses it. In an orvo's chat the
// sessions it starts report back once, in one notice run as its next turn.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { answerNativeDialog, E2E_WORK, invokeIn, nativeDialogs, openProgram, PAGE_LOADED, programPids, shot, showComposerControl, sql, storeWorkspace, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { chatHelpers, json, scriptedAppModel } from "./app_model.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const skip = !prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", "codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false;

const project = path.join(E2E_WORK, "app-requests-project");
const OPERATOR = "app-op-codex";
const SUPERVISED = "app-op-supervised";
const TODO = `app-todo-${OPERATOR}-todo1`;
// What each app call printed, in the order the model saw them.
const outputs = [];
let session;
let model;

// ---- the loopback model: a script of app calls per request -----------------------------

const scripts = {
  "Plan the release": (cmd) => [
    `${cmd} sessions.start --json ${json({ prompt: "Say hello." })} --request-id launch1`,
    `${cmd} tasks.write --json ${json({ title: "Release checklist", body: "- tag\n- publish" })} --request-id task1`,
    `${cmd} notes.write --json ${json({ body: "# Release notes\n\nShip on Friday." })} --request-id note1`,
    `${cmd} whiteboard.draw --json ${json({ name: "Release flow", ops: { add: [{ type: "rectangle", id: "a", x: 0, y: 0, label: "Build" }, { type: "rectangle", id: "b", x: 260, y: 0, label: "Ship" }, { type: "arrow", from: "a", to: "b" }] } })} --request-id wb1`,
  ],
  "Ask for full access": (cmd) => [`${cmd} sessions.start --json ${json({ prompt: "Say hello.", runtimeMode: "full-access" })} --request-id fa1`],
  "Queue a todo": (cmd) => [
    `${cmd} session_manager.write --json ${json({ prompt: "Check the changelog.", title: "Changelog check" })} --request-id todo1`,
    `${cmd} session_manager.list --json ${json({ status: "todo" })}`,
    `${cmd} session_manager.start --json ${json({ id: TODO })} --request-id todo1-start`,
  ],
};
const finals = { "Queue a todo": "Todo queued and started.", "Plan the release": "Release planned.", "Ask for full access": "The user kept Full access off." };

// ---- the program ------------------------------------------------------------------------

const field = (id) => `[data-composer="${id}"] [data-composer-input]`;
const { page, state, blocks, send, answered } = chatHelpers(() => session, field);

before(async () => {
  if (skip) return;
  model = await startFakeResponses(scriptedAppModel({ scripts, finals, outputs }));
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(model.port));
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  const row = (id, runtimeMode) => ({ id, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode, title: "" });
  await storeWorkspace({
    tabs: [
      {
        kind: "session",
        id: "tab-app",
        layout: { type: "split", id: "split-app", dir: "right", children: [{ type: "leaf", id: OPERATOR }, { type: "leaf", id: SUPERVISED }], sizes: [0.5, 0.5] },
        focusedId: OPERATOR,
        editorPanes: [],
        terminalPanes: [],
      },
    ],
    sessions: [row(OPERATOR, "full-access"), row(SUPERVISED, "supervised")],
    activeTabId: "tab-app",
    projectCwd: project,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram([`!!document.querySelector('${field(OPERATOR)}') && !document.getElementById('boot-splash')`, "the composers"], { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd = '${project.replaceAll("'", "''")}'`);
    sql(`DELETE FROM session_board_cards WHERE session_id = '${TODO}'`);
    sql(`DELETE FROM tasks WHERE id LIKE 'app-${OPERATOR}-%'; DELETE FROM notes WHERE id LIKE 'app-${OPERATOR}-%'`);
  }
  await model?.close();
});

test("a chat given Operator from the plus menu starts a session, saves a task and a note and draws on the Whiteboard through the app client", { skip }, async () => {
  // The plus menu's "Operator" gives the next message app access, as "/operator" would.
  const composer = `[data-composer="${OPERATOR}"]`;
  await showComposerControl(session, composer, "[data-plus-menu-trigger]");
  await session.click(`${composer} [data-plus-menu-trigger]`);
  await waitFor(() => page(`return !!document.querySelector('[data-plus-item="operator"]')`), { what: "the plus menu's Operator" });
  assert.equal(await page(`return document.querySelector('[data-plus-item="operator"]').textContent`), "OperatorGive this thread access to Orvex");
  await shot("app-requests-plus-menu");
  await session.click('[data-plus-item="operator"]');
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [`${composer} [data-mode-chip="operator"]`]), { what: "the Operator chip" });
  await send(OPERATOR, "Plan the release");
  await answered(OPERATOR, "Release planned.");
  const asked = (await blocks(OPERATOR)).find((b) => b.role === "user");
  assert.equal(asked.orvex, true, "the turn ran with app access");
  assert.equal(asked.text, "Plan the release");
  // The started session ran its own prompt: the real codex answered it.
  const started = `app-${OPERATOR}-launch1`;
  await answered(started, "Hello from the fake Codex model.");
  const startedBlocks = await blocks(started);
  assert.equal(startedBlocks.find((b) => b.role === "user").appRequestId, started);
  assert.deepEqual(sql(`SELECT title FROM tasks WHERE id = 'app-${OPERATOR}-task1'`, { json: true }), [{ title: "Release checklist" }]);
  assert.deepEqual(sql(`SELECT title FROM notes WHERE id = 'app-${OPERATOR}-note1'`, { json: true }), [{ title: "Release notes" }]);
  // The Whiteboard opened for the drawing.
  await waitFor(() => page(`return !!document.querySelector('[data-whiteboard][data-ready]')`), { what: "the Whiteboard view" });
  await shot("app-requests-whiteboard", 500);
  // Back in the chat (its tab in the title bar), the calls read as the program's own use.
  await page(`document.querySelector('[data-title-tab-id="tab-app"] [data-title-tab]').click()`);
  await waitFor(() => page(`return getComputedStyle(document.querySelector('[data-surface=whiteboard]') ?? document.body).visibility !== 'visible' || !document.querySelector('[data-surface=whiteboard]')`), { what: "the chat's tab in front" });
  const own = await blocks(OPERATOR);
  const toolTitles = own.filter((b) => b.role === "tool").map((b) => b.tool?.title ?? b.text);
  assert.equal(toolTitles.length, 4, JSON.stringify(toolTitles));
  // The turn's work opens on clicks (its fold, then its commands); each call reads as the program's action, not as a command line.
  const chips = () => page(`return [...document.querySelectorAll('[data-chat-pane="${OPERATOR}"] [data-orvex-tool-call]')].map((e) => e.getAttribute('data-orvex-tool-call') + ': ' + e.textContent)`);
  await waitFor(
    async () => {
      if ((await chips()).length === 4) return true;
      await page(`[...document.querySelectorAll('[data-chat-pane="${OPERATOR}"] button[aria-expanded="false"]')].find((b) => /^(gpt-5\\.2|Ran \\d+ commands)$/.test(b.textContent.trim()))?.click()`);
      return false;
    },
    { what: "the four app calls as chips", timeoutMs: 10000 },
  );
  assert.deepEqual(await chips(), ["sessions.start: RanStart a session", "tasks.write: RanSave task", "notes.write: RanWrite a note", "whiteboard.draw: RanDraw on the Whiteboard"]);
  await shot("app-requests-operator-chat");
});

test("a supervised chat's launch with Full access waits for the user, and Deny refuses it", { skip }, async () => {
  await send(SUPERVISED, "/operator Ask for full access");
  const allow = `[data-chat-pane="${SUPERVISED}"] [data-approval-buttons] button`;
  await waitFor(() => page(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [allow]), { timeoutMs: 90000, what: "the command's approval card" });
  await page(`[...document.querySelectorAll(arguments[0])].filter((b) => b.textContent.trim() === "Allow once").at(-1).click()`, [allow]);
  await waitFor(() => nativeDialogs("^Full access$").length === 1, { what: "the Full access question", timeoutMs: 60000 });
  await shot("app-requests-full-access-question");
  await answerNativeDialog("Escape", "^Full access$");
  await answered(SUPERVISED, "The user kept Full access off.");
  assert.equal(await state(`app-${SUPERVISED}-fa1`), null, "no session was started");
  const detail = (await blocks(SUPERVISED)).filter((b) => b.role === "tool" || b.role === "approval").map((b) => b.tool?.detail ?? "").join("\n");
  assert.match(detail, /The user did not allow Full access for this session/);
});


test("an operator chat saves a Session Manager Todo, lists it and starts it through the app client", { skip }, async () => {
  outputs.length = 0;
  await send(OPERATOR, "/operator Queue a todo");
  await answered(OPERATOR, "Todo queued and started.");
  // The Todo became a session of its own, whose saved prompt the real codex answered.
  await answered(TODO, "Hello from the fake Codex model.");
  assert.equal((await state(TODO)).cwd, project);
  assert.equal((await blocks(TODO)).find((b) => b.role === "user").text, "Check the changelog.");
  // The list call saw the Todo card before it started; the start answered once.
  assert.match(outputs[1] ?? "", new RegExp(`"sessionId":\\s*\\\\?"${TODO}`));
  assert.match(outputs[1] ?? "", /Changelog check/);
  assert.match(outputs[2] ?? "", /"started":\s*true/);
  assert.doesNotMatch(outputs.join("\n"), /Session Manager is unavailable/);
  await shot("app-requests-session-manager-todo");
});
