// An orvo's Changes tab in the real program over real git repositories: the
// chat session's recorded edits in a project's main working copy and in one
// of its worktrees gather under that project, named after the attached
// folder, with a chooser between the two checkouts; a read-only project is
// located without anything written into it, a missing attached folder names
// nothing, and a commit made in the worktree's checkout lands there and
// leaves the project with one checkout.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";

const home = path.join(E2E_WORK, "home");
const root = path.join(home, "orvo-changes");
const app = path.join(root, "app");
const fix = path.join(root, "app-worktrees", "fix");
const lib = path.join(root, "lib");
const gone = path.join(app, "gone");
const CHAT = "orvo-changes-chat";
const ORVO = "changes-orvo";
const panel = '[aria-label="Nova overview"]';
let session;

const page = (script, args = []) => session.execute(script, args);
const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, ...args], { encoding: "utf8" });
const call = async (name, args) => {
  const answer = await invokeIn(session, name, args);
  assert.ok(answer.ok, `${name}: ${JSON.stringify(answer.error)}`);
  return answer.value;
};
const repository = (folder) => {
  fs.mkdirSync(folder, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", folder]);
  git(folder, "config", "user.name", "e2e");
  git(folder, "config", "user.email", "e2e@example.com");
  fs.writeFileSync(path.join(folder, "README.md"), "# start\n");
  git(folder, "add", ".");
  git(folder, "commit", "-q", "-m", "start");
};
// What the Changes tab shows: each project's name, its chooser's label and the files of its commit panel.
const shown = () =>
  page(`return [...document.querySelectorAll(arguments[0] + ' [data-session-repository]')].map((s) => ({
    root: s.dataset.sessionRepository,
    name: s.querySelector('.session-repository-name').textContent,
    chooser: s.querySelector('[data-checkout-chooser]')?.getAttribute('aria-label') ?? null,
    label: s.querySelector('[data-checkout-chooser] .working-copy-label')?.textContent ?? null,
    files: [...s.querySelectorAll('[data-changed-file]')].map((f) => f.dataset.changedFile),
  }))`, [panel]);

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  repository(app);
  git(app, "worktree", "add", "-q", "-b", "fix", fix);
  repository(lib);
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !!window.__orvexWorkspace.root", "the workspace"], { scriptMs: 60000 });
  // The missing folder comes first: were it located through its existing parent, app's checkouts would take its name.
  await page(
    `localStorage.setItem("orvex:orvo-roster", JSON.stringify([{ id: arguments[0], sessionId: arguments[1], name: "Nova", mascot: "invader", color: "#3b82f6", projects: arguments[2] }]));
     window.dispatchEvent(new Event("orvex:orvos-changed"));`,
    [ORVO, CHAT, [gone, app, lib]],
  );
  await call("orvo_session_upsert", {
    session: { id: CHAT, cwd: home, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "auto", title: "Nova", blocks: [{ id: "u-1", role: "user", text: "Fix both" }, { id: "t-1", role: "tool", text: "Edit main.txt", tool: { title: `Edit ${path.join(app, "main.txt")}`, kind: "edit", status: "completed" } }, { id: "a-1", role: "assistant", text: "Done." }] },
    afterBlockId: null,
    fromBlockId: null,
    blocksChanged: true,
    appendOnly: false,
  });
  // One turn of the orvo's chat, recorded as the turn driver records it, edits the main checkout, the worktree and lib.
  const edits = [path.join(app, "main.txt"), path.join(fix, "fix.txt"), path.join(lib, "lib.txt")];
  await call("session_checkpoint_begin_turn", { sessionId: CHAT, cwd: home, turnId: "turn-1" });
  await call("session_checkpoint_prepare", { sessionId: CHAT, cwd: home, paths: edits });
  for (const file of edits) fs.writeFileSync(file, `${path.basename(file)}\n`);
  await call("session_checkpoint_capture", { sessionId: CHAT, cwd: home, paths: edits });
  await call("session_checkpoint_finish_turn", { sessionId: CHAT, cwd: home, turnId: "turn-1" });
  // lib's folder is read-only from now on (the tests may run as root, who writes anyway:
  // what counts is that no name appears in any folder).
  fs.chmodSync(lib, 0o555);
});

after(async () => {
  fs.chmodSync(lib, 0o755);
  if (!session) return;
  await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM sessions WHERE id = '${CHAT}'`);
  fs.rmSync(root, { recursive: true, force: true });
});

test("a project's two checkouts share one chooser; the worktree's commit lands in the worktree", async () => {
  await waitFor(() => page(`return !!document.querySelector('[data-orvo-row="${ORVO}"]')`), { what: "the orvo on the rail" });
  // The orvo's chat opens with its overview beside it.
  await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [panel]), { what: "the overview" });
  // The tab list "Overview": the Changes tab, not selected, marks its changes with a dot on its icon.
  await waitFor(() => page(`return !!document.querySelector(arguments[0] + ' [role=tablist][aria-label="Overview"] [data-overview-tab="changes"] [data-changes-dot]')`, [panel]), { timeoutMs: 20000, what: "the dot on the Changes tab" });
  await shot("orvo-changes-dot");
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Changes")).click()`, [panel]);
  assert.equal(await page(`return !!document.querySelector(arguments[0] + ' [data-changes-dot]')`, [panel]), false, "the selected tab shows its count, not the dot");
  await waitFor(async () => (await shown()).every((s) => s.files.length) && (await shown()).length === 2, { timeoutMs: 20000, what: "the two projects with their files" });
  assert.deepEqual(await shown(), [
    { root: app, name: "app", chooser: "Switch app working copy", label: "main", files: ["main.txt"] },
    { root: lib, name: "lib", chooser: null, label: null, files: ["lib.txt"] },
  ]);
  assert.match(await page(`return [...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Changes")).textContent`, [panel]), /Changes\s*3/);
  // The probes are names asked about, never files made.
  for (const folder of [app, fix, lib, root]) assert.equal(fs.existsSync(path.join(folder, ".orvex-probe")), false, folder);

  await session.click(`${panel} [data-checkout-chooser]`);
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="app working copies"]')`), { what: "the checkout list" });
  const rows = await page(`return [...document.querySelectorAll('[aria-label="app working copies"] [data-checkout]')].map((r) => [r.querySelector('.project-picker-label').textContent, r.querySelector('.project-picker-path').textContent, r.getAttribute('aria-selected')])`);
  assert.deepEqual(rows, [
    ["main", "Project folder", "true"],
    ["fix", "~/orvo-changes/app-worktrees/fix", "false"],
  ]);
  assert.equal(await page(`return document.querySelector('[aria-label="app working copies"] .working-copy-heading').textContent`), "app working copies");
  await new Promise((r) => setTimeout(r, 300));
  await shot("orvo-changes-checkouts");
  await session.click(`[aria-label="app working copies"] [data-checkout="${fix}"]`);
  await waitFor(async () => (await shown())[0].root === fix && (await shown())[0].files.join() === "fix.txt", { what: "the worktree's commit panel" });
  assert.equal((await shown())[0].label, "fix");
  // Another tab and back: the choice holds.
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Habits")).click()`, [panel]);
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Changes")).click()`, [panel]);
  await waitFor(async () => (await shown())[0]?.root === fix, { what: "the worktree still shown" });

  const fixPanel = `${panel} [data-session-repository="${fix}"]`;
  await session.click(`${fixPanel} [aria-label="Stage All Changes"]`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [`${fixPanel} [data-change-group="staged"] [data-changed-file="fix.txt"]`]), { what: "the file staged" });
  await session.click(`${fixPanel} textarea`);
  await session.typeKeys("Fix it");
  await waitFor(() => page(`return !document.querySelector(arguments[0]).disabled`, [`${fixPanel} [data-commit-button]`]), { what: "the commit button" });
  await session.click(`${fixPanel} [data-commit-button]`);
  await waitFor(() => git(fix, "log", "--format=%s", "-1").trim() === "Fix it", { timeoutMs: 15000, what: "the commit in the worktree" });
  assert.equal(git(app, "log", "--format=%s", "-1").trim(), "start");
  // Its change is kept, so app has one checkout with changes left and no chooser.
  await waitFor(async () => {
    const now = await shown();
    return now.length === 2 && now[0].root === app && now[0].chooser === null && now[0].files.join() === "main.txt";
  }, { timeoutMs: 15000, what: "app back to its main checkout alone" });
  await waitFor(() => page(`return /Changes\\s*2$/.test([...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Changes")).textContent)`, [panel]), { what: "the tab's count" });
  // The projects take the whole body: lib's file shows below app's.
  assert.equal(await page(`const f = document.querySelector(arguments[0] + ' [data-session-repository] [data-changed-file="lib.txt"]'); const b = document.querySelector(arguments[0] + ' .orvo-details-body').getBoundingClientRect(); return !!f && f.getBoundingClientRect().bottom <= b.bottom`, [panel]), true);
  await shot("orvo-changes-committed");
});

test("a file the orvo's chat edited opens the overview's Changes tab", async () => {
  const selected = () => page(`return [...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.getAttribute('aria-selected') === 'true')?.textContent ?? null`, [panel]);
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Habits")).click()`, [panel]);
  await waitFor(async () => /^Habits/.test((await selected()) ?? ""), { what: "the Habits tab" });
  const label = `${panel} [data-orvo-activity] [data-tool-file]`;
  // The finished turn's work opens in the overview's activity view, beside the chat.
  await page(`document.querySelector('[data-orvo-view="${CHAT}"] [data-show-activity]').click()`);
  await waitFor(() => page("return !!document.querySelector(arguments[0])", [label]), { what: "the edited file in the turn's activity" });
  await page("document.querySelector(arguments[0]).click()", [label]);
  await waitFor(async () => /^Changes/.test((await selected()) ?? "") && (await shown()).length === 2, { what: "the Changes tab opened by the file, with its projects" });
  await shot("orvo-changes-from-chat");
});
