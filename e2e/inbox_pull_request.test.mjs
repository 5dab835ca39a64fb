// A pull request in the Inbox through a stand-in `gh` that answers as
// Debian's gh 2.23 does (no baseRefOid): its Code tab with a renamed file and
// gh's own patch for "Full file", its Checks tab with a failed job's
// annotation over the checked commit's source, and "Fix with AI" starting a
// repair chat whose message carries the CI evidence.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { blankChatWorkspace, E2E_WORK, openWithWorkspace, shot, sql, waitFor } from "./webdriver.mjs";
import { RENAMED_LOGIN_PATCH as patch } from "./github_api.mjs";

const work = E2E_WORK;
const home = process.env.ORVEX_E2E_HOME;
const root = path.join(work, "inbox-pr-e2e");
const repo = path.join(root, "widgets");
const ghBin = path.join(home, "e2e-gh-bin");
const profile = path.join(home, ".profile");
const answers = path.join(root, "gh-answers");

let session;
const page = (script, args = []) => session.execute(script, args);
const click = (selector, text) => page(`[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.includes(arguments[1])).click()`, [selector, text]);

const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8" }).trim();

function writeAnswers(head) {
  const checks = {
    headRefOid: head,
    statusCheckRollup: [
      { __typename: "CheckRun", name: "unit", workflowName: "CI", status: "COMPLETED", conclusion: "FAILURE", detailsUrl: "https://github.com/acme/widgets/actions/runs/55/job/2001", startedAt: "2026-12-21T09:00:00Z", completedAt: "2026-12-21T09:03:07Z" },
      { __typename: "CheckRun", name: "lint", workflowName: "CI", status: "COMPLETED", conclusion: "SUCCESS", detailsUrl: "https://github.com/acme/widgets/actions/runs/55/job/2002", startedAt: "2026-12-21T09:00:00Z", completedAt: "2026-12-21T09:00:40Z" },
      { __typename: "CheckRun", name: "build", workflowName: "CI", status: "COMPLETED", conclusion: "SUCCESS", detailsUrl: "https://github.com/acme/widgets/actions/runs/55/job/2003", startedAt: "2026-12-21T09:00:00Z", completedAt: "2026-12-21T09:01:10Z" },
    ],
  };
  const job = { id: 2001, steps: [{ name: "Set up job", status: "completed", conclusion: "success" }, { name: "Run tests", status: "completed", conclusion: "failure", started_at: "2026-12-21T09:00:10Z", completed_at: "2026-12-21T09:03:00Z" }], check_run_url: "https://api.github.com/repos/acme/widgets/check-runs/3001" };
  const annotations = [{ path: "src/login.ts", start_line: 2, message: "Expected the form to submit\nreceived: nothing", annotation_level: "failure" }];
  const files = { files: [{ path: "src/login.ts", additions: 1, deletions: 1 }, { path: "assets/huge.json", additions: 40000, deletions: 0 }], additions: 40001, deletions: 1 };
  fs.mkdirSync(answers, { recursive: true });
  for (const [name, value] of Object.entries({ checks, job, annotations, files, details: { body: "Adds the **login** form.", author: { login: "mona" }, baseRefName: "main", headRefName: "login-form", reviewDecision: "REVIEW_REQUIRED" }, thread: { data: { repository: { pullRequest: { comments: { totalCount: 0, nodes: [] }, reviews: { totalCount: 0, nodes: [] }, reviewThreads: { totalCount: 0, nodes: [] }, commits: { totalCount: 0, nodes: [] } } } } } }))
    fs.writeFileSync(path.join(answers, `${name}.json`), JSON.stringify(value));
  fs.writeFileSync(path.join(answers, "patch.diff"), patch);
  fs.writeFileSync(path.join(answers, "big.diff"), `${patch}diff --git a/assets/huge.json b/assets/huge.json\n--- a/assets/huge.json\n+++ b/assets/huge.json\n@@ -0,0 +1,40000 @@\n${"+0123456789012345678901234567890123456789012345678901234\n".repeat(40000)}`);
}

const PRS = JSON.stringify([{ number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "OPEN", createdAt: "2026-12-10T09:00:00Z", updatedAt: "2026-12-21T09:00:00Z", labels: [], assignees: [], isDraft: false }]);

// The stand-in gh: gh 2.23's answers, which know no baseRefOid field.
const GH = `#!/bin/sh
A="${answers}"
all="$*"
case "$all" in
  "auth status"*) exit 0 ;;
  "repo view"*) echo '{"nameWithOwner":"acme/widgets","parent":null}' ;;
  "issue list"*) echo '[]' ;;
  "pr list"*) echo '${PRS}' ;;
  *baseRefOid*) echo 'Unknown JSON field: "baseRefOid"' >&2; exit 1 ;;
  "pr view"*statusCheckRollup*) cat "$A/checks.json" ;;
  "pr view"*files*) cat "$A/files.json" ;;
  "pr view"*) cat "$A/details.json" ;;
  "pr diff"*) if [ -f "$A/diffed" ]; then cat "$A/big.diff"; else touch "$A/diffed"; cat "$A/patch.diff"; fi ;;
  *actions/jobs/2001*) cat "$A/job.json" ;;
  *check-runs/3001/annotations*) cat "$A/annotations.json" ;;
  "api graphql"*) cat "$A/thread.json" ;;
  *) echo "gh: unexpected $*" >&2; exit 1 ;;
esac
`;

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(path.join(repo, "src"), { recursive: true });
  execFileSync("git", ["-C", repo, "init", "-q"]);
  fs.writeFileSync(path.join(repo, "src", "login.ts"), "export function login() {\n  return submit();\n}\n");
  git("add", "-A");
  git("-c", "user.name=e2e", "-c", "user.email=e2e@example.com", "commit", "-qm", "login");
  writeAnswers(git("rev-parse", "HEAD"));
  fs.mkdirSync(ghBin, { recursive: true });
  fs.writeFileSync(path.join(ghBin, "gh"), GH, { mode: 0o755 });
  fs.writeFileSync(profile, `[ -d "$HOME/e2e-gh-bin" ] && PATH="$HOME/e2e-gh-bin:$PATH"\n`);
  session = await openWithWorkspace(blankChatWorkspace("s-pr", repo, { model: "", title: "Widgets" }), ["!!window.__orvexWorkspace && !!document.querySelector('[data-new-tab-menu-trigger]') && !document.getElementById('boot-splash')", "the workspace"], { scriptMs: 60000, forgetInFlight: true });
  await page(`localStorage.removeItem('orvex.inboxFilters'); localStorage.removeItem('orvex.inboxSource')`);
});

after(async () => {
  if (session) await session.close();
  fs.rmSync(profile, { force: true });
  fs.rmSync(ghBin, { recursive: true, force: true });
});

test("a pull request's code and checks, and a fix started from a failed check", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await click('[role=menu][aria-label="New tab"] [role=menuitem]', "Inbox");
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 1`), { what: "the pull request's row", timeoutMs: 30000 });
  await page(`document.querySelector('.inbox-row').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=tablist][aria-label="Pull request sections"]')`), { what: "the pull request's tabs", timeoutMs: 30000 });

  await click('[role=tab]', "Code");
  await waitFor(() => page(`return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Expand all files')`), { what: "the diff's files", timeoutMs: 30000 });
  await click("button", "Expand all files");
  await waitFor(() => page(`return document.querySelector('.inbox-code').textContent.includes('No textual diff')`), { what: "the card of the file without a patch" });
  const labels = await page(`return [...document.querySelectorAll('.diff-review-file-header button[aria-label]')].map((b) => b.getAttribute('aria-label'))`);
  assert.ok(labels.some((l) => l.includes("src/form.ts → src/login.ts")), `file labels: ${labels}`);
  await shot("inbox-pr-code", 300);
  // Full file with gh 2.23: gh's own patch again, no error; this time past the size limit
  await click('[role=radiogroup][aria-label="Diff context"] [role=radio]', "Full file");
  await waitFor(() => page(`return document.querySelector('.inbox-code').textContent.includes('Patch unavailable because this change is too large')`), { what: "the too-large file's card", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.inbox-code [role=alert]')?.textContent ?? null`), null);
  await shot("inbox-pr-code-too-large", 200);

  await click('[role=tab]', "Checks");
  await waitFor(() => page(`return document.body.textContent.includes('1 check needs a fix')`), { what: "the checks headline", timeoutMs: 30000 });
  await waitFor(() => page(`return !!document.querySelector('.check-source-hit') && document.querySelector('.check-source-hit').textContent.includes('return submit();')`), { what: "the annotated source line", timeoutMs: 30000 });
  assert.ok(await page(`return document.body.textContent.includes('Expected the form to submit')`));
  assert.ok(await page(`return !![...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '2 passed')`));
  await shot("inbox-pr-checks", 300);

  await page(`document.querySelector('button[aria-label="Fix unit with AI"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Fix checks with AI"]')`), { what: "the fix picker" });
  await shot("inbox-pr-fix-picker", 200);
  await click('[role=dialog][aria-label="Fix checks with AI"] button', "Start fix");
  await waitFor(() => page(`return !document.querySelector('[data-surface=inbox]') && [...document.querySelectorAll('[data-chat-message-role=user]')].some((m) => m.textContent.includes('Fix 1 failed CI check for acme/widgets PR #7.'))`), { what: "the repair chat's message", timeoutMs: 30000 });
  const stored = await page(`return Object.keys(localStorage).filter((k) => k.startsWith('orvex.ciRepairs.v1.')).map((k) => JSON.parse(localStorage.getItem(k)))`);
  assert.equal(stored.length, 1);
  assert.equal(stored[0].number, 7);
  assert.equal(stored[0].checks[0].name, "unit");
  await shot("inbox-pr-repair-chat", 500);
});
