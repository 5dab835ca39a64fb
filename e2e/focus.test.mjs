// The Focus view in the real program: its empty state with the ways to add a
// chat, chats of two projects grouped under project and chat tabs, the add-chat
// menu, the ring over the focused pane and the "+n more" list.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { openProgram, pressX11Keys, shot, sql, waitFor, workspaceWindows, X11 } from "./webdriver.mjs";

let session;
let root;
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!window.__orvexModes && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const text = (selector) => page(`return document.querySelector(arguments[0])?.innerText ?? ''`, [selector]);
const click = (selector) => page(`const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true`, [selector]);
const tabs = (label) => page(`return [...document.querySelectorAll('[role=tablist][aria-label="${label}"] [role=tab]')].map((t) => t.getAttribute('title'))`);

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-focus-"));
  for (const name of ["alpha", "beta"]) fs.mkdirSync(path.join(root, name));
  // "Continue" offers the session board's cards: the cards earlier tests left are not this test's.
  try {
    sql("DELETE FROM session_board_cards");
  } catch {
    // No store yet: no cards either.
  }
  session = await openProgram(WORKSPACE);
});

after(async () => {
  if (session) {
    await page("localStorage.clear()").catch(() => {});
    await session.close();
  }
  fs.rmSync(root, { recursive: true, force: true });
});

/** A working chat in a folder, shown in Focus. */
async function workingChatIn(folder) {
  return page(
    `const modes = window.__orvexModes; modes.startChatInGrid(arguments[0]);
     const id = modes.focusedGridChat(); window.__orvexWorkspace.startChat(id, 'working on it'); return id`,
    [folder],
  );
}

test("Focus starts empty with the three ways to add a chat", async () => {
  await page("localStorage.removeItem('orvex.focusGrid.v1'); localStorage.removeItem('orvex.focusGroupByProject.v1')");
  pressX11Keys(["ctrl+shift+e"], { window: workspaceWindows().at(-1) });
  await waitFor(() => page("return !!document.querySelector('[data-focus-view]')"), { what: "Focus" });
  await waitFor(async () => /Nothing in Focus yet/.test(await text("[data-focus-view]")), { what: "the empty state" });
  const choices = await page("return [...document.querySelectorAll('.focus-choice-card')].map((b) => [b.dataset.addChoice, b.disabled])");
  assert.deepEqual(choices, [["start", false], ["continue", false], ["import", true]]);
  await click(".focus-choice-card[data-add-choice=start]");
  await waitFor(async () => /Start new in a project/i.test(await text(".focus-empty-picker")), { what: "the project picker" });
  await shot("focus-empty-start");
});

test("chats of two projects group under project tabs, with the ring on the focused pane", async () => {
  const alpha = path.join(root, "alpha");
  const beta = path.join(root, "beta");
  const a1 = await workingChatIn(alpha);
  const b1 = await workingChatIn(beta);
  const a2 = await workingChatIn(alpha);
  await waitFor(async () => (await page("return document.querySelectorAll('[data-focus-pane]').length")) === 3, { what: "three panes" });
  await waitFor(() => page("return !!document.querySelector('[data-focus-ring]')"), { what: "the ring" });
  assert.equal(await page("return document.querySelector('[data-focus-ring]').getAttribute('data-focus-ring')"), a2);
  const tag = await text(`[data-focus-pane="${a1}"] [data-focus-pane-header] .status-tag`);
  assert.equal(tag, "Working…");

  await click(".focus-header-toggle");
  await waitFor(async () => (await tabs("Projects in Focus")).length === 2, { what: "the project tabs" });
  assert.deepEqual(await tabs("Projects in Focus"), ["alpha, 2 chats, working", "beta, 1 chat, working"]);
  // The focused chat's project is the one shown: alpha's two chats.
  const shown = await page("return [...document.querySelectorAll('[data-focus-pane]')].map((p) => p.dataset.focusPane).sort()");
  assert.deepEqual(shown, [a1, a2].sort());
  assert.equal((await tabs("Chats in this project")).length, 2);
  await shot("focus-grouped");

  // Selecting beta's tab shows beta's chat.
  await click('[role=tablist][aria-label="Projects in Focus"] [role=tab]:nth-child(2)');
  await waitFor(async () => JSON.stringify(await page("return [...document.querySelectorAll('[data-focus-pane]')].map((p) => p.dataset.focusPane)")) === JSON.stringify([b1]), { what: "beta's chat" });
  assert.equal(await page("return document.querySelector('[role=tabpanel]').getAttribute('aria-label')"), "beta");
  // Its close button takes the whole project out.
  await click('[role=tablist][aria-label="Projects in Focus"] [role=tab]:nth-child(2) [data-focus-tab-close]');
  await waitFor(async () => (await tabs("Projects in Focus")).length === 1, { what: "beta gone" });
  await click(".focus-header-toggle");
  await waitFor(() => page("return !document.querySelector('.focus-tab-rows')"), { what: "grouping off" });
});

test("a chat's label names its pane and tab as the sidebar does, and its removal brings the title back", async () => {
  const id = await workingChatIn(path.join(root, "alpha"));
  const label = () => page(`const el = document.querySelector('[data-focus-pane="${id}"] [data-focus-pane-header] .focus-pane-label'); return el ? [el.textContent, el.classList.contains('session-label-text')] : null`);
  await waitFor(async () => (await label()) !== null, { what: "the chat's pane" });
  const title = (await label())[0];
  const upsert = (text) => session.executeAsync(`const [id, label, done] = arguments; window.__ORVEX__.invoke('session_metadata_upsert', { metadata: { sessionId: id, label, notes: '' } }).then(() => done(true), (e) => done(String(e)))`, [id, text]);
  assert.equal(await upsert("Parser fix"), true);
  await waitFor(async () => JSON.stringify(await label()) === JSON.stringify(["Parser fix", true]), { what: "the label in the pane header" });
  await shot("focus-chat-label");
  assert.equal(await upsert(""), true);
  await waitFor(async () => JSON.stringify(await label()) === JSON.stringify([title, false]), { what: "the title back" });
});

test("a column sash dragged by the pointer previews the sizes, Escape puts them back, release keeps them", async () => {
  const win = workspaceWindows().at(-1);
  const g = execFileSync("xdotool", ["getwindowgeometry", win], X11);
  const [, wx, wy] = /Position: (-?\d+),(-?\d+)/.exec(g).map(Number);
  const sash = await page("const r = document.querySelector('[data-focus-sash=\"column-1\"]').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]");
  const firstWidth = () => page("return Math.round(document.querySelector('.focus-panes > [data-focus-pane]').getBoundingClientRect().width)");
  const before = await firstWidth();
  const at = (x, y) => [String(wx + x), String(wy + y)];
  execFileSync("xdotool", ["mousemove", ...at(sash[0], sash[1]), "mousedown", "1", "mousemove", ...at(sash[0] + 60, sash[1]), "mousemove", ...at(sash[0] + 120, sash[1])], X11);
  await waitFor(async () => (await page("return document.querySelector('.focus-panes').hasAttribute('data-focus-resizing')")) && (await firstWidth()) > before + 60, { what: "the previewed sizes" });
  execFileSync("xdotool", ["key", "Escape"], X11);
  await waitFor(async () => !(await page("return document.querySelector('.focus-panes').hasAttribute('data-focus-resizing')")) && Math.abs((await firstWidth()) - before) <= 1, { what: "the stored sizes back" });
  execFileSync("xdotool", ["mouseup", "1", "mousemove", ...at(sash[0], sash[1]), "mousedown", "1", "mousemove", ...at(sash[0] + 60, sash[1]), "mousemove", ...at(sash[0] + 120, sash[1]), "mouseup", "1"], X11);
  await waitFor(async () => (await firstWidth()) > before + 60, { what: "the committed sizes" });
  const stored = JSON.parse(await page("return localStorage.getItem('orvex.focusLayout.v1')"));
  assert.ok(Object.keys(stored.widths).length >= 2, JSON.stringify(stored));
  await page("document.querySelector('[data-focus-sash=\"column-1\"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))");
  await waitFor(async () => Math.abs((await firstWidth()) - before) <= 1, { what: "equal sizes again" });
});

test("the add-chat menu and the list of chats with no room on screen", async () => {
  await click(".focus-header-chevron");
  await waitFor(() => page("return !!document.querySelector('[role=menu][aria-label=\"Add a chat\"]')"), { what: "the add-chat menu" });
  const items = await page("return [...document.querySelectorAll('[role=menu][aria-label=\"Add a chat\"] [role=menuitem]')].map((b) => b.innerText.split('\\n')[0])");
  assert.deepEqual(items, ["Start new", "Continue", "Import"]);
  await shot("focus-add-menu");
  await click('[data-add-choice="continue"]');
  await waitFor(async () => /No chats to continue/i.test(await text(".focus-add-popover")), { what: "the continue picker" });
  await page("document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await waitFor(() => page("return !document.querySelector('.focus-add-popover')"), { what: "the menu closed" });

  // Beyond the columns that fit, chats wait behind "+n more".
  const capacity = await page("return window.__orvexModes.get().capacity");
  const alpha = path.join(root, "alpha");
  while ((await page("return window.__orvexModes.get().focusGrid.columns.length")) < capacity || (await page("return window.__orvexModes.get().focusGrid.overflow.length")) === 0) {
    await workingChatIn(alpha);
    if ((await page("return window.__orvexModes.get().focusGrid.columns.flat().length")) > 12) break;
  }
  await waitFor(() => page("return !!document.querySelector('.focus-header-more')"), { what: "the more button" });
  const more = await text(".focus-header-more");
  assert.match(more, /^\+\d+ more$/);
  await click(".focus-header-more");
  await waitFor(() => page("return !!document.querySelector('[aria-label=\"More chats\"] [role=listbox], [aria-label=\"More chats\"]')"), { what: "the more list" });
  await shot("focus-more");
  pressX11Keys(["Escape", "ctrl+shift+e"], { window: workspaceWindows().at(-1) });
  await waitFor(() => page("return !document.querySelector('[data-focus-view]')"), { what: "the workspace again" });
});
