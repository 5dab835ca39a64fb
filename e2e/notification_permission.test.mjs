// The desktop's own switch for the program's notifications (GNOME's, in
// dconf on the run's session bus, set with the real gsettings tool): while it
// is off the permission is denied, a notification fails without reaching the
// notification server, and Settings → General says so with a way to the
// system's settings; switched on again, the page notices when opened, and
// when the window gets the focus back from another window of the display.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { startNotificationServer } from "./notification_server.mjs";
import { E2E_WORK, X11, closeProgram, invokeIn, openWorkspaceWindow, shot, waitFor, workspaceWindows } from "./webdriver.mjs";

const SCHEMA = "org.gnome.desktop.notifications.application:/org/gnome/desktop/notifications/application/com-orvex-desktop/";
const storeEnv = { ...process.env, XDG_CONFIG_HOME: path.join(E2E_WORK, "config"), XDG_RUNTIME_DIR: path.join(E2E_WORK, "runtime") };
const gsettings = (...args) => execFileSync("gsettings", args, { env: storeEnv, encoding: "utf8" }).trim();

let session;
let server;

before(async () => {
  server = await startNotificationServer();
  session = await openWorkspaceWindow();
});

after(async () => {
  try {
    gsettings("reset", SCHEMA, "enable");
  } finally {
    await closeProgram(session);
    server?.stop();
  }
});

const page = (script) => session.execute(script);
const rowText = () => page("return document.getElementById('setting-notifications')?.textContent ?? null");

test("switched off in the desktop's settings, notifications are denied and the General page says so", async () => {
  gsettings("set", SCHEMA, "enable", "false");
  assert.equal(gsettings("get", SCHEMA, "enable"), "false");
  assert.deepEqual(await invokeIn(session, "notification_permission"), { ok: true, value: "denied" });
  assert.deepEqual(await invokeIn(session, "request_notification_permission"), { ok: true, value: "denied" });
  const shown = await invokeIn(session, "show_notification", { sessionId: "s-off", title: "T", subtitle: "", body: "B", sound: false });
  assert.deepEqual(shown, { ok: false, error: "notifications are disabled in the system settings" });

  await page(`localStorage.setItem("orvex.notifications", "1");
    window.__orvexWorkspace.root.views.openSettings({ section: 'general' });`);
  await waitFor(async () => (await rowText())?.includes("Permission needed"), { what: "Permission needed" });
  const button = await page(`return [...document.querySelectorAll('#setting-notifications button')].map((b) => b.textContent.trim())`);
  assert.ok(button.includes("Open System Settings"), JSON.stringify(button));
  await shot("notification-permission-needed", 300);

  gsettings("set", SCHEMA, "enable", "true");
  // The page asks again when it is opened.
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'appearance' })");
  await waitFor(async () => (await rowText()) === null, { what: "another page" });
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'general' })");
  await waitFor(async () => {
    const text = await rowText();
    return text !== null && !text.includes("Permission needed");
  }, { what: "the notice gone" });
  assert.ok(!(await rowText()).includes("Open System Settings"));
  assert.deepEqual(await invokeIn(session, "notification_permission"), { ok: true, value: "granted" });
  assert.equal(server.log().includes('"show:s-off"'), false, "nothing reached the notification server while off");
});

test("the General page asks again when the window gets the focus back", async () => {
  // Another window of the display takes the focus while the switch changes, as
  // when a person goes to the system's settings and comes back.
  const other = spawn("xterm", ["-title", "elsewhere", "-geometry", "40x10+1200+700", "-e", "sleep", "600"], { env: X11.env, stdio: "ignore" });
  try {
    const elsewhere = await waitFor(() => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^elsewhere$"], X11).trim().split("\n")[0] || false;
      } catch {
        return false;
      }
    }, { what: "the other window" });
    const orvex = workspaceWindows().at(-1);
    const away = () => execFileSync("xdotool", ["windowfocus", "--sync", elsewhere], X11);
    const back = () => execFileSync("xdotool", ["windowfocus", "--sync", orvex], X11);
    back();
    await waitFor(() => page("return document.hasFocus()"), { what: "the window focused" });
    assert.ok(!(await rowText()).includes("Permission needed"));

    away();
    await waitFor(async () => !(await page("return document.hasFocus()")), { what: "the focus elsewhere" });
    gsettings("set", SCHEMA, "enable", "false");
    back();
    await waitFor(async () => (await rowText())?.includes("Permission needed"), { what: "Permission needed after the focus came back" });
    await shot("notification-permission-on-focus-needed", 300);

    away();
    await waitFor(async () => !(await page("return document.hasFocus()")), { what: "the focus elsewhere" });
    gsettings("set", SCHEMA, "enable", "true");
    back();
    await waitFor(async () => {
      const text = await rowText();
      return text !== null && !text.includes("Permission needed") && !text.includes("Open System Settings");
    }, { what: "the notice gone after the focus came back" });
    await shot("notification-permission-on-focus-granted", 300);
  } finally {
    other.kill();
  }
});
