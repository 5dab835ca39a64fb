// Keys, menus and the palette in the real program: real key presses from
// xdotool reach the window's one key handler, native menu ids sent as core
// events run their actions, and the go-to-file palette lists a real git
// repository's files.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { closeProgram, invokeIn, openWorkspaceWindow, pressX11Keys, shot, typeX11Text, waitFor, workspaceWindows, X11 } from "./webdriver.mjs";

let session;
const x11 = X11;
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!window.__orvexKeys && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const tabCount = () => page("return window.__orvexWorkspace.root.store.get().tabs.length");

const pressKeys = pressX11Keys;

async function emitMenu(id, payload = null) {
  const r = await invokeIn(session, "plugin:event|emit", { event: id, payload });
  assert.ok(r.ok, String(r.error));
}

before(async () => {
  session = await openWorkspaceWindow(WORKSPACE);
});

after(() => closeProgram(session));

test("Ctrl+T twice within 80 ms opens one tab, and again after a pause another", async () => {
  const before = await tabCount();
  pressKeys(["ctrl+t", "ctrl+t"], { delay: 15 });
  await waitFor(async () => (await tabCount()) === before + 1, { what: "one new tab" });
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await tabCount(), before + 1);
  pressKeys(["ctrl+t"]);
  await waitFor(async () => (await tabCount()) === before + 2, { what: "a second new tab" });
});

test("a rebinding moves Tab: New to Ctrl+Shift+Y, and a reset brings Ctrl+T back", async () => {
  const saved = await page("return window.__orvexKeys.saveOverride('Tab: New', { kind: 'set', shortcut: 'Control+Shift+KeyY' })");
  assert.equal(saved.ok, true);
  const taken = await page("return window.__orvexKeys.saveOverride('Tab: Close All', { kind: 'set', shortcut: 'Control+Shift+KeyY' })");
  assert.deepEqual(taken, { ok: false, error: "Already used by Tab: New" });
  const start = await tabCount();
  pressKeys(["ctrl+t"]);
  await new Promise((r) => setTimeout(r, 400));
  assert.equal(await tabCount(), start);
  pressKeys(["ctrl+shift+y"]);
  await waitFor(async () => (await tabCount()) === start + 1, { what: "a tab from Ctrl+Shift+Y" });
  await page("window.__orvexKeys.saveOverride('Tab: New', { kind: 'reset' })");
  // One action runs at most once per 80 ms, whichever key asks for it: the
  // next "Tab: New" comes after that.
  await new Promise((r) => setTimeout(r, 300));
  pressKeys(["ctrl+t"]);
  await waitFor(async () => (await tabCount()) === start + 2, { what: "a tab from Ctrl+T again" });
});

test("Alt+O hides and shows the menu bar, which opens its File menu with the shortcut texts", async () => {
  const bar = () => page("return !!document.querySelector('[data-menu-bar]')");
  assert.equal(await bar(), true);
  pressKeys(["alt+o"]);
  await waitFor(async () => (await bar()) === false, { what: "the bar hidden" });
  assert.equal(await page("return localStorage.getItem('orvex.menuBarVisible')"), "false");
  pressKeys(["alt+o"]);
  await waitFor(bar, { what: "the bar shown again" });
  await page("document.querySelector('[data-menu-title=file]').click()");
  const items = await waitFor(
    () => page("const m = document.querySelector('[aria-label=\"file menu\"]'); return m && [...m.querySelectorAll('[role=menuitem]')].map((e) => e.innerText.replace(/\\s+/g, ' ').trim())"),
    { what: "the File menu" },
  );
  assert.equal(items[0], "New Tab Ctrl+T");
  assert.ok(items.includes("Close Pane Ctrl+W"), items.join(" | "));
  await shot("keys-menu-bar-file");
  await page("document.querySelector('[data-menu-title=file]').click()");
});

test("native menu ids sent as core events run their actions", async () => {
  const start = await tabCount();
  await emitMenu("new_tab");
  await waitFor(async () => (await tabCount()) === start + 1, { what: "the tab new_tab opened" });
  await emitMenu("sidebar_opacity");
  await waitFor(async () => (await page("return window.__orvexWorkspace.root.views.get().settings?.section ?? null")) === "appearance", {
    what: "settings at appearance",
  });
  await emitMenu("toggle_autosave", true);
  await waitFor(async () => (await page("return localStorage.getItem('orvex.autosave')")) === "1" || (await page("return localStorage.getItem('orvex.autosave')")) === "true", {
    what: "autosave stored",
  });
  await page("window.__orvexWorkspace.root.views.closeSettings()");
  const heard = await session.executeAsync(
    `const done = arguments[0];
     window.addEventListener("open_model_picker", () => done(true), { once: true });
     window.__ORVEX__.invoke("plugin:event|emit", { event: "open_model_picker", payload: null });
     setTimeout(() => done(false), 3000);`,
  );
  assert.equal(heard, true);
  // "find" opens the find bar of the focused chat.
  await emitMenu("find");
  await waitFor(() => page("return !!document.querySelector('[data-workspace-tab][data-active] [data-find-bar]')"), { what: "the find bar" });
  await page("document.querySelector('[data-find-bar] input')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
});

test("Ctrl+P in a git repository lists its files, and Ctrl+Shift+P the commands", async () => {
  const repo = mkdtempSync(join(tmpdir(), "orvex-palette-"));
  mkdirSync(join(repo, "src"));
  writeFileSync(join(repo, "README.md"), "hello\n");
  writeFileSync(join(repo, "src", "palette_target.ts"), "export {};\n");
  execFileSync("git", ["init", "-q", repo]);
  execFileSync("git", ["-C", repo, "add", "."]);
  await page("window.__orvexWorkspace.root.projects.openProjectPaths([arguments[0]])", [repo]);
  await waitFor(async () => (await page("return window.__orvexWorkspace.state().projectCwd")) === repo, { what: "the repository as project" });
  pressKeys(["ctrl+p"]);
  await waitFor(() => page("return !!document.querySelector('[data-file-picker] input')"), { what: "the palette" });
  pressKeys(["p", "a", "l", "t"], { delay: 20 });
  const rows = await waitFor(
    async () => {
      const r = await page("return [...document.querySelectorAll('[data-file-picker] [role=option]')].map((e) => e.dataset.path)");
      return r.length ? r : null;
    },
    { what: "file rows" },
  );
  assert.equal(rows[0], "src/palette_target.ts");
  await shot("keys-palette-files");
  pressKeys(["Escape"]);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-file-picker]')")), { what: "the palette closed" });
  pressKeys(["ctrl+shift+p"]);
  const text = await waitFor(() => page("const b = document.querySelector('[data-file-picker]'); return b && b.innerText"), { what: "the command palette" });
  assert.match(text, /Reload Orvex\s*Ctrl\+Shift\+R/);
  pressKeys(["x", "y", "z"], { delay: 20 });
  await waitFor(async () => /No matching commands/.test(await page("return document.querySelector('[data-file-picker]').innerText")), { what: "no matching commands" });
  pressKeys(["Escape"]);
});

test("Ctrl+K opens the search view; Ctrl+Shift+F the project's file search", async () => {
  pressKeys(["ctrl+k"]);
  await waitFor(() => page("return !!document.querySelector('[data-surface=search] input')"), { what: "the search view" });
  await shot("keys-search-view");
  pressKeys(["Escape"]);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-surface=search]')")), { what: "the search view closed" });
  pressKeys(["ctrl+shift+f"]);
  await waitFor(() => page("return !!document.querySelector('[data-file-search-panel] input')"), { what: "the file search panel" });
  await shot("keys-file-search");
});

test("in the inset layout search keeps its tab and its query, hidden and inert while a chat tab shows", async () => {
  const inset = (on) => page(`localStorage.setItem('orvex.insetLayout', '${on ? "1" : "0"}'); window.dispatchEvent(new CustomEvent('orvex:inset-layout-change'))`);
  await inset(true);
  await waitFor(() => page("return document.querySelector('[data-workspace-root]')?.dataset.layout === 'inset'"), { what: "the inset layout" });
  pressKeys(["ctrl+k"]);
  await waitFor(() => page("return document.activeElement === document.querySelector('[data-surface=search] input')"), { what: "the search field" });
  typeX11Text("needle");
  await waitFor(() => page("return document.querySelector('[data-surface=search] input').value === 'needle'"), { what: "the query typed" });
  // Another tab shown: search stays mounted, hidden and inert, with its tab in the strip.
  await page("window.__orvexWorkspace.root.views.closeSurfaces()");
  await waitFor(() => page("const s = document.querySelector('[data-surface=search]'); return !!s && s.inert && s.getAttribute('aria-hidden') === 'true'"), { what: "search kept, hidden" });
  assert.ok(await page("return !!document.querySelector('[data-title-tab-id=\"app-view:search\"]')"));
  await shot("keys-search-kept");
  await page("window.__orvexWorkspace.root.views.openSearch()");
  await waitFor(() => page("const s = document.querySelector('[data-surface=search]'); return !s.inert && s.querySelector('input')?.value === 'needle'"), { what: "search back with its query" });
  await page("window.__orvexWorkspace.root.views.closeSearch()");
  await waitFor(() => page("return !document.querySelector('[data-surface=search]') && !document.querySelector('[data-title-tab-id=\"app-view:search\"]')"), { what: "search and its tab closed" });
  await inset(false);
  await waitFor(() => page("return document.querySelector('[data-workspace-root]')?.dataset.layout === 'default'"), { what: "the default layout" });
});

test("an override saved in one window applies in a second window", async () => {
  const first = await session.cmd("GET", "/window");
  await session.cmd("POST", "/window/new", { type: "window" });
  const handles = await session.cmd("GET", "/window/handles");
  const second = handles.find((h) => h !== first);
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(() => page(`return ${WORKSPACE[0]}`), { what: "the second window's workspace" });
  await session.cmd("POST", "/window/rect", { x: 40, y: 40, width: 1000, height: 700 });
  await session.cmd("POST", "/window", { handle: first });
  await page("window.__orvexKeys.saveOverride('Tab: New', { kind: 'set', shortcut: 'Control+Shift+KeyY' })");
  await session.cmd("POST", "/window", { handle: second });
  await page("document.querySelector('[data-menu-title=file]').click()");
  const newTab = await waitFor(
    () => page("const m = document.querySelector('[aria-label=\"file menu\"] [role=menuitem]'); return m && m.innerText.replace(/\\s+/g, ' ').trim()"),
    { what: "the second window's File menu" },
  );
  assert.equal(newTab, "New Tab Ctrl+Shift+Y");
  await page("document.querySelector('[data-menu-title=file]').click()");
  const secondWindow = workspaceWindows().find((id) => /Position: 40,40/.test(execFileSync("xdotool", ["getwindowgeometry", id], x11)));
  assert.ok(secondWindow, "the second window on the display");
  const start = await tabCount();
  pressKeys(["ctrl+shift+y"], { window: secondWindow });
  await waitFor(async () => (await tabCount()) === start + 1, { what: "a tab in the second window" });
  await page("window.__orvexKeys.saveOverride('Tab: New', { kind: 'reset' })");
  await session.cmd("DELETE", "/window");
  await session.cmd("POST", "/window", { handle: first });
});
