// The Task Manager and Notes in the real program: the View menu opens the
// Task Manager with the stored tasks; today's focus offers to carry over a
// task planned yesterday; the board moves a Todo card to the top of
// Completed and saves it there; the panel's editor saves a typed title; a
// task opened beside the session turns into "This task was deleted." once
// the task is deleted; the views list reaches both views; "New note"
// creates an "Untitled" note whose edits are saved; a task saved in one
// window refreshes the Task Manager of another; paging the days, the day
// highlight and the closing panel move, and nothing moves under GTK's
// reduced motion.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, PAGE_LOADED, programPids, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);

const pad = (n) => String(n).padStart(2, "0");
const localDay = (t) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const TODAY = localDay(Date.now());
const IN_DAYS = (n) => localDay(Date.now() + n * 86_400_000);
const gtkSettings = path.join(process.env.XDG_CONFIG_HOME ?? path.join(E2E_WORK, "config"), "gtk-3.0", "settings.ini");
const YESTERDAY = localDay(Date.now() - 86_400_000);

const upsert = async (task) => {
  const r = await invokeIn(session, "tasks_upsert", {
    task: { body: "", tags: [], projectCwd: null, sourceSessionId: null, sourceBlockId: null, focusDate: null, focusDays: [], archived: false, sortOrder: null, subtasks: [], status: "todo", ...task },
  });
  assert.equal(r.ok, true, JSON.stringify(r));
  return r.value;
};
const stored = async (id) => {
  const r = await invokeIn(session, "tasks_get", { id });
  assert.equal(r.ok, true, JSON.stringify(r));
  return r.value;
};
/** Types into a React-controlled field. */
const type = (selector, text) =>
  page(
    `const el = document.querySelector(arguments[0]); el.focus();
     const set = Object.getOwnPropertyDescriptor(el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype, 'value').set;
     set.call(el, arguments[1]); el.dispatchEvent(new Event('input', { bubbles: true }));`,
    [selector, text],
  );
const clickText = (selector, text) => page(`const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); if (!el) return false; el.click(); return true;`, [selector, text]);
const openFromViewMenu = async (label) => {
  await page("document.querySelector('[data-menu-title=view]').click()");
  await waitFor(() => page(`return [...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].some((e) => e.textContent.includes(arguments[0]))`, [label]), { what: `"${label}" in the View menu` });
  await page(`[...document.querySelectorAll('[aria-label="view menu"] [role=menuitem]')].find((e) => e.textContent.includes(arguments[0])).click()`, [label]);
};

before(async () => {
  session = await openProgram(PAGE_LOADED);
  await session.windowRect({ width: 1400, height: 860 });
  // Tasks earlier runs left would change the counts: start from none.
  const list = await invokeIn(session, "tasks_list");
  for (const t of list.value ?? []) await invokeIn(session, "tasks_delete", { id: t.id });
  await upsert({ id: "tm-carry", title: "Draft the migration plan", focusDate: YESTERDAY, focusDays: [YESTERDAY], tags: ["db", "plan"], body: "Check the **indexes** first.\n\n- then the triggers" });
  await upsert({ id: "tm-todo", title: "Fix the login redirect", tags: ["auth"] });
  await upsert({ id: "tm-review", title: "Review the cache patch", status: "review", subtasks: [{ id: "s1", title: "Read the diff", status: "completed" }, { id: "s2", title: "Run the benchmarks", status: "todo" }] });
  await upsert({ id: "tm-done", title: "Ship 0.16", status: "completed", sortOrder: 0 });
  // Made a few days ago: a task is in focus on the day it was made.
  sql(`UPDATE tasks SET created_at = ${Date.now() - 5 * 86_400_000} WHERE id LIKE 'tm-%'`);
});

after(async () => {
  fs.rmSync(gtkSettings, { force: true });
  await session?.close();
});

test("the View menu opens the Task Manager with the stored tasks, and today's focus carries over yesterday's task", async () => {
  await openFromViewMenu("Task Manager");
  await waitFor(() => page(`return document.querySelectorAll('[data-tasks-view] [data-task-id^="tm-"]').length === 4`), { what: "the four tasks listed", timeoutMs: 20000 });
  assert.equal(await page(`return document.querySelector('[data-task-id="tm-carry"] .task-row-excerpt').textContent`), "Check the indexes first. then the triggers");
  await shot("task-manager-list");
  // Today's focus: the task planned yesterday is unfinished from earlier focus.
  await page(`document.querySelector('.tasks-focus').click()`);
  await waitFor(() => page(`return document.querySelector('.tasks-carry')?.textContent.startsWith('1 unfinished from earlier focus')`), { what: "the carry-over line" });
  await shot("task-manager-focus-today");
  await clickText(".tasks-carry button", "Carry over");
  await waitFor(async () => (await stored("tm-carry")).focusDate === TODAY, { what: "the task carried over to today" });
  await waitFor(() => page(`return !document.querySelector('.tasks-carry') && !!document.querySelector('[data-task-id="tm-carry"]')`), { what: "the line gone, the task in today's focus" });
  // The focus chip of a task in focus since yesterday.
  assert.equal(await page(`return document.querySelector('[data-task-id="tm-carry"] .task-focus-chip').textContent`), "Since yesterday");
  await page(`document.querySelector('.tasks-focus').click()`);
  await waitFor(() => page(`return document.querySelectorAll('[data-task-id^="tm-"]').length === 4`), { what: "every task again" });
});

test("the Tag menu's search field takes typed keys and narrows the tags; picking one filters the list", async () => {
  await page(`[...document.querySelectorAll('.tasks-pill')].find((b) => b.textContent.startsWith('Tag')).click()`);
  await waitFor(() => page(`return document.activeElement?.getAttribute('aria-label') === 'Search tags…'`), { what: "the focused tag search field" });
  await session.typeKeys("pl an");
  await waitFor(() => page(`return document.querySelector('[aria-label="Search tags…"]').value === 'pl an'`), { what: "the typed text, space included" });
  await session.typeKeys("\uE003\uE003\uE003");
  await session.typeKeys("a");
  const tags = await waitFor(async () => {
    const shown = await page(`return [...document.querySelectorAll('.context-menu [role=menuitem]')].map((m) => m.getAttribute('aria-label'))`);
    return shown.length === 1 ? shown : null;
  }, { what: "one tag left" });
  assert.deepEqual(tags, ["#plan, 1"]);
  await shot("task-manager-tag-search");
  await session.typeKeys("\uE007");
  await waitFor(() => page(`return document.querySelectorAll('[data-tasks-view] [data-task-id^="tm-"]').length === 1 && !!document.querySelector('[data-task-id="tm-carry"]')`), { what: "the list filtered by #plan" });
  await clickText(".tasks-pill", "Reset");
  await waitFor(() => page(`return document.querySelectorAll('[data-task-id^="tm-"]').length === 4`), { what: "every task again" });
});

test("paging the day strip slides the days in from the side, the highlight slides under the chosen day, and the closed panel slides out with its task, inert", async () => {
  // Each motion is read from the page's running animations right after the click: no timing.
  const slideOf = (button) =>
    page(
      `document.querySelector(arguments[0]).click();
       return document.querySelector("[data-tasks-view] [data-tasks-week]").getAnimations().map((a) => [a.effect.getKeyframes()[0].transform, a.effect.getTiming().duration]);`,
      [button],
    );
  const firstDay = () => page(`return document.querySelector("[data-tasks-view] [data-tasks-week] [data-day]").dataset.day`);
  assert.equal(await firstDay(), IN_DAYS(-3));
  // Next week: the days come in from the right; the previous week from the left.
  assert.deepEqual(await slideOf('[data-tasks-view] [aria-label="Next week"]'), [["translateX(24px)", 200]]);
  assert.equal(await firstDay(), IN_DAYS(4));
  assert.deepEqual(await slideOf('[data-tasks-view] [aria-label="Previous week"]'), [["translateX(-24px)", 200]]);
  assert.equal(await firstDay(), IN_DAYS(-3));

  // Choosing a day moves the highlight from "All" to it by a transition, and it ends under the day.
  const day = `[data-tasks-view] [data-day="${IN_DAYS(2)}"]`;
  const moving = await page(
    `document.querySelector(arguments[0]).click();
     return document.querySelector("[data-tasks-view] .tasks-day-marker").getAnimations().map((a) => a.transitionProperty);`,
    [day],
  );
  assert.ok(moving.includes("transform"), `the highlight slides: ${moving}`);
  await waitFor(
    () => page(`return Math.abs(document.querySelector("[data-tasks-view] .tasks-day-marker").getBoundingClientRect().left - document.querySelector(arguments[0]).getBoundingClientRect().left) <= 1`, [day]),
    { what: "the highlight under the day" },
  );
  await shot("task-manager-day-highlight");
  await page(`document.querySelector(arguments[0]).click()`, [day]);
  await waitFor(() => page(`return document.querySelectorAll('[data-tasks-view] [data-task-id^="tm-"]').length === 4`), { what: "every task again" });

  // The panel slides out showing its task, taking no input, then goes.
  await page(`document.querySelector('[data-task-id="tm-todo"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Task panel"] [data-task-editor="tm-todo"]')`), { what: "the task panel" });
  const leaving = await page(
    `document.querySelector('[aria-label="Task panel"] [aria-label="Close task panel"]').click();
     const p = document.querySelector('[aria-label="Task panel"]');
     return p && [p.hasAttribute("data-leaving"), p.inert, p.querySelector("[data-task-editor]")?.dataset.taskEditor ?? null, p.getAnimations().map((a) => a.animationName)];`,
  );
  assert.deepEqual(leaving, [true, true, "tm-todo", ["task-panel-out"]]);
  await waitFor(() => page(`return !document.querySelector('[aria-label="Task panel"]')`), { what: "the panel gone after its slide" });
});

test("the board moves a Todo card to the top of Completed and saves it there", async () => {
  await clickText('[aria-label="Tasks view"] [role=radio]', "Board");
  await waitFor(() => page(`return document.querySelectorAll('[data-board-column-key]').length === 5`), { what: "five status columns" });
  const drop = await page(`
    const card = document.querySelector('[data-task-card="tm-todo"]');
    const target = document.querySelector('[data-board-column-key="status:completed"] [data-task-card="tm-done"]');
    const a = card.getBoundingClientRect(), b = target.getBoundingClientRect();
    const at = (x, y, type) => new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y, pointerId: 1, isPrimary: true });
    card.dispatchEvent(at(a.left + 20, a.top + 10, 'pointerdown'));
    window.dispatchEvent(at(a.left + 30, a.top + 20, 'pointermove'));
    window.dispatchEvent(at(b.left + 30, b.top + 4, 'pointermove'));
    return { x: b.left + 30, y: b.top + 4 };`);
  await waitFor(() => page(`return !!document.querySelector('[data-board-column-key="status:completed"] .task-drop-line')`), { what: "the drop line in Completed" });
  await shot("task-manager-board-drag");
  await page(`window.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, clientX: arguments[0], clientY: arguments[1], pointerId: 1 }))`, [drop.x, drop.y]);
  await waitFor(async () => {
    const [moved, other] = [await stored("tm-todo"), await stored("tm-done")];
    return moved.status === "completed" && moved.sortOrder === 0 && other.sortOrder === 1;
  }, { what: "the card saved at the top of Completed" });
  assert.deepEqual(await page(`return [...document.querySelectorAll('[data-board-column-key="status:completed"] [data-task-card]')].map((c) => c.dataset.taskCard)`), ["tm-todo", "tm-done"]);
  await shot("task-manager-board");
});

test("the panel's editor saves a typed title, and a task opened beside the session shows its deletion", async () => {
  await clickText('[aria-label="Tasks view"] [role=radio]', "List");
  await waitFor(() => page(`return !!document.querySelector('[data-task-id="tm-review"]')`), { what: "the list" });
  await page(`document.querySelector('[data-task-id="tm-review"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Task panel"] [data-task-editor="tm-review"]')`), { what: "the task panel" });
  await type('[aria-label="Task panel"] [aria-label="Task title"]', "Review the cache patch again");
  await waitFor(async () => (await stored("tm-review")).title === "Review the cache patch again", { what: "the title saved" });
  assert.equal(await page(`return document.querySelector('[aria-label="Task panel"] .task-editor-subtasks h3').textContent`), "Subtasks1/2");
  await shot("task-manager-panel");
  // Escape closes the panel and gives the focus back to the row.
  await page(`document.querySelector('[aria-label="Task panel"] [aria-label="Task title"]').blur()`);
  await session.pressKeys([], "\uE00C");
  await waitFor(() => page(`return !document.querySelector('[aria-label="Task panel"]') && document.activeElement?.dataset.taskId === 'tm-review'`), { what: "the panel closed, focus on the row" });

  await page(`document.querySelector('[data-task-id="tm-review"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Task panel"]')`), { what: "the panel again" });
  await clickText('[aria-label="Task panel"] button', "Open beside session");
  await waitFor(() => page(`return !!document.querySelector('[data-task-tab="tm-review"] [aria-label="Task title"]')`), { what: "the task tab", timeoutMs: 20000 });
  assert.equal(await page(`return document.querySelector('[data-surface="tasks"]')`), null);
  await shot("task-tab");
  const r = await invokeIn(session, "tasks_delete", { id: "tm-review" });
  assert.equal(r.ok, true);
  // A deletion from this window's task client tells the tab; a store delete is heard on the next change.
  await page(`window.dispatchEvent(new CustomEvent('orvex:tasks-changed'))`);
  await waitFor(() => page(`return [...document.querySelectorAll('.task-tab-message')].some((e) => e.textContent === 'This task was deleted.')`), { what: "the deleted task's tab" });
  await shot("task-tab-deleted");
});

test("the views list reaches the Task Manager and Notes; New note creates an Untitled note whose edits are saved", async () => {
  await waitFor(() => page(`return !!document.querySelector('[data-views-list] [data-view-entry="tasks"]:not([disabled])') && !!document.querySelector('[data-views-list] [data-view-entry="notes"]:not([disabled])')`), { what: "the views list's entries" });
  await page(`document.querySelector('[data-views-list] [data-view-entry="notes"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-notes-view]')`), { what: "the Notes view", timeoutMs: 20000 });
  await clickText(".notes-new", "New note");
  await waitFor(() => page(`return document.querySelector('[data-note-editor] [aria-label="Note title"]')?.value === 'Untitled' && !!document.querySelector('[aria-label="Note Markdown"]')`), { what: "the new note open in Source" });
  const id = await page(`return document.querySelector('[data-note-editor]').dataset.noteEditor`);
  await type('[aria-label="Note Markdown"]', "# Release plan\n\nShip on Friday.");
  await waitFor(async () => {
    const r = await invokeIn(session, "notes_get", { id });
    return r.ok && r.value?.body === "# Release plan\n\nShip on Friday.";
  }, { what: "the note's body saved" });
  await shot("notes-view");
  const r = await invokeIn(session, "notes_delete", { id });
  assert.equal(r.ok, true);
});

test("images dropped on a note's Markdown are saved and put at the cursor; the same drop reported again at once is taken once", async () => {
  // The note the last check deleted may still be open: the new one is another editor, empty.
  const before = await page(`return document.querySelector('[data-note-editor]')?.dataset.noteEditor ?? null`);
  await clickText(".notes-new", "New note");
  const id = await waitFor(
    () => page(`const ed = document.querySelector('[data-note-editor]'); return ed && ed.dataset.noteEditor !== arguments[0] && ed.querySelector('[aria-label="Note Markdown"]')?.value === '' ? ed.dataset.noteEditor : null`, [before]),
    { what: "a new note open in Source" },
  );
  // The note the last check deleted in the store was open: closing its editor must not save it back.
  if (before) assert.equal((await invokeIn(session, "notes_get", { id: before })).value, null, "a note deleted while open stays deleted");
  await type('[aria-label="Note Markdown"]', "Before\n\nAfter");
  // The page's drops of a 1×1 PNG with the cursor after "Before". A drop the window and the page
  // both report arrives twice at once, so both reports go in one script: a busy machine cannot put
  // the guard's time between them.
  const drop = (...names) =>
    page(
      `const field = document.querySelector('[aria-label="Note Markdown"]'); field.focus(); field.setSelectionRange(6, 6);
       const bytes = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="), (c) => c.charCodeAt(0));
       const zone = document.querySelector('[data-note-editor] .note-image-zone');
       for (const name of arguments[0]) {
         const data = new DataTransfer(); data.items.add(new File([bytes], name, { type: "image/png" }));
         for (const type of ["dragenter", "dragover", "drop"]) zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
       }`,
      [names],
    );
  await drop("first.png", "again.png");
  const saved = () => invokeIn(session, "notes_get", { id }).then((r) => r.value?.body ?? "");
  const body = await waitFor(async () => {
    const text = await saved();
    return /first\.png\]\(/.test(text) ? text : undefined;
  }, { what: "the dropped image's markdown saved" });
  assert.match(body, /^Before\n\n!\[first\.png\]\(\/note-assets\/\S+\)\n\nAfter$/);
  assert.doesNotMatch(body, /again\.png/);
  // A later drop is a drop of its own.
  await new Promise((r) => setTimeout(r, 300));
  await drop("later.png");
  await waitFor(async () => /later\.png\]/.test(await saved()), { what: "the later drop saved" });
  await shot("notes-dropped-images");
  if (before) assert.equal((await invokeIn(session, "notes_get", { id: before })).value, null, "the deleted note is still gone");
  assert.equal((await invokeIn(session, "notes_delete", { id })).ok, true);
});

test("a task saved in one window refreshes the Task Manager of another", async () => {
  const first = await session.cmd("GET", "/window");
  await session.cmd("POST", "/window/new", { type: "window" });
  const second = (await session.cmd("GET", "/window/handles")).find((h) => h !== first);
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(() => page("return typeof window.__orvexWorkspace === 'object' && !document.getElementById('boot-splash')"), { what: "the second window's workspace", timeoutMs: 30000 });
  await openFromViewMenu("Task Manager");
  await waitFor(() => page(`return !!document.querySelector('[data-task-id="tm-carry"]')`), { what: "the second window's Task Manager", timeoutMs: 20000 });
  // The first window's task client saves; the second hears of it and reloads.
  await session.cmd("POST", "/window", { handle: first });
  await openFromViewMenu("Task Manager");
  await waitFor(() => page(`return !!document.querySelector('[data-task-id="tm-carry"]')`), { what: "the first window's Task Manager", timeoutMs: 20000 });
  await page(`document.querySelector('[data-task-id="tm-carry"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Task panel"] [aria-label="Task title"]')`), { what: "the first window's panel" });
  await type('[aria-label="Task panel"] [aria-label="Task title"]', "Draft the migration plan v2");
  await waitFor(async () => (await stored("tm-carry")).title === "Draft the migration plan v2", { what: "the title saved in the first window" });
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(() => page(`return document.querySelector('[data-task-id="tm-carry"] .task-row-title')?.textContent === 'Draft the migration plan v2'`), { what: "the second window's list refreshed" });
  await shot("task-manager-second-window");
  await session.cmd("DELETE", "/window");
  await session.cmd("POST", "/window", { handle: first });
});

test("the task and note editors move their item to another project with the switcher's move list", async () => {
  const root = `/tmp/orvex-e2e-move-${process.pid}`;
  const [north, south] = [`${root}/north`, `${root}/south`];
  await page(`localStorage.setItem('orvex.recentProjects', JSON.stringify([{ path: arguments[0], openedAt: 2 }, { path: arguments[1], openedAt: 1 }])); window.dispatchEvent(new Event('orvex:recent-projects-changed'))`, [north, south]);
  const moveList = () => page(`return [...document.querySelectorAll('[role=menu][aria-label="Project picker"] [data-project-path]')].map((b) => b.dataset.projectPath)`);
  const heading = () => page(`return document.querySelector('[role=menu][aria-label="Project picker"] .menu-heading')?.textContent ?? null`);

  await upsert({ id: "tm-move", title: "Move me", projectCwd: null });
  if (!(await page(`return !!document.querySelector('[aria-label="Tasks view"]')`))) await openFromViewMenu("Task Manager");
  // A task written straight to the store is heard on the next change.
  await page(`window.dispatchEvent(new CustomEvent('orvex:tasks-changed'))`);
  await clickText('[aria-label="Tasks view"] [role=radio]', "List");
  await waitFor(() => page(`return !!document.querySelector('[data-task-id="tm-move"]')`), { what: "the task row" });
  await page(`document.querySelector('[data-task-id="tm-move"]').click()`);
  const taskSwitcher = '[aria-label="Task panel"] [data-project-switcher="move"]';
  await waitFor(() => page(`return !!document.querySelector('${taskSwitcher}')`), { what: "the task editor's switcher" });
  assert.equal(await page(`return document.querySelector('${taskSwitcher}').getAttribute('aria-label')`), "Choose project for task, current project Choose project");
  await page(`document.querySelector('${taskSwitcher}').click()`);
  await waitFor(async () => (await heading()) === "Move to project", { what: "the move list" });
  assert.deepEqual((await moveList()).slice(0, 2), [north, south]);
  await shot("task-editor-move");
  await page(`document.querySelector('[role=menu][aria-label="Project picker"] [data-project-path="${south}"]').click()`);
  await waitFor(async () => (await stored("tm-move")).projectCwd === south, { what: "the task moved to south" });
  await waitFor(() => page(`return document.querySelector('${taskSwitcher}')?.getAttribute('aria-label') === 'Move task to project, current project south'`), { what: "the switcher naming south" });
  // The active project is left out of the list.
  await page(`document.querySelector('${taskSwitcher}').click()`);
  await waitFor(async () => (await heading()) === "Move to project", { what: "the move list again" });
  assert.ok(!(await moveList()).includes(south));
  await session.pressKeys([], "\uE00C");
  await invokeIn(session, "tasks_delete", { id: "tm-move" });

  await page(`document.querySelector('[data-views-list] [data-view-entry="notes"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-notes-view]')`), { what: "the Notes view", timeoutMs: 20000 });
  // The view may first show a note it held before (one the last check deleted, say): the new
  // note's editor is the one whose note did not exist before "New note".
  const known = (await invokeIn(session, "notes_list", {})).value.map((n) => n.id);
  await clickText(".notes-new", "New note");
  const id = await waitFor(
    () => page(`const ed = document.querySelector('[data-note-editor]'); return ed && !arguments[0].includes(ed.dataset.noteEditor) && ed.querySelector('[data-project-switcher="move"]') ? ed.dataset.noteEditor : null`, [known]),
    { what: "the new note's editor with its switcher" },
  );
  assert.match(await page(`return document.querySelector('[data-note-editor] [data-project-switcher="move"]').getAttribute('aria-label')`), /^(Move note to project|Choose project for note), current project /);
  await page(`document.querySelector('[data-note-editor] [data-project-switcher="move"]').click()`);
  await waitFor(async () => (await moveList()).includes(north), { what: "the note's move list" });
  await page(`document.querySelector('[role=menu][aria-label="Project picker"] [data-project-path="${north}"]').click()`);
  await waitFor(async () => {
    const r = await invokeIn(session, "notes_get", { id });
    return r.ok && r.value?.sourceCwd === north;
  }, { what: "the note moved to north" });
  await shot("note-editor-moved");
  await invokeIn(session, "notes_delete", { id });
});

test("with GTK's animations off, paging and the panel take no motion", async () => {
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  fs.mkdirSync(path.dirname(gtkSettings), { recursive: true });
  fs.writeFileSync(gtkSettings, "[Settings]\ngtk-enable-animations=0\n");
  session = await openProgram(PAGE_LOADED);
  await session.windowRect({ width: 1400, height: 860 });
  assert.equal(await page(`return matchMedia("(prefers-reduced-motion: reduce)").matches`), true);
  await openFromViewMenu("Task Manager");
  await clickText('[aria-label="Tasks view"] [role=radio]', "List");
  await waitFor(() => page(`return !!document.querySelector('[data-task-id="tm-todo"]')`), { what: "the list", timeoutMs: 20000 });
  const slides = await page(
    `document.querySelector('[data-tasks-view] [aria-label="Next week"]').click();
     return document.querySelector("[data-tasks-view] [data-tasks-week]").getAnimations().length;`,
  );
  assert.equal(slides, 0, "no slide");
  assert.equal(await page(`return document.querySelector("[data-tasks-view] [data-tasks-week] [data-day]").dataset.day`), IN_DAYS(4));
  await page(`document.querySelector('[data-task-id="tm-todo"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[aria-label="Task panel"]')`), { what: "the task panel" });
  const left = await page(`document.querySelector('[aria-label="Task panel"] [aria-label="Close task panel"]').click(); return !!document.querySelector('[aria-label="Task panel"]');`);
  assert.equal(left, false, "the panel closed at once");
  fs.rmSync(gtkSettings, { force: true });
});
