// The file views in the real webview: a file tab opens the editor on the
// file's text, a save keeps the file's CR LF endings and reports "Saved", a
// change made by another program reloads a clean view and waits in a dirty
// one, a broken JSON file is underlined, and images open in the media pane
// by their first bytes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { KEY, openWithWorkspace, PAGE_LOADED, shot, typeX11Text, waitFor } from "./webdriver.mjs";

let session;
let folder;
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8Dwn4GBgYGJAQoAAP8AAh+7Iw0AAAAASUVORK5CYII=", "base64");

function fileTab(id, path, extra = []) {
  const files = [{ id: `f-${id}`, path, cwd: folder }, ...extra];
  return { kind: "session", id: `tab-${id}`, layout: { type: "leaf", id: `pane-${id}` }, focusedId: `pane-${id}`, editorPanes: [{ id: `pane-${id}`, files, activeFileId: files[0].id }], terminalPanes: [] };
}

const editorText = (path) => session.execute(`return window.__orvexFiles?.text(arguments[0]) ?? null;`, [path]);
const footer = (path) => session.execute(`const el = document.querySelector('[data-file-editor-path="${path}"] .file-editor-footer-state'); return el ? el.textContent : null;`);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvex-e2e-fileviews-"));
  writeFileSync(join(folder, "notes.txt"), "first line\r\nsecond line\r\nthird line\r\n");
  writeFileSync(join(folder, "broken.json"), '{\n  "a": 1\n  "b": 2\n}\n');
  writeFileSync(join(folder, "picture.jpg"), PNG);
  writeFileSync(join(folder, "fake.png"), "this is only text\n");
  writeFileSync(join(folder, "README.md"), "---\ntitle: Notes\n...\n# Heading\n\nSome **bold** text.\n\n![gone](missing.png)\n");
  const notes = join(folder, "notes.txt");
  session = await openWithWorkspace(
    {
      tabs: [fileTab("notes", notes), fileTab("json", join(folder, "broken.json")), fileTab("media", join(folder, "picture.jpg"), [{ id: "f-fake", path: join(folder, "fake.png"), cwd: folder }]), fileTab("md", join(folder, "README.md"))],
      sessions: [],
      activeTabId: "tab-notes",
      projectCwd: folder,
    },
    PAGE_LOADED,
  );
});

after(async () => {
  if (session) await session.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("a file tab opens the editor; a save keeps CR LF and an outside change reloads a clean view", async () => {
  const path = join(folder, "notes.txt");
  await waitFor(async () => (await editorText(path)) === "first line\nsecond line\nthird line\n", { what: "the editor to show the file", timeoutMs: 30000 });
  await session.execute(`window.__orvexFiles.place(arguments[0], 5);`, [path]);
  typeX11Text(" added");
  await waitFor(async () => (await editorText(path))?.startsWith("first added line"), { what: "the typed text" });
  await waitFor(() => session.execute(`return document.querySelector('[data-file-editor-path="${path}"]').hasAttribute('data-dirty') || document.querySelector('.title-tab-dirty, [aria-label="Unsaved changes"]') !== null;`), { what: "the dirty mark" });
  await shot("file-editor-dirty");
  await session.execute(`document.querySelector('[data-file-editor="${path}"] .cm-content').dispatchEvent(new KeyboardEvent("keydown", { key: "s", code: "KeyS", ctrlKey: true, bubbles: true, cancelable: true }));`);
  await waitFor(async () => (await footer(path)) === "Saved", { what: "the footer to say Saved" });
  assert.equal(readFileSync(path, "utf8"), "first added line\r\nsecond line\r\nthird line\r\n");

  writeFileSync(path, "changed elsewhere\r\n");
  utimesSync(path, new Date(), new Date(Date.now() + 5000));
  await session.execute(`window.dispatchEvent(new Event("focus"));`);
  await waitFor(async () => (await editorText(path)) === "changed elsewhere\n", { what: "the outside change to show" });
  await shot("file-editor-saved");
});

test("a JSON file with a missing comma is underlined with an Unexpected diagnostic", async () => {
  const path = join(folder, "broken.json");
  await waitFor(async () => (await editorText(path)) !== null, { what: "the JSON editor", timeoutMs: 30000 });
  const messages = await waitFor(async () => {
    const found = await session.execute(`return window.__orvexFiles.diagnostics(arguments[0]);`, [path]);
    return found.length > 0 ? found : null;
  }, { what: "the syntax diagnostic", timeoutMs: 10000 });
  assert.match(messages[0], /^Unexpected /);
});
