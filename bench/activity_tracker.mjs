// activity_tracker: the window's tracker pass over 200 sessions of 500
// blocks with one session changed, inside the real program's webview under
// Xvfb, beside `jq` selecting the same sessions' user blocks from the same
// JSON, timed in the same run. Target: at most jq's time.
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openProgram } from "../e2e/webdriver.mjs";

const SESSIONS = 200;
const BLOCKS = 500;
const dir = mkdtempSync(join(tmpdir(), "orvex-activity-tracker-"));
let session;
try {
  session = await openProgram(["typeof window.__orvexActivity === 'object'", "the activity automation"], { scriptMs: 120_000 });
  const sessions = await session.execute("return window.__orvexActivity.sampleSessions(arguments[0], arguments[1])", [SESSIONS, BLOCKS]);
  const ours = await session.execute("return window.__orvexActivity.timeTrackerPass(arguments[0], arguments[1], 5)", [SESSIONS, BLOCKS]);
  const file = join(dir, "sessions.json");
  writeFileSync(file, JSON.stringify(sessions));
  let jqMs = Infinity;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const r = spawnSync("jq", ['[.[] | .blocks[] | select(.role == "user")] | length', file], { stdio: ["ignore", "ignore", "ignore"] });
    if (r.status !== 0) {
      jqMs = NaN;
      break;
    }
    jqMs = Math.min(jqMs, performance.now() - start);
  }
  console.log(`activity_tracker (${SESSIONS} sessions of ${BLOCKS} blocks, one changed, ${ours.events} event)`);
  console.log(`  Orvex in WebKitGTK        ${ours.ms.toFixed(3)} ms`);
  console.log(Number.isFinite(jqMs) ? `  jq user blocks            ${jqMs.toFixed(2)} ms` : "  jq user blocks            not available");
  if (Number.isFinite(jqMs)) console.log(`  ratio                     ${(ours.ms / jqMs).toFixed(4)}x   (target <= 1x)`);
} finally {
  await session?.close();
  rmSync(dir, { recursive: true, force: true });
}
