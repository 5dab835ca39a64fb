// terminal_view: `cat` of a 100 MB text file in a dock terminal of the real
// program under Xvfb, timed from the command to the last byte parsed by the
// page's emulator, with the core's main-thread ping sampled from the page
// during the flood; beside X11 xterm running `cat` of the same file, and
// beside a bare WebKitGTK page (MiniBrowser) whose xterm.js, from the
// project's own packages, is fed the same bytes over loopback HTTP.
// Targets: every byte parsed, ping p99 under 50 ms, time at most twice the
// bare page's; on an idle machine and with half the cores busy.
//
// Two columns: idle, then with N cores kept busy by plain busy loops (one
// shell loop per core, started before the column's first round and stopped
// by pid after its last). Other work on the machine varies, so each column
// measures the three sides in alternating rounds (ours, the bare page,
// xterm; again) and shows the medians, the pings of every round, and the
// load average seen at each round's start.
//
//   node bench/terminal_view.mjs [--busy N] [--rounds R]
//     --busy N    cores kept busy in the second column (default: half the
//                 cores, rounded up; 0 leaves the column out)
//     --rounds R  rounds per column (default 2)
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY).
import { spawn, spawnSync } from "node:child_process";
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { Transform } from "node:stream";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Session, openProgram, waitFor } from "../e2e/webdriver.mjs";

const MB = 1024 * 1024;
const LINE = "x".repeat(99) + "\n";
const CORES = availableParallelism();

const { values: flags } = parseArgs({
  options: { busy: { type: "string" }, rounds: { type: "string" } },
});
const BUSY = flags.busy === undefined ? Math.ceil(CORES / 2) : Number(flags.busy);
const ROUNDS = flags.rounds === undefined ? 2 : Number(flags.rounds);
if (!Number.isInteger(BUSY) || BUSY < 0) throw new Error(`--busy takes a count of cores, not ${flags.busy}`);
if (!Number.isInteger(ROUNDS) || ROUNDS < 1) throw new Error(`--rounds takes a count of at least 1, not ${flags.rounds}`);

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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const half = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}

// N shell loops that only spin, each its own process, stopped by pid (also
// when the benchmark itself is stopped).
const busyPids = [];
process.on("exit", () => stopBusyLoops(busyPids));
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(130));

function startBusyLoops(count) {
  const pids = busyPids;
  for (let i = 0; i < count; i++) {
    const child = spawn("sh", ["-c", "while :; do :; done"], { stdio: "ignore", detached: true });
    child.unref();
    pids.push(child.pid);
  }
  return pids;
}

function stopBusyLoops(pids) {
  for (const pid of pids.splice(0)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // Already gone.
    }
  }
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
    const result = await bare.executeAsync(
      `const [cols, rows, done] = arguments;
       window.feed(cols, rows).then(done, (e) => done({ error: String(e) }));`,
      [grid.cols, grid.rows],
    );
    if (result.error) throw new Error(result.error);
    return result;
  } finally {
    await bare?.close();
    server.close();
  }
}

// One flood in the program's dock terminal, in a program started for it and
// a project folder of the round's own (the program restores the last round's
// window, dock and all, which this round must not toggle shut).
async function dockTerminal(dir, file) {
  const session = await openProgram(["typeof window.__orvexTerminal === 'object' && !!window.__orvexWorkspace?.root", "the workspace and the terminal automation"], { scriptMs: 600_000 });
  try {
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
    return { ...ours, expected, grid };
  } finally {
    await session.close();
  }
}

// The column's rounds, the three sides alternating.
async function column(dir, file, busy) {
  const loops = startBusyLoops(busy);
  const rounds = [];
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const load = loadavg()[0];
      const ours = await dockTerminal(mkdtempSync(join(dir, "project-")), file);
      const bare = await barePage(file.path, ours.grid);
      const peer = xtermSeconds(file.path);
      rounds.push({ load, ours, bare, peer });
    }
  } finally {
    stopBusyLoops(loops);
  }
  const seconds = median(rounds.map((r) => r.ours.ms / 1000));
  const bare = rounds.every((r) => r.bare) ? median(rounds.map((r) => r.bare.ms / 1000)) : undefined;
  const peer = rounds.every((r) => r.peer) ? median(rounds.map((r) => r.peer)) : undefined;
  const pings = rounds.flatMap((r) => r.ours.pings);
  return {
    title: busy ? `${busy} of ${CORES} cores busy` : "idle",
    loads: rounds.map((r) => r.load),
    parsed: Math.min(...rounds.map((r) => r.ours.parsed)),
    expected: rounds[0].ours.expected,
    bareParsed: bare === undefined ? undefined : Math.min(...rounds.map((r) => r.bare.parsed)),
    seconds,
    rounds: rounds.map((r) => r.ours.ms / 1000),
    bare,
    peer,
    p50: percentile(pings, 50),
    p99: percentile(pings, 99),
    samples: pings.length,
  };
}

function report(mb, columns) {
  const width = 28;
  const row = (label, cell) => console.log(`  ${label.padEnd(26)}` + columns.map((c) => cell(c).padEnd(width)).join(""));
  console.log(`terminal_view (${mb.toFixed(0)} MB, median of ${ROUNDS} round${ROUNDS === 1 ? "" : "s"} per column)`);
  row("", (c) => c.title);
  // The busy column's figures include its own loops.
  row("load average (1 min)", (c) => c.loads.map((l) => l.toFixed(1)).join(", "));
  row("bytes parsed of sent", (c) => `${c.parsed} of ${c.expected}${c.parsed >= c.expected ? "" : " (NOT all)"}`);
  row("Orvex dock terminal", (c) => `${c.seconds.toFixed(2)} s (${c.rounds.map((s) => s.toFixed(2)).join(", ")})`);
  row("bare xterm.js page", (c) => (c.bare === undefined ? "not available" : `${c.bare.toFixed(2)} s`));
  row("xterm -e cat", (c) => (c.peer === undefined ? "not available" : `${c.peer.toFixed(2)} s`));
  row("ratio to the bare page", (c) => (c.bare === undefined ? "-" : `${(c.seconds / c.bare).toFixed(2)}x (target <= 2)`));
  row("ratio to xterm -e cat", (c) => (c.peer === undefined ? "-" : `${(c.seconds / c.peer).toFixed(2)}x`));
  row("main-thread ping p50", (c) => `${c.p50.toFixed(1)} ms`);
  row("main-thread ping p99", (c) => `${c.p99.toFixed(1)} ms (target < 50)`);
  row("ping samples", (c) => String(c.samples));
  row("bare page bytes parsed", (c) => (c.bareParsed === undefined ? "-" : String(c.bareParsed)));
}

const dir = mkdtempSync(join(tmpdir(), "orvex-terminal-view-"));
try {
  const file = textFile(dir);
  const columns = [await column(dir, file, 0)];
  if (BUSY > 0) columns.push(await column(dir, file, BUSY));
  report(file.bytes / MB, columns);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
