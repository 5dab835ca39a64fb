// The file views in the real webview: a file tab opens the editor on the
// file's text, a save keeps the file's CR LF endings and reports "Saved", a
// change made by another program reloads a clean view and waits in a dirty
// one, a broken JSON file is underlined, and images open in the media pane
// by their first bytes; the review gutter stages one change into git, and a
// very large document saves unformatted without a syntax check.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { drivenWindow, KEY, openWithWorkspace, PAGE_LOADED, pressX11Keys, shot, typeX11Text, waitFor, X11 } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
let session;
let folder;
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGP8z8Dwn4GBgYGJAQoAAP8AAh+7Iw0AAAAASUVORK5CYII=", "base64");

function fileTab(id, path, extra = []) {
  const files = [{ id: `f-${id}`, path, cwd: folder }, ...extra];
  return { kind: "session", id: `tab-${id}`, layout: { type: "leaf", id: `pane-${id}` }, focusedId: `pane-${id}`, editorPanes: [{ id: `pane-${id}`, files, activeFileId: files[0].id }], terminalPanes: [] };
}

function reviewTab(name = "tracked.txt", id = "review") {
  const file = { id: `f-${id}`, path: join(folder, name), cwd: folder, review: true };
  return { kind: "session", id: `tab-${id}`, layout: { type: "leaf", id: `pane-${id}` }, focusedId: `pane-${id}`, editorPanes: [{ id: `pane-${id}`, files: [file], activeFileId: file.id }], terminalPanes: [] };
}

const editorText = (path) => session.execute(`return window.__orvexFiles?.text(arguments[0]) ?? null;`, [path]);
const footer = (path) => session.execute(`const el = document.querySelector('[data-file-editor-path="${path}"] .file-editor-footer-state'); return el ? el.textContent : null;`);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvex-e2e-fileviews-"));
  writeFileSync(join(folder, "notes.txt"), "first line\r\nsecond line\r\nthird line\r\n");
  writeFileSync(join(folder, "broken.json"), '{\n  "a": 1\n  "b": 2\n}\n');
  writeFileSync(join(folder, "picture.jpg"), PNG);
  writeFileSync(join(folder, "fake.png"), "this is only text\n");
  mkdirSync(join(folder, "src"));
  writeFileSync(join(folder, "src", "many.ts"), "const x = 1;\n".repeat(400) + "let a;\nlet b;\nlet c;\nlet d;\nlet e;\n");
  const entries = Array.from({ length: 300 }, (_, i) => `  "k${i}": ${i}${i === 149 || i === 249 || i === 299 ? "" : ","}`);
  entries.splice(10, 0, `  "long": "${"wrapped words ".repeat(60)}",`);
  writeFileSync(join(folder, "ticks.json"), `{\n${entries.join("\n")}\n}\n`);
  writeFileSync(join(folder, "README.md"), "---\ntitle: Notes\n...\n# Heading\n\nSome **bold** text.\n\n![gone](missing.png)\n\n[the picture](picture.jpg)\n");
  execFileSync("python3", [join(here, "make_video.py"), join(folder, "big.mp4"), "10"], { stdio: "ignore" });
  const tracked = join(folder, "tracked.txt");
  writeFileSync(tracked, "one\ntwo\nthree\n");
  const git = (...args) => execFileSync("git", ["-c", "user.name=T", "-c", "user.email=t@example.com", ...args], { cwd: folder, stdio: "ignore" });
  git("init", "-q");
  writeFileSync(join(folder, "crlf.txt"), "one\r\ntwo\r\nthree\r\n");
  writeFileSync(join(folder, "review.json"), '{\n  "a": 1,\n  "b": 2,\n  "c": 3\n}\n');
  git("add", "tracked.txt", "crlf.txt", "review.json");
  git("commit", "-qm", "start");
  writeFileSync(tracked, "one\nTWO\nthree\n");
  writeFileSync(join(folder, "crlf.txt"), "one\r\nTWO\r\nthree\r\nfour\r\n");
  writeFileSync(join(folder, "review.json"), '{\n  "a": 1,\n  "b": 20\n  "c": 3\n}\n');
  writeFileSync(join(folder, "huge.ts"), "const  a=[1,2,3]\n".repeat(35_300));
  writeFileSync(join(folder, "small.ts"), "const  a=[1,2,3]\n");
  writeFileSync(join(folder, "page.html"), "");
  writeFileSync(join(folder, "aid.tsx"), "");
  const notes = join(folder, "notes.txt");
  session = await openWithWorkspace(
    {
      tabs: [fileTab("notes", notes), fileTab("json", join(folder, "broken.json")), fileTab("media", join(folder, "picture.jpg"), [{ id: "f-fake", path: join(folder, "fake.png"), cwd: folder }]), fileTab("md", join(folder, "README.md")), fileTab("ts", join(folder, "src", "many.ts")), fileTab("video", join(folder, "big.mp4")), fileTab("ticks", join(folder, "ticks.json")), fileTab("huge", join(folder, "huge.ts"), [{ id: "f-small", path: join(folder, "small.ts"), cwd: folder }]), reviewTab(), reviewTab("crlf.txt", "stage"), reviewTab("review.json", "review-json"), fileTab("aids", join(folder, "page.html"), [{ id: "f-aid", path: join(folder, "aid.tsx"), cwd: folder }])],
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

test("images open by their first bytes; text named .png reads as no readable image", async () => {
  const picture = join(folder, "picture.jpg");
  await waitFor(() => session.execute(`return document.querySelector('[data-media-pane="${picture}"]')?.dataset.mediaState === "media";`), { what: "the PNG named .jpg as an image" });
  const fake = join(folder, "fake.png");
  await session.execute(`document.querySelector('[data-workspace-tab="tab-media"] [role="tab"]:nth-child(2)')?.click();`);
  const detail = await waitFor(() => session.execute(`const el = document.querySelector('[data-media-pane="${fake}"] .file-card-detail'); return el ? el.textContent : null;`), { what: "the unreadable image card" });
  assert.equal(detail, "18 B · not a readable image");
});

async function explorerRow(path) {
  return session.execute(`return document.querySelector('[data-explorer-path="${path}"]') !== null;`);
}

// Real typing into the focused field. xdotool returns once it has sent the
// keys, before the page has taken them all: this waits until the field holds
// the text, so a key dispatched next lands behind it.
async function typeInto(text) {
  typeX11Text(text);
  await waitFor(async () => (await session.execute("return document.activeElement?.value ?? null"))?.endsWith(text), { what: `"${text}" in the field` });
}

test("the explorer opens files, creates nested paths and refuses a sibling's name in other case", async () => {
  await session.execute(`document.querySelector('[data-sidebar-tab="files"]').click();`);
  await waitFor(() => explorerRow(join(folder, "notes.txt")), { what: "the explorer rows" });
  await shot("explorer");

  await session.execute(`document.querySelector('[data-explorer] [aria-label="New File"]').click();`);
  await waitFor(() => session.execute(`return document.activeElement?.classList.contains('explorer-name-input') === true;`), { what: "the name input" });
  await typeInto("NOTES.TXT");
  const message = await waitFor(() => session.execute(`return document.querySelector('.explorer-name-message')?.textContent ?? null;`), { what: "the already-exists message" });
  assert.equal(message, "A file or folder NOTES.TXT already exists at this location. Please choose a different name.");
  await session.execute(`document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`);
  await shot("explorer-name-error");
  assert.equal(await session.execute(`return document.activeElement?.classList.contains('explorer-name-input') === true;`), true, "Enter keeps the input");

  await session.execute(`const el = document.activeElement; const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set; set.call(el, ""); el.dispatchEvent(new Event("input", { bubbles: true }));`);
  await typeInto("a/b/c.txt");
  await session.execute(`document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`);
  const made = join(folder, "a", "b", "c.txt");
  await waitFor(() => explorerRow(made), { what: "a/b/c.txt in the tree" });
  await waitFor(async () => (await editorText(made)) === "", { what: "c.txt opened in the editor", timeoutMs: 20000 });
  await shot("explorer-created");
});

test("cutting a folder into its own subfolder is refused without a call", async () => {
  const a = join(folder, "a");
  await session.execute(`document.querySelector('[data-explorer-path="${a}"]').click();`);
  await session.execute(`document.querySelector('[data-explorer] .explorer-tree').focus();`);
  const key = (k, extra = {}) => session.execute(`document.querySelector('[data-explorer] .explorer-tree').dispatchEvent(new KeyboardEvent("keydown", Object.assign({ key: arguments[0], bubbles: true }, arguments[1])));`, [k, extra]);
  await key("x", { ctrlKey: true, code: "KeyX" });
  // The click on "a" folded it; the next one opens it again.
  await session.execute(`document.querySelector('[data-explorer-path="${a}"]').click();`);
  await waitFor(() => explorerRow(join(a, "b")), { what: "a/b shown again" });
  await session.execute(`document.querySelector('[data-explorer-path="${join(a, "b")}"]').click();`);
  await key("v", { ctrlKey: true, code: "KeyV" });
  const error = await waitFor(() => session.execute(`return document.querySelector('.explorer-error')?.textContent ?? null;`), { what: "the paste error" });
  assert.equal(error, "Cannot paste a folder into itself.");
});

test("a markdown file opens in preview with its front matter folded; Ctrl+E twice returns unchanged; Mod+F finds in the preview", async () => {
  const readme = join(folder, "README.md");
  await session.execute(`document.querySelector('[data-title-tab-id="tab-md"] [data-title-tab]')?.click();`);
  const shell = `[data-file-editor-path="${readme}"] .markdown-view-shell`;
  await waitFor(() => session.execute(`return document.querySelector('${shell}')?.dataset.markdownViewMode === "preview" && !!document.querySelector('${shell} .markdown-front-matter');`), { what: "the preview with its front matter", timeoutMs: 20000 });
  const summary = await session.execute(`return document.querySelector('${shell} .markdown-front-matter summary').textContent;`);
  assert.equal(summary, "Properties");
  await shot("markdown-preview");

  const before = await editorText(readme);
  const ctrlE = () => session.execute(`document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "e", code: "KeyE", ctrlKey: true, bubbles: true, cancelable: true }));`);
  await session.execute(`document.querySelector('${shell} [aria-label="Markdown preview"]').focus();`);
  await ctrlE();
  await waitFor(() => session.execute(`return document.querySelector('${shell}').dataset.markdownViewMode === "source";`), { what: "the source" });
  await waitFor(() => session.execute(`return document.activeElement?.classList.contains('cm-content') === true;`), { what: "the source focused" });
  await ctrlE();
  await waitFor(() => session.execute(`return document.querySelector('${shell}').dataset.markdownViewMode === "preview";`), { what: "the preview again" });
  assert.equal(await editorText(readme), before);

  await session.execute(`document.querySelector('${shell} [aria-label="Markdown preview"]').dispatchEvent(new KeyboardEvent("keydown", { key: "f", code: "KeyF", ctrlKey: true, bubbles: true, cancelable: true }));`);
  await waitFor(() => session.execute(`return document.querySelector('${shell} [role="search"][aria-label="Find in preview"]') !== null;`), { what: "the preview find bar" });
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute('aria-label') === "Find";`), { what: "the find field focused" });
  await typeInto("bold text");
  const counter = await waitFor(() => session.execute(`return document.querySelector('${shell} .file-find-counter')?.textContent || null;`), { what: "the counter" });
  assert.equal(counter, "1 of 1");
  await shot("markdown-find");
});

test("a file tab's menu offers the file actions, then Close and Close Others", async () => {
  await session.execute(`document.querySelector('[data-title-tab-id="tab-media"] [data-title-tab]')?.click();`);
  await waitFor(() => session.execute(`return document.querySelector('[data-workspace-tab="tab-media"][data-active] [data-entry-tab]') !== null;`), { what: "the media tab's strip" });
  await session.execute(`const tab = document.querySelector('[data-workspace-tab="tab-media"] [data-entry-tab]'); const r = tab.getBoundingClientRect(); tab.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: r.left + 10, clientY: r.bottom }));`);
  const items = await waitFor(() => session.execute(`const menu = document.querySelector('[aria-label="File tab actions"]'); return menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((el) => el.getAttribute('aria-label') + (el.getAttribute('aria-disabled') ? ':off' : '')) : null;`), { what: "the tab menu" });
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(items, ["Open in Default App", "Open Containing Folder", "Copy Path", "Copy Relative Path", "Copy File Name", "Close", "Close Others"]);
  await shot("file-tab-menu");
  await session.execute(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));`);
});

test("the editor's find panel counts matches, caps them and names a broken pattern; Add to chat sends the reference", async () => {
  const many = join(folder, "src", "many.ts");
  await session.execute(`document.querySelector('[data-title-tab-id="tab-ts"] [data-title-tab]')?.click();`);
  await waitFor(async () => (await editorText(many)) !== null, { what: "the TypeScript editor", timeoutMs: 20000 });
  await session.execute(`window.__orvexFiles.place(arguments[0], 0);`, [many]);
  await session.execute(`document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "f", code: "KeyF", ctrlKey: true, bubbles: true, cancelable: true }));`);
  await waitFor(() => session.execute(`return document.activeElement?.getAttribute('aria-label') === "Find";`), { what: "the editor's find field" });
  const counter = () => session.execute(`return document.querySelector('[data-editor-find] .file-find-counter')?.textContent ?? null;`);
  await typeInto("x");
  await waitFor(async () => (await counter()) === "1 of 400", { what: "the count of x" });
  await typeInto(" =");
  await waitFor(async () => (await counter())?.endsWith("of 400"), { what: "the count of 'x ='" });
  await session.execute(`document.querySelector('[data-editor-find] [aria-label="Use Regular Expression"]').click();`);
  await session.execute(`const el = document.activeElement; const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set; set.call(el, "(let"); el.dispatchEvent(new Event("input", { bubbles: true }));`);
  await waitFor(async () => (await counter()) === "Invalid regex", { what: "Invalid regex" });
  await shot("editor-find");
  await session.execute(`document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));`);

  const added = session.executeAsync(`const done = arguments[0]; window.addEventListener("orvex:add-to-chat", (e) => done(e.detail), { once: true });`);
  await session.execute(`window.__orvexFiles.place(arguments[0], 13 * 2, 13 * 5 - 1);`, [many]);
  await waitFor(() => session.execute(`return document.querySelector('.file-editor-chat-toolbar button') !== null;`), { what: "the Add to chat button" });
  await session.execute(`document.querySelector('.file-editor-chat-toolbar button').click();`);
  assert.deepEqual(await added, { text: "@src/many.ts (lines 3-5)", mode: "plain" });
});

test("a failed save shows its message and stays dirty; autosave writes a second after typing", async () => {
  const many = join(folder, "src", "many.ts");
  await session.execute(`localStorage.setItem("orvex.formatOnSave", "0");`);
  await session.execute(`window.__orvexFiles.place(arguments[0], 0);`, [many]);
  rmSync(join(folder, "src"), { recursive: true, force: true });
  typeX11Text("z");
  await session.execute(`document.querySelector('[data-file-editor="${many}"] .cm-content').dispatchEvent(new KeyboardEvent("keydown", { key: "s", code: "KeyS", ctrlKey: true, bubbles: true, cancelable: true }));`);
  const failed = await waitFor(async () => {
    const text = await footer(many);
    return text?.startsWith("Save failed: ") ? text : null;
  }, { what: "the failed save" });
  assert.match(failed, /^Save failed: .+/);
  assert.equal(await session.execute(`return document.querySelector('[data-workspace-tab="tab-ts"] .title-tab-dirty, [data-title-tab-id="tab-ts"] .title-tab-dirty') !== null || document.querySelector('[data-file-editor-path="${many}"]').hasAttribute('data-dirty');`), true);
  await shot("editor-save-failed");

  // The vanished file counts as an outside change: autosave waits until a manual save writes again.
  mkdirSync(join(folder, "src"));
  await session.execute(`document.querySelector('[data-file-editor="${many}"] .cm-content').dispatchEvent(new KeyboardEvent("keydown", { key: "s", code: "KeyS", ctrlKey: true, bubbles: true, cancelable: true }));`);
  await waitFor(async () => (await footer(many)) === "Saved", { what: "the manual save" });
  await waitFor(async () => (await editorText(many))?.startsWith("zconst x = 1;"), { what: "the saved text shown" });
  await session.execute(`window.__orvexFiles.place(arguments[0], 0);`, [many]);
  await session.execute(`localStorage.setItem("orvex.autosave", "1");`);
  typeX11Text("y");
  await waitFor(() => {
    try {
      return readFileSync(many, "utf8").startsWith("yzconst x = 1;");
    } catch {
      return false;
    }
  }, { what: "the autosave", timeoutMs: 10000 });
  await session.execute(`localStorage.setItem("orvex.autosave", "0");`);
});

test("a 30 MiB video in the media pane shows the read limit; a linked picture in a document shows inline", async () => {
  const big = join(folder, "big.mp4");
  const card = await waitFor(() => session.execute(`const el = document.querySelector('[data-media-pane="${big}"]'); return el && el.dataset.mediaState === "error" ? [el.querySelector('.file-card-title').textContent, el.querySelector('.file-card-detail').textContent] : null;`), { what: "the video's error card", timeoutMs: 30000 });
  assert.equal(card[0], "Couldn’t open big.mp4");
  assert.match(card[1], /25 MB/);
  const readme = join(folder, "README.md");
  await waitFor(() => session.execute(`return document.querySelector('[data-file-editor-path="${readme}"] [data-local-media] img') !== null;`), { what: "the inline picture", timeoutMs: 20000 });
  const missing = await waitFor(() => session.execute(`const el = document.querySelector('[data-file-editor-path="${readme}"] .markdown-blocked-image'); return el ? [el.textContent, getComputedStyle(el).fontStyle] : null;`), { what: "the missing image's alt text" });
  assert.deepEqual(missing, ["gone", "italic"]);
  await session.execute(`document.querySelector('[data-title-tab-id="tab-video"] [data-title-tab]')?.click();`);
  await waitFor(() => session.execute(`return document.querySelector('[data-workspace-tab="tab-video"][data-active]') !== null;`), { what: "the video tab shown" });
  await shot("media-video-limit");
});

test("a copied file pasted twice gives two copies and keeps the clipboard", async () => {
  const notes = join(folder, "notes.txt");
  const key = (k, extra = {}) => session.execute(`document.querySelector('[data-explorer] .explorer-tree').dispatchEvent(new KeyboardEvent("keydown", Object.assign({ key: arguments[0], bubbles: true }, arguments[1])));`, [k, extra]);
  await session.execute(`document.querySelector('[data-sidebar-tab="files"]').click();`);
  await waitFor(() => explorerRow(notes), { what: "notes.txt in the tree" });
  await session.execute(`document.querySelector('[data-explorer-path="${notes}"]').click();`);
  await key("c", { ctrlKey: true, code: "KeyC" });
  await key("v", { ctrlKey: true, code: "KeyV" });
  await waitFor(() => explorerRow(join(folder, "notes copy.txt")), { what: "the first copy" });
  await session.execute(`document.querySelector('[data-explorer-path="${notes}"]').click();`);
  await key("v", { ctrlKey: true, code: "KeyV" });
  await waitFor(() => explorerRow(join(folder, "notes copy 2.txt")), { what: "the second copy" });
  await shot("explorer-copies");
});

test("review mode counts the file's changes against git", async () => {
  const tracked = join(folder, "tracked.txt");
  await session.execute(`document.querySelector('[data-title-tab-id="tab-review"] [data-title-tab]')?.click();`);
  const header = await waitFor(() => session.execute(`const el = document.querySelector('[data-file-editor-path="${tracked}"] [data-file-review]'); return el && el.querySelector('.file-review-position').textContent === "1/1" ? [el.querySelector('.file-review-add').textContent, el.querySelector('.file-review-del').textContent] : null;`), { what: "the review header", timeoutMs: 20000 });
  assert.deepEqual(header, ["+1", "-1"]);
  await shot("review-mode");
});

test("the editor's scrollbar strip shows the thumb, the cursor's line and a tick per broken line; a tick moves the cursor", async () => {
  const ticksFile = join(folder, "ticks.json");
  await session.execute(`document.querySelector('[data-title-tab-id="tab-ticks"] [data-title-tab]')?.click();`);
  await waitFor(async () => (await editorText(ticksFile)) !== null, { what: "the JSON editor", timeoutMs: 20000 });
  const ticks = await waitFor(async () => {
    const found = await session.execute(`return window.__orvexFiles.ticks(arguments[0]);`, [ticksFile]);
    return found.length >= 2 ? found : null;
  }, { what: "the strip's ticks", timeoutMs: 10000 });
  // The missing commas after "k149" and "k249" break the lines that follow them (one line of the file is "long").
  assert.deepEqual(ticks.map((t) => [t.line, t.severity]), [[153, "error"], [253, "error"]]);
  const strip = `[data-file-editor="${ticksFile}"] .cm-scroll-strip`;
  const geometry = await waitFor(() => session.execute(`
    const strip = document.querySelector('${strip}');
    if (!strip) return null;
    const box = strip.getBoundingClientRect();
    const thumb = strip.querySelector('.cm-scroll-strip-thumb');
    const ticks = [...strip.querySelectorAll('.cm-scroll-strip-tick-error')].map((el) => (el.getBoundingClientRect().top - box.top) / box.height);
    return thumb.hidden ? null : { width: box.width, thumb: thumb.getBoundingClientRect().height, ticks, scrollbar: document.querySelector('[data-file-editor="${ticksFile}"] .cm-scroller').offsetWidth - document.querySelector('[data-file-editor="${ticksFile}"] .cm-scroller').clientWidth };
  `), { what: "the strip's thumb" });
  assert.equal(geometry.width, 18);
  assert.ok(geometry.thumb >= 32, `thumb of ${geometry.thumb} px`);
  assert.equal(geometry.scrollbar, 0, "no native scrollbar");
  assert.deepEqual(geometry.ticks.map((share) => Math.round(share * 100)), [50, 83]);

  // Wrapped rows of the indented long line start under its text, not under the margin.
  const rows = await session.execute(`
    const line = [...document.querySelectorAll('[data-file-editor="${ticksFile}"] .cm-line')].find((el) => el.textContent.includes('"long"'));
    const range = document.createRange();
    range.selectNodeContents(line);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    const first = rects[0];
    const text = [...line.querySelectorAll('span')][0].getBoundingClientRect();
    const later = rects.filter((r) => r.top > first.bottom - 1);
    return { text: text.left, wrapped: Math.min(...later.map((r) => r.left)), line: line.getBoundingClientRect().left, rows: new Set(rects.map((r) => Math.round(r.top))).size };
  `);
  assert.ok(rows.rows > 1, "the long line wraps");
  assert.ok(Math.abs(rows.wrapped - rows.text) < 1.5, `wrapped rows at ${rows.wrapped}, text at ${rows.text}`);
  assert.ok(rows.text - rows.line > 10, "the first row keeps its indent");
  await shot("editor-scroll-strip");

  await session.click(`${strip} .cm-scroll-strip-tick[data-line="253"]`);
  const cursor = await waitFor(() => session.execute(`
    const editor = document.querySelector('[data-file-editor="${ticksFile}"]');
    const active = editor.querySelector('.cm-activeLine');
    const mark = editor.querySelector('.cm-scroll-strip-cursor');
    const strip = editor.querySelector('.cm-scroll-strip').getBoundingClientRect();
    const scroller = editor.querySelector('.cm-scroller');
    const thumb = editor.querySelector('.cm-scroll-strip-thumb').getBoundingClientRect();
    const scrolled = scroller.scrollTop / (scroller.scrollHeight - scroller.clientHeight);
    const follows = scrolled > 0.5 && Math.abs((thumb.top - strip.top) / (strip.height - thumb.height) - scrolled) < 0.02;
    return active && active.textContent.includes('"k250"') && follows ? { mark: (mark.getBoundingClientRect().top - strip.top) / strip.height, focused: editor.contains(document.activeElement) } : null;
  `), { what: "the cursor on the ticked line, scrolled there with the thumb following" });
  assert.equal(Math.round(cursor.mark * 100), 83);
  assert.equal(cursor.focused, true);
  await shot("editor-scroll-strip-jump");

  // Dragging the thumb to the top scrolls to the start; a press low on the track scrolls near the end.
  const boxes = await session.execute(`
    const editor = document.querySelector('[data-file-editor="${ticksFile}"]');
    const box = (el) => { const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), top: r.top, bottom: r.bottom, height: r.height }; };
    return { thumb: box(editor.querySelector('.cm-scroll-strip-thumb')), strip: box(editor.querySelector('.cm-scroll-strip')) };
  `);
  const scrolledShare = () => session.execute(`const s = document.querySelector('[data-file-editor="${ticksFile}"] .cm-scroller'); return s.scrollTop / (s.scrollHeight - s.clientHeight);`);
  const move = (x, y) => ({ type: "pointerMove", duration: 0, origin: "viewport", x, y });
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move(boxes.thumb.x, boxes.thumb.y), { type: "pointerDown", button: 0 }, move(boxes.thumb.x, boxes.thumb.y - 200), move(boxes.thumb.x, Math.round(boxes.strip.top) - 50), { type: "pointerUp", button: 0 }] }]);
  await waitFor(async () => (await scrolledShare()) === 0, { what: "the thumb dragged to the top" });
  const low = Math.round(boxes.strip.bottom - 6);
  await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [move(boxes.strip.x + 5, low), { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }]);
  await waitFor(async () => (await scrolledShare()) > 0.95, { what: "a press low on the track" });
});

test("the review gutter stages one change in the file's CR LF endings, then refuses a staged base", async () => {
  const crlf = join(folder, "crlf.txt");
  const git = (...args) => execFileSync("git", args, { cwd: folder, encoding: "utf8" });
  const editor = `[data-file-editor-path="${crlf}"]`;
  await session.execute(`document.querySelector('[data-title-tab-id="tab-stage"] [data-title-tab]')?.click();`);
  await waitFor(() => session.execute(`return document.querySelector('${editor} .file-review-position')?.textContent.endsWith("/2") === true;`), { what: "the review of crlf.txt", timeoutMs: 20000 });
  await session.execute(`window.__gitChanged = 0; window.addEventListener("orvex-git-changed", () => window.__gitChanged++);`);
  const stageAt = async (text) => {
    const bar = `${editor} .cm-git-bar:not([hidden]) [aria-label="Stage change"]`;
    // The pointer goes over the changed line, as a person's would, and the hunk bar shows beside it.
    await waitFor(async () => {
      const at = await session.execute(`
        const line = [...document.querySelectorAll('${editor} .cm-line')].find((el) => el.textContent === arguments[0]);
        const r = line.getBoundingClientRect();
        return { x: Math.round(r.left + 8), y: Math.round(r.top + r.height / 2) };
      `, [text]);
      for (const dx of [0, 4]) {
        await session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerMove", duration: 0, origin: "viewport", x: at.x + dx, y: at.y }] }]);
      }
      return session.execute(`return document.querySelector('${bar}') !== null;`);
    }, { what: `the hunk bar beside "${text}"`, timeoutMs: 10000 });
    await shot(`review-hunk-bar-${text}`);
    await session.click(bar);
  };

  await stageAt("TWO");
  await waitFor(() => git("diff", "--cached", "--name-only").includes("crlf.txt"), { what: "crlf.txt staged" });
  // Only that change went to the index, in the file's own endings; the other stays unstaged.
  assert.equal(git("show", ":crlf.txt"), "one\r\nTWO\r\nthree\r\n");
  assert.match(git("diff", "--", "crlf.txt"), /^\+four\r$/m);
  // The index is written before the page hears the answer and signals the change.
  await waitFor(() => session.execute(`return window.__gitChanged >= 1;`), { what: "the git-changed signal" });

  await stageAt("four");
  await waitFor(() => git("diff", "--name-only", "--", "crlf.txt") === "", { what: "nothing of crlf.txt left unstaged" });
  assert.equal(git("show", ":crlf.txt"), "one\r\nTWO\r\nthree\r\nfour\r\n");

  // Only staged changes remain: the view compares against the staged side and refuses to stage.
  await waitFor(() => session.execute(`return document.querySelector('${editor} .file-review-position')?.textContent.endsWith("/2") === true;`), { what: "the staged side's two changes" });
  await stageAt("TWO");
  const refusal = await waitFor(() => session.execute(`return document.querySelector('${editor} .file-review-header [role="alert"]')?.textContent ?? null;`), { what: "the refusal" });
  assert.equal(refusal, "Only unstaged changes can be staged");
  assert.equal(git("show", ":crlf.txt"), "one\r\nTWO\r\nthree\r\nfour\r\n");
  await shot("review-staged-refusal");
});

test("under review, the ruler of changes lies over the strip and a diagnostic tick still moves the cursor", async () => {
  const file = join(folder, "review.json");
  const editor = `[data-file-editor-path="${file}"]`;
  await session.execute(`document.querySelector('[data-title-tab-id="tab-review-json"] [data-title-tab]')?.click();`);
  await waitFor(() => session.execute(`return document.querySelector('${editor} .file-review-position')?.textContent === "1/1" && document.querySelector('${editor} .cm-git-ruler:not([hidden]) .cm-git-tick') !== null;`), { what: "the review of review.json with its ruler", timeoutMs: 20000 });
  const tick = await waitFor(async () => (await session.execute(`return window.__orvexFiles.ticks(arguments[0]);`, [file]))[0] ?? null, { what: "the diagnostic tick", timeoutMs: 10000 });
  await session.execute(`window.__orvexFiles.place(arguments[0], 0);`, [file]);
  await session.click(`${editor} .cm-scroll-strip-tick[data-line="${tick.line}"]`);
  await waitFor(async () => (await session.execute(`return window.__orvexFiles.selection(arguments[0]);`, [file]))?.head === tick.pos, { what: "the cursor on the ticked line" });
  await shot("review-ruler-and-strip");
});

test("a document of 600,000 characters saves unformatted and gets no syntax check; a small one is formatted", async () => {
  const huge = join(folder, "huge.ts");
  const small = join(folder, "small.ts");
  await session.execute(`localStorage.setItem("orvex.formatOnSave", "1"); localStorage.setItem("orvex.autosave", "0");`);
  await session.execute(`document.querySelector('[data-title-tab-id="tab-huge"] [data-title-tab]')?.click();`);
  await waitFor(async () => (await editorText(huge))?.length > 600_000, { what: "the large document", timeoutMs: 30000 });
  const save = (path) => session.execute(`document.querySelector('[data-file-editor="${path}"] .cm-content').dispatchEvent(new KeyboardEvent("keydown", { key: "s", code: "KeyS", ctrlKey: true, bubbles: true, cancelable: true }));`);
  const atEnd = async (path) => session.execute(`window.__orvexFiles.place(arguments[0], arguments[1]);`, [path, (await editorText(path)).length]);
  await atEnd(huge);
  typeX11Text("x");
  await save(huge);
  await waitFor(async () => (await footer(huge)) === "Saved", { what: "the large document saved" });
  assert.equal(readFileSync(huge, "utf8"), "const  a=[1,2,3]\n".repeat(35_300) + "x", "saved as typed");
  // Broken now; the check would run 700 ms after the edit, and a second later there is still no diagnostic.
  typeX11Text(" = ;");
  await waitFor(async () => (await editorText(huge)).endsWith("x = ;"), { what: "the broken statement" });
  await new Promise((r) => setTimeout(r, 1700));
  assert.deepEqual(await session.execute(`return window.__orvexFiles.diagnostics(arguments[0]);`, [huge]), []);

  await session.execute(`document.querySelector('[data-entry-tab="f-small"]')?.click();`);
  await waitFor(async () => (await editorText(small)) !== null, { what: "the small document", timeoutMs: 20000 });
  await atEnd(small);
  typeX11Text("x");
  await save(small);
  await waitFor(() => readFileSync(small, "utf8") === "const a = [1, 2, 3];\nx;\n", { what: "the small document formatted" });
  await session.execute(`localStorage.setItem("orvex.formatOnSave", "0");`);
});

test("typed in the editor, a tag abbreviation and Tab expand in HTML; after const and a space Tab indents", async () => {
  const expanded = '<ul>\n  <li class="item"></li>\n  <li class="item"></li>\n  <li class="item"></li>\n</ul>';
  const cases = [
    { path: join(folder, "page.html"), entry: "f-aids", typed: "ul>li.item*3", after: expanded, cursor: expanded.indexOf("</li>") },
    { path: join(folder, "aid.tsx"), entry: "f-aid", typed: "const ", after: "const   ", cursor: 8 },
  ];
  await session.execute(`document.querySelector('[data-title-tab-id="tab-aids"] [data-title-tab]')?.click();`);
  for (const { path, entry, typed, after, cursor } of cases) {
    await session.execute(`document.querySelector('[data-entry-tab="${entry}"]')?.click();`);
    await waitFor(async () => (await editorText(path)) === "", { what: `the editor of ${path}`, timeoutMs: 20000 });
    await session.execute(`window.__orvexFiles.place(arguments[0], 0);`, [path]);
    typeX11Text(typed);
    await waitFor(async () => (await editorText(path)) === typed, { what: `"${typed}" typed` });
    pressX11Keys(["Tab"]);
    await waitFor(async () => (await editorText(path)) === after, { what: `Tab after "${typed}"` });
    assert.deepEqual(await session.execute(`return window.__orvexFiles.selection(arguments[0]);`, [path]), { anchor: cursor, head: cursor });
    await shot(`editor-tab-${entry}`);
  }
});

// Last, as it moves the real pointer: the tests before it drive the page alone.
test("a file tab dragged past its neighbour moves there; the picture's menu offers Copy Original File", async () => {
  await session.execute(`document.querySelector('[data-title-tab-id="tab-media"] [data-title-tab]')?.click();`);
  await waitFor(() => session.execute(`return document.querySelector('[data-workspace-tab="tab-media"][data-active] [data-entry-tab]')?.getBoundingClientRect().left > 0;`), { what: "the media tab's strip" });
  // The pointer moves over the page's own window, placed on the screen.
  const win = await drivenWindow(session);
  execFileSync("xdotool", ["windowmove", win, "0", "0"], X11);
  const order = () => session.execute(`return [...document.querySelectorAll('[data-workspace-tab="tab-media"] [data-entry-tab]')].map((el) => el.dataset.entryTab);`);
  assert.deepEqual(await order(), ["f-media", "f-fake"]);
  const [x, y, to] = await session.execute(`const tabs = document.querySelectorAll('[data-workspace-tab="tab-media"] [data-entry-tab]'); const a = tabs[0].getBoundingClientRect(); const b = tabs[1].getBoundingClientRect(); return [Math.round(a.left + a.width / 2), Math.round(a.top + a.height / 2), Math.round(b.right + 10)];`);
  const at = (px, py) => ["mousemove", "--window", win, String(px), String(py)];
  execFileSync("xdotool", [...at(x, y), "mousedown", "1", ...at(x + 10, y), ...at((x + to) >> 1, y), ...at(to, y), "sleep", "0.2", "mouseup", "1"], X11);
  await waitFor(async () => (await order()).join() === "f-fake,f-media", { what: "the dragged tab after its neighbour" });
  const picture = join(folder, "picture.jpg");
  assert.equal(await session.execute(`return document.querySelector('[data-workspace-tab="tab-media"] [data-entry-tab][data-active]')?.dataset.entryTab;`), "f-media");
  const [ix, iy] = await session.execute(`const r = document.querySelector('[data-media-pane="${picture}"] .media-stage').getBoundingClientRect(); return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  execFileSync("xdotool", [...at(ix, iy), "click", "3"], X11);
  const items = await waitFor(() => session.execute(`const menu = document.querySelector('[aria-label="Image actions"]'); return menu ? [...menu.querySelectorAll('[role="menuitem"]')].map((el) => el.getAttribute('aria-label')) : null;`), { what: "the picture's menu" });
  assert.deepEqual(items, ["Copy Original File"]);
  await new Promise((r) => setTimeout(r, 300));
  await shot("file-tab-reordered");
  pressX11Keys(["Escape"]);
  await waitFor(() => session.execute(`return document.querySelector('[aria-label="Image actions"]') === null;`), { what: "the picture's menu closed" });
});
