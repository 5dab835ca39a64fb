// Projects on another machine in the real program, against a host on
// loopback this file starts: the machine is added by URL, the rail's
// "Open folder on a machine…" browses the host's folders and opens one as a
// project that shows its machine's status, the host's sessions fill the
// sidebar (a rename reaches the host) and the explorer lists the host's
// files through "workspace.run". A host session's open question is answered
// in its pane, or from a paired phone (the phone test peer) through that pane.
//
// The host speaks the host protocol over HTTP on 127.0.0.1 (POST /rpc with a
// bearer token, {"result": …} or {"error": …} back) and answers from a real
// temporary folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { answerNativeDialog, invokeIn, KEY, openProgram, shot, waitFor } from "./webdriver.mjs";
import { asker, connectPhone, forgetPhone, pairPhone, stopPeers } from "./phone_peer.mjs";

const token = "e2e-host-token-".padEnd(43, "x");
const environmentId = "env-e2e";
let session;
let server;
let root;
const calls = [];
const hostBlocks = [
  { id: "u1", role: "user", text: "What is in the readme?" },
  { id: "a1", role: "assistant", text: "The readme says it runs on the host." },
];
let revision = 3;
const sessions = [{ id: "h1", title: "Host session one", provider: "codex", updatedAt: Date.now() - 60_000 }];
// The blocks of each host session, and the create commands the host took.
const hostSessions = { h1: hostBlocks };
const created = [];
const configured = {};
// The question a host session waits on, with the run it belongs to.
const asking = {};

const page = (script, args = []) => session.execute(script, args);
let describeHeld = Promise.resolve();
const machinesText = () => page(`return document.querySelector("[data-remote-machines]")?.closest("section")?.innerText ?? ""`);

// A new chat of the project row `key`, once it has the focus: its id.
async function newChatIn(key) {
  const before = await page(`return window.__orvexWorkspace.state().sessions.map((s) => s.id)`);
  // The row's "New chat" button shows on hover; the click is the button's own.
  await page(`document.querySelector('[data-project-row="${key}"] button[aria-label^="New chat in"]').click()`);
  return waitFor(async () => {
    const state = await page(`return window.__orvexWorkspace.state()`);
    return state.focusedId && !before.includes(state.focusedId) ? state.focusedId : undefined;
  }, { what: "a new chat focused" });
}

// The composer's workspace button, behind "More controls" when the row is narrow.
async function showWorkspaceButton(pane) {
  await waitFor(
    () =>
      page(
        `if (document.querySelector('[data-workspace-button]')) return true;
         const more = document.querySelector(arguments[0] + " [data-composer-more]");
         // Closed, or left open by an earlier choice without its controls: toggle it.
         more?.click();
         return false;`,
        [pane],
      ),
    { what: "the workspace picker of the remote chat", timeoutMs: 30000 },
  );
}

function folders(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => ({ name: e.name, path: path.join(dir, e.name) }));
}

const git = (cwd, args) => execFileSync("git", ["-C", cwd, ...args], { encoding: "utf8" });

// The host's worktree listing, read from the real repository as the host reads it.
function hostWorktrees(cwd) {
  const worktrees = [];
  for (const block of git(cwd, ["worktree", "list", "--porcelain"]).trim().split(/\n\n+/)) {
    const line = (key) => block.split("\n").find((l) => l === key || l.startsWith(`${key} `))?.slice(key.length + 1);
    const branch = line("branch");
    worktrees.push({ path: line("worktree"), branch: branch ? branch.replace(/^refs\/heads\//, "") : null, head: line("HEAD") ?? "", isMain: worktrees.length === 0, locked: line("locked") !== undefined, prunable: line("prunable") !== undefined, missing: false, dirty: null, unpushed: null, sessionIds: [] });
  }
  return { worktrees, defaultRoot: path.join(path.dirname(worktrees[0].path), "worktrees") };
}

function hostBranches(cwd) {
  const current = git(cwd, ["branch", "--show-current"]).trim() || null;
  const names = git(cwd, ["branch", "--format=%(refname:short)"]).trim().split("\n").filter(Boolean);
  return { current, detached: current === null, branches: names.map((name) => ({ name, current: name === current, remote: null })) };
}

function workspaceRun(command, args) {
  if (command === "git_worktrees") return hostWorktrees(args.cwd);
  if (command === "git_branches") return hostBranches(args.cwd);
  if (command === "list_dir") {
    return fs.readdirSync(args.path, { withFileTypes: true }).map((e) => ({ name: e.name, path: path.join(args.path, e.name), isDir: e.isDirectory() }));
  }
  if (command === "read_text_file") return fs.readFileSync(args.path, "utf8");
  throw new Error(`Unsupported workspace command: ${command}`);
}

function answer(method, params) {
  switch (method) {
    case "environment.describe":
      return { protocolVersion: 1, environmentId, name: "e2e host", providers: ["codex", "claude"], capabilities: ["sessions.draft"] };
    case "projects.browse": {
      const dir = params.path ?? root;
      return { path: dir, parent: dir === root ? null : path.dirname(dir), entries: folders(dir) };
    }
    case "models.list":
      return {
        models: [
          { id: "gpt-5", name: "GPT-5", provider: "codex" },
          { id: "gpt-5-codex", name: "GPT-5 Codex", provider: "codex" },
          { id: "claude-sonnet-4-5", nativeId: "claude-sonnet-4.5", name: "Sonnet 4.5", provider: "claude" },
        ],
        errors: {},
      };
    case "projects.open":
      return { id: "project-1", cwd: params.cwd, name: path.basename(params.cwd) };
    case "sessions.list":
      return sessions.map((s) => ({ ...s, cwd: path.join(root, "app") }));
    case "sessions.update": {
      const s = sessions.find((x) => x.id === params.sessionId);
      if (s && typeof params.title === "string") s.title = params.title;
      return { ok: true };
    }
    case "sessions.sync": {
      const blocks = hostSessions[params.sessionId];
      if (!blocks) throw new Error(`Host rejected request: no session ${params.sessionId}`);
      return {
        kind: "snapshot",
        value: {
          projectId: "project-1", revision, status: "idle",
          // The host keeps a reasoning value this program's codex does not offer.
          session: { id: params.sessionId, title: sessions.find((x) => x.id === params.sessionId)?.title, cwd: path.join(root, "app"), harness: "codex", model: "gpt-5", modelSettings: { reasoningEffort: "minimal" }, busy: false, blocks, ...configured[params.sessionId], ...(asking[params.sessionId] ? { busy: true, pendingQuestion: asking[params.sessionId].question } : {}) },
          ...(asking[params.sessionId] ? { status: "running", runId: asking[params.sessionId].runId } : {}),
        },
      };
    }
    case "commands.dispatch": {
      if (params.type === "create") {
        // A retried create (same command id) makes no second session.
        const again = created.find((c) => c.commandId === params.commandId);
        if (again) return { sessionId: again.sessionId };
        const sessionId = `h${sessions.length + 1}`;
        hostSessions[sessionId] = [];
        sessions.push({ id: sessionId, title: "New host session", provider: params.harness, updatedAt: Date.now() });
        created.push({ ...params, sessionId });
        return { sessionId };
      }
      if (params.type === "configure") {
        configured[params.sessionId] = { model: params.model, modelSettings: params.modelSettings, runtimeMode: params.runtimeMode };
        return { accepted: true };
      }
      const blocks = hostSessions[params.sessionId];
      if (!blocks) throw new Error(`Host rejected request: no session ${params.sessionId}`);
      if (params.type === "draft") {
        blocks.push({ id: `d${blocks.length + 1}`, role: "user", text: params.text, draft: true });
        revision += 1;
        return { accepted: true };
      }
      if (params.type === "removeDraft") {
        const at = blocks.findIndex((b) => b.id === params.draftBlockId && b.draft);
        if (at < 0) throw new Error(`Host rejected request: no draft ${params.draftBlockId}`);
        blocks.splice(at, 1);
        revision += 1;
        return { accepted: true };
      }
      if (params.type === "answer") {
        const open = asking[params.sessionId];
        if (!open || open.runId !== params.runId || open.question.requestId !== params.requestId) throw new Error(`Host rejected request: no question ${params.requestId}`);
        delete asking[params.sessionId];
        blocks.push({ id: `a${blocks.length + 1}`, role: "assistant", text: "The host heard the answer." });
        revision += 1;
        return { accepted: true };
      }
      if (params.type !== "send") throw new Error(`Host rejected request: ${params.type} is not supported here`);
      blocks.push({ id: `u${blocks.length + 1}`, role: "user", text: params.text }, { id: `a${blocks.length + 2}`, role: "assistant", text: `The host took: ${params.text}` });
      revision += 1;
      return { accepted: true };
    }
    case "sessions.delete": {
      const at = sessions.findIndex((x) => x.id === params.sessionId);
      if (at < 0 || params.projectId !== "project-1") throw new Error(`Host rejected request: no session ${params.sessionId}`);
      sessions.splice(at, 1);
      delete hostSessions[params.sessionId];
      return { ok: true };
    }
    case "workspace.run":
      return workspaceRun(params.command, params.args);
    default:
      throw new Error(`Unsupported host method ${method}`);
  }
}

before(async () => {
  root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), "orvex-e2e-remote-")));
  fs.mkdirSync(path.join(root, "app", "src"), { recursive: true });
  fs.mkdirSync(path.join(root, "other"));
  fs.writeFileSync(path.join(root, "app", "README.md"), "# On the host\n");
  // The project is a real repository on the host, with a second worktree beside it.
  git(root, ["init", "-q", "-b", "main", "app"]);
  git(path.join(root, "app"), ["-c", "user.name=Host", "-c", "user.email=host@example.com", "commit", "-q", "--allow-empty", "-m", "start"]);
  git(path.join(root, "app"), ["worktree", "add", "-q", "-b", "feature", path.join(root, "other", "app-feature")]);
  server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      const send = (status, value) => res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(value));
      if (req.url !== "/rpc" || req.headers.authorization !== `Bearer ${token}`) return send(401, { error: "unknown device" });
      const { method, params } = JSON.parse(body || "{}");
      calls.push({ method, params });
      // While a test holds the status checks back, "environment.describe" waits for it.
      void (method === "environment.describe" ? describeHeld : Promise.resolve()).then(() => {
        try {
          send(200, { result: answer(method, params ?? {}) });
        } catch (e) {
          send(200, { error: e.message });
        }
      });
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  session = await openProgram(["!!document.querySelector('[data-project-rail]') && typeof window.__orvexWorkspace === 'object'", "the rail"]);
});

after(async () => {
  await session?.close();
  await new Promise((r) => server?.close(r));
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

test("\"Your machines\" before any machine: its heading, \"Add machine\" and the empty text, which the open form replaces", async () => {
  await page(`window.dispatchEvent(new CustomEvent("orvex:open-connections"))`);
  await waitFor(() => page(`return !!document.querySelector("[data-remote-machines]")`), { what: "the Your machines block" });
  await waitFor(async () => (await machinesText()).includes("Add your always-on Windows, Mac, or Linux machine to get started."), { what: "the empty list's text" });
  const text = await machinesText();
  assert.match(text, /Your machines/);
  assert.match(text, /Run agents on another computer and return to them from your laptop\. The host keeps working when you close Orvex here\./);
  assert.equal(text.includes("Connect through SSH"), false);
  assert.equal(text.includes("No machines are connected yet."), false);
  await shot("remote-machines-empty");

  await page(`[...document.querySelectorAll("#remote-machines button, [data-remote-machines] button, section button")].find((b) => b.textContent.trim() === "Add machine").click()`);
  await waitFor(() => page(`return !!document.querySelector("[data-ssh-form]")`), { what: "the SSH form" });
  const form = await machinesText();
  assert.equal(form.includes("Add your always-on Windows, Mac, or Linux machine to get started."), false);
  assert.equal(form.includes("Add machine"), false);
  assert.match(form, /Connect through SSH/);
  assert.equal(await page(`return document.activeElement?.getAttribute("aria-label")`), "SSH address");
  assert.equal(await page(`return document.querySelector('[data-ssh-form] input[aria-label="SSH address"]').placeholder`), "user@my-mac-mini or an SSH alias");
  assert.equal(await page(`return [...document.querySelectorAll("[data-ssh-form] button")].find((b) => b.textContent === "Connect").disabled`), true);
  await shot("remote-machines-form");
  await page(`[...document.querySelectorAll("[data-ssh-form] button")].find((b) => b.textContent === "Cancel").click()`);
  await waitFor(async () => (await machinesText()).includes("Add your always-on Windows, Mac, or Linux machine to get started."), { what: "the empty text back" });
  await page("window.__orvexWorkspace.root.views.closeSettings()");
});

test("a folder opened on a machine becomes a project with its status, its host sessions and its files", async () => {
  const added = await invokeIn(session, "remote_connect", { name: "E2E box", url: `http://127.0.0.1:${server.address().port}`, token });
  assert.ok(added.ok, JSON.stringify(added.error));
  await page(`window.dispatchEvent(new CustomEvent("orvex:remote-machines"))`);

  await session.click('[data-project-rail] button[aria-label="Open project"]');
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Open project"]')`), { what: "the open-project menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Open project"] [role=menuitem]')].find((b) => b.textContent.startsWith("Open folder on a machine")).click()`);
  await waitFor(() => page(`return document.querySelector('[data-open-remote-folder]')?.innerText.includes("On E2E box")`), { what: "the dialog naming the machine" });
  await waitFor(() => page(`return [...document.querySelectorAll('.remote-open-row')].map((b) => b.textContent).join(",") === "app,other"`), { what: "the host's folders" });
  assert.equal(await page(`return document.querySelector('.remote-open-path input').value`), root);
  await shot("remote-open-dialog");

  await page(`[...document.querySelectorAll('.remote-open-row')].find((b) => b.textContent === "app").click()`);
  await waitFor(() => page(`return document.querySelector('.remote-open-path input').value === arguments[0]`, [path.join(root, "app")]), { what: "the app folder" });
  await waitFor(() => page(`return document.querySelector('.remote-open-list').innerText.includes("..") && document.querySelector('.remote-open-list').innerText.includes("src")`), { what: "the app folder's list" });
  await page(`[...document.querySelectorAll('[data-open-remote-folder] button')].find((b) => b.textContent === "Open").click()`);

  const key = `remote://${environmentId}${path.join(root, "app")}`;
  await waitFor(async () => (await page("return window.__orvexWorkspace.state().projectCwd")) === key, { what: "the window in the remote project" });
  const records = JSON.parse(await page(`return localStorage.getItem("orvex.remote-projects.v2")`));
  assert.deepEqual(records[key], { key, environmentId, projectId: "project-1", cwd: path.join(root, "app") });
  assert.ok(calls.some((c) => c.method === "projects.open" && c.params.cwd === path.join(root, "app")));

  await waitFor(() => page(`return document.querySelector('[data-project-row="${key}"] [data-remote-status]')?.dataset.remoteStatus === "connected"`), { what: "the Connected status" });
  assert.equal(await page(`return document.querySelector('[data-project-row="${key}"] .remote-project-status').textContent`), "Connected");
  // The first describe is the core's own check when the machine was added; the page's name the providers it knows.
  const describes = calls.filter((c) => c.method === "environment.describe").slice(1);
  assert.ok(describes.length > 0 && describes.every((c) => c.params.supportedProviders?.includes("codex")));

  await waitFor(() => page(`return document.body.innerText.includes("Host session one")`), { what: "the host's session in the sidebar" });
  await shot("remote-project-sidebar");

  // The explorer lists the host's folder through workspace.run.
  await page(`document.querySelector('[data-sidebar-tab="files"]').click()`);
  await waitFor(() => page(`return document.body.innerText.includes("README.md")`), { what: "the host's files in the explorer" });
  assert.ok(calls.some((c) => c.method === "workspace.run" && c.params.command === "list_dir" && c.params.args.path === path.join(root, "app")));
  await shot("remote-project-explorer");

  // This host runs no git commands: the Changes panel says why instead of loading for ever.
  await page(`document.querySelector('[data-sidebar-tab="changes"]').click()`);
  await waitFor(() => page(`return document.querySelector("[data-changes-error]")?.textContent.includes("Update Orvex Host in Connections settings to use this project’s files.")`), { what: "the Changes panel's error" });
  await shot("remote-project-changes");

  // The host's session opens in a pane that shows the host's copy.
  await page(`document.querySelector('[data-sidebar-tab="sessions"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-session-card="h1"]')`), { what: "the host session's row" });
  await session.click('[data-session-card="h1"]');
  await waitFor(() => page(`return [...document.querySelectorAll("[data-remote-pane]")].some((p) => p.innerText.includes("The readme says it runs on the host."))`), { what: "the host's transcript in the pane" });
  // The open pane stands for the host's session in the list: it is listed once.
  await waitFor(() => page(`return [...document.querySelectorAll("[data-session-card]")].filter((c) => c.innerText.includes("Host session one")).length === 1`), { what: "the host session listed once" });
  assert.ok(calls.some((c) => c.method === "sessions.sync" && c.params.sessionId === "h1"));
  // This computer's provider accounts are no part of the host's session: its footer shows no sign-in chips.
  assert.equal(await page(`return !!document.querySelector('[data-remote-pane] [data-chat-footer] [data-usage-area]')`), false);
  await shot("remote-session-pane");

  // The composer's message goes to the host as a "send" command and comes back in the host's copy.
  const composer = '[data-remote-pane][data-remote-session="h1"] [data-composer] textarea';
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [composer]), { what: "the composer of the remote pane" });
  await session.click(composer);
  await session.typeKeys("List the files." + KEY.enter);
  await waitFor(() => page(`return [...document.querySelectorAll("[data-remote-pane]")].some((p) => p.innerText.includes("The host took: List the files."))`), { what: "the host's answer in the pane" });
  const sent = calls.find((c) => c.method === "commands.dispatch");
  assert.equal(sent.params.type, "send");
  assert.equal(sent.params.sessionId, "h1");
  assert.equal(sent.params.text, "List the files.");
  assert.match(sent.params.commandId, /^[0-9a-f-]{36}$/);
  // Nothing is left waiting once the host took it.
  assert.equal(await page(`return Object.keys(localStorage).filter((k) => k.startsWith("orvex.remote-command.v1:")).length`), 0);
  await shot("remote-session-sent", 1500);

  // A change of access in the composer goes to the host once, as a "configure".
  await page(`[...document.querySelectorAll('[data-remote-pane][data-remote-session="h1"] [data-composer] button')].find((b) => b.textContent.includes("Supervised")).click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=listbox][aria-label="Access"]')`), { what: "the access menu" });
  await page(`[...document.querySelectorAll('[role=listbox][aria-label="Access"] [role=option]')].find((b) => b.textContent.includes("Auto-accept edits")).click()`);
  await waitFor(() => calls.some((c) => c.method === "commands.dispatch" && c.params.type === "configure"), { what: "the configure command" });
  const configure = calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "configure");
  assert.equal(configure.length, 1);
  assert.equal(configure[0].params.sessionId, "h1");
  assert.equal(configure[0].params.runtimeMode, "auto-accept-edits");
});

test("a host session's open question shows in its pane; the answer given there goes to the host, and the question goes with the host's", async () => {
  const pane = '[data-remote-pane][data-remote-session="h1"]';
  const questions = [{ question: "Which branch should the fix go on?", header: "Branch", options: [{ label: "main", description: "The release line" }, { label: "feature", description: "The open work" }], multiSelect: false }];
  asking.h1 = { runId: "run-ask-1", question: { requestId: "ask-1", questions } };
  revision += 1;
  const form = `${pane} [data-question-form="ask-1"]`;
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [form]), { what: "the host's question in the pane", timeoutMs: 30000 });
  assert.match(await page(`return document.querySelector(arguments[0]).innerText`, [form]), /Which branch should the fix go on\?/);
  // The composer draws the window's own session: the question is held there, as a local session's is.
  await shot("remote-session-question");

  await page(`[...document.querySelectorAll(arguments[0] + " [data-question-option]")].find((o) => o.innerText.includes("feature")).click()`, [form]);
  await page(`document.querySelector(arguments[0] + " [data-question-continue]").click()`, [form]);
  await waitFor(() => calls.some((c) => c.method === "commands.dispatch" && c.params.type === "answer"), { what: "the answer command" });
  const answered = calls.find((c) => c.method === "commands.dispatch" && c.params.type === "answer");
  assert.equal(answered.params.sessionId, "h1");
  assert.equal(answered.params.runId, "run-ask-1");
  assert.equal(answered.params.requestId, "ask-1");
  assert.equal(answered.params.reply.kind, "answered");
  assert.match(JSON.stringify(answered.params.reply.answers), /feature/);
  // The host's next copy has no question: the form goes and the host's reply shows.
  await waitFor(() => page(`return !document.querySelector(arguments[0]) && document.querySelector(arguments[1])?.innerText.includes("The host heard the answer.")`, [form, pane]), { what: "the question gone and the host's reply shown" });
  assert.equal(calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "answer").length, 1);
});

test("a paired phone answering a host session's question is told to open it on the desktop while no pane shows it, and answers through the pane once one does", async () => {
  const questions = [{ id: "ship", question: "Ship it tonight?", header: "Ship", options: [{ id: "tonight", label: "Tonight" }, { id: "tomorrow", label: "Tomorrow" }], multiSelect: false }];
  const phoneDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-e2e-remote-phone-"));
  let deviceId;
  const windowSession = () => page(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.title === "Host session one" && s.pendingQuestion?.requestId === "ask-2")?.id ?? null`);
  const answers = () => calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "answer" && c.params.requestId === "ask-2");
  try {
    const paired = await pairPhone(session, phoneDir, "Remote phone");
    deviceId = paired.deviceId;
    const ask = asker(await connectPhone(phoneDir, paired.port));
    asking.h1 = { runId: "run-ask-2", question: { requestId: "ask-2", questions } };
    revision += 1;
    const form = '[data-remote-pane][data-remote-session="h1"] [data-question-form="ask-2"]';
    await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [form]), { what: "the second question in the pane", timeoutMs: 30000 });
    const paneSession = await waitFor(windowSession, { what: "the window's session holding the question" });
    const read = await ask("conversation.read", { conversationId: paneSession });
    assert.equal(read.ok, true, JSON.stringify(read));
    assert.equal(read.result.question?.requestId, "ask-2", JSON.stringify(read.result.question));
    const [q] = read.result.question.questions;
    const reply = { kind: "answered", answers: { [q.id]: [q.options.find((o) => o.label === "Tomorrow").id] } };

    // The tab goes: the session stays in the window with its question, but no pane shows it.
    const tab = await page(`return window.__orvexWorkspace.state().tabs.find((t) => JSON.stringify(t.layout).includes(arguments[0]))?.id ?? null`, [paneSession]);
    assert.ok(tab, "the host session's tab");
    await page(`return window.__orvexWorkspace.root.tabs.closeTab(arguments[0])`, [tab]);
    await waitFor(() => page(`return !document.querySelector('[data-remote-pane][data-remote-session="h1"]')`), { what: "the host session's pane gone" });
    const refused = await ask("session.answerQuestion", { conversationId: paneSession, requestId: "ask-2", reply }, "answer-unshown");
    assert.deepEqual([refused.ok, refused.error], [false, "Open this session on the desktop to answer it"]);
    assert.equal(answers().length, 0);

    // Opened again, its pane takes the phone's answer to the host.
    // The sidebar lists the session by the window's own id while the window keeps it.
    const card = await waitFor(() => page(`return ["h1", arguments[0]].map((id) => '[data-session-card="' + id + '"]').find((c) => document.querySelector(c)) ?? null`, [paneSession]), { what: "the host session's row" });
    await session.click(card);
    await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [form]), { what: "the question in the reopened pane", timeoutMs: 30000 });
    const shown = await waitFor(windowSession, { what: "the reopened session holding the question" });
    const answered = await waitFor(async () => {
      // The reopened pane answers once it has its host's copy and its run.
      const r = await ask("session.answerQuestion", { conversationId: shown, requestId: "ask-2", reply });
      return r.ok ? r : r.error === "Open this session on the desktop to answer it" ? null : r;
    }, { what: "the phone's answer taken by the open pane" });
    assert.equal(answered.ok, true, JSON.stringify(answered));
    await waitFor(() => answers().length === 1, { what: "the phone's answer on the host" });
    assert.equal(answers()[0].params.runId, "run-ask-2");
    assert.deepEqual(answers()[0].params.reply, { kind: "answered", answers: { ship: ["tomorrow"] } });
    await waitFor(() => page(`return !document.querySelector(arguments[0])`, [form]), { what: "the answered question gone from the pane" });
  } finally {
    delete asking.h1;
    stopPeers();
    await forgetPhone(session, deviceId);
    fs.rmSync(phoneDir, { recursive: true, force: true });
  }
});

test("a new chat in the remote project shows the composer; its first message creates the host session and is sent to it", async () => {
  const key = `remote://${environmentId}${path.join(root, "app")}`;
  const fresh = await newChatIn(key);
  const pane = `[data-session-pane="${fresh}"] [data-remote-pane]`;
  await waitFor(() => page(`return document.querySelector(arguments[0])?.dataset.remoteSession === "" && !!document.querySelector(arguments[0] + " [data-composer] textarea")`, [pane]), {
    what: "the new remote pane with its composer",
  });
  await shot("remote-new-session");

  // The host answers git from its repository, so the chat offers its working copies:
  // an existing worktree of that machine is taken, and the host session starts in it.
  const feature = `remote://${environmentId}${path.join(root, "other", "app-feature")}`;
  const openExisting = async (where) => {
    await showWorkspaceButton(where);
    await page(`document.querySelector("[data-workspace-button]").click()`);
    await waitFor(() => page(`return !!document.querySelector('[data-workspace-choice=existing]')`), { what: "the workspace menu" });
    await page(`document.querySelector('[data-workspace-choice=existing]').click()`);
    await waitFor(() => page(`return !!document.querySelector('[data-existing-worktree="${feature}"]')`), { what: "the host's other worktree listed" });
  };
  await openExisting(pane);
  await shot("remote-worktree-picker", 300);
  await page(`document.querySelector('[data-existing-worktree="${feature}"]').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])?.worktreeCwd === arguments[1]`, [fresh, feature]), { what: "the chat in the host's worktree" });
  assert.ok(calls.some((c) => c.method === "workspace.run" && c.params.command === "git_worktrees" && c.params.args.cwd === path.join(root, "app")));
  await shot("remote-worktree-chosen", 300);

  const composer = `${pane} [data-composer] textarea`;
  await session.click(composer);
  await session.typeKeys("Start on the host." + KEY.enter);
  await waitFor(() => page(`return [...document.querySelectorAll("[data-remote-pane]")].some((p) => p.innerText.includes("The host took: Start on the host."))`), { what: "the new host session's answer" });
  assert.equal(created.length, 1);
  const create = created[0];
  assert.equal(create.projectId, "project-1");
  // The agent and model are the machine's own, from its catalogue.
  assert.equal(create.harness, "codex");
  assert.equal(create.model, "gpt-5");
  assert.equal(create.worktreeCwd, path.join(root, "other", "app-feature"));
  const send = calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "send").at(-1);
  assert.equal(send.params.sessionId, create.sessionId);
  assert.equal(send.params.text, "Start on the host.");
  // The pane is bound to the new host session and that session is listed once in the sidebar.
  const tabs = JSON.parse(await page(`return localStorage.getItem("orvex.remote-tabs.v2")`));
  assert.ok(Object.values(tabs).includes(create.sessionId));
  await waitFor(() => page(`return document.querySelector('[data-remote-pane][data-remote-session="${create.sessionId}"]') !== null`), { what: "the pane bound to the new session" });
  assert.equal(await page(`return Object.keys(localStorage).filter((k) => k.startsWith("orvex.remote-command.v1:")).length`), 0);
  // The pane's session takes the host's title, and the sidebar lists it once.
  await waitFor(() => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])?.title === "New host session"`, [fresh]), { what: "the host's title on the pane's session" });
  await waitFor(() => page(`return [...document.querySelectorAll("[data-session-card]")].filter((c) => c.innerText.includes("New host session")).length === 1`), { what: "the new host session listed once" });
  await shot("remote-new-session-sent", 1500);
});

test("a chat the host already holds keeps its worktree: the picker says so and nothing moves", async () => {
  const key = `remote://${environmentId}${path.join(root, "app")}`;
  const feature = `remote://${environmentId}${path.join(root, "other", "app-feature")}`;
  const fresh = await newChatIn(key);
  const pane = `[data-session-pane="${fresh}"] [data-remote-pane]`;
  // The host made this chat's session already (as a saved draft does), though no message was sent.
  await page("window.__orvexWorkspace.root.store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === arguments[0] ? { ...s, remoteSessionId: 'h-held' } : s)) }))", [fresh]);
  await showWorkspaceButton(pane);
  await page(`document.querySelector("[data-workspace-button]").click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-workspace-choice=existing]')`), { what: "the workspace menu" });
  await page(`document.querySelector('[data-workspace-choice=existing]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-existing-worktree="${feature}"]')`), { what: "the host's other worktree listed" });
  await page(`document.querySelector('[data-existing-worktree="${feature}"]').click()`);
  await waitFor(() => page(`return document.querySelector('[data-existing-worktrees] [role=alert]')?.textContent ?? null`), { what: "the picker's refusal" });
  assert.equal(await page(`return document.querySelector('[data-existing-worktrees] [role=alert]').textContent`), "This session\u2019s worktree is fixed. Start a new session to use another.");
  assert.equal(await page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])?.worktreeCwd ?? null`, [fresh]), null);
  await shot("remote-worktree-fixed", 300);
  await session.typeKeys(KEY.escape);
});

test("a host session's composer lists the machine's models and settings; a model change, a draft and deleting the session reach the host", async () => {
  await page(`document.querySelector('[data-sidebar-tab="sessions"]')?.click()`);
  // The open pane stands for the host session in the list: its row brings the pane to the front.
  const row = await waitFor(() => page(`return [...document.querySelectorAll("[data-session-card]")].find((c) => c.innerText.includes("Host session one"))?.dataset.sessionCard`), { what: "the host session's row" });
  await session.click(`[data-session-card="${row}"]`);
  const pane = '[data-remote-pane][data-remote-session="h1"]';
  const composer = `${pane} [data-composer]`;
  await waitFor(() => page(`return !!document.querySelector(arguments[0])?.getClientRects().length`, [composer]), { what: "the host session's composer" });
  // The model is the host's, named as its catalogue names it; the host's own reasoning value is offered as saved.
  await waitFor(() => page(`return document.querySelector(arguments[0] + " [data-model-picker-trigger]")?.innerText.includes("GPT-5")`, [composer]), { what: "the host's model on the picker" });
  // The setting pills sit behind "More controls" when the row is too narrow for them.
  const more = await page(`const m = document.querySelector(arguments[0] + ' [data-composer-more]'); if (m && !document.querySelector(arguments[0] + ' [data-setting-pill="reasoningEffort"]')) { m.click(); return true; } return false`, [composer]);
  await waitFor(() => page(`return !!document.querySelector('[data-setting-pill="reasoningEffort"]')`), { what: "the reasoning pill" });
  assert.equal(await page(`return document.querySelector('[data-setting-pill="reasoningEffort"]').innerText.trim()`), "minimal (saved)");
  if (more) await page(`document.querySelector(arguments[0] + ' [data-composer-more]').click()`, [composer]);
  await page(`document.querySelector(arguments[0] + " [data-model-picker-trigger]").click()`, [composer]);
  await waitFor(() => page(`return !!document.querySelector("[data-model-row]")`), { what: "the picker's menu" });
  await page(`document.querySelector('[data-model-setting="reasoningEffort"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-setting-submenu="reasoningEffort"]')`), { what: "the reasoning choices" });
  assert.deepEqual(
    await page(`return [...document.querySelectorAll('[data-setting-submenu="reasoningEffort"] [data-setting-option]')].map((o) => o.innerText.trim())`),
    ["Low", "Medium", "High", "Extra High", "minimal (saved)"],
  );
  await shot("remote-model-settings");
  await page(`document.querySelector("[data-model-row]").click()`);
  await waitFor(() => page(`return document.querySelectorAll("[data-model-option]").length > 0`), { what: "the machine's models" });
  // A session the host has keeps its agent: only the host's codex models are offered.
  assert.deepEqual(await page(`return [...document.querySelectorAll("[data-picker-tab]")].map((t) => t.dataset.pickerTab)`), ["codex"]);
  assert.deepEqual(await page(`return [...document.querySelectorAll("[data-model-option]")].map((o) => o.dataset.modelOption)`), ["gpt-5", "gpt-5-codex"]);
  await shot("remote-model-list", 600);
  const configuresBefore = calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "configure").length;
  await page(`document.querySelector('[data-model-option="gpt-5-codex"]').click()`);
  await waitFor(() => calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "configure").length === configuresBefore + 1, { what: "the configure of the new model" });
  const configure = calls.filter((c) => c.method === "commands.dispatch" && c.params.type === "configure").at(-1);
  assert.equal(configure.params.model, "gpt-5-codex");
  // The saved value is no option of the new model's: it takes the setting's default.
  assert.equal(configure.params.modelSettings.reasoningEffort, "high");
  await waitFor(() => page(`return document.querySelector(arguments[0] + " [data-model-picker-trigger]")?.innerText.includes("GPT-5 Codex")`, [composer]), { what: "the new model on the picker" });

  // The host keeps drafts: "/draft" saves one there, and its Remove sends "removeDraft".
  await session.click(`${composer} textarea`);
  await session.typeKeys("/draft Keep this for later" + KEY.enter);
  await waitFor(() => calls.some((c) => c.method === "commands.dispatch" && c.params.type === "draft"), { what: "the draft command" });
  const draft = calls.find((c) => c.method === "commands.dispatch" && c.params.type === "draft");
  assert.equal(draft.params.sessionId, "h1");
  assert.equal(draft.params.text, "Keep this for later");
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [data-draft] button[aria-label="Remove draft"]')`, [pane]), { what: "the host's draft in the transcript" });
  await shot("remote-draft", 800);
  await page(`document.querySelector(arguments[0] + ' [data-draft] button[aria-label="Remove draft"]').click()`, [pane]);
  await waitFor(() => calls.some((c) => c.method === "commands.dispatch" && c.params.type === "removeDraft"), { what: "the removeDraft command" });
  const removed = calls.find((c) => c.method === "commands.dispatch" && c.params.type === "removeDraft");
  assert.match(removed.params.draftBlockId, /^d\d+$/);
  await waitFor(async () => !(await page(`return !!document.querySelector(arguments[0] + " [data-draft]")`, [pane])), { what: "the draft gone from the transcript" });

  // Deleting the pane's session from its tab's menu deletes it on the host and closes the pane.
  const paneId = await page(`return document.querySelector(arguments[0]).closest("[data-session-pane]").dataset.sessionPane`, [pane]);
  const tabId = await page(`return window.__orvexWorkspace.state().activeTabId`);
  await page("const r = document.querySelector(arguments[0]).getBoundingClientRect(); document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: r.left + 20, clientY: r.top + 10 }))", [`[data-title-tab-id="${tabId}"] [data-title-tab]`]);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label^="Tab actions for"]')`), { what: "the tab menu" });
  await page("[...document.querySelectorAll('[role=menu][aria-label^=\"Tab actions for\"] [role=menuitem]')].find((b) => b.querySelector('.menu-item-text span')?.textContent === 'Delete').click()");
  await answerNativeDialog("Return");
  await waitFor(() => calls.some((c) => c.method === "sessions.delete"), { what: "sessions.delete on the host" });
  const deleted = calls.find((c) => c.method === "sessions.delete");
  assert.deepEqual(deleted.params, { projectId: "project-1", sessionId: "h1" });
  await waitFor(async () => !(await page(`return window.__orvexWorkspace.state().sessions.some((s) => s.id === arguments[0])`, [paneId])), { what: "the pane's session gone" });
  const tabs = JSON.parse(await page(`return localStorage.getItem("orvex.remote-tabs.v2") ?? "{}"`));
  assert.equal(Object.values(tabs).includes("h1"), false);
  await waitFor(() => page(`return ![...document.querySelectorAll("[data-session-card]")].some((c) => c.innerText.includes("Host session one"))`), { what: "the host session out of the sidebar" });
  await shot("remote-session-deleted");
});

test("\"orvex:open-connections\" opens Settings at Connections, where \"Your machines\" lists the machine with its status", async () => {
  let release;
  describeHeld = new Promise((r) => (release = r));
  await page(`window.dispatchEvent(new CustomEvent("orvex:open-connections"))`);
  await waitFor(() => page(`return !!document.querySelector("[data-remote-machines] [data-remote-machine]")`), { what: "the machine's row" });
  const row = await page(`return document.querySelector("[data-remote-machines] [data-remote-machine]").innerText`);
  assert.match(row, /E2E box/);
  assert.match(row, /^http:\/\/127\.0\.0\.1:\d+$/m);
  assert.match(row, /Checking connection…/);
  assert.equal(row.includes("Checking…"), false);
  release();
  describeHeld = Promise.resolve();
  // The test host offers neither workspace.run nor git.worktreeCreate among its capabilities.
  await waitFor(() => page(`return document.querySelector("[data-remote-machines]").innerText.includes("E2E box") && document.querySelector("[data-remote-machines]").innerText.includes("Connected · host update needed for Explorer and Changes")`), { what: "the machine's status line" });
  assert.equal(await page(`return document.querySelector('[data-remote-machines] input[aria-label="Host URL"]').value`), "http://127.0.0.1:3774");
  assert.equal(await page(`return [...document.querySelectorAll("[data-remote-machines] button")].some((b) => b.textContent === "Connect by URL")`), true);
  await shot("remote-connections");

  // Removal asks first, under the row, and says what stays running.
  const remove = await page(`const b = document.querySelector('[data-remote-machines] button[aria-label="Remove E2E box"]'); return b && { title: b.title, disabled: b.disabled }`);
  assert.deepEqual(remove, { title: "Remove connection…", disabled: false });
  await page(`document.querySelector('[data-remote-machines] button[aria-label="Remove E2E box"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=group][aria-label="Confirm removing E2E box"]')`), { what: "the remove confirmation" });
  const confirm = await page(`const g = document.querySelector('[role=group][aria-label="Confirm removing E2E box"]'); return { text: g.innerText, code: [...g.querySelectorAll("code")].map((c) => c.textContent), buttons: [...g.querySelectorAll("button")].map((b) => b.textContent) }`);
  assert.match(confirm.text, /Remove E2E box from this desktop\?/);
  assert.match(confirm.text, /It does not stop the host, and its sessions keep running and stay on that machine\./);
  assert.match(confirm.text, /To stop the host and turn off its background service, run ~\/\.orvex-host\/bin\/orvex-host service uninstall on that machine \(/);
  assert.deepEqual(confirm.code, ["~/.orvex-host/bin/orvex-host service uninstall", "%USERPROFILE%\\.orvex-host\\bin\\orvex-host.cmd service uninstall"]);
  assert.deepEqual(confirm.buttons, ["Revoke access and remove", "Remove from this desktop only", "Cancel"]);
  await shot("remote-remove-confirm");
  await page(`[...document.querySelectorAll('[role=group][aria-label="Confirm removing E2E box"] button')].find((b) => b.textContent === "Remove from this desktop only").click()`);
  await waitFor(async () => (await machinesText()).includes("E2E box was removed from this desktop. The host and its sessions keep running, and it still accepts this desktop's credential."), { what: "the removal's line" });
  assert.equal(await page(`return !!document.querySelector("[data-remote-machines] [data-remote-machine]")`), false);
  assert.match(await machinesText(), /Add your always-on Windows, Mac, or Linux machine to get started\./);
});
