// The session sidebar in the real program over sessions seeded into
// orvex.db with sqlite3: the list and its first page, search, a click that
// opens a stored session, renaming with F2, pinning from the row menu (read
// back from orvex.db), and a row dragged onto another making a folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, KEY, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "sidebar-project");
const BLANK = "sidebar-blank-0001";
const COUNT = 40;
const ids = Array.from({ length: COUNT }, (_, i) => `sidebar-s${String(i + 1).padStart(2, "0")}`);
const READY = ["document.querySelectorAll('[data-session-card]').length > 1", "the session sidebar"];
let session;

const rowIds = () => session.execute(`return [...document.querySelectorAll('.session-list [data-session-card]')].map((e) => e.dataset.sessionCard)`);
const rowTitle = (id) => session.execute(`return document.querySelector('[data-session-card="' + arguments[0] + '"] .title-text-new')?.textContent ?? null`, [id]);
const q = (s) => s.replaceAll("'", "''");

// A pointer gesture over the page: moves to each element centre (or offset) in turn.
async function pointer(steps) {
  await session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" })`, [steps[0].to]);
  const actions = [];
  for (const s of steps) {
    if (s.to) actions.push({ type: "pointerMove", duration: s.duration ?? 0, origin: { "element-6066-11e4-a52e-4f735466cecf": await session.find(s.to) }, x: s.x ?? 0, y: s.y ?? 0 });
    if (s.down !== undefined) actions.push({ type: "pointerDown", button: s.down });
    if (s.up !== undefined) actions.push({ type: "pointerUp", button: s.up });
    if (s.pause) actions.push({ type: "pause", duration: s.pause });
  }
  return session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
}

// A session row dragged onto another row, as a person drags it.
const dropRowOnRow = (from, to) =>
  pointer([
    { to: `[data-session-card="${from}"] [data-session-select]`, down: 0 },
    { to: `[data-session-card="${from}"] [data-session-select]`, x: 0, y: 8, duration: 50 },
    { to: `[data-session-card="${to}"] [data-session-select]`, duration: 150 },
    { pause: 50, up: 0 },
  ]);

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  const now = Date.now();
  const rows = ids.map((id, i) => {
    const title = i === 4 ? "Fix the login redirect" : i === 7 ? "Write release notes" : `Session number ${i + 1}`;
    const blocks = JSON.stringify([{ id: `u-${id}`, role: "user", text: `hello ${i}` }, { id: `a-${id}`, role: "assistant", text: "done" }]);
    return `('${id}', '${q(project)}', 'codex', 'gpt-5', '{}', 'auto', '${q(title)}', '${q(blocks)}', ${now - 86_400_000}, ${now - (i + 1) * 60_000}, 1, ${i === 9 ? 1 : 0})`;
  });
  sql(`INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, created_at, updated_at, has_user_message, pinned) VALUES ${rows.join(", ")}`);
  sql(`INSERT INTO session_metadata (session_id, label, notes, updated_at) VALUES ('sidebar-s02', 'Login bug triage', 'Stopped after reproducing the redirect loop on Safari.', ${now})`);
  await storeWorkspace(blankChatWorkspace(BLANK, project));
  session = await openProgram(READY, { scriptMs: 60000 });
});

after(async () => {
  if (!session) return;
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd = '${q(project)}'`);
});

test("the sidebar lists the project's stored sessions, pinned first, one page of loose ones", async () => {
  const shown = await rowIds();
  // The pinned session leads; 32 loose sessions fill the first page.
  assert.equal(shown[0], "sidebar-s10");
  assert.ok(shown.includes(BLANK), "the open blank chat is listed");
  assert.equal(shown.length, 32);
  assert.equal(await rowTitle("sidebar-s05"), "Fix the login redirect");
  const status = await session.execute(`return document.querySelector('[data-session-card="sidebar-s01"] .session-status').textContent`);
  assert.match(status, /^\d+m$/);
  await shot("sidebar-list");
  // The full tab row draws nothing squeezed to nothing (a stray stroke of an icon left no room).
  const squeezed = await session.execute(`return [...document.querySelectorAll('.sidebar-tabs:not(.sidebar-tabs-compact) [data-sidebar-tab]')].flatMap((t) => [...t.children].filter((c) => c.getBoundingClientRect().width < 1).map((c) => t.dataset.sidebarTab + " " + c.tagName))`);
  assert.deepEqual(squeezed, []);
});

test("a session's label replaces its title and its card opens on hover", async () => {
  assert.equal(await rowTitle("sidebar-s02"), "Login bug triage");
  await pointer([{ to: '[data-session-card="sidebar-s02"] [data-session-select]' }]);
  await waitFor(() => session.execute(`return document.querySelector('.session-metadata-notes')?.textContent ?? ""`).then((t) => t.startsWith("Stopped after")), { what: "the metadata card" });
  assert.equal(await session.execute(`return document.querySelector('.session-metadata-title').textContent`), "Session number 2");
  await shot("sidebar-card");
  await pointer([{ to: 'input[aria-label="Search conversations"]' }]);
  await waitFor(() => session.execute(`return !document.querySelector('.session-metadata')`), { what: "the card to close" });
});

test("searching narrows the list by fuzzy words and Escape clears it", async () => {
  await session.click('input[aria-label="Search conversations"]');
  await session.typeKeys("fix lgn");
  await waitFor(async () => JSON.stringify(await rowIds()) === JSON.stringify(["sidebar-s05"]), { what: "one matching session" });
  await session.typeKeys("zzz");
  await waitFor(() => session.execute(`return document.querySelector('.session-empty')?.textContent === "No matching sessions"`), { what: "the no-match note" });
  await session.typeKeys("\uE00C");
  await waitFor(async () => (await rowIds()).length > 30, { what: "the full list again" });
});

test("a click opens the stored session in the workspace", async () => {
  await session.click('[data-session-card="sidebar-s08"] [data-session-select]');
  await waitFor(
    () => session.execute(`return window.__orvexWorkspace.state().sessions.some((s) => s.id === "sidebar-s08")`),
    { what: "the session to open" },
  );
  await waitFor(() => session.execute(`return document.querySelector('[data-session-card="sidebar-s08"]')?.dataset.look === "active"`), { what: "the row to show as active" });
});

test("F2 renames a session and the new title reaches orvex.db", async () => {
  await session.execute(`document.querySelector('[data-session-card="sidebar-s03"] [data-session-select]').focus()`);
  await session.typeKeys("\uE032");
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute("aria-label") === "Session title"`), { what: "the rename field" });
  await session.pressKeys([KEY.control], "a");
  await session.typeKeys("Renamed in the sidebar\uE007");
  await waitFor(async () => (await rowTitle("sidebar-s03")) === "Renamed in the sidebar", { what: "the new title on the row" });
  await waitFor(() => sql(`SELECT title FROM sessions WHERE id = 'sidebar-s03'`) === "Renamed in the sidebar", { what: "the stored title" });
});

test("dragging a loose session onto another makes a folder holding both, its name field open", async () => {
  await dropRowOnRow("sidebar-s12", "sidebar-s14");
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute("aria-label") === "Folder name"`), { what: "the folder name field" });
  await session.typeKeys("Release work\uE007");
  await waitFor(
    () =>
      session.execute(`const f = document.querySelector('[data-folder-block]');
        return !!f && f.querySelector('.session-group-name')?.textContent === "Release work" &&
          [...f.querySelectorAll('[data-session-card]')].map((e) => e.dataset.sessionCard).join() === "sidebar-s12,sidebar-s14"`),
    { what: "the folder with both sessions" },
  );
  const stored = await session.execute(`return JSON.parse(localStorage.getItem("orvex.sessionFolders"))`);
  assert.deepEqual(Object.values(stored)[0].map((f) => [f.name, f.sessionIds]), [["Release work", ["sidebar-s12", "sidebar-s14"]]]);
  await shot("sidebar-folder");
});

test("a folder's header dragged above another folder reorders the folders", async () => {
  await dropRowOnRow("sidebar-s16", "sidebar-s18");
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute("aria-label") === "Folder name"`), { what: "the second folder's name field" });
  await session.typeKeys("Second\uE007");
  const names = () => session.execute(`return [...document.querySelectorAll('[data-folder-block] .session-group-name')].map((e) => e.textContent)`);
  await waitFor(async () => (await names()).length === 2, { what: "two folders" });
  const [first, second] = await names();
  await pointer([
    { to: '[data-folder-block] + [data-folder-block] [data-folder-header]', down: 0 },
    { to: '[data-folder-block] + [data-folder-block] [data-folder-header]', x: 0, y: -8, duration: 50 },
    { to: '[data-folder-block] [data-folder-header]', y: -10, duration: 200 },
    { pause: 80, up: 0 },
  ]);
  await waitFor(async () => (await names()).join() === [second, first].join(), { what: "the folders reordered" });
  const stored = await session.execute(`return JSON.parse(localStorage.getItem("orvex.sessionFolders"))`);
  assert.deepEqual(Object.values(stored)[0].map((f) => f.name), [second, first]);
  assert.deepEqual([first, second].sort(), ["Release work", "Second"]);
  // The drag is no click: both folders stay open.
  assert.equal(await session.execute(`return [...document.querySelectorAll('[data-folder-header]')].every((h) => h.getAttribute("aria-expanded") === "true")`), true);
});

test("a new session's row enters with a motion", async () => {
  const moved = await session.executeAsync(`const done = arguments[0];
    const list = document.querySelector(".session-list");
    const before = new Set([...list.querySelectorAll("[data-session-card]")].map((e) => e.dataset.sessionCard));
    const observer = new MutationObserver(() => {
      const row = [...list.querySelectorAll("[data-session-card]")].find((e) => !before.has(e.dataset.sessionCard));
      if (!row) return;
      observer.disconnect();
      done(row.getAnimations().map((a) => a.effect.getKeyframes().map((k) => k.opacity ?? k.transform).join(">")));
    });
    observer.observe(list, { childList: true, subtree: true });
    window.__orvexWorkspace.root.sessions.newSessionForProject(arguments[1] ?? window.__orvexWorkspace.state().projectCwd, { newTab: true });`);
  assert.ok(moved.includes("0>1"), `the row fades in: ${JSON.stringify(moved)}`);
});

test("Pin from the row menu pins the session in orvex.db and moves it to the Pinned group", async () => {
  await pointer([{ to: '[data-session-card="sidebar-s20"] [data-session-select]', down: 2, up: 2 }]);
  await waitFor(() => session.execute(`return !!document.querySelector('[role="menu"][aria-label="Session actions"]')`), { what: "the session menu" });
  await shot("sidebar-menu");
  await session.execute(`[...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === "Pin").click()`);
  await waitFor(() => sql(`SELECT pinned FROM sessions WHERE id = 'sidebar-s20'`) === "1", { what: "the stored pin" });
  await waitFor(
    () => session.execute(`return !!document.querySelector('[data-session-group="pinned"] [data-session-card="sidebar-s20"]')`),
    { what: "the row in the Pinned group" },
  );
});

test("with the sidebar closed the compact tabs open the drawer, a second click closes it", async () => {
  await session.execute(`localStorage.setItem("orvex.sessionSidebarOpen", "0")`);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  session = await openProgram(["!!document.querySelector('[data-compact-project-rail] [data-sidebar-tab=\"sessions\"]')", "the compact tabs"], { scriptMs: 60000 });
  assert.equal(await session.execute(`return !!document.querySelector('.sidebar-panel')`), false);
  await session.click('[data-compact-project-rail] [data-sidebar-tab="sessions"]');
  await waitFor(() => session.execute(`return document.querySelector('[data-sidebar-drawer]')?.dataset.sidebarDrawer === "open" && document.querySelectorAll('[data-sidebar-drawer] [data-session-card]').length > 1 && document.querySelector('[data-sidebar-drawer]').getBoundingClientRect().width >= 259`), { what: "the opened drawer with the sessions" });
  await shot("sidebar-drawer");
  await session.click('[data-compact-project-rail] [data-sidebar-tab="sessions"]');
  await waitFor(() => session.execute(`return !document.querySelector('[data-sidebar-drawer]')`), { what: "the drawer to close" });
  await session.execute(`localStorage.removeItem("orvex.sessionSidebarOpen")`);
});

test("without a rail the sidebar heads its tabs with the project bar, and the frame names its surface", async () => {
  await session.execute(`localStorage.setItem("orvex.projectRailOpen", "0"); localStorage.setItem("orvex.collapsedProjectRailMode", "hidden"); localStorage.removeItem("orvex.sessionSidebarOpen")`);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  session = await openProgram(["!!document.querySelector('[data-sidebar-project-bar] [data-project-switcher]')", "the project bar"], { scriptMs: 60000 });
  const bar = await session.execute(`return [...document.querySelectorAll('[data-sidebar-project-bar] button')].map((b) => b.getAttribute('aria-label'))`);
  assert.equal(bar[0], "Switch project, current project sidebar-project");
  assert.match(bar[1], /^New tab \(Ctrl\+T\)$/);
  assert.match(bar[2], /^Search \(Ctrl\+K\)$/);
  assert.equal(bar[3], "Inbox");
  assert.ok(bar.includes("Automations") && bar.some((l) => l.startsWith("Session Manager")), JSON.stringify(bar));
  assert.equal(await session.execute(`return !!document.querySelector('[data-compact-project-rail], [data-project-rail]')`), false);
  assert.equal(await session.execute(`return document.querySelector('.sidebar-panel').dataset.debugSurface`), "Sessions");
  await session.click('.sidebar-panel [role=tablist][aria-label=Workspace] [data-sidebar-tab="files"]');
  await waitFor(() => session.execute(`return document.querySelector('.sidebar-panel').dataset.debugSurface === "Explorer"`), { what: "the Explorer surface" });
  await session.click('.sidebar-panel [role=tablist][aria-label=Workspace] [data-sidebar-tab="sessions"]');
  await shot("sidebar-project-bar", 300);
});

test("in a scratch chat's folder the sidebar lists the chats outside any project, with their actions and New chat", async () => {
  const folder = path.join(E2E_WORK, ".orvex", "scratch", "sidebar-chat-1");
  fs.mkdirSync(folder, { recursive: true });
  const now = Date.now();
  const blocks = JSON.stringify([{ id: "u-chat", role: "user", text: "a loose question" }, { id: "a-chat", role: "assistant", text: "an answer" }]);
  sql(`INSERT OR REPLACE INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, created_at, updated_at, has_user_message, pinned) VALUES ('sidebar-chat-1', '${q(folder)}', 'claude', 'claude:sonnet-4.6', '{}', 'auto', 'A loose question', '${q(blocks)}', ${now - 60_000}, ${now - 30_000}, 1, 0)`);
  await session.execute("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [folder]);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-chats-list-panel] [data-session-card="sidebar-chat-1"]')`), { what: "the chat in the chats list", timeoutMs: 30000 });
  assert.equal(await session.execute(`return document.querySelector('.sidebar-panel').dataset.debugSurface`), "Chats");
  assert.equal(await session.execute(`return document.querySelector('.chats-list-title').textContent`), "Chats");
  assert.equal(await session.execute(`return !!document.querySelector('.sidebar-panel [role=tablist][aria-label=Workspace]')`), false);
  // The scratch folder never joins the recent projects.
  assert.ok(!(await session.execute("return localStorage.getItem('orvex.recentProjects') ?? ''")).includes(".orvex/scratch"));
  await shot("sidebar-chats", 300);
  await session.execute(`document.querySelector('[data-session-card="sidebar-chat-1"] [data-session-select]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 120, clientY: 200 }))`);
  await waitFor(() => session.execute(`return !!document.querySelector('[role=menu][aria-label="Chat actions"]')`), { what: "the Chat actions menu" });
  const items = await session.execute(`return [...document.querySelectorAll('[role=menu][aria-label="Chat actions"] [role^=menuitem]')].map((b) => b.querySelector('.menu-item-label')?.textContent ?? b.textContent)`);
  for (const label of ["Pin", "Rename", "New folder", "Delete"]) assert.ok(items.some((t) => t.startsWith(label)), `${label} in ${JSON.stringify(items)}`);
  await shot("sidebar-chat-actions");
  await session.execute(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(() => session.execute(`return !document.querySelector('[role=menu][aria-label="Chat actions"]')`), { what: "the menu closed" });
  const before = (await session.execute("return window.__orvexWorkspace.state().sessions.map((s) => s.id)"));
  await session.click('.chats-list-new');
  await waitFor(async () => (await session.execute("return window.__orvexWorkspace.state().sessions")).some((s) => !before.includes(s.id) && s.cwd.includes("/.orvex/scratch/")), { what: "a new scratch chat", timeoutMs: 30000 });
  await session.execute("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [project]);
  await waitFor(() => session.execute(`return !document.querySelector('[data-chats-list-panel]')`), { what: "the project's tabs again" });
  sql(`DELETE FROM sessions WHERE id = 'sidebar-chat-1'`);
});
