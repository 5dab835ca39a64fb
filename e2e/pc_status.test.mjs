// The phone's status and "Hibernate when idle" in the real program with the
// phone test peer: the share panel's settings show the paired phone, first
// waiting, then with the report it sends, and ring it; the chat footer's
// toggle arms hibernation, the phone's request does too, and the countdown
// shows at the window's bottom centre until "Cancel".
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, invokeIn, openStoredChat, shot as screenshot, sql, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, framesOf, pairPhone, stopPeers } from "./phone_peer.mjs";

const ID = "pc-status-e2e";
const project = path.join(E2E_WORK, "pc-status-project");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-pc-status-"));
const FOOTER = `[data-chat-footer="${ID}"]`;
const READY = [`!!document.querySelector('[data-composer="${ID}"] [data-composer-input]') && !document.getElementById('boot-splash')`, "the composer"];
const GiB = 2 ** 30;

let session;
let deviceId;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const textOf = (css) => page(`return document.querySelector(arguments[0])?.innerText ?? null`, [css]);
const clickText = (scope, label) =>
  page(
    `const b = [...document.querySelectorAll(arguments[0] + ' button')].find((e) => e.innerText.trim() === arguments[1]);
     if (!b) return false; b.click(); return true;`,
    [scope, label],
  );

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openStoredChat(
    { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Status chat", blocks: [] },
    READY,
  );
});

after(async () => {
  stopPeers();
  if (session) {
    await page("if (window.__realNow) Date.now = window.__realNow").catch(() => {});
    await invokeIn(session, "idle_hibernate_set", { armed: false }).catch(() => {});
    await forgetPhone(session, deviceId);
    await session.close();
    sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
  }
  fs.rmSync(work, { recursive: true, force: true });
});

test("the share panel's Phone section shows the paired phone's status and rings it", async () => {
  let port;
  ({ port, deviceId } = await pairPhone(session, work, "Pixel 8"));
  await waitFor(() => page("return !!document.querySelector('[data-share-button]')"), { what: "the title bar's Share button" });
  await session.click("[data-share-button]");
  await waitFor(() => page("return !!document.querySelector('[data-share-panel] button[aria-label=Settings]')"), { what: "the Share panel" });
  await page("document.querySelector('[data-share-panel] button[aria-label=Settings]').click()");
  await waitFor(async () => (await textOf("[data-phone-status]"))?.includes("Pixel 8 Waiting for the phone…"), { what: "the phone waiting for its first report" });
  assert.match(await textOf("[data-share-settings]"), /^Phone\n/);
  await shot("share-phone-status-waiting");

  const phone = await connectPhone(work, port);
  // The event watch takes the phone's first stream, each request the next.
  const events = 0;
  const ask = asker(phone, 1);
  phone.send({ version: 1, id: "events", method: "events.watch", watch: true, params: { after: 0 } });
  await framesOf(phone, events, 2, "the event stream's hello");
  const report = { battery: 0.82, charging: true, temperature: 31.4, storageFree: 41 * GiB, storageTotal: 128 * GiB, network: "wifi" };
  const sent = await ask("phone.stats", report);
  assert.equal(sent.ok, true, JSON.stringify(sent));
  await waitFor(async () => (await textOf("[data-phone-status]"))?.includes("Pixel 8 82% · charging · 31 °C · 41 of 128 GB free · Wi-Fi"), {
    what: "the phone's report in the strip",
  });
  await shot("share-phone-status-report");

  const ring = () => page("return [...document.querySelectorAll('[data-phone-status] button')].map((b) => [b.innerText.trim(), b.title])[0]");
  assert.deepEqual(await ring(), ["Find my phone", "Ring the phone at full volume, even on silent"]);
  assert.ok(await clickText("[data-phone-status]", "Find my phone"));
  await waitFor(async () => (await ring())?.[0] === "Stop ringing", { what: "Stop ringing" });
  assert.deepEqual(await ring(), ["Stop ringing", "Stop the ringing"]);
  await shot("share-phone-status-ringing");
  // The ring request reaches the phone over its event stream.
  await waitFor(
    () => phone.lines.some((l) => l.stream === events && l.frame?.result?.item?.kind === "ring" && l.frame.result.item.payload?.action === "start"),
    { what: "the ring event on the phone", timeoutMs: 20000 },
  );
  assert.ok(await clickText("[data-phone-status]", "Stop ringing"));
  await waitFor(async () => (await ring())?.[0] === "Find my phone", { what: "Find my phone again" });
  await page("document.querySelector('[data-share-panel] button[aria-label=\"Close Share\"]').click()");

  // Hibernate when idle: the footer's toggle, the phone's request, the countdown.
  const toggle = () => page(`const b = document.querySelector('${FOOTER} [data-idle-hibernate]'); return b ? [b.getAttribute('aria-pressed'), b.innerText.trim(), b.title] : null`);
  await waitFor(async () => (await toggle()) !== null, { what: "the footer's Hibernate when idle" });
  assert.deepEqual(await toggle(), ["false", "", "Hibernate when idle: hibernate once no chat has worked for 2 minutes"]);
  await page(`document.querySelector('${FOOTER} [data-idle-hibernate]').click()`);
  await waitFor(async () => (await toggle())?.[0] === "true", { what: "the toggle on" });
  assert.deepEqual(await toggle(), ["true", "Hibernate when idle", "Hibernate when idle is on: the computer hibernates once no chat has worked for 2 minutes. Click to turn off."]);
  assert.deepEqual(await invokeIn(session, "idle_hibernate_get"), { ok: true, value: true });
  await shot("chat-footer-hibernate-on");
  // The phone turns it off and on again; the window follows each time.
  assert.deepEqual(await ask("pc.idleHibernate", { armed: false, sentAt: Date.now() }), { ok: true, result: { armed: false } });
  await waitFor(async () => (await toggle())?.[0] === "false", { what: "the toggle following the phone" });
  assert.deepEqual(await ask("pc.idleHibernate", { armed: true, sentAt: Date.now() }), { ok: true, result: { armed: true } });
  await waitFor(async () => (await toggle())?.[0] === "true", { what: "the toggle following the phone again" });

  // Two minutes of idle time pass in the page's clock: the notice counts down.
  await page("window.__realNow = Date.now; const real = window.__realNow; Date.now = () => real() + 121000");
  await waitFor(async () => /^No chat is working\. Hibernating in (2\d|30) s\.\nCancel$/.test((await textOf("[data-idle-hibernate-notice]")) ?? ""), {
    what: "the countdown notice",
  });
  const box = await page("const r = document.querySelector('[data-idle-hibernate-notice]').getBoundingClientRect(); return [r.left + r.width / 2, window.innerWidth / 2, window.innerHeight - r.bottom]");
  assert.ok(Math.abs(box[0] - box[1]) < 2, `centred: ${box}`);
  assert.ok(box[2] > 0 && box[2] < 60, `at the bottom: ${box}`);
  await shot("idle-hibernate-countdown");
  assert.ok(await clickText("[data-idle-hibernate-notice]", "Cancel"));
  await waitFor(async () => (await textOf("[data-idle-hibernate-notice]")) === null && (await toggle())?.[0] === "false", { what: "Cancel to turn it off" });
  assert.deepEqual(await invokeIn(session, "idle_hibernate_get"), { ok: true, value: false });
  await page("Date.now = window.__realNow");
  phone.child.kill();
});
