// A project folder holding several git repositories, in the real program: the
// composer's "{n} repos" list with each repository's branch, the project
// header's repository button, and the composer's workspace controls working
// on the chosen repository, up to the real claude's first turn in a new
// worktree of it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { agentTool, blankChatWorkspace, showComposerControl, closeForgetting, E2E_WORK, KEY, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const folder = path.join(E2E_WORK, "nested-repos");
const SESSION = "nested-repos-chat";
const COMPOSER = `[data-composer="${SESSION}"]`;
// A control of the composer's toolbar, brought into sight first.
const control = async (selector) => {
  await showComposerControl(session, COMPOSER, selector);
  return `${COMPOSER} ${selector}`;
};
const repo = (name) => path.join(folder, name);
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const noClaude = !fs.existsSync(agentTool("claude")) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;
let session;
let fake;

const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, "-c", "user.name=e2e", "-c", "user.email=e2e@example.com", ...args], { encoding: "utf8" });
const newRepo = (name, branch) => {
  fs.mkdirSync(repo(name), { recursive: true });
  execFileSync("git", ["init", "-q", "-b", branch, repo(name)]);
  fs.writeFileSync(path.join(repo(name), "README.md"), `# ${name}\n`);
  git(repo(name), "add", ".");
  git(repo(name), "commit", "-q", "-m", `start ${name}`);
};
const chat = () => session.execute(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0])`, [SESSION]);
const text = (selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? ""`, [selector]);
const present = (selector) => session.execute(`return !!document.querySelector(arguments[0])`, [selector]);
const rows = (selector, attribute) => session.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute(arguments[1]))`, [selector, attribute]);
const settle = () => new Promise((r) => setTimeout(r, 300));
const worktreePaths = (cwd) => git(cwd, "worktree", "list", "--porcelain").split("\n").filter((l) => l.startsWith("worktree ")).map((l) => l.slice(9));
// The composer's toolbar scrolls sideways when its buttons do not fit the pane.
// A click that lands while the toolbar is still settling (the project button
// takes its final width once its folder's facts are read) can miss: the
// trigger is clicked again while its menu is neither open nor opening.
const openMenu = async (trigger, item) => {
  await session.execute(`document.querySelector(arguments[0]).scrollIntoView({ block: "nearest", inline: "nearest" })`, [trigger]);
  await session.click(trigger);
  await waitFor(async () => {
    if (await present(item)) return true;
    if ((await session.execute(`return document.querySelector(arguments[0])?.getAttribute("aria-expanded")`, [trigger])) !== "true") await session.click(trigger);
    return false;
  }, { what: item, everyMs: 700 });
};

before(async () => {
  fs.rmSync(folder, { recursive: true, force: true });
  newRepo("alpha", "main");
  newRepo("Beta", "dev");
  newRepo("gamma", "main");
  git(repo("gamma"), "checkout", "-q", "--detach");
  // A linked worktree of alpha (its ".git" is a file) is listed too; dot
  // folders and node_modules are not, whatever they hold.
  git(repo("alpha"), "branch", "topic");
  git(repo("alpha"), "worktree", "add", "-q", "-b", "side", repo("delta"));
  fs.appendFileSync(path.join(repo("Beta"), "README.md"), "A change not yet committed.\n");
  newRepo(".hidden", "main");
  newRepo("node_modules", "main");
  fs.mkdirSync(repo("plain"));
  session = await openWithWorkspace(
    blankChatWorkspace(SESSION, folder, { runtimeMode: "full-access" }),
    [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the composer"],
  );
});

after(async () => {
  await fake?.close();
  if (session) await closeForgetting(session, [SESSION, ...(await session.execute(`return window.__orvexWorkspace.root.store.get().sessions.map((s) => s.id)`).catch(() => []))]);
});

test("the composer lists the folder's repositories with their branches", async () => {
  // Room for the composer's whole toolbar: the repositories control stays in its row.
  await session.windowRect({ x: 0, y: 0, width: 1600, height: 1000 });
  await waitFor(async () => (await session.execute("return window.innerWidth")) >= 1500, { what: "the wide window" });
  assert.equal(await text(await control("[data-nested-repos]")), "4 repos");
  await openMenu(await control("[data-nested-repos]"), `[data-nested-repo="${repo("gamma")}"]`);
  assert.deepEqual(await rows("[data-nested-repo]", "data-nested-repo"), ["alpha", "Beta", "delta", "gamma"].map(repo));
  const gammaHead = git(repo("gamma"), "rev-parse", "--short", "HEAD").trim();
  await waitFor(async () => !(await text('[aria-label="Repositories in this folder"][role="menu"]')).includes("…"), { what: "the branches" });
  const list = await text('[role="dialog"][aria-label="Repositories in this folder"], [aria-label="Repositories in this folder"]');
  assert.match(list, /Repositories in this folder/);
  assert.match(list, /alphamain/);
  assert.match(list, /Betadev/);
  assert.match(list, /deltaside/);
  assert.match(list, new RegExp(`gammadetached ${gammaHead}`));
  assert.match(list, /Open a repository in Changes to switch its branch\./);
  await settle();
  await shot("nested-repos-composer-list");
  await session.typeKeys(KEY.escape);
  await waitFor(async () => !(await present("[data-nested-repo]")), { what: "the list closed" });
  await session.windowRect({ x: 0, y: 0, width: 1200, height: 800 });
  await waitFor(async () => (await session.execute("return window.innerWidth")) <= 1200, { what: "the first window size" });
});

test("the workspace controls work on the chosen repository", async () => {
  assert.equal(await text(await control("[data-workspace-button]")), "Current checkout");
  await openMenu(`[data-repository-button="${folder}"]`, `[data-repository="${repo("Beta")}"]`);
  assert.deepEqual(await rows("[data-repository]", "data-repository"), ["alpha", "Beta", "delta", "gamma"].map(repo));
  assert.match(await text('[role="dialog"][aria-label="Repository"]'), /^Repository/);
  await settle();
  await shot("nested-repos-header");
  await session.click(`[data-repository="${repo("Beta")}"]`);
  await waitFor(async () => /Beta/.test(await text(`[data-repository-button="${folder}"]`)), { what: "Beta chosen in the header" });
  // The side panel's changes and history follow the chosen repository.
  // Its changes and its history load each on their own.
  await waitFor(async () => /start Beta/.test(await text("[data-side-panel]")), { what: "Beta's history beside the panes" });
  await waitFor(async () => /README\.md/.test(await text("[data-side-panel]")), { what: "Beta's changes beside the panes" });
  await openMenu(await control("[data-workspace-button]"), '[data-workspace-choice="worktree"]');
  await session.click('[data-workspace-choice="worktree"]');
  await waitFor(async () => (await text(await control("[data-worktree-base]"))) === "From dev", { what: "Beta's branch as the base" });
  await openMenu(await control("[data-worktree-base]"), '[data-base-branch="dev"]');
  assert.deepEqual(await rows("[data-base-branch]", "data-base-branch"), ["dev"]);
  await settle();
  await shot("nested-repos-base");
  await session.typeKeys(KEY.escape);
  await waitFor(async () => !(await present("[data-base-branch]")), { what: "the base list closed" });

  // Choosing alpha in the composer's list opens its changes; its worktree is offered.
  await openMenu(await control("[data-nested-repos]"), `[data-nested-repo="${repo("alpha")}"]`);
  await session.click(`[data-nested-repo="${repo("alpha")}"]`);
  await waitFor(async () => (await text(await control("[data-worktree-base]"))) === "From main", { what: "alpha's branch as the base" });
  await waitFor(async () => /start alpha/.test(await text("[data-side-panel]")), { what: "alpha's history beside the panes" });
  await openMenu(await control("[data-workspace-button]"), '[data-workspace-choice="existing"]');
  await session.click('[data-workspace-choice="existing"]');
  await waitFor(() => present(`[data-existing-worktree="${repo("delta")}"]`), { what: "alpha's linked worktree" });
  assert.deepEqual(await rows("[data-existing-worktree]", "data-existing-worktree"), [repo("delta")]);
  await settle();
  await shot("nested-repos-existing");
  await session.click(`[data-existing-worktree="${repo("delta")}"]`);
  await waitFor(async () => (await chat()).worktreeCwd === repo("delta"), { what: "the chat in alpha's worktree" });
  assert.equal((await chat()).branch, "side");
  await waitFor(async () => (await text(await control("[data-workspace-button]"))) === "side", { what: "the button naming the worktree" });
  // Another repository chosen meanwhile: the chat still reads as in alpha's worktree.
  await openMenu(`[data-repository-button="${folder}"]`, `[data-repository="${repo("Beta")}"]`);
  await session.click(`[data-repository="${repo("Beta")}"]`);
  await waitFor(async () => /start Beta/.test(await text("[data-side-panel]")), { what: "Beta chosen again" });
  assert.equal(await text(await control("[data-workspace-button]")), "side");
  assert.equal(await present(`${COMPOSER} [data-worktree-base]`), false);

  // Back to the current checkout: the folder of repositories itself.
  await openMenu(await control("[data-workspace-button]"), '[data-workspace-choice="checkout"]');
  await session.click('[data-workspace-choice="checkout"]');
  await waitFor(async () => (await text(await control("[data-workspace-button]"))) === "Current checkout", { what: "the current checkout again" });
  const back = await chat();
  assert.equal(back.worktreeCwd, undefined);
  assert.equal(back.workspaceMode, undefined);
  assert.equal(back.cwd, folder);
});

test("a first turn in worktree mode makes a worktree of the chosen repository", { skip: noClaude }, async () => {
  fake = await startFakeAnthropic(() => ({ id: "msg_nested_hello", deltas: ["Hello."] }), { port: modelPort });
  await openMenu(`[data-repository-button="${folder}"]`, `[data-repository="${repo("Beta")}"]`);
  await session.click(`[data-repository="${repo("Beta")}"]`);
  await openMenu(await control("[data-workspace-button]"), '[data-workspace-choice="worktree"]');
  await session.click('[data-workspace-choice="worktree"]');
  await waitFor(async () => (await text(await control("[data-worktree-base]"))) === "From dev", { what: "Beta's base" });
  await session.click(`${COMPOSER} [data-composer-input]`);
  await session.typeKeys("Say hello.");
  await session.typeKeys(KEY.enter);
  const worked = await waitFor(async () => {
    const s = await chat();
    return s && !s.busy && s.worktreeCwd && s.branch === "ox/ok" ? s : undefined;
  }, { timeoutMs: 90000, what: "the turn in Beta's renamed worktree" });
  assert.ok(worktreePaths(repo("Beta")).includes(worked.worktreeCwd), worked.worktreeCwd);
  assert.equal(git(worked.worktreeCwd, "branch", "--show-current").trim(), "ox/ok");
  assert.deepEqual(worktreePaths(repo("alpha")), [repo("alpha"), repo("delta")]);
  assert.equal(worked.cwd, folder);
  await waitFor(async () => (await text(`${COMPOSER} [data-workspace-label]`)) === "Worktree", { what: "the started chat's label" });
  await settle();
  await shot("nested-repos-first-turn");
});
