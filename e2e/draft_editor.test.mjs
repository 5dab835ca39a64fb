// The quick composer's card as the Session Manager's draft editor in the real
// program: the Task Manager's "Start Work" opens "Work on “{title}”" with the
// task's text in the card, and Start runs a real Claude Code session on it
// (offline, against the loopback model) and moves the task to In Progress;
// a draft handed to the Session Manager is written through the card, and
// Edit opens it again with "Save changes". The pictures are looked at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { AGENT_MODEL_PORT, E2E_WORK, agentTool, invokeIn, openProgram, shot as screenshot, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const skip = !fs.existsSync(agentTool("claude")) || !AGENT_MODEL_PORT ? "the real claude is not installed (scripts/install-agent-clis)" : false;
const project = path.join(E2E_WORK, "draft-editor-project");
const repo = path.join(E2E_WORK, "draft-editor-repo");
const repoTree = path.join(E2E_WORK, "draft-editor-repo-fix");
const ANSWER = "Working on the changelog now.";
const PAGE = ["document.readyState === 'complete' && !document.getElementById('boot-splash') && typeof window.__orvexBoard === 'object'", "the page"];

let session;
let model;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 400);
const dialogTitle = () => page(`return document.querySelector('[data-draft-dialog] h2')?.textContent ?? null`);
const clickIn = (selector, text) => page(`const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled); if (!el) return false; el.click(); return true;`, [selector, text]);
/** Types into the React-controlled prompt of the dialog's card. */
const typePrompt = (text) =>
  page(
    `const el = document.querySelector('[data-draft-dialog] [aria-label="Prompt"]'); el.focus();
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, arguments[0]);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    [text],
  );
const openFromViewMenu = async (label) => {
  await page("document.querySelector('[data-menu-title=view]').click()");
  await waitFor(() => page(`return [...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].some((e) => e.textContent.includes(arguments[0]))`, [label]), { what: `"${label}" in the View menu` });
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes(arguments[0])).click()`, [label]);
};
const task = async (id) => (await invokeIn(session, "tasks_get", { id })).value;

before(async () => {
  if (skip) return;
  fs.mkdirSync(project, { recursive: true });
  // A real repository with a branch "release/1.0" and a worktree beside it.
  fs.rmSync(repo, { recursive: true, force: true });
  fs.rmSync(repoTree, { recursive: true, force: true });
  fs.mkdirSync(repo, { recursive: true });
  const git = (...args) => execFileSync("git", ["-C", repo, "-c", "user.name=t", "-c", "user.email=t@e", ...args]);
  git("init", "-q", "-b", "main");
  fs.writeFileSync(path.join(repo, "README.md"), "# Repo\n");
  git("add", ".");
  git("commit", "-qm", "start");
  git("branch", "release/1.0");
  git("worktree", "add", "-q", "-b", "fix", repoTree);
  model = await startFakeAnthropic(() => ({ id: "msg_work", deltas: [ANSWER] }), { port: AGENT_MODEL_PORT });
  session = await openProgram(PAGE);
  await session.windowRect({ width: 1400, height: 860 });
  const r = await invokeIn(session, "tasks_upsert", {
    task: { id: "de-changelog", title: "Write the changelog", body: "Cover the new shortcut.", tags: ["release"], projectCwd: project, sourceSessionId: null, sourceBlockId: null, focusDate: null, focusDays: [], archived: false, sortOrder: null, subtasks: [], status: "todo" },
  });
  assert.equal(r.ok, true, JSON.stringify(r));
});

after(async () => {
  if (session) {
    await invokeIn(session, "tasks_delete", { id: "de-changelog" }).catch(() => undefined);
    await session.close();
  }
  await model?.close();
});

test("Start Work on a task opens the draft dialog with the card, and Start runs a real session and moves the task to In Progress", { skip }, async () => {
  await openFromViewMenu("Task Manager");
  await waitFor(() => page(`return !!document.querySelector('[data-tasks-view] [data-task-id="de-changelog"]')`), { what: "the task listed", timeoutMs: 20000 });
  await page(`const row = document.querySelector('[data-task-id="de-changelog"]'); const r = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 40, clientY: r.top + 8 }))`);
  await waitFor(() => page(`return !!document.querySelector('[role=menuitem][aria-label="Start Work"]')`), { what: "Start Work in the task's menu" });
  await page(`document.querySelector('[role=menuitem][aria-label="Start Work"]').click()`);
  await waitFor(async () => (await dialogTitle()) === "Work on “Write the changelog”", { what: "the Work on dialog" });
  const card = await page(`const d = document.querySelector('[data-draft-dialog]'); return {
    embedded: !!d.querySelector('[data-quick-composer="embedded"]'),
    prompt: d.querySelector('[aria-label="Prompt"]').value,
    placeholder: d.querySelector('[aria-label="Prompt"]').placeholder,
    buttons: [...d.querySelectorAll('button')].map((b) => b.textContent.trim()).filter(Boolean),
    screenshot: [...d.querySelectorAll('*')].some((e) => e.textContent === 'Take screenshot…'),
  }`);
  assert.equal(card.embedded, true);
  assert.equal(card.prompt, "Task: Write the changelog\n\nTags: #release\n\nCover the new shortcut.\n\n");
  assert.equal(card.placeholder, "Start a Claude Code session in draft-editor-project…");
  assert.ok(card.buttons.includes("Save to Draft") && card.buttons.includes("Start"), JSON.stringify(card.buttons));
  assert.equal(card.screenshot, false);
  await shot("draft-editor-work-on");
  assert.equal(await clickIn("[data-draft-dialog] button", "Start"), true);
  await waitFor(async () => (await dialogTitle()) === null, { what: "the dialog closed after Start" });
  await waitFor(async () => (await task("de-changelog")).status === "in_progress", { what: "the task moved to In Progress" });
  const started = await waitFor(
    async () => {
      for (const s of await page("return window.__orvexWorkspace.state().sessions")) {
        const blocks = (await page("return window.__orvexWorkspace.blocks(arguments[0])", [s.id])) ?? [];
        if (blocks.some((b) => b.role === "user" && !b.draft && b.text?.startsWith("Task: Write the changelog"))) return { ...s, blocks };
      }
      return null;
    },
    { what: "the session on the task", timeoutMs: 30000 },
  );
  assert.equal(started.cwd, project);
  await waitFor(async () => ((await page("return window.__orvexWorkspace.blocks(arguments[0])", [started.id])) ?? []).some((b) => b.role === "assistant" && b.text?.includes(ANSWER)), {
    what: "the agent's answer",
    timeoutMs: 90000,
  });
  await shot("draft-editor-task-started");
});

test("a draft handed to the Session Manager is written through the card; Edit opens it again with Save changes", { skip }, async () => {
  await openFromViewMenu("Session Manager");
  await waitFor(() => page(`return !!document.querySelector('[data-session-board]')`), { what: "the Session Manager" });
  // What an answer's "Add Draft to Sessions" hands over; the user rewrites it in the card.
  await page(`window.dispatchEvent(new CustomEvent('orvex.sessionManager.compose', { detail: { prompt: 'placeholder', cwd: arguments[0], harness: 'claude', model: 'claude:claude-sonnet-4-6', reveal: false } }))`, [project]);
  await waitFor(async () => (await dialogTitle()) === "Add Draft to Sessions", { what: "the draft dialog" });
  await typePrompt("/plan Sketch the release checklist");
  await waitFor(() => page(`return [...document.querySelectorAll('[data-draft-dialog] *')].some((e) => e.textContent === 'Plan' || e.dataset?.mode === 'plan')`), { what: "the plan mode pill" });
  await shot("draft-editor-add-draft");
  assert.equal(await clickIn("[data-draft-dialog] button", "Save to Draft"), true);
  await waitFor(async () => (await dialogTitle()) === null, { what: "the dialog closed after Save to Draft" });
  const cardEl = `[...document.querySelectorAll('[data-board-card][data-board-lane="draft"]')].find((c) => c.textContent.includes('Sketch the release checklist'))`;
  const todoId = await waitFor(() => page(`return ${cardEl}?.dataset.boardCard ?? null`), { what: "the Todo in the Draft lane" });
  const read = await session.executeAsync(`const [id, done] = arguments; window.__orvexBoard.todos.read(id).then(done, (e) => done(String(e.message ?? e)))`, [todoId]);
  assert.equal(read.prompt, "Sketch the release checklist");
  assert.equal(read.intent, "plan");
  assert.equal(read.cwd, project);
  // Edit: the same card, the launch's text with its mode command again, "Save changes".
  await page(`const c = ${cardEl}; c.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));`);
  await waitFor(() => page(`const c = ${cardEl}; const b = c && [...c.querySelectorAll('button')].find((x) => /Edit/.test(x.getAttribute('aria-label') ?? x.textContent)); if (!b) return false; b.click(); return true;`), { what: "the card's Edit button" });
  await waitFor(async () => (await dialogTitle()) === "Edit Draft", { what: "the Edit Draft dialog" });
  assert.equal(await page(`return document.querySelector('[data-draft-dialog] [aria-label="Prompt"]').value`), "/plan Sketch the release checklist");
  await typePrompt("/plan Sketch the release checklist and the notes");
  await shot("draft-editor-edit-draft");
  assert.equal(await clickIn("[data-draft-dialog] button", "Save changes"), true);
  await waitFor(async () => (await dialogTitle()) === null, { what: "the dialog closed after Save changes" });
  const edited = await session.executeAsync(`const [id, done] = arguments; window.__orvexBoard.todos.read(id).then(done, (e) => done(String(e.message ?? e)))`, [todoId]);
  assert.equal(edited.prompt, "Sketch the release checklist and the notes");
  const removed = await session.executeAsync(`const [id, done] = arguments; window.__orvexBoard.todos.delete(id).then(() => done(true), (e) => done(String(e.message ?? e)))`, [todoId]);
  assert.equal(removed, true);
});

test("the draft's working copy is chosen in the dialog's header: a new worktree from release/1.0, kept with the draft", { skip }, async () => {
  await page(`window.dispatchEvent(new CustomEvent('orvex.sessionManager.compose', { detail: { prompt: 'Tag the release', cwd: arguments[0], harness: 'claude', model: 'claude:claude-sonnet-4-6', reveal: false } }))`, [repo]);
  await waitFor(async () => (await dialogTitle()) === "Add Draft to Sessions", { what: "the draft dialog" });
  const header = (q) => `document.querySelector('[data-draft-dialog] [data-draft-workspace] ${q}')`;
  await waitFor(() => page(`return !!${header('[aria-label="Workspace: Current checkout"]')}`), { what: "the workspace picker in the header" });
  // In the checkout the branch picker shows the branch.
  await waitFor(() => page(`return ${header(".branch-button-label")}?.textContent ?? null`).then((t) => t === "main"), { what: "the branch picker on main" });
  await page(`${header("[data-workspace-button]")}.click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-workspace-choice="existing"]')`), { what: "the workspace menu" });
  await page(`document.querySelector('[data-workspace-choice="existing"]').click()`);
  const trees = () => page(`return [...document.querySelectorAll('[data-existing-worktree]')].map((e) => e.dataset.existingWorktree)`);
  await waitFor(async () => (await trees()).length > 0, { what: "the existing worktrees listed" });
  // Neither the main checkout nor a missing one: the one worktree beside it.
  assert.deepEqual(await trees(), [repoTree]);
  await shot("draft-editor-workspace-menu");
  await page(`document.querySelector('[data-workspace-choice="worktree"]').click()`);
  await waitFor(() => page(`return !!${header("[data-worktree-base]")}`), { what: "the base of the new worktree" });
  await page(`${header("[data-worktree-base]")}.click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-base-branch="release/1.0"]')`), { what: "release/1.0 among the bases" });
  await page(`document.querySelector('[data-base-branch="release/1.0"]').click()`);
  await waitFor(() => page(`return ${header("[data-worktree-base]")}?.dataset.worktreeBase ?? null`).then((b) => b === "release/1.0"), { what: "the base chosen" });
  await shot("draft-editor-new-worktree");
  assert.equal(await clickIn("[data-draft-dialog] button", "Save to Draft"), true);
  await waitFor(async () => (await dialogTitle()) === null, { what: "the dialog closed after Save to Draft" });
  const cardEl = `[...document.querySelectorAll('[data-board-card][data-board-lane="draft"]')].find((c) => c.textContent.includes('Tag the release'))`;
  const todoId = await waitFor(() => page(`return ${cardEl}?.dataset.boardCard ?? null`), { what: "the Todo in the Draft lane" });
  const read = await session.executeAsync(`const [id, done] = arguments; window.__orvexBoard.todos.read(id).then(done, (e) => done(String(e.message ?? e)))`, [todoId]);
  assert.equal(read.cwd, repo);
  assert.equal(read.workspaceMode, "worktree");
  assert.equal(read.worktreeBase, "release/1.0");
  await session.executeAsync(`const [id, done] = arguments; window.__orvexBoard.todos.delete(id).then(() => done(true), (e) => done(String(e.message ?? e)))`, [todoId]);
});
