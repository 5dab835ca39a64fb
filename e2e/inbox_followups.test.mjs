// The Inbox's follow-ups in the running program, through a stand-in `gh` and
// a project served by a real git daemon: a chat linked to pull request 7
// gets the "GitHub activity" card once the pull request has a new review
// comment, hands it to the composer and opens the linked panel with its short
// description; the Inbox's "Ask" opens a discussion chat beside the item; and
// the changes panel's pull request, whose text the helper could not write,
// is finished in the "Pull request details" dialog.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { serveWidgets } from "./served_repo.mjs";
import { blankChatWorkspace, E2E_WORK, openWithWorkspace, shot, sql, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const work = E2E_WORK;
const home = process.env.ORVEX_E2E_HOME;
const root = path.join(work, "inbox-followups-e2e");
const repo = path.join(root, "widgets");
const answers = path.join(root, "gh-answers");
const ghBin = path.join(home, "e2e-gh-bin");
const profile = path.join(home, ".profile");
const SESSION = "s-linked";
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = path.join(process.env.ORVEX_AGENT_CLI_PREFIX ?? "/nonexistent", "node_modules", ".bin", "claude");
const skipDialog = !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;

let session;
let daemon;
let fakeClaude;
const page = (script, args = []) => session.execute(script, args);
const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, ...args], { encoding: "utf8" });
const click = (selector, text) => page(`[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]).click()`, [selector, text]);


const FIRST = "2026-12-21T09:00:00Z";
const LATER = "2026-12-22T10:00:00Z";
const pr = (updatedAt) => [{ number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "OPEN", createdAt: "2026-12-10T09:00:00Z", updatedAt, labels: [], assignees: [], isDraft: false }];
const ISSUES = [{ number: 3, title: "Login button does nothing on Safari", url: "https://github.com/acme/widgets/issues/3", state: "OPEN", stateReason: "", createdAt: "2026-12-01T09:00:00Z", updatedAt: "2026-12-20T09:00:00Z", labels: [], assignees: [] }];
const REVIEW_COMMENT = "Please keep the submit handler out of the render path; it re-binds on every keystroke, the form flickers on slow machines and the tests miss it entirely.";
const thread = (comments) => ({
  data: {
    repository: {
      pullRequest: {
        reviewDecision: "CHANGES_REQUESTED",
        baseRefName: "main",
        headRefName: "feature/login",
        comments: { totalCount: 0, nodes: [] },
        reviews: { totalCount: 0, nodes: [] },
        reviewThreads: { totalCount: comments.length, nodes: comments.map((c, i) => ({ id: `PRRT_${i}`, isResolved: false, path: "src/login.ts", comments: { totalCount: 1, nodes: [c] } })) },
        commits: { totalCount: 0, nodes: [] },
      },
      issue: { comments: { totalCount: 0, nodes: [] } },
    },
  },
});
const DETAILS = { body: "Adds the login form.\n\n## Steps\n- Open the start page\n- Click **Log in**\n- Type the password\n- Press Enter\n\n![form](https://example.com/form.png)", author: { login: "mona" }, baseRefName: "main", headRefName: "feature/login", reviewDecision: "CHANGES_REQUESTED" };

function writeAnswers(updatedAt, comments) {
  fs.mkdirSync(answers, { recursive: true });
  fs.writeFileSync(path.join(answers, "prs.json"), JSON.stringify(pr(updatedAt)));
  fs.writeFileSync(path.join(answers, "thread.json"), JSON.stringify(thread(comments)));
  fs.writeFileSync(path.join(answers, "details.json"), JSON.stringify(DETAILS));
  fs.writeFileSync(path.join(answers, "issues.json"), JSON.stringify(ISSUES));
}

// The stand-in gh: signed in; acme/widgets for every folder; the inbox's lists
// from the answers folder; no pull request yet for the branch; creation logged.
const GH = `#!/bin/sh
A="${answers}"
case "$*" in
  "auth status"*) exit 0 ;;
  "repo view"*) echo '{"nameWithOwner":"acme/widgets","parent":null}' ;;
  "pr list --head"*) echo '[]' ;;
  "pr list"*) cat "$A/prs.json" ;;
  "issue list"*) cat "$A/issues.json" ;;
  "pr view"*body*) cat "$A/details.json" ;;
  "pr view"*) cat "$A/prs.json" | sed 's/^\\[//; s/\\]$//' ;;
  "issue view"*) echo '{"body":"The button does nothing.","author":{"login":"mona"}}' ;;
  "api graphql"*) cat "$A/thread.json" ;;
  "pr create"*) printf '%s' "$4" > "$A/title"; cat "$6" > "$A/body"; echo 'https://github.com/acme/widgets/pull/8' ;;
  *) echo "gh: unexpected $*" >&2; exit 1 ;;
esac
`;

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  writeAnswers(FIRST, []);
  fs.mkdirSync(ghBin, { recursive: true });
  fs.writeFileSync(path.join(ghBin, "gh"), GH, { mode: 0o755 });
  fs.writeFileSync(profile, `[ -d "$HOME/e2e-gh-bin" ] && PATH="$HOME/e2e-gh-bin:$PATH"\n`);

  // acme/widgets served by a git daemon; the project is its clone on a feature branch.
  ({ daemon } = await serveWidgets(root, repo));

  if (!skipDialog) {
    // The helper's pull request text is not JSON: the draft goes to the dialog.
    const lastText = (messages) => contentTexts(messages?.at(-1)?.content).join("\n");
    const reply = (q) => ({ id: "msg_pr", deltas: [lastText(q.messages).includes("Return a JSON object with keys: title, body.") ? "Sorry, no JSON today." : "ok"] });
    fakeClaude = await startFakeAnthropic(reply, { port: modelPort, toolless: reply });
  }
  session = await openWithWorkspace(blankChatWorkspace(SESSION, repo, { model: "", title: "Login form" }), [`!!window.__orvexWorkspace && !!document.querySelector('[data-composer="${SESSION}"]') && !document.getElementById('boot-splash')`, "the workspace"], { scriptMs: 60000, forgetInFlight: true });
});

after(async () => {
  if (session) await session.close();
  if (fakeClaude) await fakeClaude.close();
  if (daemon) daemon.kill();
  fs.rmSync(profile, { force: true });
  fs.rmSync(ghBin, { recursive: true, force: true });
});

test("new activity on the linked pull request shows its card, goes to the composer and opens the linked panel", async () => {
  // The chat is linked to the pull request; the next poll learns the item's time for it, nothing is new yet.
  await page(`const store = window.__orvexWorkspace.root.store; store.set({ sessions: store.get().sessions.map((s) => (s.id === arguments[0] ? { ...s, linkedWorkItem: { kind: "pr", repo: "acme/widgets", number: 7, url: "https://github.com/acme/widgets/pull/7" } } : s)) })`, [SESSION]);
  await page(`window.dispatchEvent(new Event('orvex:jira-change'))`);
  await waitFor(() => page(`return JSON.parse(localStorage.getItem('orvex.linkedSessionSeen') ?? '{}')[arguments[0]] === Date.parse(arguments[1])`, [SESSION, FIRST]), { what: "the chat's first seen time", timeoutMs: 30000 }).catch(async (e) => {
    console.log(await page(`return [localStorage.getItem('orvex.linkedSessionSeen'), JSON.stringify(window.__orvexWorkspace.root.store.get().sessions.map((s) => [s.id, s.linkedWorkItem]))]`));
    throw e;
  });
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page(`return !!document.querySelector('.linked-activity-card')`), false);

  writeAnswers(LATER, [{ id: "c1", author: { login: "octo" }, body: REVIEW_COMMENT, createdAt: LATER, url: "https://github.com/acme/widgets/pull/7#discussion_r1", path: "src/login.ts", line: 12, originalLine: 12, isMinimized: false }]);
  await page(`window.dispatchEvent(new Event('orvex:jira-change'))`);
  await waitFor(() => page(`return (document.querySelector('.linked-activity-card')?.textContent ?? '').includes('1 new comment')`), { what: "the GitHub activity card", timeoutMs: 30000 });
  const card = await page(`return document.querySelector('.linked-activity-card').innerText`);
  assert.match(card, /GitHub activity/);
  assert.match(card, /Pull request #7 · acme\/widgets Add the login form/);
  assert.match(card, /Review comment @octo/);
  // The comment is cut to 139 characters and an ellipsis.
  assert.ok(card.includes(`${REVIEW_COMMENT.slice(0, 139)}…`), card);
  await shot("inbox-linked-activity-card", 300);

  await click(".linked-activity-card button", "Address with agent");
  const composer = `[data-composer="${SESSION}"] [data-composer-input]`;
  await waitFor(() => page(`return (document.querySelector(arguments[0])?.value ?? document.querySelector(arguments[0])?.textContent ?? '').includes('Address the new feedback and continue the work where needed.')`, [composer]), { what: "the prompt in the composer" });
  const text = await page(`const f = document.querySelector(arguments[0]); return f.value ?? f.textContent`, [composer]);
  assert.match(text, /The linked GitHub pull request has new activity:/);
  assert.match(text, /- review comment by @octo: Please keep the submit handler/);
  assert.equal(await page(`return JSON.parse(localStorage.getItem('orvex.linkedSessionSeen'))[arguments[0]]`, [SESSION]), Date.parse(LATER));
  await shot("inbox-linked-activity-composer", 200);

  await click(".linked-activity-card button", "Open PR");
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Linked pull request #7"] .inbox-detail')`), { what: "the linked panel", timeoutMs: 30000 });
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Linked pull request #7"] .inbox-short-description')`), { what: "the short description", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.inbox-short-description').textContent`), "Adds the login form.\nSteps\nOpen the start page\nClick Log in");
  assert.equal(await page(`return document.querySelector('.inbox-short-more').textContent`), "Show full description · 1 image");
  await shot("inbox-linked-panel", 300);
  await page(`document.activeElement?.blur(); document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  await waitFor(() => page(`return !document.querySelector('[aria-label="Linked pull request #7"]')`), { what: "the panel closed by Escape" });
});

test("\"Ask\" in the Inbox opens a discussion chat beside the item", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Inbox')).click()`);
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 2`), { what: "the two inbox rows", timeoutMs: 30000 });
  await page(`[...document.querySelectorAll('.inbox-row')].find((r) => r.textContent.includes('Safari')).click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('.inbox-item-actions button')].some((b) => b.textContent === 'Ask')`), { what: "the Ask button", timeoutMs: 30000 });
  await click(".inbox-item-actions button", "Ask");
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Ask about #3"] .inbox-ask-body [data-composer-input]')`), { what: "the Ask chat in its panel", timeoutMs: 30000 }).catch(async (e) => {
    console.log(await page(`return document.querySelector('.inbox-ask-panel')?.outerHTML.slice(0, 2000) ?? 'no panel'`));
    throw e;
  });
  assert.equal(await page(`return document.querySelector('.inbox-ask-head h2').textContent`), "Ask · #3");
  const ask = await page(`return window.__orvexWorkspace.root.store.get().sessions.filter((s) => s.inboxAsk).map((s) => ({ title: s.title, key: s.inboxAsk.key, cwd: s.cwd }))`);
  assert.deepEqual(ask, [{ title: "Ask · Login button does nothing on Safari", key: "github:github.com:/acme/widgets/issues/3", cwd: repo }]);
  await shot("inbox-ask-panel", 400);
  await page(`document.querySelector('[aria-label="Close panel"]').click()`);
  await waitFor(() => page(`return !document.querySelector('.inbox-ask-panel')`), { what: "the Ask panel closed" });
  await page(`document.querySelector('.inbox-back')?.click()`);
});

test("a pull request the helper could not write is finished in the details dialog", { skip: skipDialog }, async () => {
  await waitFor(() => page(`return !document.querySelector('[data-surface=inbox]') && !!document.querySelector('.changes-commit-message')`), { what: "the changes panel", timeoutMs: 20000 });
  // The helper is Claude alone, without a fallback.
  await page(`localStorage.setItem('orvex.aiHelper', JSON.stringify({ mode: 'custom', primary: { provider: 'claude' }, fallback: null })); window.dispatchEvent(new Event('orvex:ai-helper-change'))`);
  fs.writeFileSync(path.join(repo, "login.txt"), "login form\n");
  git(repo, "add", "login.txt");
  await waitFor(() => page("return !!document.querySelector('[data-change-group=\"staged\"] [data-changed-file=\"login.txt\"]')"), { what: "the staged file", timeoutMs: 20000 });
  await session.click(".changes-commit-message");
  await session.typeKeys("Add the login form");
  await session.click('[aria-label="Commit options"]');
  await waitFor(() => page("return !!document.querySelector('[role=\"menuitem\"][aria-label=\"Commit, Push & Create PR\"]:not([aria-disabled])')"), { what: "the menu item" });
  await session.click('[role="menuitem"][aria-label="Commit, Push & Create PR"]');
  await waitFor(() => page(`return !!document.querySelector('.pr-details-dialog')`), { what: "the Pull request details dialog", timeoutMs: 90000 }).catch(async (e) => {
    console.log(await page(`return [document.querySelector('.changes-commit-box')?.innerText, document.querySelector('[role=dialog]')?.innerText, document.querySelector('[role=alertdialog]')?.innerText].join(' | ')`));
    await shot("inbox-pr-details-missing", 0);
    throw e;
  });
  const dialog = await page(`return document.querySelector('.pr-details-dialog').innerText`);
  assert.match(dialog, /Pull request details/);
  assert.match(dialog, /Your branch was pushed to origin\/feature\/login\. No pull request was created\./);
  await waitFor(() => page(`return document.querySelector('.pr-details-dialog input[aria-label=Title]').value === 'Add the login form'`), { what: "the drafted title" });
  await shot("inbox-pr-details-dialog", 300);

  // 257 characters cannot be typed; a title of spaces keeps "Create pull request" disabled.
  const create = `[...document.querySelectorAll('.pr-details-dialog button')].find((b) => b.textContent.trim() === 'Create pull request')`;
  await page(`document.querySelector('.pr-details-dialog input[aria-label=Title]').select()`);
  await session.typeKeys("   ");
  await waitFor(() => page(`return ${create}.disabled`), { what: "Create disabled for a blank title" });
  await page(`document.querySelector('.pr-details-dialog input[aria-label=Title]').select()`);
  await session.typeKeys(`  ${"t".repeat(260)}`);
  await waitFor(() => page(`return document.querySelector('.pr-details-dialog input[aria-label=Title]').value === '  ' + 't'.repeat(254)`), { what: "the title cut at 256 characters" });
  await page(`document.querySelector('.pr-details-dialog input[aria-label=Title]').select()`);
  await session.typeKeys("  Add the login form to the start page  ");
  await session.click(".pr-details-dialog textarea[aria-label=Description]");
  await page(`document.querySelector('.pr-details-dialog textarea[aria-label=Description]').select()`);
  await session.typeKeys("Adds the form.");
  await waitFor(() => page(`return !${create}.disabled`), { what: "Create enabled" });
  await page(`${create}.click()`);
  await waitFor(() => !!fs.existsSync(path.join(answers, "title")), { what: "the pull request created", timeoutMs: 30000 });
  assert.equal(fs.readFileSync(path.join(answers, "title"), "utf8"), "Add the login form to the start page");
  assert.equal(fs.readFileSync(path.join(answers, "body"), "utf8").trim(), "Adds the form.");
  await waitFor(() => page(`return !document.querySelector('.pr-details-dialog')`), { what: "the dialog closed" });
});
