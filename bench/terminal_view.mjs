// terminal_view: `cat` of a 100 MB text file in a dock terminal of the real
// program under Xvfb, timed from the command to the last byte parsed by the
// page's emulator, with the core's main-thread ping sampled from the page
// during the flood; beside X11 xterm running `cat` of the same file, timed
// in the same run. Targets: every byte parsed, ping p99 under 50 ms.
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openProgram, waitFor } from "../e2e/webdriver.mjs";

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
  const seconds = ours.ms / 1000;
  const peer = xtermSeconds(file.path);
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
  console.log(
    `  main-thread ping          p50 ${percentile(ours.pings, 50).toFixed(1)} ms   p99 ${percentile(ours.pings, 99).toFixed(1)} ms` +
      `   (${ours.pings.length} samples, target p99 < 50 ms)`,
  );
} finally {
  await session?.close();
  rmSync(dir, { recursive: true, force: true });
}
