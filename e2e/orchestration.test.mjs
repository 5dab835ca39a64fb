// Orchestration in the real program: the real codex as the lead and as its
// workers, offline against a loopback model. The composer's Orchestrator mode
// or "/orchestrator …" asks the lead for a proposal, which becomes the
// assignment card; its model picker sets a task's effort; "Confirm & start"
// runs two workers in their own worktrees, each writing its file; the lead's
// sidebar row carries the agents' mark and tree, its Focus pane a compact
// tree; "See details" and "View agents" open the workers as read-only tabs
// beside the lead, whose text can be kept as a note. A run whose program was
// killed comes back paused; Resume continues its worker and the lead hears of
// the interruption with the result. A lead in worktree mode
// plans for its new worktree; a worker's pane left in a restored layout goes
// once its lead is shown. The run history is the core's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, openProgram, PAGE_LOADED, pressX11Keys, programPids, shot, showComposerControl, sql, storeWorkspace, waitFor, workspaceWindows } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const skip = !prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", "codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false;

const project = path.join(E2E_WORK, "orchestration-project");
const slowProject = path.join(E2E_WORK, "orchestration-slow");
const worktreeProject = path.join(E2E_WORK, "orchestration-worktree");
const LEAD = "orch-lead";
const SLOW = "orch-lead-slow";
const IN_WORKTREE = "orch-lead-worktree";
// The first turn of the slow worker leaves its shell's pid here, so the test can end it by its id.
const slowPid = path.join(E2E_WORK, "orchestration-slow.pid");
let session;
let model;

// ---- the loopback model -----------------------------------------------------------------

const textOf = (item) => (typeof item?.content === "string" ? item.content : JSON.stringify(item?.content ?? ""));
const WORK = { a: "Write greet-a/hello.txt", b: "Write greet-b/hello.txt", c: "Write greet-c/hello.txt" };

function proposal(prompt) {
  const catalog = /<available_models>\\n(.*?)\\n<\/available_models>/.exec(prompt)?.[1] ?? /<available_models>\n(.*?)\n<\/available_models>/.exec(prompt)?.[1];
  const choices = JSON.parse(catalog.replaceAll('\\"', '"'));
  const pick = choices.find((c) => c.harness === "codex");
  const task = (id, dependsOn = []) => ({ id, title: `Greeting ${id.toUpperCase()}`, prompt: `${WORK[id]} with one line of greeting.`, harness: pick.harness, model: pick.model, files: [`greet-${id}`], dependsOn });
  const body = prompt.includes("slow greeting")
    ? { title: "A slow greeting", summary: "One worker writes it.", tasks: [task("c")] }
    : { title: "Two greetings", summary: "One worker per greeting file; they do not overlap.", tasks: [task("a"), task("b")] };
  return `I looked at the project.\n<orvex_proposal>${JSON.stringify(body)}</orvex_proposal>`;
}

function answer({ input = [] }) {
  const items = Array.isArray(input) ? input : [];
  const lastUser = items.findLastIndex((i) => i.role === "user");
  const asked = textOf(items[lastUser]);
  const calls = items.slice(lastUser).filter((i) => i.type === "function_call_output").length;
  if (asked.includes("Prepare an orchestration proposal")) return { deltas: [proposal(asked)] };
  if (asked.includes("orvex_assignment")) {
    // A resumed worker is sent the recovery prompt: its assignment is in its earlier turn.
    const all = JSON.stringify(items);
    const id = Object.keys(WORK).find((k) => asked.includes(WORK[k])) ?? Object.keys(WORK).find((k) => all.includes(WORK[k]));
    if (!id) return { deltas: ["No assignment found."] };
    const resumed = asked.includes("Continue the existing assignment from its retained worker checkout");
    if (id === "c" && !resumed && calls === 0) return { call: { name: "exec_command", arguments: { cmd: `echo $$ > ${slowPid}; exec sleep 120` } } };
    if (calls === 0) return { call: { name: "exec_command", arguments: { cmd: `mkdir -p greet-${id} && printf 'hello from ${id}\\n' > greet-${id}/hello.txt` } } };
    return { deltas: [`Wrote greet-${id}/hello.txt.`] };
  }
  if (asked.includes("The user confirmed the orchestration card")) return { deltas: ["Supervising the greeting workers."] };
  return { deltas: ["Noted."] };
}

// ---- the program ------------------------------------------------------------------------

const page = (script, args = []) => session.execute(script, args);
const ARROW = { up: "\uE013", right: "\uE014", down: "\uE015" };
const field = `[data-composer="${LEAD}"] [data-composer-input]`;
const card = `[data-chat-pane="${LEAD}"] [data-assignment-card]`;

before(async () => {
  if (skip) return;
  model = await startFakeResponses(answer);
  // A pid left by an earlier run would read as this run's slow command.
  fs.rmSync(slowPid, { force: true });
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(model.port));
  for (const dir of [project, slowProject, worktreeProject]) {
    fs.rmSync(dir, { recursive: true, force: true });
    fs.mkdirSync(dir, { recursive: true });
    const git = (...args) => execFileSync("git", ["-C", dir, ...args], { stdio: "pipe" });
    execFileSync("git", ["init", "-q", "-b", "main", dir]);
    fs.writeFileSync(path.join(dir, "README.md"), "# Greetings\n");
    git("add", ".");
    git("-c", "user.name=E2E", "-c", "user.email=e2e@example.com", "commit", "-qm", "start");
  }
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace({
    tabs: [
      { kind: "session", id: "tab-orch", layout: { type: "leaf", id: LEAD }, focusedId: LEAD, editorPanes: [], terminalPanes: [] },
      { kind: "session", id: "tab-slow", layout: { type: "leaf", id: SLOW }, focusedId: SLOW, editorPanes: [], terminalPanes: [] },
      { kind: "session", id: "tab-worktree", layout: { type: "leaf", id: IN_WORKTREE }, focusedId: IN_WORKTREE, editorPanes: [], terminalPanes: [] },
    ],
    sessions: [
      { id: LEAD, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "Greetings lead" },
      { id: SLOW, cwd: slowProject, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "Slow lead" },
      { id: IN_WORKTREE, cwd: worktreeProject, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "Worktree lead" },
    ],
    activeTabId: "tab-orch",
    projectCwd: project,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram([`!!document.querySelector('${field}') && !document.getElementById('boot-splash')`, "the lead's composer"], { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM orchestration_runs; DELETE FROM orchestration_sidebar; DELETE FROM orchestration_workers; DELETE FROM sessions WHERE cwd LIKE '${project.replaceAll("'", "''")}%' OR cwd LIKE '${slowProject.replaceAll("'", "''")}%' OR cwd LIKE '${worktreeProject.replaceAll("'", "''")}%'`);
  }
  await model?.close();
});

test("the lead plans on an assignment card, the user confirms, and two workers run in their own worktrees", { skip, timeout: 240000 }, async () => {
  // The plus menu's Orchestrator mode: the request goes out as a planning turn.
  await session.click(`[data-composer="${LEAD}"] [data-plus-menu-trigger]`);
  await waitFor(() => page(`return !!document.querySelector('[data-plus-item="orchestrator"]')`), { what: "the plus menu" });
  await session.click('[data-plus-item="orchestrator"]');
  await waitFor(() => page(`return !!document.querySelector('[data-composer="${LEAD}"] [data-mode-chip="orchestrator"]')`), { what: "the Orchestrator chip" });
  await session.click(field);
  await session.typeKeys("Write two greeting files");
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelector(arguments[0])?.getAttribute('data-proposal-status') === 'ready'`, [card]), { timeoutMs: 90000, what: "the ready assignment card" }).catch(async (e) => {
    await shot("orchestration-card-failed");
    throw e;
  });
  const text = await page(`return document.querySelector(arguments[0]).innerText`, [card]);
  assert.match(text, /Two greetings/);
  assert.match(text, /Lead · .+ · 2 tasks/);
  assert.match(text, /Greeting A/);
  assert.match(text, /Awaiting confirmation · Shared project folder/);
  await shot("orchestration-card-ready", 300);

  // The model picker: the task's model opens a side menu of its efforts; picking one sets it.
  const taskA = `${card} [data-card-task="a"]`;
  const before = await page(`return window.__orvexWorkspace.blocks(arguments[0]).find((b) => b.orchestration)?.orchestration.tasks[0]`, [LEAD]);
  await page(`document.querySelector(arguments[0] + ' [data-card-model-picker]').click()`, [taskA]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [role=dialog] input')`, [taskA]), { what: "the model picker" });
  await session.typeKeys(before.model);
  await waitFor(() => page(`return document.querySelectorAll(arguments[0] + ' [data-card-model]').length === 1`, [taskA]), { what: "the searched model" });
  await session.typeKeys(ARROW.right);
  const efforts = await waitFor(() => page(`return [...document.querySelectorAll(arguments[0] + ' [data-card-effort]')].map((e) => [e.getAttribute('data-card-effort'), e.innerText])`, [taskA]).then((l) => l.length && l), { what: "the effort side menu" });
  await shot("orchestration-card-effort", 200);
  // The third effort, counted from the top of the side menu.
  const at = Math.min(2, efforts.length - 1);
  const [chosen, chosenLabel] = efforts[at];
  for (let i = 0; i < efforts.length; i++) await session.typeKeys(ARROW.up);
  for (let i = 0; i < at; i++) await session.typeKeys(ARROW.down);
  await session.typeKeys(KEY.enter);
  const picked = await waitFor(
    () => page(`return window.__orvexWorkspace.blocks(arguments[0]).find((b) => b.orchestration)?.orchestration.tasks[0]`, [LEAD]).then((t) => Object.values(t.modelSettings ?? {}).includes(chosen) && t),
    { what: "the chosen effort on the task" },
  );
  assert.equal(picked.model, before.model);

  await page(`document.querySelector(arguments[0] + ' [data-confirm-start]').click()`, [card]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-view-agents]')`, [card]), { timeoutMs: 60000, what: "View agents on the card" });
  // A started card shows the task's model with its effort.
  const effortLabel = await page(`return document.querySelector(arguments[0]).innerText`, [taskA]);
  assert.ok(effortLabel.includes(` · ${chosenLabel}`), effortLabel);
  // The lead's row: the agents' mark, and its tree while the lead is open.
  const mark = await waitFor(() => page(`return document.querySelector('[data-session-card="${LEAD}"] [data-lead-mark]')?.getAttribute('title')`), { what: "the lead's mark" });
  assert.equal(mark, "Orchestrator, 2 agents");
  await waitFor(() => page(`return [...document.querySelectorAll('[data-agent-tree="${LEAD}"] [data-agent-row]')].map((r) => r.getAttribute('data-agent-status')).join(',') === 'Done,Done'`), { timeoutMs: 120000, what: "both agents done in the tree" });
  await shot("orchestration-workers-done", 300);

  // The lead's Focus pane carries a compact tree of its agents.
  pressX11Keys(["ctrl+shift+e"], { window: workspaceWindows().at(-1) });
  await waitFor(() => page("return !!document.querySelector('[data-focus-view]')"), { what: "Focus" });
  await page(`void window.__orvexModes.openChatInGrid(arguments[0])`, [LEAD]);
  await waitFor(() => page(`return [...document.querySelectorAll('[data-compact-agent-tree="${LEAD}"] [data-agent-row]')].map((r) => r.getAttribute('data-agent-status')).join(',') === 'Done,Done'`), { what: "the compact tree in Focus" });
  assert.match(await page(`return document.querySelector('[data-compact-agent-tree="${LEAD}"]').innerText`), /2 agents[\s\S]*2\/2 done/);
  await shot("orchestration-focus-tree", 300);
  // Its rows open as the sidebar tree's do; "See details" leaves Focus and opens the agent beside its lead.
  const first = await page(`return document.querySelector('[data-compact-agent-tree="${LEAD}"] [data-agent-row]').getAttribute('data-agent-row')`);
  const compactRow = `[data-compact-agent-tree="${LEAD}"] [data-agent-row="${first}"]`;
  await page(`document.querySelector(arguments[0] + ' button[aria-expanded]').click()`, [compactRow]);
  await waitFor(() => page(`return [...document.querySelectorAll(arguments[0] + ' button')].some((b) => b.innerText === 'See details' && b.title === 'Open this agent beside the orchestrator')`, [compactRow]), { what: "the compact row open" });
  assert.equal(await page(`return [...document.querySelectorAll(arguments[0] + ' button')].some((b) => b.innerText === 'Cancel task')`, [compactRow]), false, "no Cancel task for a finished task");
  assert.match(await page(`return document.querySelector(arguments[0]).innerText`, [compactRow]), / · /);
  await shot("orchestration-focus-tree-open", 300);
  await page(`[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.innerText === 'See details').click()`, [compactRow]);
  await waitFor(() => page(`return !document.querySelector('[data-focus-view]') && !!document.querySelector('[data-agent-tab="${first}"]') && !!document.querySelector('[data-chat-pane="${LEAD}"]')`), { what: "Focus left, the agent beside its lead", timeoutMs: 20000 });

  // Each worker wrote its file in its own worktree, on an "ox/orch-" branch.
  const branches = execFileSync("git", ["-C", project, "branch", "--list", "ox/orch-*"], { encoding: "utf8" }).split("\n").map((b) => b.trim()).filter(Boolean);
  assert.equal(branches.length, 2, branches.join(","));
  const run = JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${LEAD}'`, { json: true })[0].state);
  assert.equal(run.status, "active");
  for (const t of run.tasks) {
    assert.equal(t.status, "completed");
    assert.ok(fs.readFileSync(path.join(t.workspace.checkoutCwd, `greet-${t.assignmentId}`, "hello.txt"), "utf8").startsWith("hello from"));
  }
  const summary = JSON.parse(sql(`SELECT summary FROM orchestration_sidebar WHERE lead_id = '${LEAD}'`, { json: true })[0].summary);
  assert.deepEqual(summary.tasks.map((t) => t.status), ["completed", "completed"]);

  // Opening a worker opens its lead instead, with the worker's row open in the tree.
  await page(`void window.__orvexWorkspace.root.sessions.openSession(arguments[0])`, [run.tasks[1].sessionId]);
  await waitFor(() => page(`return !!document.querySelector('[data-agent-row="${run.tasks[1].sessionId}"] [aria-expanded="true"]')`), { what: "the worker's open row" });
  // See details: that worker as a read-only tab beside its lead.
  const second = run.tasks[1].sessionId;
  await page(`[...document.querySelectorAll('[data-agent-row="${second}"] button')].find((b) => b.innerText === 'See details').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-agent-tab="${second}"] [data-agent-footer]')`), { what: "the worker's agent tab" });
  const footer = await page(`return document.querySelector('[data-agent-tab="${second}"] [data-agent-footer]').innerText`);
  assert.match(footer, /Run by the orchestrator · read-only/);
  assert.equal(await page(`return !!document.querySelector('[data-agent-tab="${second}"] [data-composer-input]')`), false);
  assert.ok(await page(`return !!document.querySelector('[data-chat-pane="${LEAD}"]')`), "the lead stays beside its agent");
  await shot("orchestration-see-details", 500);

  // The worker's answer is kept as a note filed under the worker.
  await waitFor(() => page(`return !!document.querySelector('[data-agent-tab="${second}"] [aria-label="Save as note"]')`), { what: "the agent tab's Save as note" });
  // The last one is the answer's, in its turn's footer.
  await page(`[...document.querySelectorAll('[data-agent-tab="${second}"] [aria-label="Save as note"]')].at(-1).click()`);
  const note = await waitFor(() => sql(`SELECT body FROM notes WHERE source_session_id = '${second}'`, { json: true })[0]?.body, { what: "the worker's note" });
  assert.match(note, /Wrote greet-b\/hello\.txt/);

  // View agents: both workers as read-only tabs beside the lead.
  await page(`document.querySelector(arguments[0] + ' [data-view-agents]').click()`, [card]);
  await waitFor(() => page(`return document.querySelectorAll('[data-agent-tab]').length >= 1 && !!document.querySelector('[data-agent-tab="${run.tasks[0].sessionId}"]')`), { what: "both agent tabs" }).catch(async (e) => {
    await shot("orchestration-view-agents-failed");
    throw e;
  });
  await shot("orchestration-agent-tabs", 500);
});

test("a run active when the program ended comes back paused, and Resume continues its interrupted worker", { skip, timeout: 240000 }, async () => {
  const slowField = `[data-composer="${SLOW}"] [data-composer-input]`;
  const slowCard = `[data-chat-pane="${SLOW}"] [data-assignment-card]`;
  const tree = `[data-agent-tree="${SLOW}"]`;
  const rows = () => page(`return [...document.querySelectorAll(arguments[0] + ' [data-agent-row]')].map((r) => r.getAttribute('data-agent-status')).join(',')`, [tree]);
  await page(`void window.__orvexWorkspace.root.sessions.openSession(arguments[0])`, [SLOW]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [slowField]), { what: "the slow lead's composer" });
  await session.click(slowField);
  await session.typeKeys("/orchestrator Write the slow greeting");
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelector(arguments[0])?.getAttribute('data-proposal-status') === 'ready'`, [slowCard]), { timeoutMs: 90000, what: "the slow card" });
  await page(`document.querySelector(arguments[0] + ' [data-confirm-start]').click()`, [slowCard]);
  await waitFor(() => fs.existsSync(slowPid) && fs.readFileSync(slowPid, "utf8").trim() !== "", { timeoutMs: 90000, what: "the slow worker's command" });
  assert.equal(await rows(), "Working");

  // The program is killed while its worker runs.
  for (const pid of programPids()) process.kill(pid, "SIGKILL");
  await waitFor(() => programPids().length === 0, { what: "the killed program gone", timeoutMs: 30000 });
  await session.close().catch(() => {});
  session = undefined;
  const pid = Number(fs.readFileSync(slowPid, "utf8").trim());
  try {
    process.kill(pid);
  } catch {}
  const saved = JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${SLOW}'`, { json: true })[0].state);
  assert.equal(saved.status, "active");

  // A layout stored with the worker beside its lead (focused) comes back showing the lead alone.
  const worker = saved.tasks[0].sessionId;
  const stored = JSON.parse(sql("SELECT snapshot_json FROM workspace_snapshot WHERE id = 1", { json: true })[0].snapshot_json);
  const slowTab = stored.tabs.find((t) => JSON.stringify(t.layout).includes(SLOW));
  slowTab.layout = { type: "split", id: "split-worker", dir: "right", children: [slowTab.layout, { type: "leaf", id: worker }], sizes: [0.5, 0.5] };
  slowTab.focusedId = worker;
  stored.activeTabId = slowTab.id;
  await storeWorkspace(stored);

  session = await openProgram([`!!document.querySelector('${slowField}') && !document.getElementById('boot-splash')`, "the slow lead's composer"], { scriptMs: 60000 });
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-resume-panel]')`, [tree]), { timeoutMs: 30000, what: "the Resume panel" });
  assert.equal(await rows(), "Interrupted");
  await waitFor(() => page(`const st = window.__orvexWorkspace.root.store.get(); const tab = st.tabs.find((t) => t.id === st.activeTabId); return tab && tab.focusedId === arguments[0] && !JSON.stringify(st.tabs.map((t) => t.layout)).includes(arguments[1])`, [SLOW, worker]), { what: "the worker's pane gone, the lead focused" });
  assert.equal(await page(`return !!document.querySelector('[data-chat-pane="${worker}"]')`), false);
  // The interrupted worker shows through its lead, not in a tab of its own.
  assert.deepEqual(await page(`return [...document.querySelectorAll('[data-title-tab-id]')].map((t) => t.innerText).filter((t) => t.includes("Greeting C"))`), []);
  const panel = await page(`return document.querySelector(arguments[0]).innerText`, [tree]);
  assert.match(panel, /Resume continues interrupted workers from their retained checkouts and starts queued work\. Policy-blocked tasks stay stopped for review\./);
  assert.match(panel, /Run interrupted while Orvex was not running\. Worker checkouts were retained; Resume will continue them\./);
  const paused = JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${SLOW}'`, { json: true })[0].state);
  assert.equal(paused.status, "paused");
  assert.equal(paused.tasks[0].error, "Interrupted while Orvex was not running. Resume will continue from the retained worker checkout.");
  await shot("orchestration-paused-resume", 300);

  await page(`document.querySelector(arguments[0] + ' [data-resume]').click()`, [tree]);
  await waitFor(async () => (await rows()) === "Done", { timeoutMs: 90000, what: "the resumed worker done" }).catch(async (e) => {
    await shot("orchestration-resume-failed");
    const state = JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${SLOW}'`, { json: true })[0].state);
    console.log(JSON.stringify({ status: state.status, error: state.error, tasks: state.tasks.map((t) => [t.status, t.error]), dispatches: state.dispatches.map((d) => [d.state, d.stage, d.error]) }));
    console.log(await page(`return document.querySelector(arguments[0])?.innerText`, [tree]));
    throw e;
  });
  // The lead's wake-up reaches its model once: the interruption note with the resumed worker's result, answered.
  const NOTE = "Previous interruption: Run interrupted while Orvex was not running.";
  const lastAsked = (r) => {
    const items = Array.isArray(r.input) ? r.input : [];
    return textOf(items[items.findLastIndex((i) => i.role === "user")]);
  };
  const woken = await waitFor(() => model.requests.find((r) => lastAsked(r).includes(NOTE)), { timeoutMs: 60000, what: "the lead's wake-up with the interruption note at its model" });
  assert.match(lastAsked(woken), /Greeting C: completed/);
  await waitFor(() => page(`return !!window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0] && !s.busy && s.lastText === "Noted.")`, [SLOW]), { timeoutMs: 60000, what: "the lead's answer to its wake-up" });
  assert.equal(model.requests.filter((r) => lastAsked(r).includes(NOTE)).length, 1, "the note was sent once");
  const run = JSON.parse(sql(`SELECT state FROM orchestration_runs WHERE lead_id = '${SLOW}'`, { json: true })[0].state);
  assert.equal(run.status, "active");
  assert.equal(run.tasks[0].delivered, true);
  const [task] = run.tasks;
  assert.equal(task.status, "completed");
  assert.ok(fs.readFileSync(path.join(task.workspace.checkoutCwd, "greet-c", "hello.txt"), "utf8").startsWith("hello from c"));
  await shot("orchestration-resumed", 300);
});

test("a lead set to start in a new worktree plans for that worktree", { skip, timeout: 120000 }, async () => {
  const wtComposer = `[data-composer="${IN_WORKTREE}"]`;
  const wtCard = `[data-chat-pane="${IN_WORKTREE}"] [data-assignment-card]`;
  const lead = () => page(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0])`, [IN_WORKTREE]);
  await page(`void window.__orvexWorkspace.root.sessions.openSession(arguments[0])`, [IN_WORKTREE]);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [`${wtComposer} [data-composer-input]`]), { what: "the worktree lead's composer" });
  await showComposerControl(session, wtComposer, "[data-workspace-button]");
  await session.click(`${wtComposer} [data-workspace-button]`);
  await waitFor(() => page(`return !!document.querySelector('[data-workspace-choice="worktree"]')`), { what: "the workspace menu" });
  await session.click('[data-workspace-choice="worktree"]');
  await waitFor(async () => (await lead())?.workspaceMode === "worktree", { what: "the lead in worktree mode" });
  await session.click(`${wtComposer} [data-composer-input]`);
  await session.typeKeys("/orchestrator Write two greeting files");
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelector(arguments[0])?.getAttribute('data-proposal-status') === 'ready'`, [wtCard]), { timeoutMs: 90000, what: "the worktree lead's card" }).catch(async (e) => {
    await shot("orchestration-worktree-card-failed");
    throw e;
  });
  const { worktreeCwd } = await lead();
  assert.ok(worktreeCwd && worktreeCwd !== worktreeProject, `the lead's worktree: ${worktreeCwd}`);
  assert.ok(fs.existsSync(path.join(worktreeCwd, "README.md")));
  const proposal = await page(`return window.__orvexWorkspace.blocks(arguments[0]).find((b) => b.orchestration)?.orchestration`, [IN_WORKTREE]);
  assert.equal(proposal.cwd, worktreeProject);
  assert.equal(proposal.checkoutCwd, worktreeCwd);
  assert.deepEqual(proposal.tasks.map((t) => t.files), [["greet-a"], ["greet-b"]]);
  // The lead was told the worktree's root.
  assert.ok(model.requests.some((r) => JSON.stringify(r).includes(`The exact checkout root is ${JSON.stringify(JSON.stringify(worktreeCwd)).slice(1, -1)}`)), "the planning prompt names the worktree");
  await shot("orchestration-worktree-card", 300);
});
