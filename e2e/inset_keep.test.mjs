// The Inbox and Notes in the inset layout keep what the user was doing while
// another strip tab is shown: the Inbox (the real gh against a loopback
// GitHub API) keeps its filter text and selected item, and Notes keeps a
// note's typed text and caret in its editor.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeWidgetsRepo, serveGithubApi, writeGhConfig } from "./github_api.mjs";
import { blankChatWorkspace, E2E_WORK, openProgram, openWithWorkspace, PAGE_LOADED, programPids, shot, waitFor } from "./webdriver.mjs";

const root = path.join(E2E_WORK, "inset-keep-e2e");
const repo = path.join(root, "widgets");
const configHome = path.join(E2E_WORK, "config");
const socketDir = fs.mkdtempSync(path.join(os.tmpdir(), "orvex-gh-"));
const socket = path.join(socketDir, "api.sock");
const INSET = "document.querySelector('[data-workspace-root][data-layout=inset]') !== null && !document.getElementById('boot-splash')";

let session;
let api;
let ghConfig;
const page = (script, args = []) => session.execute(script, args);
const tab = (id, part = "") => `document.querySelector('[data-title-tab-id="${id}"] ${part}')`;
const mona = { __typename: "User", id: "U_mona", login: "mona" };
const issue = (number, title, updatedAt) => ({ number, title, url: `https://github.com/acme/widgets/issues/${number}`, state: "OPEN", createdAt: "2026-12-01T09:00:00Z", updatedAt, body: `About ${title.toLowerCase()}.`, author: mona });

async function openFromMenu(label) {
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  const item = `[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes(${JSON.stringify(label)}))`;
  await waitFor(() => page(`return !!${item}`), { what: `the new-tab menu's ${label}` });
  await page(`${item}.click()`);
}

// Shows the chat's tab, then the view's own tab again, waiting for each to be the shown one.
async function awayAndBack(key, chatTab) {
  const surface = `document.querySelector('[data-surface=${key}]')`;
  await page(`${tab(chatTab, "[data-title-tab]")}.click()`);
  await waitFor(() => page(`return ${surface}?.hidden === true && ${tab(chatTab, "[data-title-tab-active]")} !== null`), { what: `${key} hidden behind the chat` });
  await page(`${tab(`app-view:${key}`, "[data-title-tab]")}.click()`);
  await waitFor(() => page(`return ${surface}?.hidden === false && ${tab(`app-view:${key}`, "[data-title-tab-active]")} !== null`), { what: `${key} back from its tab` });
}

before(async () => {
  makeWidgetsRepo(repo);
  api = await serveGithubApi(socket, {
    repo: "acme/widgets",
    issues: [issue(3, "Login fails on Safari", "2026-12-20T09:00:00Z"), issue(2, "Sign-up form needs a hint", "2026-12-19T09:00:00Z"), issue(1, "Document the widget sizes", "2026-12-18T09:00:00Z")],
    thread: { data: { repository: { issue: { comments: { totalCount: 0, nodes: [] } } } } },
  });
  ghConfig = writeGhConfig(configHome, socket);
  session = await openWithWorkspace(blankChatWorkspace("s-keep", repo, { model: "", title: "Widgets" }), [`${INSET} && !!document.querySelector('[data-new-tab-menu-trigger]')`, "the inset workspace"], {
    scriptMs: 60000,
    forgetInFlight: true,
    prepare: (first) => first.execute(`localStorage.setItem("orvex.insetLayout", "1"); localStorage.removeItem("orvex.inboxFilters"); localStorage.removeItem("orvex.inboxSource");`),
  });
});

after(async () => {
  // The next file starts in the standard layout: a fresh start checks that the removed preference stayed removed.
  for (let i = 0; i < 3; i++) {
    if (!session) session = await openProgram(PAGE_LOADED);
    const left = await page(`return localStorage.getItem("orvex.insetLayout")`).catch(() => "1");
    if (left === null && i > 0) break;
    await page(`localStorage.removeItem("orvex.insetLayout")`).catch(() => {});
    await session.close();
    session = null;
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  }
  if (session) await session.close();
  if (api) await api.close();
  if (ghConfig) fs.rmSync(ghConfig, { recursive: true, force: true });
  fs.rmSync(socketDir, { recursive: true, force: true });
});

test("the Inbox's filter text and selected item, and a note's typed text and caret, survive another tab and back", async () => {
  const tabsBefore = await page("return window.__orvexWorkspace.root.store.get().tabs.length");
  await page(`document.querySelector('[data-new-tab-group] button').click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().tabs.length === ${tabsBefore + 1}`), { what: "a chat's tab to switch to" });
  const chatTab = await page("return window.__orvexWorkspace.root.store.get().activeTabId");

  // The Inbox: a filter narrowing the rows, one of them chosen.
  await openFromMenu("Inbox");
  await waitFor(() => page(`return document.querySelectorAll('[data-surface=inbox] .inbox-row').length === 3`), { what: "the three issues", timeoutMs: 30000 });
  const FILTER = `document.querySelector('[data-surface=inbox] input[placeholder="Filter inbox"]')`;
  await session.click('[data-surface=inbox] input[placeholder="Filter inbox"]');
  await session.typeKeys("form");
  await waitFor(() => page(`return document.querySelectorAll('[data-surface=inbox] .inbox-row').length === 1`), { what: "the filter narrowing the rows" });
  await page(`document.querySelector('[data-surface=inbox] .inbox-row').click()`);
  const DETAIL = `document.querySelector('[data-surface=inbox] .inbox-detail-body')?.textContent.includes('About sign-up form needs a hint.')`;
  await waitFor(() => page(`return ${DETAIL} === true`), { what: "the chosen issue's detail", timeoutMs: 30000 });
  const inbox = () =>
    page(`return { filter: ${FILTER}.value, rows: [...document.querySelectorAll('[data-surface=inbox] .inbox-row')].map((r) => [r.querySelector('.inbox-row-title').textContent, r.getAttribute('aria-selected')]), detail: ${DETAIL} }`);
  const chosen = await inbox();
  assert.deepEqual(chosen, { filter: "form", rows: [["Sign-up form needs a hint", "true"]], detail: true });
  await shot("inset-keep-inbox-before", 300);
  await awayAndBack("inbox", chatTab);
  assert.deepEqual(await inbox(), chosen);
  await shot("inset-keep-inbox-after", 300);

  // Notes: a new note's editor, typed into and left with the caret inside the text.
  await openFromMenu("Notes");
  await waitFor(() => page(`return !!document.querySelector('[data-surface=notes] .notes-rows')`), { what: "Notes", timeoutMs: 20000 });
  await page(`document.querySelector('[data-surface=notes] .notes-new').click()`);
  const FIELD = "[data-surface=notes] .note-editor-markdown";
  await waitFor(() => page(`return document.activeElement === document.querySelector(${JSON.stringify(FIELD)})`), { what: "the new note's editor focused", timeoutMs: 20000 });
  const noteId = await page(`return document.querySelector('[data-surface=notes] [data-note-editor]').dataset.noteEditor`);
  await session.typeKeys("Check the sign-up hint\uE007then the sizes");
  // The caret moves back into the first line, before "hint".
  await session.typeKeys("\uE012".repeat("\nthen the sizes".length + "hint".length));
  const typed = "Check the sign-up hint\nthen the sizes";
  const caretAt = "Check the sign-up ".length;
  await waitFor(() => page(`const f = document.querySelector(${JSON.stringify(FIELD)}); return f.value === arguments[0] && f.selectionStart === arguments[1]`, [typed, caretAt]), { what: "the typed text with the caret before 'hint'" });
  const notes = () =>
    page(`const f = document.querySelector(${JSON.stringify(FIELD)}); return { note: f.closest('[data-note-editor]').dataset.noteEditor, text: f.value, caret: [f.selectionStart, f.selectionEnd] }`);
  assert.deepEqual(await notes(), { note: noteId, text: typed, caret: [caretAt, caretAt] });
  await shot("inset-keep-notes-before", 300);
  await awayAndBack("notes", chatTab);
  assert.deepEqual(await notes(), { note: noteId, text: typed, caret: [caretAt, caretAt] });
  assert.equal(await page(`return document.querySelector('[data-surface=notes] .notes-row[aria-current=true]')?.dataset.noteId ?? null`), noteId, "the note is still the chosen one");
  await shot("inset-keep-notes-after", 300);
  // Typing goes on where the caret was once the editor is clicked again.
  await session.click(FIELD);
  await page(`const f = document.querySelector(${JSON.stringify(FIELD)}); f.setSelectionRange(arguments[0], arguments[0])`, [caretAt]);
  await session.typeKeys("short ");
  await waitFor(() => page(`return document.querySelector(${JSON.stringify(FIELD)}).value === arguments[0]`, ["Check the sign-up short hint\nthen the sizes"]), { what: "the text typed on at the caret" });

  for (const key of ["notes", "inbox"]) {
    await page(`${tab(`app-view:${key}`, ".title-tab-close")}.click()`);
    await waitFor(() => page(`return document.querySelector('[data-surface=${key}]') === null`), { what: `${key} closed` });
  }
  await page(`${tab(chatTab, ".title-tab-close")}.click()`);
  await waitFor(() => page(`return window.__orvexWorkspace.root.store.get().tabs.length === ${tabsBefore}`), { what: "the chat's tab closed" });
});
