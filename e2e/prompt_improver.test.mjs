// The prompt improver in the real program: ✨ beside Send (and Ctrl+Alt+I)
// asks the real Claude Code, offline against the loopback model, for a
// rewrite that keeps every path of the draft; a reply that drops the path is
// corrected once; a draft of three words cannot be improved; a request the
// helper reports three times is offered as a standing rule, "Not now" puts it
// off until six, and it lands in AGENTS.md keeping the file's CR LF; Settings
// → Chat shows the improver's sections. The pictures are looked at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { AGENT_MODEL_PORT, E2E_WORK, KEY, PAGE_LOADED, agentTool, invokeIn, openProgram, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const skip = !fs.existsSync(agentTool("claude")) || !AGENT_MODEL_PORT ? "the real claude is not installed (scripts/install-agent-clis)" : false;
const skipCodex = skip || (!fs.existsSync(agentTool("codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false);
const project = path.join(E2E_WORK, "improver-project");
const ID = "improver-chat";
const COMPOSER = `[data-composer="${ID}"]`;
const FIELD = `${COMPOSER} [data-composer-input]`;
const BUTTON = `${COMPOSER} [data-composer-improve]`;
const TOGGLE = `${COMPOSER} [data-improve-toggle]`;
const READY = [`!!document.querySelector('${FIELD}') && !document.getElementById('boot-splash')`, "the composer"];
const REWRITE = "Fix the crash when the list in src/ui/list.tsx is empty. Done when: an empty list shows no error.";
let session;
let model;
let asks = 0;

// The rewrite requests: the first answer drops the path, the corrected one keeps it.
// Later the helper keeps the path and reports the same standing request each time.
const RULE = "Run the list's tests before finishing";
const LEARNED_REWRITE = "Make src/ui/list.tsx handle an empty list. Done when: the list's tests pass.";
let learning = false;

// Codex as the chosen rewrite model: it keeps the path and reports its own standing request.
const CODEX_RULE = "Keep the public API unchanged";
const CODEX_REWRITE = "Make src/ui/list.tsx render an empty list without errors. Done when: the empty state shows.";
let codexAsks = 0;
function codexAnswer(request) {
  if (!JSON.stringify(request).includes("Your task: rewrite the owner's draft prompt")) return { deltas: ["ok"] };
  codexAsks += 1;
  return { deltas: [`<prompt>\n${CODEX_REWRITE}\n</prompt>\n<learned>\nrule: ${CODEX_RULE}\n</learned>`] };
}
let codexModel;

function toolless(request) {
  const text = (request.messages ?? []).flatMap((m) => contentTexts(m.content)).join("\n");
  if (!text.includes("Your task: rewrite the owner's draft prompt")) return { id: "msg_title", deltas: ["ok"] };
  asks += 1;
  if (learning) return { id: `msg_learned_${asks}`, deltas: [`<prompt>\n${LEARNED_REWRITE}\n</prompt>\n<learned>\nrule: ${RULE}\n</learned>`] };
  return text.includes("could not be used") ? { id: "msg_fixed", deltas: [`<prompt>\n${REWRITE}\n</prompt>`] } : { id: "msg_first", deltas: ["<prompt>\nFix the crash in the list.\n</prompt>"] };
}

const value = () => session.execute(`return document.querySelector(arguments[0]).value`, [FIELD]);
// How often the project's memory has a request: stored with the rewrite that reported it.
const ruleCount = (rule) => session.execute("return Object.values(JSON.parse(localStorage.getItem('orvex.promptMemory') ?? '{}').projects ?? {}).flatMap((p) => p.rules).find((r) => r.text === arguments[0])?.count ?? 0", [rule]);
const status = () => session.execute(`return document.querySelector('${COMPOSER} [data-improve-status]')?.textContent ?? null`);

before(async () => {
  if (skip) return;
  fs.mkdirSync(path.join(project, "src/ui"), { recursive: true });
  fs.writeFileSync(path.join(project, "src/ui/list.tsx"), "export {};\n");
  model = await startFakeAnthropic(() => ({ id: "msg_tool", deltas: ["ok"] }), { port: AGENT_MODEL_PORT, toolless });
  session = await openProgram(PAGE_LOADED);
  const record = { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Improver", blocks: [] };
  await invokeIn(session, "session_upsert", { session: record });
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  const { blocks: _b, ...row } = record;
  await storeWorkspace({ tabs: [{ kind: "session", id: "tab-improver", layout: { type: "leaf", id: ID }, focusedId: ID, editorPanes: [], terminalPanes: [] }], sessions: [row], activeTabId: "tab-improver", projectCwd: project });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(READY);
});

after(async () => {
  await session?.close();
  if (!skip) sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
  await model?.close();
  await codexModel?.close();
});

test("three words cannot be improved; the button says why", { skip }, async () => {
  await session.click(FIELD);
  await session.typeKeys("fix the list");
  const title = await session.execute(`return document.querySelector(arguments[0]).title`, [BUTTON]);
  assert.equal(title, "Write a few more words first");
  assert.equal(await session.execute(`return document.querySelector(arguments[0]).disabled`, [BUTTON]), true);
});

test("✨ rewrites the draft through Claude Code, keeping its path after one correction", { skip }, async () => {
  await session.typeKeys(" crash in src/ui/list.tsx when empty");
  await session.click(BUTTON);
  await waitFor(async () => (await value()) === REWRITE, { what: "the rewrite in the composer", timeoutMs: 60000 });
  assert.equal(asks, 2, "one first answer and one corrected one");
  assert.match(await status(), /Rewritten by Claude Code/);
  await shot("prompt-improver-applied", 300);
  await session.click(`${COMPOSER} [data-improve-status] button`);
  assert.equal(await value(), "fix the list crash in src/ui/list.tsx when empty");
  assert.match(await status(), /Showing your original/);
});

test("the toggle keeps edits to the shown version; holding it peeks without switching", { skip }, async () => {
  const ORIGINAL = "fix the list crash in src/ui/list.tsx when empty";
  await session.click(FIELD);
  await session.execute(`const f = document.querySelector(arguments[0]); f.setSelectionRange(f.value.length, f.value.length)`, [FIELD]);
  await session.typeKeys(" please");
  await session.click(TOGGLE);
  assert.equal(await value(), REWRITE);
  await session.click(TOGGLE);
  assert.equal(await value(), `${ORIGINAL} please`);
  await session.click(TOGGLE);
  assert.equal(await value(), REWRITE);

  const move = { type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": await session.find(TOGGLE) }, x: 0, y: 0 };
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move, { type: "pointerDown", button: 0 }] }]);
  await waitFor(() => session.execute(`return document.querySelector(arguments[0]).hasAttribute('data-improve-peek')`, [FIELD]), { what: "the peek" });
  assert.equal(await value(), `${ORIGINAL} please`);
  await shot("prompt-improver-peek", 100);
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerUp", button: 0 }] }]);
  await waitFor(() => session.execute(`return !document.querySelector(arguments[0]).hasAttribute('data-improve-peek')`, [FIELD]), { what: "the peek to end" });
  assert.equal(await value(), REWRITE, "a hold does not switch");
  assert.match(await status(), /Rewritten by Claude Code/);
});

test("a request reported three times is offered as a rule; Not now waits until six; Add puts it under Standing rules", { skip }, async () => {
  learning = true;
  fs.writeFileSync(path.join(project, "AGENTS.md"), "# Agents\r\n\r\nBe brief.\r\n");
  const offered = () => session.execute(`return !!document.querySelector('${COMPOSER} [data-improve-rule]')`);
  const improveOnce = async () => {
    await session.click(FIELD);
    await session.pressKeys([KEY.control], "a");
    await session.typeKeys("make the list in src/ui/list.tsx cope with an empty list");
    await session.click(BUTTON);
    await waitFor(async () => (await value()) === LEARNED_REWRITE, { what: "the rewrite", timeoutMs: 60000 });
  };
  const rounds = [];
  for (let count = 1; count <= 6; count++) {
    await improveOnce();
    // The offer is decided when the rewrite's request is counted, and drawn with the rewrite.
    await waitFor(async () => (await ruleCount(RULE)) === count, { what: `the request counted ${count} times` });
    const shown = await offered();
    rounds.push(shown);
    if (shown && count === 3) {
      await shot("prompt-improver-rule-offer", 200);
      await session.execute(`[...document.querySelectorAll('${COMPOSER} [data-improve-rule] button')].find((b) => b.textContent.trim() === 'Not now').click()`);
      await waitFor(async () => !(await offered()), { what: "the offer put off" });
    }
  }
  assert.deepEqual(rounds, [false, false, true, false, false, true]);
  await session.execute(`[...document.querySelectorAll('${COMPOSER} [data-improve-rule] button')].find((b) => b.textContent.trim() === 'Add to AGENTS.md').click()`);
  await waitFor(() => session.execute("return document.body.innerText.includes('Added to AGENTS.md.')"), { what: "the rule added" });
  assert.equal(fs.readFileSync(path.join(project, "AGENTS.md"), "utf8"), `# Agents\r\n\r\nBe brief.\r\n\r\n## Standing rules\r\n\r\n- ${RULE}\r\n`);
  learning = false;
});

test("Codex as the rewrite model: the rewrite says so and plays its reveal; its repeated request is offered at three, Not now waits until six", { skip: skipCodex }, async () => {
  codexModel = await startFakeResponses(codexAnswer);
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(codexModel.port));
  await session.execute("const s = JSON.parse(localStorage.getItem('orvex.promptImprove') ?? '{}'); s.helper = { provider: 'codex' }; localStorage.setItem('orvex.promptImprove', JSON.stringify(s))");
  // Every reveal drawn over the text box from now on (the last test's may still be playing).
  await waitFor(() => session.execute(`return !document.querySelector('${COMPOSER} [data-improve-reveal]')`), { what: "the last reveal to end" });
  await session.execute(`window.__reveals = [];
    new MutationObserver(() => {
      const r = document.querySelector('${COMPOSER} [data-improve-reveal]');
      if (r && window.__reveals[window.__reveals.length - 1] !== r) window.__reveals.push(r);
    }).observe(document.body, { childList: true, subtree: true });`);
  const DRAFT = "make the empty list in src/ui/list.tsx work";
  const offered = () => session.execute(`return !!document.querySelector('${COMPOSER} [data-improve-rule]')`);
  const rounds = [];
  const counts = [];
  for (let count = 1; count <= 6; count++) {
    await session.click(FIELD);
    await session.pressKeys([KEY.control], "a");
    await session.typeKeys(DRAFT);
    await session.click(BUTTON);
    await waitFor(async () => (await value()) === CODEX_REWRITE, { what: "the Codex rewrite", timeoutMs: 90000 });
    if (count === 1) {
      assert.match(await status(), /Rewritten by Codex/);
      assert.equal(await session.execute("return window.__reveals[0]?.textContent ?? null"), DRAFT, "the reveal dissolves the old text");
      await shot("prompt-improver-codex", 100);
      await shot("prompt-improver-codex-reveal", 450);
      await waitFor(() => session.execute(`return !document.querySelector('${COMPOSER} [data-improve-reveal]')`), { what: "the reveal to end" });
    }
    // The offer is decided when the rewrite's request is counted, and drawn with the rewrite.
    await waitFor(async () => (await ruleCount(CODEX_RULE)) === count, { what: `the request counted ${count} times` });
    const shown = await offered();
    rounds.push(shown);
    counts.push(await ruleCount(CODEX_RULE));
    if (shown && count === 3) {
      assert.ok(await session.execute(`return document.querySelector('${COMPOSER} [data-improve-rule]').textContent.includes(arguments[0])`, [CODEX_RULE]));
      await session.execute(`[...document.querySelectorAll('${COMPOSER} [data-improve-rule] button')].find((b) => b.textContent.trim() === 'Not now').click()`);
      await waitFor(async () => !(await offered()), { what: "the offer put off" });
    }
  }
  assert.deepEqual(rounds, [false, false, true, false, false, true], `the request's count after each rewrite: ${counts}; Codex asked ${codexAsks} times`);
  assert.equal(codexAsks, 6, "every rewrite went to Codex");
  await session.execute(`[...document.querySelectorAll('${COMPOSER} [data-improve-rule] button')].find((b) => b.textContent.trim() === 'Not now').click()`);
  await session.execute("const s = JSON.parse(localStorage.getItem('orvex.promptImprove')); delete s.helper; localStorage.setItem('orvex.promptImprove', JSON.stringify(s))");
});

test("Settings → Chat shows the improver's sections", { skip }, async () => {
  await session.pressKeys([KEY.control], ",");
  await waitFor(() => session.execute("return [...document.querySelectorAll('button, a')].some((e) => e.textContent.trim() === 'Chat')"), { what: "the settings" });
  await session.execute("[...document.querySelectorAll('button, a')].find((e) => e.textContent.trim() === 'Chat').click()");
  await waitFor(() => session.execute("return document.body.innerText.includes('How I write') && document.body.innerText.includes('Improve prompt button')"), { what: "the improver's settings" });
  await session.execute("[...document.querySelectorAll('*')].find((e) => e.childElementCount === 0 && e.textContent.trim() === 'Improve prompt')?.scrollIntoView()");
  await shot("prompt-improver-settings", 400);

  // A chosen rewrite model: a tool that is not installed is marked and noted;
  // the project this run learned from has its glossary entry.
  await session.execute("[...document.querySelectorAll('[data-setting-id=\"improve-prompt-model\"] [role=radio]')].find((e) => e.textContent.trim() === 'Choose a model').click()");
  await waitFor(() => session.execute("return !!document.querySelector('[data-setting-id=\"improve-prompt-rewrite-model\"]')"), { what: "the rewrite model row" });
  await session.click('button[aria-label^="Rewrite model provider"]');
  await waitFor(() => session.execute("return [...document.querySelectorAll('[role=option]')].some((o) => o.textContent.includes('Command Code (not installed)'))"), { what: "a provider marked not installed" });
  await session.execute("[...document.querySelectorAll('[role=option]')].find((o) => o.textContent.includes('Command Code')).click()");
  const notes = () => session.execute("return [...document.querySelectorAll('[data-target-notes] > span')].map((n) => n.textContent)");
  await waitFor(async () => (await notes()).length === 2, { what: "the notes of a missing provider" });
  assert.deepEqual(await notes(), ["Not installed. Orvex will skip it.", "Command Code's built-in tools can't be switched off. If it tries to use one, Orvex stops it and the reply fails."]);
  const stored = await session.execute("return JSON.parse(localStorage.getItem('orvex.promptImprove')).helper");
  assert.deepEqual(stored, { provider: "command-code" });
  assert.equal(await session.execute("return document.querySelector('[data-project-glossary] [title]')?.textContent ?? null"), "improver-project");
  await session.execute("document.querySelector('[data-setting-id=\"improve-prompt-rewrite-model\"]').scrollIntoView({ block: 'center' })");
  await shot("prompt-improver-rewrite-model", 300);
  await session.execute("document.querySelector('[data-project-glossaries]').scrollIntoView({ block: 'center' })");
  await shot("prompt-improver-glossaries", 300);

  // The glossary is edited in place and kept; Forget drops what the project taught.
  const key = await session.execute("return document.querySelector('[data-project-glossary]').dataset.projectGlossary");
  await session.execute(`const el = document.querySelector('[data-project-glossary] textarea'); el.focus();
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, arguments[0]);
    el.dispatchEvent(new Event('input', { bubbles: true }));`, ["list = the sidebar's session list"]);
  const glossary = () => session.execute("return JSON.parse(localStorage.getItem('orvex.promptMemory')).projects[arguments[0]]?.glossary ?? null", [key]);
  await waitFor(async () => (await glossary()) === "list = the sidebar's session list", { what: "the glossary stored" });
  await shot("prompt-improver-glossary-edited", 200);
  await session.execute("[...document.querySelectorAll('[data-project-glossaries] button')].find((b) => b.textContent.trim() === 'Forget improver-project').click()");
  await waitFor(() => session.execute("return document.querySelector('[data-project-glossaries]').textContent.includes('No projects yet. A project appears here after its first rewrite.')"), { what: "the project forgotten" });
  assert.equal(await glossary(), null);
  await shot("prompt-improver-glossary-forgotten", 200);
});
