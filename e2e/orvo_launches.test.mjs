// An orvo's overview in the real program: its Sessions tab over 70 stored
// sessions it started (and two since deleted) pages 32, 64, then 70 rows as
// the list is scrolled, a search returns it to the first page, deleted ones
// show only with "Show unavailable" as inert rows, and a row opens its
// session as a page of the overview.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, programPids, shot, sql, waitFor } from "./webdriver.mjs";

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
  const stored = await invokeIn(session, "orvo_session_upsert", {
    session: { id: CHAT, cwd: path.join(E2E_WORK, "home"), harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "auto", title: "Nova", blocks: [{ id: "u-1", role: "user", text: "Start the tasks", orvoSpawnedSessions: spawned }, { id: "a-1", role: "assistant", text: "Started them." }] },
    afterBlockId: null,
    fromBlockId: null,
    blocksChanged: true,
    appendOnly: false,
  });
  assert.equal(stored.ok, true, JSON.stringify(stored));
});

after(async () => {
  if (!session) return;
  await page(`localStorage.removeItem("orvex:orvo-roster")`).catch(() => undefined);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql(`DELETE FROM sessions WHERE cwd = '${q(project)}' OR id = '${CHAT}'`);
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
