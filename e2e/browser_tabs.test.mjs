// Browser tabs in the real program: a tab opened from the page's bridge is a
// live page over the window that opened it (the driver's workspace window,
// not "main"), reached by the tab commands. That window is brought to the
// front as a person would before the screen is read.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";

let session;
let server;
let base;

async function invoke(name, args) {
  const answer = await invokeIn(session, name, args);
  if (!answer.ok) throw new Error(String(answer.error));
  return answer.value;
}
const bounds = { x: 40, y: 60, width: 700, height: 500 };

// The colour of one pixel of the test display, as "#RRGGBB".
function screenPixel(x, y) {
  const out = execFileSync("import", ["-display", process.env.ORVEX_E2E_DISPLAY, "-window", "root",
    "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"], { encoding: "utf8" });
  const m = /#([0-9A-F]{6})/i.exec(out);
  return m ? `#${m[1].toUpperCase()}` : "";
}

before(async () => {
  server = http.createServer((req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<title>Tab page</title><body style='background:#1d4ed8;color:white;font:32px sans-serif'>" +
      "<h1 id=h>A live tab page</h1></body>");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${server.address().port}/`;
  session = await openProgram();
});

after(async () => {
  if (session) {
    await invoke("browser_close", { tab: null }).catch(() => {});
    await session.close();
  }
  if (server) server.close();
});

test("browser_open shows a live page over the calling window, reached by the tab commands", async () => {
  const label = await session.execute("return window.__ORVEX__.windowLabel");
  assert.notEqual(label, "main");
  assert.equal(await invoke("browser_open", { tab: 7, url: ` ${base} `, bounds }), null);
  const png = await waitFor(async () => {
    const data = await invoke("browser_screenshot", { tab: 7, clip: { x: 0, y: 0, width: 100, height: 80 } });
    return typeof data === "string" && data.length > 0 ? data : false;
  }, { what: "a screenshot of the tab" });
  const bytes = Buffer.from(png, "base64");
  assert.equal(bytes.subarray(1, 4).toString(), "PNG");
  assert.equal(bytes.readUInt32BE(16), 100);
  assert.equal(bytes.readUInt32BE(20), 80);

  // On the screen: the calling window to the front, and the middle of the
  // tab's rectangle shows the page's own blue.
  assert.equal(await invoke("plugin:window|set_focus", { label }), null);
  const origin = await invoke("plugin:window|inner_position", { label });
  const x = origin.x + bounds.x + bounds.width / 2;
  const y = origin.y + bounds.y + bounds.height / 2;
  await waitFor(() => screenPixel(x, y) === "#1D4ED8", { what: "the tab page on the screen" });
  await shot("browser-tab-over-its-window", 300);
  if (process.env.ORVEX_E2E_SHOTS) {
    const page = await invoke("browser_screenshot", { tab: 7 });
    fs.writeFileSync(path.join(process.env.ORVEX_E2E_SHOTS, "browser-tab-page.png"), Buffer.from(page, "base64"));
  }
  assert.equal(await invoke("browser_select", { tab: 8 }), false);
  await assert.rejects(invoke("browser_zoom", { tab: 8, factor: 2 }), /That browser tab is not open/);
  assert.equal(await invoke("browser_zoom", { tab: 7, factor: 1.5 }), null);
  assert.equal(await invoke("browser_close", { tab: 7 }), null);
  await assert.rejects(invoke("browser_history", { tab: 7, action: "reload" }), /That browser tab is not open/);
});
