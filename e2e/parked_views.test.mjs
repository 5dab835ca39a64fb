// Background tabs in the real program: their chat views stay mounted only
// while the parked-view cache keeps them (four at most); the one parked
// longest ago is dropped, and showing its tab builds it again from the
// session, which lost nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { closeForgetting, E2E_WORK, openWithWorkspace, waitFor } from "./webdriver.mjs";

const project = path.join(E2E_WORK, "parked-views-project");
const ids = [1, 2, 3, 4, 5, 6].map((n) => `parked-chat-${n}`);
const tabOf = (id) => `tab-${id}`;
let session;
const page = (script, args = []) => session.execute(script, args);

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  const snapshot = {
    tabs: ids.map((id) => ({ kind: "session", id: tabOf(id), layout: { type: "leaf", id }, focusedId: id, editorPanes: [], terminalPanes: [] })),
    sessions: ids.map((id, i) => ({ id, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "supervised", title: `Parked ${i + 1}` })),
    activeTabId: tabOf(ids[0]),
    projectCwd: project,
  };
  session = await openWithWorkspace(snapshot, ["!!document.querySelector('[data-workspace-tab] [data-composer]') && !document.getElementById('boot-splash')", "the first chat"], { scriptMs: 60000 });
  // Each chat gets a short conversation of its own.
  await page(
    `const root = window.__orvexWorkspace.root;
     root.store.set((st) => ({ sessions: st.sessions.map((s) => { const n = arguments[0].indexOf(s.id) + 1; return n ? { ...s, blocks: [{ id: s.id + '-u', role: 'user', text: 'Question ' + n }, { id: s.id + '-a', role: 'assistant', text: 'Answer number ' + n }] } : s; }) }));`,
    [ids],
  );
});

after(async () => {
  if (session) await closeForgetting(session, ids);
});

const chatText = (id) => page("return document.querySelector(`[data-workspace-tab=\"${arguments[0]}\"] .session-pane-chat`)?.innerText ?? null", [tabOf(id)]);
const dropped = () => page("return [...document.querySelectorAll('[data-workspace-tab] [data-parked-dropped]')].map((e) => e.closest('[data-workspace-tab]').getAttribute('data-workspace-tab'))");

test("the fifth background chat view is dropped and built again, whole, when its tab is shown", async () => {
  for (const id of ids) {
    await page("window.__orvexWorkspace.root.tabs.activateTab(arguments[0])", [tabOf(id)]);
    await waitFor(async () => /Answer number/.test((await chatText(id)) ?? ""), { what: `${id}'s transcript` });
  }
  // Five tabs are in the background now, parked in the order they were left.
  await waitFor(async () => JSON.stringify(await dropped()) === JSON.stringify([tabOf(ids[0])]), { what: "the first chat view dropped" });
  assert.equal(await chatText(ids[0]), "");
  for (const id of ids.slice(1, 5)) assert.match(await chatText(id), new RegExp(`Answer number ${ids.indexOf(id) + 1}`));
  assert.equal((await page("return window.__orvexWorkspace.blocks(arguments[0]).length", [ids[0]])), 2);

  // Shown again: built from the session; the next oldest goes instead.
  await page("window.__orvexWorkspace.root.tabs.activateTab(arguments[0])", [tabOf(ids[0])]);
  await waitFor(async () => /Question 1[\s\S]*Answer number 1/.test((await chatText(ids[0])) ?? ""), { what: "the first chat built again" });
  await waitFor(async () => JSON.stringify(await dropped()) === JSON.stringify([tabOf(ids[1])]), { what: "the second chat view dropped" });
  assert.equal(await page("return !!document.querySelector(`[data-workspace-tab=\"${arguments[0]}\"] [data-composer]`)", [tabOf(ids[1])]), true, "the composer stays");
});
