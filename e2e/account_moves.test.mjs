// Conversations the real Codex and Claude Code recorded, carried to another
// account by the program, then resumed by the real tools under that account.
// The tools run offline against loopback model servers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, realpathSync, statSync, writeFileSync } from "node:fs";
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
