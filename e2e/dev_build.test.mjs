// The development build (dev/orvex beside the release executable, made by
// `cmake --build build --target orvex_dev`) with the real Vite server on
// 127.0.0.1:1420: without the server the window names it, once it runs the
// workspace opens from it under the development policy, its socket opens,
// and an edited style sheet reaches the window without a reload. The
// release build, the server still running, refuses that socket.
//
// Vite serves a copy of the front end's sources in a folder of the test's own
// (the packages linked), so the edit never touches the checkout.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openProgram, shot, waitFor } from "./webdriver.mjs";

const UI = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "ui");
const DEV_BIN = path.join(path.dirname(fs.realpathSync(process.env.ORVEX_BIN)), "dev", "orvex");
const SERVER = "http://127.0.0.1:1420";
const NOT_BUILT = fs.existsSync(DEV_BIN) ? false : `${DEV_BIN} is not built (cmake --build build --target orvex_dev)`;
const WORKSPACE = ["!!window.__orvexWorkspace && !document.getElementById('boot-splash')", "the workspace from the development server"];

let root;
let vite;
let session;

before(() => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-dev-ui-"));
  for (const entry of fs.readdirSync(UI)) {
    if (entry === "node_modules" || entry === "dist") continue;
    fs.cpSync(path.join(UI, entry), path.join(root, entry), { recursive: true });
  }
  fs.symlinkSync(path.join(UI, "node_modules"), path.join(root, "node_modules"));
});

after(async () => {
  if (session) await session.close().catch(() => {});
  if (vite && vite.exitCode === null) {
    const gone = new Promise((resolve) => vite.once("exit", resolve));
    vite.kill();
    await gone;
  }
  fs.rmSync(root, { recursive: true, force: true });
});

async function startVite() {
  let log = "";
  vite = spawn(process.execPath, [path.join(root, "node_modules", "vite", "bin", "vite.js")], { cwd: root, stdio: ["ignore", "pipe", "pipe"] });
  vite.stdout.on("data", (d) => (log += d));
  vite.stderr.on("data", (d) => (log += d));
  await waitFor(async () => {
    if (vite.exitCode !== null) throw new Error(`Vite ended: ${log}`);
    return fetch(`${SERVER}/index.html`).then((r) => r.ok, () => false);
  }, { what: "Vite on 127.0.0.1:1420", timeoutMs: 60000 });
}

/** What a page's WebSocket to the server does ("open" or "refused"), and the policy violations it caused. */
const trySocket = () =>
  session.executeAsync(
    `const done = arguments[0];
     const violations = [];
     document.addEventListener("securitypolicyviolation", (e) => violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI, policy: e.originalPolicy }));
     let socket;
     try {
       socket = new WebSocket("ws://127.0.0.1:1420", "vite-ping");
     } catch (e) {
       return setTimeout(() => done({ outcome: "refused", violations }), 200);
     }
     socket.onopen = () => { socket.close(); setTimeout(() => done({ outcome: "open", violations }), 50); };
     socket.onerror = () => setTimeout(() => done({ outcome: "refused", violations }), 200);`,
  );

test("the development build takes its pages from the development server", { skip: NOT_BUILT, timeout: 300000 }, async () => {
  // No server yet: the window says which one it waits for.
  session = await openProgram(["!!document.body && document.body.innerText.includes('http://127.0.0.1:1420')", "the page naming the server"], { binary: DEV_BIN });
  assert.match(await session.execute("return document.body.innerText"), /development server is not running/);
  await shot("dev-build-no-server");

  await startVite();
  // The page tries again by itself and gets the workspace, module by module from the server.
  await waitFor(async () => (await session.execute(`return ${WORKSPACE[0]}`)) === true, { what: WORKSPACE[1], timeoutMs: 180000 });
  const scripts = await session.execute("return [...document.scripts].map((s) => s.getAttribute('src')).filter(Boolean)");
  assert.ok(scripts.includes("/@vite/client"), JSON.stringify(scripts));
  await shot("dev-build-workspace");

  const socket = await trySocket();
  assert.equal(socket.outcome, "open", JSON.stringify(socket));

  // The policy, as a refused request shows it.
  const seen = await session.executeAsync(
    `const done = arguments[0];
     document.addEventListener("securitypolicyviolation", (e) => done(e.originalPolicy), { once: true });
     fetch("https://example.org/api").catch(() => {});`,
  );
  const policy = seen.split("; ");
  assert.equal(
    policy[5],
    "connect-src ipc: http://ipc.localhost https://ipc.localhost asset: http://asset.localhost https://asset.localhost http://localhost:1420 ws://localhost:1420 http://127.0.0.1:1420 ws://127.0.0.1:1420 blob:",
  );
  // The boot script and the server's own inline script, each by its hash.
  assert.match(policy[1], /^script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}='){2,}$/);
  assert.equal(policy[2], "style-src 'self' 'unsafe-inline'");

  // A hot update: the edited style sheet shows in the same page, not a reloaded one.
  await session.execute("window.__beforeTheEdit = true");
  const sheet = path.join(root, "src", "styles.css");
  fs.appendFileSync(sheet, "\nbody { outline: 3px solid rgb(1, 2, 3); }\n");
  await waitFor(async () => (await session.execute("return getComputedStyle(document.body).outlineColor")) === "rgb(1, 2, 3)", { what: "the edited style in the window", timeoutMs: 60000 });
  assert.equal(await session.execute("return window.__beforeTheEdit === true"), true, "the page was not reloaded");
  await session.close();
  session = null;
});

test("the release build refuses the development server's socket", { skip: NOT_BUILT, timeout: 120000 }, async () => {
  if (!vite || vite.exitCode !== null) await startVite();
  session = await openProgram();
  const socket = await trySocket();
  assert.equal(socket.outcome, "refused", JSON.stringify(socket));
  assert.ok(socket.violations.some((v) => v.directive === "connect-src" && v.blocked.startsWith("ws://127.0.0.1:1420")), JSON.stringify(socket.violations));
  assert.doesNotMatch(await session.execute("return [...document.scripts].map((s) => s.getAttribute('src') ?? '').join(' ')"), /@vite/);
  await session.close();
  session = null;
});
