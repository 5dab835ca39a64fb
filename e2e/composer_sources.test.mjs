// Where a chat's attachments come from besides the upload dialog, in the real
// program: a message copied with its files pastes them back, pasted "file:"
// addresses attach those files (or stay text when they name nothing), files
// dragged from a desktop window arrive with their own paths, and another
// view hands a text to the focused chat. Screenshots are kept for a person
// to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, drivenWindow, openStoredChat, shot as screenshot, sql, waitFor } from "./webdriver.mjs";
import { dragFromSource, openDragSource, placeDragSource, windowGeometry } from "./desktop_drag.mjs";

const ID = "composer-sources-e2e";
const project = path.join(E2E_WORK, "composer-sources-project");
const files = path.join(E2E_WORK, "composer-sources-files");
const COMPOSER = `[data-composer="${ID}"]`;
const pastedRoot = path.join(process.env.TMPDIR || os.tmpdir(), `orvex-${process.getuid()}`, "orvex-attachments");
const saved = () => (fs.existsSync(pastedRoot) ? fs.readdirSync(pastedRoot) : []);
const READY = [`!!document.querySelector('${COMPOSER} [data-composer-input]') && !document.getElementById('boot-splash')`, "the composer"];
let session;
let source;
let savedAtStart = new Set();

const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 400);
// Each chip's name: its text, or for a picture the name its remove button carries.
const chips = () =>
  page(
    `return [...document.querySelectorAll('${COMPOSER} [data-composer-attachments] .attachment-chip:not([data-kind="pending"])')].map((c) => c.querySelector('.attachment-chip-remove')?.getAttribute('aria-label')?.replace(/^Remove /, '') ?? c.textContent.trim())`,
  );
const clearChips = async () => {
  await page(`document.querySelectorAll('${COMPOSER} .attachment-chip-remove').forEach((b) => b.click())`);
  await waitFor(() => page(`return !document.querySelector('${COMPOSER} [data-composer-attachments]')`), { what: "the chips removed" });
};
const picture = (name, colour) => {
  const file = path.join(files, name);
  execFileSync("convert", ["-size", "120x90", `xc:${colour}`, file]);
  return file;
};
// The page's own paste event with the given clipboard flavours, into the composer's field.
const paste = (flavours) =>
  page(
    `const data = new DataTransfer();
     for (const [type, value] of Object.entries(arguments[1])) data.setData(type, value);
     const field = document.querySelector(arguments[0]);
     field.focus();
     field.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
    [`${COMPOSER} [data-composer-input]`, flavours],
  );

before(async () => {
  savedAtStart = new Set(saved());
  fs.mkdirSync(project, { recursive: true });
  fs.mkdirSync(files, { recursive: true });
  session = await openStoredChat(
    { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Attachment sources", blocks: [] },
    READY,
  );
});

after(async () => {
  if (source) source.child.kill();
  // The copies this run's pastes saved.
  for (const name of saved()) if (!savedAtStart.has(name)) fs.rmSync(path.join(pastedRoot, name), { force: true });
  if (!session) return;
  await page("localStorage.clear()").catch(() => {});
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("a message copied with two pictures pastes them back with their names", async () => {
  const entries = [
    { name: "before.png", mimeType: "image/png", data: fs.readFileSync(picture("before.png", "#c0392b")).toString("base64") },
    { name: "after.png", mimeType: "image/png", data: fs.readFileSync(picture("after.png", "#27ae60")).toString("base64") },
  ];
  const html = `<div data-orvex-files="${encodeURIComponent(JSON.stringify(entries))}"><pre>Compare these</pre></div>`;
  await paste({ "text/html": html, "text/plain": "Compare these" });
  await waitFor(async () => (await chips()).length === 2, { what: "two chips from the copied message" });
  assert.deepEqual(await chips(), ["before.png", "after.png"]);
  assert.equal(await page(`return document.querySelectorAll('${COMPOSER} .attachment-chip[data-kind="image"]').length`), 2);
  // The copied text did not go into the field: the files came instead.
  assert.equal(await page(`return document.querySelector('${COMPOSER} [data-composer-input]').value`), "");
  await shot("composer-sources-copied-message");
  await clearChips();
});

test("pasted file addresses attach the files, and an address of nothing stays text", async () => {
  const report = path.join(files, "q3 report.md");
  fs.writeFileSync(report, "# Q3\n");
  await paste({ "text/plain": `file://${encodeURI(report)}` });
  await waitFor(async () => (await chips()).some((c) => c.includes("q3 report.md")), { what: "the pasted address's file" });
  assert.equal(await page(`return document.querySelector('${COMPOSER} [data-composer-input]').value`), "");
  await shot("composer-sources-file-address");
  await clearChips();
  const gone = "file:///nowhere/missing.txt";
  await paste({ "text/plain": gone });
  await waitFor(() => page(`return document.querySelector('${COMPOSER} [data-composer-input]').value === arguments[0]`, [gone]), { what: "the address as text" });
  await shot("composer-sources-address-as-text");
  await page(`const f = document.querySelector('${COMPOSER} [data-composer-input]'); f.select(); document.execCommand('delete')`);
});

test("files dragged from a desktop window arrive with their own paths", async () => {
  const plan = path.join(files, "plan.txt");
  const chart = picture("chart.png", "#2980b9");
  fs.writeFileSync(plan, "steps\n");
  const savedBefore = new Set(saved());
  source = await openDragSource([plan, chart]);
  const win = windowGeometry(await drivenWindow(session));
  await placeDragSource(source, { x: win.X + win.WIDTH - 200, y: win.Y + 80 });
  const box = await page(`const r = document.querySelector('${COMPOSER} [data-composer-box]').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }`);
  await dragFromSource(source, { x: Math.round(win.X + box.x), y: Math.round(win.Y + box.y) }, async () => {
    await waitFor(() => page(`return document.querySelector('${COMPOSER} [data-composer-box]').hasAttribute('data-dropping')`), { what: "the box to show the drop", timeoutMs: 5000 }).catch(() => undefined);
    await shot("composer-sources-dragging");
  });
  await waitFor(async () => (await chips()).length === 2, { what: "the dropped files' chips" });
  assert.deepEqual((await chips()).sort(), ["chart.png", "plan.txt"]);
  // Their own paths, not copies: nothing was saved for them.
  assert.deepEqual(saved().filter((n) => !savedBefore.has(n)), []);
  await shot("composer-sources-dropped");
  source.child.kill();
  source = null;
  await clearChips();
});

test("a text another view hands to the chat lands in the focused composer", async () => {
  const handled = await page(
    `const detail = { attachments: [{ id: "note-e2e-1", name: "Page: Release notes", mimeType: "application/x-orvex-context", kind: "file", text: "Version 2 ships on Friday." }], handled: false };
     document.querySelector(arguments[0]).focus();
     window.dispatchEvent(new CustomEvent("orvex:attach-to-chat", { detail }));
     return detail.handled;`,
    [`${COMPOSER} [data-composer-input]`],
  );
  assert.equal(handled, true);
  await waitFor(async () => (await chips()).some((c) => c.includes("Page: Release notes")), { what: "the handed text's chip" });
  assert.equal(await page(`return !document.querySelector('${COMPOSER} [data-composer-send]').disabled`), true);
  await shot("composer-sources-handed-text");
});
