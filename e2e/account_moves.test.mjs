// Conversations the real Codex and Claude Code recorded, carried to another
// account by the program, then resumed by the real tools under that account.
// The tools run offline against loopback model servers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { agentTool, claudeEnv, E2E_WORK, NO_CLAUDE_AND_CODEX, openProgram, invokeIn, providerProfile, runTool, waitFor, PAGE_LOADED } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const home = process.env.ORVEX_E2E_HOME;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const tool = agentTool;
const skip = NO_CLAUDE_AND_CODEX;
const run = runTool;
const profile = providerProfile;

let session;
let fakeClaude;
let fakeCodex;
let work;

before(async () => {
  if (skip) return;
  fakeClaude = await startFakeAnthropic(() => ({ id: "msg_move", deltas: ["Moved", " along."] }), { port: modelPort });
  fakeCodex = await startFakeResponses(["Hello", " from", " the fake Codex model."]);
  work = realpathSync(mkdtempSync(join(home, "moves-")));
  session = await openProgram(PAGE_LOADED, { scriptMs: 60000 });
});

after(async () => {
  if (session) await session.close();
  if (fakeClaude) await fakeClaude.close();
  if (fakeCodex) await fakeCodex.close();
});

test("a Codex thread carried to another account is resumed there by the real codex", { skip }, async () => {
  const from = profile("codex", "first");
  const to = profile("codex", "second");
  mkdirSync(from, { recursive: true });
  writeFileSync(join(from, "config.toml"), fakeCodexConfig(fakeCodex.port, { envKey: "FIXTURE_API_KEY" }));
  const env = { HOME: home, CODEX_HOME: from, FIXTURE_API_KEY: "dummy", RUST_LOG: "error" };
  const out = await run(tool("codex"), ["exec", "--json", "--skip-git-repo-check", "Remember the word tangerine"], work, env);
  const started = out.split("\n").filter(Boolean).map((l) => JSON.parse(l)).find((e) => e.type === "thread.started");
  assert.ok(started?.thread_id, out);
  const id = started.thread_id;
  const moved = await invokeIn(session, "provider_session_transfer", { provider: "codex", fromAccountId: "first", toAccountId: "second", providerSessionId: id });
  assert.ok(moved.ok, JSON.stringify(moved.error));
  assert.equal(moved.value, null);
  const same = await invokeIn(session, "provider_session_transfer", { provider: "codex", fromAccountId: "second", toAccountId: "second", providerSessionId: id });
  assert.ok(same.ok && same.value === null);

  writeFileSync(join(to, "config.toml"), fakeCodexConfig(fakeCodex.port, { envKey: "FIXTURE_API_KEY" }));
  const before = fakeCodex.requests.length;
  await run(tool("codex"), ["exec", "--skip-git-repo-check", "resume", id, "What was the word?"], work, { ...env, CODEX_HOME: to });
  const resumed = fakeCodex.requests.slice(before);
  assert.ok(resumed.length > 0, "codex sent nothing after resuming");
  assert.ok(JSON.stringify(resumed.at(-1)).includes("tangerine"), "the resumed request lacks the earlier turn");
});

test("a Claude chat copied to another account is resumed there by the real claude", { skip }, async () => {
  const from = profile("claude", "one");
  const to = profile("claude", "two");
  mkdirSync(from, { recursive: true });
  mkdirSync(to, { recursive: true });
  const first = JSON.parse(await run(tool("claude"), ["-p", "Remember the word apricot", "--output-format", "json"], work, claudeEnv({ CLAUDE_CONFIG_DIR: from })));
  const id = first.session_id;
  const copy = { fromAccount: "one", toAccount: "two", sessionId: id, cwd: work };
  const copied = await invokeIn(session, "claude_copy_session", copy);
  assert.ok(copied.ok, JSON.stringify(copied.error));
  const chat = join(to, "projects", work.replace(/[^A-Za-z0-9]/g, "-"), `${id}.jsonl`);
  const stamp = statSync(chat).mtimeMs;
  const again = await invokeIn(session, "claude_copy_session", copy);
  assert.ok(again.ok);
  assert.equal(statSync(chat).mtimeMs, stamp, "an identical chat was written again");
  const twice = await invokeIn(session, "claude_copy_session", { ...copy, toAccount: "one" });
  assert.equal(twice.error, "The source and target accounts are the same");

  const before = fakeClaude.requests.length;
  const resumed = JSON.parse(await run(tool("claude"), ["-p", "--resume", id, "What was the word?", "--output-format", "json"], work, claudeEnv({ CLAUDE_CONFIG_DIR: to })));
  assert.equal(resumed.is_error, false, JSON.stringify(resumed));
  assert.ok(JSON.stringify(fakeClaude.requests.slice(before)).includes("apricot"), "the resumed request lacks the earlier turn");
});

const appServers = () =>
  execFileSync("ps", ["-eo", "args"], { encoding: "utf8" })
    .split("\n")
    .filter((l) => /codex(\.js)?\s+app-server/.test(l)).length;

test("the orvo store connection moves a real thread out of the account's normal Codex home", { skip }, async () => {
  const account = "orvo-acct";
  const normal = profile("codex", account);
  mkdirSync(normal, { recursive: true });
  writeFileSync(join(normal, "config.toml"), fakeCodexConfig(fakeCodex.port, { envKey: "FIXTURE_API_KEY" }));
  const out = await run(tool("codex"), ["exec", "--json", "--skip-git-repo-check", "Work for the orvo"], work, { HOME: home, CODEX_HOME: normal, FIXTURE_API_KEY: "dummy", RUST_LOG: "error" });
  const id = out.split("\n").filter(Boolean).map((l) => JSON.parse(l)).find((e) => e.type === "thread.started")?.thread_id;
  assert.ok(id, out);
  const servers = appServers();
  const connect = (threadId) =>
    session.executeAsync(
      `const [request, done] = arguments;
       window.__ORVEX_CODEX_STORE_AUTOMATION__.connect(request).then((value) => done({ value }), (e) => done({ error: String(e && e.message || e) }));`,
      [{ sessionId: "e2e-orvo", cwd: work, providerAccountId: account, threadId }],
    );
  await waitFor(() => session.execute("return typeof window.__ORVEX_CODEX_STORE_AUTOMATION__ === 'object'"), { what: "the store automation" });
  const moved = await connect(id);
  assert.equal(moved.error, undefined, moved.error);
  assert.equal(moved.value.hasThread, true);
  const orvo = join(E2E_WORK, "data", "com.orvex.desktop", "codex-orvos", account);
  assert.equal(moved.value.config.sqlite_home, orvo);
  assert.ok(!JSON.stringify(moved.value.config).includes("null"), JSON.stringify(moved.value.config));
  const found = (root) => execFileSync("find", [root, "-name", `*${id}.jsonl*`], { encoding: "utf8" }).trim();
  assert.ok(found(join(orvo, "sessions")), "the thread is not in the orvo home");
  assert.ok(found(join(normal, "archived_sessions")), "the thread was not archived in the normal store");
  assert.ok(!existsSync(join(orvo, ".orvex-migrations", id)));
  const prepared = await invokeIn(session, "codex_orvo_store_prepare", { providerAccountId: account, threadId: id });
  assert.equal(prepared.value.hasThread, true);

  const unknown = await connect("0199aaaa-0000-7000-8000-000000000000");
  assert.equal(unknown.error, undefined, unknown.error);
  assert.equal(unknown.value.hasThread, false);
  await waitFor(() => appServers() <= servers, { what: "the storage app-servers to stop", timeoutMs: 15000 });
});

// One orvo run of the real codex app-server in the account's orvo home,
// launched by the program; a turn is sent and its end awaited. The run's
// standard output is read in the page; the run is stopped by its session.
async function orvoRun(account, sessionId, prompt) {
  await session.execute(
    `const [id] = arguments;
     window.__orvoLines = window.__orvoLines || {};
     window.__orvoLines[id] = [];
     window.__orvoStops = window.__orvoStops || {};
     window.__orvoStops[id] = window.__ORVEX__.listen("harness-stdout", (p) => {
       if (p && p.sessionId === id) for (const l of Array.isArray(p.lines) ? p.lines : [p.line]) window.__orvoLines[id].push(l);
     });`,
    [sessionId],
  );
  const lines = () => session.execute(`return window.__orvoLines[arguments[0]].map((l) => { try { return JSON.parse(l); } catch { return { text: l }; } })`, [sessionId]);
  const answer = (id) => waitFor(async () => (await lines()).find((m) => m.id === id && (m.result || m.error)), { what: `the answer to request ${id}`, timeoutMs: 30000 });
  const write = (message) => invokeIn(session, "harness_write", { sessionId, line: JSON.stringify(message) });
  const command = await invokeIn(session, "harness_resolve_codex", {});
  assert.ok(command.ok, JSON.stringify(command.error));
  const spawned = await invokeIn(session, "harness_spawn", {
    sessionId, command: command.value, args: ["app-server"], cwd: work,
    account: { provider: "codex", id: account }, binaryProvider: "codex", codexStore: "orvo",
  });
  if (!spawned.ok) {
    await session.execute(`window.__orvoStops[arguments[0]]()`, [sessionId]);
    return { error: spawned.error };
  }
  try {
    await write({ id: 1, method: "initialize", params: { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" } } });
    const started = await answer(1);
    assert.equal(started.error, undefined, JSON.stringify(started.error));
    await write({ method: "initialized" });
    await write({ id: 2, method: "thread/start", params: { cwd: work, approvalPolicy: "never" } });
    const thread = await answer(2);
    assert.ok(thread.result?.thread?.id, JSON.stringify(thread));
    await write({ id: 3, method: "turn/start", params: { threadId: thread.result.thread.id, input: [{ type: "text", text: prompt }] } });
    await answer(3);
    await waitFor(async () => (await lines()).some((m) => m.method === "turn/completed"), { what: "the orvo turn to end", timeoutMs: 60000 });
    return { home: started.result.codexHome };
  } finally {
    await invokeIn(session, "harness_kill", { sessionId });
    await session.execute(`window.__orvoStops[arguments[0]]()`, [sessionId]);
  }
}

test("an orvo that ran before the account's own Codex made its skills keeps launching once the normal home has them", { skip }, async () => {
  const account = "orvo-early";
  const normal = profile("codex", account);
  mkdirSync(normal, { recursive: true });
  writeFileSync(join(normal, "config.toml"), fakeCodexConfig(fakeCodex.port));
  const orvo = join(E2E_WORK, "data", "com.orvex.desktop", "codex-orvos", account);
  assert.ok(!existsSync(join(normal, "skills")));

  // The first orvo launch: the real codex makes "skills" (and ".tmp") in the orvo home itself.
  let before = fakeCodex.requests.length;
  const first = await orvoRun(account, "e2e-orvo-early-1", "First orvo turn");
  assert.equal(first.error, undefined, JSON.stringify(first.error));
  assert.equal(realpathSync(first.home), realpathSync(orvo));
  assert.ok(fakeCodex.requests.length > before, "the first orvo turn reached no model");
  assert.ok(lstatSync(join(orvo, "skills")).isDirectory() && !lstatSync(join(orvo, "skills")).isSymbolicLink());
  const orvoSkills = readdirSync(join(orvo, "skills", ".system")).sort();
  assert.ok(orvoSkills.length > 0, "codex made no skills of its own");
  writeFileSync(join(orvo, "skills", "orvo-note.md"), "written by the orvo");

  // The program's own storage connection runs the real codex in the normal home, which makes "skills" there.
  await waitFor(() => session.execute("return typeof window.__ORVEX_CODEX_STORE_AUTOMATION__ === 'object'"), { what: "the store automation" });
  const connected = await session.executeAsync(
    `const [request, done] = arguments;
     window.__ORVEX_CODEX_STORE_AUTOMATION__.connect(request).then((value) => done({ value }), (e) => done({ error: String(e && e.message || e) }));`,
    [{ sessionId: "e2e-orvo-early", cwd: work, providerAccountId: account }],
  );
  assert.equal(connected.error, undefined, connected.error);
  assert.ok(lstatSync(join(normal, "skills")).isDirectory() && !lstatSync(join(normal, "skills")).isSymbolicLink());

  // Every later launch works: the orvo's folder joined the normal one and is a link to it now.
  before = fakeCodex.requests.length;
  const second = await orvoRun(account, "e2e-orvo-early-2", "Second orvo turn");
  assert.equal(second.error, undefined, JSON.stringify(second.error));
  assert.ok(fakeCodex.requests.length > before, "the second orvo turn reached no model");
  assert.ok(lstatSync(join(orvo, "skills")).isSymbolicLink());
  assert.equal(realpathSync(join(orvo, "skills")), realpathSync(join(normal, "skills")));
  assert.equal(readFileSync(join(normal, "skills", "orvo-note.md"), "utf8"), "written by the orvo");
  // Names both had are kept twice: the orvo's copies under ".orvo" names.
  assert.deepEqual(readdirSync(join(normal, "skills", ".system.orvo")).sort(), orvoSkills);
  const third = await orvoRun(account, "e2e-orvo-early-3", "Third orvo turn");
  assert.equal(third.error, undefined, JSON.stringify(third.error));
});
