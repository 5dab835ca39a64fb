// diff_viewer: the diff viewer of the real program under Xvfb opening one file
// of a real repository with 5,000 changed lines, from the request to the first
// painted frame (reading the texts from git included), beside CodeMirror's
// merge view built from the same two texts in the same page and run; then the
// diff scrolled to its end a view height at a time, printing the worst frame
// beside the merge view scrolled the same way and an empty box of the same size,
// which shows what the engine itself spends on a step with nothing to draw.
// Targets: at most 1.5x the merge view; every scroll step under one frame.
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY).
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { openProgram } from "../e2e/webdriver.mjs";

const CHANGED = 5_000;
const RUNS = 5;
const repo = mkdtempSync(join(tmpdir(), "orvex-diff-viewer-"));
const git = (...args) => execFileSync("git", ["-C", repo, ...args], { encoding: "utf8" });
let session;
try {
  git("init", "-q", "-b", "main");
  git("config", "user.name", "Bench");
  git("config", "user.email", "bench@example.com");
  const line = (i, edited) => `  const item${i} = { id: ${i}, name: "item ${i}"${edited ? ", edited: true" : ""} };`;
  // 10,000 lines, every other one changed: 5,000 changed lines.
  writeFileSync(join(repo, "items.ts"), Array.from({ length: 2 * CHANGED }, (_, i) => line(i, false)).join("\n") + "\n");
  git("add", "items.ts");
  git("commit", "-q", "-m", "items");
  writeFileSync(join(repo, "items.ts"), Array.from({ length: 2 * CHANGED }, (_, i) => line(i, i % 2 === 1)).join("\n") + "\n");

  session = await openProgram(["typeof window.__orvexGit === 'object'", "the git automation"], { scriptMs: 120_000 });
  // Starts a promise in the page and polls for its answer (a long wait outlasts one driver request).
  const run = async (script, args) => {
    await session.execute(`window.__benchAnswer = undefined; ${script}.then((r) => (window.__benchAnswer = r), (e) => (window.__benchAnswer = { error: String(e) }))`, args);
    for (;;) {
      const answer = await session.execute("return window.__benchAnswer ?? null");
      if (answer) return answer;
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  let ours = Infinity;
  let theirs = Infinity;
  let rows = 0;
  for (let i = 0; i < RUNS; i++) {
    const a = await run("window.__orvexGit.openDiff(arguments[0], arguments[1])", [repo, "items.ts"]);
    if (a.error) throw new Error(a.error);
    ours = Math.min(ours, a.ms);
    rows = a.rows;
    const b = await run("window.__orvexGit.openMergeView(arguments[0], arguments[1])", [repo, "items.ts"]);
    if (b.error) throw new Error(b.error);
    theirs = Math.min(theirs, b.ms);
  }
  await run("window.__orvexGit.openDiff(arguments[0], arguments[1])", [repo, "items.ts"]);
  const scroll = await run("window.__orvexGit.scrollDiff()", []);
  await run("window.__orvexGit.openMergeView(arguments[0], arguments[1])", [repo, "items.ts"]);
  const peerScroll = await run("window.__orvexGit.scrollMergeView()", []);
  // The engine's own cost of a step: an empty box of the same size and height scrolled the same way.
  const blankScroll = await run("window.__orvexGit.scrollBlank(arguments[0])", [scroll.height]);
  await session.execute("window.__orvexGit.close()");
  // Frame times move with what else the machine runs: its load is printed beside them.
  console.log(`diff_viewer (${CHANGED} changed lines, ${rows} rows drawn, best of ${RUNS}; machine load ${loadavg()[0].toFixed(1)})`);
  console.log(`  Orvex diff viewer, request to first paint   ${ours.toFixed(1)} ms`);
  console.log(`  CodeMirror merge view, build to first paint ${theirs.toFixed(1)} ms`);
  console.log(`  ratio                                       ${(ours / theirs).toFixed(2)}x   (target <= 1.5x)`);
  const scrolled = (name, s) => `  ${name} scrolled to the end: ${s.steps} steps, worst frame ${s.worstMs.toFixed(1)} ms, mean ${s.meanMs.toFixed(1)} ms, 95% under ${s.p95Ms.toFixed(1)} ms`;
  console.log(`${scrolled("Orvex diff viewer", scroll)}   (target: one frame, 16.7 ms)`);
  console.log(scrolled("CodeMirror merge view", peerScroll));
  console.log(scrolled("Empty box (nothing drawn)", blankScroll));
} finally {
  await session?.close();
  rmSync(repo, { recursive: true, force: true });
}
