// "Restart" of Orvex's own entry from the phone, end to end: a phone is
// paired through the driven program, then the program is started as a user
// starts it (without automation) on the same data; the phone asks it to
// restart, the process ends and a new one takes over the instance socket.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, programPids, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, pairPhone, stopPeers } from "./phone_peer.mjs";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-pc-restart-"));
const socket = path.join(E2E_WORK, "runtime", "com.orvex.desktop.sock");
// The program as the driver starts it, less automation.
const env = {
  ...process.env,
  DISPLAY: process.env.ORVEX_E2E_DISPLAY,
  HOME: process.env.ORVEX_E2E_HOME,
  XDG_DATA_HOME: path.join(E2E_WORK, "data"),
  XDG_CONFIG_HOME: path.join(E2E_WORK, "config"),
  XDG_CACHE_HOME: path.join(E2E_WORK, "cache"),
  XDG_RUNTIME_DIR: path.join(E2E_WORK, "runtime"),
  WEBKIT_DISABLE_COMPOSITING_MODE: "1",
};

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};
// Ends a copy of the program this test started (the restarted one is not its child) and waits for it.
async function endProgram(pid) {
  if (!alive(pid)) return;
  process.kill(pid, "SIGTERM");
  await waitFor(() => !alive(pid), { what: `process ${pid} to end`, timeoutMs: 20000 });
}

// A process listens on the instance socket (a file left behind does not count).
const listening = () => fs.readFileSync("/proc/net/unix", "utf8").split("\n").some((l) => l.endsWith(` ${socket}`));
// Whether process `pid` holds the listening instance socket (its inode among its open files).
function holdsSocket(pid) {
  const line = fs.readFileSync("/proc/net/unix", "utf8").split("\n").find((l) => l.endsWith(` ${socket}`));
  if (!line) return false;
  const inode = line.trim().split(/\s+/)[6];
  return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`;
    } catch {
      return false;
    }
  });
}

let deviceId;
const started = [];

after(async () => {
  stopPeers();
  // Every copy of this build's program still running was started here (the restarted one too).
  for (const pid of new Set([...started, ...programPids()])) await endProgram(pid).catch(() => {});
  // The phone is revoked and phone access switched off again through the driven program.
  if (deviceId) {
    const session = await openProgram();
    try {
      await invokeIn(session, "mobile_revoke", { deviceId }).catch(() => {});
      await invokeIn(session, "mobile_share_clear", {}).catch(() => {});
      await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
    } finally {
      await session.close();
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
});

test("the phone restarts Orvex: the process ends and a new one holds the instance socket", async () => {
  const driven = await openProgram();
  let port;
  try {
    ({ port, deviceId } = await pairPhone(driven, work, "Restart phone"));
  } finally {
    await driven.close();
  }
  await waitFor(() => programPids().length === 0, { what: "the driven program to end", timeoutMs: 20000 });

  const first = spawn(process.env.ORVEX_BIN, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  first.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => first.on("exit", (code, signal) => resolve({ code, signal })));
  started.push(first.pid);
  await waitFor(() => listening(), { what: "the instance socket", timeoutMs: 30000 });

  const phone = await connectPhone(work, port);
  const ask = asker(phone);
  const shortcuts = await ask("pc.shortcuts", {});
  assert.equal(shortcuts.ok, true, JSON.stringify(shortcuts));
  assert.ok(shortcuts.result.apps.some((a) => a.id === "orvex" && a.self), JSON.stringify(shortcuts.result));
  const asked = Date.now();
  const restart = await ask("pc.shortcut", { id: "orvex", action: "restart", sentAt: Date.now() });
  assert.deepEqual(restart, { ok: true, result: { done: true, note: "Restarting" } }, JSON.stringify(restart));

  // About 700 ms later the process ends with 0 and a new one starts.
  const { code } = await exited;
  const took = Date.now() - asked;
  assert.equal(code, 0, stderr);
  assert.ok(took >= 600, `ended after ${took} ms`);
  assert.ok(!stderr.includes("orvex: restart:"), stderr);
  // Helpers of the old process may outlive it for a moment: the new program is the one copy left.
  const next = await waitFor(
    () => {
      const pids = programPids();
      return pids.length === 1 && pids[0] !== first.pid ? pids[0] : null;
    },
    { what: "the restarted program as the only copy", timeoutMs: 20000 },
  );
  started.push(next);
  // The new process holds the socket: a later launch hands over to it and ends with 0.
  await waitFor(() => listening(), { what: "the new instance socket", timeoutMs: 30000 });
  const later = spawn(process.env.ORVEX_BIN, [], { env, stdio: "ignore" });
  started.push(later.pid);
  let handedOver = null;
  later.on("exit", (c) => (handedOver = c));
  await waitFor(() => handedOver !== null, { what: "the later launch to hand over and end", timeoutMs: 20000 });
  assert.equal(handedOver, 0);
  assert.ok(alive(next), "the restarted program still runs after the hand-over");
  assert.ok(holdsSocket(next), `the restarted program ${next} holds the socket (copies running: ${programPids()})`);
});
