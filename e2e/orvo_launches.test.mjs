// An orvo's overview in the real program: its Sessions tab over 70 stored
// sessions it started (and two since deleted) pages 32, 64, then 70 rows as
// the list is scrolled, a search returns it to the first page, deleted ones
// show only with "Show unavailable" as inert rows, and a row opens its
// session as a page of the overview. A turn of the chat shows one status
// line for its work, the session it started and its artifact as cards, and
// opens its activity and its sessions in the overview.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";
import { storeOrvoChat } from "./orvo_chat.mjs";

const project = path.join(E2E_WORK, "launches-project");
const CHAT = "orvo-launches-chat";
const ORVO = "launches-orvo";
const ids = Array.from({ length: 70 }, (_, i) => `launch-${String(i).padStart(2, "0")}`);
const deleted = ["launch-gone-1", "launch-gone-2"];
let session;

const page = (script, args = []) => session.execute(script, args);
const q = (s) => s.replaceAll("'", "''");
const panel = '[aria-label="Nova overview"]';
const rowCount = () => page(`return document.querySelectorAll(arguments[0] + ' [data-orvo-session]').length`, [panel]);
const scrollList = () => page(`const body = document.querySelector(arguments[0] + ' .orvo-details-body'); body.scrollTop = body.scrollHeight; return body.scrollTop`, [panel]);

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openProgram(["typeof window.__orvexWorkspace === 'object' && !!window.__orvexWorkspace.root", "the workspace"], { scriptMs: 60000 });
  const now = Date.now();
  const rows = ids.map((id, i) => `('${id}', '${q(project)}', 'codex', 'gpt-5', '{}', 'auto', 'Launched task ${i}', '${q(JSON.stringify([{ id: `u-${id}`, role: "user", text: `task ${i}` }]))}', ${now - 3_600_000}, ${now - i * 60_000}, 1)`);
  sql(`INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, created_at, updated_at, has_user_message) VALUES ${rows.join(", ")}`);
  const spawned = [...deleted, ...ids].map((id) => ({ sessionId: id, cwd: project, title: id.startsWith("launch-gone") ? "Gone task" : `Launched ${id}`, harness: "codex", model: "gpt-5" }));
  await page(
    `localStorage.setItem("orvex:orvo-roster", JSON.stringify([{ id: arguments[0], sessionId: arguments[1], name: "Nova", mascot: "invader", color: "#3b82f6", projects: [arguments[2]] }]));
     window.dispatchEvent(new Event("orvex:orvos-changed"));`,
    [ORVO, CHAT, project],
  );
  sql(`INSERT INTO notes (id, slug, title, body, created_at, updated_at, content_kind, artifact_kind) VALUES ('art-login-plan', 'login-plan', 'Login plan', '# Plan', ${now}, ${now}, 'artifact', 'document')`);
  // Two more artifacts the first answer wrote, which the store keeps cards of.
  sql(`INSERT INTO notes (id, slug, title, created_at, updated_at, content_kind) VALUES ('doc-plan', 'release-plan', 'Release plan', ${now}, ${now}, 'artifact'), ('doc-chart', 'launch-chart', 'Launch chart', ${now}, ${now}, 'artifact')`);
  const fix = spawned.find((s) => s.sessionId === "launch-05");
  const turn = [
    { id: "u-2", role: "user", text: "Fix the login bug in a session of its own", startedAt: now - 70_000, durationMs: 65_000, orvoSpawnedSessions: [fix] },
    { id: "r-2", role: "reasoning", text: "I should look at the auth module first." },
    { id: "t-2", role: "tool", text: "Run npm test", tool: { callId: "c-2", title: "Run npm test", kind: "execute", status: "completed", detail: "12 passing" } },
    { id: "a-2", role: "assistant", text: "I started a session for the login fix and wrote the plan down.", artifactCards: [{ id: "art-login-plan", kind: "document", title: "Login plan" }] },
  ];
  await storeOrvoChat(session, { id: CHAT, title: "Nova", blocks: [{ id: "u-1", role: "user", text: "Start the tasks", orvoSpawnedSessions: spawned }, { id: "a-1", role: "assistant", text: "Started them.", artifactCards: [{ id: "doc-plan", kind: "document", title: "Release plan", summary: "What ships this week, by project." }, { id: "doc-chart", kind: "html", title: "Launch chart" }] }, ...turn] });
});

after(async () => {
  if (!session) return;
  await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM sessions WHERE cwd = '${q(project)}' OR id = '${CHAT}'`);
  sql(`DELETE FROM notes WHERE id IN ('art-login-plan', 'doc-plan', 'doc-chart')`);
});

test("the Sessions tab pages 32, 64 and 70 launches as the list scrolls; a search starts again at the top", async () => {
  await waitFor(() => page(`return !!document.querySelector('[data-orvo-row="${ORVO}"]')`), { what: "the orvo on the rail" });
  // The orvo's chat opens with its overview beside it.
  await page(`document.querySelector('[data-orvo-row="${ORVO}"]').click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [panel]), { what: "the overview" });
  await waitFor(async () => (await rowCount()) === 32, { what: "the first 32 rows" });
  assert.match(await page(`return document.querySelector(arguments[0] + ' [role=tab]').textContent`, [panel]), /Sessions\s*72/);
  assert.equal(await page(`return !!document.querySelector('[data-orvo-session-unavailable]')`), false, "deleted launches are filtered out");
  // A resolved row shows the stored session, not the launch's record of it.
  assert.match(await page(`return document.querySelector('[data-orvo-session="launch-69"]').textContent`), /Launched task 69/);
  await shot("orvo-launches-first-page");

  await scrollList();
  await waitFor(async () => (await rowCount()) === 64, { what: "64 rows once the sentinel nears" });
  await scrollList();
  await waitFor(async () => (await rowCount()) === 70, { what: "all 70 rows" });
  assert.equal(await page(`return !!document.querySelector('[data-launches-sentinel]')`), false);

  await page(`
    const input = document.querySelector(arguments[0] + ' input[aria-label="Search sessions"]');
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(input, "launched");
    input.dispatchEvent(new Event("input", { bubbles: true }));`, [panel]);
  await waitFor(async () => (await rowCount()) === 32, { what: "the first page again" });
  assert.equal(await page(`return document.querySelector(arguments[0] + ' .orvo-details-body').scrollTop`, [panel]), 0);
  await shot("orvo-launches-searched");
  // Escape clears the query: every launch is back.
  await session.click(`${panel} input[aria-label="Search sessions"]`);
  await session.typeKeys(KEY.escape);
  assert.equal(await page(`return document.querySelector(arguments[0] + ' input[aria-label="Search sessions"]').value`, [panel]), "");
  assert.equal(await page(`return document.querySelector(arguments[0] + ' input[aria-label="Search sessions"]').placeholder`, [panel]), "Search sessions...");
});

test("the filter button offers the session filters; Unavailable shows the deleted launches", async () => {
  await session.click(`${panel} button[aria-label="Filter sessions"]`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Filter sessions"]')`), { what: "the filter menu" });
  const items = await page(`return [...document.querySelectorAll('[role=menu][aria-label="Filter sessions"] [role^=menuitem]')].map((e) => e.textContent.trim())`);
  assert.deepEqual(items.slice(0, 2), ["Archived", "Unavailable"]);
  await waitFor(() => page(`return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)`), { what: "the menu to open" });
  await shot("orvo-launches-filter-menu");
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Filter sessions"] [role^=menuitem]')].find((e) => e.textContent.trim() === "Unavailable").click()`);
  await waitFor(async () => (await rowCount()) === 2, { what: "the two unavailable rows" });
  assert.equal(await page(`return document.querySelector(arguments[0] + ' button[aria-label="Filter sessions"]').dataset.active`, [panel]), "true");
  await session.click(`${panel} button[aria-label="Filter sessions"]`);
  await waitFor(() => page(`return !!document.querySelector('[role=menu][aria-label="Filter sessions"]')`), { what: "the filter menu again" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Filter sessions"] [role^=menuitem]')].find((e) => e.textContent.trim() === "Unavailable").click()`);
  await waitFor(async () => (await rowCount()) >= 32, { what: "the launches again" });
});

test("the Documents tab lists the documents and visuals the chat wrote", async () => {
  await page(`document.querySelector(arguments[0] + ' [data-overview-tab="documents"]').click()`, [panel]);
  const cards = await waitFor(
    () => page(`const c = [...document.querySelectorAll(arguments[0] + ' [data-document-card]')].map((e) => [e.getAttribute("aria-label"), e.querySelector(".orvo-document-summary").textContent]); return c.length ? c : undefined`, [panel]),
    { what: "the document cards" },
  );
  assert.deepEqual(cards, [
    ["Open document Login plan", "Document"],
    ["Open document Release plan", "What ships this week, by project."],
    ["Open visual Launch chart", "Visual"],
  ]);
  // The tab reports its count once its list has been drawn.
  await waitFor(() => page(`return document.querySelector(arguments[0] + ' [data-overview-tab="documents"]').textContent`, [panel]).then((t) => /Documents\s*3/.test(t)), { what: "the Documents count" });
  await waitFor(() => page(`return document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)`), { what: "the tab to open" });
  await shot("orvo-launches-documents");
  await page(`document.querySelector(arguments[0] + ' [data-overview-tab="sessions"]').click()`, [panel]);
  await waitFor(async () => (await rowCount()) >= 32, { what: "the launches again" });
});

test("deleted launches show only with Show unavailable, as inert rows", async () => {
  await page(`localStorage.setItem("orvex.sessionSidebarFilters", JSON.stringify({ showArchived: false, hiddenHarnesses: [], time: "all", status: { working: false, needsApproval: false, done: false }, showUnavailable: true }))`);
  // The tab reads the filters when it is shown.
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Habits")).click()`, [panel]);
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Sessions")).click()`, [panel]);
  await waitFor(async () => (await rowCount()) === 2, { what: "the two unavailable rows" });
  const facts = await page(`return [...document.querySelectorAll('[data-orvo-session-unavailable]')].map((e) => ({ inert: e.inert === true || e.hasAttribute("inert"), text: e.textContent, opacity: getComputedStyle(e).opacity }))`);
  assert.equal(facts.length, 2);
  for (const f of facts) {
    assert.equal(f.inert, true);
    assert.match(f.text, /Unavailable/);
    assert.equal(f.opacity, "0.5");
  }
  // An inert row takes no click.
  await page(`document.querySelector('[data-orvo-session-unavailable] [data-session-select]')?.click()`);
  assert.equal(await page(`return !!document.querySelector('[data-orvo-launched-session]')`), false);
  await shot("orvo-launches-unavailable");
  await page(`localStorage.removeItem("orvex.sessionSidebarFilters")`);
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Habits")).click()`, [panel]);
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Sessions")).click()`, [panel]);
  await waitFor(async () => (await rowCount()) === 32, { what: "the launches again" });
});

test("a turn of the chat: its status line, its cards, and its activity and sessions in the overview", async () => {
  const chat = `[data-orvo-view="${CHAT}"]`;
  const turn = `${chat} [data-transcript-turn="u-2"]`;
  await waitFor(() => page(`return document.querySelector(arguments[0] + ' [data-orvo-work]')?.textContent`, [turn]).then((t) => t === "Nova worked for 1m 5s"), { what: "the settled status line" });
  const facts = await page(`const t = document.querySelector(arguments[0]);
    return { fold: !!t.querySelector('[data-work-fold]'), steps: t.textContent.includes("npm test"), card: t.querySelector('[data-launched-session="launch-05"]')?.getAttribute("aria-label"),
      state: t.querySelector('[data-launched-session="launch-05"]')?.dataset.state, artifact: t.querySelector('[data-artifact-results] [data-artifact-card="art-login-plan"]')?.getAttribute("aria-label"),
      afterAnswer: t.querySelector('[data-launched-sessions]')?.previousElementSibling?.textContent ?? "", ranFor: t.querySelector('[data-turn-actions]').textContent.includes("Ran for"), turnClass: t.className }`, [turn]);
  assert.equal(facts.fold, false, "no fold in an orvo's chat");
  assert.equal(facts.steps, false, "the work's steps stay in the side panel");
  assert.match(facts.card, /^Open session .+, done$/);
  assert.equal(facts.state, "done");
  assert.match(facts.afterAnswer, /started a session for the login fix/);
  assert.equal(facts.artifact, "Open document Login plan");
  assert.equal(facts.ranFor, false);
  assert.match(facts.turnClass, /transcript-turn-orvo/);
  await page(`document.querySelector(arguments[0]).scrollIntoView({ block: "end" })`, [turn]);
  await shot("orvo-chat-turn");

  // Show activity: the overview shows the turn's work in order.
  await page(`document.querySelector(arguments[0] + ' [data-turn-actions] button[aria-label="Show activity"]').click()`, [turn]);
  await waitFor(() => page(`return [...document.querySelectorAll(arguments[0] + ' [data-orvo-activity-block]')].map((e) => e.dataset.orvoActivityBlock).join(" ")`, [panel]).then((ids) => ids === "r-2 t-2 a-2"), { what: "the turn's activity in the overview" });
  assert.equal(await page(`return document.querySelector(arguments[0] + ' [data-turn-actions] button[aria-label="Hide activity"]')?.getAttribute("aria-pressed")`, [turn]), "true");
  assert.match(await page(`return document.querySelector(arguments[0] + ' [aria-label="Activity in chronological order"]').textContent`, [panel]), /12 passing|npm test/);
  await shot("orvo-chat-activity");
  // Hide activity goes back to the overview's tabs; the overview was open before, so it stays.
  await page(`document.querySelector(arguments[0] + ' [data-turn-actions] button[aria-label="Hide activity"]').click()`, [turn]);
  await waitFor(() => page(`return !document.querySelector(arguments[0] + ' [data-orvo-activity]') && !!document.querySelector(arguments[0] + ' [data-orvo-session]')`, [panel]), { what: "the overview's tabs again" });

  // Show sessions: the Sessions tab lists what this turn started.
  const sessionsButton = `${turn} [data-turn-actions] [data-show-sessions]`;
  assert.equal(await page(`return document.querySelector(arguments[0]).title`, [sessionsButton]), "Show sessions (1)");
  await page(`document.querySelector(arguments[0]).click()`, [sessionsButton]);
  await waitFor(async () => (await rowCount()) === 1 && (await page(`return !!document.querySelector(arguments[0] + ' [data-orvo-session="launch-05"]')`, [panel])), { what: "the turn's one session" });
  assert.equal(await page(`return !!document.querySelector(arguments[0] + ' [data-orvo-activity]')`, [panel]), false);
  await shot("orvo-chat-turn-sessions");

  // The card opens its session beside the chat and shows it pressed.
  await page(`document.querySelector(arguments[0] + ' [data-launched-session="launch-05"]').click()`, [turn]);
  await waitFor(() => page(`return !!document.querySelector('[data-overview-page="session:launch-05"] [data-session-pane="launch-05"]')`), { what: "the card's session page" });
  await waitFor(() => page(`return document.querySelector(arguments[0] + ' [data-launched-session="launch-05"]').getAttribute("aria-pressed")`, [turn]).then((p) => p === "true"), { what: "the card pressed" });
  await page(`document.querySelector('[data-overview-page="session:launch-05"] button[aria-label="Back"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-overview-page="session:launch-05"]')`), { what: "the page dropped" });
  // The tab shows all the orvo's sessions again.
  await page(`[...document.querySelectorAll(arguments[0] + ' [role=tab]')].find((t) => t.textContent.startsWith("Sessions")).click()`, [panel]);
  await waitFor(async () => (await rowCount()) === 32, { what: "all the launches again" });
});

test("a turn at work shows the orvo's mascot, name and what it does now, and a note it was given", async () => {
  const chat = `[data-orvo-view="${CHAT}"]`;
  const setChat = (patch) =>
    page(
      `const root = window.__orvexWorkspace.root;
      root.store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === arguments[0] ? { ...x, ...arguments[1] } : x)) }))`,
      [CHAT, patch],
    );
  const before = await page(`return window.__orvexWorkspace.root.store.get().sessions.find((x) => x.id === arguments[0]).blocks`, [CHAT]);
  const prompt = { id: "u-3", role: "user", text: "Check the build", startedAt: Date.now(), noteCard: { slug: "build-notes", title: "Build notes", project } };
  await setChat({ busy: true, blocks: [...before, prompt, { id: "r-3", role: "reasoning", text: "Looking at the logs." }, { id: "t-3", role: "tool", text: "Run npm run build", tool: { callId: "c-3", title: "Run npm run build", kind: "execute", status: "in_progress" } }] });
  const line = `${chat} [data-transcript-turn="u-3"] [data-orvo-work="active"]`;
  await waitFor(() => page(`return document.querySelector(arguments[0] + ' [data-orvo-work-status]')?.dataset.orvoWorkStatus`, [line]).then((t) => t === "Running command…"), { what: "the live status line" });
  assert.match(await page(`return document.querySelector(arguments[0]).textContent`, [line]), /^Nova·/);
  assert.equal(await page(`return !!document.querySelector(arguments[0] + ' svg')`, [line]), true, "the mascot leads the line");
  assert.equal(await page(`return document.querySelector(arguments[0] + ' [data-orvo-work-toggle]').title`, [line]), "Show activity");
  const noteProject = await page(`return document.querySelector(arguments[0] + ' [data-note-card] [data-note-project]')?.textContent`, [`${chat} [data-transcript-turn="u-3"]`]);
  assert.equal(noteProject, "launches-project");
  await new Promise((r) => setTimeout(r, 400));
  await shot("orvo-chat-working");
  await setChat({ busy: false, blocks: before });
  await waitFor(() => page(`return !document.querySelector(arguments[0] + ' [data-transcript-turn="u-3"]')`, [chat]), { what: "the turn gone again" });
});

test("a row opens its session as a page of the overview; Back slides it away", async () => {
  await page(`document.querySelector(arguments[0] + ' [data-orvo-session="launch-69"] [data-session-select]').click()`, [panel]);
  await waitFor(() => page(`return !!document.querySelector('[data-overview-page="session:launch-69"] [data-orvo-launched-session] [data-session-pane="launch-69"]')`), { what: "the session's page" });
  await waitFor(() => page(`return document.querySelector('[data-overview-base]').style.transform === "translateX(-18%)" && document.querySelector('[data-overview-page="session:launch-69"]').style.transform === "none"`), { what: "the page over the covered tabs" });
  assert.equal(await page(`return document.querySelector('[data-overview-base]').inert`), true);
  await new Promise((r) => setTimeout(r, 400));
  await shot("orvo-launches-session-page");
  await page(`document.querySelector('[data-overview-page="session:launch-69"] button[aria-label="Back"]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-overview-page="session:launch-69"]')`), { what: "the page dropped" });
  assert.equal(await page(`return document.querySelector('[data-overview-base]').style.transform`), "none");
});

test("Open in workspace leaves the orvo view for the session's tab", async () => {
  await page(`document.querySelector(arguments[0] + ' [data-orvo-session="launch-69"] [data-session-select]').click()`, [panel]);
  const button = '[data-overview-page="session:launch-69"] button[aria-label="Open in workspace"]';
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [button]), { what: "the session's page" });
  await page(`document.querySelector(arguments[0]).click()`, [button]);
  await waitFor(
    () => page(`const s = window.__orvexWorkspace.state(); const tab = s.tabs.find((t) => t.id === s.activeTabId);
      return !document.querySelector('[data-orvo-view]:not([hidden])') && !document.querySelector(arguments[0]) && JSON.stringify(tab.layout).includes("launch-69")`, [panel]),
    { what: "the session in the workspace, the orvo view and its overview gone" },
  );
  await shot("orvo-launches-open-in-workspace");
});
