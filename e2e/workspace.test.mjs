// The workspace window in the real program: a stored layout (written into
// orvex.db with sqlite3) comes back after a restart and after kill -9, "+"
// opens a tab that reaches the stored row, the native title follows the
// project (read with xprop), the tab menu opens, the close and quit
// questions are answered with real keys (xdotool),
// and every workspace window gets a label of its own.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { answerNativeDialog, E2E_DB, E2E_WORK, invokeIn, nativeDialogs, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const work = E2E_WORK;
const db = E2E_DB;
const project = path.join(work, "workspace-project");
let session;

const storedSnapshot = () => {
  const text = sql("SELECT snapshot_json FROM workspace_snapshot WHERE id = 1");
  return text ? JSON.parse(text) : null;
};
const invoke = (name, args = {}) => invokeIn(session, name, args);
const display = process.env.ORVEX_E2E_DISPLAY;
const x11 = { encoding: "utf8", env: { ...process.env, DISPLAY: display } };
const paneIds = (tab = "tab-split") =>
  session.execute(`return [...document.querySelectorAll('[data-workspace-tab="${tab}"] [data-pane-id]')].map((e) => e.dataset.paneId)`);
const tabIds = () => session.execute(`return [...document.querySelectorAll("[data-title-tab-id]")].map((e) => e.dataset.titleTabId)`);
const WORKSPACE = ["!!document.querySelector('[data-workspace-tab][data-active] [data-pane-id]') && !document.getElementById('boot-splash')", "the workspace"];

// The X window of the program whose title ends with "Orvex".
function nativeTitle() {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--name", "Orvex$"], x11).trim().split("\n").filter(Boolean);
  } catch {
    // No window matches yet.
  }
  return ids.map((id) => execFileSync("xprop", ["-id", id, "_NET_WM_NAME"], x11));
}

const dialogs = nativeDialogs;
const answerDialog = answerNativeDialog;
const workspaceState = () => session.execute("return window.__orvexWorkspace.state()");
const pageAlive = async () => {
  try {
    return (await session.execute("return 1 + 1")) === 2;
  } catch {
    return false;
  }
};

const leaf = (id) => ({ type: "leaf", id });
const record = (id, title) => ({ id, cwd: project, harness: "claude", model: "", modelSettings: {}, runtimeMode: "supervised", title });

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  // The stored layout: a tab split in two with a terminal dock at the bottom,
  // a tab whose pane fails to read (dropped), and a malformed plan (kept without it).
  const snapshot = {
    tabs: [
      {
        kind: "session",
        id: "tab-split",
        layout: { type: "split", id: "split-1", dir: "right", children: [leaf("s-left"), leaf("s-right")], sizes: [0.3, 0.7] },
        focusedId: "s-right",
        editorPanes: [],
        terminalPanes: [],
      },
      { kind: "session", id: "tab-broken", layout: leaf("pane-bad"), focusedId: "pane-bad", editorPanes: [{ id: "pane-bad", files: [{ id: "x" }] }] },
      { kind: "session", id: "tab-lost", layout: leaf("s-lost"), focusedId: "s-lost", editorPanes: [] },
    ],
    sessions: [record("s-left", "Left chat"), record("s-right", "Right chat"), { ...record("s-bad", "x"), harness: "gpt" }],
    activeTabId: "tab-split",
    projectCwd: project,
    projectTerminals: [
      { projectPath: project, side: "bottom", size: 10000, open: true, pane: { id: "dock", files: [{ id: "t-1", path: "shell", cwd: project, terminal: true }], activeFileId: "t-1" } },
    ],
    projectReturnTargets: [{ projectPath: project, tabId: "tab-split" }],
  };
  // The store exists once the program ran; a first session creates it.
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace(snapshot);
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(WORKSPACE);
});

after(async () => {
  if (session) await session.close();
});

test("a stored layout comes back: the split, its sizes, the dock; malformed pieces are dropped", async () => {
  await shot("restored");
  assert.deepEqual(await paneIds(), ["s-left", "s-right"]);
  const widths = await session.execute(
    `return [...document.querySelectorAll("[data-workspace-tab][data-active] [data-pane-id]")].map((e) => e.style.width)`,
  );
  assert.deepEqual(widths, ["30%", "70%"]);
  const tabs = await session.execute(`return [...document.querySelectorAll("[data-title-tab-id]")].map((e) => e.dataset.titleTabId)`);
  assert.deepEqual(tabs, ["tab-split", "tab-lost"]);
  // The stored row, written back after the start: the broken tab is gone,
  // the lost leaf became an empty "cursor" session, the dock size was capped.
  await waitFor(() => storedSnapshot()?.tabs?.length === 2, { what: "the snapshot written back" });
  const stored = storedSnapshot();
  assert.deepEqual(Object.keys(stored).sort(), ["activeTabId", "projectCwd", "projectReturnTargets", "projectTerminals", "sessions", "tabs"]);
  assert.equal(stored.activeTabId, "tab-split");
  assert.equal(stored.projectTerminals[0].size, 560);
  assert.deepEqual(stored.sessions.find((s) => s.id === "s-lost"), { id: "s-lost", cwd: project, harness: "cursor", model: stored.sessions.find((s) => s.id === "s-lost").model, modelSettings: {}, runtimeMode: "supervised", title: "" });
  assert.ok(!stored.sessions.some((s) => s.id === "s-bad"));
});

test("the native title follows the project", async () => {
  const name = path.basename(project);
  assert.equal(await session.title(), `${name} — Orvex`);
  await waitFor(() => nativeTitle().some((t) => t.includes(`"${name} — Orvex"`)), { what: "the native title" });
});

test("+ opens a tab beside the active one and the stored row follows 250 ms later", async () => {
  await session.execute(`document.querySelector("[data-new-tab-group] button").click()`);
  const tabs = await session.execute(`return [...document.querySelectorAll("[data-title-tab-id]")].map((e) => e.dataset.titleTabId)`);
  assert.equal(tabs.length, 3);
  assert.equal(tabs[0], "tab-split");
  assert.equal(tabs[2], "tab-lost");
  await waitFor(() => storedSnapshot()?.tabs?.length === 3, { what: "the new tab stored" });
  assert.equal(storedSnapshot().activeTabId, tabs[1]);
  await shot("new-tab");
});

test("the tab menu opens on a right click with its rules", async () => {
  const items = await session.execute(`
    const tab = document.querySelector('[data-title-tab-id="tab-split"] [data-title-tab]');
    const r = tab.getBoundingClientRect();
    tab.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 10, clientY: r.top + 10 }));
    return null;`);
  await waitFor(() => session.execute(`return !!document.querySelector('[role=menu]')`), { what: "the tab menu" });
  await shot("tab-menu");
  const menu = await session.execute(`
    const m = document.querySelector('[role=menu]');
    return { label: m.getAttribute("aria-label"), items: [...m.querySelectorAll('[role=menuitem]')].map((b) => [b.textContent, b.disabled]) };`);
  assert.equal(menu.label, "Tab actions for Right chat");
  assert.deepEqual(menu.items, [
    ["Close TabCtrl+W", false],
    ["Close Other Tabs", false],
    ["Close Tabs to the Right", false],
    ["Close Tabs to the Left", true],
    ["Close All TabsCtrl+Shift+W", false],
    ["Open Session overviewFor the focused conversation", false],
    ["ArchiveAll 2 conversations in this tab", false],
    ["DeletePermanently delete all 2 conversations in this tab", false],
  ]);
  await session.execute(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(async () => !(await session.execute(`return !!document.querySelector('[role=menu]')`)), { what: "the menu to close" });
  void items;
});

test("the layout survives a restart and a kill -9", async () => {
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  const before = storedSnapshot();
  session = await openProgram(WORKSPACE);
  assert.deepEqual(await paneIds(), ["s-left", "s-right"]);
  assert.deepEqual(await tabIds(), before.tabs.map((t) => t.id));
  assert.equal(await session.execute(`return document.querySelector("[data-workspace-tab][data-active]").dataset.workspaceTab`), before.activeTabId);
  for (const pid of programPids()) process.kill(pid, "SIGKILL");
  await waitFor(() => programPids().length === 0, { what: "the killed program gone" });
  try {
    await session.close();
  } catch {}
  session = await openProgram(WORKSPACE);
  assert.deepEqual(await paneIds(), ["s-left", "s-right"]);
  assert.deepEqual(await tabIds(), before.tabs.map((t) => t.id));
});

test("boot leaves its marks and removes the splash once", async () => {
  const marks = await session.execute(`return ["orvex:bootstrap", "orvex:workspace-ready", "orvex:ui-ready", "orvex:navigation-to-ui"].map((n) => performance.getEntriesByName(n).length)`);
  assert.deepEqual(marks, [1, 1, 1, 1]);
  assert.equal(await session.execute(`return document.getElementById("boot-splash")`), null);
});

test("a sash click commits nothing; a drag previews in the DOM, Escape restores and a release commits once", async () => {
  const width = () => session.execute(`return document.querySelector('[data-workspace-tab="tab-split"] [data-pane-id="s-left"]').style.width`);
  await session.execute(`document.querySelector('[data-title-tab-id="tab-split"] [data-title-tab]').click()`);
  const sash = await session.find('[data-workspace-tab="tab-split"] [data-pane-sash="split-1:0"]');
  const box = await session.execute(`const r = document.querySelector('[data-workspace-tab="tab-split"] [data-pane-grid]').getBoundingClientRect(); return { left: r.left, width: r.width, top: r.top, height: r.height }`);
  const grid = box.width;
  const origin = { "element-6066-11e4-a52e-4f735466cecf": sash };
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin, x: 0, y: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 } ] }]);
  assert.equal(await width(), "30%");
  // Half way across, then Escape: the preview goes and nothing is stored.
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin, x: 0, y: 0 }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "pointer", x: Math.round(grid * 0.2), y: 0, duration: 100 } ] }]);
  await waitFor(async () => (await width()) === "50%", { what: "the drag preview" });
  await session.actions([{ type: "key", id: "keys", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }]);
  await waitFor(async () => (await width()) === "30%", { what: "Escape to restore" });
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerUp", button: 0 }] }]);
  await session.cmd("DELETE", "/actions");
  assert.equal(await width(), "30%");
  // A real drag to the far edge leaves the smaller side 0.08.
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin, x: 0, y: 0 }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: Math.round(box.left + box.width - 2), y: Math.round(box.top + box.height / 2), duration: 100 }, { type: "pointerUp", button: 0 } ] }]);
  const near = (a, b) => Math.abs(a - b) < 1e-6;
  await waitFor(() => near(storedSnapshot()?.tabs?.find((t) => t.id === "tab-split")?.layout?.sizes?.[1], 0.08), { what: "the committed sizes" });
  assert.ok(near(parseFloat(await width()), 92));
});

test("with many tabs each shrinks to 112 px, then the strip scrolls with fades and buttons only where tabs are hidden", async () => {
  for (let i = 0; i < 14; i++) await session.execute(`document.querySelector("[data-new-tab-group] button").click()`);
  const strip = () => session.execute(`
    const s = document.querySelector("[data-title-tab-strip]");
    const widths = [...s.querySelectorAll("[data-title-tab-id]")].map((e) => Math.round(e.getBoundingClientRect().width));
    return { min: Math.min(...widths), left: !!document.querySelector('[aria-label="Scroll tabs left"]'), right: !!document.querySelector('[aria-label="Scroll tabs right"]'),
             fadeLeft: s.hasAttribute("data-fade-left"), fadeRight: s.hasAttribute("data-fade-right"), scroll: s.scrollLeft, end: s.scrollWidth - s.clientWidth };`);
  await session.execute(`document.querySelector("[data-title-tab-strip]").scrollLeft = 0`);
  await waitFor(async () => { const s = await strip(); return !s.left && s.right; }, { what: "only the right side hidden" });
  const first = await strip();
  assert.equal(first.min, 112);
  assert.deepEqual([first.fadeLeft, first.fadeRight], [false, true]);
  await shot("many-tabs");
  await session.execute(`const s = document.querySelector("[data-title-tab-strip]"); s.scrollLeft = s.scrollWidth`);
  await waitFor(async () => { const s = await strip(); return s.left && !s.right; }, { what: "only the left side hidden" });
});

test("a pane drag starts at 5 px and drops on another pane's edge; an inactive tab dragged below the strip merges into the pane under it", async () => {
  const order = () => paneIds();
  const point = (css) => session.execute(`const r = document.querySelector(${JSON.stringify(css)}).getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), left: Math.round(r.left) }`);
  const mouse = async (actions) => {
    await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);
    await session.cmd("DELETE", "/actions");
  };
  await session.execute(`document.querySelector('[data-title-tab-id="tab-split"] [data-title-tab]').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-workspace-tab="tab-split"][data-active]')`), { what: "the split tab shown" });
  // Pressed on its title, at the narrow pane's left.
  const header = await point('[data-workspace-tab="tab-split"] [data-pane-id="s-right"] [data-split-header]');
  const grab = { x: header.left + 14, y: header.y };
  await mouse([{ type: "pointerMove", origin: "viewport", ...grab }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: grab.x + 3, y: grab.y, duration: 50 }, { type: "pointerUp", button: 0 }]);
  assert.deepEqual(await order(), ["s-left", "s-right"]);
  const left = await point('[data-workspace-tab="tab-split"] [data-pane-id="s-left"]');
  await mouse([{ type: "pointerMove", origin: "viewport", ...grab }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: grab.x - 10, y: grab.y + 10, duration: 50 },
    { type: "pointerMove", origin: "viewport", x: left.left + 5, y: left.y, duration: 100 }, { type: "pointerUp", button: 0 }]);
  await waitFor(async () => (await order())[0] === "s-right", { what: "the pane moved" });

  // The tab beside it in the strip, still inactive, holds one new session.
  const other = (await tabIds())[1];
  const [otherLeaf] = await paneIds(other);
  const lost = await point(`[data-title-tab-id="${other}"] [data-title-tab]`);
  const pane = await point('[data-workspace-tab="tab-split"] [data-pane-id="s-left"]');
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin: "viewport", x: lost.x, y: lost.y }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: lost.x, y: lost.y + 10, duration: 50 },
    { type: "pointerMove", origin: "viewport", x: pane.x + 20, y: pane.y, duration: 150 }] }]);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-workspace-tab="tab-split"] .pane-drop-overlay')`), { what: "the pane overlay" });
  await shot("tab-place");
  await mouse([{ type: "pointerUp", button: 0 }]);
  // The blank session under the drop gives its place to the merged tab's.
  await waitFor(async () => (await order()).includes(otherLeaf), { what: "the merged tab" });
  assert.deepEqual(await order(), ["s-right", otherLeaf]);
  assert.ok(!(await tabIds()).includes(other));
});

test("closing with a running chat and close to tray off asks once, and its No keeps the window and the chat", async () => {
  await waitFor(() => session.execute("return !!window.__orvexWorkspace"), { what: "the workspace automation" });
  await session.execute(`localStorage.setItem("orvex.closeToTray", "0"); return window.__orvexWorkspace.startChat("s-right", "still working")`);
  await invoke("plugin:window|close");
  await waitFor(() => dialogs().length === 1, { what: "the close question" });
  await shot("close-question");
  // A second close while the question is open asks nothing more.
  await invoke("plugin:window|close");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(dialogs().length, 1);
  await answerDialog("Escape");
  assert.ok(await pageAlive(), "the window stays after No");
  assert.equal((await workspaceState()).sessions.find((x) => x.id === "s-right").busy, true);
});

test("closing with a running chat and close to tray on stores the sessions and hides the window", async () => {
  await session.execute(`localStorage.setItem("orvex.closeToTray", "1")`);
  await invoke("plugin:window|close");
  await waitFor(async () => (await invoke("plugin:window|is_visible")).value === false, { what: "the window hidden" });
  assert.equal(dialogs().length, 0);
  assert.ok(await pageAlive(), "the page lives on in the hidden window");
  assert.equal(sql("SELECT count(*) FROM sessions WHERE id = 's-right'"), "1");
  await invoke("plugin:window|show");
});

test("quit with a running chat asks; No changes nothing, Quit stores the chat to resume with its notice", async () => {
  await invoke("plugin:process|exit", { code: 0 });
  await answerDialog("Escape");
  assert.ok(await pageAlive(), "the program runs on after No");
  assert.equal((await workspaceState()).sessions.find((x) => x.id === "s-right").busy, true);
  void invoke("plugin:process|exit", { code: 0 }).catch(() => {});
  await answerDialog("Return");
  await waitFor(() => programPids().length === 0, { what: "the program's exit", timeoutMs: 30000 });
  assert.equal(sql("SELECT session_id FROM in_flight_sessions"), "s-right");
  try {
    await session.close();
  } catch {}
  session = await openProgram(WORKSPACE);
  await waitFor(() => session.execute("return !!window.__orvexWorkspace"), { what: "the workspace automation" });
  const right = (await workspaceState()).sessions.find((x) => x.id === "s-right");
  assert.deepEqual([right.busy, right.lastText], [false, "Turn interrupted when Orvex quit."]);
});

test("a driver's new window and open_new_window get labels of their own", async () => {
  await session.cmd("POST", "/window/new", { type: "window" });
  assert.deepEqual(await invoke("open_new_window"), { ok: true, value: null });
  const { value: labels } = await invoke("plugin:window|get_all_windows");
  const workspace = labels.filter((l) => l === "main" || l.startsWith("window-"));
  assert.equal(new Set(workspace).size, workspace.length);
  assert.ok(workspace.length >= 4, `labels: ${labels}`);
});
