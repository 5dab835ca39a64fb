// Browser tabs in the real program: a tab opened from the page's bridge is a
// live page over the main window, reached by the tab commands.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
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

test("browser_open shows a live page over the main window, reached by the tab commands", async () => {
  assert.equal(await invoke("browser_open", { tab: 7, url: ` ${base} `, bounds }), null);
  const png = await waitFor(async () => {
    const data = await invoke("browser_screenshot", { tab: 7, clip: { x: 0, y: 0, width: 100, height: 80 } });
    return typeof data === "string" && data.length > 0 ? data : false;
  }, { what: "a screenshot of the tab" });
  const bytes = Buffer.from(png, "base64");
  assert.equal(bytes.subarray(1, 4).toString(), "PNG");
  assert.equal(bytes.readUInt32BE(16), 100);
  assert.equal(bytes.readUInt32BE(20), 80);
  await shot("browser-tab-over-main", 300);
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
