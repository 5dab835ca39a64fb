// The file views with the desktop around them, in the real program: the
// media pane's zoom by click, buttons and Ctrl+wheel within its bounds, a
// playing video paused when its tab is hidden, a video too large for the pane
// playing inline in a chat answer, and the explorer pasting the files another
// program put on the system clipboard.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { closeForgetting, invokeIn, openWithWorkspace, PAGE_LOADED, shot, waitFor, X11 } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const CHAT = "file-views-desktop-chat";
let session;
let folder;
let outside;
let clipboardOwner;

const page = (script, args = []) => session.execute(script, args);
const mediaTab = (id, path) => ({ kind: "session", id: `tab-${id}`, layout: { type: "leaf", id: `pane-${id}` }, focusedId: `pane-${id}`, editorPanes: [{ id: `pane-${id}`, files: [{ id: `f-${id}`, path, cwd: folder }], activeFileId: `f-${id}` }], terminalPanes: [] });
const showTab = (id) => page(`document.querySelector('[data-title-tab-id="tab-${id}"] [data-title-tab]')?.click();`);
const pointer = (actions) => session.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }]);

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvex-e2e-desktop-"));
  outside = mkdtempSync(join(tmpdir(), "orvex-e2e-desktop-outside-"));
  mkdirSync(join(folder, "docs"));
  execFileSync("convert", ["-size", "2000x1500", "gradient:#2f6fdf-#e0a030", join(folder, "photo.png")]);
  execFileSync("python3", [join(here, "make_video.py"), join(folder, "clip.mp4"), "6"], { stdio: "ignore" });
  execFileSync("python3", [join(here, "make_video.py"), join(folder, "recording.mp4"), "10"], { stdio: "ignore" });
  writeFileSync(join(outside, "report.txt"), "from another program\n");
  const record = {
    id: CHAT,
    cwd: folder,
    harness: "claude",
    model: "claude:sonnet-4.6",
    modelSettings: {},
    runtimeMode: "supervised",
    title: "Screen recording",
    blocks: [
      { id: "u1", role: "user", text: "Show me the recording." },
      { id: "a1", role: "assistant", text: `Here it is: [the recording](${join(folder, "recording.mp4")})` },
    ],
  };
  const { blocks: _blocks, ...row } = record;
  session = await openWithWorkspace(
    {
      tabs: [mediaTab("photo", join(folder, "photo.png")), mediaTab("clip", join(folder, "clip.mp4")), { kind: "session", id: "tab-chat", layout: { type: "leaf", id: CHAT }, focusedId: CHAT, editorPanes: [], terminalPanes: [] }],
      sessions: [row],
      activeTabId: "tab-photo",
      projectCwd: folder,
    },
    PAGE_LOADED,
    { prepare: (first) => invokeIn(first, "session_upsert", { session: record }) },
  );
});

after(async () => {
  if (clipboardOwner) clipboardOwner.kill();
  if (session) await closeForgetting(session, [CHAT]);
  for (const dir of [folder, outside]) if (dir) rmSync(dir, { recursive: true, force: true });
});

test("a picture zooms to 100% around the clicked point and stays within 10% and 1,600%", async () => {
  const pane = `[data-media-pane="${join(folder, "photo.png")}"]`;
  const state = () => page(`
    const pane = document.querySelector('${pane}');
    const img = pane?.querySelector('.media-stage img');
    if (!img || !img.naturalWidth) return null;
    const r = img.getBoundingClientRect();
    return { zoom: pane.querySelector('.media-stage').dataset.zoom, label: pane.querySelector('[data-zoom-label]').textContent, left: r.left, top: r.top, width: r.width, height: r.height };
  `);
  const fit = await waitFor(async () => {
    const s = await state();
    return s && s.zoom === "fit" && s.width > 0 ? s : null;
  }, { what: "the picture fitted", timeoutMs: 20000 });
  assert.equal(await page(`return document.querySelector('${pane} .media-footer').textContent.includes("2000 × 1500");`), true);
  assert.ok(fit.width < 2000, "fitted smaller than its size");

  // A click at a quarter of the fitted picture shows 100% with that point still under the pointer.
  const x = Math.round(fit.left + fit.width / 4);
  const y = Math.round(fit.top + fit.height / 4);
  const picked = { x: ((x - fit.left) / fit.width) * 2000, y: ((y - fit.top) / fit.height) * 1500 };
  await pointer([{ type: "pointerMove", duration: 0, origin: "viewport", x, y }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  const full = await waitFor(async () => {
    const s = await state();
    return s && s.zoom === "1" && Math.abs(x - s.left - picked.x) < 3 ? s : null;
  }, { what: "100% around the clicked point" });
  assert.equal(full.label, "100%");
  assert.equal(Math.round(full.width), 2000);
  assert.ok(Math.abs(y - full.top - picked.y) < 3, `the point ${picked.y} under the pointer, found ${y - full.top}`);
  await shot("media-zoom-100");
  await pointer([{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
  await waitFor(async () => (await state())?.zoom === "fit", { what: "fit again after a second click" });

  // Ctrl+wheel zooms by e^(-0.01·delta) and stops at the bounds; the buttons cannot pass them either.
  const wheel = (deltaY) => page(`const stage = document.querySelector('${pane} .media-stage'); const r = stage.getBoundingClientRect(); stage.dispatchEvent(new WheelEvent("wheel", { deltaY: arguments[0], ctrlKey: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true }));`, [deltaY]);
  await wheel(-1000);
  await waitFor(async () => (await state())?.label === "1600%", { what: "the upper bound" });
  await session.click(`${pane} [aria-label="Zoom in"]`);
  assert.equal((await state()).zoom, "16");
  await shot("media-zoom-max");
  await wheel(1000);
  await wheel(1000);
  await waitFor(async () => (await state())?.label === "10%", { what: "the lower bound" });
  await session.click(`${pane} [aria-label="Zoom out"]`);
  const least = await state();
  assert.equal(least.zoom, "0.1");
  assert.equal(Math.round(least.width), 200);
  await session.click(`${pane} [aria-label="Zoom in"]`);
  await waitFor(async () => (await state())?.label === "15%", { what: "one step in" });
  await shot("media-zoom-steps");
});

test("a video playing in the pane pauses when its tab is hidden and will not play there", async () => {
  const pane = `[data-media-pane="${join(folder, "clip.mp4")}"]`;
  await showTab("clip");
  await waitFor(() => page(`const v = document.querySelector('${pane} video'); return !!v && v.readyState >= 1;`), { what: "the clip's metadata", timeoutMs: 20000 });
  await page(`window.__clip = document.querySelector('${pane} video'); window.__clip.muted = true; window.__clip.loop = true; void window.__clip.play();`);
  await waitFor(() => page(`return !window.__clip.paused && window.__clip.currentTime > 0.2;`), { what: "the clip playing" });
  await shot("media-video-playing");

  await showTab("photo");
  await waitFor(() => page(`return window.__clip.paused;`), { what: "the hidden clip paused" });
  await page(`void window.__clip.play().catch(() => {});`);
  for (let i = 0; i < 6; i++) {
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(await page(`return window.__clip.paused;`), true, "play() in a hidden tab is refused");
  }
  const at = await page(`return window.__clip.currentTime;`);

  await showTab("clip");
  await waitFor(() => page(`return document.querySelector('[data-workspace-tab="tab-clip"][data-active]') !== null;`), { what: "the clip's tab again" });
  assert.equal(await page(`return document.querySelector('${pane} video') === window.__clip;`), true, "the hidden tab kept its player");
  await page(`void window.__clip.play();`);
  await waitFor(() => page(`return !window.__clip.paused && window.__clip.currentTime !== arguments[0];`, [at]), { what: "the clip playing again once shown" });
  await page(`window.__clip.pause();`);
});

test("a video over the pane's read limit plays inline in a chat answer", async () => {
  const recording = join(folder, "recording.mp4");
  assert.ok(statSync(recording).size > 25 * 1024 * 1024, "larger than the pane reads");
  await showTab("chat");
  const video = `[data-chat-message-role="assistant"] [data-local-media="${recording}"] video`;
  const shown = await waitFor(() => page(`const v = document.querySelector('${video}'); return v && v.readyState >= 1 ? { width: v.videoWidth, height: v.videoHeight, blob: v.currentSrc.startsWith("blob:"), duration: Math.round(v.duration) } : null;`), { what: "the inline video's metadata", timeoutMs: 20000 });
  assert.deepEqual(shown, { width: 640, height: 480, blob: false, duration: 10 });
  await page(`const v = document.querySelector('${video}'); v.muted = true; void v.play();`);
  await waitFor(() => page(`const v = document.querySelector('${video}'); return !v.paused && v.currentTime > 0.3;`), { what: "the inline video playing" });
  await shot("chat-inline-video");
  await page(`document.querySelector('${video}').pause();`);
});

test("with nothing cut or copied in the explorer, paste copies the files on the system clipboard", async () => {
  const report = join(outside, "report.txt");
  // Another program offers a file list on the clipboard, as a file manager's copy does.
  clipboardOwner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"], { env: X11.env, stdio: ["pipe", "ignore", "ignore"] });
  clipboardOwner.stdin.end(`file://${report}\r\n`);
  await waitFor(() => {
    try {
      return execFileSync("xclip", ["-o", "-selection", "clipboard", "-t", "text/uri-list"], { ...X11, stdio: ["ignore", "pipe", "ignore"] }).includes("report.txt");
    } catch {
      return false;
    }
  }, { what: "the clipboard offered" });

  await page(`document.querySelector('[data-sidebar-tab="files"]').click();`);
  const docs = join(folder, "docs");
  await waitFor(() => page(`return document.querySelector('[data-explorer-path="${docs}"]') !== null;`), { what: "the explorer rows" });
  await page(`document.querySelector('[data-explorer-path="${docs}"]').click();`);
  await page(`document.querySelector('[data-explorer] .explorer-tree').focus(); document.querySelector('[data-explorer] .explorer-tree').dispatchEvent(new KeyboardEvent("keydown", { key: "v", code: "KeyV", ctrlKey: true, bubbles: true }));`);
  const pasted = join(docs, "report.txt");
  await waitFor(() => page(`return document.querySelector('[data-explorer-path="${pasted}"]') !== null;`), { what: "the pasted file in the tree" });
  assert.equal(readFileSync(pasted, "utf8"), "from another program\n");
  assert.ok(existsSync(report), "the original stays");
  await shot("explorer-system-paste");
  clipboardOwner.kill();
  clipboardOwner = null;
});
