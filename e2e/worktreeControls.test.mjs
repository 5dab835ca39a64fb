// Choosing where a chat works, in the real program over a real git project
// with a second worktree: the composer's workspace button, its shortcut and
// base list, the existing-worktree submenu, the picker of a chat whose
// worktree was deleted with its Create worktree dialog, and the settings'
// worktrees page deleting a worktree together with its chat.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, showComposerControl, closeForgetting, E2E_WORK, openWithWorkspace, pressX11Keys, shot, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "wt-controls");
const side = path.join(E2E_WORK, "wt-controls-side");
const SESSION = "wt-controls-chat";
const COMPOSER = `[data-composer="${SESSION}"]`;
// A control of the composer's toolbar, brought into sight first.
const control = async (selector) => {
  await showComposerControl(session, COMPOSER, selector);
  return `${COMPOSER} ${selector}`;
};
let session;

const git = (...args) => execFileSync("git", ["-C", project, "-c", "user.name=e2e", "-c", "user.email=e2e@example.com", ...args], { encoding: "utf8" });
const chat = () => session.execute(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0])`, [SESSION]);
const text = (selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, [selector]);
const present = (selector) => session.execute(`return !!document.querySelector(arguments[0])`, [selector]);
const patchChat = (patch) =>
  session.execute(`const root = window.__orvexWorkspace.root; root.store.set({ sessions: root.store.get().sessions.map((s) => (s.id === arguments[0] ? { ...s, ...arguments[1] } : s)) });`, [SESSION, patch]);
const settle = () => new Promise((r) => setTimeout(r, 300));

before(async () => {
  fs.rmSync(project, { recursive: true, force: true });
  fs.rmSync(side, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.writeFileSync(path.join(project, "README.md"), "# Controls\n");
  git("add", ".");
  git("commit", "-q", "-m", "start");
  git("branch", "topic");
  git("worktree", "add", "-q", "-b", "side", side);
  session = await openWithWorkspace(
    blankChatWorkspace(SESSION, project, { runtimeMode: "full-access" }),
    [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the composer"],
  );
});

after(async () => {
  if (session) await closeForgetting(session, [SESSION, ...(await session.execute(`return window.__orvexWorkspace.root.store.get().sessions.map((s) => s.id)`).catch(() => []))]);
});

test("the composer chooses the current checkout, a new worktree from a base, or an existing worktree", async () => {
  assert.equal(await text(await control("[data-workspace-button]")), "Current checkout");
  await session.click(`${COMPOSER} [data-composer-input]`);
  pressX11Keys(["ctrl+shift+g"]);
  await waitFor(async () => (await chat()).workspaceMode === "worktree", { what: "worktree mode from the shortcut" });
  await waitFor(async () => (await text(await control("[data-workspace-button]"))) === "New worktree", { what: "the button to follow" });
  assert.equal(await text(await control("[data-worktree-base]")), "From main");

  await session.click(await control("[data-worktree-base]"));
  await waitFor(() => present('[data-base-branch="topic"]'), { what: "the base branches" });
  assert.deepEqual(await session.execute(`return [...document.querySelectorAll("[data-base-branch]")].map((e) => e.getAttribute("data-base-branch"))`), ["main", "side", "topic"]);
  await settle();
  await shot("worktree-controls-base");
  await session.click('[data-base-branch="topic"]');
  await waitFor(async () => (await chat()).worktreeBase === "topic", { what: "the base stored" });
  assert.equal(await text(await control("[data-worktree-base]")), "From topic");

  await session.click(await control("[data-workspace-button]"));
  await waitFor(() => present('[data-workspace-choice="existing"]'), { what: "the workspace menu" });
  await session.click('[data-workspace-choice="existing"]');
  await waitFor(() => present(`[data-existing-worktree="${side}"]`), { what: "the existing worktrees" });
  assert.match(await text("[data-existing-worktrees]"), /^side/);
  await settle();
  await shot("worktree-controls-existing");
  await session.click(`[data-existing-worktree="${side}"]`);
  await waitFor(async () => (await chat()).worktreeCwd === side, { what: "the chat in the side worktree" });
  const moved = await chat();
  assert.equal(moved.branch, "side");
  assert.equal(moved.workspaceMode, undefined);
  await waitFor(async () => (await text(await control("[data-workspace-button]"))) === "side", { what: "the button naming the worktree" });
});

test("a chat whose worktree was deleted picks a working copy, or creates one through the dialog", async () => {
  await patchChat({ worktreeRemoved: true, worktreeCwd: path.join(E2E_WORK, "wt-controls-gone"), branch: null });
  await waitFor(() => present(`${COMPOSER} [data-removed-worktree-picker]`), { what: "the removed-worktree picker" });
  assert.equal(await text(await control("[data-removed-worktree-picker]")), "No branch selected");
  await session.click(await control("[data-removed-worktree-picker]"));
  await waitFor(() => present(`[data-removed-choice="${project}"]`), { what: "the working copies" });
  const list = await text('[role="dialog"][aria-label="Working copies"]');
  assert.match(list, /This session’s worktree was deleted\. Select a working copy to continue\./);
  assert.match(list, /mainProject folder/);
  assert.match(list, /Manage worktrees…/);
  await settle();
  await shot("worktree-removed-picker");

  await session.click("[data-removed-create]");
  await waitFor(() => present("[data-new-worktree-branch]"), { what: "the Create worktree dialog" });
  assert.match(await text('[role="dialog"][aria-label="Create worktree"]'), /An independent working copy of wt-controls\. Existing uncommitted changes stay in their current working copy\./);
  assert.equal(await session.execute(`return document.querySelector("[data-create-worktree-confirm]").disabled`), true);
  await session.click("[data-new-worktree-branch]");
  await session.typeKeys("feature/dialog");
  await settle();
  await shot("worktree-create-dialog");
  await session.click("[data-create-worktree-confirm]");
  const now = await waitFor(async () => {
    const s = await chat();
    return s.worktreeCwd && s.worktreeCwd !== side && !s.worktreeRemoved ? s : undefined;
  }, { what: "the chat in the new worktree" });
  assert.equal(now.branch, "feature/dialog");
  assert.ok(fs.existsSync(now.worktreeCwd), now.worktreeCwd);
  assert.match(git("worktree", "list"), /\[feature\/dialog\]/);
});

test("the worktrees page keeps a worktree that has a file open or a chat still changing, and says why", async () => {
  await session.execute(`window.__orvexWorkspace.root.views.openSettings({ section: "worktrees" })`);
  await waitFor(() => session.execute(`return document.querySelectorAll("[data-worktree-row]").length === 2`), { what: "the two worktree rows" });
  const refusal = () => text("#setting-project-worktrees [role=alert]");
  const deleteRow = async (folder, expected) => {
    await session.execute(`[...document.querySelector('[data-worktree-row="' + arguments[0] + '"]').querySelectorAll("button")].find((b) => b.textContent.trim() === "Delete").click()`, [folder]);
    await waitFor(() => present("[data-confirm-delete-worktree]"), { what: "the delete dialog" });
    await session.click("[data-confirm-delete-worktree]");
    await waitFor(async () => (await refusal()) === expected, { timeoutMs: 15000, what: `the refusal "${expected}"` }).catch(async (e) => assert.fail(`${e.message}; shown: "${await refusal()}"`));
  };
  // A file of the side worktree open in a pane.
  await session.execute("window.__orvexWorkspace.root.projects.openFile(arguments[0])", [path.join(side, "README.md")]);
  await waitFor(() => session.execute(`return window.__orvexWorkspace.root.store.get().tabs.some((t) => t.editorPanes.some((p) => p.files.some((f) => f.path === arguments[0])))`, [path.join(side, "README.md")]), { what: "the open file" });
  await session.execute(`window.__orvexWorkspace.root.views.openSettings({ section: "worktrees" })`);
  await deleteRow(side, "Close the files and terminals open in this worktree first.");
  assert.ok(fs.existsSync(side));
  await session.execute(`const root = window.__orvexWorkspace.root;
    for (const p of root.store.get().tabs.flatMap((t) => t.editorPanes)) for (const f of p.files) if (f.path === arguments[0]) root.tabs.closeEntry(p.id, f.id);`, [path.join(side, "README.md")]);
  // The chat in the dialog's worktree is still being prepared.
  const inside = (await chat()).worktreeCwd;
  await patchChat({ worktreePreparing: true });
  await session.execute(`window.__orvexWorkspace.root.views.openSettings({ section: "worktrees" })`);
  await deleteRow(inside, "Wait for these sessions to finish changing before deleting the worktree.");
  assert.ok(fs.existsSync(inside));
  assert.equal((await chat()).worktreeRemoved, undefined);
  await settle();
  await shot("worktree-delete-refused");
  await patchChat({ worktreePreparing: undefined });
  await session.execute(`window.__orvexWorkspace.root.views.closeSettings()`);
});

test("the worktrees page creates a worktree and deletes one together with its chat", async () => {
  await session.execute(`window.__orvexWorkspace.root.views.openSettings({ section: "worktrees" })`);
  await waitFor(() => session.execute(`return document.querySelectorAll("[data-worktree-row]").length === 2`), { what: "the two worktree rows" });
  const dialogPath = (await chat()).worktreeCwd;
  await session.execute(`[...document.querySelectorAll("#setting-project-worktrees button")].find((b) => b.textContent.trim() === "Create worktree").click()`);
  await waitFor(() => present("[data-new-worktree-branch]"), { what: "the dialog from the page" });
  await session.click("[data-new-worktree-branch]");
  await session.typeKeys("feature/page");
  await session.click("[data-create-worktree-confirm]");
  await waitFor(() => session.execute(`return document.querySelectorAll("[data-worktree-row]").length === 3`), { timeoutMs: 15000, what: "the page's new worktree" });

  await session.execute(`[...document.querySelector('[data-worktree-row="' + arguments[0] + '"]').querySelectorAll("button")].find((b) => b.textContent.trim() === "Delete").click()`, [dialogPath]);
  await waitFor(() => present("[data-confirm-delete-worktree]"), { what: "the delete dialog" });
  const dialog = '[role="dialog"][aria-label="Delete worktree?"]';
  assert.match(await text(dialog), /1 session using this worktree is kept\. Select a branch or worktree to continue them\./);
  await session.click(`${dialog} [role="switch"][aria-label="Also delete associated sessions"]`);
  await waitFor(async () => /1 session using this worktree is permanently deleted\./.test(await text(dialog)), { what: "the consequence to follow the switch" });
  assert.equal((await text("[data-confirm-delete-worktree]")).trim(), "Delete worktree and session");
  await settle();
  await shot("worktree-delete-with-sessions");
  await session.click("[data-confirm-delete-worktree]");
  await waitFor(() => !fs.existsSync(dialogPath), { timeoutMs: 15000, what: "the worktree folder removed" });
  await waitFor(async () => !(await chat()), { what: "the chat deleted" });
  assert.match(git("branch", "--list", "feature/dialog"), /feature\/dialog/);
  await session.execute(`window.__orvexWorkspace.root.views.closeSettings()`);
});
