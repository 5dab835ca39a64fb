// The Browser view with a real page: the address typed into the field opens
// it; a menu of the view over the page freezes it as a still (the live page
// hidden meanwhile) and brings it back when it closes; the star and Ctrl+D
// bookmark the page and the Bookmarks menu lists it; the More menu's page
// sizes fit the page into the area; the console and network panel opens
// under the page; the side panel has its resize handle.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { KEY, openProgram, shot as screenshot, waitFor } from "./webdriver.mjs";

let session;
let server;
let base;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const view = `document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`;

before(async () => {
  server = http.createServer((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<title>Pane page</title><body style='background:#0f766e;color:white;font:28px sans-serif;margin:0'>" +
      "<h1 style='margin:24px'>A page in the Browser view</h1><p style='margin:24px'><a href='/next'>Next page</a></p></body>");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}/`;
  session = await openProgram();
});

after(async () => {
  if (session) {
    await page(`return window.__ORVEX__.invoke("browser_close", { tab: null })`).catch(() => {});
    await page(`for (const key of ["orvex.browser.tabs", "orvex.browser.panel", "orvex.browser.lastUrl", "orvex.browser.recents", "orvex.browser.bookmarks", "orvex.browser.sizes"]) localStorage.removeItem(key)`).catch(() => {});
    await session.close();
  }
  if (server) server.close();
});

test("an address typed into the field opens the page; the view's menus freeze it as a still", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Browser'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Browser')).click()`);
  await waitFor(() => page(`return !!${view}`), { what: "the Browser view" });
  await session.click('[data-surface="browser"] input[aria-label="Address"]');
  await session.typeKeys(`${base.replace("http://", "")}${KEY.enter}`);
  await waitFor(() => page(`return !${view}.querySelector('button[aria-label="Back"]').disabled`), { what: "the opened tab" });
  assert.equal(await page(`return ${view}.querySelector('input[aria-label="Address"]').value`), base);
  await shot("browser-pane-live");

  await page(`${view}.querySelector('button[aria-label="More"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="More"]')`), { what: "the More menu" });
  const still = await waitFor(() => page(`return document.querySelector('[data-browser-still] img')?.src ?? false`), { what: "the page's still under the menu" });
  assert.match(still, /^data:image\/jpeg;base64,/);
  assert.equal(await page(`return document.documentElement.classList.contains('browser-page-paused')`), true);
  await shot("browser-more-menu");
  await session.typeKeys(KEY.escape);
  await waitFor(() => page(`return !document.querySelector('[data-browser-still]')`), { what: "the live page back after the menu" });
  assert.equal(await page(`return document.documentElement.classList.contains('browser-page-paused')`), false);
  await page(`${view}.querySelector('button[aria-label="More"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-browser-still]')`), { what: "the still under the More menu again" });

  await page(`[...document.querySelectorAll('[role=menu][aria-label="More"] [role=menuitemradio]')].find((b) => b.textContent.startsWith('Phone')).click()`);
  await waitFor(() => page(`return !document.querySelector('[data-browser-still]')`), { what: "the live page back" });
  const sized = await waitFor(() => page(`const p = ${view}.querySelector('[data-browser-page]').getBoundingClientRect();
    return ${view}.querySelector('.browser-device-rim') ? { width: Math.round(p.width), height: Math.round(p.height) } : false`), { what: "the phone size" });
  assert.ok(sized.width <= 375 && sized.height <= 812 && sized.width > 0, JSON.stringify(sized));
  await shot("browser-phone-size");
  await page(`${view}.querySelector('button[aria-label="More"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="More"]')`), { what: "the More menu again" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="More"] [role=menuitem]')].find((b) => b.textContent === 'New size…').click()`);
  await session.click('[role=menu][aria-label="More"] input[aria-label="Width"]');
  await session.typeKeys(`100${KEY.enter}`);
  await waitFor(() => page(`return document.querySelector('[role=menu][aria-label="More"] [role=alert]')?.textContent === 'Use whole numbers from 200 to 4000'`), { what: "the size error" });
  await shot("browser-new-size-error");
  await page(`[...document.querySelectorAll('[role=menu][aria-label="More"] [role=menuitemradio]')].find((b) => b.textContent === 'Fit').click()`);
  await waitFor(() => page(`return !${view}.querySelector('.browser-device-rim')`), { what: "the page filling the area" });
});

test("the star and Ctrl+D bookmark the page, listed in the Bookmarks menu", async () => {
  await page(`${view}.querySelector('button[aria-label="Bookmark this page"]').click()`);
  await waitFor(() => page(`return !!${view}.querySelector('button[aria-label="Remove bookmark"][aria-pressed="true"]')`), { what: "the pressed star" });
  assert.equal(await page(`return ${view}.querySelector('.browser-notice')?.textContent`), "Bookmark addedDismiss");
  await page(`${view}.querySelector('button[aria-label="Bookmarks"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Bookmarks"]')`), { what: "the Bookmarks menu" });
  const rows = await page(`return [...document.querySelectorAll('[role=menu][aria-label="Bookmarks"] [role=menuitem]')].map((b) => b.textContent)`);
  // The page's title reached the view as the tab's own event: the bookmark is named by it.
  assert.deepEqual(rows, ["Remove this pageCtrl+D", `Pane page127.0.0.1:${new URL(base).port}`]);
  await shot("browser-bookmarks-menu");
  await session.typeKeys(KEY.escape);
  await waitFor(() => page(`return !document.querySelector('[role=menu][aria-label="Bookmarks"]')`), { what: "the menu closed" });
  await page(`${view}.querySelector('button[aria-label="Console and network"]').focus()`);
  await session.pressKeys([KEY.control], "d");
  await waitFor(() => page(`return !!${view}.querySelector('button[aria-label="Bookmark this page"]')`), { what: "the bookmark removed by Ctrl+D" });
});

test("the address field suggests the bookmarked and recent pages", async () => {
  await page(`${view}.querySelector('button[aria-label="Bookmark this page"]').click()`);
  await session.click('[data-surface="browser"] input[aria-label="Address"]');
  await waitFor(() => page(`return !!document.querySelector('[role=listbox][aria-label="Suggestions"]')`), { what: "the suggestions" });
  const options = await page(`return [...document.querySelectorAll('[role=listbox][aria-label="Suggestions"] [role=option]')].map((o) => o.textContent)`);
  assert.equal(options[0], `Pane page${base}`);
  await shot("browser-suggestions");
  await session.typeKeys(KEY.escape);
});

test("the console and network panel opens under the page", async () => {
  await page(`${view}.querySelector('button[aria-label="Console and network"]').click()`);
  await waitFor(() => page(`return !!${view}.querySelector('[data-dev-panel]')`), { what: "the panel" });
  const header = await page(`return [...${view}.querySelectorAll('[data-dev-panel] button')].map((b) => b.textContent || b.getAttribute('aria-label'))`);
  assert.deepEqual(header.slice(0, 2).map((t) => t.replace(/\d+$/, "").trim()), ["Console", "Network"]);
  assert.ok(header.includes("Clear console") && header.includes("Close console and network"), header.join("|"));
  await shot("browser-dev-panel");
  await page(`[...${view}.querySelectorAll('[data-dev-panel] button')].find((b) => b.textContent.startsWith('Network')).click()`);
  await shot("browser-dev-panel-network");
  await page(`${view}.querySelector('button[aria-label="Close console and network"]').click()`);
  await page(`document.querySelector('[data-surface="browser"] button[aria-label="Close Browser"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface="browser"]')`), { what: "the view closed" });
});

test("the side panel has a resize handle from 320 pixels up", async () => {
  await page(`window.dispatchEvent(new CustomEvent("orvex:open-in-browser", { detail: ${JSON.stringify(base)} }))`);
  await waitFor(() => page(`return !!document.querySelector('aside[aria-label="Browser panel"]')`), { what: "the Browser panel" });
  const handle = await page(`const h = document.querySelector('aside[aria-label="Browser panel"] [role=separator][aria-label="Resize Browser panel"]');
    return h && { min: h.getAttribute('aria-valuemin'), now: h.getAttribute('aria-valuenow') }`);
  assert.equal(handle.min, "320");
  await shot("browser-side-panel");
  await page(`document.querySelector('aside[aria-label="Browser panel"] [role=separator]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))`);
  await waitFor(() => page(`return JSON.parse(localStorage.getItem('orvex.browser.panel')).width === 520`), { what: "the width back to 520" });
  await page(`document.querySelector('aside[aria-label="Browser panel"] button[aria-label="Close Browser panel"]').click()`);
});
