// The program's life cycle end to end: the quit handshake answered from a
// page through the real bridge, and later launches handed to the running
// instance over its socket.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, mkdirSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Session, invokeIn, waitFor } from "./webdriver.mjs";

const driver = process.env.ORVEX_WEBDRIVER_URL;
const binary = process.env.ORVEX_BIN;
const display = process.env.ORVEX_E2E_DISPLAY;

// The page's stand-in for a workspace view: records the quit events and
// answers them as the test says (window.__quit.answers).
const installTestView = `
  window.__quit = { events: [], answers: { inFlight: 0, confirmed: false, persisted: true } };
  const q = window.__quit, b = window.__ORVEX__;
  b.listen("quit_poll", (id) => { q.events.push(["poll", id]); b.invoke("quit_poll_reply", { id, inFlight: q.answers.inFlight }); });
  b.listen("quit_confirm", (p) => { q.events.push(["confirm", p]); b.invoke("quit_decision", { id: p.id, confirmed: q.answers.confirmed }); });
  b.listen("quit_commit", (id) => { q.events.push(["commit", id]); b.invoke("quit_ready", { id, persisted: q.answers.persisted }); });
  b.listen("quit_aborted", (p) => q.events.push(["aborted", p]));
  return true;`;

test("the quit handshake runs its rounds with the page and exits only once every window saved", async () => {
  const session = await Session.create(driver, { "webkitgtk:browserOptions": { binary, args: ["--automation"] } });
  try {
    await session.setTimeouts({ script: 15000, pageLoad: 30000 });
    await waitFor(async () => (await session.execute("return typeof window.__ORVEX__")) === "object", { what: "the bridge" });
    // Only the driver's window stays, on a page without listeners of its own.
    assert.deepEqual(await invokeIn(session, "plugin:window|destroy", { label: "main" }), { ok: true, value: null });
    await session.navigate("orvex://localhost/quick-composer.html");
    await waitFor(async () => (await session.execute("return typeof window.__ORVEX__")) === "object", { what: "the bridge" });
    assert.equal(await session.execute(installTestView), true);
    const events = () => session.execute("return window.__quit.events");

    // Round 1: two chats running, the user says No: the round ends silently.
    await session.execute("window.__quit.answers.inFlight = 2");
    await invokeIn(session, "plugin:process|exit", { code: 0 });
    await waitFor(async () => (await events()).length >= 2, { what: "the confirmation" });
    assert.deepEqual(await events(), [["poll", 1], ["confirm", { id: 1, inFlight: 2 }]]);

    // Round 2: nothing running, the save fails: every window hears the abort.
    await session.execute("window.__quit.events = []; Object.assign(window.__quit.answers, { inFlight: 0, persisted: false })");
    await invokeIn(session, "plugin:process|exit", { code: 0 });
    await waitFor(async () => (await events()).length >= 3, { what: "the abort" });
    assert.deepEqual(await events(), [["poll", 2], ["commit", 2], ["aborted", null]]);
    assert.equal(await session.execute("return 1 + 1"), 2, "the program still runs");

    // Round 3: saved: the program ends.
    await session.execute("window.__quit.events = []; window.__quit.answers.persisted = true");
    await invokeIn(session, "plugin:process|exit", { code: 0 }).catch(() => {});
    await waitFor(
      async () => {
        try {
          await session.execute("return 1");
          return false;
        } catch {
          return true;
        }
      },
      { what: "the program's exit", timeoutMs: 20000 },
    );
  } finally {
    await session.close();
  }
});

// --- later launches --------------------------------------------------------

function orvexEnv(root) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: join(root, "home"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_RUNTIME_DIR: join(root, "runtime"),
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
  };
}

function start(root, args) {
  const child = spawn(binary, args, { env: orvexEnv(root), stdio: ["ignore", "pipe", "pipe"] });
  child.stderrText = "";
  child.stderr.on("data", (d) => (child.stderrText += d));
  child.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return child;
}

// Ids of this display's top-level windows titled "Orvex" that are mapped.
// Only the windows of the program with that pid count: a program of an
// earlier test may still be on its way out on the same display.
function viewableOrvexWindows(pid) {
  const tree = execFileSync("xwininfo", ["-root", "-tree", "-display", display], { encoding: "utf8" });
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "(?:[^"]* — )?Orvex"/gm)].map((m) => m[1]);
  return ids.filter((id) => {
    const owner = execFileSync("xprop", ["-id", id, "-display", display, "_NET_WM_PID"], { encoding: "utf8" });
    if (owner.trim() !== `_NET_WM_PID(CARDINAL) = ${pid}`) return false;
    return execFileSync("xwininfo", ["-id", id, "-display", display], { encoding: "utf8" }).includes("Map State: IsViewable");
  });
}

test("a later launch hands over and ends with 0; the running instance comes forward", { skip: !display }, async () => {
  const root = mkdtempSync(join(tmpdir(), "orvex-launch-"));
  for (const d of ["home", "data", "config", "cache", "runtime"]) mkdirSync(join(root, d));
  chmodSync(join(root, "runtime"), 0o700);
  const socket = join(root, "runtime", "com.orvex.desktop.sock");
  const first = start(root, ["--autostart"]);
  try {
    await waitFor(() => existsSync(socket), { what: "the instance socket", timeoutMs: 30000 });
    // Started at login: nothing on screen.
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(viewableOrvexWindows(first.pid), []);

    const later = async (args) => {
      const child = start(root, args);
      const result = await child.exited;
      return { ...result, stderr: child.stderrText };
    };
    // Another start at login changes nothing.
    assert.equal((await later(["--autostart"])).code, 0);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(viewableOrvexWindows(first.pid), []);
    // "--share" goes to the share flow only, also beside "--autostart":
    // none of the three names is a file, and with no notification server on
    // this bus the flow says why its notice could not be shown.
    assert.equal((await later(["--share", "a", "", "b", "--autostart"])).code, 0);
    await waitFor(() => first.stderrText.includes("orvex: couldn't show the Share toast"), { what: "the share hand-over", timeoutMs: 30000 });
    assert.deepEqual(viewableOrvexWindows(first.pid), []);
    // A plain launch brings the window forward.
    assert.equal((await later([])).code, 0);
    await waitFor(() => viewableOrvexWindows(first.pid).length === 1, { what: "the window brought forward" });
  } finally {
    first.kill("SIGTERM");
    await first.exited;
  }

  // Killed without clean-up, its socket stays behind: the next start is
  // not fooled by it and runs on its own.
  assert.ok(existsSync(socket));
  const next = start(root, ["--autostart"]);
  try {
    const early = await Promise.race([next.exited, new Promise((r) => setTimeout(() => r(null), 3000))]);
    assert.equal(early, null, `the new instance ended early: ${next.stderrText}`);
  } finally {
    next.kill("SIGTERM");
    await next.exited;
    rmSync(root, { recursive: true, force: true });
  }
});
