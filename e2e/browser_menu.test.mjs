// A real right-click in a browser tab (xdotool on the test display, the
// driven window brought to the front as a person would). The tab's webview
// sits in the window that opened it, and its page events go to that window:
// on a link the page's own menu is left to the window, so no native menu
// shows, and the tab knows the link as the element clicked; in a text field
// the native menu shows. Then the Browser view's own page menu: a right-click
// on a link shows the link group, "Developer" and "Inspect", and its "Open
// link in new tab" opens the link in a new tab; one on the bare page shows
// the page menu's four groups.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import http from "node:http";
import { invokeIn, KEY, openProgram, shot as screenshot, waitFor, X11 } from "./webdriver.mjs";

let session;
let server;
let base;
let label;
const bounds = { x: 40, y: 60, width: 700, height: 500 };
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const VIEW = `document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`;
const MENU = `document.querySelector('[role=menu][aria-label="Page actions"]')`;

async function invoke(name, args) {
  const answer = await invokeIn(session, name, args);
  if (!answer.ok) throw new Error(String(answer.error));
  return answer.value;
}

// The native menus on the display now: mapped windows typed as menus.
function nativeMenus() {
  const tree = execFileSync("xwininfo", ["-root", "-children"], X11);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  return ids.filter((id) => {
    try {
      if (!/Map State: IsViewable/.test(execFileSync("xwininfo", ["-id", id], X11))) return false;
      return /_NET_WM_WINDOW_TYPE_(POPUP_MENU|DROPDOWN_MENU)/.test(execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], X11));
    } catch {
      return false;
    }
  });
}

// A right-click at a point of the driven window's client area, in physical pixels.
async function rightClickAt(x, y) {
  const origin = await invoke("plugin:window|inner_position", { label });
  execFileSync("xdotool", ["mousemove", "--sync", String(origin.x + x), String(origin.y + y), "click", "3"], X11);
}

// A right-click at a point of the Browser view's page area, in CSS pixels.
async function rightClickInView(pageX, pageY) {
  const at = await page(`const r = ${VIEW}.querySelector('[data-browser-page]').getBoundingClientRect(), k = window.devicePixelRatio || 1;
    return { x: Math.round((r.left + arguments[0]) * k), y: Math.round((r.top + arguments[1]) * k) }`, [pageX, pageY]);
  await rightClickAt(at.x, at.y);
}

const menuLabels = () => page(`return [...${MENU}.querySelectorAll('[role=menuitem] .context-menu-label')].map((n) => n.textContent)`);

before(async () => {
  server = http.createServer((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<title>Menu page</title><body style='margin:0;font:24px sans-serif'>" +
      "<a id=link href='/next?x=1' style='position:absolute;left:20px;top:20px;width:300px;height:60px;display:block'>Next page</a>" +
      "<input id=field style='position:absolute;left:20px;top:200px;width:300px;height:40px'></body>");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}/`;
  session = await openProgram();
  label = await page("return window.__ORVEX__.windowLabel");
  assert.notEqual(label, "main");
  assert.equal(await invoke("browser_open", { tab: 3, url: base, bounds }), null);
  await waitFor(async () => (await invoke("browser_screenshot", { tab: 3, clip: { x: 0, y: 0, width: 10, height: 10 } }))?.length > 0,
    { what: "the tab page" });
  assert.equal(await invoke("plugin:window|set_focus", { label }), null);
});

after(async () => {
  if (session) {
    await invoke("browser_close", { tab: null }).catch(() => {});
    await page(`for (const key of ["orvex.browser.tabs", "orvex.browser.panel", "orvex.browser.lastUrl", "orvex.browser.recents"]) localStorage.removeItem(key)`).catch(() => {});
    await session.close();
  }
  if (server) server.close();
});

test("a right-click on a link shows no native menu and names the link; in a text field the native menu shows", async () => {
  assert.equal(await invoke("browser_context_element", { tab: 3 }), null);
  // The text field first: the native menu shows, which is what the next check would see.
  await rightClickAt(bounds.x + 100, bounds.y + 220);
  await waitFor(() => nativeMenus().length > 0, { what: "the native menu of the text field" });
  execFileSync("xdotool", ["key", "Escape"], X11);
  await waitFor(() => nativeMenus().length === 0, { what: "the native menu closed" });

  await rightClickAt(bounds.x + 100, bounds.y + 50);
  const element = await waitFor(async () => {
    const e = await invoke("browser_context_element", { tab: 3 });
    return e?.item?.tag === "a" ? e : false;
  }, { what: "the link as the right-clicked element" });
  assert.deepEqual([element.item.href, element.item.text, element.url], ["/next?x=1", "Next page", base]);
  assert.deepEqual(element.item.rect, { x: 20, y: 20, width: 300, height: 60 });
  // The answer came back from the tab's page after the click's menu request
  // reached the window: a native menu would be on the display by now.
  assert.deepEqual(nativeMenus(), []);
});

test("the Browser view's page menu on a real right-click: a link's items and Open link in new tab, then the bare page's four groups", async () => {
  assert.equal(await invoke("browser_close", { tab: 3 }), null);
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Browser'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Browser')).click()`);
  await waitFor(() => page(`return !!${VIEW}`), { what: "the Browser view" });
  await session.click('[data-surface="browser"] input[aria-label="Address"]');
  await session.typeKeys(`${base.replace("http://", "")}${KEY.enter}`);
  // The page's title arrives as the tab's own event, which now reaches this window.
  await waitFor(() => page(`return ${VIEW}.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('Menu page')`), { what: "the page's title on its tab" });
  const tabsBefore = await page(`return ${VIEW}.querySelectorAll('[role=tab]').length`);

  await rightClickInView(100, 50);
  await waitFor(() => page(`return !!${MENU}`), { what: "the page menu over the link" });
  assert.deepEqual(await menuLabels(), ["Open link in new tab", "Open link in background tab", "Open link in default browser",
    "Copy link address", "Add link to chat", "Send link to phone", "Developer", "Inspect"]);
  // The menu is drawn over the page's still, which the screenshot shows.
  await waitFor(() => page(`return !!document.querySelector('[data-browser-still] img')`), { what: "the page's still under the menu" });
  await shot("browser-page-menu-link");
  await page(`[...${MENU}.querySelectorAll('[role=menuitem]')].find((n) => n.textContent.includes('Open link in new tab')).click()`);
  await waitFor(() => page(`return !${MENU}`), { what: "the menu closed" });
  await waitFor(() => page(`return ${VIEW}.querySelectorAll('[role=tab]').length === ${tabsBefore + 1} &&
    ${VIEW}.querySelector('input[aria-label="Address"]').value === arguments[0]`, [`${base}next?x=1`]), { what: "the link in a new selected tab" });
  await waitFor(() => page(`return !document.querySelector('[data-browser-still]')`), { what: "the live page back" });
  // The new tab's page has loaded once its title is on the tab: a right-click
  // before that lands on the page that is still being replaced.
  await waitFor(() => page(`return ${VIEW}.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('Menu page')`), { what: "the new tab's page loaded" });

  await rightClickInView(500, 400);
  await waitFor(() => page(`return !!${MENU}`), { what: "the page menu on the bare page" });
  const groups = await page(`const out = [[]];
    for (const n of ${MENU}.querySelectorAll('[role=menuitem], [role=separator]')) {
      if (n.getAttribute('role') === 'separator') out.push([]); else out.at(-1).push(n.querySelector('.context-menu-label').textContent);
    }
    return out`);
  assert.deepEqual(groups, [
    ["Back", "Forward", "Reload", "Reload without cache"],
    ["Pick and comment", "Screenshot visible page", "Screenshot an area", "Add page address to chat", "Send page to phone"],
    ["Developer", "Inspect"],
    ["Copy page address", "Open page in default browser", "Print…"],
  ]);
  await shot("browser-page-menu-page");
  await session.typeKeys(KEY.escape);
  await waitFor(() => page(`return !${MENU}`), { what: "the page menu closed by Escape" });
});
