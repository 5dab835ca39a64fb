// "Resume session" in the real program: conversations the real Claude Code
// and Codex recorded in the program's HOME are found by a word of their
// first message, opened in a chat that shows their earlier turns, reopened by
// a pasted resume command, and continued on a second Claude account. The
// migration page finds them and the real OpenCode's database by workspace.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { agentTool, claudeEnv, invokeIn, KEY, NO_CLAUDE_AND_CODEX, openProgram, programPids, providerProfile, runTool, shot, sql, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { fakeOpenCodeConfig, startFakeChatCompletions } from "../ui/scripts/lib/fakeChatCompletions.mjs";

const home = process.env.ORVEX_E2E_HOME;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const skip = NO_CLAUDE_AND_CODEX || (!existsSync(agentTool("opencode")) && "the real opencode is not installed (scripts/install-agent-clis)");

let session;
let fake;
let fakeCodex;
let fakeOpenCode;
let work;
let hugeId;
let loginId;
let readmeId;
let codexConfig;

function answerFor({ messages = [] }) {
  const text = JSON.stringify(messages);
  if (text.includes("readme")) return { id: "msg_resume_2", deltas: ["Tidied", " the readme."] };
  return { id: "msg_resume_1", deltas: ["Looking at", " the pineapple login."] };
}

const claude = async (text) => JSON.parse(await runTool(agentTool("claude"), ["-p", text, "--output-format", "json"], work, claudeEnv())).session_id;

const page = (script, args = []) => session.execute(script, args);
const state = async () => {
  const s = await page("return window.__orvexWorkspace.state()");
  return { sessions: s.sessions, focused: s.focusedId };
};
const dialogShown = () => page("return !!document.querySelector('[data-resume-session] [role=dialog]')");
const rowSelector = (id) => `[data-resume-session] [data-conversation-row="${id}"]`;

async function openDialog() {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'migration' })");
  await waitFor(() => page("const b = [...document.querySelectorAll('.settings-page-header button')].find((x) => x.textContent === 'Resume session'); if (b) b.setAttribute('data-test-resume', ''); return !!b"), { what: "the Resume session button" }).catch(async (e) => {
    await shot("resume_session-no-button");
    throw e;
  });
  await session.click("[data-test-resume]");
  await waitFor(dialogShown, { what: "the dialog" });
  // The list loads after the dialog opens and pushes what is below it down:
  // a click aimed before it settles lands on whatever moved there.
  await waitFor(() => page("const l = document.querySelector('[data-resume-session] [data-conversation-list]'); return !!l && !l.hasAttribute('aria-busy')"), { what: "the conversation list loaded" });
}

// A Claude conversation above the 8 MiB a transcript may have to be replayed:
// the real login transcript's first user record, then one long answer.
function writeHugeClaudeTranscript() {
  const folder = join(home, ".claude", "projects", readdirSync(join(home, ".claude", "projects")).find((d) => existsSync(join(home, ".claude", "projects", d, `${loginId}.jsonl`))));
  const first = readFileSync(join(folder, `${loginId}.jsonl`), "utf8").split("\n").map((l) => { try { return JSON.parse(l); } catch { return null; } }).find((r) => r?.type === "user");
  const id = "5c0ffee0-0000-4000-8000-00000000babe";
  const user = { ...first, sessionId: id, uuid: "5c0ffee0-0000-4000-8000-000000000001", message: { role: "user", content: "Summarise the huge build log" } };
  const answer = { ...user, type: "assistant", uuid: "5c0ffee0-0000-4000-8000-000000000002", parentUuid: user.uuid, message: { role: "assistant", content: [{ type: "text", text: "log line\n".repeat(1_100_000) }] } };
  writeFileSync(join(folder, `${id}.jsonl`), `${JSON.stringify(user)}\n${JSON.stringify(answer)}\n`);
  return id;
}

// A copy of a Claude Code transcript under a new session id: a fourth session, in the same folder as its source.
function copyClaudeTranscript(sourceId, id) {
  const folder = join(home, ".claude", "projects", readdirSync(join(home, ".claude", "projects")).find((d) => existsSync(join(home, ".claude", "projects", d, `${sourceId}.jsonl`))));
  writeFileSync(join(folder, `${id}.jsonl`), readFileSync(join(folder, `${sourceId}.jsonl`), "utf8").split(sourceId).join(id));
  return id;
}

async function search(word) {
  await session.click('[data-resume-session] input[aria-label="Search conversations"]');
  await session.typeKeys(word + KEY.enter);
}

// Imports the sessions of these keys, every one as a replay, from the migration page at `M`.
async function importAsReplay(M, picked) {
  await session.click(`${M} button[title="Deselect all sessions"]`);
  for (const key of picked) await session.click(`${M} [data-migration-session="${key}"] button`);
  await page(`const s = document.querySelector('${M} select[aria-label="Import mode for all sessions"]');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, "replay");
    s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await session.click(`${M} button[title="Import the selected sessions"]`);
}

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort });
  fakeCodex = await startFakeResponses(["Hello", " from", " the fake Codex model."]);
  work = realpathSync(mkdtempSync(join(home, "resume-")));
  loginId = await claude("Fix the pineapple login page");
  readmeId = await claude("Tidy the readme");
  const codexHome = join(home, ".codex");
  mkdirSync(codexHome, { recursive: true });
  const config = join(codexHome, "config.toml");
  codexConfig = existsSync(config) ? readFileSync(config, "utf8") : null;
  writeFileSync(config, fakeCodexConfig(fakeCodex.port, { envKey: "FIXTURE_API_KEY" }));
  await runTool(agentTool("codex"), ["exec", "--skip-git-repo-check", "Say hello to the mango codex"], work, { HOME: home, FIXTURE_API_KEY: "dummy", RUST_LOG: "error" });
  // The real OpenCode keeps its sessions in the database the scan reads, under the home's ".local/share".
  fakeOpenCode = await startFakeChatCompletions(["Hello", " kiwi."]);
  const openCodeConfig = join(home, "opencode-fixture.json");
  writeFileSync(openCodeConfig, fakeOpenCodeConfig(fakeOpenCode.port));
  // OpenCode records the folder its PWD names.
  await runTool(agentTool("opencode"), ["run", "Say hello to the kiwi opencode"], work, { HOME: home, PWD: work, XDG_DATA_HOME: join(home, ".local", "share"), OPENCODE_CONFIG: openCodeConfig });
  hugeId = writeHugeClaudeTranscript();
  mkdirSync(providerProfile("claude", "second"), { recursive: true });
  session = await openProgram(["typeof window.__orvexWorkspace === 'object'", "the workspace"], { scriptMs: 60000 });
  await page(`localStorage.setItem("orvex.providerAccounts.v1", JSON.stringify({ claude: [{ id: "second", provider: "claude", label: "Second" }] }));
    window.dispatchEvent(new CustomEvent("orvex-provider-accounts-changed"));`);
});

after(async () => {
  if (session) await session.close();
  if (fake) await fake.close();
  if (fakeCodex) await fakeCodex.close();
  if (fakeOpenCode) await fakeOpenCode.close();
  if (codexConfig !== undefined && codexConfig !== null) writeFileSync(join(home, ".codex", "config.toml"), codexConfig);
});

test("a word of the first message finds the conversation, and opening it shows its earlier turns", { skip }, async () => {
  await openDialog();
  await waitFor(() => page(`return !!document.querySelector('${rowSelector(readmeId)}')`), { what: "the unfiltered list" });
  await search("pineapple");
  await waitFor(() => page(`return !!document.querySelector('${rowSelector(loginId)}') && !document.querySelector('${rowSelector(readmeId)}')`), { what: "the search result" });
  await shot("resume_session-search");
  await session.click(`${rowSelector(loginId)} .conversation-row-main`);
  await waitFor(async () => !(await dialogShown()), { what: "the dialog to close" });
  await waitFor(() => page("return document.body.innerText.includes('Looking at the pineapple login.') && document.body.innerText.includes('Fix the pineapple login page')"), { what: "the earlier turns in the chat", timeoutMs: 30000 }).catch(async (e) => {
    await shot("resume_session-failed");
    console.log(await page("return document.body.innerText.slice(0, 3000)"));
    throw e;
  });
  const s = await state();
  const chats = s.sessions.filter((x) => x.providerSessionId === loginId);
  assert.equal(chats.length, 1);
  assert.equal(s.focused, chats[0].id);
  // The strip over the chat tells where the tool's own history comes from.
  const strip = await waitFor(() => page(`return document.querySelector('[data-chat-pane="${chats[0].id}"] [data-provider-history]')?.textContent`), { what: "the history strip" });
  assert.equal(strip, "Native Claude Code history");
  await shot("resume_session-opened");
});

test("a pasted resume command opens the same chat; a Codex command while Claude is chosen is refused", { skip }, async () => {
  const before = await state();
  const chat = before.sessions.find((x) => x.providerSessionId === loginId).id;
  await page("window.__orvexWorkspace.split('right')");
  await waitFor(async () => (await state()).focused !== chat, { what: "another chat focused" });
  await openDialog();
  await session.click("[data-resume-session] details summary");
  // The field is clicked once the opened section has laid it out.
  await waitFor(() => page(`const i = document.querySelector('[data-resume-session] details[open] input[aria-label="Session ID or resume command"]'); return !!i && i.getBoundingClientRect().height > 0`), { what: "the pasted-id field" });
  await session.click('[data-resume-session] input[aria-label="Session ID or resume command"]');
  await session.typeKeys("codex resume 'abc'" + KEY.enter);
  await waitFor(() => page("return document.querySelector('[data-resume-session] [role=alert]')?.innerText === 'This command is for Codex. Choose that provider first.'"), { what: "the provider mismatch" });
  await page(`const i = document.querySelector('[data-resume-session] input[aria-label="Session ID or resume command"]'); i.select();`);
  await session.typeKeys(`claude --resume ${loginId}` + KEY.enter);
  await waitFor(async () => !(await dialogShown()), { what: "the dialog to close" });
  await waitFor(async () => (await state()).focused === chat, { what: "the same chat focused" });
  assert.equal((await state()).sessions.filter((x) => x.providerSessionId === loginId).length, 1);
});

test("a Claude row shows the Remote Control state of the chat that holds its conversation, and the open chat's row is active", { skip }, async () => {
  const chat = (await state()).sessions.find((x) => x.providerSessionId === loginId).id;
  const setStatus = (status) =>
    page("window.__orvexWorkspace.root.store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === arguments[0] ? { ...x, remoteControlStatus: arguments[1] } : x)) }))", [chat, status]);
  await setStatus("on");
  try {
    await openDialog();
    const badge = `${rowSelector(loginId)} [data-remote-control]`;
    await waitFor(() => page(`return document.querySelector('${badge}')?.getAttribute('title') === 'Remote Control: On'`), { what: "the Remote Control badge" });
    assert.equal(await page(`return !!document.querySelector('${rowSelector(readmeId)} [data-remote-control]')`), false);
    assert.equal(await page(`return document.querySelector('${rowSelector(loginId)}').hasAttribute('data-active')`), true);
    await shot("resume_session-remote-control");
    await page("[...document.querySelectorAll('[data-resume-session] button')].find((b) => b.textContent === 'Close').click()");
    await waitFor(async () => !(await dialogShown()), { what: "the dialog to close" });
  } finally {
    await setStatus(undefined);
  }
});

test("the Codex list shows the real Codex conversation", { skip }, async () => {
  await openDialog();
  await page("[...document.querySelectorAll('[data-resume-session] [aria-label=Provider] button')].find((b) => b.textContent === 'Codex').click()");
  await waitFor(() => page("return [...document.querySelectorAll('[data-resume-session] [data-conversation-list=codex] .conversation-row-title')].some((e) => e.textContent === 'Say hello to the mango codex')"), { what: "the Codex row" });
  await shot("resume_session-codex");
  await page("[...document.querySelectorAll('[data-resume-session] button')].find((b) => b.textContent === 'Close').click()");
  await waitFor(async () => !(await dialogShown()), { what: "the dialog to close" });
});

test("Resume on another Claude account copies the conversation there and opens it on that account", { skip }, async () => {
  await openDialog();
  await waitFor(() => page(`return !!document.querySelector('${rowSelector(readmeId)}')`), { what: "the row" });
  await session.click(`${rowSelector(readmeId)} button[aria-label="Conversation actions"]`);
  await waitFor(() => page("const b = [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((x) => x.textContent.startsWith('Resume on Second')); if (b) b.setAttribute('data-test-resume-on', ''); return !!b"), { what: "the Resume on item" });
  await new Promise((r) => setTimeout(r, 300));
  await shot("resume_session-menu");
  await session.click("[data-test-resume-on]");
  await waitFor(async () => !(await dialogShown()), { what: "the dialog to close", timeoutMs: 30000 });
  const copied = join(providerProfile("claude", "second"), "projects", work.replace(/[^A-Za-z0-9]/g, "-"), `${readmeId}.jsonl`);
  assert.ok(existsSync(copied), "the conversation was not copied to the second account");
  const s = await waitFor(async () => {
    const st = await state();
    return st.sessions.some((x) => x.providerSessionId === readmeId && x.providerAccountId === "second") && st;
  }, { what: "the chat on the second account" });
  assert.equal(s.focused, s.sessions.find((x) => x.providerSessionId === readmeId).id);
  await waitFor(() => page("return document.body.innerText.includes('Tidied the readme.')"), { what: "its earlier turns", timeoutMs: 30000 });
});

test("Migration finds the real tools' transcripts by workspace, and a replay import opens the history read-only", { skip }, async () => {
  await session.click('[data-sidebar-tab="files"]');
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'migration' })");
  await waitFor(() => page("return !!document.querySelector('[data-migration-page] button[title=\"Scan for importable sessions\"]')"), { what: "the migration page" });
  await session.click('[data-migration-page] button[title="Scan for importable sessions"]');
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Include workspace ${work}"]')`), { what: "the scanned workspace", timeoutMs: 30000 });
  const chips = await page(`return [...document.querySelector('[aria-label="Include workspace ${work}"]').querySelectorAll('.migration-chip')].map((c) => c.textContent)`);
  assert.deepEqual(chips, ["Claude", "Codex", "OpenCode"]);
  await shot("resume_session-migration-workspaces");
  await session.click('[data-migration-page] button[title="Choose sessions and import modes"]');
  await page(`const s = document.querySelector('[data-migration-page] select[aria-label="Import mode for all sessions"]');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, "replay");
    s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await session.click('[data-migration-page] button[title="Deselect all sessions"]');
  await session.click(`[data-migration-session="claude:${loginId}"] button`);
  await shot("resume_session-migration-sessions");
  await session.click('[data-migration-page] button[title="Import the selected sessions"]');
  await waitFor(() => page("return !document.querySelector('[data-settings-view]') && document.body.innerText.includes('Looking at the pineapple login.')"), { what: "the imported session", timeoutMs: 30000 });
  const { focused } = await state();
  const blocks = await page("return window.__orvexWorkspace.blocks(arguments[0])", [focused]);
  assert.ok(blocks[0].text.startsWith("Imported history — read-only, not re-executable."), blocks[0].text);
  assert.deepEqual(blocks.slice(1).map((b) => [b.role, b.text]), [["user", "Fix the pineapple login page"], ["assistant", "Looking at the pineapple login."]]);
  assert.equal((await state()).sessions.find((x) => x.id === focused).providerSessionId ?? null, null);
  // The sidebar shows its session list again.
  assert.equal(await page("return document.querySelector('[data-sidebar-tab=\"sessions\"]')?.getAttribute('aria-selected')"), "true");
  await shot("resume_session-migration-imported");
});

test("three imports of which one fails: 2 of 3 imported, one hand-over of the two, and Retry as replay on the failed row", { skip }, async () => {
  const M = "#migration-automation";
  await waitFor(() => page("return !!window.__orvexMigration"), { what: "the migration automation" });
  await page("window.__orvexMigration.mount()");
  // A custom OpenCode binary that cannot start: the check before the import warns of it, and the import goes on.
  await page(`localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify({ opencode: "/nonexistent/opencode" }))`);
  try {
    await session.click(`${M} button[title="Scan for importable sessions"]`);
    await waitFor(() => page(`return !!document.querySelector('${M} [aria-label="Include workspace ${work}"]')`), { what: "the scanned workspace", timeoutMs: 30000 });
    await session.click(`${M} button[title="Choose sessions and import modes"]`);
    const rows = await page(`return [...document.querySelectorAll('${M} [data-migration-session]')].map((e) => [e.getAttribute('data-migration-session'), e.querySelector('.migration-row-title').textContent])`);
    const picked = [`claude:${loginId}`, rows.find(([key]) => key.startsWith("opencode:"))?.[0], `claude:${hugeId}`];
    assert.ok(picked.every((key) => rows.some(([k]) => k === key)), JSON.stringify(rows));
    await importAsReplay(M, picked);
    await waitFor(() => page(`return document.querySelector('${M} [data-migration-status]')?.textContent === '2 of 3 imported.'`), { what: "the import's end", timeoutMs: 60000 });
    const warnings = await page(`return [...document.querySelectorAll('${M} .migration-warnings li')].map((e) => e.textContent)`);
    assert.deepEqual(warnings, ["OpenCode has a custom binary that failed validation — clear it in Providers (Reset) if the CLI is actually installed."]);
    const failed = `${M} [data-migration-result="claude:${hugeId}"]`;
    assert.equal(await page(`return document.querySelector('${failed} .migration-error')?.textContent`), "File is too large to edit (maximum 8 MB).");
    assert.ok(await page(`return [...document.querySelectorAll('${failed} button')].some((b) => b.textContent === 'Retry as replay')`));
    const handed = await page("return window.__orvexMigration.handOvers()");
    assert.equal(handed.length, 1);
    assert.deepEqual(handed[0].harnesses, ["claude", "claude"]);
    for (const text of handed[0].firstTexts) assert.ok(text.startsWith("Imported history — read-only, not re-executable."), text);
    // In the order the page lists them, newest first; OpenCode's run recorded its message in quotes.
    assert.deepEqual(handed[0].userTexts, [['"Say hello to the kiwi opencode"'], ["Fix the pineapple login page"]]);
    await shot("resume_session-migration-partly");
    // A replay of the too-large transcript fails again, with the same message on its row.
    await page(`[...document.querySelectorAll('${failed} button')].find((b) => b.textContent === 'Retry as replay').click()`);
    await waitFor(() => page(`return !!document.querySelector('${failed} button')`), { what: "the retry's end", timeoutMs: 30000 });
    assert.equal(await page(`return document.querySelector('${failed} .migration-error')?.textContent`), "File is too large to edit (maximum 8 MB).");
    assert.equal((await page("return window.__orvexMigration.handOvers()")).length, 1);
  } finally {
    await page(`localStorage.removeItem("orvex.providerBinaryPaths.v1"); window.__orvexMigration.unmount()`);
  }
});

test("the Cloud sessions rail lists a provider's kept cloud tasks and opens one in its dialog", { skip }, async () => {
  const record = { provider: "codex", id: "task_rail_1", url: "https://chatgpt.com/codex/tasks/task_rail_1", cwd: work, providerAccountId: "default", environmentId: "env-rail", branch: null, createdAt: 1767000000000 };
  const saved = await invokeIn(session, "provider_cloud_save", { session: record });
  assert.ok(saved.ok, JSON.stringify(saved.error));
  // The feed reloads when the accounts change.
  await page("window.dispatchEvent(new StorageEvent('storage', { key: 'orvex.providerAccounts.v1' }))");
  const entry = '[data-cloud-rail] [data-cloud-rail-entry="codex"]';
  await waitFor(() => page(`return /^Codex cloud sessions, \\d+ loaded$/.test(document.querySelector('${entry}')?.getAttribute('aria-label') ?? '')`), { what: "the rail entry" });
  await session.click(entry);
  await waitFor(() => page("return !!document.querySelector('[data-cloud-provider-panel=codex] [data-cloud-task=task_rail_1]')"), { what: "the cloud-only list" });
  assert.equal(await page("return document.querySelector('[data-cloud-provider-panel] .conversation-list-title').textContent"), "Codex cloud sessions");
  await shot("resume_session-cloud-rail");
  await session.click("[data-cloud-provider-panel] [data-cloud-task=task_rail_1]");
  await waitFor(() => page("return (document.querySelector('[data-cloud-task-dialog]')?.innerText ?? '').includes('task_rail_1')"), { what: "the task dialog" });
  await shot("resume_session-cloud-task");
  await page("[...document.querySelectorAll('[data-cloud-task-dialog] button')].find((b) => b.textContent === 'Close').click()");
  // Choosing a project leaves the panel.
  await session.click(`[data-project-rail] [data-project-row="${work}"]`);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-cloud-provider-panel]')")), { what: "the panel to close" });
});

test("switching a running Claude chat's account asks with the account-switch card, which opens an empty chat there", { skip }, async () => {
  const chat = (await state()).sessions.find((x) => x.providerSessionId === readmeId && x.providerAccountId === "second");
  assert.ok(chat, "no chat on the second account");
  await page("window.__orvexWorkspace.root.sessions.openSession(arguments[0])", [chat.id]);
  const composer = `[data-composer="${chat.id}"]`;
  await waitFor(() => page(`return !!document.querySelector('${composer} [data-model-picker-trigger]')`), { what: "the chat's composer" });
  assert.ok(await page("return window.__orvexWorkspace.startChat(arguments[0], 'Carry on with the readme')", [chat.id]));
  await session.click(`${composer} [data-model-picker-trigger]`);
  await waitFor(() => page("return !!document.querySelector('[data-picker-account=\"default\"]')"), { what: "the picker's accounts" });
  await session.click('[data-picker-account="default"]');
  const card = "[data-account-switch] [role=dialog]";
  await waitFor(() => page(`return !!document.querySelector('${card}')`), { what: "the account-switch card" });
  const shown = await page(`const d = document.querySelector('${card}'); const b = (n) => [...d.querySelectorAll('button')].find((x) => x.textContent === n);
    return { title: d.querySelector('h1').textContent, alert: d.querySelector('[role=alert]')?.textContent, here: b('Continue here')?.disabled, card: !!b('Continue with card'), quick: d.querySelector('[role=radio][aria-checked=true]')?.textContent }`);
  await shot("resume_session-account-switch");
  assert.deepEqual(shown, {
    title: "Continue this chat on Default account?",
    alert: "This chat is running. Stop it or wait for it to finish, then continue on another account.",
    here: true,
    card: true,
    quick: "Quick",
  });
  const before = (await state()).sessions.length;
  await page(`[...document.querySelectorAll('${card} button')].find((x) => x.textContent === 'Empty new chat').click()`);
  const after = await waitFor(async () => {
    const st = await state();
    return st.sessions.length === before + 1 && st;
  }, { what: "the new chat" });
  const fresh = after.sessions.find((x) => x.id === after.focused);
  assert.deepEqual([fresh.harness, fresh.providerAccountId, fresh.cwd, fresh.providerSessionId ?? null], ["claude", "default", chat.cwd, null]);
  assert.equal(after.sessions.find((x) => x.id === chat.id).providerAccountId, "second", "the source chat changed account");
  assert.equal(await page(`return !!document.querySelector('${card}')`), false);

  // Once stopped, the switch copies the conversation to the account at once and notes it in the chat.
  await page("window.__orvexWorkspace.root.sessions.openSession(arguments[0])", [chat.id]);
  await waitFor(() => page(`return !!document.querySelector('${composer} [data-composer-stop]')`), { what: "the stop button" });
  await session.click(`${composer} [data-composer-stop]`);
  await waitFor(async () => !(await state()).sessions.find((x) => x.id === chat.id).busy, { what: "the chat to stop" });
  await session.click(`${composer} [data-model-picker-trigger]`);
  await waitFor(() => page("return !!document.querySelector('[data-picker-account=\"default\"]')"), { what: "the picker's accounts" });
  await session.click('[data-picker-account="default"]');
  const moved = await waitFor(async () => {
    const x = (await state()).sessions.find((y) => y.id === chat.id);
    return x.providerAccountId === "default" && x;
  }, { what: "the chat on the default account", timeoutMs: 30000 });
  assert.equal(moved.lastText, "Continued on Default account");
  assert.equal(moved.providerSessionId, readmeId);
  assert.equal(await page(`return !!document.querySelector('${card}')`), false);
  await shot("resume_session-account-moved");
});

test("imported sessions are saved in the next batch: after a kill -9 a restart lists and opens them with their turns", { skip }, async () => {
  const M = "[data-migration-page]";
  const copyId = copyClaudeTranscript(readmeId, "c0ffee00-0000-4000-8000-0000000c0b1e");
  const imported = async () => (await page("const s = window.__orvexWorkspace.state(); return s.sessions.map((x) => [x.id, window.__orvexWorkspace.blocks(x.id)[0]?.text ?? ''])"))
    .filter(([, first]) => first.startsWith("Imported history")).map(([id]) => id);
  const earlier = await imported();
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'migration' })");
  await waitFor(() => page(`return !!document.querySelector('${M} button[title="Scan for importable sessions"]')`), { what: "the migration page" });
  await session.click(`${M} button[title="Scan for importable sessions"]`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Include workspace ${work}"]')`), { what: "the scanned workspace", timeoutMs: 30000 });
  await session.click(`${M} button[title="Choose sessions and import modes"]`);
  const rows = await page(`return [...document.querySelectorAll('${M} [data-migration-session]')].map((e) => e.getAttribute('data-migration-session'))`);
  const picked = [`claude:${readmeId}`, `claude:${copyId}`, rows.find((key) => key.startsWith("codex:")), rows.find((key) => key.startsWith("opencode:"))];
  assert.ok(picked.every((key) => rows.includes(key)), JSON.stringify(rows));
  await importAsReplay(M, picked);
  await waitFor(() => page("return !document.querySelector('[data-settings-view]')"), { what: "the import's end", timeoutMs: 30000 });
  const ids = await waitFor(async () => { const now = await imported(); return now.length === earlier.length + 4 && now.filter((id) => !earlier.includes(id)); }, { what: "the four imported sessions", timeoutMs: 30000 });
  const listed = ids.map((id) => `'${id}'`).join(", ");
  const turns = {};
  for (const id of ids) turns[id] = (await page("return window.__orvexWorkspace.blocks(arguments[0])", [id])).map((b) => [b.role, b.text]);
  // Nothing unloads the page or quits: the batch alone writes them, and a kill -9 right after keeps them.
  await waitFor(() => Number(sql(`SELECT count(*) FROM sessions WHERE id IN (${listed})`)) === ids.length, { what: "the imported sessions in orvex.db", timeoutMs: 5000 });
  for (const pid of programPids()) process.kill(pid, "SIGKILL");
  await waitFor(() => programPids().length === 0, { what: "the killed program gone" });
  await session.close().catch(() => {});
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000 });
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [work]);
  for (const id of ids) await waitFor(() => page(`return !!document.querySelector('[data-session-card="${id}"]')`), { what: `the sidebar row of ${id}`, timeoutMs: 30000 });
  await shot("resume_session-imports-restored");
  for (const id of ids) {
    await page("return window.__orvexWorkspace.root.sessions.openSession(arguments[0])", [id]);
    await waitFor(async () => JSON.stringify((await page("return window.__orvexWorkspace.blocks(arguments[0])", [id])).map((b) => [b.role, b.text])) === JSON.stringify(turns[id]), { what: `the turns of ${id}` });
  }
});
