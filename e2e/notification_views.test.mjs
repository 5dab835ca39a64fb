// Notifications as the user meets them in the running program, on a real
// dunst: finished turns counted by the title bar's bell and listed in its
// center, a project muted from Settings → Inbox staying silent, and an inbox
// item's image fetched by the core from a loopback HTTPS server standing in
// for GitHub (with the token of a stand-in gh).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import zlib from "node:zlib";
import { startNotificationServer } from "./notification_server.mjs";
import { E2E_WORK, openProgram, PAGE_LOADED, programPids, setUsageEndpoints, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const home = process.env.ORVEX_E2E_HOME;
const root = path.join(E2E_WORK, "notification-views-e2e");
const [widgets, gadgets, gizmos] = ["widgets", "gadgets", "gizmos"].map((n) => path.join(root, n));
const ghBin = path.join(home, "e2e-gh-bin");
const profile = path.join(home, ".profile");
let restoreEndpoints = () => {};
const IMAGE = "https://github.com/user-attachments/assets/7f3a9c1e-e2e";

let session;
let dunst;
let media;
const seen = [];
const page = (script, args = []) => session.execute(script, args);

// A 480×240 PNG: a blue-to-green gradient with a darker band, so it is plain to see.
function png(width, height) {
  const crc = (buf) => {
    let c = ~0;
    for (const b of buf) {
      c ^= b;
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "ascii");
    data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const at = y * (width * 3 + 1) + 1 + x * 3;
      const band = y > height / 3 && y < (2 * height) / 3 ? 0.6 : 1;
      rows[at] = 40 * band;
      rows[at + 1] = Math.round((x / width) * 200 * band);
      rows[at + 2] = Math.round((1 - x / width) * 230 * band);
    }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

const VIEW = JSON.stringify({ body: `The login button does nothing.\n\n![The broken button](${IMAGE})`, author: { login: "mona" } });
const ISSUES = JSON.stringify([{ number: 3, title: "Login button does nothing on Safari", url: "https://github.com/acme/widgets/issues/3", state: "OPEN", stateReason: "", createdAt: "2026-12-01T09:00:00Z", updatedAt: "2026-12-20T09:00:00Z", labels: [], assignees: [] }]);
const GH = `#!/bin/sh
case "$1 $2" in
  "auth status") exit 0 ;;
  "auth token") echo e2e-token ;;
  "repo view") echo '{"nameWithOwner":"acme/widgets","parent":null}' ;;
  "issue list") echo '${ISSUES}' ;;
  "pr list") echo '[]' ;;
  "issue view") printf '%s\\n' '${VIEW}' ;;
  "api graphql") echo '{"data":{"repository":{"issue":{"comments":{"totalCount":0,"nodes":[]}}}}}' ;;
  *) echo "gh: unexpected $*" >&2; exit 1 ;;
esac
`;

const tab = (id) => ({ kind: "session", id: `tab-${id}`, layout: { type: "leaf", id }, focusedId: id, editorPanes: [] });
const chat = (id, cwd, title) => ({ id, cwd, harness: "claude", model: "", modelSettings: {}, runtimeMode: "supervised", title });

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  for (const dir of [widgets, gadgets, gizmos]) {
    fs.mkdirSync(dir, { recursive: true });
    execFileSync("git", ["-C", dir, "init", "-q"]);
  }
  fs.mkdirSync(ghBin, { recursive: true });
  fs.writeFileSync(path.join(ghBin, "gh"), GH, { mode: 0o755 });
  fs.writeFileSync(profile, `[ -d "$HOME/e2e-gh-bin" ] && PATH="$HOME/e2e-gh-bin:$PATH"\n`);

  const cert = path.join(root, "cert.pem");
  const key = path.join(root, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=github.com", "-addext", "subjectAltName=DNS:github.com", "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", cert], { stdio: "ignore" });
  const image = png(480, 240);
  media = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
    seen.push({ path: req.url, authorization: req.headers.authorization ?? "" });
    if (req.url !== new URL(IMAGE).pathname) return res.writeHead(404).end();
    res.writeHead(200, { "Content-Type": "image/png", "Content-Length": image.length }).end(image);
  });
  await new Promise((r) => media.listen(0, "127.0.0.1", r));
  restoreEndpoints = setUsageEndpoints({ caBundle: cert, connectTo: [`github.com:443:127.0.0.1:${media.address().port}`] });

  dunst = await startNotificationServer();
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace({
    tabs: [tab("s-a"), tab("s-b"), tab("s-c")],
    sessions: [chat("s-a", widgets, "Fix login"), chat("s-b", gadgets, "Sizes"), chat("s-c", gizmos, "Docs")],
    activeTabId: "tab-s-a",
    projectCwd: widgets,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(["!!window.__orvexWorkspace && !!document.querySelector('[data-notification-bell]') && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000 });
  await page(`localStorage.setItem("orvex.notifications", "1"); localStorage.removeItem("orvex.notificationCenter.v1"); localStorage.removeItem("orvex.projectNotifications.v1"); window.dispatchEvent(new Event("orvex:notification-center-changed"))`);
});

after(async () => {
  if (session) await session.close();
  dunst?.stop();
  media?.close();
  fs.rmSync(profile, { force: true });
  restoreEndpoints();
  fs.rmSync(ghBin, { recursive: true, force: true });
});

const bell = () => page(`const b = document.querySelector('[data-notification-bell]'); return { count: b.getAttribute('data-count'), label: b.querySelector('button').getAttribute('aria-label') }`);
const notified = (id) => dunst.log().split("method call").filter((c) => c.includes(`"show:${id}"`));

test("finished turns in other tabs ring the bell; the center lists, opens and clears them", async () => {
  assert.deepEqual(await bell(), { count: "0", label: "Notifications" });
  assert.ok(await page(`return window.__orvexWorkspace.finishChat("s-b", "The sizes table is written.\\n\\nIt lists every widget.")`));
  assert.ok(await page(`return window.__orvexWorkspace.finishChat("s-c", "Docs are up to date.")`));
  await waitFor(async () => (await bell()).count === "2", { what: "the bell counting two" });
  assert.equal((await bell()).label, "Notifications, unread");
  await waitFor(() => notified("s-b").length === 1 && notified("s-c").length === 1, { what: "both toasts on dunst" });
  assert.ok(notified("s-b")[0].includes('string "Orvex-Desktop · gadgets"'), notified("s-b")[0]);
  assert.ok(notified("s-b")[0].includes('string "The sizes table is written.\n'), notified("s-b")[0]);
  await shot("notification-bell", 300);

  await page(`document.querySelector('[data-notification-bell] button').click()`);
  await waitFor(() => page(`return document.querySelectorAll('[data-notification-center] [data-notification-item]').length === 2`), { what: "two rows in the center" });
  const rows = await page(`return [...document.querySelectorAll('[data-notification-item]')].map((r) => r.querySelector('.notification-center-title').textContent)`);
  assert.deepEqual(rows, ["Docs", "Sizes"]);
  await page(`document.querySelector('[data-notification-item="s-b:finished"] .notification-center-main').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-notification-item="s-b:finished"] .notification-center-open')`), { what: "the expanded row" });
  await shot("notification-center", 300);
  await page(`document.querySelector('[data-notification-item="s-b:finished"] .notification-center-open').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.state().activeTabId === "tab-s-b"`), { what: "Open chat showing the session" });
  assert.equal(await page(`return !!document.querySelector('[data-notification-center]')`), false);
  assert.equal((await bell()).label, "Notifications");

  await page(`document.querySelector('[data-notification-bell] button').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Dismiss all notifications"]')`), { what: "Dismiss all" });
  await page(`document.querySelector('[aria-label="Dismiss all notifications"]').click()`);
  await waitFor(() => page(`return document.querySelector('[data-notification-center]')?.textContent.includes('No notifications')`), { what: "the empty center" });
  await shot("notification-center-empty", 300);
  await page(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  assert.equal((await bell()).count, "0");
});

test("a project muted in Settings → Inbox stays silent while others still notify", async () => {
  await page(`document.querySelector('[data-title-bar] button[aria-label^="Settings"], [data-project-rail] .project-rail-settings')?.click()`);
  await waitFor(() => page("return !!document.querySelector('[data-settings-view]')"), { what: "the settings view" });
  await page(`document.querySelector('[data-settings-section="inbox"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-project-notifications] [data-notification-project]')`), { what: "Project notifications", timeoutMs: 20000 });
  const row = `[...document.querySelectorAll('[data-notification-project]')].find((r) => r.textContent.includes('widgets'))`;
  await page(`${row}.querySelector('button[aria-label="Mute notifications"]').click()`);
  await page(`[...${row}.querySelectorAll('[role=menuitem]')].find((b) => b.textContent === 'Until resumed').click()`);
  await waitFor(() => page(`return ${row}.textContent.includes('All notifications paused')`), { what: "the row muted" });
  await shot("settings-project-notifications", 300);
  await page(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-settings-view]')")), { what: "settings to close" });

  const before = notified("s-a").length;
  assert.ok(await page(`return window.__orvexWorkspace.finishChat("s-a", "Muted reply.")`));
  assert.ok(await page(`return window.__orvexWorkspace.finishChat("s-c", "Not muted.")`));
  await waitFor(() => notified("s-c").length === 2, { what: "the unmuted project's toast" });
  assert.equal(notified("s-a").length, before, "the muted project showed a toast");
  assert.ok(await page(`return JSON.parse(localStorage.getItem("orvex.notificationCenter.v1")).some((i) => i.id === "s-a:finished")`), "the center still lists the muted project's turn");
});

test("the project menu mutes a project for an hour and resumes it", async () => {
  const MENU = '[role=menu][aria-label="Tab group actions"]';
  const open = async () => {
    await page(`document.querySelector('[data-project-rail] [data-project-row="${gadgets}"] button[aria-label="Project options"]').click()`);
    await waitFor(() => page(`return !!document.querySelector('${MENU}')`), { what: "the project menu" });
  };
  const item = (label) => `[...document.querySelectorAll('${MENU} [role=menuitem]')].find((b) => b.querySelector('.project-menu-item-label').firstChild.textContent.startsWith(${JSON.stringify(label)}))`;
  const prefs = () => page(`return JSON.parse(localStorage.getItem("orvex.projectNotifications.v1") ?? "{}")`);
  await open();
  await page(`${item("Mute notifications")}.click()`);
  await waitFor(() => page(`return !!${item("1 hour (")}`), { what: "the mute choices" });
  await shot("project-menu-mute", 200);
  const before = Date.now();
  await page(`${item("1 hour (")}.click()`);
  await waitFor(async () => Object.values(await prefs()).some((p) => typeof p.mutedUntil === "number"), { what: "the timed mute stored" });
  const [entry] = Object.entries(await prefs()).filter(([id]) => id.includes("gadgets"));
  assert.ok(entry, JSON.stringify(await prefs()));
  assert.ok(Math.abs(entry[1].mutedUntil - (before + 3_600_000)) < 60_000, JSON.stringify(entry));

  await open();
  assert.match(await page(`return ${item("Resume notifications")}.textContent`), /Muted until /);
  await page(`${item("Resume notifications")}.click()`);
  await waitFor(async () => (await prefs())[entry[0]].mutedUntil === undefined, { what: "the project resumed" });
  assert.ok((await prefs())[entry[0]].resumedAt >= before);

  // "Notification settings…" opens Settings → Inbox with this project's row open and focused, the section outlined.
  await open();
  await page(`${item("Notification settings")}.click()`);
  const row = `[data-project-notifications][data-requested] [data-notification-project="${entry[0]}"] .project-notifications-name`;
  await waitFor(() => page(`const b = document.querySelector(arguments[0]); return !!b && b.getAttribute('aria-expanded') === 'true' && document.activeElement === b`, [row]), { what: "the project's row open and focused" });
  await shot("settings-project-requested", 300);
  await page(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-settings-view]')")), { what: "settings to close" });
});

test("an inbox item shows its GitHub image, fetched with the user's token", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Inbox')).click()`);
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 1`), { what: "the inbox row", timeoutMs: 30000 });
  await page(`document.querySelector('.inbox-row').click()`);
  await waitFor(() => page(`const img = document.querySelector('.inbox-detail-body img[data-inbox-media="image"]'); return !!img && img.complete && img.naturalWidth === 480`), { what: "the item's image", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('img[data-inbox-media="image"]').getAttribute('title')`), "The broken button");
  assert.deepEqual(seen.filter((r) => r.path === new URL(IMAGE).pathname).map((r) => r.authorization), ["Bearer e2e-token"]);
  await shot("inbox-item-image", 400);
});

test("the inbox's actions mute all its projects and resume them", async () => {
  const summary = () => page(`return document.querySelector('.inbox-actions-summary')?.textContent ?? null`);
  const open = async () => {
    await session.click('button[aria-label="Inbox actions"]');
    await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Inbox actions"]')`), { what: "the inbox actions menu" });
  };
  const item = (name) => `[...document.querySelectorAll('[role=menu][aria-label="Inbox actions"] [role=menuitem]')].find((b) => b.textContent.trim() === ${JSON.stringify(name)})`;
  await open();
  assert.match(await summary(), /^\d+ projects? · 0 muted$/);
  await page(`${item("Mute all projects")}.click()`);
  await waitFor(() => page(`return !!${item("Until resumed")}`), { what: "the mute choices" });
  await shot("inbox-actions-mute", 200);
  await page(`${item("Until resumed")}.click()`);
  await waitFor(() => page(`return !document.querySelector('[role=menu][aria-label="Inbox actions"]')`), { what: "the menu to close" });
  // Every project the menu counts is muted now.
  await open();
  const [, n, m] = /^(\d+) projects? · (\d+) muted$/.exec(await summary()) ?? [];
  assert.ok(Number(n) >= 1 && n === m, await summary());
  await page(`${item("Resume muted projects")}.click()`);
  await waitFor(() => page(`return !document.querySelector('[role=menu][aria-label="Inbox actions"]')`), { what: "the menu to close" });
  await open();
  assert.equal(await summary(), `${n} ${n === "1" ? "project" : "projects"} · 0 muted`);
});
