// A paired phone working with the desktop in the real program: the window
// publishes its real catalog (a project folder that is a real git repository
// and a stored conversation), the phone test peer lists the sessions over the
// real link, and the window's own phone bridge answers the window methods
// ("conversation.read", project views, git actions, session commands) with
// `mobile_reply` and feeds a "conversation.watch" through `mobile_push`.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { BRIDGE_READY, E2E_WORK, PAGE_LOADED, invokeIn, openProgram, shot, sql, waitFor } from "./webdriver.mjs";
import { asker, forgetPhone, framesOf, pairPhone, phonePeer, stopPeers } from "./phone_peer.mjs";

let session;
const page = (script, args) => session.execute(script, args);
const work = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-phone-requests-"));
const project = path.join(E2E_WORK, "phone-project");
const projectId = encodeURIComponent(project);
const SESSION = "phone-conversation-1";
let port;  // the link's, once access is on
let deviceId;  // the paired phone's, removed at the end

const git = (...args) => execFileSync("git", ["-C", project, ...args], { encoding: "utf8" });

// Four finished turns of a stored conversation in the project.
const storedConversation = () => ({
  id: SESSION,
  cwd: project,
  harness: "claude",
  model: "claude:sonnet-4.6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Fix the build",
  blocks: [0, 1, 2, 3].flatMap((i) => [
    {
      id: `q${i}`,
      role: "user",
      text: `Question ${i}`,
      startedAt: 1797760800000 + i * 60000,
      durationMs: 1000,
      ...(i === 0
        ? {
            attachments: [
              { id: "small", kind: "image", mimeType: "image/png", name: "small.png", path: path.join(project, "small.png") },
              { id: "large", kind: "image", mimeType: "image/png", name: "large.png", path: path.join(project, "large.png") },
            ],
          }
        : {}),
    },
    { id: `r${i}`, role: "assistant", text: `Answer ${i}`, streaming: false },
  ]),
});

before(async () => {
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  git("init", "-q", "-b", "main");
  fs.writeFileSync(path.join(project, "README.md"), "hello\n");
  git("add", "README.md");
  git("-c", "user.name=t", "-c", "user.email=t@e", "commit", "-qm", "start");
  fs.writeFileSync(path.join(project, "-A"), "a file named like an option\n");
  fs.writeFileSync(path.join(project, "other.txt"), "not to be staged\n");
  fs.symlinkSync("/etc", path.join(project, "outside"));
  fs.mkdirSync(path.join(project, "docs", "guide"), { recursive: true });
  fs.writeFileSync(path.join(project, "docs", "guide", "Setup.md"), "# Setup\n");
  // A 300-pixel picture that needs no change (small enough for the test
  // peer to print the answer whole), and a 2,000-pixel one.
  execFileSync("convert", ["-size", "300x300", "gradient:white-navy", path.join(project, "small.png")]);
  execFileSync("convert", ["-size", "2000x1000", "xc:skyblue", path.join(project, "large.png")]);
  session = await openProgram();
  await waitFor(() => page("return typeof window.__ORVEX__ === 'object'"), { what: "the bridge" });
  const saved = await invokeIn(session, "session_upsert", { session: storedConversation() });
  assert.equal(saved.ok, true, JSON.stringify(saved));
  await page(`localStorage.setItem("orvex.recentProjects", JSON.stringify([{ path: arguments[0], openedAt: Date.now() }]))`, [project]);
});

after(async () => {
  stopPeers();
  if (session) {
    await forgetPhone(session, deviceId);
    await page(`localStorage.removeItem("orvex.recentProjects")`).catch(() => {});
    await session.close();
  }
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id = '${SESSION}'; DELETE FROM tasks WHERE title = 'Call the plumber'`);
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(project, { recursive: true, force: true });
});

async function invoked(name, args) {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// Records what reaches this window's page without answering (the window's
// own bridge answers).
const recordRequests = () =>
  page(`
    window.__phone = { requests: [] };
    const payload = (p) => (typeof p === "string" ? JSON.parse(p) : p);
    window.__ORVEX__.listen("orvex-mobile-request", (p) => window.__phone.requests.push(payload(p)));`);

const ownPhone = () => phonePeer(["--host", "::1", "--port", port, "--cert", path.join(work, "phone.crt"), "--key", path.join(work, "phone.key")]);

test("a paired phone reads a conversation, browses and stages in the project and renames through the window", async () => {
  // Pairing, then the phone's own identity.
  ({ port, deviceId } = await pairPhone(session, work, "Test phone"));

  const phone = ownPhone();
  await waitFor(() => phone.lines.find((l) => l.connected), { what: "the phone's connection", timeoutMs: 20000 });
  const ask = asker(phone);

  // The window publishes its real catalog: the project and its stored conversation.
  let listed;
  await waitFor(
    async () => {
      listed = await ask("sessions.list", { projectId });
      return listed.ok && listed.result.sessions.some((s) => s.id === SESSION);
    },
    { what: "the stored conversation in the phone's list", timeoutMs: 20000 },
  );
  const entry = listed.result.sessions.find((s) => s.id === SESSION);
  assert.equal(entry.title, "Fix the build");
  assert.equal(entry.live, false);
  const workspace = await ask("workspace.list", {});
  const listedProject = workspace.result.projects.find((p) => p.id === projectId);
  assert.equal(listedProject.machine, "Desktop");
  assert.equal(listedProject.name, "phone-project");

  const read = await ask("conversation.read", { conversationId: SESSION }, "read-1");
  assert.equal(read.ok, true, JSON.stringify(read));
  assert.equal(read.result.turns.length, 4);
  assert.equal(read.result.busy, false);
  assert.deepEqual(read.result.turns[0].items.find((i) => i.type === "text"), { type: "text", id: "r0", text: "Answer 0", streaming: false });
  assert.equal(read.result.turns[3].footer, true);
  assert.equal(read.result.turns[3].completedAt, 1797760800000 + 3 * 60000 + 1000);
  const older = await ask("conversation.older", { conversationId: SESSION, before: "q3", limit: 2 });
  assert.deepEqual(older.result.turns.map((t) => t.id), ["q1", "q2"]);
  assert.equal(older.result.older, true);

  // Project files, only inside the folder.
  const files = await ask("project.files", { projectId, path: "" });
  assert.ok(files.result.entries.some((e) => e.name === "README.md" && !e.isDir), JSON.stringify(files));
  const file = await ask("project.file", { projectId, path: "README.md" });
  assert.equal(file.result.text, "hello\n");
  assert.equal(file.result.truncated, false);
  // A path the file is not at: the project's file index finds it, and the answer names where.
  const found = await ask("project.file", { projectId, path: "guide/setup.md" });
  assert.equal(found.ok, true, JSON.stringify(found));
  assert.equal(found.result.path, "docs/guide/Setup.md");
  assert.equal(found.result.text, "# Setup\n");
  assert.equal((await ask("project.file", { projectId, path: "missing.md" })).ok, false);
  for (const outside of ["../x", "/etc/passwd", "outside/passwd"])
    assert.deepEqual(await ask("project.file", { projectId, path: outside }), { ok: false, error: "That is outside the project" }, outside);
  assert.deepEqual(await ask("project.files", { projectId, path: "outside" }), { ok: false, error: "That is outside the project" });
  assert.deepEqual(await ask("project.search", { projectId, query: "   " }), { ok: true, result: { results: [] } });
  assert.deepEqual(await ask("project.files", { projectId, worktreePath: "/tmp" }), { ok: false, error: "That worktree is no longer available" });

  // Git: a path that looks like an option is a path.
  assert.deepEqual(await ask("project.gitAction", { projectId, action: "stage", paths: ["-A"] }), { ok: true, result: {} });
  assert.equal(git("diff", "--cached", "--name-only").trim(), "-A");
  assert.deepEqual(await ask("project.gitAction", { projectId, action: "stage", paths: ["../elsewhere"] }), { ok: false, error: "That is outside the project" });
  assert.deepEqual(await ask("project.gitAction", { projectId, action: "frobnicate" }), { ok: false, error: "Unsupported git action" });
  const state = await ask("project.git", { projectId });
  assert.equal(state.result.branch, "main");
  assert.equal(state.result.remote, false);
  assert.deepEqual(await ask("accounts.usage", { projectId, provider: "opencode" }), { ok: false, error: "Usage is only available for Claude Code and Codex accounts" });
  assert.deepEqual(await ask("conversation.read", { conversationId: "gone" }), { ok: false, error: "This workspace item is no longer available" });
  assert.deepEqual(await ask("session.frobnicate", { conversationId: SESSION }), { ok: false, error: "Unsupported mobile operation" });
  assert.deepEqual(await ask("session.terminalKey", { conversationId: SESSION, key: "tab" }), { ok: false, error: "Session is no longer available" });

  // A watch of the last turn: the window pushes the view, then only changes.
  phone.send({ version: 1, id: "watch-1", method: "conversation.watch", watch: true, params: { conversationId: SESSION, tail: 0, incremental: true } });
  const watchStream = phone.lines.filter((l) => "stream" in l).reduce((m, l) => Math.max(m, l.stream), 0) + 1;
  const [watching, first] = await framesOf(phone, watchStream, 2, "the first pushed view");
  assert.deepEqual(watching, { ok: true, watching: true });
  assert.deepEqual(first.result.order, ["q3"]);
  assert.equal(first.result.older, true);

  // A rename from the phone is stored (the window that answers may be
  // any of those that list the conversation).
  const renamed = await asker(phone, watchStream + 1)("session.rename", { conversationId: SESSION, title: "Renamed from the phone" }, "rename-1");
  assert.deepEqual(renamed, { ok: true, result: { sessionId: SESSION } });
  await waitFor(() => sql(`SELECT title FROM sessions WHERE id = '${SESSION}'`).trim() === "Renamed from the phone", { what: "the stored title" });

  // Tasks from the phone: stored on the desktop, signalled to the windows.
  await page(`window.__tasksChanged = 0; window.__ORVEX__.listen("orvex://tasks-changed", () => window.__tasksChanged++);`);
  const created = await asker(phone, watchStream + 2)("tasks.create", { body: "Call the plumber" });
  assert.equal(created.ok, true, JSON.stringify(created));
  assert.equal(sql(`SELECT title FROM tasks WHERE id = '${created.result.task.id}'`).trim(), "Call the plumber");
  await waitFor(() => page("return window.__tasksChanged === 1"), { what: "orvex://tasks-changed in the window" });

  // The phone's event stream: a task saved in the window reaches it as a
  // "tasks.changed" signal.
  const events = watchStream + 3;
  phone.send({ version: 1, id: "events-1", method: "events.watch", watch: true, params: { after: 0 } });
  const [eventsWatching, hello] = await framesOf(phone, events, 2, "the event stream's hello");
  assert.deepEqual(eventsWatching, { ok: true, watching: true });
  assert.equal(hello.result.type, "hello");
  assert.equal(hello.result.resume, false);
  await invoked("tasks_upsert", { task: { id: "phone-task", title: "Ring the phone", body: "", status: "todo" } });
  // Other signals may come first (the window publishes its notification list
  // for the phones when it starts).
  const signalOf = (kind) => () => {
    const frames = phone.lines.filter((l) => l.stream === events && "frame" in l).map((l) => l.frame);
    return frames.slice(2).find((f) => f.result?.type === "signal" && f.result.kind === kind);
  };
  const changed = await waitFor(signalOf("tasks.changed"), { what: "the change signal", timeoutMs: 20000 });
  assert.equal(changed.result.type, "signal");
  const feed = signalOf("notifications")();
  if (feed) assert.equal(feed.result.payload.available, true);
  await invoked("tasks_delete", { id: "phone-task" });
  await invoked("tasks_delete", { id: created.result.task.id });
  phone.send({ peer: "close" });
});


test("a second window's busy session is asked there, and closing that window ends the watch", async () => {
  const first = await session.cmd("GET", "/window");
  await recordRequests();
  const { handle: second } = await session.cmd("POST", "/window/new", { type: "window" });
  try {
    await session.cmd("POST", "/window", { handle: second });
    for (const [ready, what] of [PAGE_LOADED, BRIDGE_READY])
      await waitFor(() => page(`return ${ready}`), { what: `${what} in the second window`, timeoutMs: 30000 });
    // The conversation opens in the second window and turns busy there.
    await waitFor(() => page("return !!window.__orvexWorkspace?.root"), { what: "the second window's actions" });
    await page(`return window.__orvexWorkspace.root.sessions.openSession(arguments[0])`, [SESSION]);
    await waitFor(async () => (await page("return window.__orvexWorkspace.state().sessions")).some((s) => s.id === SESSION), { what: "the conversation open in the second window" });
    assert.equal(await page(`return window.__orvexWorkspace.startChat(arguments[0], "One more thing")`, [SESSION]), true);
    await recordRequests();
    const secondLabel = await page("return window.__ORVEX__.windowLabel");

    const phone = ownPhone();
    await waitFor(() => phone.lines.find((l) => l.connected), { what: "the phone's connection", timeoutMs: 20000 });
    const ask = asker(phone);
    await waitFor(
      async () => {
        const listed = await ask("sessions.list", { projectId });
        return listed.ok && listed.result.sessions.some((s) => s.id === SESSION && s.busy);
      },
      { what: "the busy conversation in the phone's list", timeoutMs: 20000 },
    );
    const read = await ask("conversation.read", { conversationId: SESSION }, "read-3");
    assert.equal(read.ok, true, JSON.stringify(read));
    assert.equal(read.result.busy, true);
    const live = read.result.turns.at(-1);
    assert.equal(live.items.find((i) => i.type === "header")?.live, true);
    assert.equal(live.footer, undefined);
    assert.equal((await page("return window.__phone.requests")).length, 1);

    // Image attachments: a small one as it is, a large one redrawn.
    const small = await ask("conversation.attachment", { conversationId: SESSION, messageId: "q0", attachmentId: "small" });
    assert.equal(small.ok, true, JSON.stringify(small).slice(0, 300));
    assert.deepEqual([small.result.mimeType, small.result.width, small.result.height], ["image/png", 300, 300]);
    assert.equal(small.result.data, fs.readFileSync(path.join(project, "small.png")).toString("base64"));
    const large = await ask("conversation.attachment", { conversationId: SESSION, messageId: "q0", attachmentId: "large", size: "thumb" });
    assert.deepEqual([large.result.mimeType, large.result.width, large.result.height], ["image/jpeg", 320, 160]);
    assert.deepEqual([...Buffer.from(large.result.data, "base64").subarray(0, 3)], [0xff, 0xd8, 0xff]);
    assert.deepEqual(await ask("conversation.attachment", { conversationId: SESSION, messageId: "q0", attachmentId: "small", size: "huge" }), {
      ok: false,
      error: "Unknown preview size",
    });

    // The conversation is live only here: a rename from the phone shows in this window.
    const renamed = await ask("session.rename", { conversationId: SESSION, title: "Renamed on the second window" }, "rename-2");
    assert.deepEqual(renamed, { ok: true, result: { sessionId: SESSION } });
    await waitFor(async () => (await page("return window.__orvexWorkspace.state().sessions")).some((s) => s.id === SESSION && s.title === "Renamed on the second window"), {
      what: "the renamed session in the second window",
    });
    await waitFor(() => page(`return document.body.innerText.includes("Renamed on the second window")`), { what: "the new title on screen" });
    await shot("phone-renamed-session", 500);

    const watchStream = phone.lines.filter((l) => "stream" in l).reduce((m, l) => Math.max(m, l.stream), 0) + 1;
    phone.send({ version: 1, id: "watch-2", method: "conversation.watch", watch: true, params: { conversationId: SESSION } });
    await framesOf(phone, watchStream, 2, "the second window's first push");

    // The first window was asked nothing and cannot push to the second window's watch.
    await session.cmd("POST", "/window", { handle: first });
    assert.equal((await page("return window.__phone.requests")).filter((r) => r.params.conversationId === SESSION && r.commandId.endsWith(":read-3")).length, 0);
    const foreign = await invokeIn(session, "mobile_push", { id: "not-a-watch", update: { n: 9 } });
    assert.equal(foreign.ok, false);
    assert.match(String(foreign.error?.message ?? foreign.error), /gone/);

    // Closing the serving window ends the watch within the check interval.
    await session.cmd("POST", "/window", { handle: second });
    await page(`window.__ORVEX__.invoke("plugin:window|destroy", { label: ${JSON.stringify(secondLabel)} }).catch(() => {})`);
    await session.cmd("POST", "/window", { handle: first });
    await waitFor(async () => !(await invoked("plugin:window|get_all_windows")).includes(secondLabel), {
      what: "the second window to close",
    });
    await waitFor(() => phone.lines.some((l) => l.stream === watchStream && ("end" in l || "error" in l)), {
      what: "the phone's watch to end",
      timeoutMs: 15000,
    });
    phone.send({ peer: "close" });
  } finally {
    await session.cmd("POST", "/window", { handle: first }).catch(() => {});
  }
});
