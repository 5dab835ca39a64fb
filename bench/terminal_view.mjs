// terminal_view: `cat` of a 100 MB text file in a dock terminal of the real
// program under Xvfb, timed from the command to the last byte parsed by the
// page's emulator, with the core's main-thread ping sampled from the page
// during the flood; beside X11 xterm running `cat` of the same file, timed
// in the same run, and beside a bare WebKitGTK page (MiniBrowser) whose
// xterm.js, from the project's own packages, is fed the same bytes over
// loopback HTTP. Targets: every byte parsed, ping p99 under 50 ms, time at
// most twice the bare page's.
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY).
import { spawnSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { Transform } from "node:stream";
import { fileURLToPath } from "node:url";
import { Session, openProgram, waitFor } from "../e2e/webdriver.mjs";

const MB = 1024 * 1024;
const LINE = "x".repeat(99) + "\n";

function textFile(dir) {
  const lines = Math.floor((100 * MB) / LINE.length);
  const block = LINE.repeat(10_000);
  const parts = [];
  for (let i = 0; i < lines / 10_000; i++) parts.push(block);
  const text = parts.join("");
  const path = join(dir, "text.txt");
  writeFileSync(path, text);
  return { path, bytes: text.length, lines: text.length / LINE.length };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] : NaN;
}

function xtermSeconds(path) {
  const start = performance.now();
  const run = spawnSync("xterm", ["-geometry", "120x40", "-e", "cat", path], { stdio: "ignore" });
  return run.status === 0 ? (performance.now() - start) / 1000 : undefined;
}

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const XTERM = join(dirname(fileURLToPath(import.meta.url)), "..", "ui", "node_modules", "@xterm", "xterm");

// The bare page: xterm.js of the same grid, fed the file as the terminal
// delivers it (every line feed as CR LF) with at most 2 MB waiting in the
// emulator, as the program's own pump keeps it.
const BARE_PAGE = `<!doctype html><meta charset="utf-8"><link rel="stylesheet" href="/xterm.css">
<div id="t" style="width:1200px;height:400px"></div><script src="/xterm.js"></script><script>
window.feed = async (cols, rows) => {
  const term = new Terminal({ cols, rows, scrollback: 2000, cursorBlink: true, cursorStyle: "bar", smoothScrollDuration: 0 });
  term.open(document.getElementById("t"));
  const started = performance.now();
  const reader = (await fetch("/text")).body.getReader();
  let waiting = 0, parsed = 0, wake = null;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    waiting += value.length;
    term.write(value, () => {
      waiting -= value.length;
      parsed += value.length;
      if (wake && waiting <= 2 * 1024 * 1024) { wake(); wake = null; }
    });
    if (waiting > 2 * 1024 * 1024) await new Promise((resolve) => (wake = resolve));
  }
  await new Promise((resolve) => term.write("", resolve));
  return { ms: performance.now() - started, parsed };
};
</script>`;

function serveBarePage(file) {
  const server = createServer((req, res) => {
    if (req.url === "/") return res.end(BARE_PAGE);
    if (req.url === "/xterm.js") return res.end(readFileSync(join(XTERM, "lib", "xterm.js")));
    if (req.url === "/xterm.css") return res.end(readFileSync(join(XTERM, "css", "xterm.css")));
    if (req.url !== "/text") return res.writeHead(404).end();
    const crlf = new Transform({
      transform(chunk, _encoding, done) {
        done(null, Buffer.from(chunk.toString("latin1").replaceAll("\n", "\r\n"), "latin1"));
      },
    });
    createReadStream(file).pipe(crlf).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function barePage(file, grid) {
  if (!existsSync(MINIBROWSER)) return undefined;
  const server = await serveBarePage(file);
  let bare;
  try {
    bare = await Session.create(process.env.ORVEX_WEBDRIVER_URL, {
      "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
    });
    await bare.setTimeouts({ script: 600_000, pageLoad: 30000 });
    await bare.navigate(`http://127.0.0.1:${server.address().port}/`);
    await waitFor(async () => (await bare.execute("return typeof window.feed === 'function'")) === true, { what: "the bare page" });
    return await bare.executeAsync(
      `const [cols, rows, done] = arguments;
       window.feed(cols, rows).then(done, (e) => done({ error: String(e) }));`,
      [grid.cols, grid.rows],
    );
  } finally {
    await bare?.close();
    server.close();
  }
}

const dir = mkdtempSync(join(tmpdir(), "orvex-terminal-view-"));
let session;
try {
  const file = textFile(dir);
  session = await openProgram(["typeof window.__orvexTerminal === 'object' && !!window.__orvexWorkspace?.root", "the workspace and the terminal automation"], { scriptMs: 600_000 });
  await session.windowRect({ width: 1200, height: 800 });
  // ORVEX_BENCH_WEBGL=1 measures with the WebGL renderer (the "orvex.gpuTerminalRendering" preference).
  if (process.env.ORVEX_BENCH_WEBGL === "1") await session.execute("localStorage.setItem('orvex.gpuTerminalRendering', '1')");
  // The folder's project dock, opened as the title bar's terminal button does, 400 pixels high.
  await session.execute("window.__orvexWorkspace.root.projects.selectProject(arguments[0])", [dir]);
  await waitFor(async () => (await session.execute("return window.__orvexWorkspace.state().projectCwd")) === dir, { what: "the window in the folder" });
  await session.execute("window.__orvexWorkspace.root.projects.toggleProjectTerminal()");
  const id = await waitFor(() => session.execute("return window.__orvexWorkspace.dock()?.pane.activeFileId ?? null"), { what: "the project's dock" });
  await session.execute("window.__orvexWorkspace.root.projects.dock.setSize(400)");
  await waitFor(async () => /[#$] $/.test((await session.execute("return window.__orvexTerminal.screen(arguments[0])", [id])) ?? ""), {
    what: "the shell's prompt",
    timeoutMs: 30_000,
  });
  // The terminal turns every line feed into CR LF.
  const expected = file.bytes + file.lines;
  const ours = await session.executeAsync(
    `const [id, command, bytes, done] = arguments;
     window.__orvexTerminal.timeOutput(id, command, bytes).then(done, (e) => done({ error: String(e) }));`,
    [id, `cat ${file.path}`, expected],
  );
  if (ours.error) throw new Error(ours.error);
  const grid = await session.execute("return window.__orvexTerminal.grid(arguments[0])", [id]);
  await session.close();
  session = undefined;
  const seconds = ours.ms / 1000;
  const peer = xtermSeconds(file.path);
  const bare = await barePage(file.path, grid);
  if (bare?.error) throw new Error(bare.error);
  const mb = file.bytes / MB;
  console.log(`terminal_view (${mb.toFixed(0)} MB)`);
  console.log(
    `  Orvex dock terminal       ${seconds.toFixed(2)} s   ${(mb / seconds).toFixed(1)} MB/s` +
      `   (${ours.parsed} bytes parsed of ${expected} sent, ${ours.parsed >= expected ? "all" : "NOT all"})`,
  );
  if (peer) {
    console.log(`  xterm -e cat              ${peer.toFixed(2)} s   ${(mb / peer).toFixed(1)} MB/s`);
    console.log(`  ratio                     ${(seconds / peer).toFixed(2)}x`);
  } else console.log("  xterm -e cat              not available");
  if (bare) {
    const bareSeconds = bare.ms / 1000;
    console.log(
      `  bare xterm.js page        ${bareSeconds.toFixed(2)} s   ${(mb / bareSeconds).toFixed(1)} MB/s   (${bare.parsed} bytes parsed)`,
    );
    console.log(`  ratio to the bare page    ${(seconds / bareSeconds).toFixed(2)}x   (target <= 2)`);
  } else console.log("  bare xterm.js page        not available (no MiniBrowser)");
  console.log(
    `  main-thread ping          p50 ${percentile(ours.pings, 50).toFixed(1)} ms   p99 ${percentile(ours.pings, 99).toFixed(1)} ms` +
      `   (${ours.pings.length} samples, target p99 < 50 ms)`,
  );
} finally {
  await session?.close();
  rmSync(dir, { recursive: true, force: true });
}
