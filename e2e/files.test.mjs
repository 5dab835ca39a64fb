// Project files in the real webview: a large local video allowed for
// streaming is served in ranges through the asset address and plays from the
// loopback media address, which serves nothing else; raw-byte answers arrive
// as an ArrayBuffer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, realpathSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { BRIDGE_READY, invokeIn, openProgram } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
let session;
let folder;
let video;
const shots = process.env.ORVEX_E2E_SHOTS;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "orvex-e2e-files-"));
  session = await openProgram(BRIDGE_READY, { scriptMs: 60000 });
});

after(async () => {
  if (session) await session.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("a 30 MiB mp4 allowed for streaming is served in ranges through its asset address", async () => {
  const file = join(folder, "Clip One.mp4");
  execFileSync("python3", [join(here, "make_video.py"), file, "10"], { stdio: "inherit" });
  const size = statSync(file).size;
  assert.ok(size >= 30 * 1024 * 1024, "the video is at least 30 MiB");

  const allowed = await invokeIn(session, "allow_video_stream", { path: file });
  video = allowed.value;
  assert.deepEqual(allowed, { ok: true, value: realpathSync(file) });
  const refused = await invokeIn(session, "allow_video_stream", { path: join(folder, "missing.mp4") });
  assert.deepEqual(refused, { ok: false, error: "No such file or directory" });

  const outcome = await session.executeAsync(
    `const [path, done] = arguments;
     const url = "asset://localhost/" + encodeURIComponent(path);
     (async () => {
       const ranged = await fetch(url, { headers: { Range: "bytes=1000-1999" } });
       const tail = await fetch(url, { headers: { Range: "bytes=-100" } });
       done({
         rangeStatus: ranged.status, rangeLength: (await ranged.arrayBuffer()).byteLength,
         type: ranged.headers.get("content-type"),
         tailStatus: tail.status, tailLength: (await tail.arrayBuffer()).byteLength
       });
     })().catch((error) => done({ error: String(error) }));`,
    [allowed.value],
  );
  assert.deepEqual(outcome, {
    rangeStatus: 206, rangeLength: 1000, type: "video/mp4",
    tailStatus: 206, tailLength: 100,
  });
});

test("an admitted video plays in the page from the loopback media address", async () => {
  assert.ok(video, "the video was admitted by the test before");
  const played = await session.executeAsync(
    `const [path, done] = arguments;
     const element = document.createElement("video");
     element.muted = true;
     element.style.cssText = "position:fixed;left:0;top:0;width:480px;height:270px;z-index:99999;background:#000";
     element.addEventListener("error", () => done({ error: element.error && element.error.code }));
     element.addEventListener("loadeddata", () => {
       const loaded = element.readyState;
       element.addEventListener("timeupdate", function moved() {
         if (element.currentTime <= 0) return;
         element.removeEventListener("timeupdate", moved);
         done({ loaded, width: element.videoWidth, duration: Math.round(element.duration), src: element.currentSrc });
       });
       element.play().catch((error) => done({ error: String(error) }));
     }, { once: true });
     document.body.appendChild(element);
     element.src = window.__ORVEX__.mediaBase + encodeURIComponent(path);`,
    [video],
  );
  assert.equal(played.error, undefined, `the video failed: ${played.error}`);
  assert.ok(played.loaded >= 2, "readyState reached HAVE_CURRENT_DATA");
  assert.ok(played.width > 0, "a frame was decoded");
  assert.equal(played.duration, 10);
  assert.match(played.src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//);
  if (shots) await session.screenshot(join(shots, "video-playing.png"));

  // Only admitted files, only below the run's token, in ranges.
  const base = played.src.slice(0, played.src.lastIndexOf("/") + 1);
  const origin = new URL(base).origin;
  const size = statSync(video).size;
  const other = join(folder, "other.mp4");
  writeFileSync(other, "not admitted");
  const status = async (url, headers = {}) => (await fetch(url, { headers })).status;
  const ranged = await fetch(base + encodeURIComponent(video), { headers: { Range: "bytes=1000-1999" } });
  assert.equal(ranged.status, 206);
  assert.equal(ranged.headers.get("content-range"), `bytes 1000-1999/${size}`);
  assert.equal((await ranged.arrayBuffer()).byteLength, 1000);
  assert.equal(await status(base + encodeURIComponent(video), { Range: `bytes=${size}-` }), 416);
  assert.equal(await status(`${origin}/${encodeURIComponent(video)}`), 404, "no token");
  assert.equal(await status(`${origin}/${"0".repeat(32)}/${encodeURIComponent(video)}`), 404, "a wrong token");
  assert.equal(await status(base + encodeURIComponent(other)), 403, "a file not admitted");
});

test("read_binary_file answers an ArrayBuffer of the file's bytes", async () => {
  const file = join(folder, "bytes.bin");
  writeFileSync(file, Buffer.from([0, 1, 2, 255, 128, 10]));
  const seen = await session.executeAsync(
    `const [path, done] = arguments;
     window.__ORVEX__.invoke("read_binary_file", { path }).then(
       (value) => done({ buffer: value instanceof ArrayBuffer, bytes: Array.from(new Uint8Array(value)) }),
       (error) => done({ error }));`,
    [file],
  );
  assert.deepEqual(seen, { buffer: true, bytes: [0, 1, 2, 255, 128, 10] });
  const missing = await invokeIn(session, "read_binary_file", { path: join(folder, "missing") });
  assert.deepEqual(missing, { ok: false, error: `${join(folder, "missing")}: No such file or directory (os error 2)` });
});
