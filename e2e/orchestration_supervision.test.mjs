// Supervising a run in the real program: the real codex as the lead, driving
// `orvex control` through its shell, offline against a loopback model; the
// real Cline (a tool that cannot take guidance mid-turn) and the real codex as
// workers. A steer sent to the running Cline worker is refused with the
// harness's own reason and the worker goes on; a worker that ends after its
// lead went idle, with nothing else changing in the window, wakes the lead
// with its result once.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, openProgram, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { startFakeChatCompletions } from "../ui/scripts/lib/fakeChatCompletions.mjs";
import { json, textOf } from "./app_model.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const codex = prefix ? path.join(prefix, "node_modules", ".bin", "codex") : "";
const realCline = prefix ? path.join(prefix, "off-path", "node_modules", ".bin", "cline") : "";
const skip = !fs.existsSync(codex) ? "the real codex is not installed (scripts/install-agent-clis)" : false;
const skipCline = skip || (!fs.existsSync(realCline) ? "the real cline is not installed (scripts/install-agent-clis)" : false);

const root = path.join(E2E_WORK, "orchestration-supervision");
const steerProject = path.join(root, "steer-project");
const wakeProject = path.join(root, "wake-project");
const STEER_LEAD = "sup-lead-steer";
const WAKE_LEAD = "sup-lead-wake";
// The Cline worker's command leaves `started` once it runs and goes on once `release` exists.
const started = path.join(root, "cline-started");
const release = path.join(root, "cline-release");
const clineTool = path.join(root, "bin", "cline");
let session;
let leadModel;
let clineModel;
// What the lead's `control steer` printed.
let steerOutput;

// ---- the loopback models ----------------------------------------------------------------

const TASKS = {
  steer: { id: "c", title: "Cline greeting", prompt: "Write greet-c/hello.txt with one line of greeting.", harness: "cline", files: ["greet-c"] },
  wake: { id: "q", title: "Quick greeting", prompt: "Write greet-q/hello.txt with one line of greeting.", harness: "codex", files: ["greet-q"] },
};

function proposal(prompt) {
  const catalog = /<available_models>\\n(.*?)\\n<\/available_models>/.exec(prompt)?.[1] ?? /<available_models>\n(.*?)\n<\/available_models>/.exec(prompt)?.[1];
  const choices = JSON.parse(catalog.replaceAll('\\"', '"'));
  const task = prompt.includes("Cline greeting") ? TASKS.steer : TASKS.wake;
  const pick = choices.find((c) => c.harness === task.harness);
  const body = { title: task.title, summary: "One worker writes it.", tasks: [{ ...task, model: pick.model, dependsOn: [] }] };
  return `I looked at the project.\n<orvex_proposal>${JSON.stringify(body)}</orvex_proposal>`;
}

/** The JSON line a shell call of `orvex control` printed, read from its call output. */
function printed(item) {
  const text = textOf({ content: item.output });
  const line = text.replaceAll("\\n", "\n").split("\n").find((l) => l.trim().startsWith('{"'));
  return line ? JSON.parse(line.trim().replaceAll('\\"', '"')) : { unread: text };
}

const wakeTask = () => JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${WAKE_LEAD}'`, { json: true })[0]?.state ?? "null")?.tasks?.[0];

async function leadAnswer({ input = [] }) {
  const items = Array.isArray(input) ? input : [];
  const lastUser = items.findLastIndex((i) => i.role === "user");
  const asked = textOf(items[lastUser]);
  const outputs = items.slice(lastUser).filter((i) => i.type === "function_call_output");
  if (asked.includes("Prepare an orchestration proposal")) return { deltas: [proposal(asked)] };
  if (asked.includes("orvex_assignment")) {
    // The codex worker of the wake-up case: one write, then its answer.
    if (outputs.length === 0) return { call: { name: "exec_command", arguments: { cmd: "mkdir -p greet-q && printf 'hello from q\\n' > greet-q/hello.txt" } } };
    // The worker ends once its lead has gone idle after answering its confirmation.
    await waitFor(() => leadIdleWith(WAKE_LEAD, WAKE_CONFIRMED), { timeoutMs: 90000, what: "the waking lead idle" });
    return { deltas: ["Wrote greet-q/hello.txt."] };
  }
  if (asked.includes("The user confirmed the orchestration card")) {
    if (asked.includes(TASKS.wake.title)) return { deltas: [WAKE_CONFIRMED] };
    const cmd = /Run `([^`]+?) --help`/.exec(JSON.stringify(items).replaceAll('\\"', '"'))?.[1];
    if (outputs.length === 0) {
      // Its worker's command is running: its turn is under way.
      await waitFor(() => fs.existsSync(started), { timeoutMs: 90000, what: "the Cline worker's command" });
      return { call: { name: "exec_command", arguments: { cmd: `${cmd} list` } } };
    }
    if (outputs.length === 1) {
      const taskId = printed(outputs[0]).result?.run?.tasks?.[0]?.id;
      return { call: { name: "exec_command", arguments: { cmd: `${cmd} steer --json ${json({ taskId, text: "Make the greeting warmer." })}` } } };
    }
    steerOutput ??= printed(outputs[1]);
    return { deltas: ["The worker cannot be steered; it finishes first."] };
  }
  if (asked.includes("Worker results are ready")) return { deltas: ["Both reviewed."] };
  return { deltas: ["Noted."] };
}

function clineAnswer({ messages = [] }) {
  const lastUser = messages.findLastIndex((m) => m.role === "user");
  const asked = JSON.stringify(messages[lastUser]?.content ?? "");
  if (!asked.includes("orvex_assignment")) return { deltas: ["Noted."] };
  const calls = messages.slice(lastUser).filter((m) => m.role === "tool").length;
  if (calls === 0) {
    const cmd = `touch ${started}; while [ ! -f ${release} ]; do sleep 0.2; done; mkdir -p greet-c && printf 'hello from c\\n' > greet-c/hello.txt`;
    return { call: { name: "run_commands", arguments: { commands: [cmd] } } };
  }
  return { deltas: ["Wrote greet-c/hello.txt."] };
}

// ---- the program ------------------------------------------------------------------------

const page = (script, args = []) => session.execute(script, args);
const WAKE_CONFIRMED = "Supervising the quick greeting.";
const leadIdleWith = (id, text) => page(`return !!window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0] && !s.busy && s.lastText === arguments[1])`, [id, text]);
const field = (id) => `[data-composer="${id}"] [data-composer-input]`;
const card = (id) => `[data-chat-pane="${id}"] [data-assignment-card]`;
const tree = (id) => `[data-agent-tree="${id}"]`;
const rows = (id) => page(`return [...document.querySelectorAll(arguments[0] + ' [data-agent-row]')].map((r) => r.getAttribute('data-agent-status')).join(',')`, [tree(id)]);
const runOf = (id) => JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${id}'`, { json: true })[0].state);
const leadTurns = (word) => leadModel.requests.filter((r) => {
  const items = Array.isArray(r.input) ? r.input : [];
  return textOf(items[items.findLastIndex((i) => i.role === "user")]).includes(word);
});

async function confirmProposal(id, request) {
  await page(`void window.__orvexWorkspace.root.sessions.openSession(arguments[0])`, [id]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [field(id)]), { what: `${id}'s composer` });
  await session.click(field(id));
  await session.typeKeys(`/orchestrator ${request}`);
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelector(arguments[0])?.getAttribute('data-proposal-status') === 'ready'`, [card(id)]), { timeoutMs: 90000, what: `${id}'s assignment card` }).catch(async (e) => {
    await shot(`${id}-card-failed`);
    throw e;
  });
  await page(`document.querySelector(arguments[0] + ' [data-confirm-start]').click()`, [card(id)]);
}

before(async () => {
  if (skip) return;
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(path.join(root, "bin"), { recursive: true });
  leadModel = await startFakeResponses(leadAnswer);
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(leadModel.port));
  if (!skipCline) {
    // Cline with an OpenAI-compatible account of its own on the loopback model,
    // set up with its own `cline auth`; the environment names that account for
    // its ACP mode, as a user with an API key would.
    clineModel = await startFakeChatCompletions(clineAnswer);
    execFileSync(realCline, ["auth", "-p", "openai", "-k", "orvex-e2e-placeholder", "-b", `http://127.0.0.1:${clineModel.port}/v1`, "-m", "fixture-model"], { env: { ...process.env, HOME: process.env.ORVEX_E2E_HOME }, stdio: "pipe", timeout: 60000 });
    fs.writeFileSync(clineTool, `#!/bin/sh\nCLINE_PROVIDER=openai-compatible CLINE_API_KEY=orvex-e2e-placeholder exec ${realCline} "$@"\n`, { mode: 0o755 });
  }
  for (const dir of [steerProject, wakeProject]) {
    fs.mkdirSync(dir, { recursive: true });
    const git = (...args) => execFileSync("git", ["-C", dir, ...args], { stdio: "pipe" });
    execFileSync("git", ["init", "-q", "-b", "main", dir]);
    fs.writeFileSync(path.join(dir, "README.md"), "# Greetings\n");
    git("add", ".");
    git("-c", "user.name=E2E", "-c", "user.email=e2e@example.com", "commit", "-qm", "start");
  }
  session = await openProgram(undefined, { scriptMs: 60000 });
  if (!skipCline) {
    await page(
      `const paths = JSON.parse(localStorage.getItem("orvex.providerBinaryPaths.v1") || "{}");
       paths.cline = arguments[0];
       localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify(paths));`,
      [clineTool],
    );
  }
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  const lead = (id, cwd, title) => ({ id, cwd, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title });
  await storeWorkspace({
    tabs: [
      { kind: "session", id: "tab-steer", layout: { type: "leaf", id: STEER_LEAD }, focusedId: STEER_LEAD, editorPanes: [], terminalPanes: [] },
      { kind: "session", id: "tab-wake", layout: { type: "leaf", id: WAKE_LEAD }, focusedId: WAKE_LEAD, editorPanes: [], terminalPanes: [] },
    ],
    sessions: [lead(STEER_LEAD, steerProject, "Steering lead"), lead(WAKE_LEAD, wakeProject, "Waking lead")],
    activeTabId: "tab-steer",
    projectCwd: steerProject,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram([`!!document.querySelector('${field(STEER_LEAD)}') && !document.getElementById('boot-splash')`, "the lead's composer"], { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await page(`localStorage.removeItem("orvex.providerBinaryPaths.v1")`).catch(() => {});
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    const like = (dir) => `cwd LIKE '${dir.replaceAll("'", "''")}%'`;
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM orchestration_runs; DELETE FROM orchestration_sidebar; DELETE FROM orchestration_workers; DELETE FROM sessions WHERE ${like(steerProject)} OR ${like(wakeProject)}`);
  }
  fs.rmSync(path.join(process.env.ORVEX_E2E_HOME, ".cline"), { recursive: true, force: true });
  await leadModel?.close();
  await clineModel?.close();
});

test("a steer sent to a running Cline worker is refused with Cline's reason, and the worker finishes its turn", { skip: skipCline, timeout: 240000 }, async () => {
  // Cline's models come from its own answer to a new session, which a loaded machine can hold past the
  // probe's limit: the lead is asked only once the catalogue holds them.
  const clineModels = () => session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.catalog("cline").then(done, () => done([]));`);
  await waitFor(async () => (await clineModels()).length > 0, { timeoutMs: 90000, everyMs: 1000, what: "Cline's models" });
  await confirmProposal(STEER_LEAD, "Write the Cline greeting");
  await waitFor(() => steerOutput, { timeoutMs: 120000, what: "the lead's steer answered" }).catch(async (e) => {
    await shot("supervision-steer-failed");
    console.log(JSON.stringify(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${STEER_LEAD}'`, { json: true })));
    throw e;
  });
  assert.equal(steerOutput.ok, false, JSON.stringify(steerOutput));
  assert.match(steerOutput.error, /^cline cannot take guidance mid-turn\. Wait for the turn to finish, then use message\./);
  // The worker is still on its turn, and nothing of the steer was queued into it.
  const running = runOf(STEER_LEAD);
  assert.equal(running.tasks[0].status, "running");
  const worker = running.tasks[0].sessionId;
  const workerState = await page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [worker]);
  assert.equal(workerState.busy, true);
  assert.deepEqual(workerState.queuedMessages ?? [], []);
  assert.ok(!JSON.stringify(await page(`return window.__orvexWorkspace.blocks(arguments[0])`, [worker])).includes("Make the greeting warmer"), "the steer reached the worker");
  assert.ok(!clineModel.requests.some((r) => JSON.stringify(r).includes("Make the greeting warmer")), "the steer reached Cline");

  fs.writeFileSync(release, "");
  await waitFor(async () => (await rows(STEER_LEAD)) === "Done", { timeoutMs: 90000, what: "the Cline worker done" });
  const [task] = runOf(STEER_LEAD).tasks;
  assert.equal(task.status, "completed");
  assert.equal(fs.readFileSync(path.join(task.workspace.checkoutCwd, "greet-c", "hello.txt"), "utf8"), "hello from c\n");
  await shot("supervision-cline-worker-done", 300);
});

test("a worker that ends after its lead went idle wakes the lead with its result, once", { skip, timeout: 240000 }, async () => {
  await confirmProposal(WAKE_LEAD, "Write the quick greeting");
  // The worker settles after its lead went idle: nothing else changes in the window, and its result wakes the lead.
  const woken = await waitFor(() => leadTurns("Worker results are ready").find((r) => JSON.stringify(r).includes(TASKS.wake.title)), { timeoutMs: 60000, what: "the lead woken with its worker's result" }).catch(async (e) => {
    await shot("supervision-wake-failed");
    console.log(JSON.stringify(wakeTask()));
    throw e;
  });
  assert.match(JSON.stringify(woken), /Quick greeting: completed/);
  await waitFor(() => wakeTask()?.delivered === true, { what: "the result marked delivered" });
  const lead = await waitFor(() => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0] && !s.busy && s.lastText === "Both reviewed.")`, [WAKE_LEAD]), { timeoutMs: 60000, what: "the lead's answer to its results" });
  assert.ok(lead);
  assert.equal(leadTurns("Worker results are ready").filter((r) => JSON.stringify(r).includes(TASKS.wake.title)).length, 1, "the lead was woken once");
  await shot("supervision-lead-woken", 300);
});
