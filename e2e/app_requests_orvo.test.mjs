// An orvo's chat driving the app client in the real program: the real codex,
// offline against a loopback model that reads the app brief from its prompt,
// starts two sessions with `orvex app sessions.start`; they run, and once both
// stopped and the orvo's turn ended, one notice goes into its queue and runs
// as its next turn.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { chatHelpers, json, scriptedAppModel, textOf } from "./app_model.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const skip = !prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", "codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false;

const project = path.join(E2E_WORK, "app-requests-orvo-project");
const CHAT = "app-orvo-chat";
const ORVO = "app-orvo";
let session;
let model;

// ---- the loopback model: a script of app calls per request -----------------------------

const scripts = {
  "Start two checks": (cmd) => [
    `${cmd} sessions.start --json ${json({ prompt: "Say hello." })} --request-id check1`,
    `${cmd} sessions.start --json ${json({ prompt: "Say hello again." })} --request-id check2`,
  ],
  "Keep an eye on the nightly build": (cmd) => [
    `${cmd} habits.add --json ${json({ name: "Nightly check", instructions: "Check the nightly build and start a session to look at it.", schedule: { kind: "daily", time: "03:00" } })} --request-id habit1`,
  ],
  "Check the nightly build": (cmd) => [`${cmd} sessions.start --json ${json({ prompt: "Look at the nightly build." })} --request-id nightly1`],
  "Start a slow check": (cmd) => [`${cmd} sessions.start --json ${json({ prompt: "Take your time." })} --request-id slow1`],
};
const finals = { "Start a slow check": "Started the slow check.", "Start two checks": "Started both checks.", "Keep an eye on the nightly build": "Added the habit; press Resume to turn it on.", "Check the nightly build": "The nightly build is green." };

// Requests whose last user message holds a held word wait until the test releases them.
const held = [];
function hold(word) {
  let release;
  const gate = new Promise((resolve) => (release = resolve));
  const h = { word, gate, arrived: false, release: () => release() };
  held.push(h);
  return h;
}
const scripted = scriptedAppModel({ scripts, finals });
async function answer(body) {
  const items = Array.isArray(body.input) ? body.input : [];
  const asked = textOf(items[items.findLastIndex((i) => i.role === "user")]);
  // A chat's title request quotes its message but is never held: the title
  // settles while the turn waits.
  const untouched = asked.includes("Orvex completion notification: ") || asked.includes("Generate a title");
  const h = untouched ? undefined : held.find((x) => asked.includes(x.word));
  if (h) {
    h.arrived = true;
    await h.gate;
  }
  return scripted(body);
}

// ---- the program ------------------------------------------------------------------------

const field = (id) => `[data-agent-chat-composer="${id}"] [data-composer-input]`;
const { page, state, blocks, send, answered } = chatHelpers(() => session, field);

before(async () => {
  if (skip) return;
  model = await startFakeResponses(answer);
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(model.port));
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !!window.__orvexWorkspace.root && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd = '${project.replaceAll("'", "''")}' OR id = '${CHAT}'`);
  }
  for (const h of held) h.release();
  await model?.close();
});

test("an orvo's two started sessions report back once, in one notice run as its next turn", { skip }, async () => {
  await page(
    `localStorage.setItem("orvex:orvo-roster", JSON.stringify([{ id: arguments[0], sessionId: arguments[1], name: "Nova", mascot: "invader", color: "#3b82f6", projects: [arguments[2]] }]));
     window.dispatchEvent(new Event("orvex:orvos-changed"));`,
    [ORVO, CHAT, project],
  );
  const stored = await invokeIn(session, "orvo_session_upsert", {
    session: { id: CHAT, cwd: path.join(E2E_WORK, "home"), harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "Nova", blocks: [] },
    afterBlockId: null,
    fromBlockId: null,
    blocksChanged: true,
    appendOnly: false,
  });
  assert.equal(stored.ok, true, JSON.stringify(stored));
  await waitFor(() => page(`return !!document.querySelector('[data-orvo-row="${ORVO}"]')`), { what: "the orvo on the rail" });
  await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [field(CHAT)]), { what: "the orvo's composer", timeoutMs: 30000 });
  await send(CHAT, "Start two checks");
  await answered(`app-${CHAT}-check1`, "Hello from the fake Codex model.", 40000).catch(async (e) => {
    const tools = (await blocks(CHAT)).filter((b) => b.role === "tool" || b.role === "assistant").map((b) => [b.role, b.tool?.title ?? b.text, String(b.tool?.detail ?? "").slice(0, 300)]);
    throw new Error(`${e.message}\n${JSON.stringify(tools, null, 1)}\n${JSON.stringify(await state(`app-${CHAT}-check1`))?.slice(0, 600)}`);
  });
  await answered(`app-${CHAT}-check2`, "Hello from the fake Codex model.");
  await answered(CHAT, "Both checks finished.", 120000);
  // The orvo's own thread is kept in its private Codex home, not the user's.
  const home = path.join(E2E_WORK, "data", "com.orvex.desktop", "codex-orvos");
  const rollouts = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir, { recursive: true }).filter((f) => /rollout-.*\.jsonl$/.test(f)) : []);
  assert.ok(rollouts(home).length > 0, "no thread in the orvo's Codex home");
  const chat = await blocks(CHAT);
  const notices = chat.filter((b) => b.role === "user" && b.orvoSessionCompletion);
  assert.equal(notices.length, 1, JSON.stringify(chat.map((b) => [b.role, b.text?.slice(0, 40)])));
  assert.equal(notices[0].orvoSessionCompletion.title, "2 session results");
  assert.ok(notices[0].text.startsWith("Orvex completion notification: "));
  // The sessions it started stay in the sidebar under it, not in tabs.
  const launched = chat.find((b) => b.role === "user" && Array.isArray(b.orvoSpawnedSessions))?.orvoSpawnedSessions ?? [];
  assert.deepEqual(launched.map((l) => l.sessionId).sort(), [`app-${CHAT}-check1`, `app-${CHAT}-check2`]);
  await shot("app-requests-orvo-notice", 500);
});

test("a report that arrives while the orvo answers waits above its composer, then runs as its next turn", { skip }, async () => {
  const slow = hold("Take your time.");
  const busy = hold("Hold on a moment");
  await send(CHAT, "Start a slow check");
  await answered(CHAT, "Started the slow check.");
  const started = `app-${CHAT}-slow1`;
  await waitFor(() => slow.arrived, { what: "the started session's request at the model" });
  // Its title comes first, so the report names the session as it stays.
  await waitFor(async () => (await state(started))?.title === "codex · Hello from the fake Codex model.", { what: "the started session's title" });
  // The orvo takes the next message while the started session still works.
  await send(CHAT, "Hold on a moment");
  await waitFor(() => busy.arrived, { what: "the orvo's second turn at the model" });
  slow.release();
  await answered(started, "Hello from the fake Codex model.");
  const rows = `[data-orvo-view="${CHAT}"] [data-message-queue] .composer-queue-text`;
  const label = await waitFor(() => page(`return document.querySelector(arguments[0])?.textContent ?? null`, [rows]), { what: "the waiting report above the orvo's composer" });
  const title = (await state(started)).title;
  assert.equal(label, `Session completed: ${title}`);
  assert.equal(await page(`return document.querySelector(arguments[0])?.textContent`, [`[data-orvo-view="${CHAT}"] .composer-queue-hold`]), "Waiting to send");
  assert.equal((await blocks(CHAT)).filter((b) => b.orvoSessionCompletion).length, 1, "the report is not sent into the running turn");
  await shot("app-requests-orvo-waiting-report", 500);
  busy.release();
  await answered(CHAT, "Both checks finished.", 120000);
  const notices = (await blocks(CHAT)).filter((b) => b.role === "user" && b.orvoSessionCompletion);
  assert.equal(notices.length, 2);
  assert.equal(notices[1].orvoSessionCompletion.title, title);
  assert.equal(await page(`return document.querySelectorAll(arguments[0]).length`, [rows]), 0, "the report left the queue once it ran");
});

test("an orvo's habit, added through the app client and run from its Habits tab, works in a session of its own and reports in the chat", { skip }, async () => {
  await send(CHAT, "Keep an eye on the nightly build");
  await answered(CHAT, "Added the habit; press Resume to turn it on.");
  // The habit the agent wrote waits for the user: it is stored paused.
  const habitsFile = () => invokeIn(session, "orvo_read", { orvo: ORVO, legacyProject: null, path: "habits.json" }).then((r) => JSON.parse(r.value?.text ?? "[]"));
  const [added] = await habitsFile();
  assert.equal(added.name, "Nightly check");
  assert.equal(added.enabled, false);
  // The user runs it once from the orvo's overview.
  const overview = '[data-orvo-view]:not([hidden]) [aria-label="Nova overview"]';
  if (!(await page(`return !!document.querySelector(arguments[0])`, [overview]))) await session.click('button[aria-label="Orvo overview"]');
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [overview]), { what: "the orvo's overview" });
  await page(`document.querySelector(arguments[0] + ' [data-overview-tab="habits"]').click()`, [overview]);
  await waitFor(() => page(`return !!document.querySelector('[data-habit-row="${added.id}"]')`), { what: "the habit's row" });
  await shot("app-requests-orvo-habits-tab");
  await page(`[...document.querySelectorAll('[data-habit-row="${added.id}"] button')].find((b) => b.textContent.trim() === "Run now").click()`);
  // The report lands in the orvo's chat with the habit and the session its run started.
  const report = await waitFor(async () => (await blocks(CHAT)).find((b) => b.role === "assistant" && b.orvoHabit?.name === "Nightly check"), { what: "the habit's report in the chat", timeoutMs: 150000 });
  assert.equal(report.text, "The nightly build is green.");
  const launched = (report.orvoSpawnedSessions ?? []).map((l) => l.sessionId);
  assert.equal(launched.length, 1, JSON.stringify(report.orvoSpawnedSessions));
  // That session ran its own prompt with the real codex; the run's own session is gone.
  await answered(launched[0], "Hello from the fake Codex model.");
  assert.equal((await page(`return window.__orvexWorkspace.state().sessions.filter((s) => s.ephemeral).length`)), 0);
  const [after] = await waitFor(async () => {
    const list = await habitsFile();
    return list[0]?.lastOutcome ? list : undefined;
  }, { what: "the habit's recorded run" });
  assert.equal(after.lastOutcome, "posted");
  assert.equal(after.enabled, false, "running it once does not turn it on");
  await shot("app-requests-orvo-habit-report", 500);
});
