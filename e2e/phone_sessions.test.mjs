// A paired phone starting and continuing a session that the real Claude Code
// answers (offline, against the loopback model server), and working in a real
// git repository through the window: a long file and its highlighting jobs,
// a commit that is not pushed and one that is, the project's logo.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, closeForgetting, invokeIn, openProgram, shot, sql, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, framesOf, pairPhone, stopPeers } from "./phone_peer.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const skip = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;

let session;
let fake;
let deviceId;
let port;
const started = [];
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-sessions-"));
const project = path.join(E2E_WORK, "phone-sessions-project");
const remote = path.join(work, "remote.git");
const projectId = encodeURIComponent(project);
const page = (script, args) => session.execute(script, args);
const git = (...args) => execFileSync("git", ["-C", project, "-c", "user.name=t", "-c", "user.email=t@e", ...args], { encoding: "utf8" }).trim();

function answerFor({ messages = [] }) {
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (last.includes("And once more")) return { id: "msg_phone_again", deltas: ["Once", " more", " from the model."] };
  return { id: "msg_phone_hello", deltas: ["Hello", " phone."] };
}

before(async () => {
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "--bare", "-b", "main", remote]);
  git("init", "-q", "-b", "main");
  fs.writeFileSync(path.join(project, "README.md"), "hello\n");
  git("add", "README.md");
  git("commit", "-qm", "start");
  git("config", "user.name", "Phone test");
  git("config", "user.email", "phone@example.com");
  git("remote", "add", "origin", remote);
  git("push", "-q", "-u", "origin", "main");
  // A 2 MB source file, four more long enough for background highlighting, and the logos.
  fs.writeFileSync(path.join(project, "big.ts"), "const x = 1;\n".repeat(Math.ceil(2_000_000 / 13)));
  for (let i = 0; i < 4; i++) fs.writeFileSync(path.join(project, `long${i}.ts`), `let y${i} = "${"a".repeat(180)}";\n`.repeat(700));
  execFileSync("convert", ["-size", "64x64", "xc:orange", path.join(work, "logo.png")]);
  execFileSync("convert", ["-size", "64x64", "xc:orange", path.join(work, "logo.bmp")]);
  git("add", ".");
  git("commit", "-qm", "files");
  git("push", "-q");
  if (!skip) fake = await startFakeAnthropic(answerFor, { port: modelPort });
  session = await openProgram(undefined, { scriptMs: 60000 });
  await waitFor(() => page("return typeof window.__ORVEX__ === 'object' && !!window.__orvexWorkspace?.root"), { what: "the bridge" });
  await page(
    `localStorage.setItem("orvex.recentProjects", JSON.stringify([{ path: arguments[0], openedAt: Date.now() }]));
     localStorage.setItem("orvex:tab-group:logos", JSON.stringify({ [arguments[0]]: arguments[1] }));`,
    [project, path.join(work, "logo.png")],
  );
  ({ port, deviceId } = await pairPhone(session, work, "Session phone"));
});

after(async () => {
  stopPeers();
  if (session) {
    await forgetPhone(session, deviceId);
    await page(`for (const key of ["orvex.recentProjects", "orvex:tab-group:logos", "orvex.sessionPanel"]) localStorage.removeItem(key)`).catch(() => {});
    await closeForgetting(session, started.length ? started : ["none"]);
  }
  // What the phone bookmarked goes with the conversations.
  if (started.length) sql(`DELETE FROM session_panel WHERE session_id IN (${started.map((id) => `'${id}'`).join(", ")})`);
  if (fake) await fake.close();
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(project, { recursive: true, force: true });
});

// The stored session: its user and assistant texts (the window that serves
// the phone saves it after each send and at the end of each turn).
function storedTexts(id) {
  const row = sql(`SELECT blocks_json FROM sessions WHERE id = '${id}'`).trim();
  if (!row) return null;
  return JSON.parse(row).filter((b) => b.role === "user" || b.role === "assistant").map((b) => [b.role, b.text]);
}

// The phone's read of the conversation once it is idle with `last` as its last message.
async function idleWith(ask, id, last) {
  return waitFor(
    async () => {
      const read = await ask("conversation.read", { conversationId: id });
      return read.ok && !read.result.busy && read.result.messages.at(-1)?.text === last ? read.result : null;
    },
    { what: `"${last}" on the phone`, timeoutMs: 60000 },
  );
}

// Waits for the phone to list the project (the window publishes every few seconds).
async function listed(ask) {
  await waitFor(
    async () => {
      const workspace = await ask("workspace.list", {});
      return workspace.ok && workspace.result.projects.some((p) => p.id === projectId);
    },
    { what: "the project in the phone's list", timeoutMs: 20000 },
  );
}

test("a phone starts a session and sends a follow-up that the real claude answers, each once", { skip }, async () => {
  const phone = await connectPhone(work, port);
  const ask = asker(phone);
  await listed(ask);

  const start = { projectId, text: "Say hello from the phone.", harness: "claude", model: "claude:sonnet-4.6" };
  const first = await ask("session.start", start, "start-1");
  assert.equal(first.ok, true, JSON.stringify(first));
  const { sessionId } = first.result;
  started.push(sessionId);
  // The new session is listed right away, and answered by the real claude.
  const list = await ask("sessions.list", { projectId });
  assert.ok(list.result.sessions.some((s) => s.id === sessionId), JSON.stringify(list));
  await idleWith(ask, sessionId, "Hello phone.");

  // The same command again: the same session, nothing sent again.
  const again = await ask("session.start", start, "start-1");
  assert.deepEqual(again, { ok: true, result: { sessionId } });
  assert.equal(sql(`SELECT count(*) FROM sessions WHERE cwd = '${project}'`).trim(), "1");
  const unchanged = await ask("conversation.read", { conversationId: sessionId });
  assert.deepEqual(unchanged.result.messages.map((m) => m.text), ["Say hello from the phone.", "Hello phone."]);

  // A follow-up delivered twice at once with one command id: sent once, one result for both.
  const k = phone.lines.filter((l) => "stream" in l).reduce((m, l) => Math.max(m, l.stream), 0) + 1;
  const send = { version: 1, id: "send-1", method: "conversation.send", params: { conversationId: sessionId, text: "And once more, please." } };
  phone.send(send);
  phone.send(send);
  const [a] = await framesOf(phone, k, 1, "the first send's reply");
  const [b] = await framesOf(phone, k + 1, 1, "the second send's reply");
  assert.deepEqual(a, { ok: true, result: { sessionId } });
  assert.deepEqual(b, a);
  const ask2 = asker(phone, k + 2);
  const read = await idleWith(ask2, sessionId, "Once more from the model.");
  const conversation = [["user", "Say hello from the phone."], ["assistant", "Hello phone."], ["user", "And once more, please."], ["assistant", "Once more from the model."]];
  assert.deepEqual(read.messages.map((m) => [m.role, m.text]), conversation);
  const last = read.turns.at(-1);
  assert.equal(last.footer, true);
  assert.equal(typeof last.completedAt, "number");
  await waitFor(() => JSON.stringify(storedTexts(sessionId)) === JSON.stringify(conversation), { what: "the stored conversation" });
  phone.send({ peer: "close" });
});


test("a phone reads a long file, its highlighting jobs, commits with and without pushing and gets the logo", async () => {
  const phone = await connectPhone(work, port, ["--print-limit", "8000000"]);
  const ask = asker(phone);
  await listed(ask);

  const big = await ask("project.file", { projectId, path: "big.ts" });
  assert.equal(big.ok, true, JSON.stringify(big).slice(0, 300));
  assert.equal(big.result.text.length, 1_048_576);
  assert.equal(big.result.truncated, true);
  assert.equal(big.result.highlighted, undefined);
  const firstJob = big.result.highlightJob;
  assert.equal(typeof firstJob, "string");

  // Four newer jobs drop the first one.
  let lastJob;
  for (let i = 0; i < 4; i++) {
    const long = await ask("project.file", { projectId, path: `long${i}.ts` });
    assert.equal(long.result.truncated, false);
    lastJob = long.result.highlightJob;
    assert.ok(lastJob && lastJob !== firstJob, JSON.stringify(long.result.highlightJob));
  }
  assert.deepEqual(await ask("project.fileHighlight", { projectId, job: firstJob, from: 0 }), { ok: true, result: { done: true, lines: [], palette: [] } });
  // The newest one finishes with a coloured line for each line of its file.
  const done = await waitFor(
    async () => {
      const part = await ask("project.fileHighlight", { projectId, job: lastJob, from: 690 });
      return part.result.done ? part.result : null;
    },
    { what: "the newest highlighting job to finish", timeoutMs: 60000 },
  );
  assert.ok(done.lines.length >= 10 && done.lines.length <= 11, String(done.lines.length));
  assert.ok(done.palette.length > 1);
  assert.deepEqual(done.lines[0].map((run) => run[0]).join(""), `let y3 = "${"a".repeat(180)}";`);

  // The file index finds the long files by a part of their name.
  const found = await ask("project.search", { projectId, query: "lon1" });
  assert.equal(found.result.results[0]?.path, "long1.ts", JSON.stringify(found));

  // A commit without push or pull request stays here; one with push reaches the remote.
  const pushed = () => execFileSync("git", ["--git-dir", remote, "rev-parse", "main"], { encoding: "utf8" }).trim();
  const before = pushed();
  fs.writeFileSync(path.join(project, "README.md"), "hello from the phone\n");
  assert.deepEqual(await ask("project.gitAction", { projectId, action: "stageAll" }, "stage-all-1"), { ok: true, result: {} });
  assert.deepEqual(await ask("project.gitAction", { projectId, action: "commit", message: "Edit from the phone", push: false, createPr: false }, "commit-1"), { ok: true, result: {} });
  assert.equal(git("log", "-1", "--format=%s"), "Edit from the phone");
  assert.equal(pushed(), before);
  const state = await ask("project.git", { projectId });
  assert.deepEqual([state.result.ahead, state.result.upstream, state.result.canGenerate], [1, true, true], JSON.stringify(state));
  fs.writeFileSync(path.join(project, "README.md"), "pushed from the phone\n");
  await ask("project.gitAction", { projectId, action: "stageAll" }, "stage-all-2");
  assert.deepEqual(await ask("project.gitAction", { projectId, action: "commit", message: "Pushed from the phone", push: true }, "commit-2"), { ok: true, result: {} });
  assert.equal(pushed(), git("rev-parse", "HEAD"));

  // The logo: a 64-pixel PNG drawn at 128 pixels; a bitmap is refused.
  const logo = await ask("project.logo", { projectId });
  assert.equal(logo.ok, true, JSON.stringify(logo).slice(0, 300));
  assert.equal(logo.result.mimeType, "image/png");
  const png = Buffer.from(logo.result.data, "base64");
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [128, 128]);
  await page(`localStorage.setItem("orvex:tab-group:logos", JSON.stringify({ [arguments[0]]: arguments[1] }))`, [project, path.join(work, "logo.bmp")]);
  assert.deepEqual(await ask("project.logo", { projectId }), { ok: false, error: "This logo's format can't be shown" });
  phone.send({ peer: "close" });
});

test("a phone reads 40 changed files with the lines of the first 30", async () => {
  const names = Array.from({ length: 40 }, (_, i) => `changed/c${String(i).padStart(2, "0")}.txt`);
  fs.mkdirSync(path.join(project, "changed"), { recursive: true });
  for (const name of names) fs.writeFileSync(path.join(project, name), "one\ntwo\n");
  git("add", "changed");
  git("commit", "-qm", "forty files");
  for (const name of names) fs.writeFileSync(path.join(project, name), "one\nthree\n");
  const phone = await connectPhone(work, port, ["--print-limit", "8000000"]);
  const ask = asker(phone);
  await listed(ask);
  const changes = await ask("project.changes", { projectId });
  assert.equal(changes.ok, true, JSON.stringify(changes).slice(0, 300));
  assert.equal(changes.result.branch, "main");
  const files = changes.result.files;
  assert.deepEqual(files.map((f) => f.relative).sort(), names);
  assert.deepEqual(files.map((f) => [f.status, f.additions, f.deletions, f.unstaged]), names.map(() => ["modified", 1, 1, true]));
  const withLines = files.map((f) => f.lines.length > 0);
  assert.deepEqual(withLines, names.map((_, i) => i < 30));
  phone.send({ peer: "close" });
  git("checkout", "--", "changed");
});

test("a passage the phone bookmarks shows in the desktop's open Session overview", async () => {
  const id = "phone-bookmarked-conversation";
  started.push(id);
  const saved = await invokeIn(session, "session_upsert", {
    session: {
      id,
      cwd: project,
      harness: "claude",
      model: "claude:sonnet-4.6",
      modelSettings: {},
      runtimeMode: "supervised",
      title: "Bookmarked from the phone",
      blocks: [
        { id: "bq", role: "user", text: "How do I run the tests?", startedAt: 1797760800000, durationMs: 1000 },
        { id: "ba", role: "assistant", text: "Run make test from the project folder; it builds first.", streaming: false },
      ],
    },
  });
  assert.equal(saved.ok, true, JSON.stringify(saved));
  await page(`return window.__orvexWorkspace.root.sessions.openSession(arguments[0])`, [id]);
  const overview = `[data-overview="${id}"]`;
  // The overview may be open or closed from earlier tests, and beside a
  // narrow chat it floats, shown by a button of its own; the pane may also
  // be laid out again while the session opens, which hides the float. Each
  // look therefore opens it by whichever control is there (the toggle only
  // while it is off) until it shows.
  await waitFor(
    () =>
      page(
        `if (document.querySelector(arguments[0] + ' [data-overview-tab="bookmarks"]')) return true;
         (document.querySelector('button[aria-label="Show the Session overview"]') ?? document.querySelector('[data-overview-toggle][aria-pressed="false"]'))?.click();
         return false;`,
        [overview],
      ),
    { what: "the Session overview" },
  );
  await page(`document.querySelector(arguments[0] + ' [data-overview-tab="bookmarks"]').click()`, [overview]);
  await waitFor(() => page(`return document.querySelector(arguments[0]).innerText.includes("No bookmarks yet")`, [overview]), { what: "the empty Bookmarks tab" });

  const phone = await connectPhone(work, port);
  const ask = asker(phone);
  const marked = await ask("bookmarks.quote", { sessionId: id, blockId: "ba", quote: "Run make test from the project folder" });
  assert.deepEqual(marked, { ok: true, result: { bookmarked: true } });
  await waitFor(() => page(`return document.querySelector(arguments[0]).innerText.includes("Run make test from the project folder")`, [overview]), {
    what: "the phone's bookmark in the open overview",
  });
  await shot("phone-bookmark-in-overview", 500);
  phone.send({ peer: "close" });
});
