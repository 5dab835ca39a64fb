// Projects in the real program: folders opened through the native chooser
// of the rail's "Open project" menu appear in the rail, a click on a rail
// row switches the window to that project, the title bar's terminal button
// opens the project's dock with a real shell and closing its last terminal
// removes the dock; renaming and pinning a session reach orvex.db (sqlite3).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { answerFileChooser, KEY, openProgram, shot, sql, waitFor, E2E_WORK } from "./webdriver.mjs";

const alpha = path.join(E2E_WORK, "projects-e2e", "alpha");
const beta = path.join(E2E_WORK, "projects-e2e", "beta");
let session;

const page = (script, args = []) => session.execute(script, args);
const state = () => page("return window.__orvexWorkspace.state()");
const railRows = () => page(`return [...document.querySelectorAll("[data-project-rail] [data-project-row]")].map((e) => ({ path: e.dataset.projectRow, selected: e.dataset.selected === "true" }))`);

async function openThroughRail(folder) {
  await session.click('[data-project-rail] button[aria-label="Open project"]');
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Open project"]')`), { what: "the open-project menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Open project"] [role=menuitem]')].find((b) => b.textContent === "Open folder…").click()`);
  await answerFileChooser("Open projects", folder);
  await waitFor(async () => (await state()).projectCwd === folder, { what: `the window in ${folder}` });
}

before(async () => {
  fs.mkdirSync(alpha, { recursive: true });
  fs.mkdirSync(beta, { recursive: true });
  session = await openProgram(["!!document.querySelector('[data-project-rail]') && typeof window.__orvexWorkspace === 'object'", "the rail"]);
  await waitFor(() => page("return !!window.__orvexWorkspace.root"), { what: "the root actions" });
});

after(async () => {
  await session?.close();
});

test("folders chosen in the native chooser open as projects and the rail switches between them", async () => {
  await openThroughRail(alpha);
  await openThroughRail(beta);
  let rows = await railRows();
  assert.deepEqual(rows.map((r) => r.path).filter((p) => p === alpha || p === beta).sort(), [alpha, beta]);
  assert.equal(rows.find((r) => r.path === beta).selected, true);
  const recent = JSON.parse(await page("return localStorage.getItem('orvex.recentProjects')"));
  assert.deepEqual(recent.slice(0, 2).map((e) => e.path), [beta, alpha]);
  await shot("projects-rail-beta");

  await session.click(`[data-project-rail] [data-project-row="${alpha}"] .project-row-label`);
  await waitFor(async () => (await state()).projectCwd === alpha, { what: "the switch to alpha" });
  const s = await state();
  assert.equal(s.sessions.find((x) => x.id === s.focusedId).cwd, alpha);
  rows = await railRows();
  assert.equal(rows.find((r) => r.path === alpha).selected, true);
  const title = await page("return document.title");
  assert.match(title, /alpha/);
  await shot("projects-rail-alpha");
});

test("the title bar's terminal button opens the project's dock; closing its last terminal removes it", async () => {
  await session.click('[data-title-bar] button[aria-label^="Toggle terminal"]');
  await waitFor(async () => (await state()).docks.some((d) => d.projectPath === alpha && d.open && d.terminals === 1), { what: "the dock of alpha" });
  await waitFor(() => page("return !!document.querySelector('.workspace-dock .xterm-screen')"), { what: "the terminal in the dock" });
  // The emulator fills the dock and the shell answers what is typed into it.
  assert.ok((await page("return document.querySelector('.workspace-dock .xterm').getBoundingClientRect().height")) > 100);
  await session.click(".workspace-dock .xterm-screen");
  await session.typeKeys("echo dock-$((40 + 2))" + KEY.enter);
  await waitFor(() => page("return document.querySelector('.workspace-dock .xterm-rows').innerText.includes('dock-42')"), { what: "the shell's answer", timeoutMs: 20000 });
  await shot("projects-dock");
  await session.click('[data-title-bar] button[aria-label^="Toggle terminal"]');
  await waitFor(async () => (await state()).docks.some((d) => d.projectPath === alpha && !d.open), { what: "the dock hidden" });
  await session.click('[data-title-bar] button[aria-label^="Toggle terminal"]');
  await waitFor(() => page("return !!document.querySelector('.workspace-dock')"), { what: "the dock shown again" });
  // The tab's own close button, as a person closes the last terminal.
  await session.click('.workspace-dock [role=tablist][aria-label="Terminals"] button[aria-label^="Close "]');
  await waitFor(async () => (await state()).docks.length === 0, { what: "the dock removed" });
  assert.equal(await page("return !!document.querySelector('.workspace-dock')"), false);
  // The stored layout drops the dock too, so the next start opens none.
  await waitFor(() => {
    const text = sql("SELECT snapshot_json FROM workspace_snapshot WHERE id = 1");
    return text !== "" && JSON.parse(text).projectTerminals.length === 0;
  }, { what: "the stored layout without the dock" });
});

test("renaming and pinning a session reach the store", async () => {
  const { focusedId } = await state();
  await page("window.__orvexWorkspace.startChat(arguments[0], 'hello from the rail test')", [focusedId]);
  await page("return window.__orvexWorkspace.root.sessions.renameSession(arguments[0], '  Rail test  ')", [focusedId]);
  await waitFor(() => sql(`SELECT title FROM sessions WHERE id = '${focusedId}'`) === "Rail test", { what: "the stored title" });
  await page("return window.__orvexWorkspace.root.sessions.pinSession(arguments[0], true)", [focusedId]);
  await waitFor(() => sql(`SELECT pinned FROM sessions WHERE id = '${focusedId}'`) === "1", { what: "the stored pin" });
});

test("the project menu renames a project and groups it; the compact rail's picker switches projects", async () => {
  const row = `[data-project-rail] [data-project-row="${alpha}"]`;
  await page(`document.querySelector('${row} button[aria-label="Project options"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Tab group actions"]')`), { what: "the project menu" });
  // The name typed as a person would; Enter keeps it and closes the menu, which opens again for its colour and group.
  await page(`const input = document.querySelector('[aria-label="Tab group actions"] input[aria-label="Group name"]'); input.focus(); input.select();`);
  await session.typeKeys("Alpha app" + KEY.enter);
  await waitFor(() => page(`return document.querySelector('${row} .project-row-label')?.textContent === "Alpha app"`), { what: "the new label" });
  await waitFor(async () => !(await page(`return !!document.querySelector('[role=menu][aria-label="Tab group actions"]')`)), { what: "the menu closed" });
  await page(`document.querySelector('${row} button[aria-label="Project options"]').click()`);
  await waitFor(() => page(`return document.querySelector('[aria-label="Tab group actions"] input[aria-label="Group name"]')?.value === "Alpha app"`), { what: "the menu again with the new name" });
  await page(`document.querySelector('[aria-label="Tab group actions"] [aria-label="Color 5"]').click()`);
  await shot("projects-menu");
  await page(`[...document.querySelectorAll('[aria-label="Tab group actions"] [role=menuitem]')].find((b) => b.textContent === "Move to group").click()`);
  await page(`[...document.querySelectorAll('[aria-label="Tab group actions"] [role=menuitem]')].find((b) => b.textContent === "New group…").click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Project group actions"]')`), { what: "the group menu" });
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(() => page(`return document.querySelector('${row} .project-row-label')?.textContent === "Alpha app"`), { what: "the label kept" });
  await waitFor(() => page(`return !!document.querySelector('[data-project-group] [data-project-row="${alpha}"]')`), { what: "alpha inside its group" });
  const group = JSON.parse(await page("return localStorage.getItem('orvex.projectGroups')"));
  assert.equal(group[0].name, "New group");
  await shot("projects-group");

  await session.click('[data-project-rail] button[aria-label="Toggle Projects"]');
  await waitFor(() => page("return !!document.querySelector('[data-project-shortcuts]') && !document.querySelector('[data-project-rail]')"), { what: "the compact rail" });
  await session.click('[data-project-shortcuts] button[aria-label^="Switch project"]');
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Project picker"] [data-project-path]')`), { what: "the picker" });
  await shot("projects-picker");
  await page(`document.querySelector('[role=dialog][aria-label="Project picker"] [data-project-path="${beta}"]').click()`);
  await waitFor(async () => (await state()).projectCwd === beta, { what: "the switch to beta" });
  await session.click('[data-project-shortcuts] button[aria-label="Expand projects"]');
  await waitFor(() => page("return !!document.querySelector('[data-project-rail]')"), { what: "the full rail again" });
});

test("with the rail closed and no project folder the title bar's folder picker shows No project and switches to a recent project", async () => {
  await session.click('[data-project-rail] button[aria-label="Toggle Projects"]');
  await waitFor(() => page("return !document.querySelector('[data-project-rail]')"), { what: "the rail closed" });
  await page("window.__orvexWorkspace.root.store.set({ projectCwd: '~' })");
  const picker = '[data-title-bar] [data-project-folder-picker]';
  await waitFor(() => page(`return document.querySelector('${picker}')?.textContent === 'No project'`), { what: "the title bar's folder picker" });
  assert.equal(await page(`return document.querySelector('${picker}').getAttribute('aria-label')`), "Project ~");
  assert.ok((await page(`return document.querySelector('${picker}').getBoundingClientRect().width`)) <= 256);
  await session.click(picker);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Project picker"] [data-project-path="${beta}"]')`), { what: "the folder picker's menu" });
  const headings = await page(`return [...document.querySelectorAll('[role=menu][aria-label="Project picker"] .menu-heading')].map((h) => h.textContent)`);
  assert.deepEqual(headings, ["Recent projects"]);
  await shot("projects-title-folder-picker", 300);
  await page(`document.querySelector('[role=menu][aria-label="Project picker"] [data-project-path="${beta}"]').click()`);
  await waitFor(async () => (await state()).projectCwd === beta, { what: "the switch to beta" });
  await waitFor(() => page(`return !document.querySelector('${picker}')`), { what: "the picker gone with a project" });
  await session.click('[data-project-shortcuts] button[aria-label="Expand projects"]');
  await waitFor(() => page("return !!document.querySelector('[data-project-rail]')"), { what: "the full rail again" });
});
