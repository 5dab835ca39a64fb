// The Inbox in the real program through a stand-in `gh` first on the tool
// search path: opened from the new-tab menu, the project's issues and pull
// requests listed newest first, a search narrowing the rows, and an item's
// detail with its description and thread.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, openWithWorkspace, shot, sql, waitFor } from "./webdriver.mjs";

const work = E2E_WORK;
const home = process.env.ORVEX_E2E_HOME;
const root = path.join(work, "inbox-e2e");
const repo = path.join(root, "widgets");
const plain = path.join(root, "plain");
const ghBin = path.join(home, "e2e-gh-bin");
const profile = path.join(home, ".profile");

let session;
const page = (script, args = []) => session.execute(script, args);

const ISSUES = JSON.stringify([
  { number: 3, title: "Login button does nothing on Safari", url: "https://github.com/acme/widgets/issues/3", state: "OPEN", stateReason: "", createdAt: "2026-12-01T09:00:00Z", updatedAt: "2026-12-20T09:00:00Z", labels: [{ name: "bug", color: "d73a4a" }], assignees: [{ login: "mona" }] },
  { number: 1, title: "Document the widget sizes", url: "https://github.com/acme/widgets/issues/1", state: "CLOSED", stateReason: "COMPLETED", createdAt: "2026-11-01T09:00:00Z", updatedAt: "2026-11-02T09:00:00Z", labels: [], assignees: [] },
]);
const PRS = JSON.stringify([
  { number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "OPEN", createdAt: "2026-12-10T09:00:00Z", updatedAt: "2026-12-21T09:00:00Z", labels: [{ name: "feature", color: "#0e8a16" }], assignees: [], isDraft: false },
]);
const THREAD = JSON.stringify({ data: { repository: { issue: { comments: { totalCount: 1, nodes: [{ id: "c1", author: { login: "octo" }, body: "Seen on Safari 17 as well.", createdAt: "2026-12-19T09:00:00Z", url: "https://github.com/acme/widgets/issues/3#c1", isMinimized: false }] } } } } });
const VIEW = JSON.stringify({ body: "The **login** button does nothing when clicked.", author: { login: "mona" } });

// The stand-in gh: signed in, names acme/widgets for every folder, lists the two kinds.
const GH = `#!/bin/sh
case "$1 $2" in
  "auth status") exit 0 ;;
  "repo view")
    case "$(pwd)" in *plain*) echo 'none of the git remotes configured for this repository point to a known GitHub host' >&2; exit 1 ;; esac
    echo '{"nameWithOwner":"acme/widgets","parent":null}' ;;
  "issue list") echo '${ISSUES}' ;;
  "pr list") echo '${PRS}' ;;
  "issue view") echo '${VIEW}' ;;
  "api graphql") echo '${THREAD}' ;;
  *) echo "gh: unexpected $*" >&2; exit 1 ;;
esac
`;

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(repo, { recursive: true });
  execFileSync("git", ["-C", repo, "init", "-q"]);
  fs.mkdirSync(plain, { recursive: true });
  execFileSync("git", ["-C", plain, "init", "-q"]);
  fs.mkdirSync(ghBin, { recursive: true });
  fs.writeFileSync(path.join(ghBin, "gh"), GH, { mode: 0o755 });
  fs.writeFileSync(profile, `[ -d "$HOME/e2e-gh-bin" ] && PATH="$HOME/e2e-gh-bin:$PATH"\n`);
  session = await openWithWorkspace(blankChatWorkspace("s-in", repo, { model: "", title: "Inbox" }), ["!!window.__orvexWorkspace && !!document.querySelector('[data-new-tab-menu-trigger]') && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000, forgetInFlight: true });
});

after(async () => {
  if (session) await session.close();
  for (const file of [profile]) fs.rmSync(file, { force: true });
  fs.rmSync(ghBin, { recursive: true, force: true });
});

test("the inbox lists the project's items, filters them and shows an item's detail", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Inbox')).click()`);
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 3`), { what: "three inbox rows", timeoutMs: 30000 });
  const titles = await page(`return [...document.querySelectorAll('.inbox-row-title')].map((t) => t.textContent)`);
  assert.deepEqual(titles, ["Add the login form", "Login button does nothing on Safari", "Document the widget sizes"]);
  // Each row's status mark: the open pull request and issue in emerald, the issue closed as completed a violet check.
  const marks = await page(`return [...document.querySelectorAll('.inbox-row')].map((r) => { const m = r.querySelector('.inbox-status-mark'); return [m.dataset.status, [...m.classList].find((c) => c.startsWith('inbox-tone-')), getComputedStyle(m).color]; })`);
  assert.deepEqual(marks.map((m) => m.slice(0, 2)), [["Open", "inbox-tone-emerald"], ["Open", "inbox-tone-emerald"], ["Closed", "inbox-tone-violet"]]);
  assert.equal(marks[2][2], "rgb(163, 113, 247)");
  await shot("inbox-list", 300);

  await page(`const input = document.querySelector('input[placeholder="Filter inbox"]'); const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set; set.call(input, 'safari'); input.dispatchEvent(new Event('input', { bubbles: true }));`);
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 1`), { what: "the search narrowing the rows" });
  await page(`document.querySelector('.inbox-row').click()`);
  await waitFor(() => page(`return !!document.querySelector('.inbox-detail-body') && document.querySelector('.inbox-detail-body').textContent.includes('does nothing when clicked')`), { what: "the item's description", timeoutMs: 30000 });
  await waitFor(() => page(`return [...document.querySelectorAll('.inbox-comment-item')].some((c) => c.textContent.includes('Seen on Safari 17 as well.'))`), { what: "the item's thread" });
  await shot("inbox-detail", 300);
  const label = await page(`return document.querySelector('.inbox-row').getAttribute('aria-label')`);
  assert.match(label, /^Open issue #3: Login button does nothing on Safari/);
});

test("the sidebar's GitHub tab lists the folder's open items, filters them, opens one, and tells a folder without GitHub", async () => {
  const tab = `return !![...document.querySelectorAll('[role=tablist][aria-label=Workspace] [role=tab]')].find((t) => t.getAttribute('aria-label') === 'Inbox')`;
  await page(`document.querySelector('.inbox-back')?.click()`);
  assert.equal(await page(tab), false);
  await page(`localStorage.setItem('orvex.inbox.sidebarTab.v1', '1'); window.dispatchEvent(new Event('orvex:sidebar-inbox-tab-change'))`);
  await waitFor(() => page(tab), { what: "the sidebar's Inbox tab" });
  await page(`[...document.querySelectorAll('[role=tablist][aria-label=Workspace] [role=tab]')].find((t) => t.getAttribute('aria-label') === 'Inbox').click()`);
  await waitFor(() => page(`return document.querySelector('[data-github-tab]')?.dataset.githubTab === 'ready'`), { what: "the GitHub tab ready", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.github-tab-repo').textContent`), "acme/widgets");
  // Newest first: the pull request, then the issue.
  const rows = () => page(`return [...document.querySelectorAll('.github-tab-row')].map((r) => r.querySelector('.github-tab-number').textContent + ' ' + r.querySelector('.github-tab-title').textContent)`);
  const all = await rows();
  assert.deepEqual(all.slice(0, 2), ["#7 Add the login form", "#3 Login button does nothing on Safari"]);
  await shot("inbox-sidebar-github", 300);
  await page(`[...document.querySelectorAll('.github-tab-filter-button')].find((b) => b.textContent === 'Pull requests').click()`);
  await waitFor(async () => JSON.stringify(await rows()) === JSON.stringify(["#7 Add the login form"]), { what: "only the pull request" });
  await page(`[...document.querySelectorAll('.github-tab-filter-button')].find((b) => b.textContent === 'Issues').click()`);
  await waitFor(async () => (await rows()).every((r) => !r.startsWith("#7")), { what: "only issues" });
  // A row opens its item in the linked panel.
  await page(`document.querySelector('.github-tab-row[data-github-item="issue:3"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('.linked-work-item-panel')?.getAttribute('aria-label')?.endsWith('#3')`), { what: "the linked panel of issue 3", timeoutMs: 30000 });
  await shot("inbox-sidebar-linked", 300);
  await page(`document.querySelector('.linked-work-item-close').click()`);
  // Five tabs do not fit the narrow sidebar with their names: they show icons, named by their tooltips, none cut off.
  const strip = await page(`return [...document.querySelectorAll('[role=tablist][aria-label=Workspace] [role=tab]')].map((t) => ({ title: t.title, icon: !!t.querySelector('svg'), cut: t.scrollWidth > t.clientWidth + 1 }))`);
  assert.deepEqual(strip.map((t) => t.title), ["Sessions", "Inbox", "Explorer", "Changes", "History"]);
  assert.ok(strip.every((t) => t.icon && !t.cut), JSON.stringify(strip));

  // A folder whose remote gh does not know.
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [plain]);
  await waitFor(() => page(`return document.querySelector('[data-github-tab]')?.dataset.githubTab === 'no-repo'`), { what: "the no-repository state", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.github-tab-body').textContent`), "This folder isn't a GitHub repository.");
  assert.equal(await page(`return document.querySelector('.github-tab-repo').textContent`), "GitHub");
  await shot("inbox-sidebar-no-repo", 300);
  await page("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [repo]);
  await page(`localStorage.removeItem('orvex.inbox.sidebarTab.v1')`);
});
