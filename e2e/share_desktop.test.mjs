// What the Share panel hands to the desktop, in the real program with the
// phone test peer: links opening in a recording default browser and in the
// program's own browser, texts and pictures on the real X clipboard (read
// back with xclip), a shared video playing in place (an unplayable one as a
// file line), and files dragged from a desktop window onto the panel while
// the page is zoomed and under a screen scale of 2.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { drivenWindow, E2E_WORK, invokeIn, openProgram, PAGE_LOADED, shot as screenshot, waitFor, X11 } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, pairPhone, stopPeers } from "./phone_peer.mjs";
import { startNotificationServer } from "./notification_server.mjs";
import { dragFromSource, openDragSource, placeDragSource, windowGeometry } from "./desktop_drag.mjs";
import { pngImage } from "./png.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const work = path.join(E2E_WORK, "share-desktop-e2e");
const opened = path.join(work, "opened");
const desktop = path.join(E2E_WORK, "data", "applications", "orvex-e2e-browser.desktop");
const mimeapps = path.join(E2E_WORK, "config", "mimeapps.list");

let session;
let deviceId;
let phone;
let ask;
let notifications;
let server;
let source;
const served = [];
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 400);

before(async () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  // https and http addresses (and MP4 videos) open in a recording "browser".
  const recorder = path.join(work, "record-url");
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.dirname(desktop), { recursive: true });
  fs.writeFileSync(desktop, `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;video/mp4;\nNoDisplay=true\n`);
  fs.mkdirSync(path.dirname(mimeapps), { recursive: true });
  fs.writeFileSync(mimeapps, "[Default Applications]\nx-scheme-handler/https=orvex-e2e-browser.desktop\nx-scheme-handler/http=orvex-e2e-browser.desktop\nvideo/mp4=orvex-e2e-browser.desktop\n");
  // A page for the program's own browser.
  server = http.createServer((req, res) => served.push(req.url) && res.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><title>Harbour plan</title><h1>The harbour plan</h1>"));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  notifications = await startNotificationServer();
  session = await openProgram();
  await waitFor(() => page("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge" });
  const paired = await pairPhone(session, work, "Desk phone");
  deviceId = paired.deviceId;
  phone = await connectPhone(work, paired.port);
  ask = asker(phone);
});

after(async () => {
  stopPeers();
  if (source) source.child.kill();
  if (session) {
    await page("return window.__ORVEX__.invoke('plugin:webview|set_webview_zoom', { value: 1 })").catch(() => {});
    await forgetPhone(session, deviceId);
    await session.close();
  }
  notifications?.stop();
  server?.close();
  for (const file of [desktop, mimeapps]) fs.rmSync(file, { force: true });
  fs.rmSync(work, { recursive: true, force: true });
});

const openedUrls = () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
const clipboard = (type = "UTF8_STRING", encoding = "utf8") => {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard", "-t", type], { ...X11, encoding, stdio: ["ignore", "pipe", "ignore"], timeout: 5000 });
  } catch {
    return null;
  }
};
// The row showing `text`, or linking to it.
const rowOf = (text) =>
  `[...document.querySelectorAll('[data-share-panel] [data-share-row]')].find((r) => r.innerText.includes(${JSON.stringify(text)}) || [...r.querySelectorAll('a[href]')].some((a) => a.getAttribute('href') === ${JSON.stringify(text)}))`;
// Clicks, as the user does (the clipboard takes only a real click), the button `label` of the row holding `text`.
async function clickInRow(text, label) {
  await page(`document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
    const b = ${rowOf(text)}.querySelector('button[aria-label="${label}"]'); b.scrollIntoView({ block: "center" }); b.setAttribute('data-e2e-target', '');`);
  await session.click("[data-e2e-target]");
}
async function menuPick(text, label) {
  await page(`const at = ${rowOf(text)}.querySelector('.share-bubble'); at.scrollIntoView({ block: "center" }); const r = at.getBoundingClientRect();
    at.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 6, button: 2 }));`);
  await waitFor(() => page(`return !![...document.querySelectorAll('[role=menu][aria-label="Shared item"] [role=menuitem]')].find((i) => i.getAttribute('aria-label') === arguments[0])`, [label]), { what: `"${label}" in the menu` });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Shared item"] [role=menuitem]')].find((i) => i.getAttribute('aria-label') === arguments[0]).click()`, [label]);
}
// The phone's upload of `bytes` as `name` in pieces of 1 MiB.
async function upload(fileId, name, mimeType, bytes) {
  let last;
  for (let offset = 0; offset < bytes.length || offset === 0; offset += 1048576) {
    last = await ask("share.upload", { fileId, offset, size: bytes.length, data: bytes.subarray(offset, offset + 1048576).toString("base64"), name, mimeType });
    assert.equal(last.ok, true, JSON.stringify(last).slice(0, 300));
    if (bytes.length === 0) break;
  }
  assert.equal(last.result.done, true);
}
// A picture dark above, light below.
const png = (width, height) => pngImage(width, height, (_, y) => (y < height / 2 ? [0x30, 0x30, 0x30] : [0xd0, 0xd0, 0xd0]));

test("links reach the default browser and the Orvex browser; texts and pictures reach the X clipboard", async () => {
  // The phone opens a link here: the recording browser gets it.
  const sent = await ask("events.send", {
    items: [
      { id: "o1", kind: "share", payload: { type: "text", text: "https://example.com/opened-by-phone", open: true, entryId: "desk-open-1" } },
      { id: "c1", kind: "share", payload: { type: "clipboard", text: "Gate code 4417", entryId: "desk-clip-1" } },
    ],
  });
  assert.deepEqual(sent.result, { accepted: ["o1", "c1"], rejected: [] });
  await waitFor(() => openedUrls().includes("https://example.com/opened-by-phone"), { what: "the phone's link in the default browser" });
  await waitFor(() => notifications.log().includes("Opened a link from Desk phone"), { what: "the opened-link notification" });
  // The phone's clipboard item is on the X clipboard.
  await waitFor(() => clipboard() === "Gate code 4417", { what: "the phone's clipboard text on the X clipboard" });

  // Links shared in the panel: the default browser, then a browser pane of the program.
  const local = `http://127.0.0.1:${server.address().port}/harbour`;
  await ask("events.send", {
    items: [
      { id: "l1", kind: "share", payload: { type: "link", text: "https://example.com/plan", entryId: "desk-link-1" } },
      { id: "l2", kind: "share", payload: { type: "link", text: local, entryId: "desk-link-2" } },
      { id: "t1", kind: "share", payload: { type: "text", text: "Bring the blue folder", entryId: "desk-text-1" } },
    ],
  });
  const picture = png(96, 64);
  await upload("desk-pic-1", "sketch", "image/png", picture);
  await session.click("[data-share-button]");
  await waitFor(() => page("return document.querySelectorAll('[data-share-panel] [data-share-row]').length").then((n) => n === 6), { what: "six rows" });
  await waitFor(() => page("return document.querySelector('[data-share-panel] .share-picture img')?.naturalWidth").then((w) => w === 96), { what: "the picture" });
  await shot("share-desktop-rows");

  await menuPick("https://example.com/plan", "Open in default browser");
  await waitFor(() => openedUrls().includes("https://example.com/plan"), { what: "the row's link in the default browser" });
  await menuPick(local, "Open in Orvex browser");
  const view = `document.querySelector('[data-surface="browser"] section[aria-label="Browser"]')`;
  await waitFor(() => page(`return ${view}?.querySelector('input[aria-label="Address"]')?.value ?? null`).then((v) => v === local), { what: "the link in a browser pane" });
  await waitFor(() => served.includes("/harbour"), { what: "the page loaded in the browser pane" });
  assert.ok(!openedUrls().includes(local), "the Orvex browser's link stayed out of the default browser");
  await shot("share-desktop-orvex-browser");
  await page(`return window.__ORVEX__.invoke("browser_close", { tab: null })`).catch(() => {});
  await page(`document.querySelector('[data-surface="browser"] button[aria-label="Close Browser"]')?.click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface="browser"]')`), { what: "the browser closed" });

  // Back to the panel: a text row's Copy, then the picture's Copy picture.
  await waitFor(() => page("return !!document.querySelector('[data-share-panel]')").then(async (shown) => shown || (await session.click("[data-share-button]"), false)), { what: "the Share panel again" });
  await clickInRow("Bring the blue folder", "Copy");
  await waitFor(() => clipboard() === "Bring the blue folder", { what: "the row's text on the X clipboard" });
  await page(`const r = [...document.querySelectorAll('[data-share-panel] [data-share-row]')].find((r) => r.querySelector('.share-picture'));
    document.querySelectorAll('[data-e2e-target]').forEach((e) => e.removeAttribute('data-e2e-target'));
    const b = r.querySelector('button[aria-label="Copy picture"]'); b.scrollIntoView({ block: "center" }); b.setAttribute('data-e2e-target', '');`);
  await session.click("[data-e2e-target]");
  const copied = await waitFor(() => {
    const targets = clipboard("TARGETS") ?? "";
    return targets.split("\n").includes("image/png") ? clipboard("image/png", "buffer") : null;
  }, { what: "the picture on the X clipboard as an image" });
  assert.deepEqual([...copied.subarray(1, 4)].map((b) => String.fromCharCode(b)).join(""), "PNG");
  assert.deepEqual([copied.readUInt32BE(16), copied.readUInt32BE(20)], [96, 64]);
  await shot("share-desktop-copied");
});

test("a shared video plays in place; one the webview can't play shows as a file line", async () => {
  const clip = path.join(work, "clip.mp4");
  execFileSync("python3", [path.join(here, "make_video.py"), clip, "1"], { stdio: "ignore" });
  const bytes = fs.readFileSync(clip);
  await upload("desk-video-1", "clip", "video/mp4", bytes);
  await upload("desk-video-2", "broken", "video/mp4", crypto.randomBytes(4096));
  const saved = path.join(process.env.ORVEX_E2E_HOME, "Downloads", "Orvex", "clip.mp4");
  assert.equal(crypto.createHash("sha256").update(fs.readFileSync(saved)).digest("hex"), crypto.createHash("sha256").update(bytes).digest("hex"));

  const video = `document.querySelector('[data-share-panel] [data-share-video$="clip.mp4"] video')`;
  await waitFor(() => page(`const v = ${video}; v?.scrollIntoView({ block: "center" }); return !!v && v.readyState >= 1`), { what: "the video's metadata" });
  const shown = await page(`const v = ${video}; const r = v.getBoundingClientRect(); return { controls: v.controls, inline: v.playsInline, preload: v.preload, size: [v.videoWidth, v.videoHeight], box: [Math.round(r.width), Math.round(r.height)], src: v.currentSrc }`);
  // Streamed from its file through the loopback media address, not read into the page.
  assert.match(shown.src, /^http:\/\/(127\.0\.0\.1|localhost):\d+\//);
  assert.deepEqual({ ...shown, box: undefined, src: undefined }, { controls: true, inline: true, preload: "metadata", size: [640, 480], box: undefined, src: undefined });
  assert.ok(shown.box[0] <= 280 && shown.box[1] <= 360 && shown.box[0] > 100, JSON.stringify(shown.box));
  // It plays: time moves on.
  await page(`${video}.muted = true; return ${video}.play().then(() => true, (e) => String(e))`);
  await waitFor(() => page(`return ${video}.currentTime > 0.2`), { what: "the video playing" });
  await page(`${video}.pause()`);
  await shot("share-desktop-video");
  // Its caption names it and opens it in the default application.
  const caption = `document.querySelector('[data-share-panel] [data-share-video$="clip.mp4"] .share-video-caption')`;
  assert.match(await page(`return ${caption}.innerText`), /clip\.mp4\s+\d(\.\d)? MB/);
  await page(`${caption}.querySelector('button[aria-label="Open clip.mp4"]').click()`);
  await waitFor(() => openedUrls().some((u) => u === saved || u === `file://${saved}`), { what: "the video in its default application" });
  // The broken one: its file line with its name, no player.
  const broken = `document.querySelector('[data-share-panel] [data-share-video$="broken.mp4"]')`;
  await waitFor(() => page(`const b = ${broken}; b?.scrollIntoView({ block: "center" }); return !!b && !b.querySelector('video') && !!b.querySelector('.share-file-line') && b.innerText.includes('broken.mp4')`), { what: "the broken video's file line" });
  assert.equal(await page(`return !!${broken}.querySelector('.share-video-open')`), false);
  await shot("share-desktop-video-fallback");
});

// Drags plan.txt and chart.png from a desktop window onto the Share panel,
// the page's pixels `zoom` times the window's: the staged chips' labels.
async function dropOnPanel(zoom, shotName) {
  const plan = path.join(work, "plan.txt");
  const chart = path.join(work, "chart.png");
  fs.writeFileSync(plan, "steps\n");
  fs.writeFileSync(chart, png(40, 30));
  source = await openDragSource([plan, chart]);
  const win = windowGeometry(await drivenWindow(session));
  await placeDragSource(source, { x: win.X + 20, y: win.Y + win.HEIGHT - 140 });
  // The panel's middle in the page's pixels, then on the screen.
  const box = await page(`const r = document.querySelector('[data-share-panel]').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 3, width: window.innerWidth }`);
  assert.ok(Math.abs(win.WIDTH / box.width - zoom) < 0.05, `${win.WIDTH} window pixels over ${box.width} page pixels`);
  await dragFromSource(source, { x: Math.round(win.X + box.x * zoom), y: Math.round(win.Y + box.y * zoom) }, async () => {
    // The drag came in over the chat and moved on onto the panel: the panel shows it takes the drop.
    await waitFor(() => page("return document.querySelector('[data-share-panel] .share-drop-overlay')?.innerText ?? null").then((t) => t === "Drop to attach"), { what: "Drop to attach", timeoutMs: 5000 });
    await shot(`${shotName}-dragging`);
  });
  const staged = () => page(`return [...document.querySelectorAll('[data-share-panel] [aria-label="Files to send"] button[aria-label^="Don\\'t send "]')].map((b) => b.getAttribute('aria-label'))`);
  await waitFor(async () => (await staged()).length === 2, { what: "the dropped files staged" });
  await shot(`${shotName}-dropped`);
  source.child.kill();
  source = null;
  return (await staged()).sort();
}

test("files dragged from a desktop window onto the zoomed page land on the Share panel", async () => {
  await page("return window.__ORVEX__.invoke('plugin:webview|set_webview_zoom', { value: 1.5 })");
  assert.deepEqual(await dropOnPanel(1.5, "share-desktop"), ["Don't send chart.png", "Don't send plan.txt"]);
  // Sent: two files and nothing else.
  await page(`document.querySelector('[data-share-panel] [data-share-composer] button[aria-label="Send"]').click()`);
  await waitFor(async () => (await invokeIn(session, "mobile_share_list")).value.items.filter((i) => i.direction === "out" && i.kind === "file").length === 2, { what: "the two files offered" });
  await page("return window.__ORVEX__.invoke('plugin:webview|set_webview_zoom', { value: 1 })");
  phone.send({ peer: "close" });
});

test("under a screen scale of 2 a drop on the Share panel lands there too", async () => {
  await forgetPhone(session, deviceId);
  deviceId = null;
  await session.close();
  session = null;
  const scaled = path.join(work, "orvex-scaled");
  fs.writeFileSync(scaled, `#!/bin/sh\nGDK_SCALE=2 exec '${process.env.ORVEX_BIN}' "$@"\n`, { mode: 0o755 });
  session = await openProgram(PAGE_LOADED, { binary: scaled });
  assert.equal(await page("return window.devicePixelRatio"), 2);
  // The window fits the screen: 800 by 500 of its own pixels.
  execFileSync("xdotool", ["windowsize", await drivenWindow(session), "1600", "1000"], X11);
  await waitFor(() => page("return window.innerWidth").then((w) => w === 800), { what: "the window at 800 page pixels" });
  const paired = await pairPhone(session, work, "Desk phone");
  deviceId = paired.deviceId;
  phone = await connectPhone(work, paired.port);
  await session.click("[data-share-button]");
  await waitFor(() => page("return !!document.querySelector('[data-share-panel] [data-share-composer]')"), { what: "the Share panel's composer" });
  assert.deepEqual(await dropOnPanel(2, "share-desktop-scaled"), ["Don't send chart.png", "Don't send plan.txt"]);
  phone.send({ peer: "close" });
});
