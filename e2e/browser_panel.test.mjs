// The browser as a person reaches it: the new-tab menu opens the full-page
// Browser view; a web link handed to the window with no view open goes to
// the Browser panel beside the chats; a right-click on a link shows "Link
// actions" and a middle click opens a background tab with its toast; a
// page that posts JSON shows its requests' bodies and answers in the
// console and network panel.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { openProgram, pressX11Keys, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

let session;
let server;
let posting;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);

// A page that posts JSON by fetch and by XMLHttpRequest and reads the JSON
// answers, which repeat what was posted.
const POSTING_PAGE = `<title>Posting page</title><body style="font:20px sans-serif;background:#1e3a5f;color:white">
<h1>Posting page</h1><p id=out>waiting</p><script>
const out = document.getElementById("out"), done = [];
fetch("/api/fetch", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ from: "fetch", items: [1, 2] }) })
  .then((r) => r.json()).then((j) => { done.push(j.got.from); out.textContent = done.join(" "); });
const x = new XMLHttpRequest();
x.open("POST", "/api/xhr");
x.setRequestHeader("Content-Type", "application/json");
x.onload = () => { done.push(JSON.parse(x.responseText).got.from); out.textContent = done.join(" "); };
x.send(JSON.stringify({ from: "xhr", note: "sent by XMLHttpRequest" }));
</script>`;

before(async () => {
  server = http.createServer((req, res) => {
    if (req.method === "POST" && req.url.startsWith("/api/")) {
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", () => {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ ok: true, path: req.url, got: JSON.parse(body) }));
      });
      return;
    }
    res.writeHead(200, { "content-type": "text/html" });
    res.end(POSTING_PAGE);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  posting = `http://127.0.0.1:${server.address().port}/posting`;
  session = await openProgram();
});

after(async () => {
  if (session) {
    // The panel's tabs and its open state outlive the program: the tests after
    // this one start without them.
    await page(`for (const key of ["orvex.browser.tabs", "orvex.browser.panel", "orvex.browser.lastUrl", "orvex.browser.recents", "orvex.insetLayout"]) localStorage.removeItem(key)`).catch(() => {});
    await session.close();
    // Nor with the tabs these tests opened.
    sql("DELETE FROM workspace_snapshot");
  }
  if (server) server.close();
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

const VIEW = `document.querySelector('[data-surface="browser"]:not([aria-hidden]) section[aria-label="Browser"]')`;
const PANEL = `document.querySelector('aside[aria-label="Browser panel"]')`;

async function closeView() {
  await page(`${VIEW}.querySelector('button[aria-label="Close Browser"]').click()`);
  await waitFor(() => page(`return !${VIEW}`), { what: "the Browser view closed" });
}

test("the Browser view is reached from the menu bar and Focus, leads with its header row, and Ctrl+Shift+U swaps it for the panel", async () => {
  // The earlier tests leave background tabs and perhaps the view: start from the workspace alone.
  if (await page(`return !!${VIEW}`)) await closeView();
  await page(`document.querySelector('[data-menu-title=view]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menuitem]')].some((b) => b.textContent.trim() === 'Browser')`), { what: "the View menu's Browser" });
  await page(`[...document.querySelectorAll('[role=menuitem]')].find((b) => b.textContent.trim() === 'Browser').click()`);
  await waitFor(() => page(`return !!${VIEW}`), { what: "the Browser view from the menu bar" });
  // The full page: the header row with the address field, as a drag region of the window, then the tab strip.
  const rows = await page(`const rows = [...${VIEW}.children];
    return { header: rows[0].matches('header[data-window-drag-region]') && !!rows[0].querySelector('input[placeholder="Search or type an address"]'), strip: rows[1].getAttribute('role') }`);
  assert.deepEqual(rows, { header: true, strip: "tablist" });
  await shot("browser-view-header-row");
  await closeView();

  pressX11Keys(["ctrl+shift+e"]);
  await waitFor(() => page(`return !!document.querySelector('[data-focus-view] button[aria-label="Browser"]')`), { what: "Focus with its Browser button" });
  await shot("focus-browser-button");
  await page(`document.querySelector('[data-focus-view] button[aria-label="Browser"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-focus-view]') && !!${VIEW}`), { what: "the Browser view from Focus" });

  // Over the full-page view the key closes it and opens the panel; again, it closes the panel. These are
  // real presses: the window hands Ctrl+Shift+U to the page before GTK's input method, which would
  // otherwise start typing a Unicode character with it.
  const ctrlShiftU = () => pressX11Keys(["ctrl+shift+u"]);
  const SLID_IN = `document.querySelector('[data-panel-phase="open"] aside[aria-label="Browser panel"]')`;
  await ctrlShiftU();
  await waitFor(() => page(`return !${VIEW} && !!${SLID_IN}`), { what: "the panel in place of the view" });
  await shot("browser-panel-from-key");
  await ctrlShiftU();
  await waitFor(() => page(`return !${PANEL}`), { what: "the panel closed by the key" });
  await ctrlShiftU();
  await waitFor(() => page(`return !!${SLID_IN}`), { what: "the panel opened by the key" });
  await ctrlShiftU();
  await waitFor(() => page(`return !${PANEL}`), { what: "the panel closed again" });
  // In the composer's field too the key is the window's: the panel opens and nothing is typed.
  await page(`document.querySelector('[data-composer] textarea').focus()`);
  await ctrlShiftU();
  await waitFor(() => page(`return !!${SLID_IN}`), { what: "the panel opened from the composer" });
  assert.equal(await page(`return document.querySelector('[data-composer] textarea').value`), "");
  await shot("browser-panel-from-composer-key");
  await ctrlShiftU();
  await waitFor(() => page(`return !${PANEL}`), { what: "the panel closed from the composer" });
});

test("in the inset layout the Browser view is a strip tab that keeps its tab while another shows", async () => {
  await page(`localStorage.setItem("orvex.insetLayout", "1"); window.dispatchEvent(new CustomEvent("orvex:inset-layout-change", { detail: true }))`);
  await waitFor(() => page(`return !!document.querySelector('[data-workspace-root][data-layout=inset]')`), { what: "the inset layout" });
  const TAB = `document.querySelector('[data-title-tab-id="app-view:browser"]')`;
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Browser'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Browser')).click()`);
  await waitFor(() => page(`return !!${VIEW} && !!${TAB}?.querySelector('[data-title-tab-active]')`), { what: "the Browser view with its active strip tab" });
  // Tabbed, the view leads with its tab strip.
  assert.equal(await page(`return ${VIEW}.children[0].getAttribute('role')`), "tablist");
  await page(`window.__keptBrowser = ${VIEW}`);
  await shot("inset-browser-tab");
  // Another tab shows (a new chat's, in a tab of its own): the view hides, alive, and keeps its tab.
  const tabsBefore = await page("return window.__orvexWorkspace.root.store.get().tabs.length");
  await page(`document.querySelector('[data-new-tab-group] button').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().tabs.length === ${tabsBefore + 1}`), { what: "the new chat's tab" });
  await waitFor(() => page(`const s = document.querySelector('[data-surface="browser"]');
    return s?.getAttribute('aria-hidden') === 'true' && getComputedStyle(s).visibility === 'hidden' && !!${TAB} && !${TAB}.querySelector('[data-title-tab-active]')`), { what: "the view hidden with its tab kept" });
  await shot("inset-browser-tab-kept");
  await page(`${TAB}.querySelector('[data-title-tab]').click()`);
  await waitFor(() => page(`return ${VIEW} === window.__keptBrowser && !!${TAB}.querySelector('[data-title-tab-active]')`), { what: "the same view back from its tab" });
  await closeView();
  await waitFor(() => page(`return !${TAB}`), { what: "the view's tab closed with it" });
  await page(`localStorage.removeItem("orvex.insetLayout"); window.dispatchEvent(new CustomEvent("orvex:inset-layout-change", { detail: false }))`);
  await waitFor(() => page(`return !document.querySelector('[data-workspace-root][data-layout=inset]')`), { what: "the default layout again" });
});

test("a page's posted JSON and its answers show in the network list, its details and the chat text", async () => {
  await page(`window.__handed = []; window.addEventListener("orvex:attach-to-chat", (e) => window.__handed.push(...e.detail.attachments.map((a) => a.text)))`);
  await page(`window.dispatchEvent(new CustomEvent("orvex:open-in-browser", { detail: ${JSON.stringify(posting)} }))`);
  await waitFor(() => page(`return !!${PANEL}`), { what: "the Browser panel" });
  await page(`${PANEL}.querySelector('button[aria-label="Console and network"]').click()`);
  await waitFor(() => page(`return !!${PANEL}.querySelector('[data-dev-panel]')`), { what: "the console and network panel" });
  await page(`[...${PANEL}.querySelectorAll('[data-dev-panel] button')].find((b) => b.textContent.startsWith('Network')).click()`);
  const ROWS = `[...${PANEL}.querySelectorAll('[data-dev-rows] li')]`;
  // One row per request, typed as the script's.
  const rows = await waitFor(() => page(`const rows = ${ROWS}.map((li) => [...li.children].slice(0, 4).map((c) => c.textContent));
    return rows.filter((r) => r[2].includes('/api/')).length === 2 && rows.every((r) => !r[2].includes('/api/') || r[1] === '200') ? rows : false`), { what: "the two posts answered" });
  const api = rows.filter((r) => r[2].includes("/api/"));
  assert.deepEqual(api.map((r) => [r[0], r[1], r[2].replace(/^.*\/api\//, "/api/"), r[3]]), [["POST", "200", "/api/fetch", "Fetch"], ["POST", "200", "/api/xhr", "XHR"]]);
  assert.deepEqual(rows.filter((r) => r[2].includes("/posting")).map((r) => r[3]), ["Document"]);
  await shot("browser-network-rows");

  const pretty = (v) => JSON.stringify(v, null, 2);
  const DETAILS = `${PANEL}.querySelector('[data-dev-details]')`;
  const tab = (name) => page(`[...${DETAILS}.querySelectorAll('[role=tab]')].find((t) => t.textContent === '${name}').click()`);
  const cases = [
    { path: "/api/fetch", sent: { from: "fetch", items: [1, 2] } },
    { path: "/api/xhr", sent: { from: "xhr", note: "sent by XMLHttpRequest" } },
  ];
  for (const c of cases) {
    await page(`${ROWS}.find((li) => li.textContent.includes(${JSON.stringify(c.path)})).click()`);
    await waitFor(() => page(`return !!${DETAILS}`), { what: `the details of ${c.path}` });
    assert.deepEqual(await page(`return [...${DETAILS}.querySelectorAll('[role=tab]')].map((t) => t.textContent)`), ["Headers", "Payload", "Response"]);
    // The headers the core captured, the answer's among them.
    const headers = await page(`return ${DETAILS}.textContent`);
    assert.match(headers, /Response headers.*content-typeapplication\/json.*Request headers/is);
    if (c.path === "/api/fetch") await shot("browser-network-headers");
    await tab("Payload");
    assert.equal(await page(`return ${DETAILS}.querySelector('pre').textContent`), pretty(c.sent));
    await shot(`browser-network-payload${c.path.replace("/api/", "-")}`);
    await tab("Response");
    const shown = await waitFor(() => page(`return ${DETAILS}.querySelector('[data-response-body]')?.textContent ?? (${DETAILS}.textContent.includes('no longer available') ? 'gone' : false)`), { what: `the response of ${c.path}` });
    assert.equal(shown, pretty({ ok: true, path: c.path, got: c.sent }));
    await shot(`browser-network-response${c.path.replace("/api/", "-")}`);
    await page(`[...${DETAILS}.querySelectorAll('button')].find((b) => b.textContent === 'Add to chat').click()`);
    const text = await waitFor(() => page(`return window.__handed.find((t) => t.includes(${JSON.stringify(c.path)})) ?? false`), { what: `the chat text of ${c.path}` });
    assert.match(text, new RegExp(`^Browser network request: POST http://127\\.0\\.0\\.1:\\d+${c.path}\\nstatus: 200 OK · application/json`));
    assert.ok(text.includes(`request body:\n${JSON.stringify(c.sent)}`), text);
    assert.ok(text.includes(`response body:\n${JSON.stringify({ ok: true, path: c.path, got: c.sent })}`), text);
    await page(`${DETAILS}.querySelector('button[aria-label="Close details"]').click()`);
  }
  await page(`${PANEL}.querySelector('button[aria-label="Close Browser panel"]').click()`);
  await waitFor(() => page(`return !${PANEL}`), { what: "the panel closed" });
});
