// The Session Manager in the real program: the board the store keeps shows
// in its four lanes after a restart, with the run that was working when the
// program stopped marked interrupted; the columns wrap by the view's width;
// "Clear" hides the Done cards in the store; a search that matches nothing
// says so; a card whose conversation is gone leaves the board when opened;
// an opened card's side pane shows its workspace tab, the same mounted panes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, shot as screenshot, waitFor } from "./webdriver.mjs";

const TODO_PROJECT = path.join(E2E_WORK, "todo-project");

let session;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const PAGE = ["document.readyState === 'complete' && !document.getElementById('boot-splash') && typeof window.__orvexBoard === 'object'", "the page"];

const card = (sessionId, over) => ({
  sessionId,
  runId: `run-${sessionId}`,
  title: sessionId,
  cwd: "/work/app",
  harness: "claude",
  model: "claude-opus-4",
  status: "todo",
  queuedCount: 0,
  // Recent: the store prunes old cards of conversations it does not hold.
  updatedAt: Date.now() - 2_000,
  ...over,
});

const CARDS = [
  card("board-draft", { title: "Write the release notes", runId: "draft:d1", reason: "Draft ready to send" }),
  card("board-live", { title: "Fix the login flow", status: "in_progress", branch: "login-fix" }),
  card("board-asks", { title: "Move the cache", status: "needs_attention", reason: "Waiting for your permission", cwd: "/work/site" }),
  card("board-done", { title: "Tidy the README", status: "done" }),
  card("board-stopped", { title: "Try the new parser", status: "stopped", reason: "Stopped by you" }),
];

const stored = async () => {
  const r = await invokeIn(session, "session_board_list");
  assert.equal(r.ok, true, JSON.stringify(r));
  return new Map(r.value.map((c) => [c.sessionId, c]));
};
// Conversations of other tests may have cards of their own: these look only at this test's.
const MINE = '[data-board-card^="board-"]';
const lanes = () =>
  page(`return Object.fromEntries([...document.querySelectorAll('[data-board-column]')].map((col) => [col.dataset.boardColumn, [...col.querySelectorAll('${MINE}')].map((c) => c.dataset.boardCard)]))`);

before(async () => {
  // The board as a previous run of the program left it: one run still working.
  const first = await openProgram(PAGE);
  session = first;
  for (const c of CARDS) {
    const r = await invokeIn(session, "session_board_upsert", { card: c });
    assert.equal(r.ok, true, JSON.stringify(r));
  }
  await first.close();
  session = await openProgram(PAGE);
  await session.windowRect({ width: 1280, height: 820 });
  // The main window's first load marks the run interrupted; this window, a
  // second one, leaves live runs alone and sees the change once it reloads.
  await waitFor(async () => (await stored()).get("board-live")?.status === "blocked", { what: "the working run marked interrupted by the main window" });
  await session.executeAsync("const done = arguments[0]; window.__orvexBoard.reload().then(() => done(true), () => done(false))");
});

after(async () => {
  await session?.close();
});

test("the View menu opens the board with each card in its lane, the working run marked interrupted", async () => {
  // The views list counts the board: at least this test's two that need attention and two done.
  const counted = await waitFor(async () => {
    const label = await page(`return document.querySelector('[data-views-list] [data-view-entry="kanban"]')?.getAttribute('aria-label') ?? ''`);
    const n = (what) => Number(new RegExp(`(\\d+) ${what}`).exec(label)?.[1] ?? 0);
    return n("need attention") >= 2 && n("done") >= 2 ? label : null;
  }, { what: "the Session Manager row's counts" });
  assert.match(counted, /^Session Manager, /);
  assert.equal(await page(`return !!document.querySelector('[data-views-list] [data-view-entry="inbox"]')`), true);
  await page("document.querySelector('[data-menu-title=view]').click()");
  await waitFor(() => page(`return [...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].some((e) => e.textContent.includes('Session Manager'))`), { what: "the View menu" });
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes('Session Manager')).click()`);
  await waitFor(() => page(`return document.querySelectorAll('${MINE}').length === 5`), { what: "the board's cards", timeoutMs: 20000 });
  const shown = await lanes();
  assert.deepEqual(shown.draft, ["board-draft"]);
  assert.deepEqual(shown.in_progress, []);
  assert.deepEqual([...shown.needs_attention].sort(), ["board-asks", "board-live"]);
  assert.deepEqual([...shown.done].sort(), ["board-done", "board-stopped"]);
  const tag = (id) => page(`return document.querySelector('[data-board-card="${id}"] [data-board-tag]')?.dataset.boardTag ?? null`);
  assert.equal(await tag("board-live"), "Interrupted");
  assert.equal(await tag("board-asks"), "Permission");
  assert.equal(await tag("board-stopped"), "Stopped");
  const live = (await stored()).get("board-live");
  assert.deepEqual([live.status, live.reason], ["blocked", "Previous run was interrupted; review the session"]);
  assert.equal(await page("return window.__ORVEX__.windowLabel"), "window-1");
  // The Done card names project and model; the others their time.
  const doneLine = await page(`return document.querySelector('[data-board-card="board-done"] .board-card-muted').textContent`);
  assert.match(doneLine, /^app · /);
  assert.equal(await page(`return document.querySelector('[data-board-card="board-done"] .board-card-time').textContent`), "now");
  assert.match(await page(`return document.querySelector('.session-board-count').getAttribute('aria-label')`), /^\d+ sessions$/);
  await shot("session-manager-board");
});

test("the columns wrap into rows by the view's width", async () => {
  const layout = () =>
    page(`const el = document.querySelector('.board-columns'); return { width: el.clientWidth, wrapped: el.dataset.boardWrapped ?? null }`);
  const expected = (width) => (4 * 256 + 3 * 12 + 24 <= width ? null : 2 * 256 + 12 + 24 <= width ? "2" : "1");
  for (const width of [1400, 1000, 700]) {
    await session.windowRect({ width, height: 820 });
    await waitFor(async () => {
      const l = await layout();
      return l.wrapped === expected(l.width);
    }, { what: `the layout at a window ${width} wide` });
  }
  await session.windowRect({ width: 1000, height: 820 });
  await waitFor(async () => (await layout()).wrapped !== null, { what: "wrapped columns" });
  await shot("session-manager-wrapped");
  await session.windowRect({ width: 1280, height: 820 });
});

test("Clear hides the Done cards in the store, and a search that matches nothing says so", async () => {
  await page(`document.querySelector('[aria-label="Clear Done"]').click()`);
  await waitFor(async () => (await lanes()).done?.length === 0, { what: "the Done column cleared" });
  const after = await stored();
  for (const id of ["board-done", "board-stopped"]) assert.equal(after.get(id).hiddenRunId, after.get(id).runId, id);
  assert.equal(after.get("board-draft").hiddenRunId, undefined);
  assert.equal(await page(`return document.querySelector('[aria-label="Clear Done"]').disabled`), true);

  await page(`const input = document.querySelector('[aria-label="Search board"]');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(input, 'no such session'); input.dispatchEvent(new Event('input', { bubbles: true }));`);
  await waitFor(() => page(`return document.querySelector('.session-board-message')?.textContent === 'No sessions match. Add a draft or start a session to see it here.'`), {
    what: "the empty message",
  });
  assert.match(await page(`return document.querySelector('.session-board-count').textContent`), /^0 of \d+$/);
  await shot("session-manager-no-match");
  await page(`[...document.querySelectorAll('.session-board-toolbar button')].find((b) => b.textContent === 'Reset').click()`);
  await waitFor(() => page(`return document.querySelectorAll('${MINE}').length === 3`), { what: "the filter reset" });
});

test("opening a card whose conversation is gone removes it from the board", async () => {
  await page(`document.querySelector('[data-board-card="board-asks"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-board-card="board-asks"]')`), { what: "the card removed" });
  assert.equal((await stored()).has("board-asks"), false);
  assert.equal(await page("return !!document.querySelector('[data-session-board]')"), true);
  await page(`[...document.querySelectorAll('.session-board-back')][0].click()`);
  await waitFor(() => page("return !document.querySelector('[data-session-board]')"), { what: "the board closed" });
});

test("a Todo written through the window's operations shows as a Draft, and Delete draft erases it", async () => {
  fs.mkdirSync(TODO_PROJECT, { recursive: true });
  const launch = { prompt: "Write the changelog for 2.1", cwd: TODO_PROJECT, harness: "claude", model: "claude:claude-sonnet-4-6" };
  const write = (value) =>
    session.executeAsync(`const [launch, done] = arguments; window.__orvexBoard.todos.write("todo-e2e", launch).then((r) => done({ ok: true, r }), (e) => done({ ok: false, e: String(e.message ?? e) }))`, [value]);
  const first = await write(launch);
  assert.equal(first.ok, true, JSON.stringify(first));
  // The same request again saves nothing new; another prompt under the id is refused.
  assert.equal((await write(launch)).ok, true);
  assert.deepEqual(await write({ ...launch, prompt: "Something else" }), { ok: false, e: "Request ID already belongs to a different Todo" });
  await page("document.querySelector('[data-menu-title=view]').click()");
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes('Session Manager')).click()`);
  await waitFor(() => page(`return document.querySelector('[data-board-card="todo-e2e"]')?.dataset.boardLane === 'draft'`), { what: "the Todo in the Draft lane" });
  assert.equal(await page(`return document.querySelector('[data-board-card="todo-e2e"] [data-board-tag]').dataset.boardTag`), "Draft");
  const storedSession = await invokeIn(session, "session_get", { sessionId: "todo-e2e" });
  assert.equal(storedSession.ok && storedSession.value?.blocks?.[0]?.draft, true, JSON.stringify(storedSession));
  await page(`document.querySelector('[data-board-card="todo-e2e"] [aria-label="Delete Todo Write the changelog for 2.1"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-board-card="todo-e2e"]')`), { what: "the Todo gone from the board" });
  await waitFor(async () => {
    const r = await invokeIn(session, "session_get", { sessionId: "todo-e2e" });
    return r.ok && !r.value;
  }, { what: "the Todo's conversation deleted" });
  await shot("session-manager-after-delete");
});

test("an answer's Add Draft to Sessions opens the draft dialog, and Save to Draft puts the Todo in the Draft lane", async () => {
  fs.mkdirSync(TODO_PROJECT, { recursive: true });
  // What the chat's "Add Draft to Sessions" hands over: the answer's text in the chat's folder and agent.
  await page(
    `window.dispatchEvent(new CustomEvent('orvex.sessionManager.compose', { detail: { prompt: 'Port the parser to the new API', cwd: arguments[0], harness: 'claude', model: 'claude:claude-sonnet-4-6', workspaceMode: 'current', reveal: false } }))`,
    [TODO_PROJECT],
  );
  await waitFor(() => page(`return document.querySelector('[data-draft-dialog] h2')?.textContent === 'Add Draft to Sessions'`), { what: "the draft dialog" });
  assert.equal(await page(`return document.querySelector('[data-draft-dialog] [aria-label="Prompt"]').value`), "Port the parser to the new API");
  await shot("session-manager-draft-dialog");
  await page(`[...document.querySelectorAll('[data-draft-dialog] button')].find((b) => b.textContent === 'Save to Draft').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-draft-dialog]')`), { what: "the dialog closed" });
  await waitFor(() => page(`return [...document.querySelectorAll('[data-board-card][data-board-lane="draft"]')].some((c) => c.textContent.includes('Port the parser to the new API'))`), { what: "the Todo in the Draft lane" });
});

test("opening a card shows its conversation in the side pane at the stored width, clamped to 75", async () => {
  fs.mkdirSync(TODO_PROJECT, { recursive: true });
  const launch = { prompt: "Sketch the onboarding screens", cwd: TODO_PROJECT, harness: "claude", model: "claude:claude-sonnet-4-6" };
  const wrote = await session.executeAsync(
    `const [launch, done] = arguments; window.__orvexBoard.todos.write("todo-pane", launch).then(() => done(true), (e) => done(String(e.message ?? e)))`,
    [launch],
  );
  assert.equal(wrote, true);
  // The board reads its width when it opens: leave it, store 90, open it again.
  if (await page("return !!document.querySelector('[data-session-board]')")) {
    await page(`document.querySelector('.session-board-back').click()`);
    await waitFor(() => page("return !document.querySelector('[data-session-board]')"), { what: "the board closed" });
  }
  await page(`localStorage.setItem('orvex.boardWidth', '90')`);
  await page("document.querySelector('[data-menu-title=view]').click()");
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes('Session Manager')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-board-card="todo-pane"]')`), { what: "the Todo's card" });
  await page(`document.querySelector('[data-board-card="todo-pane"] .board-card-title').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Board session workspace"] [data-session-pane="todo-pane"]')`), { what: "the conversation in the side pane", timeoutMs: 20000 });
  await waitFor(() => page(`return document.querySelector('[data-board-pane]')?.dataset.boardPane === 'open'`), { what: "the pane shown" });
  const layout = () =>
    page(`const split = document.querySelector('.session-board-split').getBoundingClientRect();
      const board = document.querySelector('[data-session-board]').getBoundingClientRect();
      const divider = document.querySelector('[role=separator][aria-label="Board and session divider"]');
      const tab = document.querySelector('.session-board-pane-title [data-title-tab-strip] [role=tab][aria-selected=true] .title-tab-headline');
      return { percent: Math.round((board.width / split.width) * 100), value: divider.getAttribute('aria-valuenow'), title: tab?.textContent ?? null }`);
  await waitFor(async () => (await layout()).percent === 75, { what: "the board at 75 % of the view" });
  const shown = await layout();
  // The pane header is the workspace's tab strip, the conversation's tab selected.
  assert.deepEqual([shown.value, shown.title], ["75", "Sketch the onboarding screens"]);
  // Still the board: the workspace did not take over.
  assert.equal(await page("return !!document.querySelector('[data-session-board]')"), true);
  await shot("session-manager-side-pane");

  // The arrow keys move the divider by 5 and the width is stored; closing the pane keeps it.
  await page(`const d = document.querySelector('[aria-label="Board and session divider"]'); d.focus(); d.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }))`);
  await waitFor(async () => (await layout()).value === "70", { what: "the divider moved" });
  assert.equal(await page(`return localStorage.getItem('orvex.boardWidth')`), "70");
  await page(`document.querySelector('[aria-label="Close session"]').click()`);
  await waitFor(() => page(`return !document.querySelector('.session-board-split')`), { what: "the pane closed" });
  assert.equal(await page(`return localStorage.getItem('orvex.boardWidth')`), "70");
  await shot("session-manager-pane-closed");
  await page(`localStorage.removeItem('orvex.boardWidth')`);
  await session.executeAsync(`const done = arguments[0]; window.__orvexBoard.todos.delete("todo-pane").then(() => done(true), () => done(false))`);
});

test("the side pane shows the conversation's workspace: its tab's split with the open file, the same mounted panes, the tab strip above and no menu bar", async () => {
  fs.mkdirSync(TODO_PROJECT, { recursive: true });
  const file = path.join(TODO_PROJECT, "plan.md");
  fs.writeFileSync(file, "# Plan\n\nShip the board pane.\n");
  const launch = { prompt: "Plan the board pane", cwd: TODO_PROJECT, harness: "claude", model: "claude:claude-sonnet-4-6" };
  const wrote = await session.executeAsync(`const [launch, done] = arguments; window.__orvexBoard.todos.write("todo-workspace", launch).then(() => done(true), (e) => done(String(e.message ?? e)))`, [launch]);
  assert.equal(wrote, true);
  if (await page("return !!document.querySelector('[data-session-board]')")) {
    await page(`document.querySelector('.session-board-back').click()`);
    await waitFor(() => page("return !document.querySelector('[data-session-board]')"), { what: "the board closed" });
  }
  // In the workspace: the conversation's tab with the file open beside it.
  await session.executeAsync(`const done = arguments[0]; window.__orvexWorkspace.root.sessions.openSession("todo-workspace").then(() => done(true), () => done(false))`);
  await waitFor(() => page(`return !!document.querySelector('[data-workspace-tab][data-active] [data-session-pane="todo-workspace"]')`), { what: "the conversation's tab", timeoutMs: 20000 });
  await page(`window.__orvexWorkspace.root.projects.openFile(arguments[0])`, [file]);
  const panes = `[data-workspace-tab][data-active] [data-pane-id]`;
  await waitFor(() => page(`return document.querySelectorAll(arguments[0]).length === 2`, [panes]), { what: "the file's pane beside the conversation" });
  // Marks on the mounted panes: the pane must show these very elements.
  await page(`document.querySelectorAll(arguments[0]).forEach((el) => { el.__e2eKept = el.dataset.paneId; })`, [panes]);
  const tabId = await page("return window.__orvexWorkspace.state().activeTabId");

  await page("document.querySelector('[data-menu-title=view]').click()");
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes('Session Manager')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-board-card="todo-workspace"]')`), { what: "the Todo's card" });
  await page(`document.querySelector('[data-board-card="todo-workspace"] .board-card-title').click()`);
  const host = `[aria-label="Board session workspace"]`;
  await waitFor(() => page(`return document.querySelectorAll(arguments[0] + " [data-pane-id]").length === 2 && document.querySelector('[data-board-pane]')?.dataset.boardPane === 'open'`, [host]), { what: "the tab's panes in the side pane", timeoutMs: 20000 });
  const inPane = await page(
    `const host = document.querySelector(arguments[0]);
     return {
       kept: [...host.querySelectorAll("[data-pane-id]")].map((el) => el.__e2eKept === el.dataset.paneId),
       chat: !!host.querySelector('[data-session-pane="todo-workspace"]'),
       file: host.textContent.includes("plan.md"),
       menuBar: !!host.querySelector("[data-menu-title]"),
       tab: document.querySelector('.session-board-pane-title [data-title-tab-strip] [role=tab][aria-selected=true]')?.closest("[data-title-tab-id]")?.dataset.titleTabId ?? null,
       newTab: !!document.querySelector('.session-board-pane-title [data-new-tab-group]'),
       board: !!document.querySelector('[data-session-board]'),
     };`,
    [host],
  );
  assert.deepEqual(inPane, { kept: [true, true], chat: true, file: true, menuBar: false, tab: tabId, newTab: false, board: true });
  await shot("session-manager-pane-workspace");

  // Closing the pane gives the same panes back to their tab.
  await page(`document.querySelector('[aria-label="Close session"]').click()`);
  await waitFor(() => page(`return !document.querySelector('.session-board-split')`), { what: "the pane closed" });
  const home = await page(`return [...document.querySelectorAll('[data-workspace-tab="' + arguments[0] + '"] [data-pane-id]')].map((el) => el.__e2eKept === el.dataset.paneId)`, [tabId]);
  assert.deepEqual(home, [true, true]);
  await page(`document.querySelector('.session-board-back').click()`);
  await session.executeAsync(`const done = arguments[0]; window.__orvexBoard.todos.delete("todo-workspace").then(() => done(true), () => done(false))`);
});
