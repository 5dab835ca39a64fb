// Desktop notifications in the running program on a real dunst, watched with
// dbus-monitor: what a shown notification carries, where its click leads,
// the permission answers, and the phone notification commands of a
// workspace window.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { notificationEnv as env, startNotificationServer } from "./notification_server.mjs";
import { closeProgram, invokeIn, openProgram, waitFor, BRIDGE_READY } from "./webdriver.mjs";

let session;
let server;


before(async () => {
  server = await startNotificationServer();
  session = await openProgram(BRIDGE_READY);
  await session.execute(`window.__heard = [];
    for (const name of ["orvex-share-open", "orvex:notification-click", "orvex-phone-notifications-changed"])
      window.__ORVEX__.listen(name, (p) => window.__heard.push([name, p ?? null]));`);
});

after(async () => {
  await closeProgram(session);
  server?.stop();
});

async function call(name, args = {}) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// The Notify call that carries this click id, as dbus-monitor printed it.
async function notifyCall(clickId) {
  await waitFor(() => server.log().includes(`"show:${clickId}"`), { what: `the Notify call of ${clickId}` });
  return server.log().split("method call").find((c) => c.includes(`"show:${clickId}"`));
}

const heard = () => session.execute("return window.__heard.splice(0)");

test("a notification carries its texts, both actions and the sound hint", async () => {
  assert.equal(await call("show_notification", { sessionId: "s-quiet", title: "Orvex-Desktop · app", subtitle: "Reply ready", body: "sonnet", sound: false }), null);
  const quiet = await notifyCall("s-quiet");
  for (const text of ['string "Orvex"', 'string "Orvex-Desktop · app"', 'string "Reply ready\nsonnet"', 'string "default"', 'string "Show"', 'string "suppress-sound"'])
    assert.ok(quiet.includes(text), `${text} in ${quiet}`);

  assert.equal(await call("show_notification", { sessionId: "s-loud", title: "T", subtitle: "", body: "only body", sound: true }), null);
  const loud = await notifyCall("s-loud");
  assert.ok(loud.includes('string "only body"'), loud);
  assert.ok(!loud.includes("suppress-sound"), loud);

  const missing = await invokeIn(session, "show_notification", { sessionId: "s", title: "T", subtitle: "", body: "" });
  assert.equal(missing.ok, false);
  assert.match(String(missing.error), /sound/);
});

test("a click leads to the phone view, the share panel or the windows", async () => {
  const cases = [
    ["orvex-phone:k", ["orvex-share-open", { key: "k", view: "notifications" }]],
    ["orvex-share:x", ["orvex-share-open", null]],
    ["orvex-share", ["orvex:notification-click", "orvex-share"]],
    ["session-7", ["orvex:notification-click", "session-7"]],
  ];
  for (const [clickId, expected] of cases) {
    execFileSync("dunstctl", ["close-all"], { env });
    await heard();
    await call("show_notification", { sessionId: clickId, title: "Click", subtitle: clickId, body: "", sound: false });
    await notifyCall(clickId);
    await waitFor(() => execFileSync("dunstctl", ["count", "displayed"], { env, encoding: "utf8" }).trim() === "1", { what: "the notification on screen" });
    // dunst takes an action only once it has drawn the notification: ask
    // again until the server answers with the click.
    const clicks = server.log().split("member=ActionInvoked").length;
    await waitFor(() => {
      if (server.log().split("member=ActionInvoked").length > clicks) return true;
      execFileSync("dunstctl", ["action", "0"], { env });
      return false;
    }, { everyMs: 300, what: `dunst invoking ${clickId}` });
    await waitFor(async () => (await session.execute("return window.__heard.slice()")).some(([name]) => name === expected[0]), { what: `the event of ${clickId}` });
    const got = (await heard()).filter(([name]) => name === expected[0]);
    assert.deepEqual(got[0], expected, clickId);
  }
});

test("the permission is granted without asking, and the phone notification commands answer the window", async () => {
  assert.equal(await call("notification_permission"), "granted");
  assert.equal(await call("request_notification_permission"), "granted");
  const listing = await call("mobile_phone_notifications_list");
  assert.deepEqual(listing, { earlier: [], icons: {}, onPhone: [], paired: false, receiving: false, stalled: false });
  assert.equal(await call("mobile_phone_notifications_clear"), null);
  assert.equal(await call("mobile_phone_notification_dismiss", { key: "gone" }), null);
  await waitFor(async () => (await session.execute("return window.__heard.slice()")).some(([n]) => n === "orvex-phone-notifications-changed"), { what: "the change event" });
  const invalid = await invokeIn(session, "mobile_notifications_publish", { items: null });
  assert.equal(invalid.error, "Invalid notifications");
  assert.equal(await call("mobile_notifications_publish", { items: [{ id: "n1", kind: "finished", title: "T", body: "B", at: 1, read: false }] }), null);
});
