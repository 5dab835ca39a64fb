// The real program, started by WebKitWebDriver with --automation: its window
// shows the embedded front end and the page bridge carries commands and events.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { invokeIn, openProgram, waitFor } from "./webdriver.mjs";

let session;

const invoke = (name, args, bytes = false) => invokeIn(session, name, args, { bytes });

before(async () => {
  session = await openProgram();
});

after(async () => {
  if (session) await session.close();
});

test("the window shows the main page from the embedded assets", async () => {
  const url = await session.url();
  assert.equal(url, "orvex://localhost/index.html");
  // "Orvex", or "{folder} — Orvex" once the workspace knows its project.
  assert.match(await session.title(), /(^| — )Orvex$/);
  // The entry module ran: React mounted something into #root.
  await waitFor(() => session.execute("return document.getElementById('root').childElementCount > 0"), {
    what: "the front end to mount",
  });
  assert.equal(
    await session.execute("return typeof window.__ORVEX__ === 'object' && typeof window.__ORVEX__.invoke"),
    "function",
  );
  // The inline boot script ran: its hash is in the page's security policy.
  assert.equal(await session.execute("return document.documentElement.classList.contains('has-glass')"), true);
  // Evaluated code is refused by the same policy.
  assert.equal(
    await session.execute("try { return eval('1 + 1') === 2 ? 'ran' : 'no'; } catch (e) { return 'refused'; }"),
    "refused",
  );
});

test("plugin:app|version resolves to the program's version", async () => {
  assert.deepEqual(await invoke("plugin:app|version", {}), { ok: true, value: "0.16.0-local79" });
});

test("a command nobody serves rejects with the framework's message", async () => {
  assert.deepEqual(await invoke("no_such_command", {}), { ok: false, error: "Command no_such_command not found" });
  const plugin = await invoke("plugin:window|set_size", {});
  assert.equal(plugin.ok, false);
  assert.match(plugin.error, /plugin:window\|set_size/);
});

test("a malformed envelope is rejected, raw bytes arrive as bytes", async () => {
  for (const bad of [null, 42, { name: "x" }]) {
    const r = await invoke(bad, {});
    assert.equal(r.ok, false);
    assert.match(r.error, /command name is missing or not a string/);
  }
  const bytes = await invoke("plugin:test|echo", [1, 2, 3, 250], true);
  assert.equal(bytes.ok, true);
  assert.equal(bytes.value.kind, "bytes");
  assert.equal(bytes.value.size, 4);
  assert.equal(bytes.value.hex, "010203fa");
  const all = await invoke("plugin:test|echo", Array.from({ length: 256 }, (_, i) => i), true);
  assert.equal(all.value.size, 256);
  assert.equal(all.value.hex, Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, "0")).join(""));
  const json = await invoke("plugin:test|echo", { a: 1 });
  assert.deepEqual(json.value, { kind: "json", size: 7, window: bytes.value.window });
  assert.match(json.value.window, /^window-\d+$/);
});

test("a reply that is not JSON rejects the call instead of leaving it pending", async () => {
  const bytes = (text) => Array.from(new TextEncoder().encode(text));
  assert.deepEqual(await invoke("plugin:test|reply", bytes('{"a":[1,"\u00e9"]}'), true), {
    ok: true,
    value: { a: [1, "\u00e9"] },
  });
  const bad = await invoke("plugin:test|reply", bytes("{bad"), true);
  assert.equal(bad.ok, false);
  assert.match(bad.error, /^Invalid reply from the core/);
});

test("an event emitted by the core reaches a listener, and unlisten stops it", async () => {
  const got = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const seen = [];
     const stop = window.__ORVEX__.listen("orvex-test-event", (p) => seen.push(p));
     window.__ORVEX__.invoke("plugin:test|emit", { n: 1, text: "a\\u2028b</script>" })
       .then(() => new Promise((r) => setTimeout(r, 200)))
       .then(() => { stop(); return window.__ORVEX__.invoke("plugin:test|emit", { n: 2 }); })
       .then(() => new Promise((r) => setTimeout(r, 200)))
       .then(() => done(seen), (e) => done({ error: String(e) }));`,
  );
  assert.deepEqual(got, [{ n: 1, text: "a\u2028b</script>" }]);
});

test("pages of other origins get no bridge", async () => {
  await session.navigate("data:text/html,<title>other</title><p>other page</p>");
  await waitFor(async () => (await session.title()) === "other", { what: "the other page" });
  assert.equal(await session.execute("return typeof window.__ORVEX__"), "undefined");
  // Posting to the handler directly is ignored: the core never runs the call.
  const direct = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvex;
     if (!h) { done("no handler"); return; }
     h.postMessage({ t: "guess", n: "plugin:app|version", a: "{}" })
       .then((r) => done("answered " + r), () => done("refused"));
     setTimeout(() => done("no answer"), 1000);`,
  );
  assert.doesNotMatch(direct, /0\.16\.0/);
  await session.navigate("orvex://localhost/index.html");
  await waitFor(async () => (await session.execute("return typeof window.__ORVEX__")) === "object", {
    what: "the bridge after coming back",
  });
  assert.deepEqual(await invoke("plugin:app|version", {}), { ok: true, value: "0.16.0-local79" });
});

test("a page cannot take the window to another address, by script or a new window", async () => {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(req.url);
    res.end("<title>left</title>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = `http://127.0.0.1:${server.address().port}`;
  try {
    await session.execute(`window.location.href = ${JSON.stringify(address + "/by-script")};
                           window.open(${JSON.stringify(address + "/new-window")});`);
    // A navigation that went through would have reached the listener well within this.
    await waitFor(async () => seen.length > 0, { what: "a request", timeoutMs: 1500 }).catch(() => {});
    assert.deepEqual(seen, []);
    assert.equal(await session.url(), "orvex://localhost/index.html");
    assert.equal((await session.cmd("GET", "/window/handles")).length, 1);
  } finally {
    server.close();
  }
});
