// An Antigravity chat in the real program with a stand-in `agy` on its PATH
// (no agy release installs here) and the project's and the user's agent
// folders: "/" lists the CLI's reports and a chosen one runs, the Agent
// setting lists the folder's agents, is asked again on a window focus and is
// fixed once the chat started; an image file named in the answer opens its
// hover card; the Browser panel toggle; the Providers row follows the CLI's
// model discovery and its popover reveals the CLI through a stand-in file
// manager on the run's session bus; the project menu's logo row and its
// custom mute dialog. Screenshots are kept for a person to look at
// (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { closeForgetting, E2E_WORK, KEY, openStoredChat, pressX11Keys, shot as screenshot, showComposerControl, waitFor } from "./webdriver.mjs";
import { pngImage } from "./png.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const project = path.join(E2E_WORK, "agy-project");
const home = process.env.ORVEX_E2E_HOME ?? path.join(E2E_WORK, "home");
const pathDir = process.env.ORVEX_E2E_PATH;
const agy = pathDir ? path.join(pathDir, "agy") : "";
const gates = path.join(E2E_WORK, "agy-gates");
const ID = "agy-details-e2e";
const COMPOSER = `[data-composer="${ID}"]`;
const FIELD = `${COMPOSER} [data-composer-input]`;
const READY = [`!!document.querySelector('${FIELD}') && !document.getElementById('boot-splash')`, "the composer"];
const MENU = '[role=menu][aria-label="Tab group actions"]';
const skip = !pathDir ? "the e2e PATH folder is missing" : false;

let session;
let fileManager;
let shown = "";
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 400);
const state = () => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]) ?? null`, [ID]);

// The stand-in answers the probes and reports the adapter runs; gate files
// make `models` fail or wait.
const AGY = `#!/bin/sh
gates='${gates}'
case "$1" in
  --version) echo "agy 1.4.2" ;;
  --help) echo "Usage: agy [--input-format stream-json] [--output-format stream-json] [--conversation ID] [--print TEXT] | models" ;;
  models)
    while [ -e "$gates/models-wait" ]; do sleep 0.1; done
    if [ -e "$gates/models-fail" ]; then echo "Not signed in. Run agy login." >&2; exit 1; fi
    printf 'slug\\tname\\nstand-in-pro\\tStand-in Pro\\n' ;;
  --print) printf 'Report %s: 42%% of the quota used.\\n\\nSee \`docs/chart.png\` and \`docs/notes.png\`.\\n' "$2" ;;
  *) echo "agy stand-in: $*" >&2; exit 2 ;;
esac
`;

function agent(folder, name) {
  fs.mkdirSync(path.join(folder, name), { recursive: true });
  fs.writeFileSync(path.join(folder, name, "agent.md"), `---\nname: ${name}\n---\nAn agent for the test.\n`);
}
const projectAgents = path.join(project, ".agents", "agents");
const userAgents = path.join(home, ".gemini", "config", "agents");

before(async () => {
  if (skip) return;
  fs.mkdirSync(gates, { recursive: true });
  fs.writeFileSync(agy, AGY, { mode: 0o755 });
  fs.mkdirSync(path.join(project, "docs"), { recursive: true });
  fs.writeFileSync(path.join(project, "docs", "chart.png"), pngImage(320, 180, (x) => [40, 120, (x * 255) / 320]));
  fs.writeFileSync(path.join(project, "docs", "notes.png"), "not an image at all\n");
  agent(projectAgents, "review");
  agent(userAgents, "ops");
  // The stand-in file manager owns its name on the run's bus.
  const binary = path.join(E2E_WORK, "file_manager");
  execFileSync("sh", ["-c", `cc "${path.join(here, "file_manager.c")}" -o "${binary}" $(pkg-config --cflags --libs gio-2.0)`]);
  fileManager = spawn(binary, [], { stdio: ["pipe", "pipe", "ignore"] });
  fileManager.stdout.on("data", (chunk) => (shown += chunk));
  await waitFor(() => shown.includes("owned"), { what: "the stand-in file manager on the bus" });
  session = await openStoredChat(
    { id: ID, cwd: project, harness: "antigravity-cli", model: "antigravity-cli:default", modelSettings: {}, runtimeMode: "supervised", title: "Agy details", blocks: [] },
    READY,
  );
});

after(async () => {
  if (session) await closeForgetting(session, [ID]);
  if (fileManager) process.kill(fileManager.pid);
  if (agy) fs.rmSync(agy, { force: true });
  fs.rmSync(userAgents, { recursive: true, force: true });
});

const agentOptions = () => page(`return [...document.querySelectorAll('[role=listbox][aria-label="Agent"] [data-antigravity-agent]')].map((e) => e.textContent)`);
async function openAgentMenu() {
  await showComposerControl(session, COMPOSER, "[data-antigravity-agents]");
  await page(`document.querySelector('${COMPOSER} [data-antigravity-agents]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=listbox][aria-label="Agent"]')`), { what: "the agent menu" });
}
const closeMenu = () => session.typeKeys(KEY.escape);
const footer = () => page(`return document.querySelector('[data-antigravity-agent-description]')?.textContent ?? ""`);

test("the Agent setting lists the folder's agents, reads them again on a window focus and marks a chosen one that is gone", { skip }, async () => {
  await waitFor(async () => (await page(`return document.querySelector('${COMPOSER} [data-antigravity-agents]')?.dataset.antigravityAgents ?? null`)) === "ready" || !!(await page(`return !!document.querySelector('${COMPOSER} [data-composer-more]')`)), { what: "the agent setting" });
  await openAgentMenu();
  await waitFor(async () => (await agentOptions()).length === 3, { what: "the agents listed" });
  assert.deepEqual(await agentOptions(), ["Default agent", "ops · Global", "review · Project"]);
  assert.equal(await footer(), "Choose the Antigravity CLI agent before sending the first message.");
  await shot("agy-agent-menu");
  await page(`document.querySelector('[data-antigravity-agent="review"]').click()`);
  await waitFor(async () => (await page(`return document.querySelector('${COMPOSER} [data-antigravity-agents]')?.dataset.antigravityAgentValue`)) === "review", { what: "the chosen agent" });
  // A new project agent and the chosen one gone: the next focus reads them.
  agent(projectAgents, "triage");
  fs.rmSync(path.join(projectAgents, "review"), { recursive: true });
  await page(`window.dispatchEvent(new FocusEvent("focus"))`);
  await openAgentMenu();
  await waitFor(async () => (await agentOptions()).includes("triage · Project"), { what: "the agents read again" });
  assert.deepEqual(await agentOptions(), ["Default agent", "ops · Global", "triage · Project", "review · Unavailable"]);
  await shot("agy-agent-unavailable");
  await closeMenu();
});

test("'/' lists the CLI's reports, '/quo' finds usage, and sending it runs the report; the agent is then fixed", { skip }, async () => {
  await session.click(FIELD);
  await session.typeKeys("/");
  await waitFor(() => page(`return !!document.querySelector('${COMPOSER} [data-command-picker]')`), { what: "the command picker" });
  const names = await page(`return [...document.querySelectorAll('${COMPOSER} [data-command]')].map((e) => e.dataset.command)`);
  for (const name of ["usage", "models", "credits"]) assert.ok(names.includes(name), `${name} in ${names.join(", ")}`);
  const described = await page(`return document.querySelector('${COMPOSER} [data-command-picker]').textContent`);
  for (const text of ["Read the CLI's model quota report", "List installed CLI models", "Read the CLI's account credit report"]) assert.ok(described.includes(text), text);
  await shot("agy-commands");
  await session.typeKeys("quo");
  await waitFor(async () => (await page(`return document.querySelector('${COMPOSER} [data-command-picker] [data-active] [data-command]')?.dataset.command`)) === "usage", { what: "usage found by its alias" });
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await page(`return document.querySelector(arguments[0]).value`, [FIELD])).trim() === "/usage", { what: "the command inserted" });
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await state())?.lastText?.includes("Report /usage: 42% of the quota used."), { what: "the usage report in the chat", timeoutMs: 30000 });
  await shot("agy-usage-report");
  await openAgentMenu();
  assert.deepEqual(await agentOptions(), ["review · Unavailable"]);
  assert.equal(await footer(), "Agent is fixed for this conversation. Start a new chat to choose another agent.");
  await shot("agy-agent-fixed");
  await closeMenu();
});

test("an image file named in the answer shows in its hover card; a file that is no image says so", { skip }, async () => {
  const hover = async (file) => {
    const at = await page(
      `const code = [...document.querySelectorAll('[data-file-code]')].find((c) => c.dataset.fileCode === arguments[0]);
       code.scrollIntoView({ block: "center" });
       const r = code.getBoundingClientRect();
       return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
      [file],
    );
    const move = (x, y) => ({ type: "pointerMove", duration: 0, origin: "viewport", x, y });
    await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move(at.x - 200, at.y - 200), move(at.x, at.y)] }]);
  };
  const card = (file) => `[data-file-preview="${path.join(project, file)}"]`;
  await waitFor(() => page(`return document.querySelectorAll('[data-file-code]').length >= 2`), { what: "the file chips of the answer" });
  await hover("docs/chart.png");
  await waitFor(() => page(`return document.querySelector('${card("docs/chart.png")} img')?.naturalWidth === 320`), { what: "the image in its card" });
  const box = await page(`const r = document.querySelector('${card("docs/chart.png")} .markdown-file-preview-box').getBoundingClientRect(); return r.width / r.height;`);
  assert.ok(Math.abs(box - 16 / 9) < 0.05, `a 16:9 box, not ${box}`);
  assert.equal(await page(`return document.querySelector('${card("docs/chart.png")}').getAttribute('aria-label')`), `Preview of ${path.join(project, "docs/chart.png")}`);
  await shot("agy-image-card");
  await hover("docs/notes.png");
  await waitFor(async () => (await page(`return document.querySelector('${card("docs/notes.png")}')?.textContent ?? ""`)) === "Can't preview this image", { what: "the refusal in the card" });
  await shot("agy-image-card-refused");
});

test("the Browser panel toggle shows and hides the panel, titled with its state and shortcut", { skip }, async () => {
  const toggle = `${COMPOSER} [data-browser-panel-toggle]`;
  await showComposerControl(session, COMPOSER, "[data-browser-panel-toggle]");
  assert.equal(await page(`return document.querySelector('${toggle}').title`), "Show Browser panel (Ctrl+Shift+U)");
  assert.equal(await page(`return document.querySelector('${toggle}').getAttribute('aria-pressed')`), "false");
  await page(`document.querySelector('${toggle}').click()`);
  await waitFor(async () => (await page(`return document.querySelector('${toggle}')?.getAttribute('aria-pressed')`)) === "true", { what: "the toggle pressed" });
  assert.equal(await page(`return document.querySelector('${toggle}').title`), "Hide Browser panel (Ctrl+Shift+U)");
  await shot("browser-panel-toggle-open");
  await showComposerControl(session, COMPOSER, "[data-browser-panel-toggle]");
  await page(`document.querySelector('${toggle}').click()`);
  await waitFor(async () => (await page(`return document.querySelector('${toggle}')?.getAttribute('aria-pressed')`)) === "false", { what: "the toggle released" });
});

test("the project menu's logo row says there is none yet, and a custom mute opens its own dialog", { skip }, async () => {
  await waitFor(() => page(`return !!document.querySelector('[data-project-rail] [data-project-row="${project}"]')`), { what: "the project's rail row" });
  await page(`document.querySelector('[data-project-rail] [data-project-row="${project}"] button[aria-label="Project options"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('${MENU}')`), { what: "the project menu" });
  assert.equal(await page(`return document.querySelector('${MENU} [data-logo-description]').textContent`), "Optional — replaces folder icon");
  const items = await page(`return [...document.querySelectorAll('${MENU} [role=group][aria-label="Project logo"] [role=menuitem]')].map((b) => b.textContent)`);
  assert.deepEqual(items, ["Add project logo", "Find the project's own logo"]);
  await shot("project-menu-logo-row");
  await page(`[...document.querySelectorAll('${MENU} [role=menuitem]')].find((b) => b.textContent === 'Mute notifications').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('${MENU} [role=menuitem]')].some((b) => b.textContent === 'Choose date and time')`), { what: "the mute choices" });
  await page(`[...document.querySelectorAll('${MENU} [role=menuitem]')].find((b) => b.textContent === 'Choose date and time').click()`);
  const dialog = '[role=dialog][aria-label="Mute project notifications"]';
  await waitFor(() => page(`return !!document.querySelector('${dialog}') && !document.querySelector('${MENU}')`), { what: "the mute dialog, the menu closed" });
  assert.equal(await page(`return Math.round(document.querySelector('${dialog}').getBoundingClientRect().width)`), 280);
  assert.equal(await page(`return document.querySelectorAll('[role=dialog]').length`), 1);
  await shot("project-mute-dialog");
  await page(`[...document.querySelectorAll('${dialog} button')].find((b) => b.textContent === 'Cancel').click()`);
  await waitFor(() => page(`return !document.querySelector('${dialog}')`), { what: "the dialog closed" });
});

test("the Providers row follows the CLI's model discovery, and the CLI popover reveals the CLI or says why it could not", { skip }, async () => {
  pressX11Keys(["ctrl+comma"], { delay: 12 });
  await waitFor(() => page("return !!document.querySelector('[data-settings-view]')"), { what: "the settings view" });
  await page(`document.querySelector('[data-settings-section="providers"]').click()`);
  await waitFor(() => page("return !!document.querySelector('#setting-provider-antigravity-cli [data-provider-description]')"), { what: "the Antigravity row" });
  const describe = () => page(`return document.querySelector('#setting-provider-antigravity-cli [data-provider-description]').textContent`);
  const recheck = () => page(`[...document.querySelectorAll('#setting-provider-antigravity-cli button')].find((b) => b.textContent === 'Recheck').click()`);
  const rechecked = () => waitFor(() => page(`return [...document.querySelectorAll('#setting-provider-antigravity-cli button')].some((b) => b.textContent === 'Recheck' && !b.disabled)`), { what: "Recheck ready", timeoutMs: 60000 });
  await rechecked();
  await waitFor(async () => (await describe()).startsWith("Official agy CLI"), { what: "the CLI found", timeoutMs: 30000 });
  fs.writeFileSync(path.join(gates, "models-fail"), "");
  fs.writeFileSync(path.join(gates, "models-wait"), "");
  await recheck();
  await waitFor(async () => (await describe()) === "Reading Antigravity CLI models…", { what: "the models being read", timeoutMs: 30000 });
  await shot("providers-agy-reading");
  fs.rmSync(path.join(gates, "models-wait"));
  await waitFor(async () => /^CLI model discovery failed: .*Not signed in\. Run agy login\..*\. Sign in with agy in a terminal, then Recheck\. The configured CLI model remains available\.$/s.test(await describe()), { what: "the discovery failure", timeoutMs: 30000 });
  await shot("providers-agy-failed");
  fs.rmSync(path.join(gates, "models-fail"));
  await rechecked();
  await recheck();
  await waitFor(
    async () => (await describe()) === "Official agy CLI: text streaming and native resume. Sign in with agy in a terminal. CLI policy denies requests needing approval; Full access is explicit. Use /usage in chat for quotas.",
    { what: "the CLI's own description", timeoutMs: 30000 },
  );
  // The popover's Open location shows the resolved file in the file manager.
  const popover = '[data-cli-popover="antigravity-cli"]';
  await page(`document.querySelector('[data-cli-path-button="antigravity-cli"]').click()`);
  await waitFor(async () => (await page(`return document.querySelector('${popover} [data-cli-path]')?.textContent ?? ''`)) === agy, { what: "the resolved CLI path", timeoutMs: 20000 });
  const openLocation = () => page(`[...document.querySelectorAll('${popover} button')].find((b) => b.textContent === 'Open location').click()`);
  await openLocation();
  await waitFor(() => shown.includes(`ShowItems file://${agy}`), { what: "the file manager asked to show the CLI", timeoutMs: 10000 });
  await shot("providers-agy-popover");
  // Gone since it was resolved: the popover says why it could not show it.
  fs.renameSync(agy, `${agy}.moved`);
  try {
    await openLocation();
    await waitFor(async () => /^Could not open the CLI location: .+/.test(await page(`return document.querySelector('${popover} [data-cli-location-error]')?.textContent ?? ''`)), { what: "the failure shown" });
    await shot("providers-agy-location-failed");
  } finally {
    fs.renameSync(`${agy}.moved`, agy);
  }
});
