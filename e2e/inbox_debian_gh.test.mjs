// The Inbox through Debian's own gh 2.23 (/usr/bin/gh), pointed at a loopback
// GitHub API: gh 2.23 knows neither an issue's stateReason nor a pull
// request's baseRefOid, so issues load without a state reason and the Code
// tab shows gh's own patch in both diff modes, with no error.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeWidgetsRepo, RENAMED_LOGIN_PATCH as PATCH, serveGithubApi, writeGhConfig } from "./github_api.mjs";
import { blankChatWorkspace, E2E_WORK, openWithWorkspace, shot, sql, waitFor } from "./webdriver.mjs";

const root = path.join(E2E_WORK, "inbox-debian-gh-e2e");
const repo = path.join(root, "widgets");
const configHome = path.join(E2E_WORK, "config");
const socketDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-gh-"));
const socket = path.join(socketDir, "api.sock");

let session;
let api;
let ghConfig;
const page = (script, args = []) => session.execute(script, args);
const click = (selector, text) => page(`[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.includes(arguments[1])).click()`, [selector, text]);


const mona = { __typename: "User", id: "U_mona", login: "mona" };

before(async () => {
  const head = makeWidgetsRepo(repo);
  api = await serveGithubApi(socket, {
    repo: "acme/widgets",
    pulls: [{
      number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "OPEN",
      createdAt: "2026-12-10T09:00:00Z", updatedAt: "2026-12-21T09:00:00Z", isDraft: false,
      headRefOid: head, body: "Adds the **login** form.", author: mona,
      baseRefName: "main", headRefName: "login-form", reviewDecision: "REVIEW_REQUIRED",
      files: [{ path: "src/login.ts", additions: 1, deletions: 1 }], patch: PATCH,
    }],
    issues: [{
      number: 3, title: "Login fails on Safari", url: "https://github.com/acme/widgets/issues/3", state: "OPEN",
      createdAt: "2026-12-09T09:00:00Z", updatedAt: "2026-12-20T09:00:00Z", body: "Nothing happens.", author: mona,
    }],
    thread: { data: { repository: { pullRequest: { comments: { totalCount: 0, nodes: [] }, reviews: { totalCount: 0, nodes: [] }, reviewThreads: { totalCount: 0, nodes: [] }, commits: { totalCount: 0, nodes: [] } } } } },
  });
  ghConfig = writeGhConfig(configHome, socket);
  session = await openWithWorkspace(blankChatWorkspace("s-gh", repo, { model: "", title: "Widgets" }), ["!!window.__orvexWorkspace && !!document.querySelector('[data-new-tab-menu-trigger]') && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000, forgetInFlight: true });
  await page(`localStorage.removeItem('orvex.inboxFilters'); localStorage.removeItem('orvex.inboxSource')`);
});

after(async () => {
  if (session) await session.close();
  if (api) await api.close();
  if (ghConfig) fs.rmSync(ghConfig, { recursive: true, force: true });
  fs.rmSync(socketDir, { recursive: true, force: true });
});

test("the Inbox with gh 2.23: issues without a state reason, gh's own patch in the Code tab", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await click('[role=menu][aria-label="New tab"] [role=menuitem]', "Inbox");
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 2`), { what: "the issue's and the pull request's rows", timeoutMs: 30000 });
  const rows = await page(`return [...document.querySelectorAll('.inbox-row')].map((r) => r.textContent)`);
  assert.ok(rows[0].includes("Add the login form") && rows[1].includes("Login fails on Safari"), `rows: ${rows}`);
  assert.equal(await page(`return document.querySelector('[data-surface=inbox] [role=alert]')?.textContent ?? null`), null);
  // gh 2.23 refuses stateReason before asking anything: rows here mean the list was asked again without it
  assert.ok(api.requests.some((r) => r.operation === "IssueList"), "gh asked for the issues");
  await shot("inbox-debian-gh-list", 300);

  await page(`[...document.querySelectorAll('.inbox-row')].find((r) => r.textContent.includes('Add the login form')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=tablist][aria-label="Pull request sections"]')`), { what: "the pull request's tabs", timeoutMs: 30000 });
  await click("[role=tab]", "Code");
  await waitFor(() => page(`return [...document.querySelectorAll('.diff-review-file-header button[aria-label]')].some((b) => b.getAttribute('aria-label').includes('src/form.ts → src/login.ts'))`), { what: "the renamed file's card", timeoutMs: 30000 });
  const diffs = () => api.requests.filter((r) => r.method === "GET" && r.url === "/repos/acme/widgets/pulls/7" && r.accept.includes("diff")).length;
  assert.equal(diffs(), 1, "gh pr diff asked GitHub for the patch");
  await shot("inbox-debian-gh-code", 300);

  // Full file: gh 2.23 refuses baseRefOid, so gh's own patch is shown again
  await click('[role=radiogroup][aria-label="Diff context"] [role=radio]', "Full file");
  await waitFor(() => diffs() === 2, { what: "gh's patch asked for again", timeoutMs: 30000 });
  await waitFor(() => page(`return [...document.querySelectorAll('.diff-review-file-header button[aria-label]')].some((b) => b.getAttribute('aria-label').includes('src/form.ts → src/login.ts')) && document.querySelector('.inbox-code').textContent.includes('submit();')`), { what: "gh's patch in full-file mode", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.inbox-code [role=alert]')?.textContent ?? null`), null);
  await shot("inbox-debian-gh-full-file", 300);
});
