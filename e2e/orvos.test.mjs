// Orvos in the real program: the rail's "Meet Orvos" card creates an orvo
// whose folder the core makes in the data folder; its settings dialog edits
// the soul on disk (a change made meanwhile offers "Keep mine") and the
// memory through MEMORY.md, refusing an entry whose line changed underneath.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { KEY, openProgram, shot, waitFor, E2E_WORK, invokeIn } from "./webdriver.mjs";

const orvosDir = path.join(E2E_WORK, "data", "com.orvex.desktop", "orvos");
let session;
const page = (script, args = []) => session.execute(script, args);
const has = (css) => page("return !!document.querySelector(arguments[0])", [css]);
const text = (css) => page("const e = document.querySelector(arguments[0]); return e ? (e.value ?? e.textContent) : null", [css]);
const roster = async () => JSON.parse((await page("return localStorage.getItem('orvex:orvo-roster')")) ?? "[]");
const clickText = (selector, label) =>
  page("[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]).click()", [selector, label]);

before(async () => {
  session = await openProgram(["!!document.querySelector('[data-project-rail]')", "the rail"]);
  await page("localStorage.removeItem('orvex:orvo-roster'); window.dispatchEvent(new Event('orvex:orvos-changed'))");
});

after(async () => {
  await page("localStorage.removeItem('orvex:orvo-roster')").catch(() => undefined);
  await session?.close();
});

test("the Meet Orvos card creates an orvo with its folder and opens its settings", async () => {
  await waitFor(() => has('[data-project-rail] [aria-label="Meet Orvos"]'), { what: "the Meet Orvos card" });
  assert.match(await text('[aria-label="Meet Orvos"]'), /Agents of your own that work across your projects and run habits on their own\./);
  await shot("orvos-meet");
  await clickText('[aria-label="Meet Orvos"] button', "Create orvo");
  await waitFor(async () => (await roster()).length === 1, { what: "the new orvo" });
  const [orvo] = await roster();
  await waitFor(() => has("[data-orvo-row]"), { what: "the orvo's row" });
  await waitFor(() => has('[aria-label="OrvoInvader overview"]'), { what: "the details panel" });
  assert.match(await text('[aria-label="OrvoInvader overview"]'), /Ask OrvoInvader to start a session on one of your projects/);
  await shot("orvos-details");
  // The options button shows on hover; a right click opens the same menu.
  await page("document.querySelector('[data-orvo-row]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 60, clientY: 140 }))");
  await waitFor(() => has('[role=menu][aria-label="Orvo options"]'), { what: "the options menu" });
  await clickText('[role=menu][aria-label="Orvo options"] [role=menuitem]', "Settings…");
  await waitFor(() => page("return [...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('OrvoInvader settings'))"), { what: "the settings dialog" });
  await waitFor(() => fs.existsSync(path.join(orvosDir, orvo.id, "SOUL.md")), { what: "the default soul on disk" });
  assert.equal(fs.readFileSync(path.join(orvosDir, orvo.id, "MEMORY.md"), "utf8"), "");
  assert.equal(
    fs.readFileSync(path.join(orvosDir, orvo.id, "SOUL.md"), "utf8"),
    "# Soul\n\n## Standing instructions\n- (Add anything it should always keep in mind.)\n",
  );
  await shot("orvos-settings-general");
});

test("the soul editor saves on blur and offers Keep mine after a change made meanwhile", async () => {
  const [orvo] = await roster();
  const soul = path.join(orvosDir, orvo.id, "SOUL.md");
  await clickText(".orvo-settings-tab", "Soul");
  await waitFor(() => has(".orvo-soul-field"), { what: "the soul editor" });
  await session.click(".orvo-soul-field");
  await page("const f = document.querySelector('.orvo-soul-field'); f.setSelectionRange(f.value.length, f.value.length)");
  await session.typeKeys("- Answer briefly." + KEY.enter);
  assert.match(await text(".orvo-soul-field"), /- Answer briefly\.\n$/);
  await session.click(".orvo-settings-tab[aria-selected=true]");
  await waitFor(() => fs.readFileSync(soul, "utf8").endsWith("- Answer briefly.\n"), { what: "the saved soul" });

  // Another writer changes the file during an edit; the save meets the conflict.
  await session.click(".orvo-soul-field");
  await session.typeKeys("- Mine." + KEY.enter);
  await invokeIn(session, "orvo_save", { orvo: orvo.id, path: "SOUL.md", text: "# Soul\n\nTheirs.\n" });
  await session.click(".orvo-settings-tab[aria-selected=true]");
  await waitFor(() => has(".orvo-conflict"), { what: "the conflict notice" });
  assert.equal(await text(".orvo-conflict span"), "OrvoInvader changed this while you were editing.");
  await shot("orvos-soul-conflict");
  await clickText(".orvo-conflict button", "Keep mine");
  await waitFor(() => fs.readFileSync(soul, "utf8").endsWith("- Mine.\n"), { what: "mine kept" });
  await waitFor(async () => !(await has(".orvo-conflict")), { what: "the notice gone" });
});

test("the memory view adds, refuses a changed line and forgets through MEMORY.md", async () => {
  const [orvo] = await roster();
  const memory = path.join(orvosDir, orvo.id, "MEMORY.md");
  await clickText(".orvo-settings-tab", "Memory");
  await waitFor(() => page("return document.querySelector('.orvo-memory')?.textContent.includes('Nothing remembered yet')"), { what: "the empty memory" });
  await clickText(".orvo-memory button", "Add memory");
  await waitFor(() => has(".orvo-memory-field"), { what: "the new-entry field" });
  await session.typeKeys("Prefers   small commits" + KEY.enter);
  await waitFor(() => /^- \d{4}-\d{2}-\d{2} · Prefers small commits\n$/.test(fs.readFileSync(memory, "utf8")), { what: "the entry in MEMORY.md" });
  await session.typeKeys("Uses pnpm" + KEY.enter);
  await waitFor(() => fs.readFileSync(memory, "utf8").includes("· Uses pnpm"), { what: "the second entry" });
  await page("document.activeElement.blur()");
  await waitFor(async () => (await page("return document.querySelectorAll('.orvo-memory-item').length")) === 2, { what: "two rows" });
  await shot("orvos-memory");

  // The first line changes on disk: forgetting it is refused.
  const lines = fs.readFileSync(memory, "utf8").split("\n");
  fs.writeFileSync(memory, [lines[0] + " (edited)", ...lines.slice(1)].join("\n"));
  await session.click('[aria-label="Forget: Prefers small commits"]');
  await waitFor(() => has(".orvo-memory-error"), { what: "the refusal" });
  assert.equal(await text(".orvo-memory-error"), "This memory changed or is ambiguous. Check it before trying again.");
  await session.click('[aria-label="Forget: Uses pnpm"]');
  await waitFor(() => !fs.readFileSync(memory, "utf8").includes("Uses pnpm"), { what: "the forgotten entry" });
  await waitFor(async () => !(await has(".orvo-memory-error")), { what: "the message cleared" });
});

test("the Habits tab adds a habit to habits.json and pauses it", async () => {
  const [orvo] = await roster();
  const habitsFile = path.join(orvosDir, orvo.id, "habits.json");
  await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await page("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await waitFor(async () => !(await has(".orvo-settings")), { what: "the dialog closed" });
  await session.click("[data-orvo-row] .project-row-label");
  await waitFor(() => has('[aria-label="OrvoInvader overview"]'), { what: "the details panel" });
  await clickText('[aria-label="OrvoInvader overview"] [role=tab]', "Habits 0");
  await waitFor(() => page("return document.querySelector('.orvo-details-body').textContent.includes('Ask OrvoInvader to put recurring work on a schedule')"), { what: "the empty habits" });
  await clickText('[aria-label="OrvoInvader overview"] .orvo-details-head button', "New habit");
  await session.click('.orvo-habit-page input[placeholder="Name"]');
  await session.typeKeys("Morning digest");
  await session.click(".orvo-habit-field");
  await session.typeKeys("Summarise what changed overnight.");
  await clickText(".orvo-habit-page button", "Create");
  await waitFor(() => fs.existsSync(habitsFile) && JSON.parse(fs.readFileSync(habitsFile, "utf8")).length === 1, { what: "the habit on disk" });
  const [habit] = JSON.parse(fs.readFileSync(habitsFile, "utf8"));
  assert.deepEqual([habit.name, habit.instructions, habit.schedule.scheduleKind, habit.schedule.time, habit.enabled], ["Morning digest", "Summarise what changed overnight.", "daily", "09:00", true]);
  await waitFor(() => has(`[data-habit-row="${habit.id}"]`), { what: "the habit's row" });
  await shot("orvos-habits");
  await page("[...document.querySelectorAll(arguments[0])].find((b) => b.textContent === 'Pause').click()", [`[data-habit-row="${habit.id}"] button`]);
  await waitFor(() => JSON.parse(fs.readFileSync(habitsFile, "utf8"))[0].enabled === false, { what: "the paused habit" });
  await waitFor(async () => /^Paused · Daily at /.test(await text(`[data-habit-row="${habit.id}"] .orvo-habit-status`)), { what: "the paused row" });
});
