// Editor panes in the real program: a file opened beside a chat gets a pane
// of its own, and that pane dragged onto the tab strip becomes a tab of its
// own after the tab it was dropped on.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "panes-project");
const file = path.join(project, "notes.md");
const WORKSPACE = ["!!document.querySelector('[data-workspace-tab][data-active] [data-pane-id]') && typeof window.__orvexWorkspace === 'object' && !document.getElementById('boot-splash')", "the workspace"];
let session;

const page = (script, args = []) => session.execute(script, args);
const tabIds = () => page(`return [...document.querySelectorAll("[data-title-tab-id]")].map((e) => e.dataset.titleTabId)`);
const paneIds = (tab) => page(`return [...document.querySelectorAll('[data-workspace-tab="' + arguments[0] + '"] [data-pane-id]')].map((e) => e.dataset.paneId)`, [tab]);
const record = (id) => ({ id, cwd: project, harness: "claude", model: "", modelSettings: {}, runtimeMode: "supervised", title: id });

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  fs.writeFileSync(file, "# Notes\n");
  session = await openProgram(PAGE_LOADED);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace({
    tabs: [
      { kind: "session", id: "tab-a", layout: { type: "leaf", id: "s-a" }, focusedId: "s-a", editorPanes: [], terminalPanes: [] },
      { kind: "session", id: "tab-b", layout: { type: "leaf", id: "s-b" }, focusedId: "s-b", editorPanes: [], terminalPanes: [] },
    ],
    sessions: [record("s-a"), record("s-b")],
    activeTabId: "tab-a",
    projectCwd: project,
  });
  session = await openProgram(WORKSPACE, { scriptMs: 30000 });
});

after(async () => {
  if (session) await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  sql("DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions");
});

test("a closed editor pane slides out toward its edge while the chat re-lays out", async () => {
  await page("window.__orvexWorkspace.root.projects.openFile(arguments[0])", [file]);
  const pane = await waitFor(() => paneIds("tab-a").then((ids) => ids.find((id) => id !== "s-a")), { what: "the file's pane beside the chat" });
  const slid = await session.executeAsync(`const [id, done] = arguments;
    const grid = document.querySelector('[data-workspace-tab="tab-a"] [data-pane-grid]');
    const seen = () => {
      const leaving = grid.querySelector('[data-pane-leaving]');
      return leaving && { id: leaving.dataset.paneId, moving: leaving.getAnimations().length > 0 };
    };
    const observer = new MutationObserver(() => {
      const found = seen();
      if (found) (observer.disconnect(), done(found));
    });
    observer.observe(grid, { subtree: true, childList: true, attributes: true });
    setTimeout(() => (observer.disconnect(), done(null)), 3000);
    const root = window.__orvexWorkspace.root;
    const p = root.store.get().tabs.flatMap((t) => t.editorPanes).find((x) => x.id === id);
    root.tabs.closeEntry(id, p.activeFileId);`, [pane]);
  assert.deepEqual(slid, { id: pane, moving: true });
  await waitFor(() => page(`return !document.querySelector('[data-pane-leaving]')`), { what: "the pane gone after its slide" });
  assert.deepEqual(await paneIds("tab-a"), ["s-a"]);
});

test("an editor pane dropped on the tab strip becomes a tab of its own, after the tab it was dropped on", async () => {
  await page("window.__orvexWorkspace.root.projects.openFile(arguments[0])", [file]);
  const pane = await waitFor(() => paneIds("tab-a").then((ids) => ids.find((id) => id !== "s-a")), { what: "the file's pane beside the chat" });
  // The new pane slides in: its grip is measured once it stands still.
  await waitFor(() => page("return !document.querySelector('[data-pane-sliding]')"), { what: "the panes at rest" });
  // The pane is taken by its strip's grip: a press on a file tab moves the tab within the strip.
  const grab = await page(`const r = document.querySelector('[data-workspace-tab="tab-a"] [data-pane-id="' + arguments[0] + '"] [title="Drag to reorder pane"]').getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`, [pane]);
  const slot = await page(`const r = document.querySelector('[data-title-tab-id="tab-a"]').getBoundingClientRect(); return { x: Math.round(r.right - 10), y: Math.round(r.top + r.height / 2) }`);
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin: "viewport", ...grab }, { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: grab.x + 10, y: grab.y - 10, duration: 50 },
    { type: "pointerMove", origin: "viewport", ...slot, duration: 150 }] }]);
  await waitFor(() => page(`return document.querySelector('[data-pane-tab-drop-hint]')?.dataset.paneTabDropHint === "after"`), { what: "the strip's drop hint after the tab" });
  await shot("pane-on-strip");
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerUp", button: 0 }] }]);
  await session.cmd("DELETE", "/actions");
  await waitFor(async () => (await tabIds()).length === 3, { what: "a new tab for the pane" });
  const ids = await tabIds();
  const added = ids.find((id) => id !== "tab-a" && id !== "tab-b");
  assert.deepEqual(ids, ["tab-a", added, "tab-b"]);
  assert.deepEqual(await paneIds(added), [pane]);
  assert.deepEqual(await paneIds("tab-a"), ["s-a"]);
  assert.equal(await page(`return !!document.querySelector('[data-workspace-tab="' + arguments[0] + '"][data-active]')`, [added]), true, "the new tab is shown");
});
