// Source control in the real program over a real repository: the changes
// panel lists what changed, a click opens its diff, one hunk is staged (the
// index then matches what `git add -p` stages for that hunk) and a commit is
// made from the panel; a code file's diff is coloured and a commit of the
// history graph opens its changes. With a remote: a branch made in the new
// branch dialog is published, pulled through the branch actions menu, and a
// switch blocked by changes commits them first ("Commit & switch"); the
// sidebar's History tab lists and searches the commits.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, openProgram, PAGE_LOADED, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const work = E2E_WORK;
const repo = path.join(work, "git-changes-project");
const twin = path.join(work, "git-changes-twin");
const remote = path.join(work, "git-changes-remote.git");
const peer = path.join(work, "git-changes-peer");
let session;

const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, ...args], { encoding: "utf8" });
const lines = (change = {}) => Array.from({ length: 40 }, (_, i) => change[i + 1] ?? `line ${i + 1}`).join("\n") + "\n";

function makeRepo(folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  git(folder, "init", "-q", "-b", "main");
  git(folder, "config", "user.name", "Tester");
  git(folder, "config", "user.email", "tester@example.com");
  fs.writeFileSync(path.join(folder, "notes.txt"), lines());
  git(folder, "add", "notes.txt");
  git(folder, "commit", "-q", "-m", "first");
  fs.writeFileSync(path.join(folder, "notes.txt"), lines({ 5: "fifth, changed", 30: "thirtieth, changed" }));
  fs.writeFileSync(path.join(folder, "new.txt"), "brand new\n");
}

before(async () => {
  makeRepo(repo);
  makeRepo(twin);
  session = await openProgram(PAGE_LOADED);
  await session.close();
  const snapshot = {
    tabs: [{ kind: "session", id: "tab-git", layout: { type: "leaf", id: "s-git" }, focusedId: "s-git", editorPanes: [] }],
    sessions: [{ id: "s-git", cwd: repo, harness: "claude", model: "", modelSettings: {}, runtimeMode: "supervised", title: "Git" }],
    activeTabId: "tab-git",
    projectCwd: repo,
  };
  await storeWorkspace(snapshot);
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(["!!document.querySelector('[data-changed-file]')", "the changes panel"]);
});

after(async () => {
  if (session) await session.close();
});

const rows = (group) => session.execute(`return [...document.querySelectorAll('[data-change-group="${group}"] [data-changed-file]')].map((e) => e.dataset.changedFile)`);

test("the panel lists the changes; a hunk staged from the diff is what git add -p stages", async () => {
  assert.deepEqual(await rows("unstaged"), ["new.txt", "notes.txt"]);
  await shot("git-changes-panel");
  await session.click('[data-changed-file="notes.txt"]');
  // The file's own diff: its two hunks.
  await waitFor(async () => /^\d\/2$/.test(await session.execute(`return document.querySelector('[data-hunk-position]')?.textContent ?? ""`)), { what: "the file diff with two hunks" });
  await shot("git-changes-diff");
  // Narrowed, the diff keeps its toolbar texts on one line, and scrolling the toolbar sideways reaches its last control.
  const narrow = await session.execute(`
    const review = document.querySelector('[data-diff-review]');
    const bar = review.querySelector('[role=toolbar][aria-label="Diff tools"]');
    review.style.width = "200px";
    const line = bar.querySelector('[data-hunk-position]').getBoundingClientRect().height;
    const wrapped = [...bar.querySelectorAll(':scope > span')].filter((e) => e.getBoundingClientRect().height > line + 1).map((e) => e.textContent);
    bar.scrollLeft = bar.scrollWidth;
    const last = bar.lastElementChild.getBoundingClientRect();
    const box = bar.getBoundingClientRect();
    const reached = last.left >= box.left && last.right <= box.right + 1;
    review.style.width = "";
    bar.scrollLeft = 0;
    return { wrapped, reached };`);
  assert.deepEqual(narrow, { wrapped: [], reached: true });
  // By keyboard: the arrows move the one line in the tab order (first the top line of the view),
  // and Tab goes on to that line's comment and stage buttons.
  await session.execute(`document.querySelector('.diff-review-line[tabindex="0"]').focus()`);
  const focused = () => session.execute(`const e = document.activeElement; return [e.closest(".diff-review-line")?.textContent.replace(/\\u00a0/g, " ") ?? "", e.getAttribute("aria-label") ?? ""]`);
  await session.typeKeys("\uE015\uE015\uE015"); // ArrowDown: lines 3 and 4, then the deleted line 5
  assert.deepEqual(await focused(), ["5line 5", ""]);
  await session.typeKeys("\uE004"); // Tab
  assert.deepEqual(await focused(), ["5line 5", "Comment on line 5"]);
  // A comment opened from the keyboard and closed with Escape gives the focus back to its line.
  await session.typeKeys("\uE007"); // Enter
  await waitFor(() => session.execute(`return document.activeElement?.matches(".diff-comment-popover textarea")`), { what: "the comment box focused" });
  await session.typeKeys("\uE00C"); // Escape
  await waitFor(() => session.execute(`return !document.querySelector(".diff-comment-popover")`), { what: "the comment box closed" });
  assert.deepEqual(await focused(), ["5line 5", ""]);
  await session.typeKeys("\uE004\uE004");
  assert.deepEqual(await focused(), ["5line 5", "Stage hunk"]);
  await shot("git-changes-diff-keyboard");
  await session.execute(`document.activeElement.blur()`);
  // The stage button of the second hunk, shown over the line under the pointer (moved and pressed through the page).
  await session.execute(`
    const row = [...document.querySelectorAll('.diff-review-line.is-add')].find((r) => r.textContent.includes("thirtieth"));
    const box = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: box.left + 4, clientY: box.top + box.height / 2 }));`);
  await waitFor(() => session.execute(`const row = document.querySelector('.diff-review-line.is-hovered'); return !!row && row.textContent.includes("thirtieth") && !!row.querySelector('.diff-review-line-actions [aria-label="Stage hunk"]');`), { what: "the hovered line's stage button" });
  await session.execute(`document.querySelector('.diff-review-line.is-hovered .diff-review-line-actions [aria-label="Stage hunk"]').click();`);
  await waitFor(() => git(repo, "diff", "--cached", "--name-only").trim() === "notes.txt", { what: "the hunk staged" });
  execFileSync("git", ["-C", twin, "add", "-p", "notes.txt"], { input: "n\ny\n", encoding: "utf8" });
  assert.equal(git(repo, "diff", "--cached"), git(twin, "diff", "--cached"));
  await waitFor(async () => (await rows("staged")).includes("notes.txt"), { what: "the panel showing the staged side" });
  await shot("git-changes-staged");
});

test("the Changes tab reused by Open All Changes of the other group shows that group, in either order", async () => {
  // The reviews on screen (the file diff opened before stays in its hidden tab).
  const shown = () => session.execute(`return [...document.querySelectorAll('[data-diff-review] [data-diff-file]')].filter((e) => e.getClientRects().length > 0).map((e) => e.dataset.diffFile)`);
  const openAll = (group) => session.click(`[data-change-group="${group}"] button[title="Open All Changes"]`);
  for (const [group, expected] of [["staged", ["staged:notes.txt"]], ["unstaged", ["unstaged:new.txt", "unstaged:notes.txt"]], ["staged", ["staged:notes.txt"]]]) {
    await openAll(group);
    await waitFor(async () => JSON.stringify(await shown()) === JSON.stringify(expected), { what: `the ${group} changes shown` }).catch(async (e) => {
      await shot(`git-changes-all-${group}`);
      throw new Error(`${e.message}: ${JSON.stringify(await shown())}`);
    });
  }
  await openAll("unstaged");
  await waitFor(async () => (await shown()).includes("unstaged:notes.txt"), { what: "the unstaged changes again" });
  await shot("git-changes-all-unstaged");
});

test("a commit from the panel commits the staged hunk only", async () => {
  await session.click(".changes-commit-message");
  await session.typeKeys("Stage one hunk");
  await session.click(".changes-commit-button");
  await waitFor(() => git(repo, "log", "-1", "--format=%s").trim() === "Stage one hunk", { what: "the commit" });
  assert.equal(git(repo, "diff", "--cached"), "");
  assert.match(git(repo, "diff"), /fifth, changed/);
  await waitFor(async () => (await rows("staged")).length === 0, { what: "the staged group emptied" });
  await shot("git-changes-committed");
});

test("a switch blocked by local changes offers Stash & switch, which stashes and switches", async () => {
  git(repo, "branch", "older", "HEAD~1");
  await session.click(".branch-button");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-branch-row="older"]')`), { what: "the branch picker" });
  await shot("git-branch-picker");
  await session.click('[data-branch-row="older"]');
  await waitFor(() => session.execute(`return document.querySelector('.git-dialog h2')?.textContent === "Uncommitted changes"`), { what: "the uncommitted changes dialog" });
  await shot("git-branch-blocked");
  await session.execute(`[...document.querySelectorAll('.git-dialog button')].find((b) => b.textContent === "Stash & switch").click()`);
  await waitFor(() => git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim() === "older", { what: "the switch" });
  assert.match(git(repo, "stash", "list"), /WIP before switching to older/);
  await waitFor(() => session.execute(`return !document.querySelector('.git-dialog') && document.querySelector('.branch-button')?.textContent === "older"`), { what: "the panel on the new branch" });
});

test("a code file's diff is coloured; a commit of the history graph opens its changes", async () => {
  fs.writeFileSync(path.join(repo, "code.ts"), 'export function greet(name: string): string {\n  return `Hello, ${name}`; // a greeting\n}\n');
  await waitFor(() => session.execute(`return !!document.querySelector('[data-changed-file="code.ts"]')`), { what: "the new file listed" });
  await session.click('[data-changed-file="code.ts"]');
  await waitFor(() => session.execute(`return document.querySelectorAll('.editor-pane-entry:not([hidden]) .diff-review-line .markdown-code-token').length > 3`), { what: "coloured diff lines" });
  await shot("git-diff-coloured");
  // The group as a folder tree.
  fs.mkdirSync(path.join(repo, "src", "lib"), { recursive: true });
  fs.writeFileSync(path.join(repo, "src", "lib", "util.ts"), "export const answer = 42;\n");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-changed-file="src/lib/util.ts"]')`), { what: "the nested file listed" });
  await session.click('[data-change-group="unstaged"] [aria-label="View as Tree"]');
  await waitFor(() => session.execute(`return !!document.querySelector('[data-changed-folder="src/lib"]')`), { what: "the tree view" });
  await shot("git-changes-tree");
  await session.click('[data-change-group="unstaged"] [aria-label="View as List"]');
  await waitFor(() => session.execute(`return !!document.querySelector('[data-history-sha]')`), { what: "the history graph" });
  assert.equal(await session.execute(`return document.querySelector('[data-history-sha]').textContent.includes("first")`), true);
  // A narrowed graph gives up the dimmed author's room before it cuts a subject.
  const squeezed = await session.execute(`
    const graph = document.querySelector('.history-graph.is-compact');
    graph.style.width = "130px";
    const rows = [...graph.querySelectorAll('[data-history-sha]')].map((row) => {
      const subject = row.querySelector('.history-subject');
      return { cut: subject.scrollWidth - subject.clientWidth, author: row.querySelector('.history-author').getBoundingClientRect().width };
    });
    graph.style.width = "";
    return rows.filter((r) => r.cut > 8 && r.author >= 8);`);
  assert.deepEqual(squeezed, []);
  await session.click("[data-history-sha]");
  const shown = (selector) => `document.querySelector('.editor-pane-entry:not([hidden]) ${selector}')`;
  await waitFor(() => session.execute(`return ${shown(".diff-review-file-name")}?.textContent === "notes.txt" && ${shown("[data-hunk-position]")}?.textContent === "1/1"`), { what: "the commit's diff" });
  await shot("git-commit-diff");
});

const pressButton = (selector, text) => session.execute(`[...document.querySelectorAll(${JSON.stringify(selector)})].find((b) => b.textContent.trim() === ${JSON.stringify(text)}).click()`);
const panelText = (selector) => session.execute(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

test("a branch from the new branch dialog is published, then pulled from the branch actions menu", async () => {
  fs.rmSync(remote, { recursive: true, force: true });
  execFileSync("git", ["init", "-q", "--bare", remote]);
  git(repo, "remote", "add", "origin", remote);
  await session.click(".branch-button");
  await waitFor(() => session.execute(`return document.querySelector('[data-branch-row="create"]')?.textContent === "New branch"`), { what: "the create row" });
  await session.click('[data-branch-row="create"]');
  await waitFor(() => session.execute(`return document.querySelector('.git-dialog h2')?.textContent === "New branch"`), { what: "the new branch dialog" });
  await session.typeKeys("feature/publish");
  await shot("git-new-branch");
  await pressButton(".git-dialog button", "Create branch");
  await waitFor(() => git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim() === "feature/publish", { what: "the new branch" });
  await waitFor(async () => (await panelText(".changes-remote-actions")) !== null && (await panelText(".changes-remote-actions")).includes("Publish Branch"), { what: "Publish Branch" });
  await shot("git-publish");
  await pressButton(".changes-remote-actions button", "Publish Branch");
  await waitFor(() => execFileSync("git", ["-C", remote, "branch", "--list", "feature/publish"], { encoding: "utf8" }).includes("feature/publish"), { what: "the branch on the remote" });
  await waitFor(async () => !((await panelText(".changes-remote-actions")) ?? "").includes("Publish"), { what: "the branch published" });
  // Someone else pushes a commit; Pull brings it.
  fs.rmSync(peer, { recursive: true, force: true });
  execFileSync("git", ["clone", "-q", "-b", "feature/publish", remote, peer]);
  git(peer, "-c", "user.name=Peer", "-c", "user.email=peer@example.com", "commit", "-q", "--allow-empty", "-m", "from the peer");
  git(peer, "push", "-q", "origin", "feature/publish");
  await session.click('[aria-label="Branch actions"]');
  await waitFor(() => session.execute(`return !!document.querySelector('[role="menuitem"][aria-label="Pull"]:not([aria-disabled])')`), { what: "the Pull item" });
  await new Promise((r) => setTimeout(r, 400));
  await shot("git-branch-actions");
  await session.click('[role="menuitem"][aria-label="Pull"]');
  await waitFor(() => git(repo, "log", "-1", "--format=%s").trim() === "from the peer", { what: "the pulled commit" });
  await waitFor(async () => (await panelText(".changes-panel-note")) === "Pull complete", { what: "the note" });
});

test("Commit & switch commits every change on the current branch, then switches", async () => {
  git(repo, "branch", "other");
  git(repo, "checkout", "-q", "other");
  fs.writeFileSync(path.join(repo, "notes.txt"), lines({ 1: "changed on other" }));
  git(repo, "commit", "-q", "-am", "other change");
  git(repo, "checkout", "-q", "feature/publish");
  fs.writeFileSync(path.join(repo, "notes.txt"), lines({ 2: "local edit" }));
  await waitFor(() => session.execute(`return document.querySelector('.branch-button')?.textContent === "feature/publish"`), { what: "the panel back on the branch" });
  await session.click(".branch-button");
  await waitFor(() => session.execute(`return !!document.querySelector('[data-branch-row="other"]')`), { what: "the branch picker" });
  await session.click('[data-branch-row="other"]');
  await waitFor(() => session.execute(`return document.querySelector('.git-dialog h2')?.textContent === "Uncommitted changes"`), { what: "the uncommitted changes dialog" });
  assert.equal(await session.execute(`return [...document.querySelectorAll('.git-dialog button')].find((b) => b.textContent === "Commit & switch").disabled`), true);
  await session.click('.git-dialog [aria-label="Commit message"]');
  await session.typeKeys("Save my work");
  await shot("git-commit-and-switch");
  await pressButton(".git-dialog button", "Commit & switch");
  await waitFor(() => git(repo, "rev-parse", "--abbrev-ref", "HEAD").trim() === "other", { what: "the switch" });
  assert.equal(git(repo, "log", "-1", "--format=%s", "feature/publish").trim(), "Save my work");
  assert.match(git(repo, "show", "--name-only", "--format=", "feature/publish"), /notes\.txt/);
  assert.equal(git(repo, "status", "--porcelain"), "");
  await waitFor(() => session.execute(`return !document.querySelector('.git-dialog')`), { what: "the dialog closed" });
});

test("the sidebar's History tab shows the detailed history; a search keeps one author and hides the lanes", async () => {
  await session.click('[data-sidebar-tab="graph"]');
  await waitFor(() => session.execute(`return document.querySelectorAll('.sidebar-history [data-history-sha]').length >= 3`), { what: "the detailed history" });
  assert.equal(await session.execute(`return document.querySelector('.sidebar-history [role="toolbar"]')?.getAttribute("aria-label")`), "History");
  await shot("git-history-tab");
  await session.click('.sidebar-history [aria-label="Search history"]');
  await waitFor(() => session.execute(`return !!document.querySelector('.sidebar-history [aria-label="Search commits"]')`), { what: "the search field" });
  await session.typeKeys("peer");
  await waitFor(() => session.execute(`return document.querySelectorAll('.sidebar-history [data-history-sha]').length === 1`), { what: "one commit left" });
  assert.match(await session.execute(`return document.querySelector('.sidebar-history [data-history-sha]').textContent`), /from the peer/);
  await shot("git-history-search");
  await session.click('[data-sidebar-tab="sessions"]');
});
