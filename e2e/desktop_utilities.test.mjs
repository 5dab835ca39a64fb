// Desktop helpers in the real program: the project menu lists the code
// editors installed on the tool search path and opens the project in one (a
// stand-in "code" that notes its arguments), and an empty paste into the
// composer attaches the files a file manager copied and the image another
// program placed (xclip owning the X clipboard).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, answerFileChooser, openStoredChat, shot as screenshot, sql, waitFor } from "./webdriver.mjs";

const ID = "desktop-utilities-e2e";
const project = path.join(E2E_WORK, "desktop-utilities-project");
const bin = path.join(E2E_WORK, "home", ".local", "bin");
const editor = path.join(bin, "code");
const opened = path.join(E2E_WORK, "desktop-utilities-opened.txt");
const COMPOSER = `[data-composer="${ID}"]`;
const MENU = '[role=menu][aria-label="Tab group actions"]';
const READY = [`!!document.querySelector('${COMPOSER} [data-composer-input]') && !document.getElementById('boot-splash')`, "the composer"];
let session;
const owners = [];

const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);
const menuText = () => page(`return document.querySelector('${MENU}')?.textContent ?? ""`);
const clickMenuItem = (label) => page(`[...document.querySelectorAll('${MENU} [role=menuitem]')].find((b) => b.textContent === arguments[0]).click()`, [label]);

async function openProjectMenu() {
  await page(`document.querySelector('[data-project-rail] [data-project-row="${project}"] button[aria-label="Project options"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('${MENU}')`), { what: "the project menu" });
  await waitFor(() => page(`return !document.querySelector('${MENU} [role=menuitem]:disabled')`), { what: "the editors listed" });
  await clickMenuItem("Open in editor");
}

// Owns the X clipboard with the file's content as `type` until the test ends.
async function placeOnClipboard(file, type) {
  const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", type, "-i", file], {
    env: { ...process.env, DISPLAY: process.env.ORVEX_E2E_DISPLAY },
    stdio: "ignore",
  });
  owners.push(owner);
  await new Promise((r) => setTimeout(r, 300));
}

function stopOwners() {
  for (const owner of owners.splice(0)) if (owner.exitCode === null) owner.kill();
}

before(async () => {
  fs.mkdirSync(project, { recursive: true });
  fs.mkdirSync(bin, { recursive: true });
  session = await openStoredChat(
    { id: ID, cwd: project, harness: "claude", model: "claude:sonnet-4.6", modelSettings: {}, runtimeMode: "supervised", title: "Desktop helpers", blocks: [] },
    READY,
  );
  await waitFor(() => page(`return !!document.querySelector('[data-project-rail] [data-project-row="${project}"]')`), { what: "the project's rail row" });
});

after(async () => {
  stopOwners();
  fs.rmSync(editor, { force: true });
  if (!session) return;
  await page("localStorage.clear()").catch(() => {});
  await session.close();
  sql(`DELETE FROM workspace_snapshot; DELETE FROM sessions WHERE id = '${ID}'`);
});

test("the project menu opens the project in an installed editor and says when one is gone", async () => {
  await openProjectMenu();
  assert.match(await menuText(), /No supported editors found/);
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(() => page(`return !document.querySelector('${MENU}')`), { what: "the menu closed" });

  fs.writeFileSync(editor, `#!/bin/sh\nprintf '%s\\n' "$@" > '${opened}.part' && mv '${opened}.part' '${opened}'\n`, { mode: 0o755 });
  await openProjectMenu();
  await waitFor(async () => (await menuText()).includes("Visual Studio Code"), { what: "the stand-in editor listed" });
  await shot("desktop-editor-menu");
  await clickMenuItem("Visual Studio Code");
  await waitFor(() => page(`return !document.querySelector('${MENU}')`), { what: "the menu closed after opening" });
  await waitFor(() => fs.existsSync(opened), { what: "the editor started" });
  assert.equal(fs.readFileSync(opened, "utf8"), `${fs.realpathSync(project)}\n`);

  await openProjectMenu();
  await waitFor(async () => (await menuText()).includes("Visual Studio Code"), { what: "the editor listed again" });
  fs.rmSync(editor);
  await clickMenuItem("Visual Studio Code");
  await waitFor(async () => (await menuText()).includes("Visual Studio Code is no longer installed."), { what: "the error in the menu" });
  await shot("desktop-editor-gone");
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
});

test("an empty paste attaches the copied files, then the clipboard's image", async () => {
  const files = ["brief one.md", "notes.txt"].map((name) => {
    const file = path.join(project, name);
    fs.writeFileSync(file, `# ${name}\n`);
    return file;
  });
  const list = path.join(E2E_WORK, "desktop-utilities-uris.txt");
  fs.writeFileSync(list, files.map((f) => `file://${f.split("/").map(encodeURIComponent).join("/")}\r\n`).join(""));
  await placeOnClipboard(list, "text/uri-list");
  const paste = () =>
    page(`document.querySelector(arguments[0]).dispatchEvent(new ClipboardEvent("paste", { clipboardData: new DataTransfer(), bubbles: true, cancelable: true }))`, [
      `${COMPOSER} [data-composer-input]`,
    ]);
  await paste();
  await waitFor(() => page(`return document.querySelectorAll('${COMPOSER} [data-composer-attachments] .attachment-chip').length === 2`), { what: "the copied files' chips" });
  const text = await page(`return document.querySelector('${COMPOSER} [data-composer-attachments]').textContent`);
  assert.ok(text.includes("brief one.md") && text.includes("notes.txt"), text);
  await shot("desktop-paste-files");
  await page(`document.querySelectorAll('${COMPOSER} .attachment-chip-remove').forEach((b) => b.click())`);
  stopOwners();

  const png = path.join(E2E_WORK, "desktop-utilities-copied.png");
  execFileSync("convert", ["-size", "120x80", "xc:#2f6fdf", "-fill", "white", "-draw", "circle 60,40 60,10", png]);
  await placeOnClipboard(png, "image/png");
  await paste();
  await waitFor(() => page(`return document.querySelectorAll('${COMPOSER} [data-composer-attachments] .attachment-chip[data-kind="image"]').length === 1`), { what: "the clipboard image's chip" });
  await shot("desktop-paste-image");
  await page(`document.querySelectorAll('${COMPOSER} .attachment-chip-remove').forEach((b) => b.click())`);
  stopOwners();
});

test("a project logo picked in the menu shows in the rail; its own background renders an effect in the worker", async () => {
  const logo = path.join(E2E_WORK, "desktop-utilities-logo.png");
  execFileSync("convert", ["-size", "64x64", "xc:#d9534f", "-fill", "white", "-draw", "circle 32,32 32,8", logo]);
  await page(`document.querySelector('[data-project-rail] [data-project-row="${project}"] button[aria-label="Project options"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('${MENU}')`), { what: "the project menu" });
  await clickMenuItem("Add project logo");
  await answerFileChooser("Choose project logo", logo);
  const src = await waitFor(() => page(`return document.querySelector('[data-project-rail] [data-project-row="${project}"] img.project-logo')?.getAttribute('src') ?? false`), { what: "the logo in the rail" });
  assert.match(src, /project-logos/);
  await shot("desktop-project-logo");

  await page(`document.querySelector('[data-project-rail] [data-project-row="${project}"] button[aria-label="Project options"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('${MENU}')`), { what: "the project menu again" });
  await clickMenuItem("Background Image…");
  const dialog = "[data-project-background-dialog]";
  await waitFor(() => page(`return document.querySelector('${dialog}')?.textContent.includes('This project currently follows the global Appearance setting.') ?? false`), { what: "the dialog" });
  const art = path.join(E2E_WORK, "desktop-utilities-background.png");
  execFileSync("convert", ["-size", "320x200", "gradient:#2f6fdf-#d9534f", art]);
  await page(`[...document.querySelectorAll('${dialog} button')].find((b) => b.textContent === 'Choose image').click()`);
  await answerFileChooser("Choose project chat background", art);
  await waitFor(() => page(`return document.querySelector('${dialog}').textContent.includes('This image overrides the global background for this project.')`), { what: "the chosen image" });
  await page(`const s = document.querySelector('${dialog} select[aria-label="Project background effect"]');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(s, "halftone");
    s.dispatchEvent(new Event("change", { bubbles: true }));`);
  await waitFor(() => page(`return document.querySelector('${dialog} img.chat-background-fade')?.src.startsWith('blob:') ?? false`), { what: "the worker's rendering", timeoutMs: 20000 });
  const entry = JSON.parse(await page("return localStorage.getItem('orvex:project-chat-backgrounds')"));
  assert.equal(Object.values(entry)[0].effect, "halftone");
  await shot("desktop-project-background");
  await page(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))`);
  await waitFor(() => page(`return document.querySelector('[data-chat-pane="${ID}"]')?.dataset.projectChatBackground === "true"`), { what: "the pane with the project's image" });
  await shot("desktop-pane-background");
});

test("the Appearance page's chat background card previews the chosen image and its rows", async () => {
  const art = path.join(E2E_WORK, "desktop-utilities-global-background.png");
  execFileSync("convert", ["-size", "320x200", "gradient:#1f8a70-#f2b134", art]);
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'appearance' })");
  const card = "#setting-chat-background";
  await waitFor(() => page(`return !!document.querySelector('${card} .chat-background-choose')`), { what: "the card without an image" });
  await page(`document.querySelector('${card}').scrollIntoView({ block: 'center' })`);
  assert.match(await page(`return document.querySelector('${card}').textContent`), /An image behind your chat panes\. It stays on this device\.Choose an image/);
  await page(`document.querySelector('${card} .chat-background-choose').click()`);
  await answerFileChooser("Choose chat background", art);
  await waitFor(() => page(`return /Empty chat preview at \\d+%/.test(document.querySelector('${card}').textContent)`), { what: "the preview of the chosen image" });
  const text = await page(`return document.querySelector('${card}').textContent`);
  for (const part of ["Change", "Remove", "Background effect", "Show on", "Empty sessions only, or every conversation.", "Empty chat visibility", "Session visibility"]) assert.ok(text.includes(part), part);
  await page(`document.querySelector('${card}').scrollIntoView({ block: 'center' })`);
  await shot("desktop-chat-background-card");
  await page(`[...document.querySelectorAll('${card} button')].find((b) => b.textContent === 'Remove').click()`);
  await waitFor(() => page(`return !!document.querySelector('${card} .chat-background-choose')`), { what: "the card back to choosing" });
  await page("window.__orvexWorkspace.root.views.closeSettings()");
});
