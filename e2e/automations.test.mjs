// The Automations view in the real program, as a person finds it: from the
// new-tab menu on an empty store (the template picker), a template opened in
// the editor, a blank automation created in a project and listed, and Back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { E2E_WORK, invokeIn, openProgram, shot as screenshot, waitFor } from "./webdriver.mjs";
import { pngImage } from "./png.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const project = path.join(E2E_WORK, "automations-project");
const logo = path.join(E2E_WORK, "automations-logo.png");
const home = process.env.ORVEX_E2E_HOME ?? path.join(E2E_WORK, "home");
const view = `document.querySelector('[data-surface="automations"] section[aria-label="Automations"]')`;
const texts = (selector) => page(`return [...(${view}?.querySelectorAll(arguments[0]) ?? [])].map((e) => e.textContent.trim())`, [selector]);
const click = (selector, text) => page(`const b = [...${view}.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1])); if (!b) throw new Error('no ' + arguments[1]); b.click()`, [selector, text]);
// React reads a field's value through its own setter: type the way a person's input would arrive.
const type = (label, value) =>
  page(
    `const el = ${view}.querySelector('[aria-label="' + arguments[0] + '"]'); const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype; Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]); el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    [label, value],
  );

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
  session = await openProgram();
  await session.windowRect({ width: 1280, height: 820 });
  // Other tests of the run share the store: this one starts from an empty list.
  const listed = await invokeIn(session, "automations_list", {});
  for (const a of listed.value ?? []) await invokeIn(session, "automations_delete", { id: a.id });
  await session.execute(`window.dispatchEvent(new Event("orvex:automations-local-changed"))`);
});

after(async () => {
  await session?.close();
});

test("a person opens Automations from the new-tab menu, looks at a template and creates an automation", async () => {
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
  const create = () => page(`return ${view}.querySelector('button[type=submit]').disabled`);
  await type("Automation name", "Nightly tidy");
  await type("Instructions", "Tidy the README.");
  // The window's project is the automation's, named by the shell's project switcher.
  await waitFor(() => page(`return /^Move automation to project/.test(${view}.querySelector('[data-project-switcher]')?.getAttribute('aria-label') ?? '')`), { what: "the project switcher" });
  await waitFor(async () => (await create()) === false, { what: "Create enabled" });
  await page(`${view}.querySelector('button[type=submit]').click()`);
  await waitFor(async () => (await texts(".automation-card-name")).includes("Nightly tidy"), { what: "the new card", timeoutMs: 10000 });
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

