// Focus and Zen in the real program under a real window manager (openbox):
// real keys from xdotool enter and leave them, Zen shrinks the window into a
// right-edge panel and puts it back, and a page reloaded in Zen gets its
// window back and starts in the workspace.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";

let session;
let wm;
const x11 = { encoding: "utf8", env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY } };
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const mode = () => page("return document.querySelector('[data-workspace-mode]')?.dataset.workspaceMode ?? 'workspace'");
// Zen shows as soon as entering begins; the page has the way back (and takes
// the next toggle) only once the window move it asked for has answered.
const zenSettled = () => page("const z = document.querySelector('[data-workspace-mode=zen]'); return !!z && !z.hasAttribute('data-zen-busy')");

// The X window of the page the driver controls (the program has a second
// workspace window): the one the page's own label names, found by the title
// the test gives it.
let windowId = null;
async function findProgramWindow() {
  await page("return window.__ORVEX__.invoke('plugin:window|set_title', { value: 'driven by the e2e — Orvex' })");
  windowId = await waitFor(() => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^driven by the e2e"], x11).trim().split("\n").filter(Boolean)[0] ?? null;
    } catch {
      return null;
    }
  }, { what: "the driven window" });
}
const programWindow = () => windowId;
function geometry(id = programWindow()) {
  const out = execFileSync("xdotool", ["getwindowgeometry", id], x11);
  const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(out);
  const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(out);
  return { x: Number(x), y: Number(y), width: Number(w), height: Number(h) };
}
function pressKeys(keys) {
  const id = programWindow();
  execFileSync("xdotool", ["windowactivate", "--sync", id], x11);
  execFileSync("xdotool", ["key", "--delay", "30", ...keys], x11);
}

before(async () => {
  wm = spawn("openbox", ["--sm-disable"], { env: x11.env, stdio: "ignore" });
  session = await openProgram(WORKSPACE);
  await findProgramWindow();
});

after(async () => {
  if (session) {
    await page("localStorage.clear()").catch(() => {});
    await session.close();
  }
  if (wm) wm.kill();
});

test("Ctrl+Shift+E enters Focus with the working chats and leaves it with the project folder as before", async () => {
  const folder = await page("return window.__orvexWorkspace.state().projectCwd");
  const focused = await page("return window.__orvexWorkspace.state().focusedId");
  await page("window.__orvexWorkspace.startChat(arguments[0], 'hello')", [focused]);
  pressKeys(["ctrl+shift+e"]);
  await waitFor(async () => (await mode()) === "focus", { what: "Focus" });
  const panes = await page("return [...document.querySelectorAll('[data-focus-pane]')].map((e) => e.dataset.focusPane)");
  assert.deepEqual(panes, [focused]);
  assert.equal(await page("return document.querySelector('.workspace-main').hidden"), true);
  await shot("modes-focus");
  // Only new and close act in Focus: Ctrl+D splits nothing, Ctrl+W takes the chat out.
  pressKeys(["ctrl+d", "ctrl+w"]);
  await waitFor(async () => /Nothing in Focus yet/.test(await page("return document.querySelector('[data-focus-view]').innerText")), { what: "the empty state" });
  await shot("modes-focus-empty");
  pressKeys(["ctrl+shift+e"]);
  await waitFor(async () => (await mode()) === "workspace", { what: "the workspace again" });
  assert.equal(await page("return window.__orvexWorkspace.state().projectCwd"), folder);
  assert.equal(await page("return !!document.querySelector('[data-workspace-tab][data-active]') && !document.querySelector('.workspace-main').hidden"), true);
});

test("in Focus a pane dragged by its header onto another's middle swaps the two", async () => {
  await page("window.__orvexWorkspace.split('right')");
  const ids = await page("return window.__orvexWorkspace.state().sessions.map((s) => s.id)");
  for (const id of ids.slice(-2)) await page("window.__orvexWorkspace.startChat(arguments[0], 'working')", [id]);
  const [a, b] = ids.slice(-2);
  pressKeys(["ctrl+shift+e"]);
  await waitFor(async () => (await page("return document.querySelectorAll('[data-focus-pane]').length")) >= 2, { what: "two panes in Focus" });
  const order = () => page("return [...document.querySelectorAll('[data-focus-pane]')].map((e) => [e.dataset.focusPane, Math.round(e.getBoundingClientRect().left)]).sort((x, y) => x[1] - y[1]).map((x) => x[0])");
  const before = (await order()).filter((id) => id === a || id === b);
  const box = (id, part) => page(`const r = document.querySelector('[data-focus-pane="${id}"] ${part}').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]`);
  const g = geometry();
  const [fx, fy] = await box(before[1], "[data-focus-pane-header] .focus-pane-label");
  const [tx, ty] = await box(before[0], "[data-focus-pane-body]");
  const at = (x, y) => [String(g.x + x), String(g.y + y)];
  execFileSync("xdotool", ["mousemove", ...at(fx, fy), "mousedown", "1", "mousemove", ...at(fx + 20, fy + 20), "mousemove", ...at(tx, ty)], x11);
  await waitFor(() => page(`return !!document.querySelector('[data-focus-pane="${before[0]}"] .focus-drop-overlay[data-edge=center]')`), { what: "the middle offered" });
  await shot("modes-focus-drag");
  execFileSync("xdotool", ["mouseup", "1"], x11);
  await waitFor(async () => {
    const now = (await order()).filter((id) => id === a || id === b);
    return now[0] === before[1] && now[1] === before[0];
  }, { what: "the panes swapped" });
  pressKeys(["ctrl+shift+e"]);
  await waitFor(async () => (await mode()) === "workspace", { what: "the workspace again" });
});

test("Ctrl+Alt+Z makes the window a right-edge Zen panel and puts it back", async () => {
  const start = geometry();
  pressKeys(["ctrl+alt+z"]);
  await waitFor(async () => (await mode()) === "zen", { what: "Zen" });
  const screen = execFileSync("xdotool", ["getdisplaygeometry"], x11).trim().split(" ").map(Number);
  // The window glides there: wait for the end of the move.
  const panel = await waitFor(() => {
    const g = geometry();
    return g.width <= screen[0] / 2 && Math.abs(g.x + g.width - screen[0]) <= 12 ? g : null;
  }, { what: "the narrow panel at the right edge" });
  assert.ok(panel.width >= 360 && panel.width <= screen[0] / 2, JSON.stringify(panel));
  assert.ok(Math.abs(panel.x + panel.width - screen[0]) <= 12, `flush right: ${JSON.stringify(panel)} on ${screen}`);
  assert.ok(await page("return !!document.querySelector('[data-workspace-mode=zen]')"));
  await waitFor(async () => (await page("return window.innerWidth")) <= panel.width, { what: "the page laid out in the panel" });
  await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(arguments[0], 300)))");
  await shot("modes-zen");
  await waitFor(zenSettled, { what: "Zen entered" });
  // Zen's tools show the slim Task Manager, Notes and Automations in the panel.
  for (const [label, view] of [["Tasks", "[data-tasks-view][data-slim]"], ["Notes", "[data-notes-view][data-slim]"], ["Automations", "section.automations-slim[aria-label=Automations]"]]) {
    await page(`document.querySelector('[aria-label="Zen tools"] [aria-label="${label}"]').click()`);
    await waitFor(() => page(`return !!document.querySelector('${view}')`), { what: `Zen's ${label}`, timeoutMs: 20000 });
    await shot(`modes-zen-${label.toLowerCase()}`, 300);
    if (label === "Automations") continue;
    // A new task or note opens under the list, the two sharing the tool's split.
    const [create, sash, opened] =
      label === "Tasks" ? [".tasks-new-main", "Resize task panel", '[aria-label="Task panel"] [data-task-editor]'] : [".notes-new", "Resize note", "[data-note-editor]"];
    await page(`document.querySelector('${view} ${create}').click()`);
    await waitFor(() => page(`return !!document.querySelector('${view} [data-zen-split=tool] [role=separator][aria-label="${sash}"]') && !!document.querySelector('${view} ${opened}')`), { what: `the ${label} split` });
    if (label === "Tasks") {
      const bar = await page(`return [...document.querySelectorAll('[aria-label="Task panel"] .task-panel-bar button')].map((b) => b.getAttribute("aria-label") ?? b.textContent.trim())`);
      assert.deepEqual(bar, ["Close task panel"]);
    } else assert.equal(await page(`return document.querySelector('${view} .notes-slim-bar span').textContent`), "Note");
    await shot(`modes-zen-${label.toLowerCase()}-split`, 300);
    const id = await page(`return document.querySelector('${view} ${opened}').dataset.${label === "Tasks" ? "taskEditor" : "noteEditor"}`);
    await page(`document.querySelector('${view} [aria-label="${label === "Tasks" ? "Close task panel" : "Close note"}"]').click()`);
    await waitFor(() => page(`return !document.querySelector('${view} [role=separator][aria-label="${sash}"]')`), { what: `the ${label} split closed` });
    await invokeIn(session, label === "Tasks" ? "tasks_delete" : "notes_delete", { id });
  }
  await page(`document.querySelector('[aria-label="Zen tools"] [aria-label="Chat"]')?.click()`);
  pressKeys(["ctrl+alt+z"]);
  await waitFor(async () => (await mode()) === "workspace", { what: "the workspace after Zen" });
  const back = await waitFor(() => {
    const g = geometry();
    return Math.abs(g.width - start.width) <= 2 ? g : null;
  }, { what: "the window's old size" });
  assert.ok(Math.abs(back.height - start.height) <= 2);
  const stored = JSON.parse(await page("return localStorage.getItem('orvex.zenBounds.v1')"));
  assert.ok(stored.width > 0 && stored.width < start.width, JSON.stringify(stored));
});

test("Zen on a maximized window remembers the window's own size; widen and narrow end on their targets every time", async () => {
  const start = geometry();
  const screen = execFileSync("xdotool", ["getdisplaygeometry"], x11).trim().split(" ").map(Number);
  const call = async (name, args) => {
    const r = await invokeIn(session, name, args);
    assert.ok(r.ok, `${name}: ${JSON.stringify(r.error)}`);
    return r.value;
  };
  const near = (a, b) => Math.abs(a - b) <= 2;
  await page(`document.querySelector('[aria-label="Maximize window"]').click()`);
  await waitFor(() => geometry().width >= screen[0] - 2, { what: "the window maximized" });
  const restore = await call("zen_window_enter", { remembered: null, smooth: true });
  assert.equal(restore.maximized, true);
  assert.ok(near(restore.bounds.width, start.width) && near(restore.bounds.height, start.height), `remembered ${JSON.stringify(restore.bounds)}, the window was ${JSON.stringify(start)}`);
  for (let run = 0; run < 10; run++) {
    const widen = await call("zen_window_widen", { minWidth: 720, smooth: true });
    assert.ok(widen && widen.after === 720, JSON.stringify(widen));
    const wide = geometry();
    assert.ok(near(wide.width, widen.after) && near(wide.x + wide.width, screen[0]), `run ${run}: widened to ${JSON.stringify(wide)}`);
    assert.equal(await call("zen_window_narrow", { widen, smooth: true }), true);
    const narrow = geometry();
    assert.ok(near(narrow.width, widen.before) && near(narrow.x + narrow.width, screen[0]), `run ${run}: narrowed to ${JSON.stringify(narrow)}`);
  }
  // Leaving goes back to the full work area and maximizes the window again.
  await call("zen_window_exit", { restore, smooth: true });
  await waitFor(() => geometry().width >= screen[0] - 2, { what: "the window maximized again" });
  // Restored by the window manager again for the tests after this one.
  await page(`window.__ORVEX__.invoke("plugin:window|toggle_maximize")`);
  await waitFor(() => !/MAXIMIZED/.test(execFileSync("xprop", ["-id", programWindow(), "_NET_WM_STATE"], x11)), { what: "the window unmaximized" });
});

test("a page reloaded in Zen gets its window back and starts in the workspace", async () => {
  const start = geometry();
  pressKeys(["ctrl+alt+z"]);
  const screen = execFileSync("xdotool", ["getdisplaygeometry"], x11).trim().split(" ").map(Number);
  await waitFor(async () => (await zenSettled()) && Math.abs(geometry().x + geometry().width - screen[0]) <= 12, { what: "Zen" });
  await page("window.__beforeReload = true; location.reload()");
  await waitFor(async () => (await page(`return !window.__beforeReload && ${WORKSPACE[0]}`)) === true, { what: "the reloaded workspace" });
  assert.equal(await mode(), "workspace");
  await waitFor(() => Math.abs(geometry().width - start.width) <= 2, { what: "the pre-Zen size" });
  assert.equal(await page("return Object.keys(localStorage).filter((k) => k.startsWith('orvex.zenRestore.v1:')).length"), 0);
});

test("Zen's chat picker offers a stored chat of a recent project that is not open", async () => {
  const folder = mkdtempSync(join(tmpdir(), "orvex-zen-history-"));
  const id = `zen-history-${Date.now()}`;
  const record = { id, cwd: folder, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "A stored chat for Zen", blocks: [{ id: "u1", role: "user", text: "hello" }], updatedAt: Date.now() };
  assert.ok((await invokeIn(session, "session_upsert", { session: record })).ok);
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [folder]);
  const focused = await page("return window.__orvexWorkspace.state().focusedId");
  await page("window.__orvexWorkspace.startChat(arguments[0], 'working')", [focused]);
  pressKeys(["ctrl+alt+z"]);
  await waitFor(async () => (await mode()) === "zen", { what: "Zen" });
  await waitFor(() => page("const b = document.querySelector('[data-zen-view] [title=\"Show another chat\"]'); if (b) b.click(); return !!b"), { what: "the chat picker button" });
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Show a chat"] [data-zen-chat="${id}"]')`), { what: "the stored chat offered" });
  await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(arguments[0], 500)))");
  await shot("modes-zen-picker");
  await waitFor(zenSettled, { what: "Zen entered" });
  pressKeys(["Escape", "ctrl+alt+z"]);
  await waitFor(async () => (await mode()) === "workspace", { what: "the workspace after Zen" });
  rmSync(folder, { recursive: true, force: true });
});

test("Zen's chat picker lists a stored chat known only by its board card, and shows it when picked", async () => {
  const folder = mkdtempSync(join(tmpdir(), "orvex-zen-board-"));
  const stamp = Date.now();
  const id = `zen-card-${stamp}`;
  const hiddenId = `zen-card-hidden-${stamp}`;
  const call = async (name, args) => {
    const r = await invokeIn(session, name, args);
    assert.ok(r.ok, `${name}: ${JSON.stringify(r.error)}`);
  };
  // Two chats of a project that is not among the recent ones, so the sidebar's history never
  // lists them: only their board cards from an earlier run know them. One card was hidden.
  for (const [chat, title] of [[id, "Known by its card"], [hiddenId, "A hidden card's chat"]]) {
    const record = { id: chat, cwd: folder, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title, blocks: [{ id: `u-${chat}`, role: "user", text: "hello" }, { id: `a-${chat}`, role: "assistant", text: "Answered from the store." }], updatedAt: stamp };
    await call("session_upsert", { session: record });
    const card = { sessionId: chat, runId: `u-${chat}`, title, cwd: folder, harness: "claude", model: "claude:sonnet-4.6", status: "done", queuedCount: 0, updatedAt: stamp };
    await call("session_board_upsert", { card });
    if (chat === hiddenId) await call("session_board_hide", { cards: [{ sessionId: chat, runId: card.runId }], hidden: true });
  }
  try {
    // A new start of the page reads the stored board.
    await page("window.__beforeReload = true; setTimeout(() => location.reload(), 50)");
    await waitFor(async () => (await page(`return !window.__beforeReload && ${WORKSPACE[0]}`).catch(() => false)) === true, { what: "the reloaded page", timeoutMs: 40000 });
    pressKeys(["ctrl+alt+z"]);
    await waitFor(async () => (await mode()) === "zen", { what: "Zen" });
    await waitFor(() => page("const b = document.querySelector('[data-zen-view] [title=\"Show another chat\"]'); if (b) b.click(); return !!b"), { what: "the chat picker button" });
    const offered = (chat) => page(`return !!document.querySelector('[role=dialog][aria-label="Show a chat"] [data-zen-chat="${chat}"]')`);
    await waitFor(() => offered(id), { what: "the chat known by its card offered" });
    assert.equal(await offered(hiddenId), false, "a hidden card's chat is left out");
    const row = await page(`return document.querySelector('[role=dialog][aria-label="Show a chat"] [data-zen-chat="${id}"]').innerText`);
    assert.match(row, /Known by its card/);
    // The reloaded page draws its Zen panel a few frames after the picker's content is in place.
    await waitFor(zenSettled, { what: "Zen entered" });
    await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(arguments[0], 500)))");
    await shot("modes-zen-board-card");
    await page(`document.querySelector('[role=dialog][aria-label="Show a chat"] [data-zen-chat="${id}"]').click()`);
    await waitFor(() => page(`return document.querySelector('[data-zen-view] [data-chat-pane="${id}"]')?.innerText.includes("Answered from the store.") ?? false`), { what: "the picked chat shown in Zen", timeoutMs: 20000 });
    await shot("modes-zen-board-card-shown", 300);
    pressKeys(["ctrl+alt+z"]);
    await waitFor(async () => (await mode()) === "workspace", { what: "the workspace after Zen" });
  } finally {
    for (const chat of [id, hiddenId]) await invokeIn(session, "session_board_remove", { sessionId: chat });
    rmSync(folder, { recursive: true, force: true });
  }
});

test("Zen's header shows the orvos and opens their chats; its picker starts and continues chats in another project", async () => {
  const folder = mkdtempSync(join(tmpdir(), "orvex-zen-projects-"));
  const id = `zen-continue-${Date.now()}`;
  const record = { id, cwd: folder, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "A chat to continue", blocks: [{ id: "u1", role: "user", text: "hello" }], updatedAt: Date.now() };
  assert.ok((await invokeIn(session, "session_upsert", { session: record })).ok);
  // The project is a recent one; the window stays in another.
  const home = await page("return window.__orvexWorkspace.state().projectCwd");
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [folder]);
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [home]);
  const orvos = ["Ada", "Bea", "Cyd", "Dee"].map((name, i) => ({ id: `zen-orvo-${i}`, name, mascot: "invader", color: "#38bdf8", projects: [] }));
  await page("localStorage.setItem('orvex:orvo-roster', arguments[0]); window.dispatchEvent(new Event('orvex:orvos-changed'))", [JSON.stringify(orvos)]);
  pressKeys(["ctrl+alt+z"]);
  await waitFor(async () => (await mode()) === "zen", { what: "Zen" });
  await waitFor(zenSettled, { what: "Zen entered" });
  const header = () => page(`return [...document.querySelectorAll('[data-zen-orvos] > button')].map((b) => b.getAttribute('aria-label') + (b.getAttribute('aria-pressed') === 'true' ? ' (open)' : ''))`);
  await waitFor(async () => (await header()).length === 4, { what: "the orvos in Zen's header" });
  assert.deepEqual(await header(), ["Ada chat", "Bea chat", "Cyd chat", "1 more Orvos"]);
  await page(`document.querySelector('[data-zen-orvos] [aria-label="Ada chat"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-zen-orvo-chat="zen-orvo-0"] [data-composer]')`), { what: "Ada's chat in the orvos tool", timeoutMs: 30000 });
  assert.deepEqual(await header(), ["Ada chat (open)", "Bea chat", "Cyd chat", "1 more Orvos"]);
  await shot("modes-zen-orvo", 300);
  await page(`document.querySelector('[data-zen-orvos] [aria-label="1 more Orvos"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="More Orvos"] [data-zen-orvo="zen-orvo-3"]')`), { what: "the More Orvos menu" });
  await shot("modes-zen-more-orvos");
  await page(`document.querySelector('[role=menu][aria-label="More Orvos"] [data-zen-orvo="zen-orvo-3"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-zen-orvo-chat="zen-orvo-3"]')`), { what: "Dee's chat", timeoutMs: 30000 });
  // Orvos gone: the tool goes back to the chats.
  await page("localStorage.setItem('orvex:orvo-roster', '[]'); window.dispatchEvent(new Event('orvex:orvos-changed'))");
  await waitFor(() => page(`return !document.querySelector('[data-zen-orvos]') && document.querySelector('[aria-label="Zen tools"] [aria-label="Chat"]').getAttribute('aria-selected') === 'true'`), { what: "the chat tool again" });

  // Continue a chat of the other project in this pane.
  const openPicker = () => waitFor(() => page("const b = document.querySelector('[data-zen-view] [title=\"Show another chat\"]'); if (b) b.click(); return !!document.querySelector('[role=dialog][aria-label=\"Show a chat\"]')"), { what: "the chat picker" });
  const action = (label) => page(`[...document.querySelectorAll('[role=dialog][aria-label="Show a chat"] [aria-label="Chat actions"] button')].find((b) => b.textContent === arguments[0]).click()`, [label]);
  await openPicker();
  await action("Continue a chat in a project");
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Continue a chat in…"] [data-zen-project="${folder}"]')`), { what: "the project list" });
  assert.equal(await page(`return document.querySelector('[role=dialog][aria-label="Continue a chat in…"] input').placeholder`), "Search projects");
  await shot("modes-zen-projects");
  await page(`document.querySelector('[data-zen-project="${folder}"]').click()`);
  const name = folder.split("/").pop();
  await waitFor(() => page(`return !!document.querySelector('[role=listbox][aria-label="Chats in ${name}"] [role=option]')`), { what: "the project's chats", timeoutMs: 20000 });
  assert.equal(await page(`return document.querySelector('[role=dialog] input[placeholder="Search chats in ${name}"]') !== null`), true);
  await shot("modes-zen-project-chats");
  await page(`document.querySelector('[role=listbox][aria-label="Chats in ${name}"] [role=option]').click()`);
  await waitFor(() => page(`return window.__orvexModes.get().zenGrid.columns.flat().includes(arguments[0])`, [id]), { what: "the chat continued in Zen", timeoutMs: 20000 });

  // A new chat in the other project, and the grouping toggle.
  await openPicker();
  await action("Group chats by project");
  assert.equal(await page("return localStorage.getItem('orvex.zenChatsByProject.v1')"), "1");
  await waitFor(() => page(`return [...document.querySelectorAll('[role=dialog][aria-label="Show a chat"] [aria-label="Chat actions"] button')].some((b) => b.textContent === "List chats by time")`), { what: "the toggle's other label" });
  await action("List chats by time");
  assert.equal(await page("return localStorage.getItem('orvex.zenChatsByProject.v1')"), null);
  await action("New chat in a project");
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="New chat in…"] [data-zen-project="${folder}"]')`), { what: "the new-chat project list" });
  const before = await page("return window.__orvexModes.get().zenGrid.columns.flat()");
  await page(`document.querySelector('[data-zen-project="${folder}"]').click()`);
  await waitFor(async () => {
    const s = await page("const m = window.__orvexModes.get(); const ids = m.zenGrid.columns.flat(); return window.__orvexWorkspace.state().sessions.filter((x) => ids.includes(x.id)).map((x) => ({ id: x.id, cwd: x.cwd }))");
    return s.some((x) => !before.includes(x.id) && x.cwd === folder);
  }, { what: "a new chat of the project in Zen" });
  pressKeys(["Escape", "ctrl+alt+z"]);
  await waitFor(async () => (await mode()) === "workspace", { what: "the workspace after Zen" });
  rmSync(folder, { recursive: true, force: true });
});
