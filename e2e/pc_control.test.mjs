// PC control from the phone in the real program: once a phone (the phone
// test peer) is paired, Settings → Connections shows the apps the phone can
// control and minimal mode under "Your phones"; the phone lists the
// shortcuts and reads the computer's status over the real link.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { invokeIn, openProgram, pressX11Keys, shot, waitFor } from "./webdriver.mjs";
import { pairPhone, phonePeer, stopPeers } from "./phone_peer.mjs";

let session;
const page = (script) => session.execute(script);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-pc-control-"));

before(async () => {
  session = await openProgram();
});

// The paired phone: the link's port and its device id, revoked at the end.
let port;
let deviceId;

after(async () => {
  stopPeers();
  if (session) {
    // The file offered to the phone leaves no share behind for later checks.
    await invokeIn(session, "mobile_share_clear", {}).catch(() => {});
    if (deviceId) await invokeIn(session, "mobile_revoke", { deviceId }).catch(() => {});
    await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
    await session.close();
  }
  fs.rmSync(work, { recursive: true, force: true });
});

const text = (css) => page(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.innerText : null`);
const clickButton = (label) =>
  page(`const b = [...document.querySelectorAll('button')].find((e) => e.innerText.trim() === ${JSON.stringify(label)} || e.getAttribute('aria-label') === ${JSON.stringify(label)});
        if (!b || b.disabled) return false; b.click(); return true;`);

test("a paired phone's computer controls in Settings and over the link", async () => {
  await waitFor(() => page("return !!document.querySelector('[data-workspace-root], #root > *')"), { what: "the workspace" });
  ({ port, deviceId } = await pairPhone(session, work, "Test phone"));

  pressX11Keys(["ctrl+comma"]);
  await waitFor(() => page("return !!document.querySelector('[data-settings-nav]')"), { what: "Settings" });
  assert.ok(await clickButton("Connections"));
  await waitFor(() => page("return [...document.querySelectorAll('.phones-title')].some((e) => e.innerText.startsWith('Apps your phone can control'))"), {
    what: "the phone apps panel",
  });
  await waitFor(async () => (await page("return document.body.innerText")).includes("This app"), { what: "the Orvex entry" });
  await waitFor(async () => (await page("return document.body.innerText")).includes("No apps. Minimal mode only changes power mode and the monitor."), {
    what: "the minimal mode list",
  });
  await page("document.querySelector('[aria-label=\"Apps your phone can control\"]').scrollIntoView({block: 'start'})");
  await shot("pc-control-settings", 300);
  await page("document.querySelector('[aria-label=\"Minimal mode\"] button').click()");
  await waitFor(() => page("return !!document.querySelector('.pc-popover')"), { what: "the minimal mode popover" });
  await shot("pc-control-minimal-popover", 300);
  await page("document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))");
  await waitFor(() => page("return !document.querySelector('.pc-popover')"), { what: "the popover to close on a click outside" });

  const phone = phonePeer(["--host", "::1", "--port", port, "--cert", path.join(work, "phone.crt"), "--key", path.join(work, "phone.key")]);
  try {
    await waitFor(() => phone.lines.find((l) => l.connected), { what: "the phone's connection" });
    phone.send({ version: 1, method: "pc.shortcuts", params: {} });
    const shortcuts = await waitFor(() => phone.lines.find((l) => l.frame && l.frame.result && l.frame.result.apps), { what: "the shortcuts" });
    const [own] = shortcuts.frame.result.apps;
    assert.deepEqual({ ...own, running: null }, { found: true, id: "orvex", name: "Orvex", running: null, self: true });
    assert.equal(typeof own.running, "boolean", "running needs a window manager's client list");
    phone.send({ version: 1, method: "pc.stats", params: {} });
    const stats = await waitFor(() => phone.lines.find((l) => l.frame && l.frame.result && "uptime" in l.frame.result), { what: "the status" });
    assert.equal(stats.frame.result.minimal, false);
    assert.equal(typeof stats.frame.result.memory.total, "number");
    // A file the phone asks for is offered to it as a share of that file.
    const offered = path.join(work, "notes.txt");
    fs.writeFileSync(offered, "ship on friday\n");
    phone.send({ version: 1, method: "pc.files.offer", params: { path: offered, auto: false, sentAt: Date.now() } });
    const offer = await waitFor(() => phone.lines.find((l) => l.frame && (l.frame.result?.fileId || l.frame.error)), { what: "the file offer" });
    assert.equal(offer.frame.ok, true, JSON.stringify(offer.frame));
    assert.deepEqual([offer.frame.result.name, offer.frame.result.size], ["notes.txt", 15]);
    const shared = await invokeIn(session, "mobile_share_list");
    assert.ok(shared.value.items.some((i) => i.kind === "file" && i.name === "notes.txt"), JSON.stringify(shared.value.items).slice(0, 300));
  } finally {
    phone.child.kill();
  }
});
