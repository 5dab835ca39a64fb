// The page's session store client against the real core: saves, flags and
// deletes sent from the page in the order the client keeps, rows read back
// from orvex.db with the sqlite3 CLI, and the in-flight list and workspace
// snapshot read back after the program was started again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import net from "node:net";
import { dirname, join } from "node:path";
import { openProgram, waitFor } from "./webdriver.mjs";

const work = dirname(process.env.ORVEX_E2E_HOME);
const db = join(work, "data", "com.orvex.desktop", "orvex.db");
const socket = join(work, "runtime", "com.orvex.desktop.sock");
const project = join(process.env.ORVEX_E2E_HOME, "store-project");
const CLIENT_READY = ["typeof window.__ORVEX_SESSION_STORE_AUTOMATION__ === 'object'", "the page's session store entry for automation"];

let session;

// Runs `body` in the page with the client as `store` and the given values as
// `args`; gives {ok, value} or {ok: false, error}.
function inPage(body, ...args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     const store = window.__ORVEX_SESSION_STORE_AUTOMATION__;
     (async () => { ${body} })().then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: String(error && error.message ? error.message : error) }));`,
    args,
  );
}

function rows(sql) {
  const out = execFileSync("sqlite3", ["-json", db, sql], { encoding: "utf8" }).trim();
  return out ? JSON.parse(out) : [];
}

const chat = (id, over = {}) => ({
  id,
  cwd: project + "/",
  harness: "codex",
  model: "gpt-5",
  runtimeMode: "auto",
  title: "Store check",
  modelSettings: {},
  blocks: [
    { id: "u1", role: "user", text: "find the needle-e2e-7 in the code", streaming: true },
    { id: "t1", role: "tool", text: "Read big.txt", tool: { callId: "c1", kind: "read", status: "completed", detail: "d".repeat(2000) } },
    { id: "p1", role: "approval", text: "", approval: { requestId: "r1" } },
  ],
  ...over,
});

async function startProgram() {
  session = await openProgram(CLIENT_READY);
}

// The program has gone once its instance socket no longer answers.
function instanceGone() {
  return new Promise((resolve) => {
    if (!existsSync(socket)) return resolve(true);
    const s = net.connect(socket);
    s.on("connect", () => {
      s.destroy();
      resolve(false);
    });
    s.on("error", () => resolve(true));
  });
}

before(async () => {
  mkdirSync(project, { recursive: true });
  await startProgram();
});

// The later tests start the same program on the same data: leave them no
// conversation to resume.
after(async () => {
  if (!session) return;
  await inPage(
    `await store.setInFlightSessions([]);
     await store.saveWorkspaceSnapshot({});
     for (const id of args[0]) await store.deleteStoredSession(id);`,
    ["e2e-store-1", "e2e-store-3"],
  );
  await session.close();
});

test("a save, an archive and a link sent together reach the store in order; details load lazily and survive a resave", async () => {
  const id = "e2e-store-1";
  const saved = await inPage(
    `const [s, project] = args;
     const pending = [
       store.trySaveSession(s),
       store.setSessionArchived(s.id, true),
       store.setSessionLinkedWorkItem(s.id, { kind: "pr", repo: "orvex/app", number: 12 }),
     ];
     const [summary] = await Promise.all(pending);
     const listed = await store.listProjectSessions(project);
     return { summary, listed: listed.map((x) => x.id) };`,
    chat(id, { queuedMessages: [{ id: "q1", blockId: "qb1", text: "next" }], queueStatus: "steering" }),
    project,
  );
  assert.equal(saved.ok, true, JSON.stringify(saved));
  assert.equal(saved.value.summary.id, id);
  assert.ok(saved.value.listed.includes(id), JSON.stringify(saved.value.listed));

  const [row] = rows(
    `SELECT cwd, archived, has_user_message, queue_status, json_array_length(blocks_json) AS blocks,
            json_extract(linked_work_item_json, '$.url') AS url, json_extract(blocks_json, '$[0].streaming') AS streaming
     FROM sessions WHERE id = '${id}'`,
  );
  assert.deepEqual(row, { cwd: project, archived: 1, has_user_message: 1, queue_status: "paused", blocks: 2, url: "https://github.com/orvex/app/pull/12", streaming: null });

  const loaded = await inPage(
    `const [id] = args;
     const s = await store.openSession(id);
     const omitted = s.blocks[1].tool.detailOmitted === true && s.blocks[1].tool.detail === undefined;
     const detail = await store.fetchToolDetail(id, "t1");
     await store.trySaveSession({ ...s, title: "Renamed" });
     const hits = await store.searchSessions({ query: "  needle-e2e-7 ", searchOwner: "e2e", includeArchived: true });
     const blank = await store.searchSessions({ query: "   ", searchOwner: null });
     return { omitted, length: detail.length, queueStatus: s.queueStatus, hits: hits.hits.map((h) => h.sessionId ?? h.id), blank };`,
    id,
  );
  assert.equal(loaded.ok, true, JSON.stringify(loaded));
  assert.deepEqual({ ...loaded.value, hits: loaded.value.hits.includes(id) }, { omitted: true, length: 2000, queueStatus: "paused", hits: true, blank: { hits: [], truncated: false } });
  const [resaved] = rows(`SELECT title, length(json_extract(blocks_json, '$[1].tool.detail')) AS detail FROM sessions WHERE id = '${id}'`);
  assert.deepEqual(resaved, { title: "Renamed", detail: 2000 });
});

test("a delete removes the row and a save sent right after it does not bring it back", async () => {
  const id = "e2e-store-2";
  const result = await inPage(
    `const [s] = args;
     await store.trySaveSession(s);
     const deleting = store.deleteStoredSession(s.id);
     const late = store.trySaveSession(s);
     await deleting;
     return { late: await late, again: await store.trySaveSession(s), loaded: await store.loadSession(s.id) };`,
    chat(id),
  );
  assert.deepEqual(result, { ok: true, value: { late: null, again: null, loaded: null } });
  assert.deepEqual(rows(`SELECT count(*) AS n FROM sessions WHERE id = '${id}'`), [{ n: 0 }]);

  const refused = await inPage(`return store.trySaveSession(args[0]);`, chat("bad id"));
  assert.deepEqual(refused, { ok: false, error: "Invalid session id" });
});

test("the in-flight list and the workspace snapshot are read back after a restart", async () => {
  const id = "e2e-store-3";
  const snapshot = { version: 1, tabs: [{ id: "tab-1", sessions: [id] }], activeTabId: "tab-1" };
  const written = await inPage(
    `const [s, snapshot] = args;
     await store.trySaveSession(s);
     await Promise.all([
       store.setInFlightSessions([{ sessionId: "e2e-gone", cwd: s.cwd }]),
       store.setInFlightSessions([{ sessionId: s.id, cwd: s.cwd }]),
       store.saveWorkspaceSnapshot({ stale: true }),
       store.saveWorkspaceSnapshot(snapshot),
     ]);
     await store.flushSessionWrites();`,
    chat(id),
    snapshot,
  );
  assert.equal(written.ok, true, JSON.stringify(written));
  assert.deepEqual(rows("SELECT session_id, cwd FROM in_flight_sessions ORDER BY sort_index"), [{ session_id: id, cwd: project }]);

  await session.close();
  session = null;
  await waitFor(instanceGone, { what: "the program's exit", timeoutMs: 30000 });
  // The last snapshot written is the one kept. It is read from the file before
  // the restart: the restarted main window resumes from it and, a moment after
  // its start, saves the workspace it made of it in its place.
  assert.deepEqual(rows("SELECT snapshot_json FROM workspace_snapshot WHERE id = 1").map((r) => JSON.parse(r.snapshot_json)), [snapshot]);
  await startProgram();
  const read = await inPage(`return { inFlight: await store.listInFlightSessions(), snapshot: await store.loadWorkspaceSnapshot() };`);
  assert.equal(read.ok, true, JSON.stringify(read));
  assert.deepEqual(read.value.inFlight, [{ sessionId: id, cwd: project }]);
  assert.equal(typeof read.value.snapshot, "object");
});
