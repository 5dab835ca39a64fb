// Project files in the real webview: a large local video allowed for
// streaming is served in ranges through the asset address, and raw-byte
// answers arrive as an ArrayBuffer.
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
