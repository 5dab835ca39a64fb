// A paired phone asking about the desktop's work in the real program: the
// window publishes its catalog, the phone test peer lists the sessions over
// the real link, a window method ("conversation.read") reaches the window as
// "orvex-mobile-request" and the window's `mobile_reply` is the phone's
// answer; a "conversation.watch" starts in the window and its `mobile_push`
// values reach the phone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { BRIDGE_READY, PAGE_LOADED, invokeIn, openProgram, waitFor } from "./webdriver.mjs";

let session;
const page = (script, args) => session.execute(script, args);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-requests-"));
const peerPath = path.join(path.dirname(process.env.ORVEX_BIN), "orvex_phone_peer");
const peers = [];
let port;  // the link's, once access is on
let deviceId;  // the paired phone's, removed at the end

before(async () => {
  session = await openProgram();
});

after(async () => {
  for (const peer of peers) if (peer.child.exitCode === null) peer.child.kill();
  if (session) {
    if (deviceId) await invokeIn(session, "mobile_revoke", { deviceId }).catch(() => {});
    await invokeIn(session, "mobile_configure", { enabled: false, openRouter: false, remoteAddress: "" }).catch(() => {});
    await session.close();
  }
  fs.rmSync(work, { recursive: true, force: true });
});

async function invoked(name, args) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// The phone test peer with these arguments; its output lines, parsed.
function phonePeer(args) {
  const child = spawn(peerPath, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  let rest = "";
  child.stdout.on("data", (d) => {
    rest += d;
    for (let at = rest.indexOf("\n"); at >= 0; at = rest.indexOf("\n")) {
      lines.push(JSON.parse(rest.slice(0, at)));
      rest = rest.slice(at + 1);
    }
  });
  const peer = { child, lines, send: (line) => child.stdin.write(JSON.stringify(line) + "\n") };
  peers.push(peer);
  return peer;
}

// The frames the desktop sent on stream `k`, once there are `count` of them.
const framesOf = (peer, k, count, what) =>
  waitFor(
    () => {
      const frames = peer.lines.filter((l) => l.stream === k && "frame" in l).map((l) => l.frame);
      return frames.length >= count ? frames : null;
    },
    { what, timeoutMs: 20000 },
  );

// The window's side, as its phone-work code would do it: it answers the
// requests it is sent and pushes two values to every watch it is asked for.
const answerAsTheWindow = () =>
  page(`
    window.__phone = { requests: [], watches: [] };
    const bridge = window.__ORVEX__;
    const payload = (p) => (typeof p === "string" ? JSON.parse(p) : p);
    bridge.listen("orvex-mobile-request", (p) => {
      const request = payload(p);
      window.__phone.requests.push(request);
      bridge.invoke("mobile_reply", { id: request.id, response: { ok: true, result: {
        conversationId: request.params.conversationId, messages: [{ role: "user", text: "Fix the build" }] } } });
    });
    bridge.listen("orvex-mobile-watch", async (p) => {
      const watch = payload(p);
      window.__phone.watches.push(watch);
      if (watch.action !== "start") return;
      for (const n of [1, 2]) {
        const pushed = await bridge.invoke("mobile_push", { id: watch.id, update: { n, text: "part " + n } }).catch((e) => "error " + e);
        window.__phone.watches.push({ pushed: n, outcome: pushed ?? null });
      }
    });`);

const ownPhone = () => phonePeer(["--host", "::1", "--port", port, "--cert", path.join(work, "phone.crt"), "--key", path.join(work, "phone.key")]);

test("a paired phone lists the sessions, reads one through its window and watches it", async () => {
  await waitFor(() => page("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge" });

  await answerAsTheWindow();
  await invoked("mobile_publish", {
    catalog: {
      projects: [{ id: "p1", name: "Orvex" }],
      orvos: [],
      sessions: [
        { id: "s1", projectId: "p1", title: "Fix the build", updatedAt: 5 },
        { id: "s2", projectId: "p1", title: "Write the notes", updatedAt: 9, busy: true },
        { id: "s3", projectId: "other", title: "Elsewhere", updatedAt: 7 },
      ],
    },
  });

  // Pairing, then the phone's own identity.
  await invoked("mobile_configure", { enabled: true, openRouter: false, remoteAddress: "" });
  const { url } = await invoked("mobile_invite");
  const invitation = JSON.parse(Buffer.from(url.slice("orvex://pair?i=".length), "base64url").toString("utf8"));
  port = String(invitation.addresses[0].port);
  const pairing = phonePeer(["--pair", url, "--name", "Test phone", "--host", "::1", "--port", port, "--save-identity", work]);
  const [enrolled] = await framesOf(pairing, 0, 1, "the enrollment reply");
  assert.equal(enrolled.ok, true, JSON.stringify(enrolled));
  deviceId = enrolled.result.deviceId;
  pairing.send({ peer: "close" });

  const phone = ownPhone();
  await waitFor(() => phone.lines.find((l) => l.connected), { what: "the phone's connection", timeoutMs: 20000 });

  phone.send({ version: 1, id: "list-1", method: "sessions.list", params: { projectId: "p1" } });
  const [listed] = await framesOf(phone, 0, 1, "the session list");
  assert.equal(listed.ok, true, JSON.stringify(listed));
  assert.equal(listed.result.hasMore, false);
  assert.deepEqual(listed.result.sessions.map((s) => s.id), ["s2", "s1"]);

  phone.send({ version: 1, id: "read-1", method: "conversation.read", params: { conversationId: "s1" } });
  const [read] = await framesOf(phone, 1, 1, "the window's answer");
  assert.deepEqual(read, { ok: true, result: { conversationId: "s1", messages: [{ role: "user", text: "Fix the build" }] } });
  const [request] = await page("return window.__phone.requests");
  assert.equal(request.method, "conversation.read");
  assert.match(request.id, /^[0-9a-f-]{36}$/);  // the desktop's own number for the reply
  assert.match(request.commandId, /^[^:]+:read-1$/);
  assert.deepEqual(request.params, { conversationId: "s1" });

  // Listed nowhere: refused before any window hears of it.
  phone.send({ version: 1, id: "read-2", method: "conversation.read", params: { conversationId: "gone" } });
  const [missing] = await framesOf(phone, 2, 1, "the refusal");
  assert.deepEqual(missing, { ok: false, error: "This workspace item is no longer available" });

  phone.send({ version: 1, id: "watch-1", method: "conversation.watch", watch: true, params: { conversationId: "s1", tail: -1 } });
  const watched = await framesOf(phone, 3, 3, "the pushed values");
  assert.deepEqual(watched, [
    { ok: true, watching: true },
    { ok: true, result: { n: 1, text: "part 1" } },
    { ok: true, result: { n: 2, text: "part 2" } },
  ]);
  const seen = await page("return window.__phone.watches");
  const start = seen.find((w) => w.action === "start");
  assert.deepEqual(Object.keys(start).sort(), ["action", "conversationId", "from", "id", "incremental", "tail"]);
  assert.equal(start.conversationId, "s1");
  assert.equal(start.tail, null);
  assert.equal(start.from, null);
  assert.equal(start.incremental, false);
  assert.deepEqual(seen.filter((w) => "pushed" in w), [{ pushed: 1, outcome: null }, { pushed: 2, outcome: null }]);

  // The phone's event stream: a task saved in the window reaches it as a
  // "tasks.changed" signal.
  phone.send({ version: 1, id: "events-1", method: "events.watch", watch: true, params: { after: 0 } });
  const [watching, hello] = await framesOf(phone, 4, 2, "the event stream's hello");
  assert.deepEqual(watching, { ok: true, watching: true });
  assert.equal(hello.result.type, "hello");
  assert.equal(hello.result.resume, false);
  await invoked("tasks_upsert", { task: { id: "phone-task", title: "Ring the phone", body: "", status: "todo" } });
  // Other signals may come first (the window publishes its notification list
  // for the phones when it starts).
  const signalOf = (kind) => () => {
    const frames = phone.lines.filter((l) => l.stream === 4 && "frame" in l).map((l) => l.frame);
    return frames.slice(2).find((f) => f.result?.type === "signal" && f.result.kind === kind);
  };
  const changed = await waitFor(signalOf("tasks.changed"), { what: "the change signal", timeoutMs: 20000 });
  assert.equal(changed.result.type, "signal");
  const feed = signalOf("notifications")();
  if (feed) assert.equal(feed.result.payload.available, true);
  await invoked("tasks_delete", { id: "phone-task" });

  // The phone going away ends the watch: the window is told to stop and a
  // later push is answered "gone".
  phone.send({ peer: "close" });
  await waitFor(async () => (await page("return window.__phone.watches")).some((w) => w.action === "stop" && w.id === start.id), {
    what: "the stop event",
    timeoutMs: 10000,
  });
  const late = await invokeIn(session, "mobile_push", { id: start.id, update: { n: 3 } });
  assert.equal(late.ok, false);
  assert.match(String(late.error?.message ?? late.error), /gone/);
});

test("a second window's busy session is asked there, and closing that window ends the watch", async () => {
  const first = await session.cmd("GET", "/window");
  const { handle: second } = await session.cmd("POST", "/window/new", { type: "window" });
  try {
    await session.cmd("POST", "/window", { handle: second });
    // Its listeners go in once the page has booted, so no reload drops them.
    for (const [ready, what] of [PAGE_LOADED, BRIDGE_READY])
      await waitFor(() => page(`return ${ready}`), { what: `${what} in the second window`, timeoutMs: 30000 });
    await answerAsTheWindow();
    await invoked("mobile_publish", { catalog: { projects: [], orvos: [], sessions: [{ id: "s1", projectId: "p1", updatedAt: 1, busy: true }] } });
    const secondLabel = await page("return window.__ORVEX__.windowLabel");

    const phone = ownPhone();
    await waitFor(() => phone.lines.find((l) => l.connected), { what: "the phone's connection", timeoutMs: 20000 });
    phone.send({ version: 1, id: "read-3", method: "conversation.read", params: { conversationId: "s1" } });
    const [read] = await framesOf(phone, 0, 1, "the busy window's answer");
    assert.equal(read.ok, true, JSON.stringify(read));
    assert.equal((await page("return window.__phone.requests")).length, 1);

    phone.send({ version: 1, id: "watch-2", method: "conversation.watch", watch: true, params: { conversationId: "s1" } });
    await framesOf(phone, 1, 3, "the second window's pushes");
    const start = (await page("return window.__phone.watches")).find((w) => w.action === "start");

    // The first window cannot push to the second window's watch.
    await session.cmd("POST", "/window", { handle: first });
    const foreign = await invokeIn(session, "mobile_push", { id: start.id, update: { n: 9 } });
    assert.equal(foreign.ok, false);
    assert.match(String(foreign.error?.message ?? foreign.error), /gone/);
    assert.equal((await page("return window.__phone.requests")).length, 1, "the first window was asked nothing");

    // Closing the serving window ends the watch within the check interval:
    // the push from the closed window's watch is no longer taken anywhere.
    await session.cmd("POST", "/window", { handle: second });
    await page(`window.__ORVEX__.invoke("plugin:window|destroy", { label: ${JSON.stringify(secondLabel)} }).catch(() => {})`);
    await session.cmd("POST", "/window", { handle: first });
    await waitFor(async () => !(await invoked("plugin:window|get_all_windows")).includes(secondLabel), {
      what: "the second window to close",
    });
    await waitFor(() => phone.lines.some((l) => l.stream === 1 && ("end" in l || "error" in l)), {
      what: "the phone's watch to end",
      timeoutMs: 15000,
    });
    phone.send({ peer: "close" });
  } finally {
    await session.cmd("POST", "/window", { handle: first }).catch(() => {});
  }
});
