// The inset layout in the real program: the shell, the title bar's
// navigation block, the right panel (toggle, width motion, resize, tab,
// stored state), the project slots up to four, the peek of a closed
// sidebar, the dock's track motion and the app views' strip tabs; at the end GTK's own reduced-motion
// setting, read by the web view, turns the motions off.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const root = path.join(E2E_WORK, "inset-projects");
const projects = ["alpha", "beta", "gamma", "delta", "epsilon"].map((n) => path.join(root, n));
const [alpha] = projects;
const alphaSide = path.join(root, "alpha-side");
const SESSION = "inset-session-0001";
const INSET = ["document.querySelector('[data-workspace-root][data-layout=inset]') !== null && !document.getElementById('boot-splash')", "the inset layout"];
const gtkSettings = path.join(process.env.XDG_CONFIG_HOME ?? path.join(E2E_WORK, "config"), "gtk-3.0", "settings.ini");
let session;

const page = (script, args = []) => session.execute(script, args);

// Records a style property of an element on every animation frame for `ms`, after clicking `click`.
function recordAfterClick(click, target, property, ms = 500) {
  return session.executeAsync(
    `const [click, target, property, ms, done] = arguments;
     const seen = [];
     const start = performance.now();
     const step = () => {
       const el = document.querySelector(target);
       seen.push(el ? getComputedStyle(el)[property] : null);
       if (performance.now() - start < ms) requestAnimationFrame(step);
       else done(seen);
     };
     document.querySelector(click).click();
     requestAnimationFrame(step);`,
    [click, target, property, ms],
  );
}

async function pointerAt(x, y) {
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x, y }] }]);
}

async function dragBy(selector, dx) {
  const el = await session.find(selector);
  await session.actions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": el }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", duration: 150, origin: "pointer", x: dx, y: 0 },
        { type: "pointerUp", button: 0 },
      ],
    },
  ]);
}

async function start(until = INSET) {
  session = await openProgram(until, { scriptMs: 30000 });
}

async function stop() {
  if (!session) return;
  await session.close();
  session = null;
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
}

before(async () => {
  for (const p of projects) fs.mkdirSync(p, { recursive: true });
  const git = (...args) => execFileSync("git", ["-C", alpha, ...args], { stdio: "ignore" });
  git("init", "-q");
  fs.writeFileSync(path.join(alpha, "notes.txt"), "one\n");
  git("add", "notes.txt");
  git("-c", "user.name=Orvex", "-c", "user.email=orvex@example.invalid", "commit", "-q", "-m", "first");
  fs.writeFileSync(path.join(alpha, "notes.txt"), "one\ntwo\n");
  // A worktree of the first project, for the project header's menu.
  fs.rmSync(alphaSide, { recursive: true, force: true });
  git("worktree", "add", "-q", "-b", "side", alphaSide);

  await start(PAGE_LOADED);
  // The recent projects and the layout preference live in the page's storage; the workspace in orvex.db.
  const recent = projects.map((p, i) => ({ path: p, openedAt: Date.now() - i * 1000 }));
  await page(
    `localStorage.clear();
     localStorage.setItem("orvex.recentProjects", arguments[0]);
     localStorage.setItem("orvex.insetLayout", "1");`,
    [JSON.stringify(recent)],
  );
  await stop();
  await storeWorkspace({
    tabs: [{ kind: "session", id: "inset-tab", layout: { type: "leaf", id: SESSION }, focusedId: SESSION, editorPanes: [], terminalPanes: [] }],
    sessions: [{ id: SESSION, cwd: alpha, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "" }],
    activeTabId: "inset-tab",
    projectCwd: alpha,
  });
  // A chat with two sessions it started ("app-{parent}-{suffix}") and a loose one.
  const now = Date.now();
  const blocks = JSON.stringify([{ id: "u", role: "user", text: "hello" }]);
  const row = (id, title, age) => `('${id}', '${alpha}', 'codex', 'gpt-5', '{}', 'auto', '${title}', '${blocks}', ${now - 86_400_000}, ${now - age}, 1)`;
  sql(
    `INSERT INTO sessions (id, cwd, harness, model, model_settings, runtime_mode, title, blocks_json, created_at, updated_at, has_user_message) VALUES ${[
      row("dense-parent", "Plan the release", 60_000),
      row("app-dense-parent-1", "Write the changelog", 120_000),
      row("app-dense-parent-2", "Tag the build", 180_000),
      row("dense-loose", "Fix the flaky test", 7_200_000),
    ].join(", ")}`,
  );
  await start();
});

after(async () => {
  fs.rmSync(gtkSettings, { force: true });
  // The next program must start without this file's preferences: the page's
  // storage reaches the disk a little after a write, so a fresh start checks
  // that the cleared storage is what it finds.
  for (let i = 0; i < 3; i++) {
    if (!session) await start(PAGE_LOADED);
    const left = await page("return localStorage.length").catch(() => 1);
    if (left === 0 && i > 0) break;
    await page("localStorage.clear()").catch(() => {});
    await stop();
  }
  await stop();
  // The stored layout (with this file's dock) is not the next file's.
  sql("DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions");
});

test("the inset shell has the title bar's navigation block over the sidebar and the project header", async () => {
  const state = await page(
    `const nav = document.querySelector("[data-inset-title-nav]");
     return {
       rootClass: document.documentElement.classList.contains("layout-inset"),
       shell: document.querySelector("[data-workspace-root]").className,
       titleBar: document.querySelector("[data-title-bar]").hasAttribute("data-inset-title-bar"),
       trigger: nav.querySelector("[data-sidebar-peek-trigger]")?.getAttribute("aria-label"),
       back: nav.querySelector("button[aria-label^='Back']")?.disabled,
       navWidth: nav.getBoundingClientRect().width,
       sidebarWidth: document.querySelector(".sidebar-panel").getBoundingClientRect().width,
       sidebarClass: document.querySelector(".sidebar-panel").className,
       slots: document.querySelector("[role=group][aria-label='Project slots']") !== null,
       strip: document.querySelectorAll("[role=tablist][aria-label=Projects] [role=tab]").length,
       card: document.querySelector(".workspace-card.inset-card") !== null,
       sidePanel: document.querySelector("[data-side-panel]") !== null,
     };`,
  );
  assert.equal(state.rootClass, true);
  assert.match(state.shell, /\binset-shell\b/);
  assert.match(state.shell, /\binset-outer\b/);
  assert.equal(state.titleBar, true);
  assert.equal(state.trigger, "Toggle Sidebar (Ctrl+B)");
  assert.equal(state.back, true);
  assert.ok(state.navWidth >= state.sidebarWidth - 1, `the navigation block (${state.navWidth}) spans the sidebar (${state.sidebarWidth})`);
  assert.match(state.sidebarClass, /\binset-sidebar\b/);
  assert.equal(state.slots, true);
  assert.equal(state.strip, 5);
  assert.equal(state.card, true);
  assert.equal(state.sidePanel, false, "the changes live in the right panel here");
  await shot("inset-shell");
});

test("dense rows: one line and a meta block, started sessions in a block under their parent", async () => {
  await waitFor(() => page(`return document.querySelector('[data-session-card="dense-parent"]') !== null`), { what: "the seeded sessions" });
  const rows = () =>
    page(`return [...document.querySelectorAll(".sidebar-panel [data-session-card]")].map((r) => [r.dataset.sessionCard, r.classList.contains("session-row-dense"), r.classList.contains("session-row-nested")])`);
  const top = await rows();
  assert.deepEqual(top.filter(([id]) => id.startsWith("dense") || id.startsWith("app-")), [
    ["dense-parent", true, false],
    ["dense-loose", true, false],
  ]);
  const parent = await page(`
    const row = document.querySelector('[data-session-card="dense-parent"]');
    return { operator: row.querySelector(".session-mode-icon")?.getAttribute("title"), status: row.querySelector(".session-dense-status").textContent, meta: row.querySelector(".session-dense-meta")?.textContent };`);
  assert.equal(parent.operator, "Operator, started 2 sessions");
  assert.equal(parent.status, "1m");
  assert.match(parent.meta, /gpt-5/);
  await page(`document.querySelector('[data-session-card="dense-parent"] .session-lead-chevron').click()`);
  await waitFor(() => page(`return document.querySelector('[data-started-block="dense-parent"]') !== null`), { what: "the started block" });
  const shown = await rows();
  assert.deepEqual(shown.filter(([id]) => id.startsWith("dense") || id.startsWith("app-")), [
    ["dense-parent", true, false],
    ["app-dense-parent-1", true, true],
    ["app-dense-parent-2", true, true],
    ["dense-loose", true, false],
  ]);
  await shot("inset-dense-rows");
  // Hovering a dense row shows its preview beside it; leaving hides it.
  const row = await page(`const el = document.querySelector('[data-session-card="dense-loose"]'); el.scrollIntoView({ block: "center" }); const r = el.getBoundingClientRect(); return { x: Math.round(r.left + 40), y: Math.round(r.top + 8) };`);
  await pointerAt(row.x, row.y);
  const preview = await waitFor(() => page(`return document.querySelector('[data-session-preview="dense-loose"]')?.innerText ?? null`), { what: "the row's preview" });
  assert.match(preview, /Codex/);
  assert.match(preview, /Fix the flaky test/);
  assert.match(preview, /Directory/);
  await new Promise((r) => setTimeout(r, 300));
  await shot("inset-dense-preview");
  await pointerAt(600, 300);
  await waitFor(async () => (await page(`return document.querySelector('[data-session-preview]')`)) === null, { what: "the preview gone" });
});

test("a strip tab's tooltip names the project and its step shortcuts, and a right click opens the project menu", async () => {
  const box = await page(`const t = document.querySelectorAll("[role=tablist][aria-label=Projects] [role=tab]")[1]; const r = t.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), label: t.getAttribute("aria-label") };`);
  await pointerAt(box.x, box.y);
  const tip = await waitFor(() => page(`const t = document.querySelector("[data-rail-tooltip]"); return t ? { text: t.textContent, bottom: t.getBoundingClientRect().bottom } : null`), { what: "the strip tooltip" });
  assert.ok(tip.text.startsWith(box.label.replace(/, working$/, "")), tip.text);
  assert.match(tip.text, /Previous Ctrl\+Shift\+←/);
  assert.match(tip.text, /Next Ctrl\+Shift\+→/);
  assert.ok(tip.bottom <= box.y, "the tip sits above the strip");
  await shot("inset-strip-tooltip");
  await page(`const t = document.querySelectorAll("[role=tablist][aria-label=Projects] [role=tab]")[1];
    const r = t.getBoundingClientRect();
    t.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 4, clientY: r.top + 4 }));`);
  await waitFor(() => page(`return document.querySelector(".project-menu[role=menu]") !== null`), { what: "the project menu" });
  assert.equal(await page(`return document.querySelector("[data-rail-tooltip]")`), null, "no tooltip while the menu is open");
  const items = await page(`return [...document.querySelectorAll(".project-menu [role=menuitem]")].map((b) => b.textContent.trim())`);
  assert.ok(items.includes("Open Containing Folder"), items.join(", "));
  assert.ok(items.includes("Notification settings…"), items.join(", "));
  await shot("inset-strip-menu");
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(async () => !(await page(`return document.querySelector(".project-menu") !== null`)), { what: "the menu to close" });
  await pointerAt(600, 300);
});

test("the project header offers Go to File and the project menu, whose notification settings open on the project", async () => {
  const tools = await page(`return [...document.querySelectorAll("[data-inset-project-header] .inset-project-tool")].map((b) => b.getAttribute("aria-label"))`);
  assert.deepEqual(tools, ["Go to File (Ctrl+P)", "Project actions"]);
  await page(`document.querySelector("[data-inset-project-header] [aria-label='Project actions']").click()`);
  await waitFor(() => page(`return document.querySelector(".project-menu[role=menu]") !== null`), { what: "the project menu" });
  assert.equal(await page(`return document.querySelector(".project-menu input")?.value`), "alpha");
  await shot("inset-project-header-menu");
  // "Notification settings…" leads to Settings → Inbox with alpha's row open and focused.
  await page(`[...document.querySelectorAll(".project-menu [role=menuitem]")].find((b) => b.textContent.trim() === "Notification settings…").click()`);
  const row = `[data-project-notifications][data-requested] [data-notification-project] .project-notifications-name`;
  const opened = await waitFor(
    () => page(`const b = document.querySelector(arguments[0]); return b && b.getAttribute('aria-expanded') === 'true' && document.activeElement === b ? b.textContent : null`, [row]),
    { what: "alpha's notification row open and focused" },
  );
  assert.match(opened, /alpha/);
  assert.equal(await page(`return document.querySelector(".project-menu")`), null, "the menu closed");
  await shot("inset-project-notification-settings", 300);
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-settings-view]')")), { what: "settings to close" });
  await page(`document.querySelector("[data-inset-project-header] [aria-label^='Go to File']").click()`);
  await waitFor(() => page("return window.__orvexWorkspace.root.views.get().palette !== null"), { what: "the go-to-file palette" });
  await page("window.__orvexWorkspace.root.views.closePalette()");
});

test("the project header's picker opens the project menu: Switch worktree with the branch, Switch project, Project settings and Settings", async () => {
  const mainBranch = execFileSync("git", ["-C", alpha, "branch", "--show-current"], { encoding: "utf8" }).trim();
  const picker = `[data-slot-current] [data-project-header-picker="${alpha}"]`;
  const menu = `[role=menu][aria-label="Project menu"]`;
  const openMenu = async () => {
    await page(`document.querySelector(arguments[0]).click()`, [picker]);
    await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [menu]), { what: "the project menu" });
  };
  const entries = () => page(`return [...document.querySelectorAll(arguments[0] + " [role=menuitem]")].map((b) => b.querySelector(".composer-menu-label").textContent)`, [menu]);
  const menuBranch = () => page(`return document.querySelector("[data-project-menu-branch]")?.textContent ?? null`);
  const headerBranch = () => page(`return document.querySelector(arguments[0] + " [data-project-header-branch]")?.textContent ?? null`, [picker]);
  await waitFor(async () => (await headerBranch()) === mainBranch, { what: "the picker naming the main branch" });

  await openMenu();
  assert.deepEqual(await entries(), ["Switch worktree", "Switch project", "Project settings", "Settings"]);
  assert.equal(await menuBranch(), mainBranch);
  await shot("inset-project-header-picker-menu", 300);

  // Switch worktree leads to the working copies; choosing the side worktree makes it the project's.
  await page(`document.querySelector('[data-project-menu="worktree"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Working copies"] [data-working-copy="${alphaSide}"]')`), { what: "the working copies" });
  assert.equal(await page(`return document.querySelector(arguments[0])`, [menu]), null, "the menu gave way to the list");
  await shot("inset-project-header-working-copies", 300);
  const listClosed = () => waitFor(async () => !(await page(`return !!document.querySelector('[role=dialog][aria-label="Working copies"]')`)), { what: "the working copies closed" });
  const chat = () => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [SESSION]);
  await page(`document.querySelector('[data-working-copy="${alphaSide}"]').click()`);
  await waitFor(async () => (await headerBranch()) === "side", { what: "the side worktree selected" });
  await listClosed();
  // The blank chat of the project moved along.
  assert.equal((await chat()).worktreeCwd, alphaSide);
  await openMenu();
  assert.equal(await menuBranch(), "side");

  // The worktree disappears while the menu is open: the project folder is the working copy again.
  execFileSync("git", ["-C", alpha, "worktree", "remove", "--force", alphaSide], { stdio: "ignore" });
  await page(`window.dispatchEvent(new Event("orvex-git-changed"))`);
  await waitFor(async () => (await menuBranch()) === mainBranch, { what: "the menu back on the main branch" });
  assert.equal(await headerBranch(), mainBranch);
  // The chat goes back to the project folder through the list's main entry.
  await page(`document.querySelector('[data-project-menu="worktree"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Working copies"] [data-working-copy="${alpha}"]')`), { what: "the working copies again" });
  assert.equal(await page(`return document.querySelectorAll('[role=dialog][aria-label="Working copies"] [data-working-copy]').length`), 1, "the deleted worktree is not listed");
  await page(`document.querySelector('[data-working-copy="${alpha}"]').click()`);
  await waitFor(async () => !(await chat()).worktreeCwd, { what: "the chat back in the project folder" });
  await listClosed();
  await openMenu();

  // Switch project opens the project picker under the same button.
  await page(`document.querySelector('[data-project-menu="project"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[role=dialog][aria-label="Project picker"] [data-project-path]')`), { what: "the project picker" });
  assert.equal(await page(`return document.querySelectorAll('[role=dialog][aria-label="Project picker"] [data-project-path]').length`), projects.length);
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(async () => !(await page(`return !!document.querySelector('[role=dialog][aria-label="Project picker"]')`)), { what: "the picker closed" });

  // Project settings: Settings → Providers scoped to the project.
  await openMenu();
  await page(`document.querySelector('[data-project-menu="project-settings"]').click()`);
  await waitFor(() => page(`return document.querySelector("[data-providers-page] button[aria-label^='Provider defaults scope']")?.getAttribute("aria-label") ?? null`).then((l) => l === "Provider defaults scope: alpha"), { what: "the providers page on alpha", timeoutMs: 20000 });
  await shot("inset-project-settings", 300);
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-settings-view]')")), { what: "settings to close" });

  // Settings opens the settings view.
  await openMenu();
  await page(`document.querySelector('[data-project-menu="settings"]').click()`);
  await waitFor(() => page("return !!document.querySelector('[data-settings-view]')"), { what: "settings open" });
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-settings-view]')")), { what: "settings to close" });
});

test("the session list slides to another project and back", async () => {
  const current = () => page("return window.__orvexWorkspace.state().projectCwd");
  const slideSeen = (to) =>
    session.executeAsync(
      `const [to, done] = arguments;
       const seen = { overlay: false, moving: false };
       const start = performance.now();
       const watch = () => {
         const host = document.querySelector(".sidebar-panel .project-slide-host");
         if (host?.querySelector("[data-project-slide]")) seen.overlay = true;
         if (host?.dataset.sliding === "moving") seen.moving = true;
         if ((seen.moving && !host?.querySelector("[data-project-slide]")) || performance.now() - start > 4000) done({ ...seen, left: !!host?.querySelector("[data-project-slide]") });
         else requestAnimationFrame(watch);
       };
       document.querySelector('[data-project-strip-tab="' + to + '"]').click();
       requestAnimationFrame(watch);`,
      [to],
    );
  const other = await page(`return [...document.querySelectorAll("[data-project-strip-tab]")].map((t) => t.dataset.projectStripTab).find((p) => p !== arguments[0])`, [alpha]);
  const there = await slideSeen(other);
  assert.deepEqual(there, { overlay: true, moving: true, left: false });
  assert.equal(await current(), other);
  const back = await slideSeen(alpha);
  assert.deepEqual(back, { overlay: true, moving: true, left: false });
  assert.equal(await current(), alpha);
  await waitFor(() => page(`return document.querySelector('[data-session-card="dense-parent"]') !== null`), { what: "alpha's sessions again" });
});

test("the right panel opens from its toggle with its width moving, resizes by its edge and stores its state", async () => {
  await waitFor(() => page(`return document.querySelector("[data-right-panel-toggle]")?.getAttribute("aria-label")`).then((l) => /uncommitted changes/.test(l ?? "")), {
    what: "the toggle's changes dot",
  });
  const widths = await recordAfterClick("[data-right-panel-toggle]", "[data-right-panel]", "width", 150);
  const px = widths.filter(Boolean).map((w) => parseFloat(w));
  assert.ok(px.length > 0 && px[0] < 288, `starts narrower: ${px.join(", ")}`);
  assert.ok(px.every((w, i) => i === 0 || w >= px[i - 1]), `only grows: ${px.join(", ")}`);
  await waitFor(() => page(`return document.querySelector("[data-right-panel]").getBoundingClientRect().width === 288`), { what: "the panel at its width" });
  assert.equal(await page(`return localStorage.getItem("orvex.rightPanelOpen")`), "1");
  assert.equal(await page(`return document.querySelector("[data-right-panel-toggle]").getAttribute("aria-pressed")`), "true");
  // The project's files come first; the changes are a tab away.
  await waitFor(() => page(`return document.querySelector("[data-right-panel-tab=files]")?.getAttribute("aria-selected") === "true"`), { what: "the files tab chosen" });
  await page(`document.querySelector("[data-right-panel-tab=changes]").click()`);
  assert.equal(await page(`return localStorage.getItem("orvex.rightPanelTab")`), "changes");
  await waitFor(() => page(`return document.querySelector("[data-right-panel] .changes-panel") !== null`), { what: "the changes panel in the right panel" });
  await shot("inset-right-panel");

  await dragBy(".right-panel-resizer", -100);
  await waitFor(() => page(`return localStorage.getItem("orvex.rightPanelWidth")`).then((w) => w === "388"), { what: "the committed width" });
  assert.equal(await page(`return document.querySelector("[data-right-panel]").getBoundingClientRect().width`), 388);

  const closing = await recordAfterClick("[data-right-panel-toggle]", "[data-right-panel]", "width", 100);
  assert.notEqual(closing[0], null, "a closing panel stays drawn until its motion ends");
  await waitFor(() => page(`return document.querySelector("[data-right-panel]") === null`), { what: "the closed panel removed" });
  assert.equal(await page(`return localStorage.getItem("orvex.rightPanelOpen")`), "0");
});

test("project slots: a chosen project gets a slot and the add button goes at four", async () => {
  const slotCount = () => page(`return document.querySelectorAll("[data-project-slot]").length`);
  const addShown = () => page(`return document.querySelector("button[aria-label='Add a project slot']") !== null`);
  assert.equal(await slotCount(), 1);
  for (const [i, p] of projects.slice(1, 4).entries()) {
    await page(`document.querySelector("button[aria-label='Add a project slot']").click()`);
    await waitFor(() => page(`return document.querySelector("[role=dialog][aria-label='Add a project slot']") !== null`), { what: "the slot picker" });
    await page(`document.querySelector("[role=dialog][aria-label='Add a project slot'] [data-project-path='" + arguments[0] + "']").click()`, [p]);
    await waitFor(async () => (await slotCount()) === i + 2, { what: `slot ${i + 2}` });
    await waitFor(() => page(`return document.querySelector("[data-slot-current]")?.dataset.projectSlot === arguments[0]`, [p]), { what: "the added project current" });
  }
  assert.equal(await addShown(), false, "four slots hide the add button");
  const stored = JSON.parse(await page(`return localStorage.getItem("orvex.insetProjectSlots.v1")`));
  assert.deepEqual(stored.paths, projects.slice(0, 4));
  await shot("inset-slots");

  // Closing another slot removes it; the add button comes back.
  await page(`document.querySelector("[data-project-slot='" + arguments[0] + "'] .project-slot-close").click()`, [alpha]);
  await waitFor(async () => (await slotCount()) === 3, { what: "the closed slot gone" });
  assert.equal(await addShown(), true);
  // Closing the current slot selects its neighbour first.
  const current = await page(`return document.querySelector("[data-slot-current]").dataset.projectSlot`);
  await page(`document.querySelector("[data-slot-current] .project-slot-close").click()`);
  await waitFor(async () => (await slotCount()) === 2, { what: "the current slot closed" });
  const now = await page(`return document.querySelector("[data-slot-current]").dataset.projectSlot`);
  assert.notEqual(now, current);
  // Back to the first project for the tests below.
  await page(`document.querySelector("[role=tablist][aria-label=Projects] [data-project-strip-tab='" + arguments[0] + "']").click()`, [alpha]);
  await waitFor(() => page(`return document.querySelector("[data-slot-current]")?.dataset.projectSlot === arguments[0]`, [alpha]), { what: "the first project again" });
});

test("with the sidebar closed, the left edge shows the peek and moving away hides it", async () => {
  await page(`document.querySelector("[data-inset-title-nav] [data-sidebar-peek-trigger]").click()`);
  await waitFor(() => page(`return document.querySelector(".sidebar-panel") === null`), { what: "the sidebar closed" });
  assert.equal(await page(`return localStorage.getItem("orvex.sessionSidebarOpen")`), "0");
  await pointerAt(2, 400);
  await waitFor(() => page(`return document.querySelector("[data-sidebar-peek]")?.dataset.sidebarPeek === "open"`), { what: "the peek" });
  await waitFor(() => page(`return document.querySelector("[data-sidebar-peek]").getAnimations().every((a) => a.playState !== "running")`), { what: "the peek in place" });
  const box = await page(`const r = document.querySelector("[data-sidebar-peek]").getBoundingClientRect(); return { left: r.left, top: r.top, bottom: innerHeight - r.bottom }`);
  assert.deepEqual(box, { left: 6, top: 40, bottom: 6 });
  await waitFor(() => page(`return document.querySelector("[data-sidebar-peek] [data-session-card]") !== null`), { what: "the sessions in the peek" });
  await shot("inset-peek");
  await pointerAt(900, 500);
  await waitFor(() => page(`return document.querySelector("[data-sidebar-peek]") === null`), { what: "the peek gone" });
  // The title bar's trigger opens it too, and Escape closes it at once.
  const trigger = await session.find("[data-inset-title-nav] [data-sidebar-peek-trigger]");
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: { "element-6066-11e4-a52e-4f735466cecf": trigger }, x: 0, y: 0 }] }]);
  await waitFor(() => page(`return document.querySelector("[data-sidebar-peek]")?.dataset.sidebarPeek === "open"`), { what: "the peek from the trigger" });
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))`);
  await waitFor(() => page(`return document.querySelector("[data-sidebar-peek]") === null`), { what: "the peek closed by Escape" });
  await page(`document.querySelector("[data-inset-title-nav] [data-sidebar-peek-trigger]").click()`);
  await waitFor(() => page(`return document.querySelector(".sidebar-panel") !== null`), { what: "the sidebar open again" });
});

test("the dock's track moves open in the inset layout", async () => {
  const rows = await recordAfterClick("button[aria-label^='Toggle terminal']", ".workspace-dock-grid", "gridTemplateRows", 150);
  const track = (r) => parseFloat(String(r).split(" ").pop());
  await waitFor(() => page(`return !document.querySelector(".workspace-dock-grid").hasAttribute("data-dock-moving")`), { what: "the dock in place" });
  const full = track(await page(`return getComputedStyle(document.querySelector(".workspace-dock-grid")).gridTemplateRows`));
  assert.ok(full > 100, `the dock ends open: ${full}`);
  assert.ok(track(rows[0]) < full, `it grows into place: ${rows.join(" | ")}`);
  await waitFor(() => page(`return document.querySelector(".workspace-dock") !== null`), { what: "the dock" });
  await shot("inset-dock");
  const closing = await recordAfterClick("button[aria-label^='Toggle terminal']", ".workspace-dock", "height", 100);
  assert.notEqual(closing[0], null, "a closing dock stays drawn until its motion ends");
  await waitFor(() => page(`return document.querySelector(".workspace-dock") === null`), { what: "the closed dock removed" });
});

test("an open view gets a tab in the strip, the lone blank workspace tab leaves the strip meanwhile, and the view's close button takes its tab", async () => {
  await page("window.__orvexWorkspace.root.views.openSearch()");
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="app-view:search"] [data-title-tab-active]') !== null`), { what: "the search tab, active" });
  assert.match(await page("return document.title"), /^Search — alpha — Orvex$/);
  assert.equal(await page(`return document.querySelector("[data-right-panel-toggle]")`), null, "no right panel over a view");
  assert.equal(await page(`return document.querySelector('[data-title-tab-id="inset-tab"]')`), null, "the lone blank tab is left out");
  await shot("inset-app-view-tab");
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="app-view:search"] .title-tab-close') !== null`), { what: "the search tab's close button" });
  await page(`document.querySelector('[data-title-tab-id="app-view:search"] .title-tab-close').click()`);
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="app-view:search"]') === null && document.querySelector('[data-surface=search]') === null`), { what: "the search closed by its tab" });
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="inset-tab"] [data-title-tab-active]') !== null`), { what: "the blank tab back, active" });
});

test("Automations opens as a strip tab from the new-tab menu, and the tab's close button closes it", async () => {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Automations'))`), { what: "the new-tab menu's Automations" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Automations')).click()`);
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="app-view:automations"] [data-title-tab-active]') !== null`), { what: "the Automations tab, active" });
  await waitFor(() => page(`return !!document.querySelector('[data-surface="automations"] section[aria-label="Automations"]')`), { what: "the view", timeoutMs: 20000 });
  assert.match(await page("return document.title"), /^Automations — alpha — Orvex$/);
  await shot("inset-automations-tab", 300);
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="app-view:automations"] .title-tab-close') !== null`), { what: "the tab's close button" });
  await page(`document.querySelector('[data-title-tab-id="app-view:automations"] .title-tab-close').click()`);
  await waitFor(() => page(`return document.querySelector('[data-title-tab-id="app-view:automations"]') === null && document.querySelector('[data-surface="automations"]') === null`), { what: "the view and its tab gone" });
});

test("the Inbox, Notes and Activity stay mounted, hidden and inert, behind another tab while they have a strip tab", async () => {
  const tab = (id, part = "") => `document.querySelector('[data-title-tab-id="${id}"] ${part}')`;
  const openFromMenu = async (label) => {
    await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
    await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes(${JSON.stringify(label)}))`), { what: `the new-tab menu's ${label}` });
    await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes(${JSON.stringify(label)})).click()`);
  };
  const tabsBefore = await page("return window.__orvexWorkspace.root.store.get().tabs.length");
  await page(`document.querySelector('[data-new-tab-group] button').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().tabs.length === ${tabsBefore + 1}`), { what: "a chat's tab to switch to" });
  const chatTab = await page("return window.__orvexWorkspace.root.store.get().activeTabId");
  for (const [label, key, ready] of [
    ["Inbox", "inbox", `[data-surface=inbox] .inbox-view`],
    ["Notes", "notes", `[data-surface=notes] .notes-rows`],
    ["Activity", "activity", `[data-surface=activity] > *`],
  ]) {
    const id = `app-view:${key}`;
    const SURFACE = `document.querySelector('[data-surface=${key}]')`;
    await openFromMenu(label);
    await waitFor(() => page(`return !!document.querySelector(${JSON.stringify(ready)}) && ${tab(id, "[data-title-tab-active]")} !== null`), { what: `${label} in its active strip tab`, timeoutMs: 20000 });
    await shot(`inset-${key}-tab`);
    await page(`window.__keptView = document.querySelector(${JSON.stringify(ready)})`);
    await page(`${tab(chatTab, "[data-title-tab]")}.click()`);
    await waitFor(() => page(`return ${SURFACE}?.hidden === true && ${SURFACE}.inert === true && ${tab(id)} !== null && ${tab(chatTab, "[data-title-tab-active]")} !== null`), { what: `${label} hidden and inert behind the chat, its tab kept` });
    await page(`${tab(id, "[data-title-tab]")}.click()`);
    await waitFor(() => page(`return ${SURFACE}?.hidden === false && document.querySelector(${JSON.stringify(ready)}) === window.__keptView && ${tab(id, "[data-title-tab-active]")} !== null`), { what: `the same ${label} back from its tab` });
    await page(`${tab(id, ".title-tab-close")}.click()`);
    await waitFor(() => page(`return ${SURFACE} === null && ${tab(id)} === null`), { what: `${label} and its tab closed` });
  }
  await page(`${tab(chatTab, ".title-tab-close")}.click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().tabs.length === ${tabsBefore}`), { what: "the chat's tab closed" });
});

test("the whiteboard opens as a strip tab: other tabs, a new chat and settings hide it alive, its tab brings it back, its close button takes the tab", async () => {
  const tab = (id, part = "") => `document.querySelector('[data-title-tab-id="${id}"] ${part}')`;
  const WB = "app-view:whiteboard";
  const SURFACE = "document.querySelector('[data-surface=whiteboard]')";
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Whiteboard'))`), { what: "the new-tab menu" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Whiteboard')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-whiteboard][data-tabbed][data-ready]') && ${tab(WB, "[data-title-tab-active]")} !== null`), { what: "the whiteboard, its tab active", timeoutMs: 30000 });
  assert.match(await page("return document.title"), /^Whiteboard — alpha — Orvex$/);
  await shot("inset-whiteboard-tab");
  // The view stays mounted while hidden: the same element comes back, with nothing to load again.
  await page("window.__keptWhiteboard = document.querySelector('[data-whiteboard]')");
  const hiddenBehind = (active) =>
    page(`return ${SURFACE}?.getAttribute('aria-hidden') === 'true' && getComputedStyle(${SURFACE}).visibility === 'hidden' && document.querySelector('[data-whiteboard]') === window.__keptWhiteboard && ${tab(active, "[data-title-tab-active]")} !== null && ${tab(WB)} !== null`);
  const backFromItsTab = async (what) => {
    await page(`${tab(WB, "[data-title-tab]")}.click()`);
    await waitFor(() => page(`return ${SURFACE}?.getAttribute('aria-hidden') === null && getComputedStyle(${SURFACE}).visibility === 'visible' && document.querySelector('[data-whiteboard][data-ready]') === window.__keptWhiteboard && ${tab(WB, "[data-title-tab-active]")} !== null`), { what });
  };
  assert.equal(await page(`return ${tab("inset-tab")}`), null, "the lone blank tab is left out");
  // A new chat shows in its own tab instead of under the whiteboard.
  const tabsBefore = await page("return window.__orvexWorkspace.root.store.get().tabs.length");
  await page(`document.querySelector('[data-new-tab-group] button').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().tabs.length === ${tabsBefore + 1}`), { what: "the new chat's tab" });
  const newTab = await page("return window.__orvexWorkspace.root.store.get().activeTabId");
  await waitFor(() => hiddenBehind(newTab), { what: "the new chat shown, the whiteboard hidden" });
  // Nothing of it shows or takes the pointer: not even the drawing library's zoom buttons.
  const reached = await page(`const r = ${SURFACE}.getBoundingClientRect(); return [[r.left + 40, r.bottom - 30], [r.left + r.width / 2, r.top + r.height / 2]].map(([x, y]) => document.elementFromPoint(x, y)?.closest('[data-surface=whiteboard]') === null)`);
  assert.deepEqual(reached, [true, true]);
  assert.equal(await page(`return getComputedStyle(${SURFACE}).opacity`), "0");
  await shot("inset-whiteboard-hidden-for-new-chat");
  await backFromItsTab("the whiteboard back after the new chat");
  // Another workspace tab leaves the whiteboard, which keeps its tab.
  await page(`${tab(newTab, "[data-title-tab]")}.click()`);
  await waitFor(() => hiddenBehind(newTab), { what: "the workspace tab shown, the whiteboard hidden with its tab kept" });
  await backFromItsTab("the same whiteboard again from its tab");
  // Settings cover it and give it back when they close.
  await page("window.__orvexWorkspace.root.views.openSettings()");
  await waitFor(() => page(`return ${SURFACE}?.getAttribute('aria-hidden') === 'true' && getComputedStyle(${SURFACE}).visibility === 'hidden' && !!document.querySelector('[data-settings-view], .settings-view')`), { what: "settings over the hidden whiteboard" });
  await page("window.__orvexWorkspace.root.views.closeSettings()");
  await waitFor(() => page(`return ${SURFACE}?.getAttribute('aria-hidden') === null && getComputedStyle(${SURFACE}).visibility === 'visible' && document.querySelector('[data-whiteboard]') === window.__keptWhiteboard && ${tab(WB, "[data-title-tab-active]")} !== null`), { what: "the whiteboard back after settings" });
  // It comes back in its desktop layout (a sheet measured while out of sight would switch to the phone layout).
  assert.equal(await page("return document.querySelector('[data-sheet-canvas] .mobile-misc-tools-container') === null && document.querySelector('[data-sheet-canvas] .App-toolbar:not(.App-toolbar--mobile)') !== null"), true);
  await shot("inset-whiteboard-back-after-settings");
  // Back closes the whiteboard with its tab before it visits another tab.
  await page(`document.querySelector('[data-inset-title-nav] button[aria-label^="Back ("]').click()`);
  await waitFor(() => page(`return !document.querySelector('[data-whiteboard]') && ${tab(WB)} === null && ${tab(newTab, "[data-title-tab-active]")} !== null`), { what: "the whiteboard closed by back" });
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Whiteboard'))`), { what: "the new-tab menu again" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Whiteboard')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-whiteboard][data-ready]') && ${tab(WB, "[data-title-tab-active]")} !== null`), { what: "the whiteboard reopened", timeoutMs: 30000 });
  await page(`document.querySelector('[data-wb-button="Close Whiteboard"]').click()`);
  // Its strip neighbour, the new chat's tab, shows next.
  await waitFor(() => page(`return !document.querySelector('[data-whiteboard]') && ${tab(WB)} === null && ${tab(newTab, "[data-title-tab-active]")} !== null`), { what: "the whiteboard and its tab closed" });
});

test("GTK's reduced-motion setting reaches the page and the panel opens at once", async () => {
  await stop();
  fs.mkdirSync(path.dirname(gtkSettings), { recursive: true });
  fs.writeFileSync(gtkSettings, "[Settings]\ngtk-enable-animations=0\n");
  await start();
  assert.equal(await page(`return matchMedia("(prefers-reduced-motion: reduce)").matches`), true);
  const widths = await recordAfterClick("[data-right-panel-toggle]", "[data-right-panel]", "width", 200);
  assert.ok(widths.every((w) => w === "388px"), `no motion: ${widths.join(", ")}`);
  fs.rmSync(gtkSettings, { force: true });
});
