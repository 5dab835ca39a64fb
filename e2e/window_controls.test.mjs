// The title bar's window controls under a real window manager (openbox):
// Maximize and Restore reach the native window, the button follows a
// maximize the window manager makes itself (a key bound in its own
// configuration), and Minimize iconifies the window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { closeProgram, drivenWindow, openProgram, shot, waitFor, X11 } from "./webdriver.mjs";

let session;
let wm;
let windowId;
const WORKSPACE = ["!!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const page = (script, args = []) => session.execute(script, args);

// Openbox with one key of its own: Super+M toggles the maximized state.
const config = join(mkdtempSync(join(tmpdir(), "orvex-openbox-")), "rc.xml");
writeFileSync(
  config,
  `<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="W-m"><action name="ToggleMaximize"/></keybind></keyboard>
</openbox_config>
`,
);

const netState = () => execFileSync("xprop", ["-id", windowId, "_NET_WM_STATE"], X11);
const maximized = () => netState().includes("_NET_WM_STATE_MAXIMIZED_VERT") && netState().includes("_NET_WM_STATE_MAXIMIZED_HORZ");
const iconic = () => /window state: Iconic/.test(execFileSync("xprop", ["-id", windowId, "WM_STATE"], X11));
const sizeButton = () => page("return document.querySelector('[aria-label=\"Maximize window\"], [aria-label=\"Restore window\"]')?.getAttribute('aria-label') ?? null");
const click = (label) => page(`document.querySelector('[aria-label="${label}"]').click()`);

before(async () => {
  wm = spawn("openbox", ["--sm-disable", "--config-file", config], { env: X11.env, stdio: "ignore" });
  session = await openProgram(WORKSPACE);
  windowId = await drivenWindow(session);
});

after(async () => {
  await closeProgram(session);
  if (wm) wm.kill();
});

test("Maximize and Restore reach the window and the button follows", async () => {
  assert.equal(maximized(), false);
  assert.equal(await sizeButton(), "Maximize window");
  await click("Maximize window");
  await waitFor(maximized, { what: "the window maximized" });
  await waitFor(async () => (await sizeButton()) === "Restore window", { what: "the Restore button" });
  await shot("window-maximized");
  await click("Restore window");
  await waitFor(() => !maximized(), { what: "the window restored" });
  await waitFor(async () => (await sizeButton()) === "Maximize window", { what: "the Maximize button" });
});

test("a maximize made by the window manager turns the button into Restore", async () => {
  execFileSync("xdotool", ["windowactivate", "--sync", windowId], X11);
  execFileSync("xdotool", ["key", "super+m"], X11);
  await waitFor(maximized, { what: "openbox maximizing the window" });
  await waitFor(async () => (await sizeButton()) === "Restore window", { what: "the Restore button" });
  execFileSync("xdotool", ["key", "super+m"], X11);
  await waitFor(() => !maximized(), { what: "openbox restoring the window" });
  await waitFor(async () => (await sizeButton()) === "Maximize window", { what: "the Maximize button" });
});

test("Minimize iconifies the window", async () => {
  await click("Minimize window");
  await waitFor(iconic, { what: "the window iconified" });
  execFileSync("xdotool", ["windowactivate", "--sync", windowId], X11);
  await waitFor(() => !iconic(), { what: "the window shown again" });
});
