// A real right-click in a browser tab (xdotool on the test display, "main"
// brought to the front as a person would): on a link the page's own menu is
// left to the window, so no native menu shows, and the tab knows the link
// as the element clicked; in a text field the native menu shows. The menu's
// own event ("browser://context-menu") goes to "main" alone, whose page the
// driver does not reach, so its fields are not read here.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import http from "node:http";
import { invokeIn, openProgram, waitFor, X11 } from "./webdriver.mjs";

let session;
let server;
let base;
const bounds = { x: 40, y: 60, width: 700, height: 500 };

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

async function rightClickAt(pageX, pageY) {
  const origin = await invoke("plugin:window|inner_position", { label: "main" });
  execFileSync("xdotool", ["mousemove", "--sync", String(origin.x + bounds.x + pageX), String(origin.y + bounds.y + pageY), "click", "3"], X11);
}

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
  assert.equal(await invoke("browser_open", { tab: 3, url: base, bounds }), null);
  await waitFor(async () => (await invoke("browser_screenshot", { tab: 3, clip: { x: 0, y: 0, width: 10, height: 10 } }))?.length > 0,
    { what: "the tab page" });
  assert.equal(await invoke("plugin:window|set_focus", { label: "main" }), null);
});

after(async () => {
  if (session) {
    await invoke("browser_close", { tab: null }).catch(() => {});
    await session.close();
  }
  if (server) server.close();
});

test("a right-click on a link shows no native menu and names the link; in a text field the native menu shows", async () => {
  assert.equal(await invoke("browser_context_element", { tab: 3 }), null);
  // The text field first: the native menu shows, which is what the next check would see.
  await rightClickAt(100, 220);
  await waitFor(() => nativeMenus().length > 0, { what: "the native menu of the text field" });
  execFileSync("xdotool", ["key", "Escape"], X11);
  await waitFor(() => nativeMenus().length === 0, { what: "the native menu closed" });

  await rightClickAt(100, 50);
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
