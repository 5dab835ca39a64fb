// The browser as a person reaches it: the new-tab menu opens the full-page
// Browser view; a web link handed to the window with no view open goes to
// the Browser panel beside the chats; a right-click on a link shows "Link
// actions" and a middle click opens a background tab with its toast.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openProgram, shot as screenshot, waitFor } from "./webdriver.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);

before(async () => {
  session = await openProgram();
});

after(async () => {
  if (session) {
    // The panel's tabs and its open state outlive the program: the tests after
    // this one start without them.
    await page(`for (const key of ["orvex.browser.tabs", "orvex.browser.panel", "orvex.browser.lastUrl", "orvex.browser.recents"]) localStorage.removeItem(key)`).catch(() => {});
    await session.close();
  }
});

test("the new-tab menu opens the Browser view with its tab strip and address field", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Browser'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Browser')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`), { what: "the Browser view" });
  const texts = await page(`const v = document.querySelector('[data-surface="browser"] section[aria-label="Browser"]');
    return { tabs: [...v.querySelectorAll('[role=tab]')].map((t) => t.textContent.trim()), placeholder: v.querySelector('input').placeholder, empty: v.querySelector('[data-browser-page]').textContent }`);
  assert.deepEqual(texts.tabs, ["New tab"]);
  assert.equal(texts.placeholder, "Search or type an address");
  assert.match(texts.empty, /Search or type an address above\.Right-click a link in a chat and pick Open in Orvex to load it here\./);
  await shot("browser-view");
  await page(`document.querySelector('[data-surface="browser"] button[aria-label="Close Browser"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface="browser"]')`), { what: "the view closed" });
});

test("a web link with no view open goes to the Browser panel", async () => {
  await page(`window.dispatchEvent(new CustomEvent("orvex:open-in-browser", { detail: "http://127.0.0.1:9/docs" }))`);
  await waitFor(() => page(`return !!document.querySelector('aside[aria-label="Browser panel"]')`), { what: "the Browser panel" });
  const tab = await page(`return document.querySelector('aside[aria-label="Browser panel"] [role=tab][aria-selected=true]').textContent.trim()`);
  assert.equal(tab, "http://127.0.0.1:9/docs");
  await shot("browser-panel");
  await page(`document.querySelector('aside[aria-label="Browser panel"] button[aria-label="Close Browser panel"]').click()`);
  await waitFor(() => page(`return !document.querySelector('aside[aria-label="Browser panel"]')`), { what: "the panel closed" });
});

test("a right-click on a link shows Link actions; middle clicks open background tabs", async () => {
  await page(`const a = document.createElement('a'); a.href = 'https://example.com/a'; a.textContent = 'a link'; a.id = 'e2e-link';
    a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:5;color:#8cf'; document.getElementById('root').appendChild(a);`);
  await page(`const a = document.getElementById('e2e-link'); const r = a.getBoundingClientRect();
    a.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 4, clientY: r.top + 4 }))`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Link actions"]')`), { what: "the Link actions menu" });
  const items = await page(`return [...document.querySelectorAll('[role=menu][aria-label="Link actions"] [role=menuitem]')].map((n) => n.textContent.trim())`);
  assert.deepEqual(items, ["Open in Orvex browser", "Open in background tab", "Open in default browser", "Copy link", "Copy link text", "Send to phone"]);
  await shot("link-actions");
  await page(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  for (let i = 0; i < 3; i++)
    await page(`document.getElementById('e2e-link').dispatchEvent(new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 }))`);
  await waitFor(() => page(`return document.querySelector('[data-background-toast]')?.textContent.includes('Opened 3 background tabs')`), { what: "the toast" });
  await shot("background-toast");
  await page(`[...document.querySelectorAll('[data-background-toast] button')].find((b) => b.textContent === 'Show').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`), { what: "the Browser view from Show" });
  await shot("browser-tabs-shown");
});
