// The Inbox's panes, detail and pull request actions through Debian's own gh
// (/usr/bin/gh) against the loopback GitHub API: the list, Ask and linked
// panel handles dragged and restored, a chat linked to a pull request shown
// as its related thread, the meta line with "Unassigned" and the copied
// branch, a timeline with two grouped commits, the linked panel's glance at
// seven changed files, a squash merge through its confirmation and a merge
// GitHub leaves open, and a CI repair that follows its project folder when
// the folder is renamed on disk.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeWidgetsRepo, serveGithubApi, writeGhConfig } from "./github_api.mjs";
import { AGENT_MODEL_PORT, blankChatWorkspace, E2E_WORK, NO_CLAUDE, openWithWorkspace, shot, waitFor, X11 } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const root = path.join(E2E_WORK, "inbox-pr-actions-e2e");
const repo = path.join(root, "widgets");
const moved = path.join(root, "widgets-renamed");
const configHome = path.join(E2E_WORK, "config");
const socketDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-gh-"));
const socket = path.join(socketDir, "api.sock");
const SESSION = "s-pr-actions";

let session;
let api;
let ghConfig;
let fakeClaude;
// The second pull request, which GitHub first refuses to merge and then sets to merge on its own.
let PR8;
const page = (script, args = []) => session.execute(script, args);
const click = (selector, text) => page(`[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]).click()`, [selector, text]);
const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8" }).trim();

const mona = { __typename: "User", id: "U_mona", login: "mona" };
const SEVEN_FILES = ["src/login.ts", "src/form/fields.ts", "src/form/submit.ts", "src/styles/login.css", "docs/login.md", "test/login.test.ts", "README.md"].map((p, i) => ({ path: p, additions: [120, 40, 12, 3, 1, 0, 200][i], deletions: [30, 0, 12, 0, 0, 9, 0][i] }));
const commit = (oid, headline, at) => ({ commit: { oid, messageHeadline: headline, committedDate: at, url: `https://github.com/acme/widgets/commit/${oid}`, author: { name: "Mona", user: { login: "mona" } } } });
// A comment far taller than a timeline card shows before "Show more".
const LONG_COMMENT = ["Checked the form by hand:", "", ...Array.from({ length: 14 }, (_, i) => `- step ${i + 1} of the login works`), "", "The last line of the long comment."].join("\n");
const nodes = (list) => ({ totalCount: list.length, nodes: list });
const THREAD = {
  data: {
    repository: {
      issue: { comments: nodes([]) },
      pullRequest: {
        reviewDecision: "APPROVED",
        baseRefName: "main",
        headRefName: "login-form",
        commits: nodes([commit("1111111aaaaaaa", "Add the login form", "2026-12-11T09:00:00Z"), commit("2222222bbbbbbb", "Submit the form on Enter", "2026-12-11T10:00:00Z")]),
        comments: nodes([
          { id: "IC_1", author: { login: "octo" }, body: "Looks close, one question on the submit handler.", createdAt: "2026-12-12T09:00:00Z", url: "https://github.com/acme/widgets/pull/7#issuecomment-1", isMinimized: false },
          { id: "IC_2", author: { login: "octo" }, body: LONG_COMMENT, createdAt: "2026-12-14T09:00:00Z", url: "https://github.com/acme/widgets/pull/7#issuecomment-2", isMinimized: false },
        ]),
        reviews: nodes([{ id: "PRR_1", author: { login: "hubot" }, body: "", state: "APPROVED", submittedAt: "2026-12-13T09:00:00Z", url: "https://github.com/acme/widgets/pull/7#pullrequestreview-1" }]),
        reviewThreads: nodes([]),
      },
    },
  },
};

const handleBox = (label) => page(`const r = document.querySelector('[role=separator][aria-label="' + arguments[0] + '"]').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`, [label]);
const paneWidth = (selector) => page(`return Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width)`, [selector]);
const move = (x, y) => ({ type: "pointerMove", duration: 0, origin: "viewport", x, y });

/** Drags the handle by `dx` with the pointer, as a person would, then double-clicks it. */
async function dragThenRestore(label, selector, dx, dragged, restored, name) {
  const at = await handleBox(label);
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move(at.x, at.y), { type: "pointerDown", button: 0 }, move(at.x + Math.round(dx / 2), at.y), move(at.x + dx, at.y), { type: "pointerUp", button: 0 }] }]);
  await waitFor(async () => (await paneWidth(selector)) === dragged, { what: `${label} dragged to ${dragged}` }).catch(async (e) => {
    throw new Error(`${e.message}: ${await paneWidth(selector)}`);
  });
  await shot(`${name}-dragged`, 200);
  const again = await handleBox(label);
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move(again.x, again.y), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }]);
  await waitFor(async () => (await paneWidth(selector)) === restored, { what: `${label} restored to ${restored}` });
}

/** Opens the Inbox from the new-tab menu; `rows`: wait for the three rows of the loopback repository. */
async function openInbox(rows = true) {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Inbox')).click()`);
  if (rows) await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 3`), { what: "the three inbox rows", timeoutMs: 30000 });
}
// The meta line's words, without the letters that stand in for avatars that cannot load here.
const metaText = () => page(`const m = document.querySelector('.inbox-detail-meta').cloneNode(true); m.querySelectorAll('.inbox-avatar').forEach((a) => a.remove()); return m.textContent`);
// Brings an element into the middle of the pane that scrolls it, leaving the window itself where it is
// (scrollIntoView would also shift the page's unscrollable frames).
const revealIn = (selector, index = 0) =>
  page(`const e = document.querySelectorAll(arguments[0])[arguments[1]]; let p = e.parentElement; while (p && !/(auto|scroll)/.test(getComputedStyle(p).overflowY)) p = p.parentElement; if (p) p.scrollTop += e.getBoundingClientRect().top - p.getBoundingClientRect().top - p.clientHeight / 2 + e.clientHeight / 2;`, [selector, index]);
const leaveInbox = () => page(`document.querySelector('[data-surface=inbox] .inbox-back')?.click()`);
const chooseRow = (title) => page(`[...document.querySelectorAll('.inbox-row')].find((r) => r.textContent.includes(arguments[0])).click()`, [title]);
const setChat = (patch) => page(`const store = window.__orvexWorkspace.root.store; store.set({ sessions: store.get().sessions.map((s) => (s.id === arguments[0] ? { ...s, ...arguments[1] } : s)) })`, [SESSION, patch]);

before(async () => {
  const head = makeWidgetsRepo(repo);
  api = await serveGithubApi(socket, {
    repo: "acme/widgets",
    pulls: [
      {
        number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "OPEN",
        createdAt: "2026-12-10T09:00:00Z", updatedAt: "2026-12-21T09:00:00Z", isDraft: false, headRefOid: head,
        body: "Adds the **login** form.", author: mona, baseRefName: "main", headRefName: "login-form", reviewDecision: "APPROVED",
        files: SEVEN_FILES, patch: "",
      },
      (PR8 = {
        number: 8, title: "Speed up the list", url: "https://github.com/acme/widgets/pull/8", state: "OPEN",
        createdAt: "2026-12-09T09:00:00Z", updatedAt: "2026-12-20T09:00:00Z", isDraft: false, headRefOid: head,
        body: "Renders fewer rows.", author: mona, baseRefName: "main", headRefName: "fast-list", reviewDecision: "REVIEW_REQUIRED",
        assignees: [mona], files: [{ path: "src/list.ts", additions: 4, deletions: 2 }], patch: "", autoMerge: true, refuseMerge: "Pull request is not mergeable",
      }),
    ],
    issues: [{ number: 3, title: "Login fails on Safari", url: "https://github.com/acme/widgets/issues/3", state: "OPEN", createdAt: "2026-12-08T09:00:00Z", updatedAt: "2026-12-19T09:00:00Z", body: "Nothing happens.", author: mona }],
    thread: THREAD,
  });
  ghConfig = writeGhConfig(configHome, socket);
  if (!NO_CLAUDE) {
    const reply = () => ({ id: "msg_carry_on", deltas: ["Carrying on."] });
    fakeClaude = await startFakeAnthropic(reply, { port: AGENT_MODEL_PORT, toolless: reply });
  }
  session = await openWithWorkspace(blankChatWorkspace(SESSION, repo, { title: "Login form" }), [`!!window.__orvexWorkspace && !!document.querySelector('[data-new-tab-menu-trigger]') && !document.getElementById('boot-splash')`, "the workspace"], { scriptMs: 60000, forgetInFlight: true });
  await page(`localStorage.removeItem('orvex.inboxFilters'); localStorage.removeItem('orvex.inboxSource')`);
  // Room for every pane at its widest drag below.
  await session.windowRect({ x: 0, y: 0, width: 1600, height: 1000 });
  await waitFor(async () => (await page("return window.innerWidth")) >= 1500, { what: "the wide window" });
});

after(async () => {
  if (session) await session.close();
  if (api) await api.close();
  if (fakeClaude) await fakeClaude.close();
  if (ghConfig) fs.rmSync(ghConfig, { recursive: true, force: true });
  fs.rmSync(socketDir, { recursive: true, force: true });
});

test("the list pane and the Ask panel are dragged and restored; a linked chat is the item's related thread", async () => {
  await setChat({ linkedWorkItem: { kind: "pr", repo: "acme/widgets", number: 7, url: "https://github.com/acme/widgets/pull/7" } });
  await openInbox();
  await dragThenRestore("Resize inbox list", ".inbox-list-pane", 90, 370, 280, "inbox-list-handle");

  await chooseRow("Login fails on Safari");
  await waitFor(() => page(`return [...document.querySelectorAll('.inbox-item-actions button')].some((b) => b.textContent === 'Ask')`), { what: "the Ask button", timeoutMs: 30000 });
  await click(".inbox-item-actions button", "Ask");
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Ask about #3"]')`), { what: "the Ask panel" });
  await dragThenRestore("Resize discussion", ".inbox-ask-panel", -100, 540, 440, "inbox-ask-handle");
  await page(`document.querySelector('[aria-label="Close panel"]').click()`);

  const label = await page(`return [...document.querySelectorAll('.inbox-row')].find((r) => r.textContent.includes('Add the login form')).getAttribute('aria-label')`);
  assert.match(label, /^Open pull request #7: Add the login form.*, 1 related thread$/);
  await chooseRow("Add the login form");
  await waitFor(() => page(`return !!document.querySelector('[role=group][aria-label="Related thread"] .inbox-related-chip')`), { what: "the related thread chip", timeoutMs: 30000 });
  const chip = await page(`const b = document.querySelector('.inbox-related-chip'); return [b.textContent, b.title]`);
  assert.deepEqual(chip, ["Login form", "Open thread: Login form"]);
  await shot("inbox-related-thread", 200);
  await page(`document.querySelector('.inbox-related-chip').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface=inbox]') && document.querySelector('[data-composer="${SESSION}"]')?.offsetParent != null`), { what: "the chat opened from its chip" });
});

test("a pull request's meta line, the copied branch, its timeline, and a squash merge through its confirmation", async () => {
  await openInbox();
  await chooseRow("Add the login form");
  await waitFor(() => page(`return (document.querySelector('.inbox-detail-meta')?.textContent ?? '').includes('main ← login-form')`), { what: "the meta line", timeoutMs: 30000 });
  const meta = await metaText();
  assert.match(meta, /^mona · Unassigned · Created .+ · Updated .+ · main ← login-form · Approved$/);
  const identity = await page(`return document.querySelector('.inbox-detail-identity').textContent`);
  assert.equal(identity, "Pull request#7Openacme/widgets");
  assert.equal(await page(`return [...document.querySelectorAll('.inbox-detail-actions button')].find((b) => b.textContent.includes('Review on GitHub'))?.title`), "Review on GitHub");

  await page(`document.querySelector('[aria-label="Copy branch name"]').click()`);
  await waitFor(() => page(`return document.querySelector('.inbox-branches button').title === 'Copied' && document.querySelector('.inbox-branches [role=status]').textContent === 'Copied'`), { what: "Copied" });
  const clip = execFileSync("xclip", ["-o", "-selection", "clipboard"], X11).trim();
  assert.equal(clip, "login-form");
  await shot("inbox-meta-copied", 100);
  await waitFor(() => page(`return document.querySelector('.inbox-branches button').title === 'Copy branch name'`), { what: "the copy button back after two seconds", timeoutMs: 5000 });

  await waitFor(() => page(`return !!document.querySelector('.inbox-timeline')`), { what: "the timeline", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.inbox-thread-heading').textContent`), "Activity2 comments · 2 commits");
  const timeline = await page(`return [...document.querySelectorAll('.inbox-timeline > li')].map((li) => { const c = li.cloneNode(true); c.querySelectorAll('.inbox-avatar').forEach((x) => x.remove()); return c.textContent.replace(/\\s+/g, ' ').trim(); })`);
  assert.equal(timeline.length, 4, timeline.join(" | "));
  assert.match(timeline[0], /^mona added 2 commits ?.+ago ?Add the login form ?1111111 ?Submit the form on Enter ?2222222$/);
  assert.match(timeline[1], /^octo.+Looks close, one question on the submit handler\.$/);
  assert.match(timeline[2], /^hubot approved/);
  assert.match(timeline[3], /^octo.+Checked the form by hand:.+The last line of the long comment\. ?Show more$/);
  assert.equal(await page(`return document.querySelector('.inbox-commit').title`), "Open commit");
  await revealIn(".inbox-timeline");
  await shot("inbox-timeline", 200);

  // The long card is clipped to 180 pixels until "Show more"; the short one is whole, with no button.
  const cards = () => page(`return [...document.querySelectorAll('.inbox-timeline .inbox-comment-item')].map((c) => { const b = c.querySelector('.inbox-comment-body'); return { height: Math.round(b.getBoundingClientRect().height), clipped: b.classList.contains('inbox-comment-clipped'), toggle: [...c.querySelectorAll('button')].find((x) => /^Show (more|less)$/.test(x.textContent))?.textContent ?? null }; })`);
  const [short, long] = await waitFor(async () => {
    const list = await cards();
    return list.length === 2 && list[1].toggle ? list : false;
  }, { what: "the long comment clipped" });
  assert.deepEqual(short, { height: short.height, clipped: false, toggle: null });
  assert.ok(short.height < 60, JSON.stringify(short));
  assert.deepEqual(long, { height: 180, clipped: true, toggle: "Show more" });
  await revealIn(".inbox-timeline .inbox-comment-item", 1);
  await shot("inbox-long-comment-clipped", 100);
  const toggleLong = () => page(`[...document.querySelectorAll('.inbox-timeline .inbox-comment-item')[1].querySelectorAll('button')].find((x) => /^Show (more|less)$/.test(x.textContent)).click()`);
  await toggleLong();
  await waitFor(async () => (await cards())[1].toggle === "Show less", { what: "Show less" });
  const open = (await cards())[1];
  assert.equal(open.clipped, false);
  assert.ok(open.height > 228, JSON.stringify(open));
  await shot("inbox-long-comment-open", 100);
  await toggleLong();
  await waitFor(async () => JSON.stringify((await cards())[1]) === JSON.stringify({ height: 180, clipped: true, toggle: "Show more" }), { what: "the long comment clipped again" });

  // Squash: the method from the menu, then its confirmation
  await page(`document.querySelector('[aria-label="Merge options"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Merge method"]')`), { what: "the merge method menu" });
  await shot("inbox-merge-menu", 150);
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Merge method"] [role=menuitemradio]')].find((b) => b.textContent.startsWith('Squash and merge')).click()`);
  await click(".inbox-split-main", "Squash and merge");
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Squash and merge?"]')`), { what: "the squash confirmation" });
  assert.equal(await page(`return document.querySelector('.inbox-confirm-detail').textContent`), "The commits from \u201clogin-form\u201d will be combined into one commit on \u201cmain\u201d.");
  await shot("inbox-squash-confirm", 150);
  await click('[role=dialog][aria-label="Squash and merge?"] button', "Squash and merge");
  await waitFor(() => page(`return !document.querySelector('[role=dialog][aria-label="Squash and merge?"]') && !document.querySelector('.inbox-split-main')`), { what: "the pull request merged", timeoutMs: 30000 }).catch(async (e) => {
    console.log(await page(`return document.querySelector('[role=dialog]')?.innerText ?? 'no dialog'`));
    throw e;
  });
  assert.deepEqual(api.merges, [{ number: 7, method: "SQUASH" }]);
  await waitFor(() => page(`return document.querySelector('.inbox-detail-status').textContent === 'Merged' && !!document.querySelector('.inbox-detail-status [data-status=Merged]')`), { what: "the merged status" });
  await shot("inbox-squashed", 200);

  // A merge GitHub leaves open: set to merge once its checks pass
  await chooseRow("Speed up the list");
  await waitFor(() => page(`return !!document.querySelector('.inbox-split-main') && (document.querySelector('.inbox-detail-meta')?.textContent ?? '').includes('fast-list')`), { what: "the second pull request's merge button", timeoutMs: 30000 });
  // its only assignee is its author: no assignee part
  assert.doesNotMatch(await metaText(), /Unassigned|mona · mona/);
  await click(".inbox-split-main", "Merge pull request");
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Merge this pull request?"]')`), { what: "the merge confirmation" });
  await click('[role=dialog][aria-label="Merge this pull request?"] button', "Merge pull request");
  // Refused: gh's message stays in the confirmation and the pull request is unchanged
  await waitFor(() => page(`return (document.querySelector('[role=dialog][aria-label="Merge this pull request?"] [role=alert]')?.textContent ?? '').includes('Pull request is not mergeable')`), { what: "the refusal in the confirmation", timeoutMs: 30000 });
  assert.equal(await page(`return document.querySelector('.inbox-detail-status').textContent`), "Open");
  assert.deepEqual(api.merges, [{ number: 7, method: "SQUASH" }]);
  await shot("inbox-merge-refused", 150);
  PR8.refuseMerge = undefined;
  await click('[role=dialog][aria-label="Merge this pull request?"] button', "Merge pull request");
  await waitFor(() => page(`return (document.querySelector('.inbox-pr-actions [role=status]')?.textContent ?? '') === 'Merge queued or auto-merge enabled.'`), { what: "the auto-merge note", timeoutMs: 30000 });
  assert.deepEqual(api.merges, [{ number: 7, method: "SQUASH" }, { number: 8, method: "MERGE" }]);
  assert.ok(await page(`return !!document.querySelector('.inbox-split-main')`), "the merge buttons stay");
  await shot("inbox-auto-merge", 150);
  await page(`document.querySelector('.inbox-back')?.click()`);
});

test("the linked panel glances at seven changed files and is dragged and restored", async () => {
  await leaveInbox();
  const card = { kind: "pr", repo: "acme/widgets", number: 7, title: "Add the login form", url: "https://github.com/acme/widgets/pull/7", state: "open", since: 0, updatedAt: Date.now(), status: "ready", counts: { comments: 1, reviews: 0, commits: 0 }, entries: [{ id: "IC_1", kind: "comment", author: "octo", text: "Looks close, one question on the submit handler.", createdAt: "2026-12-12T09:00:00Z", url: "https://github.com/acme/widgets/pull/7#issuecomment-1" }], truncated: false };
  await setChat({ linkedWorkItemUpdateCard: card });
  await waitFor(() => page(`return [...document.querySelectorAll('.linked-activity-card button')].some((b) => b.textContent.includes('Open PR'))`), { what: "the activity card", timeoutMs: 20000 });
  await page(`[...document.querySelectorAll('.linked-activity-card button')].find((b) => b.textContent.includes('Open PR')).click()`);
  await waitFor(() => page(`return (document.querySelector('[aria-label="Changed files"] .inbox-glance-totals')?.textContent ?? '') !== ''`), { what: "the changed-files glance", timeoutMs: 30000 }).catch(async (e) => {
    await shot("inbox-linked-glance-missing");
    throw new Error(`${e.message}: ${await page(`return document.querySelector('.linked-work-item-panel')?.innerText.slice(0, 800) ?? 'no panel'`)}`);
  });
  const glance = await page(`const g = document.querySelector('[aria-label="Changed files"]'); return { totals: g.querySelector('.inbox-glance-totals').textContent, all: g.querySelector('.inbox-glance-all').textContent, rows: [...g.querySelectorAll('.inbox-glance-file')].map((f) => [f.querySelector('.inbox-glance-path').textContent, f.querySelector('.inbox-glance-bar').style.width]) }`);
  assert.equal(glance.totals, "7 files +376 -51");
  assert.equal(glance.all, "View all 7");
  assert.deepEqual(glance.rows, [["src/login.ts", "36px"], ["src/form/fields.ts", "10px"], ["src/form/submit.ts", "8px"], ["src/styles/login.css", "8px"], ["docs/login.md", "8px"], ["test/login.test.ts", "8px"]]);
  assert.equal(await page(`return [...document.querySelectorAll('.linked-work-item-panel [role=tab]')].find((t) => t.textContent.startsWith('Code')).textContent`), "Code 7");
  await shot("inbox-linked-glance", 300);
  // In the wide window the panel takes its room beside the chat, under the title bar; the Inbox opened meanwhile ends where it starts.
  const boxes = () => page(`const box = (s) => { const e = document.querySelector(s); if (!e) return null; const r = e.getBoundingClientRect(); return { left: Math.round(r.left), right: Math.round(r.right), top: Math.round(r.top) }; }; return { panel: box('.linked-work-item-panel'), card: box('.workspace-card'), body: box('.workspace-body'), inbox: box('[data-surface=inbox]:not([hidden])'), width: window.innerWidth }`);
  const wide = await boxes();
  assert.equal(wide.panel.right, wide.width, JSON.stringify(wide));
  assert.ok(wide.card.right <= wide.panel.left && wide.panel.top > 0, JSON.stringify(wide));
  await openInbox(false);
  await waitFor(async () => {
    const b = await boxes();
    return b.inbox && b.inbox.right === b.panel.left;
  }, { what: "the Inbox beside the panel" }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await boxes())}`);
  });
  await shot("inbox-linked-beside-inbox", 300);
  await leaveInbox();
  // Below 950 pixels it covers the right side of the chat instead, under the title bar.
  await session.windowRect({ x: 0, y: 0, width: 900, height: 1000 });
  await waitFor(async () => (await page("return window.innerWidth")) < 950, { what: "the narrow window" });
  await waitFor(async () => {
    const b = await boxes();
    return Math.abs(b.panel.left - (b.body.left + 0.3 * (b.body.right - b.body.left))) <= 1 && b.panel.right === b.body.right && b.card.right > b.panel.left && b.panel.top === b.body.top && b.body.top > 0;
  }, { what: "the panel over the chat" }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await boxes())}`);
  });
  await shot("inbox-linked-narrow", 300);
  await session.windowRect({ x: 0, y: 0, width: 1600, height: 1000 });
  await waitFor(async () => (await page("return window.innerWidth")) >= 1500, { what: "the wide window again" });
  await dragThenRestore("Resize linked pull request panel", ".linked-work-item-panel", -120, 640, 520, "inbox-linked-handle");
  // a file opens the Code tab on it
  await page(`[...document.querySelectorAll('.inbox-glance-file')].find((f) => f.title === 'src/form/submit.ts').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('.linked-work-item-panel [role=tab]')].find((t) => t.textContent.startsWith('Code')).getAttribute('aria-selected') === 'true' && !!document.querySelector('.linked-work-item-panel .inbox-code')`), { what: "the Code tab" });
  await page(`document.querySelector('[aria-label="Close pull request panel"]').click()`);
  await setChat({ linkedWorkItemUpdateCard: undefined });
});

test("a CI repair follows its project when the folder is renamed on disk and a turn follows the move", { skip: NO_CLAUDE }, async () => {
  await leaveInbox();
  const record = { id: "repair-e2e", cwd: repo, sessionId: SESSION, repo: "acme/widgets", number: 7, headOid: git("rev-parse", "HEAD"), checks: [{ name: "unit", workflow: "CI", url: "https://github.com/acme/widgets/actions/runs/55/job/2001" }], startedAt: Date.now() - 60_000, sequence: 1, phase: "completed" };
  await page(`localStorage.setItem('orvex.ciRepairs.v1.repair-e2e', JSON.stringify(arguments[0]))`, [record]);
  // A repair of another folder, which stays where it is.
  await page(`localStorage.setItem('orvex.ciRepairs.v1.repair-other', JSON.stringify(arguments[0]))`, [{ ...record, id: "repair-other", cwd: `${repo}-other` }]);
  const composer = `[data-composer="${SESSION}"] [data-composer-input]`;
  const send = async (text) => {
    await waitFor(() => page(`return document.querySelector(arguments[0])?.offsetParent != null`, [composer]), { what: "the chat's composer" });
    await page(`document.querySelector(arguments[0]).focus()`, [composer]);
    await session.typeKeys(text);
    await session.typeKeys("\uE007");
  };
  const answers = () => page(`return window.__orvexWorkspace.blocks(arguments[0]).filter((b) => (b.text ?? '').includes('Carrying on.')).length`, [SESSION]);
  // A first turn in the folder where it is, then the folder renamed on disk; the next turn looks it up again and follows it.
  await send("Start on the form.");
  const busy = () => page(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0])?.busy === true`, [SESSION]);
  // The first turn is over (its answer and its checkpoint) before the folder goes: the next message is a turn of its own.
  await waitFor(async () => (await answers()) === 1 && !(await busy()), { what: "the first turn over", timeoutMs: 60000 });
  fs.renameSync(repo, moved);
  await send("Carry on.");
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0])?.cwd === arguments[1]`, [SESSION, moved]), { what: "the chat in the renamed folder", timeoutMs: 30000 }).catch(async (e) => {
    await shot("inbox-move-missing");
    throw new Error(`${e.message}: ${await page(`return JSON.stringify(window.__orvexWorkspace.root.store.get().sessions.map((s) => [s.id, s.cwd, s.busy]))`)}`);
  });
  const stored = await page(`return JSON.parse(localStorage.getItem('orvex.ciRepairs.v1.repair-e2e')).cwd`);
  assert.equal(stored, moved);
  assert.equal(await page(`return JSON.parse(localStorage.getItem('orvex.ciRepairs.v1.repair-other')).cwd`), `${repo}-other`);

  await openInbox();
  await chooseRow("Add the login form");
  await waitFor(() => page(`return [...document.querySelectorAll('[role=tab]')].some((t) => t.textContent.includes('Checks'))`), { what: "the Checks tab", timeoutMs: 30000 });
  await page(`[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes('Checks')).click()`);
  await waitFor(() => page(`return !!document.querySelector('.repair-card') && document.querySelector('.repair-card').textContent.includes('unit')`), { what: "the repair card after the move", timeoutMs: 30000 }).catch(async (e) => {
    console.log(await page(`return document.querySelector('.inbox-detail')?.innerText.slice(0, 1500) ?? 'no detail'`));
    throw e;
  });
  await shot("inbox-repair-after-move", 300);
});
