// Conversations the real Claude Code and Codex record themselves, listed,
// opened and continued from the page of the real program. The tools run
// offline against loopback model servers in the program's HOME, so their
// own transcripts and Codex's state database are what the core reads.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { agentTool, claudeEnv, NO_CLAUDE_AND_CODEX, openProgram, invokeIn, runTool } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";

const home = process.env.ORVEX_E2E_HOME;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const tool = agentTool;
const skip = NO_CLAUDE_AND_CODEX;
const run = runTool;

let session;
let fake;
let fakeCodex;
let work;
let claudeId;
let bigId;
let codexId;
let codexConfig;

// The tool may put context of its own after the user's words, so the whole
// conversation is searched.
function answerFor({ messages = [] }) {
  if (JSON.stringify(messages).includes("Keep going")) return { id: "msg_native_2", deltas: ["Continuing", " the fix."] };
  return { id: "msg_native_1", deltas: ["Looking at", " the login page."] };
}

// A long conversation made from the real transcript's own turns: each turn
// about 1 MiB, with a line of another conversation and an injected user turn
// among them, so that its history takes several windows to read.
function writeLongTranscript(real, id) {
  const lines = readFileSync(real, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  const user = lines.find((r) => r.type === "user" && typeof r.message?.content === "string");
  const assistant = lines.find((r) => r.type === "assistant");
  const out = [];
  for (let i = 0; i < 14; i++) {
    out.push({ ...user, sessionId: id, uuid: `u-${i}`, message: { ...user.message, content: `Question ${i}` } });
    if (i === 3) out.push({ ...user, sessionId: "someone-else", uuid: "x-1", message: { role: "user", content: "Not this conversation" } });
    if (i === 5) out.push({ ...user, sessionId: id, uuid: "r-1", message: { role: "user", content: "<system-reminder>\nInjected\n</system-reminder>" } });
    const text = `Answer ${i} ` + "word ".repeat(210000);
    out.push({ ...assistant, sessionId: id, uuid: `a-${i}`, message: { ...assistant.message, content: [{ type: "text", text }] } });
  }
  const file = join(real, "..", `${id}.jsonl`);
  writeFileSync(file, out.map((r) => JSON.stringify(r)).join("\n") + "\n");
}

function page(script, args = []) {
  return session.executeAsync(
    `const args = Array.from(arguments); const done = args.pop(); const api = window.__ORVEX_NATIVE_AUTOMATION__;
     Promise.resolve().then(() => (${script})(api, ...args)).then((value) => done({ value }), (e) => done({ error: String(e && e.message || e) }));`,
    args,
  );
}

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort });
  fakeCodex = await startFakeResponses(["Hello", " from", " the fake Codex model."]);
  work = realpathSync(mkdtempSync(join(home, "native-")));
  const claudeOut = JSON.parse(await run(tool("claude"), ["-p", "Fix the login page", "--output-format", "json"], work, claudeEnv()));
  claudeId = claudeOut.session_id;
  const projects = join(home, ".claude", "projects");
  const folder = work.replace(/[^A-Za-z0-9]/g, "-");
  const real = join(projects, folder, `${claudeId}.jsonl`);
  assert.ok(existsSync(real), `claude wrote no transcript at ${real}`);
  bigId = "7a1e0000-0000-4000-8000-000000000001";
  writeLongTranscript(real, bigId);

  const codexHome = join(home, ".codex");
  mkdirSync(codexHome, { recursive: true });
  const config = join(codexHome, "config.toml");
  codexConfig = existsSync(config) ? readFileSync(config, "utf8") : null;
  writeFileSync(config, fakeCodexConfig(fakeCodex.port, { envKey: "FIXTURE_API_KEY" }));
  await run(tool("codex"), ["exec", "--skip-git-repo-check", "Say hello to codex"], work, { HOME: home, FIXTURE_API_KEY: "dummy", RUST_LOG: "error" });
  session = await openProgram(["typeof window.__ORVEX_NATIVE_AUTOMATION__ === 'object'", "the page's native conversations entry"], { scriptMs: 90000 });
});

after(async () => {
  if (session) await session.close();
  if (fake) await fake.close();
  if (fakeCodex) await fakeCodex.close();
  if (codexConfig !== undefined && codexConfig !== null) writeFileSync(join(home, ".codex", "config.toml"), codexConfig);
});

const list = async (provider) => {
  const r = await invokeIn(session, "provider_sessions_list", { provider, includeArchived: false, limit: 50, offset: 0 });
  assert.ok(r.ok, `list failed: ${JSON.stringify(r.error)}`);
  return r.value;
};

test("the real tools' conversations are listed once each with their id, folder and title", { skip }, async () => {
  const claude = await list("claude");
  const mine = claude.conversations.filter((c) => c.nativeId === claudeId);
  assert.equal(mine.length, 1, JSON.stringify(claude));
  assert.equal(mine[0].cwd, work);
  assert.equal(mine[0].title, "Fix the login page");
  assert.equal(mine[0].providerAccountId, "default");
  assert.equal(mine[0].key, JSON.stringify(["claude", realpathSync(join(home, ".claude")), claudeId]));

  const codex = await list("codex");
  const rows = codex.conversations.filter((c) => c.cwd === work);
  assert.equal(rows.length, 1, JSON.stringify(codex));
  codexId = rows[0].nativeId;
  assert.equal(rows[0].title, "Say hello to codex");
  assert.ok(existsSync(join(home, ".codex", "state_5.sqlite")), "codex left no state database");
  assert.ok(rows[0].updatedAt > 0);
});

test("opening a row twice binds once, shows its earlier turns and resumes it on the next turn", { skip }, async () => {
  const row = (await list("claude")).conversations.find((c) => c.nativeId === claudeId);
  const opened = await page(`async (api, row) => { const [a, b] = await Promise.all([api.open(row), api.open(row)]); return [a.id, b.id]; }`, [row]);
  assert.equal(opened.error, undefined, opened.error);
  const [first, second] = opened.value;
  assert.equal(first, second);
  const bound = await invokeIn(session, "provider_sessions_for_session", { sessionId: first });
  assert.deepEqual(bound.value, { key: row.key, cwd: work });
  const again = await list("claude");
  assert.equal(again.conversations.find((c) => c.nativeId === claudeId).orvexSessionId, first);

  const shown = await page(`(api, id) => api.loadHistory(id)`, [first]);
  assert.equal(shown.error, undefined, shown.error);
  assert.deepEqual(shown.value.blocks.map((b) => [b.role, b.text]), [["user", "Fix the login page"], ["assistant", "Looking at the login page."]]);

  const resumed = await page(`(api, id) => api.resumeFor(id)`, [first]);
  assert.deepEqual(resumed.value.nativeResume, { providerSessionId: claudeId });
  const before = fake.requests.length;
  const turn = await session.executeAsync(
    `const [turn, done] = arguments; window.__ORVEX_HARNESS_AUTOMATION__.runTurn(turn).then(done, (e) => done({ error: String(e) }));`,
    [{ harness: "claude", sessionId: first, cwd: work, text: "Keep going", route: "client", nativeResume: resumed.value.nativeResume }],
  );
  assert.equal(turn.error, undefined, `turn failed: ${turn.error}`);
  assert.deepEqual(turn.blocks.filter((b) => b.role === "assistant").map((b) => b.text).at(-1), "Continuing the fix.");
  // The tool resumed the native conversation: the model saw its first turn.
  const asked = fake.requests.slice(before).find((q) => q.tools?.length && JSON.stringify(q.messages).includes("Keep going"));
  assert.ok(asked, "the model was not asked");
  assert.ok(JSON.stringify(asked.messages).includes("Fix the login page"), "the turn did not resume the native conversation");
  // Read again, the native transcript holds the new turn too: the chat shows
  // it once, after the earlier native turns.
  const after = await page(`(api, id) => api.loadHistory(id)`, [first]);
  assert.equal(after.error, undefined, after.error);
  assert.deepEqual(
    after.value.blocks.filter((b) => b.role === "user" || b.role === "assistant").map((b) => [b.role, b.text]),
    [["user", "Fix the login page"], ["assistant", "Looking at the login page."], ["user", "Keep going"], ["assistant", "Continuing the fix."]],
  );
  await session.executeAsync(`const [id, done] = arguments; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", id).then(() => done(true));`, [first]);
});

test("a long conversation's history pages back window by window", { skip }, async () => {
  const row = (await list("claude")).conversations.find((c) => c.nativeId === bigId);
  assert.ok(row, "the long conversation is not listed");
  const opened = await page(`(api, row) => api.open(row)`, [row]);
  assert.equal(opened.error, undefined, opened.error);
  const id = opened.value.id;
  let shown = (await page(`(api, id) => api.loadHistory(id)`, [id])).value;
  assert.equal(shown.hasEarlier, true);
  const firstCount = shown.blocks.length;
  assert.ok(firstCount > 0 && firstCount < 28, `first window held ${firstCount} blocks`);
  for (let i = 0; i < 10 && shown.hasEarlier; i++) shown = (await page(`(api, id) => api.showEarlier(id)`, [id])).value;
  assert.equal(shown.hasEarlier, false);
  const texts = shown.blocks.map((b) => b.text.slice(0, 12));
  assert.equal(texts.length, 28);
  assert.equal(texts[0], "Question 0");
  assert.ok(!texts.some((t) => t.startsWith("Not this") || t.startsWith("<system")), texts.join("|"));
});

test("a conversation without a known folder cannot be opened", { skip }, async () => {
  const row = (await list("codex")).conversations.find((c) => c.nativeId === codexId);
  const r = await page(`(api, row) => api.open(row)`, [{ ...row, cwd: "(unknown workspace)" }]);
  assert.equal(r.error, "The native conversation's project folder is unavailable.");
});
