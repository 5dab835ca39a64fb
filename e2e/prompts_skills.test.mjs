// Saved prompts and skills in the real program: the "!" picker of the
// session composer on the real store (its help text, a pick inside a word,
// the use it counts), the Prompts page adding and pinning, "Add to Prompts"
// opening the save dialog prefilled, a delete in one window leaving every
// window's picker, and the Skills page listing, previewing and switching off
// a skill of the home folder.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { closeProgram, openWorkspaceWindow, shot, sql, waitFor } from "./webdriver.mjs";

let session;
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!document.querySelector('[data-workspace-tab][data-active]') && !document.getElementById('boot-splash')", "the workspace"];
const invoke = (name, args = {}) => session.executeAsync(`const done = arguments[arguments.length - 1]; window.__ORVEX__.invoke(arguments[0], arguments[1]).then((v) => done({ ok: v }), (e) => done({ err: String(e?.message ?? e) }))`, [name, args]);
const sectionShown = () => page("return document.querySelector('[data-settings-view]')?.getAttribute('data-section') ?? null");
const openSection = async (id) => {
  await page(`window.__orvexWorkspace.root.views.openSettings({ section: arguments[0] })`, [id]);
  await waitFor(async () => (await sectionShown()) === id, { what: `the ${id} page` });
};
const setValue = (selector, value) =>
  page(
    `const el = document.querySelector(arguments[0]); const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]); el.dispatchEvent(new Event('input', { bubbles: true }));`,
    [selector, value],
  );

before(async () => {
  const home = process.env.ORVEX_E2E_HOME;
  fs.mkdirSync(path.join(home, ".agents/skills/pdf-tools"), { recursive: true });
  fs.writeFileSync(path.join(home, ".agents/skills/pdf-tools/SKILL.md"), "---\nname: pdf-tools\ndescription: Reads PDF files.\n---\n\n# PDF tools\n\nUse pdftotext.\n");
  // A workspace that earlier tests left stored is not this test's: it starts on a blank one.
  try {
    sql("DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions");
  } catch {
    // No store yet: nothing to restore either.
  }
  session = await openWorkspaceWindow(WORKSPACE);
});

after(async () => {
  await closeProgram(session);
  fs.rmSync(path.join(process.env.ORVEX_E2E_HOME, ".agents/skills/pdf-tools"), { recursive: true, force: true });
});

// The composer the person types in: the one on screen (a window may also
// hold composers of tabs not shown), marked so that every step finds it.
const FIELD = "[data-e2e-field]";
const markField = () =>
  page(`document.querySelectorAll('[data-e2e-field]').forEach((e) => e.removeAttribute('data-e2e-field'));
        const f = [...document.querySelectorAll('[data-composer-input]')].find((e) => e.offsetWidth > 0 && e.offsetHeight > 0);
        if (f) f.setAttribute('data-e2e-field', ''); return !!f;`);
const field = () => page(`const f = document.querySelector('${FIELD}'); return { value: f.value, caret: f.selectionStart }`);
const pickerText = () => page("return document.querySelector('[data-prompt-picker]')?.innerText ?? null");
const setField = async (text, caret = text.length) => {
  await page(
    `const f = document.querySelector('${FIELD}'); f.focus();
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(f, arguments[0]);
     f.dispatchEvent(new Event('input', { bubbles: true })); f.setSelectionRange(arguments[1], arguments[1]);
     f.dispatchEvent(new Event('select', { bubbles: true }));`,
    [text, caret],
  );
};
const closeSettings = () => page("window.__orvexWorkspace.root.views.closeSettings()");

test("'!' in an empty composer with no saved prompt shows how to add one", async () => {
  await waitFor(() => markField(), { what: "the composer" });
  await session.click(FIELD);
  await session.typeKeys("!");
  await waitFor(async () => (await pickerText()) !== null, { what: "the prompt picker" });
  assert.equal((await pickerText()).trim(), "No saved prompts yet. Add them in Settings → Prompts, or select text in a reply and choose Add to Prompts.");
  await shot("prompt-picker-empty", 300);
  await session.typeKeys("r");
  await waitFor(async () => (await pickerText()) === null, { what: "the picker closed by a letter" });
  await setField("");
});

test("the Prompts page adds and pins prompts in the store", async () => {
  await openSection("prompts");
  await waitFor(() => page("return document.querySelector('[data-prompts-page]')?.innerText.includes('No prompts yet. Add prompt saves a keyword, phrase or prompt to reuse.')"), { what: "the empty state" });
  await page("[...document.querySelectorAll('[data-prompts-page] button')].find((b) => b.innerText.includes('Add prompt')).click()");
  await waitFor(() => page("return !!document.querySelector('[data-prompt-editor] [data-prompt-form]')"), { what: "the editor" });
  await setValue("[data-prompt-editor] input", "Review this PR");
  await setValue("[data-prompt-editor] textarea", "Review the diff for bugs.");
  await page("document.querySelector('[data-prompt-editor] button[type=submit]').click()");
  await waitFor(() => page("return document.querySelectorAll('[data-prompt-row]').length === 1"), { what: "the saved row" });
  await page("document.querySelector('[data-prompt-row] [aria-label=\"Pin Review this PR\"]').click()");
  await waitFor(() => page("return !!document.querySelector('[data-prompt-row] [aria-label=\"Unpin Review this PR\"]')"), { what: "the pin" });
  const listed = await invoke("prompts_list");
  assert.equal(listed.ok.length, 1);
  assert.equal(listed.ok[0].title, "Review this PR");
  assert.equal(listed.ok[0].pinned, true);
  assert.equal("lastUsedAt" in listed.ok[0], false);
  await shot("prompts-page", 300);
  // Refused input keeps the form open with the core's message.
  const refused = await invoke("prompts_upsert", { prompt: { id: "a.b", title: "", body: "x" } });
  assert.equal(refused.err, "Invalid prompt id");
});

test("Add to Prompts opens Save to Prompts prefilled", async () => {
  await page(`window.dispatchEvent(new CustomEvent("orvex:save-prompt-request", { detail: { text: "  ## Explain the failing test\\nthen fix it  " } }))`);
  await waitFor(() => page("return !!document.querySelector('[data-save-prompt-dialog] [role=dialog]')"), { what: "the dialog" });
  const form = await page("const d = document.querySelector('[data-save-prompt-dialog]'); return { title: d.querySelector('input').value, body: d.querySelector('textarea').value, text: d.innerText }");
  assert.equal(form.title, "Explain the failing test");
  assert.equal(form.body, "## Explain the failing test\nthen fix it");
  assert.match(form.text, /Save to Prompts[\s\S]*Type ! in any composer to insert it\./);
  await shot("save-to-prompts", 300);
  await page("document.querySelector('[data-save-prompt-dialog] button[type=submit]').click()");
  await waitFor(() => page("return !document.querySelector('[data-save-prompt-dialog]')"), { what: "the dialog closed" });
  await waitFor(() => page("return document.querySelectorAll('[data-prompt-row]').length === 2"), { what: "the second row" });
  await closeSettings();
});

test("picking from '!' replaces the whole word, keeps what follows and counts the use", async () => {
  await setField("!review now", 3);
  await waitFor(async () => (await pickerText())?.includes("Review this PR"), { what: "the prompt in the picker" });
  await shot("prompt-picker", 300);
  await session.typeKeys("\uE007"); // Enter
  await waitFor(async () => (await field()).value === "Review the diff for bugs. now", { what: "the body in place of the word" });
  assert.equal((await field()).caret, "Review the diff for bugs.".length);
  await waitFor(async () => (await invoke("prompts_list")).ok.find((p) => p.title === "Review this PR")?.useCount === 1, { what: "the counted use" });
  await setField("");
});

test("the Skills page previews a skill's instruction file, closed by Escape", async () => {
  await openSection("skills");
  await waitFor(() => page("return !!document.querySelector('[data-skill-row=\"pdf-tools\"]')"), { what: "the skill row" });
  await session.click('[data-skill-row="pdf-tools"] button[title="Preview pdf-tools"]');
  await waitFor(() => page("return document.querySelector('[data-skill-preview]')?.innerText.includes('Use pdftotext.')"), { what: "the preview" });
  assert.equal(await page("return document.activeElement?.getAttribute('aria-label')"), "Close skill preview");
  await shot("skills-page", 300);
  await session.typeKeys("\uE00C"); // Escape
  await waitFor(() => page("return !document.querySelector('[data-skill-preview]')"), { what: "the preview closed" });
  assert.equal(await page("return document.activeElement?.getAttribute('title')"), "Preview pdf-tools");
  await closeSettings();
});

test("a prompt deleted in one window leaves the picker of another", async () => {
  const first = await session.cmd("GET", "/window");
  await session.cmd("POST", "/window/new", { type: "window" });
  const second = (await session.cmd("GET", "/window/handles")).find((h) => h !== first);
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(async () => (await page(`return ${WORKSPACE[0]}`)) && (await markField()), { what: "the second window's composer" });
  await session.click(FIELD);
  await session.typeKeys("!");
  await waitFor(async () => (await pickerText())?.includes("Review this PR"), { what: "the prompt in the second window" });

  await session.cmd("POST", "/window", { handle: first });
  await openSection("prompts");
  await waitFor(() => page("return !!document.querySelector('[data-prompt-row] [aria-label=\"Delete Review this PR\"]')"), { what: "the row" });
  await session.click('[data-prompt-row] [aria-label="Delete Review this PR"]');
  await waitFor(() => page("return [...document.querySelectorAll('[data-prompt-row] button')].some((b) => b.innerText === 'Delete?')"), { what: "the question" });
  await page("[...document.querySelectorAll('[data-prompt-row] button')].find((b) => b.innerText === 'Delete?').click()");
  await waitFor(() => page("return document.querySelectorAll('[data-prompt-row]').length === 1"), { what: "one row left" });
  await closeSettings();

  await session.cmd("POST", "/window", { handle: second });
  await waitFor(async () => (await pickerText()) !== null && !(await pickerText()).includes("Review this PR"), { what: "the prompt gone from the second window" });
  await shot("prompt-picker-second-window", 300);
  await setField("");
  await session.cmd("DELETE", "/window");
  await session.cmd("POST", "/window", { handle: first });
});

const commandNames = () => page("return [...document.querySelectorAll('[data-command-picker] [data-command]')].map((e) => e.dataset.command)");

test("the Skills page lists, previews and switches off a home skill, which leaves every window's '/' picker", async () => {
  await openSection("skills");
  await waitFor(() => page("return !!document.querySelector('[data-skill-row=\"pdf-tools\"]')"), { what: "the skill row" });

  const first = await session.cmd("GET", "/window");
  await session.cmd("POST", "/window/new", { type: "window" });
  const second = (await session.cmd("GET", "/window/handles")).find((h) => h !== first);
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(async () => (await page(`return ${WORKSPACE[0]}`)) && (await markField()), { what: "the second window's composer" });
  await setField("");
  await session.click(FIELD);
  await session.typeKeys("/");
  await waitFor(async () => (await commandNames()).includes("pdf-tools"), { what: "the skill in the second window's picker" });
  assert.ok((await commandNames()).includes("create-skill"));

  await session.cmd("POST", "/window", { handle: first });
  await page("document.querySelector('[aria-label=\"Include pdf-tools in Orvex catalog\"]').click()");
  await waitFor(() => page("return document.querySelector('[data-skill-row=\"pdf-tools\"]')?.hasAttribute('data-skill-off')"), { what: "the dimmed row" });
  assert.deepEqual(JSON.parse(await page("return localStorage.getItem('orvex.disabledSkillPaths')")), [path.join(process.env.ORVEX_E2E_HOME, ".agents/skills/pdf-tools/SKILL.md")]);

  await session.cmd("POST", "/window", { handle: second });
  await waitFor(async () => !(await commandNames()).includes("pdf-tools"), { what: "the skill gone from the second window's picker" });
  await shot("skills-picker-second-window", 300);
  await setField("");
  await session.cmd("DELETE", "/window");
  await session.cmd("POST", "/window", { handle: first });
  await page("document.querySelector('[aria-label=\"Include pdf-tools in Orvex catalog\"]').click()");
  await closeSettings();
});
