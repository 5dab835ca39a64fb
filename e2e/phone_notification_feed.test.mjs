// The desktop's notification list as a paired phone reads and edits it, in
// the real program over the real phone link: the phone lists the window's
// center, dismisses one item, and the window's list (and so every later
// publish) goes on without it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, pairPhone, stopPeers } from "./phone_peer.mjs";

let session;
let deviceId;
let phone;
const page = (script, args = []) => session.execute(script, args);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-feed-"));
const CENTER = "orvex.notificationCenter.v1";
const item = (id, title, at) => ({ id, kind: "finished", title, body: `${title} is done.`, at, read: false, cwd: "/w/app", sessionId: id.split(":")[0] });

before(async () => {
  session = await openProgram();
  await waitFor(() => page("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge" });
  const now = Date.now();
  await page(`localStorage.setItem(arguments[0], JSON.stringify(arguments[1])); window.dispatchEvent(new Event("orvex:notification-center-changed"))`, [CENTER, [item("s2:finished", "Second", now), item("s1:finished", "First", now - 1000)]]);
  const paired = await pairPhone(session, work, "Feed phone");
  deviceId = paired.deviceId;
  phone = await connectPhone(work, paired.port);
});

after(async () => {
  stopPeers();
  if (session) {
    await forgetPhone(session, deviceId);
    // The list the phones were given goes with the center's items.
    await page(`localStorage.removeItem(arguments[0]); window.dispatchEvent(new Event("orvex:notification-center-changed"))`, [CENTER]).catch(() => {});
    await invokeIn(session, "mobile_notifications_publish", { items: [] }).catch(() => {});
    await session.close();
  }
  fs.rmSync(work, { recursive: true, force: true });
});

test("a phone lists the desktop's notifications, dismisses one, and the window publishes the shorter list from then on", async () => {
  const ask = asker(phone);
  const ids = (reply) => reply.result.items.map((i) => i.id);
  const listed = await waitFor(
    async () => {
      const r = await ask("notifications.list", {});
      return r.result?.available && ids(r).length === 2 ? r : null;
    },
    { what: "the published list on the phone" },
  );
  assert.deepEqual(ids(listed), ["s2:finished", "s1:finished"]);
  assert.equal(listed.result.items[0].projectName, "app");

  const answer = await ask("notifications.dismiss", { ids: ["s2:finished"] });
  assert.deepEqual(answer.result, { ok: true });
  const center = () => page(`return JSON.parse(localStorage.getItem(arguments[0]) ?? "[]").map((i) => i.id)`, [CENTER]);
  await waitFor(async () => (await center()).join() === "s1:finished", { what: "the window's list without the dismissed item" });

  // A later change in the window publishes its own list: the dismissed item stays gone.
  await page(
    `const items = JSON.parse(localStorage.getItem(arguments[0]));
     localStorage.setItem(arguments[0], JSON.stringify([arguments[1], ...items]));
     window.dispatchEvent(new Event("orvex:notification-center-changed"))`,
    [CENTER, item("s3:finished", "Third", Date.now())],
  );
  const after = await waitFor(
    async () => {
      const r = await ask("notifications.list", {});
      return ids(r).join() === "s3:finished,s1:finished" ? r : null;
    },
    { what: "the window's next publish on the phone" },
  );
  assert.equal(after.result.items.length, 2);
  await page(`document.querySelector('[data-notification-bell] button')?.click()`);
  await waitFor(() => page(`return document.querySelectorAll('[data-notification-center] [data-notification-item]').length === 2`), { what: "the center's two rows" });
  await shot("phone-feed-after-dismiss", 300);
});
