// The activity log in the running program: a page's activity_record lands
// as a row of activity.db in the program's data folder (read back with the
// sqlite3 CLI) and every workspace window hears "activity-changed"; the same
// kind and block id again returns the first row and tells no window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { BRIDGE_READY, E2E_WORK, invokeIn, openProgram, sql, waitFor } from "./webdriver.mjs";

const ACTIVITY_DB = path.join(E2E_WORK, "data", "com.orvex.desktop", "activity.db");
let session;
let first;
let second;
let repo;

async function call(name, args = {}) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// Switches the driver to a window and starts counting "activity-changed" there.
async function listenIn(handle) {
  await session.cmd("POST", "/window", { handle });
  await waitFor(async () => (await session.execute(`return ${BRIDGE_READY[0]}`)) === true, { what: "the bridge in the window" });
  return session.execute(`window.__activityHeard = [];
    window.__ORVEX__.listen("activity-changed", (payload) => window.__activityHeard.push(payload ?? null));
    return window.__ORVEX__.windowLabel;`);
}

async function heardIn(handle) {
  await session.cmd("POST", "/window", { handle });
  return session.execute("return window.__activityHeard.length");
}

before(async () => {
  repo = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-activity-"));
  execFileSync("git", ["init", "-q", "-b", "trunk", repo]);
  session = await openProgram(BRIDGE_READY);
  first = await session.cmd("GET", "/window");
  const opened = await session.cmd("POST", "/window/new", { type: "window" });
  second = opened.handle;
  assert.notEqual(second, first);
  const labels = [await listenIn(second), await listenIn(first)];
  // Two workspace windows of the program, each with its own page.
  assert.equal(new Set(labels).size, 2, `labels: ${labels}`);
  assert.ok(labels.every((l) => l === "main" || /^window-\d+$/.test(l)), `labels: ${labels}`);
});

after(async () => {
  // The rows of this file go, so later files start on the log they had.
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", ACTIVITY_DB, "DELETE FROM activity_events WHERE session_id = 'e2e-activity'"]);
  if (session) {
    await session.cmd("POST", "/window", { handle: second }).catch(() => {});
    await session.cmd("DELETE", "/window").catch(() => {});
    await session.cmd("POST", "/window", { handle: first }).catch(() => {});
    await session.close();
  }
  if (repo) fs.rmSync(repo, { recursive: true, force: true });
});

test("a recorded prompt is a row of activity.db and both windows hear of it; the same block again changes nothing", async () => {
  const blockId = `e2e-block-${Date.now()}`;
  const at = Date.now() - 60000;
  const event = { kind: "prompt", blockId, sessionId: "e2e-activity", harness: "claude", model: "sonnet",
                  cwd: `  ${repo}  `, title: "Parser review", text: "Check the parser's error paths.", at, durationMs: 1200 };
  const row = await call("activity_record", { event });
  assert.equal(typeof row.id, "number");
  assert.deepEqual({ ...row, id: 0 }, { id: 0, ts: at, kind: "prompt", sessionId: "e2e-activity", harness: "claude",
    model: "sonnet", cwd: repo, branch: "trunk", title: "Parser review", text: "Check the parser's error paths.", durationMs: 1200 });

  const stored = sql(`SELECT id, ts, kind, block_id, session_id, cwd, branch, text, duration_ms FROM activity_events
                      WHERE block_id = '${blockId}'`, { json: true, db: ACTIVITY_DB });
  assert.deepEqual(stored, [{ id: row.id, ts: at, kind: "prompt", block_id: blockId, session_id: "e2e-activity", cwd: repo,
    branch: "trunk", text: "Check the parser's error paths.", duration_ms: 1200 }]);

  // The window that asked and the other one both hear it, once each.
  await waitFor(async () => (await heardIn(first)) === 1 && (await heardIn(second)) === 1, { what: "activity-changed in both windows" });

  // Again with other figures: the first row comes back, nothing is stored or told.
  const again = await call("activity_record", { event: { ...event, text: "Something else", at: Date.now() } });
  assert.deepEqual(again, row);
  assert.equal(sql(`SELECT count(*) FROM activity_events WHERE block_id = '${blockId}'`, { db: ACTIVITY_DB }), "1");
  // A new block afterwards is told to both windows: anything the repeat had
  // sent would have reached them before it.
  await call("activity_record", { event: { ...event, kind: "turn", at: Date.now() } });
  await waitFor(async () => (await heardIn(first)) >= 2 && (await heardIn(second)) >= 2, { what: "the turn's activity-changed" });
  assert.deepEqual([await heardIn(first), await heardIn(second)], [2, 2]);
  assert.equal(sql(`SELECT group_concat(kind, ',') FROM (SELECT kind FROM activity_events WHERE block_id = '${blockId}' ORDER BY id)`,
    { db: ACTIVITY_DB }), "prompt,turn");
});
