// Codex and OpenCode chats as a person uses them, in the real program: two
// sessions side by side in a project, a message typed into each composer and
// sent with Enter; the real codex and opencode (offline, against loopback
// model servers) answer into the transcript, and a supervised command waits
// for "Allow once" on its card before it runs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { fakeOpenCodeConfig, startFakeChatCompletions } from "../ui/scripts/lib/fakeChatCompletions.mjs";
import { codexAnswerFor, openCodeAnswerFor } from "../ui/scripts/lib/markerAnswers.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const missing = (name) => (!prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", name)) ? `the real ${name} is not installed (scripts/install-agent-clis)` : false);
const skip = missing("codex") || missing("opencode");

const project = path.join(E2E_WORK, "agents-project");
const CODEX = "agents-codex";
const OPENCODE = "agents-opencode";
let session;
let fakeCodex;
let fakeChat;

const field = (id) => `[data-composer="${id}"] [data-composer-input]`;
const READY = [`!!document.querySelector('${field(CODEX)}') && !!document.querySelector('${field(OPENCODE)}') && !document.getElementById('boot-splash')`, "both composers"];
const chat = (id) => session.execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [id]);

async function send(id, text) {
  await session.click(field(id));
  await session.typeKeys(text);
  await session.typeKeys(KEY.enter);
}

const answered = (id, text) =>
  waitFor(
    async () => {
      const s = await chat(id);
      return s && !s.busy && s.lastText === text ? s : undefined;
    },
    { timeoutMs: 90000, what: `${id}'s answer "${text}"` },
  );

before(async () => {
  if (skip) return;
  fakeCodex = await startFakeResponses(codexAnswerFor);
  fakeChat = await startFakeChatCompletions(openCodeAnswerFor);
  // Codex reads its provider from the home's config.toml, OpenCode from the project's opencode.json.
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(fakeCodex.port));
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.writeFileSync(path.join(project, "opencode.json"), fakeOpenCodeConfig(fakeChat.port));
  // A first start makes the program's database; the layout is stored once it ended.
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  const row = (id, harness, model) => ({ id, cwd: project, harness, model, modelSettings: {}, runtimeMode: "supervised", title: "" });
  await storeWorkspace({
    tabs: [
      {
        kind: "session",
        id: "tab-agents",
        layout: { type: "split", id: "split-agents", dir: "right", children: [{ type: "leaf", id: CODEX }, { type: "leaf", id: OPENCODE }], sizes: [0.5, 0.5] },
        focusedId: CODEX,
        editorPanes: [],
        terminalPanes: [],
      },
    ],
    sessions: [row(CODEX, "codex", "codex:gpt-5.2"), row(OPENCODE, "opencode", "opencode:fixture/fixture-model")],
    activeTabId: "tab-agents",
    projectCwd: project,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(READY, { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id IN ('${CODEX}', '${OPENCODE}')`);
  }
  await fakeCodex?.close();
  await fakeChat?.close();
});

test("a message sent from each composer is answered by the real codex and opencode", { skip }, async () => {
  await send(CODEX, "Say hello.");
  await send(OPENCODE, "Say hello.");
  await answered(CODEX, "Hello from the fake Codex model.");
  await answered(OPENCODE, "Hello from the fake OpenCode model.");
  for (const id of [CODEX, OPENCODE]) {
    assert.equal(await session.execute(`return document.querySelector(arguments[0]).value`, [field(id)]), "");
    // The answer's words fade in one after another: wait for the whole of it on screen.
    await waitFor(async () => /Hello from the fake (Codex|OpenCode) model\./.test(await session.execute(`return document.querySelector('[data-chat-pane="${id}"]')?.textContent ?? ""`)), { what: `${id}'s answer on screen` });
  }
  await shot("agents-answered");
});

test("a supervised command of each agent waits for 'Allow once' on its card, then runs", { skip }, async () => {
  for (const [id, marker] of [
    [CODEX, "codex-marker"],
    [OPENCODE, "opencode-marker"],
  ]) {
    await send(id, "Make the marker.");
    const allow = `[data-chat-pane="${id}"] [data-approval-buttons] button`;
    await waitFor(() => session.execute(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [allow]), { timeoutMs: 90000, what: `${id}'s approval card` });
    assert.ok(!fs.existsSync(path.join(project, marker)), `${marker} was made before it was allowed`);
    await shot(`${id}-approval`);
    await session.execute(`[...document.querySelectorAll(arguments[0])].filter((b) => b.textContent.trim() === "Allow once").at(-1).click()`, [allow]);
    await waitFor(() => fs.existsSync(path.join(project, marker)), { timeoutMs: 60000, what: marker });
    await answered(id, "The command ran.");
  }
});

const firstUserBlock = (id) => session.execute(`return window.__orvexWorkspace.blocks(arguments[0]).find((b) => b.role === "user").id`, [id]);
const newSessionIds = async (known) => (await session.execute(`return window.__orvexWorkspace.state().sessions.map((s) => s.id)`)).filter((x) => !known.includes(x));

test("a Codex turn handed to OpenCode goes out with the work so far, from the card alone", { skip }, async () => {
  const turn = await firstUserBlock(CODEX);
  const before = await session.execute(`return window.__orvexWorkspace.state().sessions.map((s) => s.id)`);
  assert.equal(await session.execute(`return window.__orvexTurns.handOffTurn(arguments[0], arguments[1], { harness: "opencode", model: "opencode:fixture/fixture-model" })`, [CODEX, turn]), true);
  const [handed] = await waitFor(async () => {
    const ids = await newSessionIds(before);
    return ids.length ? ids : undefined;
  }, { what: "the handed-off chat" });
  await waitFor(() => session.execute(`return !!document.querySelector('[data-composer="${handed}"] [data-handoff-card]')`), { what: "the handoff card" });
  assert.match(await session.execute(`return document.querySelector('[data-composer="${handed}"] [data-handoff-card]').textContent`), /Handoff · Codex → OpenCode.*Say hello\..*0 files/);
  await shot("agents-handoff-card");
  // The card alone is the message: Enter in the empty field sends it.
  await send(handed, "");
  await waitFor(() => fakeChat.requests.some((r) => JSON.stringify(r.messages ?? []).includes("handed off from Codex")), { timeoutMs: 90000, what: "the handoff prompt at the model" });
  const asked = fakeChat.requests.map((r) => JSON.stringify(r.messages ?? [])).find((t) => t.includes("handed off from Codex"));
  assert.match(asked, /Hello from the fake Codex model\./);
  await answered(handed, "Hello from the fake OpenCode model.");
  assert.equal(await session.execute(`return !!document.querySelector('[data-composer="${handed}"] [data-handoff-card]')`), false);
});

test("a fork of the Codex turn opens in a new tab with the transcript so far and continues in codex", { skip }, async () => {
  const turn = await firstUserBlock(CODEX);
  const before = await session.execute(`return window.__orvexWorkspace.state().sessions.map((s) => s.id)`);
  assert.equal(await session.execute(`return window.__orvexTurns.forkFromTurn(arguments[0], arguments[1])`, [CODEX, turn]), true);
  const [fork] = await waitFor(async () => {
    const ids = await newSessionIds(before);
    return ids.length ? ids : undefined;
  }, { what: "the fork" });
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [field(fork)]), { what: "the fork's composer" });
  const blocks = await session.execute(`return window.__orvexWorkspace.blocks(arguments[0]).map((b) => b.text)`, [fork]);
  assert.deepEqual(blocks.slice(0, 1), ["Say hello."]);
  assert.ok(blocks.includes("Hello from the fake Codex model."));
  assert.ok(!blocks.includes("Make the marker."), "the fork holds only the turns up to the forked one");
  await shot("agents-fork");
  await send(fork, "And again.");
  await answered(fork, "Hello from the fake Codex model.");
});

for (const [id, hello] of [
  [OPENCODE, "Hello from the fake OpenCode model."],
  [CODEX, "Hello from the fake Codex model."],
]) test(`the last message edited and sent again replaces the old turn once ${id === CODEX ? "codex" : "opencode"} took it back`, { skip }, async () => {
  // Back to the first tab (the fork's tab is in front).
  await session.execute(`window.__orvexWorkspace.root.tabs.activateTab("tab-agents", arguments[0])`, [id]);
  await waitFor(() => session.execute(`return document.querySelector(arguments[0])?.offsetParent != null`, [field(id)]), { what: "the composer shown" });
  const texts = () => session.execute(`return window.__orvexWorkspace.blocks(arguments[0]).map((b) => b.role + ":" + b.text)`, [id]);
  const before = await texts();
  const last = before.lastIndexOf("user:Make the marker.");
  assert.ok(last > 0 && !before.slice(last + 1).some((t) => t.startsWith("user:")), before.join(" | "));
  assert.equal(await session.execute(`return window.__orvexTurns.toggleLastTurnEdit(arguments[0])`, [id]), true);
  await waitFor(async () => (await session.execute(`return document.querySelector(arguments[0]).value`, [field(id)])) === "Make the marker.", { what: "the last message in the field" });
  assert.ok(await session.execute(`return !!document.querySelector('[data-composer="${id}"] [data-composer-cancel-edit]')`));
  await shot(`${id}-edit-last`);
  await session.execute(`const f = document.querySelector(arguments[0]); f.focus(); f.select();`, [field(id)]);
  await session.typeKeys("Say hello.");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => {
    const s = await chat(id);
    return !s.busy && s.lastText === hello;
  }, { timeoutMs: 30000, what: "the edited turn answered" }).catch(async (e) => {
    throw new Error(`${e.message}: ${(await texts()).slice(last).join(" | ")}`);
  });
  const after = await texts();
  // The edited turn took the old one's place; the turns before it stay.
  assert.deepEqual(after.slice(0, last), before.slice(0, last));
  assert.ok(!after.includes("user:Make the marker."));
  assert.equal(after.filter((t) => t.startsWith("user:")).at(-1), "user:Say hello.");
  assert.equal(await session.execute(`return !!document.querySelector('[data-composer="${id}"] [data-composer-cancel-edit]')`), false);
});

test("a project folder moved on disk is followed before the next turn; a deleted one gets the reconnect notice", { skip }, async () => {
  // A folder of its own, where no other tool's process works.
  const folder = path.join(E2E_WORK, "moving-project");
  fs.mkdirSync(folder, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", folder]);
  await session.execute(`window.__orvexWorkspace.root.tabs.activateTab("tab-agents", arguments[0])`, [CODEX]);
  const id = await session.execute(`return window.__orvexWorkspace.root.sessions.newSessionForProject(arguments[0], { newTab: true })`, [folder]);
  await waitFor(() => session.execute(`return document.querySelector(arguments[0])?.offsetParent != null`, [field(id)]), { what: "the new chat's composer" });
  assert.equal((await chat(id)).harness ?? "codex", "codex");
  await send(id, "Say hello.");
  await answered(id, "Hello from the fake Codex model.");
  const moved = `${folder}-moved`;
  fs.renameSync(folder, moved);
  await send(id, "Say hello again.");
  const state = async () => JSON.stringify(await chat(id));
  await waitFor(async () => (await chat(id)).cwd === moved, { timeoutMs: 20000, what: "the chat in the moved folder" }).catch(async (e) => {
    throw new Error(`${e.message}: ${await state()}`);
  });
  await waitFor(async () => {
    const s = await chat(id);
    return !s.busy && s.lastText === "Hello from the fake Codex model.";
  }, { timeoutMs: 30000, what: "the answer in the moved folder" }).catch(async (e) => {
    throw new Error(`${e.message}: ${await state()}`);
  });
  fs.rmSync(moved, { recursive: true, force: true });
  await send(id, "Say hello once more.");
  const notice = `Project folder not found: ${moved}. Reopen the folder to reconnect it.`;
  await waitFor(async () => (await chat(id)).lastText === notice, { timeoutMs: 30000, what: "the reconnect notice" });
  const blocks = await session.execute(`return window.__orvexWorkspace.blocks(arguments[0]).map((b) => b.text)`, [id]);
  // The message is kept, with the notice under it.
  assert.deepEqual(blocks.slice(-2), ["Say hello once more.", notice]);
  await shot("agents-folder-gone");
});

test("a fork whose Codex conversation is gone goes out with the copied summary and says so", { skip }, async () => {
  await session.execute(`window.__orvexWorkspace.root.tabs.activateTab("tab-agents", arguments[0])`, [CODEX]);
  const turn = await firstUserBlock(CODEX);
  const before = await session.execute(`return window.__orvexWorkspace.state().sessions.map((s) => s.id)`);
  assert.equal(await session.execute(`return window.__orvexTurns.forkFromTurn(arguments[0], arguments[1])`, [CODEX, turn]), true);
  const [fork] = await waitFor(async () => {
    const ids = await newSessionIds(before);
    return ids.length ? ids : undefined;
  }, { what: "the fork" });
  await waitFor(() => session.execute(`return !!document.querySelector(arguments[0])`, [field(fork)]), { what: "the fork's composer" });
  // Codex's stored conversations are moved away: the fork's own codex cannot reopen the source.
  const stored = path.join(process.env.ORVEX_E2E_HOME, ".codex", "sessions");
  const aside = `${stored}-aside`;
  fs.renameSync(stored, aside);
  try {
    await send(fork, "Try it once more.");
    await answered(fork, "Hello from the fake Codex model.");
  } finally {
    fs.rmSync(stored, { recursive: true, force: true });
    fs.renameSync(aside, stored);
  }
  const blocks = await session.execute(`return window.__orvexWorkspace.blocks(arguments[0]).map((b) => b.text)`, [fork]);
  assert.ok(blocks.includes("Couldn't reopen Codex's original conversation. Continued from a copied summary."), blocks.join(" | "));
  assert.ok(blocks.some((t) => /^Branched from .* · continued from a copied summary sent with your first message \(Codex couldn't reopen the original conversation\)$/.test(t)), blocks.join(" | "));
  // The summary went to the model in front of the message.
  assert.ok(fakeCodex.requests.some((r) => { const t = JSON.stringify(r); return t.includes("Conversation so far") && t.includes("Try it once more."); }));
  await session.execute(`document.querySelector('[data-chat-pane="${fork}"] [data-transcript-content]')?.lastElementChild?.scrollIntoView()`);
  await shot("agents-fork-failed");
});
