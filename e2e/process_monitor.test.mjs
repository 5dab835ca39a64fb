// The process monitor and the Debug Inspector in the real program, as a
// person reaches them: Settings → Experimentation switches the monitor on,
// the chat footer then shows "Process monitor", whose popover lists a dock
// terminal's process tree and stops the tool running in it; Settings → Debug
// Inspector shows its read-only diagnostics for the open chat.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import net from "node:net";
import fs from "node:fs";
import path from "node:path";
import {
  AGENT_MODEL_PORT,
  closeSettings as closeSettingsView,
  E2E_WORK,
  flipExperiment as flipExperimentSwitch,
  KEY,
  agentTool,
  openSettingsSection,
  openStoredChat,
  pressX11Keys,
  providerProfile,
  shot as screenshot,
  sql,
  waitFor,
} from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { claudeReading, startUsageServer, writeClaudeSignIn } from "./usage_server.mjs";

const ID = "process-monitor-e2e";
const project = path.join(E2E_WORK, "process-monitor-project");
const COMPOSER = `[data-composer="${ID}"]`;
const READY = [
  `!!document.querySelector('${COMPOSER} [data-composer-input]') && typeof window.__orvexTerminal === 'object' && !document.getElementById('boot-splash')`,
  "the composer and the terminal automation",
];
const BUTTON = `[data-chat-footer="${ID}"] button[aria-label="Process monitor"]`;
let session;
let vite;
let vitePort;
let model;
// Claude's usage endpoint: the account's windows as the turn finds them, then
// as a refresh after it reads them.
let usageServer;
let quota = claudeReading(10, 30);
const signIn = path.join(process.env.ORVEX_E2E_HOME, ".claude", ".credentials.json");
const noClaude = !fs.existsSync(agentTool("claude")) || !AGENT_MODEL_PORT ? "the real claude is not installed (scripts/install-agent-clis)" : false;

const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);

const openSection = (id) => openSettingsSection(session, id);
const closeSettings = () => closeSettingsView(session);

// The running processes whose working folder is `folder` and whose command
// line names `word`.
function processesIn(folder, word) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/cwd`) !== folder) continue;
      if (fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(word)) found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// The pids below `pid` whose command is `name`.
function childrenNamed(pid, name) {
  const out = execFileSync("/bin/ps", ["-e", "-o", "pid=,ppid=,comm="], { encoding: "utf8" });
  const rows = out.trim().split("\n").map((l) => l.trim().split(/\s+/));
  const below = new Set([String(pid)]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [p, pp] of rows) if (below.has(pp) && !below.has(p)) below.add(p), (grew = true);
  }
  return rows.filter(([p, , c]) => below.has(p) && p !== String(pid) && c === name).map(([p]) => Number(p));
}

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  // A second Claude account, "Work", has a reading of its own.
  usageServer = await startUsageServer((request) => (request.authorization === "Bearer e2e-work-token" ? claudeReading(50, 60) : quota));
  writeClaudeSignIn(path.dirname(signIn));
  writeClaudeSignIn(providerProfile("claude", "e2e-work"), "e2e-work-token");
  session = await openStoredChat(
    { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Monitor chat", blocks: [] },
    READY,
  );
});

after(async () => {
  if (vite && vite.exitCode === null) process.kill(vite.pid);
  if (model) await model.close();
  await usageServer?.close();
  fs.rmSync(signIn, { force: true });
  fs.rmSync(providerProfile("claude", "e2e-work"), { recursive: true, force: true });
  if (!session) return;
  await page("localStorage.clear()").catch(() => {});
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("Experimentation switches the monitor on; its popover stops a tool in a real terminal", async () => {
  assert.equal(await page(`return !!document.querySelector(arguments[0])`, [BUTTON]), false, "off by default: no button");
  await openSection("experimentation");
  const rows = await page("return [...document.querySelectorAll('[data-settings-view] .settings-row-label')].map((e) => e.innerText)");
  assert.deepEqual(rows, ["Process monitor", "Interactive idle shutdown", "Trust chat folders for Claude Interactive", "Detailed context", "Remaining quota", "All accounts usage", "Compact model labels", "GPU terminal rendering"]);
  await page(`document.querySelector('[data-setting-id="process-monitor"] [role=switch]').click()`);
  assert.equal(await page("return localStorage.getItem('orvex.processMonitor')"), "1");
  await shot("experimentation-page");
  await closeSettings();

  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [BUTTON]), { what: "the monitor button" });
  await waitFor(async () => /^CPU /.test(await page(`return document.querySelector(arguments[0]).innerText`, [BUTTON])), { what: "a first reading", timeoutMs: 20000 });

  // A dock terminal running a tool, typed as a person would.
  await session.click('[data-title-bar] button[aria-label^="Toggle terminal"]');
  const shown = ".workspace-dock .orvex-terminal-dock__view:not([hidden]) .xterm-screen";
  await waitFor(() => page("return !!document.querySelector(arguments[0])", [shown]), { what: "the emulator" });
  await session.click(shown);
  await session.typeKeys("sleep 4242" + KEY.enter);

  await page(`document.querySelector(arguments[0]).click()`, [BUTTON]);
  await waitFor(() => page("return !!document.querySelector('.pm-popover [data-tree]')"), { what: "the terminal's tree", timeoutMs: 20000 });
  const toggle = ".pm-popover [data-tree] button[aria-label^='Show processes for Terminal']";
  await waitFor(() => page(`return !!document.querySelector("${toggle}")`), { what: "the tree's process toggle", timeoutMs: 20000 });
  await page(`document.querySelector("${toggle}").click()`);
  const stop = ".pm-popover button[aria-label='Stop tool sleep']";
  await waitFor(() => page(`return !!document.querySelector("${stop}")`), { what: "the sleep tool's stop button", timeoutMs: 20000 });
  const rootPid = await page("return Number(document.querySelector('.pm-popover [data-tree] .pm-processes .pm-pid').innerText.replace('PID ', ''))");
  const sleepers = childrenNamed(rootPid, "sleep");
  assert.equal(sleepers.length, 1, "one sleep below the terminal's shell");
  await shot("process-monitor-popover");
  await page(`document.querySelector("${stop}").click()`);
  await waitFor(() => childrenNamed(rootPid, "sleep").length === 0, { what: "the tool stopped" });
  await waitFor(() => page(`return !document.querySelector("${stop}")`), { what: "the list refreshed" });
  await shot("process-monitor-after-stop");
  pressX11Keys(["Escape"]);
});

test("the Debug Inspector shows read-only diagnostics for an open chat", async () => {
  await openSection("debug-inspector");
  await waitFor(() => page("return document.querySelector('[data-settings-view]').innerText.includes('Read-only diagnostics')"), { what: "the diagnostics section" });
  const options = await page(`return [...document.querySelectorAll('select[aria-label="Inspector session"] option')].map((o) => o.value + "=" + o.innerText)`);
  assert.ok(options.includes(`${ID}=Monitor chat`), `the open chat among ${options.join(", ")}`);
  await page(`const s = document.querySelector('select[aria-label="Inspector session"]'); Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[0]); s.dispatchEvent(new Event('change', { bubbles: true }))`, [ID]);
  await page(`[...document.querySelectorAll('[role=radio]')].find((b) => b.innerText === 'Local evidence').click()`);
  await waitFor(() => page("return document.querySelector('[data-settings-view]').innerText.includes('No local files have been read.')"), { what: "the local evidence panel" });
  await waitFor(() => page(`return [...document.querySelectorAll('button')].some((b) => b.innerText === 'Read local metadata' && !b.disabled)`), { what: "the read button enabled for the chosen chat" });
  await page(`[...document.querySelectorAll('button')].find((b) => b.innerText === 'Read local metadata').click()`);
  await waitFor(() => page("return document.querySelector('[data-settings-view] [role=alert]')?.innerText ?? ''").then((t) => t.startsWith("Could not read scoped local metadata.")), { what: "the failure of a chat without a native id" });
  await shot("debug-inspector-local");
  const view = async (name, text) => {
    await page(`[...document.querySelectorAll('[role=radio]')].find((b) => b.innerText === arguments[0]).click()`, [name]);
    await waitFor(() => page("return document.querySelector('[data-settings-view]').innerText.includes(arguments[0])", [text]), { what: `the ${name} view` });
  };
  await view("Timeline", "Latest 200 matching events shown.");
  const filters = await page(`return ["Trace provider", "Event type", "Live usage scope"].map((l) => document.querySelector('select[aria-label="' + l + '"]')?.options[0]?.text ?? null)`);
  assert.deepEqual(filters, ["All providers", "All event types", "message"]);
  await shot("debug-inspector-timeline");
  await view("Quota", "Interpretation limits");
  await shot("debug-inspector-quota");
  await closeSettings();
});

test("Stop all idle stops an idle chat's agent after a real turn and leaves the terminal running", { skip: noClaude }, async () => {
  model = await startFakeAnthropic(() => ({ id: "msg_monitor", deltas: ["Monitor", " answer."] }), { port: AGENT_MODEL_PORT });
  await session.click(`${COMPOSER} [data-composer-input]`);
  await session.typeKeys("Hello monitor" + KEY.enter);
  await waitFor(async () => {
    const s = await page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])", [ID]);
    return s && !s.busy && s.lastText === "Monitor answer.";
  }, { what: "the answer", timeoutMs: 90000 });
  const agents = processesIn(project, "claude");
  assert.ok(agents.length > 0, "the chat's claude runs in the project after its turn");

  // The footer's Claude meter read the account when the chat opened; after the
  // turn the user refreshes it, and the endpoint now reports more use.
  assert.ok(usageServer.seen.length >= 1, "the meter read Claude's usage when the chat opened");
  const asked = usageServer.seen.length;
  quota = claudeReading(14, 31);
  await page(`document.querySelector('[data-chat-footer="${ID}"] [data-usage-control="claude"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-usage-popover="claude"] button[aria-label="Refresh this usage"]')`), { what: "the Claude usage popover" });
  await page(`document.querySelector('[data-usage-popover="claude"] button[aria-label="Refresh this usage"]').click()`);
  await waitFor(() => usageServer.seen.length > asked, { what: "the refreshed reading" });
  await waitFor(() => page(`return document.querySelector('[data-usage-popover="claude"]')?.innerText.includes("14%") ?? false`), { what: "the meter showing the new reading" });
  await shot("claude-usage-refreshed");
  pressX11Keys(["Escape"]);

  await page(`document.querySelector(arguments[0]).click()`, [BUTTON]);
  const chatRow = `.pm-popover [data-tree="${ID}"]`;
  await waitFor(() => page("return !!document.querySelector(arguments[0])", [chatRow]), { what: "the chat's tree", timeoutMs: 20000 });
  const stopIdle = ".pm-popover .pm-head-button";
  await waitFor(() => page("return document.querySelector(arguments[0])?.disabled === false", [stopIdle]), { what: "Stop all idle enabled for the idle chat", timeoutMs: 30000 });
  assert.match(await page("return document.querySelector(arguments[0]).innerText", [chatRow]), /Monitor chat\nStructured · idle/);
  const terminals = await page("return [...document.querySelectorAll('.pm-popover [data-tree]')].filter((r) => r.querySelector('.pm-row-title').innerText === 'Terminal').length");
  assert.equal(terminals, 1, "the dock terminal's tree is listed too");
  await shot("process-monitor-stop-all-idle");
  await page("document.querySelector(arguments[0]).click()", [stopIdle]);
  await waitFor(() => agents.every((pid) => !fs.existsSync(`/proc/${pid}`)), { what: "the chat's agent stopped", timeoutMs: 20000 });
  await waitFor(() => page("return !document.querySelector(arguments[0]) || document.querySelector(arguments[0]).innerText.includes('Exited')", [chatRow]), { what: "the chat's tree exited", timeoutMs: 20000 });
  await shot("process-monitor-after-stop-all-idle");
  assert.equal(await page("return [...document.querySelectorAll('.pm-popover [data-tree]')].filter((r) => r.querySelector('.pm-row-title').innerText === 'Terminal' && !r.innerText.includes('Exited')).length"), 1, "the terminal, which has no chat, keeps running");
  assert.equal(await page("return document.querySelector('.pm-popover .pm-red')?.innerText ?? null"), null, "no stop failed");
  pressX11Keys(["Escape"]);

  // The turn left trace events and a native transcript for the inspector.
  await openSection("debug-inspector");
  await waitFor(() => page("return document.querySelector('[data-settings-view]').innerText.includes('Read-only diagnostics')"), { what: "the diagnostics section" });
  await page(`const s = document.querySelector('select[aria-label="Inspector session"]'); Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[0]); s.dispatchEvent(new Event('change', { bubbles: true }))`, [ID]);
  await page(`[...document.querySelectorAll('[role=radio]')].find((b) => b.innerText === 'Overview').click()`);
  await waitFor(() => page("return !!document.querySelector('[role=note][aria-label=\"Evidence coverage\"]')"), { what: "the overview of the captured turn" });
  const cards = await page("return Object.fromEntries([...document.querySelectorAll('[data-settings-view] .di-card')].filter((c) => c.querySelector('.di-card-n')).map((c) => [c.children[1].innerText, Number(c.querySelector('.di-card-n').innerText)]))");
  assert.equal(cards["Submissions"], 1, JSON.stringify(cards));
  assert.equal(cards["Dispatch attempts"], 1);
  assert.equal(cards["Observed responses"], 1, "the model's one answering message");
  assert.match(await page("return document.querySelector('[data-settings-view] .di-card .di-sub').innerText"), /^1 user · 0 automation$/);
  const turnUsage = await page("return [...document.querySelectorAll('[data-settings-view] .di-usage tbody tr')].map((r) => r.cells[0].innerText)");
  assert.equal(turnUsage.length, 2, `the sum row and the turn's result: ${turnUsage}`);
  assert.match(turnUsage[1], /^claude-sdk-result:[0-9a-f-]{36}\nsdk-result/);
  await shot("debug-inspector-overview-filled");
  await page(`[...document.querySelectorAll('[role=radio]')].find((b) => b.innerText === 'Timeline').click()`);
  await waitFor(() => page("return !!document.querySelector('[data-settings-view] table button.di-link')"), { what: "timeline rows" });
  await page("document.querySelector('[data-settings-view] table button.di-link').click()");
  await waitFor(() => page("return !!document.querySelector('[role=region][aria-label=\"Event details\"]')"), { what: "an event card" });
  await shot("debug-inspector-timeline-filled");
  await page(`[...document.querySelectorAll('[role=radio]')].find((b) => b.innerText === 'Local evidence').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('button')].some((b) => b.innerText === 'Read local metadata' && !b.disabled)`), { what: "the read button" });
  await page(`[...document.querySelectorAll('button')].find((b) => b.innerText === 'Read local metadata').click()`);
  await waitFor(() => page("return !!document.querySelector('select[aria-label=\"Local usage scope\"]') || !!document.querySelector('[data-settings-view] [role=alert]')"), { what: "the local evidence read", timeoutMs: 20000 });
  await shot("debug-inspector-local-filled");
  assert.equal(await page("return document.querySelector('[data-settings-view] [role=alert]')?.innerText ?? null"), null, "the saved transcript was read");
  await page(`[...document.querySelectorAll('[role=radio]')].find((b) => b.innerText === 'Quota').click()`);
  await waitFor(() => page("return document.querySelector('[data-settings-view]').innerText.includes('Interpretation limits')"), { what: "the Quota view" });
  const quotaView = await page(`const root = document.querySelector('[data-settings-view]');
    const table = [...root.querySelectorAll('table')].find((t) => t.caption?.textContent === 'Account-wide quota comparison');
    const local = root.querySelector('section[aria-label="Historical local evidence in this interval"]');
    return {
      account: root.querySelector('select[aria-label="Quota account"]').value,
      readings: root.querySelector('select[aria-label="From observation"]').options.length,
      rows: table ? [...table.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.innerText)) : null,
      text: root.innerText,
      local: local ? [...local.querySelectorAll('tbody tr')].map((r) => r.cells[0].innerText) : null,
    };`);
  assert.equal(quotaView.account, "claude:default");
  assert.equal(quotaView.readings, 2, "the reading at open and the refreshed one");
  assert.deepEqual(quotaView.rows, [["session", "90.0%", "86.0%", "4.0 percentage points"], ["weekly", "70.0%", "69.0%", "1.0 percentage points"]]);
  assert.match(quotaView.text, /1 submissions · 1 dispatches · 1 response observations recorded inside this interval\./);
  assert.ok(quotaView.local && quotaView.local.length === 2 && /^claude-message:msg_monitor\nmessage/.test(quotaView.local[1]), `the transcript's answer placed in the interval: ${quotaView.local}`);
  await shot("debug-inspector-quota-filled");
  await page("[...document.querySelectorAll('[data-settings-view] table')].find((t) => t.caption?.textContent === 'Account-wide quota comparison').scrollIntoView({ block: 'start' })");
  await shot("debug-inspector-quota-compared");
  await page("document.querySelector('section[aria-label=\"Historical local evidence in this interval\"]').scrollIntoView({ block: 'start' })");
  await shot("debug-inspector-quota-local");

  // The exported report lands where the web view saves downloads.
  const saved = path.join(process.env.ORVEX_E2E_HOME, "Downloads", "orvex-debug-inspector.json");
  fs.rmSync(saved, { force: true });
  await page(`[...document.querySelectorAll('button')].find((b) => b.innerText === 'Export report').click()`);
  await waitFor(() => page("return document.querySelector('[data-settings-view]').innerText.includes('Sanitized report exported. Review before sharing.')"), { what: "the export notice" });
  await waitFor(() => fs.existsSync(saved) && fs.statSync(saved).size > 0, { what: `the report at ${saved}`, timeoutMs: 20000 });
  const report = JSON.parse(fs.readFileSync(saved, "utf8"));
  assert.equal(typeof report, "object");
  assert.ok(!fs.readFileSync(saved, "utf8").includes(ID), "the chat's id is replaced by an alias");
  // The local evidence read above goes with it: its measurements, with ISO times and aliased identities.
  assert.equal(report.local?.source, "native transcript metadata", JSON.stringify(report.local));
  assert.match(report.local.observedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.ok(report.local.measurements.length >= 1);
  for (const m of report.local.measurements) {
    assert.match(m.identity, /^id-\d+$/);
    if (m.timestamp !== undefined) assert.match(m.timestamp, /Z$/);
  }
  assert.equal(report.localEvidence, undefined);
  await closeSettings();
});

const flipExperiment = (label) => flipExperimentSwitch(session, label);

test("Experimentation's switches change what the chat shows: remaining quota, all accounts, detailed context, GPU terminal drawing", { skip: noClaude }, async () => {
  const footer = `document.querySelector('[data-chat-footer="${ID}"]')`;
  const meter = `${footer}.querySelector('[data-usage-control="claude"]')`;
  const used = await page(`return ${meter}.innerText`);
  assert.match(used, /14%/, `the meter shows what is used: ${used}`);
  await flipExperiment("Remaining quota");
  assert.equal(await page("return localStorage.getItem('orvex.remainingQuota')"), "1");
  await waitFor(() => page(`return ${meter}.innerText`).then((t) => t !== used), { what: "the meter's text to change" });
  const left = await page(`return ${meter}.innerText`);
  assert.match(left, /86%/, `the meter shows what is left: ${left}`);
  assert.doesNotMatch(left, /14%/);
  await shot("experiment-remaining-quota");

  // With a second account configured (here as another window would add it),
  // the footer shows only the chat's account until the switch is on.
  await page(`localStorage.setItem("orvex.providerAccounts.v1", JSON.stringify({ claude: [{ id: "e2e-work", label: "Work" }] })); window.dispatchEvent(new StorageEvent("storage", { key: "orvex.providerAccounts.v1" }))`);
  const claudeMeters = () => page(`return [...${footer}.querySelectorAll('[data-usage-control="claude"]')].map((c) => [c.getAttribute('data-usage-account'), c.innerText])`);
  assert.deepEqual((await claudeMeters()).map(([account]) => account), ["default"]);
  await flipExperiment("All accounts usage");
  await waitFor(() => usageServer.seen.some((r) => r.authorization === "Bearer e2e-work-token"), { what: "Work's reading asked with Work's sign-in", timeoutMs: 20000 });
  // Work's meter sits beside the chat's own where the footer has room, else behind a "+N" chip
  // (with Codex's account, which the footer also lists).
  const more = `${footer}.querySelector('[data-more-accounts]')`;
  await waitFor(async () => {
    const meters = await claudeMeters();
    if (meters.length === 2) return /50%/.test(meters.find(([account]) => account === "e2e-work")?.[1] ?? "");
    return meters.length === 1 && /^\+\d+$/.test(await page(`return ${more}?.innerText ?? ""`));
  }, { what: "Work's meter with its own reading, or the +N chip", timeoutMs: 30000 }).catch(async (e) => {
    await shot("experiment-all-accounts-failed");
    console.log("footer meters:", JSON.stringify(await claudeMeters()), JSON.stringify(await page(`return [${more}?.innerText ?? null, ${footer}.innerText]`)));
    throw e;
  });
  assert.equal(await page(`return !!${footer}.querySelector('[data-all-accounts]')`), true);
  // What the row shows, its "+N" chip and the refresh button all lie inside the footer's usage
  // area, none cut off at its edge.
  const clipped = await page(`const area = ${footer}.querySelector('.usage-area').getBoundingClientRect();
    return [...${footer}.querySelectorAll('[data-all-accounts] > *, .usage-area > .usage-icon-button')]
      .filter((e) => { const r = e.getBoundingClientRect(); return r.left < area.left - 0.5 || r.right > area.right + 0.5; })
      .map((e) => e.outerHTML.slice(0, 80))`);
  assert.deepEqual(clipped, [], "nothing of the all-accounts row is cut off");
  await shot("experiment-all-accounts-row");
  if (await page(`return !!${more}`)) {
    await page(`${more}.click()`);
    await waitFor(() => page("return document.querySelector('[aria-label=\"More accounts\"]')?.innerText.includes('Work') ?? false"), { what: "Work listed under the chip" });
    await shot("experiment-all-accounts", 300);
    pressX11Keys(["Escape"]);
  } else {
    await shot("experiment-all-accounts", 300);
  }
  await flipExperiment("All accounts usage");
  await waitFor(async () => (await claudeMeters()).length === 1 && !(await page(`return !!${more}`)), { what: "the chat's account alone again" });

  const contextButton = `${footer}.querySelector('button[aria-label^="Context window"]')`;
  const contextShown = async () => {
    await page(`${contextButton}.click()`);
    await waitFor(() => page("return !!document.querySelector('[role=dialog][aria-label=\"Context window\"]')"), { what: "the context popover" });
    const detailed = await page("return !!document.querySelector('[data-context-details]')");
    pressX11Keys(["Escape"]);
    await waitFor(() => page("return !document.querySelector('[role=dialog][aria-label=\"Context window\"]')"), { what: "the context popover closed" });
    return detailed;
  };
  assert.equal(await contextShown(), false, "the plain context summary while the switch is off");
  await flipExperiment("Detailed context");
  await page(`${contextButton}.click()`);
  await waitFor(() => page("return !!document.querySelector('[data-context-details]')"), { what: "the detailed context inspector" });
  await shot("experiment-detailed-context");
  pressX11Keys(["Escape"]);

  // The dock terminal draws with WebGL once the switch is on, where the web view has WebGL at all.
  const screen = ".workspace-dock .orvex-terminal-dock__view:not([hidden]) .xterm-screen";
  const canvases = () => page("return document.querySelector(arguments[0])?.querySelectorAll('canvas').length ?? -1", [screen]);
  assert.equal(await canvases(), 0, "drawn by the CPU (DOM rows) while the switch is off");
  const webgl = await page("return !!document.createElement('canvas').getContext('webgl2')");
  console.log(`WebGL in the web view: ${webgl}`);
  await flipExperiment("GPU terminal rendering");
  if (webgl) await waitFor(async () => (await canvases()) > 0, { what: "the terminal drawn on a WebGL canvas" });
  else assert.equal(await canvases(), 0, "no WebGL here: the terminal keeps drawing without it");
  await shot("experiment-gpu-terminal", 1500);
  await flipExperiment("GPU terminal rendering");
  await waitFor(async () => (await canvases()) === 0, { what: "CPU drawing back" });
});

// A free loopback port, released before the server takes it.
const freePort = () =>
  new Promise((resolve) => {
    const probe = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });

test("the browser's address field offers a running Vite dev server", async () => {
  const port = await freePort();
  const root = path.join(E2E_WORK, "vite-site");
  fs.mkdirSync(root, { recursive: true });
  fs.writeFileSync(path.join(root, "index.html"), "<title>Vite site</title><h1>Vite</h1>");
  const bin = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "ui", "node_modules", ".bin", "vite");
  vite = spawn(bin, ["--port", String(port), "--strictPort", "--host", "127.0.0.1", "--clearScreen", "false"], { cwd: root, stdio: "ignore" });
  await waitFor(() => new Promise((r) => net.connect(port, "127.0.0.1").on("connect", function () { this.end(); r(true); }).on("error", () => r(false))), { what: "Vite listening", timeoutMs: 30000 });

  const view = `document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`;
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Browser'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Browser')).click()`);
  await waitFor(() => page(`return !!${view}`), { what: "the Browser view" });
  await session.click('[data-surface="browser"] input[aria-label="Address"]');
  const wanted = `localhost:${port}`;
  await waitFor(async () => {
    const options = await page(`return [...document.querySelectorAll('[role=listbox][aria-label="Suggestions"] [role=option]')].map((o) => o.textContent)`);
    return options.some((o) => o.includes(wanted) && o.includes("Running · node"));
  }, { what: `the suggestion ${wanted} · Running · node` });
  await shot("browser-local-server-suggestion");
  await session.typeKeys(KEY.escape);
  vitePort = port;
});

// The processes below `parent` whose command is WebKit's web process.
function webProcessesOf(parent) {
  const out = execFileSync("/bin/ps", ["-e", "-o", "pid=,ppid=,args="], { encoding: "utf8" });
  return out.trim().split("\n").map((l) => l.trim().split(/\s+/)).filter(([, pp, cmd]) => Number(pp) === parent && /WebKitWebProcess$/.test(cmd)).map(([p]) => Number(p));
}

test("the Browser row measures the Browser pages' own web processes and Stop all Browser pages ends them", async () => {
  const view = `document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`;
  await session.click('[data-surface="browser"] input[aria-label="Address"]');
  await session.typeKeys(`127.0.0.1:${vitePort}${KEY.enter}`);
  await waitFor(() => page(`return ${view}.querySelector('input[aria-label="Address"]').value`).then((v) => v.startsWith(`http://127.0.0.1:${vitePort}`)), { what: "the Vite page opened", timeoutMs: 30000 });
  await shot("browser-vite-page");

  // Back in the chat, whose footer holds the monitor.
  await page(`[...document.querySelectorAll('[data-title-tab]')].find((t) => t.innerText.includes('Monitor chat')).click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])?.offsetParent`, [BUTTON]), { what: "the chat's footer" });
  await page(`document.querySelector(arguments[0]).click()`, [BUTTON]);
  const row = (title) => `[...document.querySelectorAll('.pm-popover .pm-row-block')].find((b) => b.querySelector('.pm-row-title')?.innerText === '${title}')`;
  await waitFor(() => page(`return !!${row("Browser")}`), { what: "the Browser row", timeoutMs: 20000 });
  assert.match(await page(`return ${row("Browser")}.querySelector('.pm-row-line').innerText`), /^Pages in the Browser tab and panel · \d+ process/);
  for (const title of ["Browser", "Orvex app"]) await page(`${row(title)}.querySelector('button.pm-toggle').click()`);
  const pids = (title) => page(`return [...${row(title)}.querySelectorAll('.pm-pid')].map((e) => Number(e.innerText.replace('PID ', '')))`);
  await waitFor(async () => (await pids("Browser")).length > 0 && (await pids("Orvex app")).length > 0, { what: "both rows' processes" });
  const browserPids = await pids("Browser");
  const appPids = await pids("Orvex app");
  const program = appPids[0];
  const webProcesses = webProcessesOf(program);
  for (const pid of browserPids) {
    assert.ok(webProcesses.includes(pid), `Browser row PID ${pid} is one of the program's web processes ${webProcesses}`);
    assert.ok(!appPids.includes(pid), `PID ${pid} is not counted on the app's row too`);
  }
  assert.ok(webProcesses.some((pid) => appPids.includes(pid)), "the program's own web view stays on the app's row");
  await shot("process-monitor-browser-row");

  await page(`document.querySelector('.pm-popover button[aria-label="Stop all Browser pages"]').click()`);
  await waitFor(() => page("return document.querySelector('.pm-popover')?.innerText.includes('Browser pages stopped. Their tabs stay listed and load again when opened.')"), { what: "the stop notice" });
  await waitFor(() => browserPids.every((pid) => !fs.existsSync(`/proc/${pid}`) || /^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"))), { what: "the pages' web processes ended", timeoutMs: 20000 });
  await waitFor(() => page(`return !${row("Browser")}`), { what: "the Browser row gone", timeoutMs: 20000 });
  assert.ok(appPids.filter((pid) => webProcesses.includes(pid)).every((pid) => fs.existsSync(`/proc/${pid}`)), "the program's own web process keeps running");
  await shot("process-monitor-browser-stopped");
  pressX11Keys(["Escape"]);
  await page(`document.querySelector('[data-view-entry="browser"]').click()`);
  await waitFor(() => page(`return !!${view}?.offsetParent`), { what: "the Browser view again" });
  await shot("browser-after-stop", 500);
  process.kill(vite.pid);
});
