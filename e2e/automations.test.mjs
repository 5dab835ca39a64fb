// The Automations view in the real program, as a person finds it: from the
// new-tab menu on an empty store (the template picker), a template opened in
// the editor, a blank automation created in a project whose default agent is
// Codex and listed with the project's logo, and Back; the model picker's
// effort stored, a skill taken after "/" by keys and painted, the Branch pill
// over the repository's real branches, the Antigravity agents read from their
// folders and their failure, and Zen's slim form with its sash dragged.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { E2E_WORK, KEY, answerFileChooser, invokeIn, openStoredChat, shot as screenshot, waitFor } from "./webdriver.mjs";
import { pngImage } from "./png.mjs";
import { automationRecord } from "./automation_record.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const project = path.join(E2E_WORK, "automations-project");
const logo = path.join(E2E_WORK, "automations-logo.png");
const home = process.env.ORVEX_E2E_HOME ?? path.join(E2E_WORK, "home");
const userAgents = path.join(home, ".gemini", "config", "agents");
// Codex's own settings in the shared home: an earlier file may leave one pointing at its model server.
const codexConfig = path.join(home, ".codex", "config.toml");
const codexConfigAside = `${codexConfig}.automations-aside`;
const CHAT = "automations-e2e-chat";
const MENU = '[role=menu][aria-label="Tab group actions"]';
const view = `document.querySelector('[data-surface="automations"] section[aria-label="Automations"]')`;
const texts = (selector) => page(`return [...(${view}?.querySelectorAll(arguments[0]) ?? [])].map((e) => e.textContent.trim())`, [selector]);
const click = (selector, text) => page(`const b = [...${view}.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])); if (!b) throw new Error('no ' + arguments[1]); b.click()`, [selector, text]);
const present = (selector) => page(`return !!document.querySelector(arguments[0])`, [selector]);
// React reads a field's value through its own setter: type the way a person's input would arrive.
const type = (label, value) =>
  page(
    `const el = ${view}.querySelector('[aria-label="' + arguments[0] + '"]'); const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype; Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]); el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    [label, value],
  );
const call = async (name, args) => {
  const r = await invokeIn(session, name, args);
  if (!r.ok) throw new Error(`${name}: ${JSON.stringify(r.error)}`);
  return r.value;
};
const stored = async (name) => (await call("automations_list", {})).find((a) => a.name === name);
const saveButton = () => page(`return ${view}.querySelector('button[type=submit]')?.disabled ?? null`);
async function save(name) {
  const before = (await stored(name))?.updatedAt ?? 0;
  await waitFor(async () => (await saveButton()) === false, { what: "Save enabled" });
  await page(`${view}.querySelector('button[type=submit]').click()`);
  return waitFor(async () => {
    const a = await stored(name);
    return a && a.updatedAt !== before && a;
  }, { what: `${name} saved` });
}
async function openView() {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Automations'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Automations')).click()`);
  await waitFor(() => page(`return !!${view}`), { what: "the Automations view", timeoutMs: 20000 });
}
async function closeView() {
  await page(`${view}.querySelector('button[aria-label="Back"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface="automations"]')`), { what: "the view closed" });
}
async function openCard(name) {
  await waitFor(() => page(`return !!${view}?.querySelector('button[aria-label="Open ' + arguments[0] + '"]')`, [name]), { what: `${name}'s card`, timeoutMs: 20000 });
  await page(`${view}.querySelector('button[aria-label="Open ' + arguments[0] + '"]').click()`, [name]);
  await waitFor(() => page(`return ${view}.querySelector('input[aria-label="Automation name"]')?.value === arguments[0]`, [name]), { what: `${name} in the editor` });
}
// A stored automation of the project, as the editor saves one.
const record = (over) =>
  automationRecord(project, { prompt: "Look at the project.", runtimeMode: "supervised", scheduleKind: "daily", minute: 0, time: "09:00", dayOfWeek: 1, cron: "", nextRunAt: Date.now() + 31_536_000_000, ...over });
async function upsert(over) {
  const saved = await call("automations_upsert", { automation: record(over) });
  await page(`window.dispatchEvent(new Event("orvex:automations-local-changed"))`);
  return saved;
}

function agent(folder, name) {
  fs.mkdirSync(path.join(folder, name), { recursive: true });
  fs.writeFileSync(path.join(folder, name, "agent.md"), `---\nname: ${name}\n---\nAn agent for the test.\n`);
}

before(async () => {
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.writeFileSync(path.join(project, "README.md"), "# Automations project\n");
  fs.writeFileSync(logo, pngImage(64, 64, (x, y) => [220, (x * 255) / 64, (y * 255) / 64]));
  const git = (...args) => execFileSync("git", ["-C", project, "-c", "user.name=e2e", "-c", "user.email=e2e@example.com", ...args]);
  fs.mkdirSync(path.join(project, ".claude", "skills", "release-notes"), { recursive: true });
  fs.writeFileSync(path.join(project, ".claude", "skills", "release-notes", "SKILL.md"), "---\nname: release-notes\ndescription: Write the release notes of the last changes\n---\nList the changes since the last tag.\n");
  git("add", ".");
  git("commit", "-qm", "start");
  git("branch", "release/1.0");
  agent(path.join(project, ".agents", "agents"), "review");
  fs.rmSync(userAgents, { recursive: true, force: true });
  agent(userAgents, "ops");
  // Codex as in a fresh home (signed out, so it lists no models of its own): the project's
  // stored Codex model is then the one the editor starts on, whatever earlier files configured.
  if (fs.existsSync(codexConfig)) fs.renameSync(codexConfig, codexConfigAside);
  // The window opens on a chat in the project, whose default agent is Codex.
  const prepare = async (first) => {
    await first.execute(`localStorage.setItem("orvex.projectProviderSettings.v1", JSON.stringify({ [arguments[0]]: { defaultHarness: "codex", defaultModel: "codex:gpt-5.2" } }))`, [project]);
    // Other tests of the run share the store: this one starts from an empty list.
    const listed = await invokeIn(first, "automations_list", {});
    for (const a of listed.value ?? []) await invokeIn(first, "automations_delete", { id: a.id });
  };
  session = await openStoredChat(
    { id: CHAT, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "", blocks: [] },
    ["!!document.querySelector('[data-composer]') && !document.getElementById('boot-splash')", "the workspace"],
    { prepare },
  );
  await session.windowRect({ width: 1280, height: 820 });
});

after(async () => {
  await session?.close();
  fs.rmSync(userAgents, { recursive: true, force: true });
  if (fs.existsSync(codexConfigAside)) fs.renameSync(codexConfigAside, codexConfig);
});

test("the project's logo is picked in its menu", async () => {
  const row = `[data-project-rail] [data-project-row="${project}"]`;
  await waitFor(() => present(row), { what: "the project's rail row", timeoutMs: 20000 });
  await page(`document.querySelector('${row} button[aria-label="Project options"]').click()`);
  await waitFor(() => present(MENU), { what: "the project menu" });
  await page(`[...document.querySelectorAll('${MENU} [role=menuitem]')].find((b) => b.textContent === 'Add project logo').click()`);
  await answerFileChooser("Choose project logo", logo);
  await waitFor(() => present(`${row} img.project-logo`), { what: "the logo in the rail" });
});

test("a person opens Automations from the new-tab menu, looks at a template and creates an automation on the project's own agent, listed with its logo", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Automations'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Automations')).click()`);
  await waitFor(() => page(`return !!${view}?.querySelector('.automation-templates')`), { what: "the template picker", timeoutMs: 20000 });
  await waitFor(async () => (await texts(".automation-empty")).includes("No automations yet"), { what: "the empty list" });
  assert.deepEqual(await texts(".automation-template strong"), ["Start from scratch", "Find critical bugs", "Scan codebase for vulnerabilities", "Generate docs", "Add test coverage"]);
  await shot("automations-empty");

  await click(".automation-chips button", "Data & Research");
  await click(".automation-template", "Weekly changelog");
  await waitFor(() => page(`return !!${view}.querySelector('form.automation-editor')`), { what: "the editor" });
  assert.ok(await page(`return !!${view}.querySelector('[aria-label="Day: Friday"]')`), "the Day pill reads Friday");
  assert.ok(await page(`return !!${view}.querySelector('[aria-label="Time: 16:00"]')`), "the Time pill reads 16:00");
  await shot("automations-template");
  await click(".automation-secondary", "Cancel");
  await waitFor(() => page(`return !!${view}.querySelector('.automation-templates')`), { what: "back at the picker" });

  await click(".automation-template", "Start from scratch");
  await waitFor(() => page(`return !!${view}.querySelector('form.automation-editor')`), { what: "a blank editor" });
  // The project's own agent and model, not the window's last one.
  assert.match(await page(`return ${view}.querySelector('[data-model-picker-trigger]').textContent`), /gpt-5\.2/i);
  const create = () => page(`return ${view}.querySelector('button[type=submit]').disabled`);
  await type("Automation name", "Nightly tidy");
  await type("Instructions", "Tidy the README.");
  // The window's project is the automation's, named by the shell's project switcher.
  await waitFor(() => page(`return /^Move automation to project/.test(${view}.querySelector('[data-project-switcher]')?.getAttribute('aria-label') ?? '')`), { what: "the project switcher" });
  await waitFor(async () => (await create()) === false, { what: "Create enabled" });
  await page(`${view}.querySelector('button[type=submit]').click()`);
  await waitFor(async () => (await texts(".automation-card-name")).includes("Nightly tidy"), { what: "the new card", timeoutMs: 10000 });
  const made = await stored("Nightly tidy");
  assert.deepEqual([made.harness, made.model, made.cwd], ["codex", "codex:gpt-5.2", project]);
  // The card's third line: the project's logo and label, the agent's mark and the model.
  const card = `${view}.querySelector('button[aria-label="Open Nightly tidy"]')`;
  assert.match(await page(`return ${card}.querySelector('.automation-card-project img.project-logo')?.getAttribute('src') ?? ''`), /project-logos/);
  assert.equal(await page(`return ${card}.querySelector('.automation-card-project').textContent.trim()`), "automations-project");
  assert.deepEqual(await page(`const m = ${card}.querySelector('.automation-card-model'); return [m.querySelector('.session-harness-mark')?.getAttribute('title'), m.querySelector('.automation-card-label').textContent]`), ["Codex", "codex:gpt-5.2"]);
  await waitFor(() => page(`return [...${view}.querySelectorAll('[role=tab]')].map((t) => t.textContent).join('|') === 'Settings|Run history'`), { what: "the stored automation's tabs" });
  await shot("automations-created");
  await click("[role=tab]", "Run history");
  await waitFor(async () => (await texts(".automation-empty-history")).includes("This automation has not run yet."), { what: "the empty history" });
  await shot("automations-history");

  // Back closes the view.
  await page(`${view}.querySelector('button[aria-label="Back"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface="automations"]')`), { what: "the view closed" });
});

test("the Focus header's Automations button opens the view, where the stored automation's triggers stop at 20", async () => {
  const mode = () => page("return document.querySelector('[data-workspace-mode]')?.dataset.workspaceMode ?? 'workspace'");
  const toggleFocus = () => page(`document.activeElement?.blur?.(); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'E', code: 'KeyE', ctrlKey: true, shiftKey: true, bubbles: true }))`);
  await toggleFocus();
  await waitFor(async () => (await mode()) === "focus", { what: "Focus" });
  const header = await page(`return [...document.querySelectorAll('[data-focus-view] .focus-header-button')].map((b) => b.getAttribute('aria-label'))`);
  assert.ok(header.includes("Automations"), header.join(", "));
  await shot("automations-focus-header");
  await page(`document.querySelector('[data-focus-view] .focus-header-button[aria-label="Automations"]').click()`);
  await waitFor(async () => (await mode()) === "workspace", { what: "Focus left for the view" });
  await waitFor(async () => (await texts(".automation-card-name")).includes("Nightly tidy"), { what: "the view with the stored automation", timeoutMs: 20000 });

  await click(".automation-card-name", "Nightly tidy");
  const addButton = () => page(`return [...${view}.querySelectorAll('button.automation-add')].find((b) => b.textContent.includes('Add Trigger')) ?? null`);
  await waitFor(addButton, { what: "Add Trigger" });
  const rows = () => page(`return ${view}.querySelectorAll('.automation-trigger-row').length`);
  const start = await rows();
  for (let n = start; n < 20; n++) {
    await page(`[...${view}.querySelectorAll('button.automation-add')].find((b) => b.textContent.includes('Add Trigger')).click()`);
    await waitFor(() => page(`return !!${view}.querySelector('[role=menu][aria-label="Choose automation trigger"]')`), { what: "the trigger menu" });
    await page(`[...${view}.querySelectorAll('[role=menu][aria-label="Choose automation trigger"] [role=menuitem]')].find((b) => b.textContent.includes('Scheduled')).click()`);
    await waitFor(() => page(`return !!${view}.querySelector('[role=menu][aria-label="Scheduled events"] [role=menuitem]')`), { what: "the schedule events" });
    await page(`${view}.querySelector('[role=menu][aria-label="Scheduled events"] [role=menuitem]').click()`);
    await waitFor(async () => (await rows()) === n + 1, { what: `trigger ${n + 1}` });
  }
  assert.equal(await page(`return [...${view}.querySelectorAll('button.automation-add')].find((b) => b.textContent.includes('Add Trigger')).disabled`), true, "Add Trigger is disabled at 20");
  await page(`${view}.querySelector('.automation-trigger-row:last-of-type [aria-label="Remove trigger"]')?.click() ?? [...${view}.querySelectorAll('[aria-label="Remove trigger"]')].at(-1).click()`);
  await waitFor(async () => (await rows()) === 19, { what: "one trigger removed" });
  assert.equal(await page(`return [...${view}.querySelectorAll('button.automation-add')].find((b) => b.textContent.includes('Add Trigger')).disabled`), false, "one below 20 it is enabled again");
  await shot("automations-twenty-triggers");
  await page(`${view}.querySelector('button[aria-label="Back"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface="automations"]')`), { what: "the view closed" });
});


test("the model picker moves the automation to another agent's model, its effort is picked, and Save stores both", async () => {
  await openView();
  await openCard("Nightly tidy");
  const trigger = `[data-surface="automations"] [data-model-picker-trigger]`;
  await session.click(trigger);
  await waitFor(() => present("[data-model-row]"), { what: "the picker's menu" });
  await session.click("[data-model-row]");
  await waitFor(() => present('[data-picker-tab="claude"]'), { what: "the model list" });
  await session.click('[data-picker-tab="claude"]');
  const option = '[data-model-option^="claude:"]:not([aria-disabled])';
  const model = await waitFor(() => page(`return document.querySelector(arguments[0])?.getAttribute('data-model-option') ?? false`, [option]), { what: "Claude Code's models", timeoutMs: 20000 });
  await session.click(`[data-model-option="${model}"]`);
  await waitFor(() => page(`return !document.querySelector('[data-picker-tab]')`), { what: "the list closed" });
  // The chosen model's settings are in the same menu: its effort, set to High.
  await session.click(trigger);
  await waitFor(() => present('[data-model-setting="effort"]'), { what: "the effort setting" });
  await shot("automations-model-menu");
  await session.click('[data-model-setting="effort"]');
  await waitFor(() => present('[data-setting-option="high"]'), { what: "the efforts" });
  await shot("automations-model-effort");
  await session.click('[data-setting-option="high"]');
  await waitFor(() => page(`return !document.querySelector('[data-setting-option]')`), { what: "the efforts closed" });
  await waitFor(async () => /High/.test(await page(`return document.querySelector(arguments[0]).textContent`, [trigger])), { what: "High on the picker" });
  const saved = await save("Nightly tidy");
  assert.deepEqual([saved.harness, saved.model, saved.modelSettings.effort], ["claude", model, "high"]);
});

test('a skill is offered after "/", taken with the keys and painted in the skill colour', async () => {
  const field = `[data-surface="automations"] textarea[aria-label="Instructions"]`;
  await session.click(field);
  await page(`document.querySelector(arguments[0]).select()`, [field]);
  await session.typeKeys("Write them with /rel");
  const picker = "[data-command-picker]";
  const rows = () => page(`return [...document.querySelectorAll('${picker} [role=option]')].map((r) => ({ name: r.querySelector('[data-command]')?.dataset.command, active: r.hasAttribute('data-active'), detail: r.querySelector('.composer-picker-detail')?.textContent }))`);
  const listed = await waitFor(async () => {
    const l = await rows();
    return l.some((r) => r.detail === "Write the release notes of the last changes") && l;
  }, { what: "the project's skill offered", timeoutMs: 20000 });
  const box = await page(`const r = document.querySelector('${picker}').closest('.popover-surface').getBoundingClientRect(); return { w: Math.round(r.width), h: Math.round(r.height) }`);
  assert.ok(box.w === 300 && box.h <= 194, JSON.stringify(box));
  await shot("automations-slash-skills");
  const active = async () => (await rows()).findIndex((r) => r.active);
  assert.equal(await active(), 0);
  // ArrowUp from the first entry wraps to the last; ArrowDown comes back round.
  await session.typeKeys("\uE013");
  await waitFor(async () => (await active()) === listed.length - 1, { what: "the last entry active" });
  await session.typeKeys("\uE015");
  await waitFor(async () => (await active()) === 0, { what: "the first entry again" });
  const target = listed.findIndex((r) => r.detail === "Write the release notes of the last changes");
  for (let i = 0; i < target; i++) await session.typeKeys("\uE015");
  await waitFor(async () => (await active()) === target, { what: "the skill active" });
  await session.typeKeys("\uE004");
  await waitFor(async () => (await page(`return document.querySelector(arguments[0]).value`, [field])) === "Write them with /release-notes ", { what: "the skill put in" });
  await waitFor(() => page(`return !document.querySelector('${picker}')`), { what: "the suggestions closed" });
  assert.deepEqual(await page(`const el = document.querySelector(arguments[0]); return [el.selectionStart, el.selectionEnd]`, [field]), [31, 31]);
  // The layer under the text paints the invocation in the skill colour.
  const painted = await waitFor(() =>
    page(`const t = document.querySelector('[data-surface="automations"] .automation-instructions-layer .automation-skill-token');
      if (!t) return false;
      const probe = document.createElement('span'); probe.style.color = 'var(--color-skill)'; document.body.append(probe);
      const skill = getComputedStyle(probe).color; probe.remove();
      return { text: t.textContent, color: getComputedStyle(t).color, skill };`),
  { what: "the painted skill" });
  assert.equal(painted.text, "/release-notes");
  assert.equal(painted.color, painted.skill);
  await shot("automations-skill-painted");
  const saved = await save("Nightly tidy");
  assert.equal(saved.prompt, "Write them with /release-notes ");
  // The field is at least 7 rem tall and grows with its text, the painted layer with it.
  const heights = () => page(`const f = document.querySelector(arguments[0]); return [f, f.previousElementSibling].map((e) => Math.round(e.getBoundingClientRect().height))`, [field]);
  const rem = await page(`return parseFloat(getComputedStyle(document.documentElement).fontSize)`);
  const [short] = await heights();
  assert.ok(short >= 7 * rem - 1, `${short} px`);
  await type("Instructions", Array.from({ length: 30 }, (_, i) => `Line ${i + 1}`).join("\n"));
  const [tall, layer] = await waitFor(async () => {
    const h = await heights();
    return h[0] > short * 3 && h;
  }, { what: "the field grown" });
  assert.equal(tall, layer);
  await click(".automation-secondary", "Reset");
  await waitFor(async () => (await page(`return document.querySelector(arguments[0]).value`, [field])) === saved.prompt, { what: "the stored text back" });
  await closeView();
});

test("a push trigger's Branch pill lists the repository's branches and stores the chosen one", async () => {
  const push = { id: "e2e-push", kind: "github", event: "push_to_branch", scheduleKind: "daily", minute: 0, time: "09:00", dayOfWeek: 1, cron: "", repos: [], repo: "", branch: "", actor: "anyone" };
  await upsert({ id: "e2e-release-push", name: "Release push", triggerKind: "github", triggerEvent: "push_to_branch", triggers: [push] });
  await openView();
  await openCard("Release push");
  const sentence = () => page(`return [...${view}.querySelector('.automation-trigger-row .automation-sentence').children].map((e) => e.getAttribute('aria-label') ?? e.querySelector('button')?.getAttribute('aria-label') ?? e.textContent)`);
  await waitFor(async () => JSON.stringify(await sentence()) === JSON.stringify(["Push", "on", "Branch: Select a branch", "by", "Actor: Anyone"]), { what: "the push sentence" });
  const pill = `[data-surface="automations"] [data-searchable-select="Branch"]`;
  await session.click(pill);
  const options = () => page(`return [...document.querySelectorAll('[role=listbox][aria-label="Branch"] [role=option]')].map((o) => o.textContent.trim())`);
  await waitFor(async () => JSON.stringify(await options()) === '["main","release/1.0"]', { what: "the repository's branches" });
  await shot("automations-branch-pill");
  await page(`[...document.querySelectorAll('[role=listbox][aria-label="Branch"] [role=option]')].find((o) => o.textContent.trim() === 'release/1.0').click()`);
  await waitFor(async () => (await page(`return document.querySelector(arguments[0]).getAttribute('aria-label')`, [pill])) === "Branch: release/1.0", { what: "the chosen branch on the pill" });
  const saved = await save("Release push");
  assert.equal(saved.triggers[0].branch, "release/1.0");
  await closeView();
});

test("an Antigravity automation lists the project's and the user's agents, and says when they cannot be read", async () => {
  await upsert({ id: "e2e-agy", name: "Agent run", harness: "antigravity-cli", model: "antigravity-cli:default" });
  await openView();
  await openCard("Agent run");
  const agents = `[data-surface="automations"] [data-antigravity-agents]`;
  await waitFor(async () => (await page(`return document.querySelector(arguments[0])?.dataset.antigravityAgents`, [agents])) === "ready", { what: "the agents read" });
  await session.click(agents);
  const listed = () => page(`return [...document.querySelectorAll('[data-antigravity-agent]')].map((e) => e.getAttribute('data-antigravity-agent'))`);
  await waitFor(async () => {
    const l = await listed();
    return l.includes("review") && l.includes("ops");
  }, { what: "both folders' agents" });
  await shot("automations-agy-agents");
  await page(`document.querySelector('[data-antigravity-agent="review"]').click()`);
  await waitFor(async () => (await page(`return document.querySelector(arguments[0])?.dataset.antigravityAgentValue`, [agents])) === "review", { what: "the chosen agent" });

  // The user's agents folder becomes a plain file: the next window focus reads again and fails.
  fs.rmSync(userAgents, { recursive: true, force: true });
  fs.writeFileSync(userAgents, "not a folder\n");
  await page(`window.dispatchEvent(new Event('focus'))`);
  const status = `[data-surface="automations"] [role=status][data-antigravity-agents="unavailable"]`;
  await waitFor(() => present(status), { what: "Agents unavailable" });
  assert.equal(await page(`return document.querySelector(arguments[0]).textContent.trim()`, [status]), "Agents unavailable");
  assert.ok((await page(`return document.querySelector(arguments[0]).getAttribute('title')`, [status]))?.length > 0, "the error is the tooltip");
  await shot("automations-agy-unavailable");
  // The rest of the form still works: the choice and a new name are saved.
  await type("Automation name", "Agent run, renamed");
  const saved = await save("Agent run, renamed");
  assert.equal(saved.modelSettings.antigravityAgent, "review");
  fs.rmSync(userAgents, { force: true });
  agent(userAgents, "ops");
  // Codex as in a fresh home (signed out, so it lists no models of its own): the project's
  // stored Codex model is then the one the editor starts on, whatever earlier files configured.
  if (fs.existsSync(codexConfig)) fs.renameSync(codexConfig, codexConfigAside);
  await closeView();
});

test("Zen's Automations tool splits the list and the open automation; the dragged sash is kept", async () => {
  const mode = () => page("return document.querySelector('[data-workspace-mode]')?.dataset.workspaceMode ?? 'workspace'");
  const settled = () => page("const z = document.querySelector('[data-workspace-mode=zen]'); return !!z && !z.hasAttribute('data-zen-busy')");
  const toggleZen = () => page(`document.activeElement?.blur?.(); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, altKey: true, bubbles: true }))`);
  const slim = `document.querySelector('[data-zen-view] section.automations-slim')`;
  const sash = `[data-zen-view] [role=separator][aria-label="Resize automation"]`;
  await toggleZen();
  await waitFor(async () => (await mode()) === "zen" && (await settled()), { what: "Zen" });
  const openTool = async () => {
    await page(`document.querySelector('[aria-label="Zen tools"] [aria-label="Automations"]').click()`);
    await waitFor(() => page(`return !!${slim}?.querySelector('button[aria-label="Open Nightly tidy"]')`), { what: "Zen's automations", timeoutMs: 20000 });
  };
  await openTool();
  // Nothing open: the list fills the tool.
  assert.equal(await present(sash), false);
  await page(`${slim}.querySelector('button[aria-label="Open Nightly tidy"]').click()`);
  await waitFor(() => present(sash), { what: "the split" });
  const start = await page(`return Number(document.querySelector(arguments[0]).getAttribute('aria-valuenow'))`, [sash]);
  const at = await page(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), box: document.querySelector('[data-zen-view] [data-zen-split="tool"]').getBoundingClientRect().height }`, [sash]);
  const move = (x, y) => ({ type: "pointerMove", duration: 0, origin: "viewport", x, y });
  const dy = -Math.round(at.box * 0.15);
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move(at.x, at.y), { type: "pointerDown", button: 0 }, move(at.x, at.y + Math.round(dy / 2)), move(at.x, at.y + dy), { type: "pointerUp", button: 0 }] }]);
  const kept = await waitFor(async () => {
    const raw = await page(`return localStorage.getItem('orvex.zenSplit.v1:tool')`);
    return raw !== null && Math.abs(Number(raw) * 100 - start) >= 10 && Number(raw);
  }, { what: "the new split stored" });
  assert.equal(await page(`return Number(document.querySelector(arguments[0]).getAttribute('aria-valuenow'))`, [sash]), Math.round(kept * 100));
  await shot("automations-zen-split");
  // Another tool and back: the open automation comes back at the kept split.
  await page(`document.querySelector('[aria-label="Zen tools"] [aria-label="Chat"]').click()`);
  await waitFor(() => page(`return !${slim}`), { what: "the tool left" });
  await openTool();
  await page(`${slim}.querySelector('button[aria-label="Open Nightly tidy"]').click()`);
  await waitFor(() => present(sash), { what: "the split again" });
  assert.equal(await page(`return Number(document.querySelector(arguments[0]).getAttribute('aria-valuenow'))`, [sash]), Math.round(kept * 100));
  await page(`document.querySelector('[aria-label="Zen tools"] [aria-label="Chat"]').click()`);
  await toggleZen();
  await waitFor(async () => (await mode()) === "workspace", { what: "the workspace after Zen" });
});
