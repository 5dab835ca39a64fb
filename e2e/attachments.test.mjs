// Attachments and the program's own folders in the real program: a pasted
// picture is saved as a file and a picked one keeps its path, the Storage
// page lists saved files by chat and deletes one through its warning, and a
// wallpaper chosen in the native file chooser is copied, kept across a
// restart, replaced and removed. Screenshots are kept for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { E2E_WORK, answerFileChooser, openProgram, openStoredChat, shot as screenshot, sql, waitFor, PAGE_LOADED } from "./webdriver.mjs";

const ID = "attachments-e2e";
const project = path.join(E2E_WORK, "attachments-project");
const pictures = path.join(E2E_WORK, "attachment-pictures");
const pastedRoot = path.join(process.env.TMPDIR || os.tmpdir(), `orvex-${process.getuid()}`, "orvex-attachments");
const dataDir = path.join(E2E_WORK, "data", "com.orvex.desktop");
const wallpapers = path.join(dataDir, "wallpaper");
const stamp = `${process.pid}-${Date.now()}`;
const linked = path.join(pastedRoot, `${stamp}-linked-shot.png`);
const loose = path.join(pastedRoot, `${stamp}-loose-notes.txt`);
const COMPOSER = `[data-composer="${ID}"]`;
let pastedBefore = new Set();
const READY = [`!!document.querySelector('${COMPOSER} [data-composer-input]') && !document.getElementById('boot-splash')`, "the composer"];
let session;

const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 400);
const picture = (name, colour, size = "160x120") => {
  const file = path.join(pictures, name);
  execFileSync("convert", ["-size", size, `xc:${colour}`, "-fill", "white", "-draw", "circle 80,60 80,20", file]);
  return file;
};
const record = {
  id: ID,
  cwd: project,
  harness: "claude",
  model: "claude:sonnet-4.6",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "Release screenshots",
  blocks: [
    { id: "u1", role: "user", text: "What is wrong here?", attachments: [{ id: "x", name: "shot.png", kind: "image", mimeType: "image/png", size: 1, path: linked }] },
    { id: "a1", role: "assistant", text: `The header overlaps the tabs:\n\n![the overlap](${path.join(project, "overlap.png")})\n\n![outside](${path.join(E2E_WORK, "outside.png")})` },
  ],
};

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  fs.mkdirSync(pictures, { recursive: true });
  fs.mkdirSync(pastedRoot, { recursive: true, mode: 0o700 });
  fs.copyFileSync(picture("linked.png", "#2f6fdf"), linked);
  fs.writeFileSync(loose, "notes");
  fs.copyFileSync(picture("overlap.png", "#e0a030"), path.join(project, "overlap.png"));
  fs.copyFileSync(picture("outside.png", "#30a0e0"), path.join(E2E_WORK, "outside.png"));
  pastedBefore = new Set(fs.readdirSync(pastedRoot));
  session = await openStoredChat(record, READY);
});

after(async () => {
  for (const file of [linked, loose]) fs.rmSync(file, { force: true });
  // The copies this run's paste saved.
  for (const name of fs.readdirSync(pastedRoot)) if (!pastedBefore.has(name)) fs.rmSync(path.join(pastedRoot, name), { force: true });
  if (!session) return;
  await page("localStorage.clear()").catch(() => {});
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("an answer shows the pictures it names inline, read from the files", async () => {
  // Transcript rows preview local media: a picture path in an answer plays inline, wherever it lies.
  const shown = () =>
    page(`return [...document.querySelectorAll('[data-chat-message-role="assistant"] [data-local-media] img')].map((i) => [i.closest('[data-local-media]').dataset.localMedia, i.alt, i.src.startsWith('blob:')])`);
  const images = await waitFor(async () => ((await shown()).length === 2 ? shown() : false), { what: "the answer's two pictures" });
  assert.deepEqual(images, [
    [path.join(project, "overlap.png"), "the overlap", true],
    [path.join(E2E_WORK, "outside.png"), "outside", true],
  ]);
  await shot("attachments-project-image");
});

test("a pasted picture is saved for the agent and a picked file keeps its own path", async () => {
  const bytes = fs.readFileSync(picture("pasted.png", "#d9534f")).toString("base64");
  // The page's own paste event, carrying the picture as the clipboard does.
  await page(
    `const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));
     const data = new DataTransfer();
     data.items.add(new File([bytes], "", { type: "image/png" }));
     document.querySelector(arguments[0]).dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));`,
    [`${COMPOSER} [data-composer-input]`, bytes],
  );
  await waitFor(() => page(`return document.querySelectorAll('${COMPOSER} [data-composer-attachments] .attachment-chip[data-kind="image"]').length === 1`), { what: "the pasted picture's chip" });
  const saved = fs.readdirSync(pastedRoot).filter((n) => n.startsWith(`${process.pid}-`) || /^\d+-\d+-image\.png$/.test(n));
  assert.ok(saved.some((n) => n.endsWith("-image.png")), `a saved copy in ${pastedRoot}: ${saved}`);
  assert.equal((fs.statSync(pastedRoot).mode & 0o777).toString(8), "700");

  // "Upload file" in the plus menu opens the native chooser.
  const notes = path.join(pictures, "design notes.md");
  fs.writeFileSync(notes, "# Notes\n");
  await session.click(`${COMPOSER} [aria-label="Add files or choose a mode"]`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menuitem], [role=option], button')].some((b) => b.textContent.includes('Upload file'))`), { what: "the plus menu" });
  await page(`[...document.querySelectorAll('[role=menuitem], [role=option], button')].find((b) => b.textContent.includes('Upload file')).click()`);
  await answerFileChooser("Attach files", notes);
  await waitFor(() => page(`return document.querySelectorAll('${COMPOSER} [data-composer-attachments] .attachment-chip').length === 2`), { what: "the picked file's chip" });
  assert.ok(await page(`return document.querySelector('${COMPOSER} [data-composer-attachments]').textContent.includes('design notes.md')`));
  assert.equal(await page(`return !document.querySelector('${COMPOSER} [data-composer-send]').disabled`), true);
  await shot("attachments-composer-chips");
  await page(`document.querySelectorAll('${COMPOSER} .attachment-chip-remove').forEach((b) => b.click())`);
  await waitFor(() => page(`return !document.querySelector('${COMPOSER} [data-composer-attachments]')`), { what: "the chips removed" });
});

test("the Storage page shows saved files by chat and deletes one with its warning", async () => {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'storage' })");
  const group = (kind) => `[data-saved-group="${kind}"]`;
  await waitFor(() => page(`return !!document.querySelector('${group("chat")}') && !!document.querySelector('${group("unlinked")}')`), { what: "the chat and unlinked groups" });
  const chatTitle = await page(`return document.querySelector('${group("chat")} .saved-files-group-title').textContent`);
  assert.equal(chatTitle, "Release screenshots");
  assert.ok(await page(`return !!document.querySelector('${group("chat")} [data-saved-file="${linked}"]')`));
  await waitFor(() => page(`return !!document.querySelector('[data-saved-file="${linked}"] img')`), { what: "the thumbnail" });
  await shot("attachments-storage-by-chat");

  // The loose file's own delete button, answered in the native warning.
  await page(`document.querySelector('[data-saved-file="${loose}"] [aria-label="Delete loose-notes.txt"]').click()`);
  const x11 = { encoding: "utf8", env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY } };
  const [dialog] = await waitFor(() => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Delete saved files$"], x11).trim().split("\n").filter(Boolean);
    } catch {
      return false;
    }
  }, { what: "the warning" });
  await shot("attachments-storage-warning");
  execFileSync("xdotool", ["windowfocus", "--sync", dialog], x11);
  execFileSync("xdotool", ["key", "Return"], x11);
  const notice = await waitFor(() => page("return document.querySelector('[data-saved-files-notice]')?.textContent ?? false"), { what: "the notice" });
  assert.equal(notice, "Deleted 1 file, freed 5 B.");
  assert.equal(fs.existsSync(loose), false);
  assert.equal(fs.existsSync(linked), true);
  assert.equal(await page(`return !!document.querySelector('[data-saved-file="${loose}"]')`), false);
  await shot("attachments-storage-deleted");

  await page("document.querySelector('[data-settings-view] [role=radiogroup][aria-label=\"Group saved files\"] [role=radio]:nth-child(2)')?.click()");
  await waitFor(() => page(`return !!document.querySelector('${group("project")}')`), { what: "the project groups" });
  await shot("attachments-storage-by-project");
});

const wallpaperFiles = () => (fs.existsSync(wallpapers) ? fs.readdirSync(wallpapers) : []);
const restart = async () => {
  await session.close();
  session = await openProgram(READY);
};

test("a wallpaper chosen in the file chooser is copied in, kept over a restart, replaced and removed", async () => {
  const png = picture("green-wallpaper.png", "#225544", "640x400");
  const jpeg = picture("brown-photo.jpg", "#553322", "640x400");
  const choose = async (file) => {
    await page("window.__orvexWorkspace.root.views.openSettings({ section: 'appearance' })");
    await waitFor(() => page("return !!document.getElementById('setting-windows-wallpaper')"), { what: "the wallpaper row" });
    await page("[...document.querySelectorAll('#setting-windows-wallpaper button')].find((b) => /Choose|Change/.test(b.textContent)).click()");
    await answerFileChooser("Choose Windows wallpaper", file);
  };
  const shown = () => page("return document.documentElement.classList.contains('has-app-wallpaper')");

  await choose(png);
  await waitFor(async () => (await shown()) && wallpaperFiles().length === 1, { what: "the copied wallpaper" });
  const first = wallpaperFiles()[0];
  assert.match(first, /^wallpaper-\d+-\d+-\d+\.png$/);
  await page("document.getElementById('setting-windows-wallpaper').scrollIntoView({ block: 'center' })");
  await shot("attachments-wallpaper-chosen");

  // The window start copies the saved wallpaper afresh and keeps only that copy.
  await restart();
  await waitFor(async () => (await shown()) && wallpaperFiles().length === 1 && wallpaperFiles()[0] !== first, { what: "the wallpaper after a restart" });
  assert.equal(await page("return localStorage.getItem('orvex.wallpaperPath')"), path.join(wallpapers, wallpaperFiles()[0]));
  await shot("attachments-wallpaper-restarted");

  await choose(jpeg);
  await waitFor(() => wallpaperFiles().length === 1 && wallpaperFiles()[0].endsWith(".jpg"), { what: "the JPEG in place of the PNG" });
  await page("[...document.querySelectorAll('#setting-windows-wallpaper button')].find((b) => b.textContent === 'Remove').click()");
  await waitFor(async () => !(await shown()) && wallpaperFiles().length === 0, { what: "the wallpaper removed" });
  assert.equal(fs.existsSync(wallpapers), false);
});

test("a chat background stored as a picture path shows behind the conversation after a restart", async () => {
  const folder = path.join(dataDir, "chat-background");
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, "background.png");
  fs.copyFileSync(picture("background.png", "#6a3d9a", "800x500"), file);
  await page("localStorage.setItem('orvex.chatBackgroundPath', arguments[0])", [file]);
  await restart();
  await waitFor(() => page("return document.documentElement.classList.contains('has-chat-background') && document.documentElement.classList.contains('chat-background-effect-ready')"), { what: "the chat background" });
  const image = await page("return getComputedStyle(document.documentElement).getPropertyValue('--chat-background-image')");
  assert.match(image, /background\.png/);
  // The picture loads through the asset address.
  const loaded = await page(
    `const url = getComputedStyle(document.documentElement).getPropertyValue('--chat-background-image').trim().replace(/^url\\(["']?/, '').replace(/["']?\\)$/, '');
     return fetch(url).then((r) => r.ok && r.headers.get('content-type')?.startsWith('image/')).catch(() => false)`,
  );
  assert.equal(loaded, true);
  await shot("attachments-chat-background");
  await page("localStorage.removeItem('orvex.chatBackgroundPath')");
  fs.rmSync(folder, { recursive: true, force: true });
});
