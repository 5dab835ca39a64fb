// The Activity view in the real program over a real activity.db: it opens
// from "Activity" in the new-tab menu and the rail, shows the tiles, the
// timeline and the log of the rows the day holds, the week's and month's
// charts, a past day's window, the notes chip and its panel, and its
// settings link opens the tracker's row. A chat with the real claude
// (offline, against the loopback model server) lands its prompt and its
// finished turn in activity.db through the window's tracker, and an Ask chat
// reads the log with "activity.read" through the app client.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { closeForgetting, E2E_WORK, invokeIn, KEY, openWithWorkspace, shot as screenshot, sql, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const noClaude = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;

const ACTIVITY_DB = path.join(E2E_WORK, "data", "com.orvex.desktop", "activity.db");
const project = path.join(E2E_WORK, "activity-view-project");
const CHAT = "activity-view-chat";
const SEEDED = "activity-view-seeded";
const COMPOSER = `[data-composer="${CHAT}"] [data-composer-input]`;
let session;
let fake;

const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const has = (css) => page("return !!document.querySelector(arguments[0])", [css]);
const text = (css) => page("return document.querySelector(arguments[0])?.innerText ?? null", [css]);
const activitySql = (statement, options = {}) => sql(statement, { ...options, db: ACTIVITY_DB });
const clickText = (css, label) => page("const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); if (b) b.click(); return !!b", [css, label]);

const local = (daysBack, h, m = 0) => {
  const d = new Date();
  d.setDate(d.getDate() - daysBack);
  d.setHours(h, m, 0, 0);
  return d.getTime();
};
// A past day that lies in this week and this month where it can, so the charts show it.
const PAST = 3;

const lastUserText = (q) => contentTexts(q.messages?.at(-1)?.content).join("\n");
const allText = (q) => (q.messages ?? []).map((m) => contentTexts(m.content).join("\n")).join("\n");
function answerFor(q) {
  const last = lastUserText(q);
  if (last.includes("<tool_result>")) return { id: "msg_activity_done", deltas: ["You worked on ", "activity-view-project."] };
  if (allText(q).includes("<orvex_activity>")) {
    // The command exactly as the instructions give it, with the day of the seeded rows.
    const line = /Read data with: (.+)$/m.exec(allText(q))?.[1] ?? "false";
    const day = new Date(local(PAST, 12));
    const date = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, "0")}-${String(day.getDate()).padStart(2, "0")}`;
    const command = line.replace(/'\{.*\}'$/, `'${JSON.stringify({ start: date, end: date, include: ["events", "notes"] })}'`);
    return { id: "msg_activity_read", tool: { id: "toolu_activity_read", name: "Bash", input: { command, description: "Read activity" } } };
  }
  return { id: "msg_activity_hello", deltas: ["Hello", " from the fake model."] };
}

async function record(event) {
  const answer = await invokeIn(session, "activity_record", { event: { sessionId: SEEDED, harness: "codex", model: "gpt-5", cwd: project, title: "Seeded work", tzOffsetMin: -new Date().getTimezoneOffset(), ...event } });
  assert.ok(answer.ok, JSON.stringify(answer.error));
}

async function openFromNewTabMenu() {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Activity'))`), { what: "Activity in the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Activity')).click()`);
  await waitFor(() => has("[data-activity-view] .activity-tiles"), { what: "the view's tiles", timeoutMs: 20000 });
}

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  if (!noClaude) fake = await startFakeAnthropic(answerFor, { port: modelPort });
  const snapshot = {
    tabs: [{ kind: "session", id: "tab-activity", layout: { type: "leaf", id: CHAT }, focusedId: CHAT, editorPanes: [], terminalPanes: [] }],
    sessions: [{ id: CHAT, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "" }],
    activeTabId: "tab-activity",
    projectCwd: project,
  };
  session = await openWithWorkspace(snapshot, [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the chat's composer"], { scriptMs: 60000 });
  // Today (just now, so a run soon after midnight keeps them on the day): a prompt and its finished turn;
  // the past day: one turn of 30 minutes.
  await record({ kind: "prompt", blockId: "av-u1", text: "Add the export button", at: Date.now() - 2_000 });
  await record({ kind: "turn", blockId: "av-u1", text: "Added the button to the toolbar.", at: Date.now() - 1_000, durationMs: 15 * 60_000 });
  // The core keeps only recent times for what a window reports, so the past day's rows go in as stored rows.
  activitySql(`INSERT INTO activity_events (ts, kind, block_id, session_id, harness, model, cwd, branch, title, text, duration_ms) VALUES
    (${local(PAST, 10, 15)}, 'prompt', 'av-u0', '${SEEDED}', 'codex', 'gpt-5', '${project}', 'main', 'Seeded work', 'Look at the flaky test', NULL),
    (${local(PAST, 10, 45)}, 'turn', 'av-u0', '${SEEDED}', 'codex', 'gpt-5', '${project}', 'main', 'Seeded work', 'The test waited on a timer.', ${30 * 60_000})`);
  const [first, last] = activitySql(`SELECT min(id) || ' ' || max(id) FROM activity_events WHERE session_id = '${SEEDED}'`).split(" ");
  activitySql(`INSERT INTO activity_notes (ts, first_event_id, last_event_id, body, kind) VALUES (${Date.now()}, ${first}, ${last}, '- Added the export button\n- Toolbar tidied', 'prompts')`);
});

after(async () => {
  activitySql(`DELETE FROM activity_events WHERE session_id = '${SEEDED}' OR session_id = '${CHAT}'`);
  activitySql(`DELETE FROM activity_notes WHERE body LIKE '- Added the export button%'`);
  if (session) {
    await page("localStorage.removeItem('orvex.activity.sources.v1'); localStorage.removeItem('orvex.activity.collapsed.v1')").catch(() => undefined);
    const asks = (await page("return JSON.parse(localStorage.getItem('orvex.activityAsk.v1') ?? '{\"ids\":[]}').ids").catch(() => [])) ?? [];
    await page("localStorage.removeItem('orvex.activityAsk.v1')").catch(() => undefined);
    await closeForgetting(session, [CHAT, ...asks]);
  }
  if (fake) await fake.close();
});

test("the view opens from the new-tab menu over the day's rows; week, month and a past day show their charts and window", async () => {
  await openFromNewTabMenu();
  await waitFor(async () => /Add the export button/.test((await text("[data-activity-log]")) ?? ""), { what: "the seeded prompt in the log" });
  assert.equal(await text("[data-activity-heading]"), "Today");
  const tiles = await page(`return [...document.querySelectorAll('[data-tile]')].map((t) => [t.dataset.tile, t.querySelector('.activity-tile-caption').textContent])`);
  assert.deepEqual(tiles.map(([label]) => label), ["You, active", "Agents working", "Prompts", "Meetings"]);
  assert.deepEqual(tiles.find(([label]) => label === "Prompts")[1], "Sent from Orvex");
  assert.deepEqual(tiles.find(([label]) => label === "Meetings")[1], "Needs ActivityWatch");
  // No ActivityWatch on this machine: the card says so with the summary's own error.
  const card = await text("[data-activity-watch-card]");
  assert.match(card, /Add your own time, apps, and meetings/);
  assert.match(card, / It is free, open source, and keeps data on this machine\. Orvex reads it locally\./);
  assert.match(card, /Get ActivityWatch/);
  assert.match(await text("[data-activity-log]"), /Finished: Added the button to the toolbar\./);
  assert.match(await text("[data-activity-log]"), /Added the export button/);
  assert.equal(await page(`return document.querySelector('[aria-label="Next day"]').disabled`), true);
  assert.equal(await has('[data-section="projects"] [data-project="activity-view-project"]'), true);
  await shot("activity-day");

  await clickText('[aria-label="Period length"] button', "Week");
  await waitFor(() => has("[data-activity-view][data-scope=week] [data-activity-chart]"), { what: "the week's chart" });
  assert.match(await text("[data-activity-summary]"), /Turn on Activity notes to write summaries with agy\./);
  assert.equal(await page(`return [...document.querySelectorAll('[data-activity-summary] button')].find((b) => b.textContent === 'Write summary')?.disabled`), true);
  await shot("activity-week");
  await clickText('[aria-label="Period length"] button', "Month");
  await waitFor(() => has("[data-activity-view][data-scope=month] [data-activity-chart]"), { what: "the month's chart" });
  await shot("activity-month");

  // The chart opens its day in the Day scope.
  const pastDay = new Date(local(PAST, 0)).setHours(0, 0, 0, 0);
  if (!(await has(`[data-chart-day="${pastDay}"]`))) await page(`document.querySelector('[aria-label="Previous month"]').click()`);
  await waitFor(() => has(`[data-chart-day="${pastDay}"]`), { what: "the past day's bar" });
  await page(`document.querySelector('[data-chart-day="${pastDay}"]').click()`);
  await waitFor(() => has("[data-activity-view][data-scope=day] [data-activity-timeline]"), { what: "the past day" });
  // Only a turn from 10:15 to 10:45: the window runs from 08:00 to 14:00.
  assert.equal(await page(`return document.querySelector('[data-activity-timeline]').dataset.window`), "8-14");
  assert.equal(await page(`return document.querySelector('[aria-label="Next day"]').disabled`), false);
  assert.equal(await page(`return !!document.querySelector('.activity-now')`), false);
  assert.equal(await clickText(".activity-period-bar button", "Today"), true);
  await waitFor(async () => (await text("[data-activity-heading]")) === "Today", { what: "back to today" });
});

test("the notes chip's panel, the settings link and the rail's Activity row", async () => {
  if (!(await has("[data-activity-view]"))) await openFromNewTabMenu();
  await waitFor(async () => /^AI notes: Off\./.test((await page(`return document.querySelector('[data-activity-chip]').getAttribute('aria-label')`)) ?? ""), { what: "the chip off" });
  await page(`document.querySelector('[data-activity-chip]').click()`);
  await waitFor(() => has("[data-activity-notes-panel]"), { what: "the AI notes panel" });
  const panel = await text("[data-activity-notes-panel]");
  for (const part of ["AI notes", "Notes today", "agy calls today", "Failed today", "Notes are off.", "Activity settings", "Retry now"]) assert.ok(panel.includes(part), `${part} in ${panel}`);
  await shot("activity-notes-panel");
  // The highlight lasts a moment, shorter than a poll can take on a busy machine: the page notes it as it comes.
  await page(`window.__activityRowRevealed = false;
    const seen = () => !!document.querySelector('[data-setting-id="activity-tracker"][data-revealed]');
    const watch = new MutationObserver(() => { if (seen()) { window.__activityRowRevealed = true; watch.disconnect(); } });
    watch.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-revealed"] });`);
  await clickText("[data-activity-notes-panel] button", "Activity settings");
  await waitFor(() => has('[data-settings-view] [data-setting-id="activity-tracker"]'), { what: "the tracker's row in settings" });
  assert.equal(await page(`return document.querySelector('[data-settings-view]').getAttribute('data-section')`), "general");
  await waitFor(() => page("return window.__activityRowRevealed === true"), { what: "the row revealed" });
  await shot("activity-settings-row");
  await page(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
  await session.typeKeys(KEY.escape);
  await waitFor(() => page("return !document.querySelector('[data-settings-view]')"), { what: "settings closed" });
  assert.equal(await has('[data-views-list] [data-view-entry="activity"]'), true);
  await page(`document.querySelector('[data-views-list] [data-view-entry="activity"]').click()`);
  await waitFor(() => has("[data-activity-view]"), { what: "the view from the rail" });
});

test("a live chat's prompt and finished turn land in activity.db once, through the window's tracker", { skip: noClaude }, async () => {
  await session.typeKeys(KEY.escape);
  await waitFor(() => page("return !document.querySelector('[data-activity-view]')"), { what: "the view closed with Escape" });
  await session.click(COMPOSER);
  await session.typeKeys("Say hello.");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => {
    const s = await page("return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])", [CHAT]);
    return s && !s.busy && s.lastText === "Hello from the fake model.";
  }, { timeoutMs: 60000, what: "the answer" });
  const rows = await waitFor(() => {
    const found = activitySql(`SELECT kind, text, duration_ms >= 0 AS timed FROM activity_events WHERE session_id = '${CHAT}' ORDER BY id`, { json: true });
    return found.length >= 2 ? found : undefined;
  }, { what: "the chat's rows in activity.db" });
  assert.deepEqual(rows, [
    { kind: "prompt", text: "Say hello.", timed: null },
    { kind: "turn", text: "Hello from the fake model.", timed: 1 },
  ]);
});

test("an Ask chat's agent reads the log with activity.read through the app client", { skip: noClaude }, async () => {
  await openFromNewTabMenu();
  await clickText('[aria-label="Activity view"] button', "Ask");
  const composer = await waitFor(() => page("return document.querySelector('[data-activity-ask] [data-agent-chat-composer]')?.getAttribute('data-agent-chat-composer') ?? null"), { what: "the Ask chat's composer", timeoutMs: 30000 });
  assert.deepEqual(await page("return JSON.parse(localStorage.getItem('orvex.activityAsk.v1')).ids"), [composer]);
  await shot("activity-ask-empty");
  assert.equal(await page("return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.id === arguments[0]).runtimeMode", [composer]), "auto");
  // Claude Code's auto mode needs its online safety check, which an offline run does not have:
  // here the chat asks before it runs the command, and the person allows it.
  await page("window.__orvexWorkspace.root.store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === arguments[0] ? { ...s, runtimeMode: 'supervised' } : s)) }))", [composer]);
  await session.click(`[data-activity-ask] [data-agent-chat-composer="${composer}"] [data-composer-input]`);
  await session.typeKeys("What did I work on that day?");
  await session.typeKeys(KEY.enter);
  // The turn carries the instructions block, and the read's reply reaches the model as the tool's result.
  const asked = await waitFor(() => fake.requests.find((q) => allText(q).includes("<orvex_activity>")), { timeoutMs: 60000, what: "the Ask turn at the model" });
  assert.match(allText(asked), /Read data with: .+ app activity\.read --json '\{"start":"YYYY-MM-DD","end":"YYYY-MM-DD","include":\["notes","apps"\]\}'/);
  assert.match(allText(asked), /<\/orvex_activity>/);
  await waitFor(async () => {
    await page("[...document.querySelectorAll('[data-activity-ask] [data-approval-buttons] button')].find((x) => x.textContent === 'Allow once')?.click()");
    return fake.requests.some((q) => lastUserText(q).includes("<tool_result>"));
  }, { timeoutMs: 60000, what: "the tool's result at the model" });
  const resultBlock = fake.requests.find((q) => lastUserText(q).includes("<tool_result>")).messages.at(-1).content.find((c) => c.type === "tool_result");
  const result = typeof resultBlock.content === "string" ? resultBlock.content : contentTexts(resultBlock.content).join("\n");
  assert.match(result, /"ok":\s*true/);
  assert.match(result, /Look at the flaky test/);
  assert.match(result, /The test waited on a timer\./);
  assert.match(result, /"timezone":\s*"[+-]\d\d:\d\d"/);
  await waitFor(async () => /You worked on activity-view-project\./.test((await text("[data-activity-ask]")) ?? ""), { timeoutMs: 60000, what: "the answer in the Ask chat" });
  await shot("activity-ask-answered");
});
