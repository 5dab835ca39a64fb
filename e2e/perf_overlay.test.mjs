// The performance overlay's live rows, the tab-switch measure and the
// release notes in the real program: real keys open the overlay, its frame
// rate, long tasks and hover counts fill in; with the measure switched on a
// tab switch leaves an "orvex:tab-switch" measure; What's new shows the
// release notes as formatted text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { closeProgram, openWorkspaceWindow, pressX11Keys, shot, waitFor } from "./webdriver.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const row = (name) => page(`return document.querySelector('[aria-label=Performance] [data-perf-row="${name}"]')?.textContent ?? null`);

before(async () => {
  session = await openWorkspaceWindow(WORKSPACE);
  // Both switches are read when the page loads.
  await page("localStorage.setItem('orvex.measureNavigation', '1'); localStorage.setItem('orvex.installedUpdate', JSON.stringify({ version: '0.16.0' })); window.__beforeReload = true; location.reload()");
  await waitFor(async () => (await page(`return !window.__beforeReload && ${WORKSPACE[0]}`)) === true, { what: "the reloaded workspace" });
});

after(() => closeProgram(session));

test("a tab switch chosen in the strip leaves an orvex:tab-switch measure", async () => {
  const first = await page("return window.__orvexWorkspace.state().activeTabId");
  await page("window.__orvexWorkspace.root.tabs.newSessionTab()");
  await waitFor(async () => (await page("return window.__orvexWorkspace.state().activeTabId")) !== first, { what: "a second tab" });
  await page(`document.querySelector('[data-title-tab-id="${first}"] [data-title-tab]').click()`);
  await waitFor(async () => (await page("return window.__orvexWorkspace.state().activeTabId")) === first, { what: "the first tab again" });
  const measures = await waitFor(async () => {
    const m = await page("return performance.getEntriesByName('orvex:tab-switch', 'measure').map((e) => [e.duration, e.detail?.commitMs])");
    return m.length ? m : null;
  }, { what: "the measure" });
  const [duration, commitMs] = measures.at(-1);
  assert.ok(typeof commitMs === "number" && commitMs >= 0 && duration >= commitMs, JSON.stringify(measures));
  // A switch by key counts as well.
  pressX11Keys(["ctrl+2"]);
  await waitFor(async () => (await page("return performance.getEntriesByName('orvex:tab-switch', 'measure').length")) > measures.length, { what: "a measure of the key's switch" });
});

test("Ctrl+Alt+Shift+P opens the overlay with live frame rate, long task and hover rows", async () => {
  pressX11Keys(["ctrl+alt+shift+p"]);
  await waitFor(() => page("return !!document.querySelector('[aria-label=Performance]')"), { what: "the overlay" });
  const fps = await waitFor(async () => {
    const text = await row("fps");
    const m = text && /^(\d+) · worst (\d+)ms · stutters (\d+)$/.exec(text);
    return m && Number(m[1]) > 0 ? m : null;
  }, { what: "a frame rate" });
  assert.ok(Number(fps[1]) > 0);
  assert.match(await row("long-tasks"), /^(not supported|\d+ · longest \d+ms)$/);
  assert.match(await row("glide"), /^\d+ glide · \d+ snap · \d+ hide$/);
  assert.equal(await row("surface"), "hover a list…");
  await shot("perf-overlay-live");
  await page("document.querySelector('[aria-label=\"Close performance overlay\"]').click()");
  await waitFor(() => page("return !document.querySelector('[aria-label=Performance]')"), { what: "the overlay closed" });
  assert.equal(await page("return localStorage.getItem('orvex.perfOverlay')"), "false");
});

test("What's new shows the release notes formatted", async () => {
  await waitFor(() => page("return [...document.querySelectorAll('[data-update-area] button')].some((b) => /What's new/.test(b.textContent))"), { what: "the update notice" });
  await page("[...document.querySelectorAll('[data-update-area] button')].find((b) => /What's new/.test(b.textContent)).click()");
  const list = await waitFor(() => page("return document.querySelector('[role=dialog] article')?.querySelectorAll('li').length || null"), { what: "the notes as a list" });
  assert.ok(list >= 3, `${list} list items`);
  assert.ok(await page("return [...document.querySelectorAll('[role=dialog] article h3, [role=dialog] article h2')].some((h) => h.textContent.trim() === 'Added')"));
  assert.equal(await page("return document.querySelector('#whats-new-description').textContent"), "Orvex 0.16.0 · 20 Dec 2026");
  await shot("perf-whats-new");
  await page("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Close').click()");
});
