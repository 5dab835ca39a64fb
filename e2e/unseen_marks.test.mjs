// What the rails mark as unseen, in the real program: an Inbox item the user
// has not read yet (the real gh against the loopback GitHub API) marks
// "Inbox" until its row is chosen; a chat of the real claude (against the
// loopback model) whose reply ends while another tab is shown dots the
// compact "Sessions" tab and its row until the chat is shown again; a
// Whiteboard sheet's chat whose reply ends while the Whiteboard is closed
// marks "Whiteboard" until the Whiteboard shows that chat again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeWidgetsRepo, serveGithubApi, writeGhConfig } from "./github_api.mjs";
import { AGENT_MODEL_PORT, E2E_WORK, KEY, NO_CLAUDE, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const root = path.join(E2E_WORK, "unseen-marks-e2e");
const repo = path.join(root, "widgets");
const configHome = path.join(E2E_WORK, "config");
const socketDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-gh-"));
const socket = path.join(socketDir, "api.sock");
const CHAT = "s-unseen-work";
const OTHER = "s-unseen-other";
const ISSUE_UPDATED = "2026-12-19T09:00:00Z";

let session;
let api;
let ghConfig;
let fake;
const page = (script, args = []) => session.execute(script, args);

// The model holds an answer back until the test lets it go, so that the turn ends only once its chat is out of view.
const held = new Map();
function holdFor(word) {
  let release;
  const until = new Promise((r) => (release = r));
  held.set(word, { until, release });
  return release;
}
// The words of a turn's whole conversation (a sheet's chat sends its sheet's context beside the message).
const allText = (q) => (q.messages ?? []).map((m) => contentTexts(m.content).join("\n")).join("\n");
const lastUserText = (q) => contentTexts(q.messages?.at(-1)?.content).join("\n");
function answerFor(q) {
  const text = allText(q);
  for (const [word, { until }] of held) if (text.includes(word)) return { id: `msg_${word}`, deltas: [`Finished ${word}.`], heldUntil: until };
  return { id: "msg_plain", deltas: ["Hello."] };
}
const askedAbout = (word) => waitFor(() => fake.requests.some((q) => q.tools?.length && allText(q).includes(word)), { what: `the turn about ${word} at the model`, timeoutMs: 60000 });

const chatOf = (id) => page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0]) ?? null", [id]);
const finished = (id, word) =>
  waitFor(async () => {
    const s = await chatOf(id);
    return !!s && !s.busy && (s.lastText ?? "").includes(`Finished ${word}.`);
  }, { what: `the reply about ${word}`, timeoutMs: 30000 }).catch(async (e) => {
    const s = await chatOf(id);
    const blocks = await page("return JSON.stringify(window.__orvexWorkspace.blocks(arguments[0]).map((b) => [b.kind ?? b.type, (b.text ?? b.error ?? '').slice(0, 160)]))", [id]).catch((x) => String(x));
    throw new Error(`${e.message}: blocks ${blocks}, busy ${s?.busy}, last text ${JSON.stringify(s?.lastText)}, ${fake.requests.length} model requests, last asking ${JSON.stringify(lastUserText(fake.requests.at(-1) ?? {}).slice(0, 200))}`);
  });

// The full rail's views list entry of a view: its label and whether it shows the dot.
const railEntry = (key, list = "full") =>
  page(`const b = document.querySelector('[data-views-list=' + arguments[1] + '] [data-view-entry="' + arguments[0] + '"]'); return b ? { label: b.getAttribute('aria-label'), dot: b.dataset.unseen === 'true' && !!b.querySelector('.views-list-dot') } : null`, [key, list]);
const openFromRail = (key) => page(`document.querySelector('[data-views-list=full] [data-view-entry="' + arguments[0] + '"]').click()`, [key]);
const sessionsTab = () =>
  page(`const t = document.querySelector('[data-compact-project-rail] [data-sidebar-tab=sessions]'); return t ? { label: t.getAttribute('aria-label'), dot: t.dataset.unseen === 'true' && !!t.querySelector('.sidebar-tab-dot') } : null`);

function chatRow(id, cwd, title) {
  return { id, cwd, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title };
}
const tabOf = (id) => ({ kind: "session", id: `tab-${id}`, layout: { type: "leaf", id }, focusedId: id, editorPanes: [], terminalPanes: [] });

before(async () => {
  makeWidgetsRepo(repo);
  const issue = (number, title, createdAt, updatedAt) => ({ number, title, url: `https://github.com/acme/widgets/issues/${number}`, state: "OPEN", createdAt, updatedAt, body: "Nothing happens.", author: { __typename: "User", id: "U_mona", login: "mona" } });
  api = await serveGithubApi(socket, {
    repo: "acme/widgets",
    issues: [issue(5, "Dark mode for the login form", "2026-12-20T09:00:00Z", "2026-12-21T09:00:00Z"), issue(3, "Login fails on Safari", "2026-12-08T09:00:00Z", ISSUE_UPDATED)],
    thread: { data: { repository: { issue: { comments: { totalCount: 0, nodes: [] } } } } },
  });
  ghConfig = writeGhConfig(configHome, socket);
  if (!NO_CLAUDE) fake = await startFakeAnthropic(answerFor, { port: AGENT_MODEL_PORT });
  const workspace = {
    tabs: [tabOf(CHAT), tabOf(OTHER)],
    sessions: [chatRow(CHAT, repo, "Work in progress"), chatRow(OTHER, repo, "Something else")],
    activeTabId: `tab-${CHAT}`,
    projectCwd: repo,
  };
  // The user read issue 3 in an earlier run and never saw issue 5; the sidebar is closed to its compact tabs.
  const prepare = (first) =>
    first.execute(
      `localStorage.setItem('orvex.inboxSeen', JSON.stringify({ seeded: true, items: { 'github:acme/widgets:issue:3': Date.parse(arguments[0]) } }));
       localStorage.setItem('orvex.sessionSidebarOpen', '0');
       localStorage.removeItem('orvex.inboxFilters'); localStorage.removeItem('orvex.inboxSource');`,
      [ISSUE_UPDATED],
    );
  session = await openWithWorkspace(workspace, [`!!window.__orvexWorkspace && !!document.querySelector('[data-compact-project-rail]') && !document.getElementById('boot-splash')`, "the workspace"], { prepare, scriptMs: 60000, forgetInFlight: true });
});

after(async () => {
  for (const { release } of held.values()) release();
  if (session) {
    await page(`localStorage.removeItem('orvex.sessionSidebarOpen'); localStorage.removeItem('orvex.inboxSeen')`).catch(() => undefined);
    await session.close();
  }
  if (api) await api.close();
  if (fake) await fake.close();
  if (ghConfig) fs.rmSync(ghConfig, { recursive: true, force: true });
  fs.rmSync(socketDir, { recursive: true, force: true });
});

test("an Inbox item the user has not seen marks Inbox on the rail until its row is chosen", async () => {
  await waitFor(async () => (await railEntry("inbox"))?.label === "Inbox, new items", { what: "the Inbox marked", timeoutMs: 60000 }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await railEntry("inbox"))}`);
  });
  assert.deepEqual(await railEntry("inbox"), { label: "Inbox, new items", dot: true });
  await shot("unseen-inbox-rail", 200);
  // The collapsed rail marks it too.
  await session.click('[data-project-rail] [aria-label="Toggle Projects"]');
  await waitFor(async () => (await railEntry("inbox", "compact"))?.label === "Inbox, new items", { what: "the collapsed rail's Inbox marked" });
  assert.deepEqual(await railEntry("inbox", "compact"), { label: "Inbox, new items", dot: true });
  await shot("unseen-inbox-compact-rail", 200);
  await session.click('[data-project-shortcuts] [aria-label="Expand projects"]');
  await waitFor(async () => !!(await railEntry("inbox")), { what: "the rail expanded" });
  await openFromRail("inbox");
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 2`), { what: "the two inbox rows", timeoutMs: 30000 });
  const unread = await page(`return [...document.querySelectorAll('.inbox-row')].map((r) => r.getAttribute('aria-label'))`);
  assert.ok(unread.some((l) => /^Open issue #5: Dark mode for the login form.*, new/.test(l)), unread.join(" | "));
  assert.ok(unread.some((l) => /^Open issue #3: Login fails on Safari/.test(l) && !/, new/.test(l)), unread.join(" | "));
  // Opening the Inbox reads nothing by itself; choosing the row does.
  assert.equal((await railEntry("inbox")).label, "Inbox, new items");
  await page(`[...document.querySelectorAll('.inbox-row')].find((r) => r.textContent.includes('Dark mode for the login form')).click()`);
  await waitFor(async () => (await railEntry("inbox"))?.label === "Inbox", { what: "the Inbox mark cleared" });
  assert.deepEqual(await railEntry("inbox"), { label: "Inbox", dot: false });
  await shot("unseen-inbox-read", 200);
  await page(`document.querySelector('[data-surface=inbox] .inbox-back')?.click()`);
  await waitFor(() => page(`return !document.querySelector('[data-surface=inbox]:not([hidden])')`), { what: "the Inbox closed" });
});

test("a chat whose reply ends while another tab shows dots the Sessions tab and its row until it is shown", { skip: NO_CLAUDE }, async () => {
  const release = holdFor("tabwork");
  const composer = `[data-composer="${CHAT}"] [data-composer-input]`;
  await waitFor(() => page(`return document.querySelector(arguments[0])?.offsetParent != null`, [composer]), { what: "the chat's composer", timeoutMs: 30000 });
  await session.click(composer);
  await session.typeKeys("Please do the tabwork.");
  await session.typeKeys(KEY.enter);
  await askedAbout("tabwork");
  await waitFor(async () => (await chatOf(CHAT))?.busy === true, { what: "the turn running" });
  // Away to the other tab while the answer is held back, then the answer comes.
  await session.click(`[data-title-tab-id="tab-${OTHER}"]`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().activeTabId === arguments[0]`, [`tab-${OTHER}`]), { what: "the other tab shown" });
  assert.deepEqual(await sessionsTab(), { label: "Sessions", dot: false });
  release();
  await finished(CHAT, "tabwork");
  await waitFor(async () => (await sessionsTab())?.label === "Sessions, new replies", { what: "the Sessions tab marked" });
  assert.deepEqual(await sessionsTab(), { label: "Sessions, new replies", dot: true });
  await shot("unseen-sessions-tab", 200);
  // The drawer's row of the chat shows it finished unseen.
  await session.click("[data-compact-project-rail] [data-sidebar-tab=sessions]");
  await waitFor(() => page(`return document.querySelector('[data-sidebar-drawer]')?.dataset.sidebarDrawer === 'open'`), { what: "the drawer" });
  const rowState = () => page(`const row = [...document.querySelectorAll('[data-sidebar-drawer] [data-session-card]')].find((r) => r.textContent.includes('Work in progress')); return row?.querySelector('.session-status')?.dataset.state ?? null`);
  await waitFor(async () => (await rowState()) === "done", { what: "the row finished unseen" });
  await shot("unseen-sessions-row", 300);
  await session.click("[data-compact-project-rail] [data-sidebar-tab=sessions]");
  await waitFor(() => page(`return !document.querySelector('[data-sidebar-drawer]')`), { what: "the drawer closed" });
  // Showing the chat again reads it.
  await session.click(`[data-title-tab-id="tab-${CHAT}"]`);
  await waitFor(async () => (await sessionsTab())?.label === "Sessions", { what: "the Sessions mark cleared" });
  assert.deepEqual(await sessionsTab(), { label: "Sessions", dot: false });
});

test("a Whiteboard sheet's chat whose reply ends while the Whiteboard is closed marks Whiteboard until it shows that chat", { skip: NO_CLAUDE }, async () => {
  const release = holdFor("sheetwork");
  await openFromRail("whiteboard");
  const composer = await waitFor(() => page("return document.querySelector('[data-sheet-chat-dock] [data-agent-chat-composer]')?.getAttribute('data-agent-chat-composer') ?? null"), { what: "the sheet's chat", timeoutMs: 30000 });
  await session.click(`[data-sheet-chat-dock] [data-agent-chat-composer="${composer}"] [data-composer-input]`);
  await session.typeKeys("Please do the sheetwork.");
  await session.typeKeys(KEY.enter);
  await askedAbout("sheetwork").catch(async (e) => {
    await shot("unseen-whiteboard-not-sent");
    throw new Error(`${e.message}: ${JSON.stringify(await chatOf(composer))} ${await page("return document.querySelector('[data-sheet-chat-dock]')?.innerText.slice(0, 400)")}`);
  });
  // The Whiteboard closes while the answer is held back; the reply ends out of view.
  await page(`document.querySelector('[data-wb-button="Close Whiteboard"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-whiteboard]')`), { what: "the whiteboard closed" });
  assert.deepEqual(await railEntry("whiteboard"), { label: "Whiteboard", dot: false });
  release();
  await finished(composer, "sheetwork");
  await waitFor(async () => (await railEntry("whiteboard"))?.label === "Whiteboard, new reply", { what: "the Whiteboard marked" }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await railEntry("whiteboard"))}`);
  });
  assert.deepEqual(await railEntry("whiteboard"), { label: "Whiteboard, new reply", dot: true });
  await shot("unseen-whiteboard-rail", 200);
  // Opening the Whiteboard on that sheet shows its chat, and the mark goes.
  await openFromRail("whiteboard");
  await waitFor(async () => /Finished sheetwork\./.test((await page("return document.querySelector('[data-sheet-chat-dock]')?.innerText ?? ''")) ?? ""), { what: "the reply in the dock", timeoutMs: 30000 });
  await waitFor(async () => (await railEntry("whiteboard"))?.label === "Whiteboard", { what: "the Whiteboard mark cleared" });
  assert.deepEqual(await railEntry("whiteboard"), { label: "Whiteboard", dot: false });
  await shot("unseen-whiteboard-read", 300);
  await page(`document.querySelector('[data-wb-button="Close Whiteboard"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-whiteboard]')`), { what: "the whiteboard closed again" });
  // Read in the Whiteboard, the sheet's chat is no unseen session either.
  assert.deepEqual(await railEntry("whiteboard"), { label: "Whiteboard", dot: false });
  assert.deepEqual(await sessionsTab(), { label: "Sessions", dot: false });
});
