// A run killed with news its lead has not heard, in the real program: the
// real codex as the lead and as its two workers, offline against a loopback
// model. "Edit a" writes outside its scope (through codex's own patch tool)
// and is stopped while the lead still answers its confirmation; the program
// is killed with SIGKILL while "Edit lib" runs. After a restart and Resume,
// the lead's model receives the interruption note with the blocked report
// once, and then the resumed worker's result alone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, openProgram, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { textOf } from "./app_model.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const skip = !prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", "codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false;

const root = path.join(E2E_WORK, "orchestration-resume");
const project = path.join(root, "project");
const LEAD = "resume-lead";
// The slow worker leaves its shell's pid here, so the test can end it by its id.
const libPid = path.join(root, "lib-worker.pid");
const NOTE = "Previous interruption: Run interrupted while Orvex was not running.";
const TASKS = [
  { id: "a", title: "Edit a", prompt: "Write src/a/a.txt.", files: ["src/a"] },
  { id: "lib", title: "Edit lib", prompt: "Write lib/lib.txt.", files: ["lib"] },
];
let session;
let model;
// The lead's answer to its confirmation waits for this (the program is killed meanwhile).
let releaseLead = () => {};
const leadHeld = new Promise((r) => (releaseLead = r));

// ---- the loopback model -----------------------------------------------------------------

const lastAsked = (items) => textOf(items[items.findLastIndex((i) => i.role === "user")]);

function proposal(prompt) {
  const catalog = /<available_models>\\n(.*?)\\n<\/available_models>/.exec(prompt)?.[1] ?? /<available_models>\n(.*?)\n<\/available_models>/.exec(prompt)?.[1];
  const { model: picked } = JSON.parse(catalog.replaceAll('\\"', '"')).find((c) => c.harness === "codex");
  const body = { title: "Edit a and lib", summary: "Each worker writes its own files.", tasks: TASKS.map((t) => ({ ...t, harness: "codex", model: picked, dependsOn: [] })) };
  return `I looked at the project.\n<orvex_proposal>${JSON.stringify(body)}</orvex_proposal>`;
}

async function answer({ input = [] }) {
  const items = Array.isArray(input) ? input : [];
  const asked = lastAsked(items);
  const calls = items.slice(items.findLastIndex((i) => i.role === "user")).filter((i) => i.type === "function_call_output").length;
  if (asked.includes("Prepare an orchestration proposal")) return { deltas: [proposal(asked)] };
  if (asked.includes("orvex_assignment") && asked.includes(TASKS[0].prompt)) {
    // A write outside the scope, through codex's own patch tool.
    if (calls === 0) return { call: { name: "exec_command", arguments: { cmd: "apply_patch <<'EOF'\n*** Begin Patch\n*** Add File: outside.txt\n+outside\n*** End Patch\nEOF" } } };
    return { deltas: ["Wrote outside.txt."] };
  }
  if (asked.includes("orvex_assignment")) {
    // Edit lib runs until the program is killed; resumed, it writes its file.
    const resumed = asked.includes("Continue the existing assignment from its retained worker checkout");
    if (!resumed && calls === 0) return { call: { name: "exec_command", arguments: { cmd: `echo $$ > ${libPid}; exec sleep 120` } } };
    if (calls === 0) return { call: { name: "exec_command", arguments: { cmd: "mkdir -p lib && printf 'lib\\n' > lib/lib.txt" } } };
    return { deltas: ["Wrote lib/lib.txt."] };
  }
  if (asked.includes("The user confirmed the orchestration card")) {
    await leadHeld;
    return { deltas: ["Supervising both edits."] };
  }
  return { deltas: ["Noted."] };
}

// ---- the program ------------------------------------------------------------------------

const page = (script, args = []) => session.execute(script, args);
const field = `[data-composer="${LEAD}"] [data-composer-input]`;
const card = `[data-chat-pane="${LEAD}"] [data-assignment-card]`;
const tree = `[data-agent-tree="${LEAD}"]`;
const run = () => JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${LEAD}'`, { json: true })[0].state);
const task = (title) => run().tasks.find((t) => t.title === title);

before(async () => {
  if (skip) return;
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  model = await startFakeResponses(answer);
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(model.port));
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.writeFileSync(path.join(project, "README.md"), "# Edits\n");
  execFileSync("git", ["-C", project, "add", "."]);
  execFileSync("git", ["-C", project, "-c", "user.name=E2E", "-c", "user.email=e2e@example.com", "commit", "-qm", "start"]);
  session = await openProgram(undefined, { scriptMs: 60000 });
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace({
    tabs: [{ kind: "session", id: "tab-resume", layout: { type: "leaf", id: LEAD }, focusedId: LEAD, editorPanes: [], terminalPanes: [] }],
    sessions: [{ id: LEAD, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "Resumed lead" }],
    activeTabId: "tab-resume",
    projectCwd: project,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram([`!!document.querySelector('${field}') && !document.getElementById('boot-splash')`, "the lead's composer"], { scriptMs: 60000 });
});

after(async () => {
  releaseLead();
  if (session) {
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM orchestration_runs; DELETE FROM orchestration_sidebar; DELETE FROM orchestration_workers; DELETE FROM sessions WHERE cwd LIKE '${root.replaceAll("'", "''")}%'`);
  }
  await model?.close();
});

test("a run killed with a blocked report undelivered: after Resume the lead hears the interruption and the blocked report once, then the resumed worker's result alone", { skip, timeout: 240000 }, async () => {
  await session.click(field);
  await session.typeKeys("/orchestrator Edit a and lib");
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelector(arguments[0])?.getAttribute('data-proposal-status') === 'ready'`, [card]), { timeoutMs: 90000, what: "the assignment card" });
  await page(`document.querySelector(arguments[0] + ' [data-confirm-start]').click()`, [card]);

  // Edit a is stopped for its write outside its scope while its lead still answers; Edit lib runs.
  await waitFor(() => task("Edit a")?.status === "blocked" && fs.existsSync(libPid) && fs.readFileSync(libPid, "utf8").trim() !== "", { timeoutMs: 90000, what: "Edit a blocked and Edit lib running" }).catch((e) => {
    console.log(JSON.stringify(run().tasks.map((t) => [t.title, t.status, t.error, t.delivered])));
    throw e;
  });
  assert.equal(task("Edit a").delivered, false);
  assert.match(task("Edit a").error, /^Edit a reported a write outside its assignment: \S+\/outside\.txt\./);

  // The program is killed; the worker's command is ended by its pid.
  for (const pid of programPids()) process.kill(pid, "SIGKILL");
  await waitFor(() => programPids().length === 0, { what: "the killed program gone", timeoutMs: 30000 });
  await session.close().catch(() => {});
  session = undefined;
  try {
    process.kill(Number(fs.readFileSync(libPid, "utf8").trim()));
  } catch {}
  releaseLead();
  const before = model.requests.length;

  session = await openProgram([`!!document.querySelector('${field}') && !document.getElementById('boot-splash')`, "the lead's composer"], { scriptMs: 60000 });
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-resume-panel]')`, [tree]), { timeoutMs: 30000, what: "the Resume panel" });
  assert.equal(run().status, "paused");
  // The lead's turn the kill cut short continues by itself first; Resume once that turn has ended.
  const continued = () => model.requests.slice(before).some((r) => lastAsked(Array.isArray(r.input) ? r.input : []).includes("Continue from where you left off."));
  await waitFor(async () => continued() && (await page(`return window.__orvexWorkspace.state().sessions.some((s) => s.id === arguments[0] && !s.busy)`, [LEAD])), { timeoutMs: 60000, what: "the lead's continued turn ended" });
  await page(`document.querySelector(arguments[0] + ' [data-resume]').click()`, [tree]);
  await waitFor(() => run().status === "active", { what: "the run resumed" });

  const wakeUps = () => model.requests.slice(before).map((r) => lastAsked(Array.isArray(r.input) ? r.input : [])).filter((t) => t.includes("Worker results are ready") || t.includes(NOTE));
  await waitFor(() => wakeUps().some((t) => t.includes("Edit lib: completed")), { timeoutMs: 90000, what: "the resumed worker's result at the lead's model" }).catch(async (e) => {
    await shot("orchestration-resume-wake-failed");
    console.log(JSON.stringify({ tasks: run().tasks.map((t) => [t.title, t.status, t.delivered]), wakeUps: wakeUps() }));
    throw e;
  });
  const all = wakeUps();
  // The note and the blocked report reach the model once; the last wake-up holds the resumed result alone.
  assert.equal(all.filter((t) => t.includes(NOTE)).length, 1, JSON.stringify(all));
  assert.equal(all.filter((t) => t.includes("Edit a: blocked")).length, 1, JSON.stringify(all));
  const last = all.at(-1);
  assert.ok(last.includes("Edit lib: completed") && !last.includes("Edit a: blocked") && !last.includes(NOTE), last);
  await waitFor(() => run().tasks.every((t) => t.delivered === true), { what: "both results delivered" });
  assert.equal(run().status, "active");
  assert.equal(fs.readFileSync(path.join(task("Edit lib").workspace.checkoutCwd, "lib", "lib.txt"), "utf8"), "lib\n");
  await shot("orchestration-resumed-run", 300);
});
