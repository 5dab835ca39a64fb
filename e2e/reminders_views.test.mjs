// Reminders in the real program: "Remind me" in a conversation's menu sets
// a reminder and the conversation shows in the "Reminders" group; "Cancel
// reminder" takes it away; a reminder that falls due shows in the "Due
// reminders" panel once the reminder service fires it, and "Dismiss" clears it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openStoredChat, programPids, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "reminders-project");
const ID = "reminders-e2e";
const ROW = `[data-session-card="${ID}"]`;
const READY = [`!!document.querySelector('${ROW}') && !document.getElementById('boot-splash')`, "the conversation's sidebar row"];
let session;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);

const record = {
  id: ID,
  cwd: project,
  harness: "claude",
  model: "claude:claude-sonnet-4-6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "claude · Check the release build",
  blocks: [
    { id: "u1", role: "user", text: "Check the release build", startedAt: Date.now() - 60_000 },
    { id: "a1", role: "assistant", text: "The build passes." },
  ],
};

const stored = async () => {
  const r = await invokeIn(session, "reminder_list");
  assert.equal(r.ok, true, JSON.stringify(r));
  return r.value;
};
const menuItems = (label) =>
  page(`return [...document.querySelectorAll('[role=menu][aria-label="${label}"] [role^=menuitem]')].map((e) => e.textContent.replace(/\\s+/g, ' ').trim())`);
const clickItem = (menu, text) =>
  page(`[...document.querySelectorAll('[role=menu][aria-label="${menu}"] [role^=menuitem]')].find((e) => e.textContent.includes(arguments[0])).click()`, [text]);
const openRowMenu = () =>
  page(`const r = document.querySelector('${ROW}').getBoundingClientRect(); document.querySelector('${ROW}').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: r.left + 20, clientY: r.top + 8 }))`);

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  session = await openStoredChat(record, READY);
  await session.windowRect({ width: 1280, height: 820 });
});

after(async () => {
  if (!session) return;
  await invokeIn(session, "reminder_clear", { sessionIds: [ID], expectedDueAt: null }).catch(() => undefined);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 }).catch(() => undefined);
  sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("Remind me sets a reminder the Reminders group shows, and Cancel reminder clears it", async () => {
  await openRowMenu();
  await waitFor(async () => (await menuItems("Session actions")).some((t) => t.startsWith("Remind me")), { what: "the session menu" });
  assert.equal((await menuItems("Session actions")).some((t) => t.startsWith("Cancel reminder")), false);
  await page(`[...document.querySelectorAll('[role=menu][aria-label="Session actions"] [role^=menuitem]')].find((e) => e.textContent.includes('Remind me')).dispatchEvent(new PointerEvent('pointerenter', { bubbles: true }))`);
  await clickItem("Session actions", "Remind me");
  const presets = await waitFor(async () => {
    const items = await menuItems("Remind me");
    return items.length === 5 ? items : null;
  }, { what: "the preset submenu" });
  assert.match(presets[0], /^In 1 hour \(\d{1,2}:\d{2}\)$/);
  assert.deepEqual(presets.slice(2), ["This evening (18:00)", "Tomorrow (9:00)", "Next week (Mon 9:00)"]);
  await shot("reminders-menu");
  const before = Date.now();
  await clickItem("Remind me", "Tomorrow (9:00)");
  await waitFor(async () => (await stored()).length === 1, { what: "the reminder stored" });
  const [r] = await stored();
  const due = new Date(r.dueAt);
  assert.deepEqual([due.getHours(), due.getMinutes(), r.dueAt > before], [9, 0, true]);
  await waitFor(() => page(`return !!document.querySelector('[data-session-group="reminders"]')`), { what: "the Reminders group" });

  await openRowMenu();
  await waitFor(async () => (await menuItems("Session actions")).some((t) => t.startsWith("Cancel reminder")), { what: "Cancel reminder in the menu" });
  await clickItem("Session actions", "Cancel reminder");
  await waitFor(async () => (await stored()).length === 0, { what: "the reminder cleared" });
  await waitFor(() => page(`return !document.querySelector('[data-session-group="reminders"]')`), { what: "the Reminders group gone" });
});

test("a reminder that falls due shows in the Due reminders panel, and Dismiss clears it", async () => {
  const set = await invokeIn(session, "reminder_set", { sessionIds: [ID], dueAt: Date.now() + 1500 });
  assert.equal(set.ok, true, JSON.stringify(set));
  await waitFor(() => page(`return !!document.querySelector('[data-due-reminder="${ID}"]')`), { what: "the due reminder in the panel", timeoutMs: 40000 });
  const text = await page(`return document.querySelector('[data-due-reminders]').innerText`);
  assert.match(text, /Due reminders/);
  assert.match(text, /Check the release build/);
  assert.match(text, /Desktop alerts are off\. Enable in Settings\./);
  await shot("reminders-due-panel");
  await page(`[...document.querySelectorAll('[data-due-reminder="${ID}"] button')].find((b) => b.textContent === 'Dismiss').click()`);
  await waitFor(async () => (await stored()).length === 0, { what: "the due reminder cleared" });
  await waitFor(() => page(`return !document.querySelector('[data-due-reminders]')`), { what: "the panel gone" });
});

test("Open session on a due reminder opens the conversation in the window that shows it", async () => {
  const ID2 = "reminders-e2e-second";
  const other = { ...record, id: ID2, title: "claude · Review the second window", blocks: [{ id: "u1", role: "user", text: "Review the second window", startedAt: Date.now() - 30_000 }] };
  assert.equal((await invokeIn(session, "session_upsert", { session: other })).ok, true);
  const first = await session.cmd("GET", "/window");
  await session.cmd("POST", "/window/new", { type: "window" });
  const second = (await session.cmd("GET", "/window/handles")).find((h) => h !== first);
  try {
    await session.cmd("POST", "/window", { handle: second });
    const row = `[data-session-card="${ID2}"]`;
    await waitFor(() => page(`return !!document.querySelector('${row}') && !document.getElementById('boot-splash')`), { what: "the second window's sidebar row", timeoutMs: 30000 });
    await page(`window.__opened = []; window.__ORVEX__.listen('orvex:reminder-open', () => window.__opened.push(Date.now()))`);
    await session.executeAsync(`const [id, done] = arguments; window.__orvexWorkspace.root.sessions.openSession(id).then(() => done(true), (e) => done(String(e)))`, [ID2]);
    const shows = () => page(`return window.__orvexWorkspace.state().sessions.some((s) => s.id === arguments[0])`, [ID2]);
    await waitFor(shows, { what: "the conversation open in the second window" });
    const label = await page("return window.__ORVEX__.windowLabel");

    // The first window, which does not show it, presses Open session on its due reminder.
    await session.cmd("POST", "/window", { handle: first });
    assert.equal(await shows(), false);
    const set = await invokeIn(session, "reminder_set", { sessionIds: [ID2], dueAt: Date.now() + 1500 });
    assert.equal(set.ok, true, JSON.stringify(set));
    await waitFor(() => page(`return !!document.querySelector('[data-due-reminder="${ID2}"]')`), { what: "the due reminder in the first window", timeoutMs: 40000 });
    await shot("reminders-open-two-windows");
    await page(`[...document.querySelectorAll('[data-due-reminder="${ID2}"] button')].find((b) => b.textContent === 'Open session').click()`);
    // The second window collects the request, opens the conversation and clears the reminder.
    await waitFor(async () => (await stored()).length === 0, { what: "the reminder cleared by the window that opened it" });
    assert.equal(await shows(), false, "the first window did not open it");
    await session.cmd("POST", "/window", { handle: second });
    assert.equal(await page("return window.__ORVEX__.windowLabel"), label);
    assert.ok((await page("return window.__opened.length")) >= 1, "the open request's event reached the second window");
    assert.equal(await shows(), true);
  } finally {
    await session.cmd("POST", "/window", { handle: second }).catch(() => undefined);
    await session.cmd("DELETE", "/window").catch(() => undefined);
    await session.cmd("POST", "/window", { handle: first });
    await invokeIn(session, "reminder_clear", { sessionIds: [ID2], expectedDueAt: null }).catch(() => undefined);
    sql(`DELETE FROM sessions WHERE id = '${ID2}'`);
  }
});
