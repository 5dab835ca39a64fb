// The command dispatcher through the real webview: exact names, the bridge's
// own commands, and synchronous and asynchronous answers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { BRIDGE_READY, invokeIn, openProgram } from "./webdriver.mjs";

const home = process.env.ORVEX_E2E_HOME;
let session;

const invoke = (name, args = {}) => invokeIn(session, name, args);

before(async () => {
  session = await openProgram(BRIDGE_READY);
});

after(async () => {
  if (session) await session.close();
});

test("home_dir answers the HOME the program was started with", async () => {
  assert.ok(home, "ORVEX_E2E_HOME is set by e2e/run");
  assert.deepEqual(await invoke("home_dir"), { ok: true, value: home.replaceAll("\\", "/") });
  // Extra keys are ignored.
  assert.deepEqual(await invoke("home_dir", { path: "/elsewhere" }), { ok: true, value: home });
});

test("names are matched exactly", async () => {
  for (const name of ["Home_dir", "a".repeat(37), "home_dir ", "perf_ping"]) {
    assert.deepEqual(await invoke(name), { ok: false, error: `Command ${name} not found` }, name);
  }
});

test("a synchronous and an asynchronous command both resolve", async () => {
  assert.deepEqual(await invoke("perf_ping_main"), { ok: true, value: null });
  assert.deepEqual(await invoke("perf_ping_pool"), { ok: true, value: null });
  // Several asynchronous calls at once are each answered.
  const many = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(Array.from({ length: 20 }, () => window.__ORVEX__.invoke("perf_ping_pool", {})))
       .then((v) => done(v), (e) => done({ error: String(e) }));`,
  );
  assert.deepEqual(many, Array(20).fill(null));
});

test("command_code_helper_directory makes its folder in the data folder", async () => {
  const first = await invoke("command_code_helper_directory");
  assert.equal(first.ok, true);
  assert.match(first.value, /\/com\.orvex\.desktop\/command-code-helper$/);
  assert.deepEqual(await invoke("command_code_helper_directory"), first);
});

test("argument failures come back as the wrapper's messages", async () => {
  assert.deepEqual(await invoke("pty_kill", {}), {
    ok: false,
    error: "invalid args `id` for command `pty_kill`: command pty_kill missing required key id",
  });
  assert.deepEqual(await invoke("pty_status", { id: 5 }), {
    ok: false,
    error: "invalid args `id` for command `pty_status`: invalid type: integer `5`, expected a string",
  });
  const bytes = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__ORVEX__.invoke("pty_kill", new Uint8Array([1, 2, 3])).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
  );
  assert.deepEqual(bytes, {
    ok: false,
    error:
      "invalid args `id` for command `pty_kill`: command pty_kill expected a value for key id but the IPC call used a bytes payload",
  });
});
