// Reminders in the running program, through the page's bridge: a due
// reminder stays pending until the window sends its delivery rules, then the
// reminder thread's tick marks it fired, tells the page and shows a desktop
// notification on a real dunst; clicking that notification brings the
// window that shows the conversation forward with a request it collects.
// The session board's commands answer through the same bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { notificationEnv as env, startNotificationServer } from "./notification_server.mjs";
import { closeProgram, invokeIn, openProgram, waitFor, BRIDGE_READY } from "./webdriver.mjs";

let session;
let server;

const conversation = (id, title) => ({
  id,
  cwd: process.env.ORVEX_E2E_HOME,
  harness: "claude",
  model: "claude:sonnet-4.6",
  modelSettings: {},
  runtimeMode: "supervised",
  title,
  blocks: [{ id: "u1", role: "user", text: "Remind me about this." }],
});

async function call(name, args = {}) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}


before(async () => {
  server = await startNotificationServer();
  session = await openProgram(BRIDGE_READY);
  await session.execute(`window.__seen = [];
    for (const name of ["orvex:reminders-changed", "orvex:reminder-open"])
      window.__ORVEX__.listen(name, () => window.__seen.push(name));`);
});

after(async () => {
  for (const id of ["rem-shown", "rem-unruled"])
    await invokeIn(session, "session_delete", { sessionId: id, imagePaths: [] }).catch(() => {});
  await closeProgram(session);
  server?.stop();
});

const seen = () => session.execute("return window.__seen.slice()");

test("a due reminder waits for the delivery rules, then fires once and its notification opens the conversation", async () => {
  await call("session_upsert", { session: conversation("rem-shown", "Parser <review> & tests") });
  await call("session_upsert", { session: conversation("rem-unruled", "Other") });
  const due = Date.now() + 1000;
  await call("reminder_set", { sessionIds: ["rem-shown", "rem-unruled"], dueAt: due });
  assert.deepEqual(await seen(), ["orvex:reminders-changed"]);

  // Past its time and past a tick, nothing configured: still pending.
  await new Promise((r) => setTimeout(r, due - Date.now() + 5500));
  const pending = await call("reminder_list");
  assert.deepEqual(pending.map((r) => [r.sessionId, r.firedAt]), [["rem-shown", null], ["rem-unruled", null]]);
  assert.ok(!server.log().includes("member=Notify"), server.log());

  await call("reminder_register_window", { sessionIds: ["rem-shown"] });
  await call("reminder_configure", {
    preferences: { notificationsEnabled: true, sound: false, projectRules: { "rem-shown": { after: due - 1, enabled: true } } },
  });
  const id = `reminder:rem-shown:${due}`;
  await waitFor(() => server.log().includes(id), { timeoutMs: 12000, what: "the reminder's Notify call" });
  for (const text of ['"Orvex"', '"Parser &lt;review&gt; &amp; tests\nReminder: continue this conversation."', `"show:${id}"`, '"default"'])
    assert.ok(server.log().includes(text), `${text} in ${server.log()}`);
  const fired = await call("reminder_list");
  assert.equal(fired[0].sessionId, "rem-shown");
  assert.equal(typeof fired[0].firedAt, "number");
  assert.equal(fired[1].firedAt, null); // no rule for it
  assert.deepEqual(await seen(), ["orvex:reminders-changed", "orvex:reminders-changed"]);

  assert.equal(await call("reminder_take_open"), null);
  execFileSync("dunstctl", ["action", "0"], { env });
  await waitFor(async () => (await seen()).includes("orvex:reminder-open"), { what: "the open request's event" });
  // The registering window takes the request and opens the conversation; it is then gone.
  await waitFor(() => session.execute("return !!window.__orvexWorkspace?.state().sessions.some((s) => s.id === 'rem-shown')"), { what: "the conversation opened" });
  assert.equal(await call("reminder_take_open"), null);
});

test("the session board answers through the bridge", async () => {
  const card = { sessionId: "board-1", runId: "r1", title: "  Board\tcheck ", cwd: "/work", harness: "claude", model: "sonnet", status: "done", queuedCount: 0, updatedAt: Date.now() };
  assert.equal((await call("session_board_upsert", { card })).title, "Board check");
  const board = await call("session_board_hide", { cards: [{ sessionId: "board-1", runId: "r1" }], hidden: true });
  assert.equal(board.find((c) => c.sessionId === "board-1").hiddenRunId, "r1");
  assert.equal(await call("session_board_remove", { sessionId: "board-1" }), null);
  assert.ok(!(await call("session_board_list")).some((c) => c.sessionId === "board-1"));
});
