// Settings → Connections → "Your phones" in the real program: a new user
// opens Settings with Ctrl+, and pairs the phone test peer from the QR code
// on the screen (read back with zbarimg), the phone shows up and the dialog
// closes; closing a dialog with no phone paired turns access off again.
// Another program holds the usual phone port meanwhile: the program under
// test listens on the port its settings give it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import dgram from "node:dgram";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, pressX11Keys, shot, waitFor } from "./webdriver.mjs";
import { phonePeer } from "./phone_peer.mjs";

let session;
const page = (script) => session.execute(script);
const mobileStatus = async () => {
  const answer = await invokeIn(session, "mobile_status");
  assert.ok(answer.ok, answer.error);
  return answer.value;
};
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phones-"));
const { port: settingsPort } = JSON.parse(fs.readFileSync(path.join(E2E_WORK, "data", "com.orvex.desktop", "mobile-link.json"), "utf8"));
let usualPortHolder;

before(async () => {
  // Held as an Orvex of the user's own with phone access on would hold it
  // (when some other program has it already, that is the same case).
  usualPortHolder = dgram.createSocket("udp6");
  await new Promise((resolve) => {
    usualPortHolder.once("error", resolve);
    usualPortHolder.bind(38416, "::", resolve);
  });
  session = await openProgram();
});

after(async () => {
  if (session) {
    await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
    await session.close();
  }
  try { usualPortHolder?.close(); } catch {}
  fs.rmSync(work, { recursive: true, force: true });
});

const text = (css) => page(`const e = document.querySelector(${JSON.stringify(css)}); return e ? e.innerText : null`);
const clickButton = (label) =>
  page(`const b = [...document.querySelectorAll('button')].find((e) => e.innerText.trim() === ${JSON.stringify(label)} || e.getAttribute('aria-label') === ${JSON.stringify(label)});
        if (!b || b.disabled) return false; b.click(); return true;`);

// The QR image of the dialog, decoded as a phone camera would.
async function scannedCode() {
  const src = await waitFor(() => page("const i = document.querySelector('.phones-code img'); return i ? i.src : null"), { what: "the QR code" });
  const file = path.join(work, "code.png");
  fs.writeFileSync(file, Buffer.from(src.replace(/^data:image\/png;base64,/, ""), "base64"));
  return execFileSync("zbarimg", ["--raw", "-q", file], { encoding: "utf8" }).trim();
}

// The phone test peer scanning the code; its output lines, parsed.
function phoneScanning(url, port) {
  return phonePeer(["--pair", url, "--name", "Test phone", "--host", "::1", "--port", String(port)]);
}

test("a new user pairs a phone from the code shown in Settings → Connections", async () => {
  await waitFor(() => page("return !!document.querySelector('[data-workspace-root], #root > *')"), { what: "the workspace" });
  pressX11Keys(["ctrl+comma"]);
  await waitFor(() => page("return !!document.querySelector('[data-settings-nav]')"), { what: "Settings" });
  assert.ok(await clickButton("Connections"));
  await waitFor(async () => (await text(".phones-title"))?.startsWith("Your phones"), { what: "the phones block" });
  await waitFor(() => text(".phones-empty"), { what: "the status" });
  assert.equal(await text(".phones-empty"), "Pair your iPhone or Android phone to get started.");
  await shot("phones-empty");

  assert.ok(await clickButton("Pair phone"));
  const url = await scannedCode();
  assert.match(url, /^orvex:\/\/pair\?i=[A-Za-z0-9_-]+$/);
  const invitation = JSON.parse(Buffer.from(url.slice("orvex://pair?i=".length), "base64url").toString("utf8"));
  assert.equal(invitation.version, 1);
  assert.notEqual(settingsPort, 38416);
  assert.ok(invitation.addresses.every((a) => a.port === settingsPort), JSON.stringify(invitation.addresses));
  assert.match(await text(".phones-countdown"), /^Expires in 1[45]:\d\d$/);
  const status = await mobileStatus();
  assert.equal(status.enabled, true);
  assert.equal(status.listening, true);
  assert.equal(invitation.fingerprint, status.fingerprint);
  await shot("phones-pairing-dialog", 300);

  const phone = phoneScanning(url, invitation.addresses[0].port);
  try {
    await waitFor(() => phone.lines.find((l) => l.frame), { what: "the enrollment reply", timeoutMs: 20000 });
    const reply = phone.lines.find((l) => l.frame).frame;
    assert.equal(reply.ok, true, JSON.stringify(reply));
    await waitFor(async () => (await text("[role=status]")) === "Test phone is paired.", { what: "the paired notice" });
    assert.equal(await page("return !!document.querySelector('[data-phones-pairing]')"), false);
    assert.equal(await text(".phones-name"), "Test phone");
    await shot("phones-paired", 300);
  } finally {
    phone.child.kill();
  }

  // Removing the last phone turns access off.
  assert.ok(await clickButton("Remove Test phone"));
  await waitFor(() => page("return !!document.querySelector('[aria-label=\"Confirm removing Test phone\"]')"), { what: "the confirmation" });
  await shot("phones-confirm-remove");
  assert.ok(await clickButton("Remove phone"));
  await waitFor(async () => (await text("[role=status]")) === "Test phone was removed.", { what: "the removal" });
  assert.equal((await mobileStatus()).enabled, false);

  // A dialog closed with no phone paired turns access off again, and the code stops working.
  assert.ok(await clickButton("Pair phone"));
  const second = await scannedCode();
  await page("document.querySelector('[data-phones-pairing]').click()");
  await waitFor(async () => !(await page("return !!document.querySelector('[data-phones-pairing]')")), { what: "the dialog to close" });
  await waitFor(async () => (await mobileStatus()).enabled === false, { what: "access off" });
  assert.notEqual(second, url);

  await page("document.querySelector('.phones-away summary').click()");
  await shot("phones-away-from-home", 300);
  assert.equal(await text(".phones-router-status"), "Off");
});
