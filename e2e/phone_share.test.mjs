// Sharing with the phone in the real program: a paired phone (the phone
// test peer on the real link) shares a text, a link and a picture, which the
// Share panel shows and the history keeps; the desktop offers a file that
// the phone fetches in pieces, byte for byte.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, pairPhone, stopPeers } from "./phone_peer.mjs";
import { startNotificationServer } from "./notification_server.mjs";
import { pngImage } from "./png.mjs";

let session;
const page = (script, args) => session.execute(script, args);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-share-"));
let deviceId;
let notifications;

before(async () => {
  notifications = await startNotificationServer();
  session = await openProgram();
});

after(async () => {
  stopPeers();
  if (session) {
    if (deviceId) await invokeIn(session, "mobile_revoke", { deviceId }).catch(() => {});
    // What was shared goes too (received files, then every entry), so later checks start empty.
    await invokeIn(session, "mobile_share_clear", {}).catch(() => {});
    await invokeIn(session, "mobile_share_remove", { ids: null }).catch(() => {});
    await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
    await session.close();
  }
  notifications?.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

async function invoked(name, args) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");
// A 160x100 PNG with a colour gradient, as a phone's picture.
const PNG = pngImage(160, 100, (x, y) => [Math.round((255 * x) / 160), Math.round((255 * y) / 100), 180]);

test("the phone shares text, a link and a picture; the desktop sends a file the phone fetches", async () => {
  await waitFor(() => page("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge" });
  const paired = await pairPhone(session, work, "Test phone");
  deviceId = paired.deviceId;
  const phone = await connectPhone(work, paired.port, ["--print-limit", "4000000"]);
  const ask = asker(phone);


  // What the phone shares: a text and a link as items, a picture as an upload.
  const sent = await ask("events.send", {
    items: [
      { id: "i1", kind: "share", payload: { type: "text", text: "Meeting moved to 3 pm", entryId: "phone-text-1" } },
      { id: "i2", kind: "share", payload: { type: "link", text: "https://example.com/plan", entryId: "phone-link-1" } },
    ],
  });
  assert.deepEqual(sent.result, { accepted: ["i1", "i2"], rejected: [] });
  const upload = await ask("share.upload", { fileId: "phone-pic-1", offset: 0, size: PNG.length, data: PNG.toString("base64"), name: "whiteboard", mimeType: "image/png" });
  assert.deepEqual(upload.result, { received: PNG.length, done: true });
  const received = path.join(process.env.ORVEX_E2E_HOME, "Downloads", "Orvex", "whiteboard.png");
  assert.equal(sha256(fs.readFileSync(received)), sha256(PNG));
  const partFiles = fs.readdirSync(path.dirname(received)).filter((n) => n.endsWith(".part"));
  assert.deepEqual(partFiles, []);

  // Each shows a desktop notification, the file with where it was saved.
  await waitFor(() => ["Text from Test phone", "Link from Test phone", "File from Test phone", "whiteboard.png · saved to Downloads/Orvex"].every((t) => notifications.log().includes(t)), { what: "the share notifications" });

  // The title bar's button shows a dot for the new items; the panel shows them.
  await waitFor(() => page(`return document.querySelector('[data-share-button]')?.getAttribute('aria-label')`).then((l) => l === "Share with your phone, new items"), { what: "the new-items dot" });
  await session.click("[data-share-button]");
  await waitFor(() => page(`return document.querySelectorAll('[data-share-panel] [data-share-row]').length`).then((n) => n === 3), { what: "three rows in the Share panel" });
  await waitFor(() => page(`return document.querySelector('[data-share-panel] .share-picture img')?.naturalWidth`).then((w) => w === 160), { what: "the picture's preview" });
  const panelText = await page(`return document.querySelector('[data-share-panel]').innerText`);
  for (const expected of ["Meeting moved to 3 pm", "3 / 100", "Test phone"]) assert.ok(panelText.includes(expected), `${expected} in ${panelText}`);
  // A link row shows its card, or its chip where the page can't be previewed; either leads to the link.
  const linkHref = await page(`return document.querySelector('[data-share-panel] [data-share-link] a[data-link-card], [data-share-panel] [data-share-link] a[data-link-chip]')?.getAttribute('href')`);
  assert.equal(linkHref, "https://example.com/plan");
  await shot("share-panel-from-phone", 400);

  // The desktop sends a file from the composer's service; the phone fetches it.
  const offered = path.join(work, "report.pdf");
  const bytes = crypto.randomBytes(2 * 1024 * 1024 + 4321);
  bytes.write("%PDF-1.7", 0);
  fs.writeFileSync(offered, bytes);
  await page(`return window.__ORVEX__.invoke("mobile_share_send_files", { paths: [arguments[0]], caption: "The report" })`, [offered]);
  const history = await ask("share.history", {});
  const offer = history.result.entries.find((e) => e.kind === "file" && e.direction === "in");
  assert.equal(offer.name, "report.pdf");
  assert.equal(offer.offered, true);
  let fetched = Buffer.alloc(0);
  for (;;) {
    const piece = await ask("share.download", { fileId: offer.id, offset: fetched.length });
    assert.equal(piece.ok, true, JSON.stringify(piece).slice(0, 200));
    fetched = Buffer.concat([fetched, Buffer.from(piece.result.data, "base64")]);
    if (fetched.length >= piece.result.size) break;
  }
  assert.equal(sha256(fetched), sha256(bytes));
  await waitFor(() => page(`return document.querySelector('[data-share-panel]').innerText`).then((t) => t.includes("report.pdf") && t.includes("The report")), { what: "the sent file, delivered, in the panel" });
  await shot("share-panel-sent-file", 400);

  // The history keeps all five entries, newest first.
  const kept = await invoked("mobile_share_list");
  assert.deepEqual(kept.items.map((i) => i.kind), ["text", "file", "file", "link", "text"]);
  assert.equal(kept.items.find((i) => i.kind === "file" && i.direction === "out").status, "done");

  // The panel's Notifications tab shows the phone's notifications view.
  await page(`[...document.querySelectorAll('[data-share-panel] [role=tab]')].find((t) => t.textContent.trim() === "Notifications" || t.querySelector('[aria-label="Notifications"]')).click()`);
  await waitFor(() => page(`return document.querySelector('[data-share-panel] [data-phone-notifications]')?.innerText ?? ""`).then((t) => t.includes("Show as desktop notifications")), { what: "the phone's notifications in the Share panel" });
  await shot("share-panel-phone-notifications", 400);
  phone.send({ peer: "close" });
});
