// transcript_grouping: display items and activity summaries over a
// 5,000-block chat inside the real program's webview under Xvfb, beside `jq`
// counting the same blocks' tool roles, timed in the same run. Targets: under
// 20 ms and at most jq's time.
//
// bench/run starts the display and the driver and passes them in
// (ORVEX_BIN, ORVEX_WEBDRIVER_URL, DISPLAY).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openProgram } from "../e2e/webdriver.mjs";

const BLOCKS = 5_000;
const dir = mkdtempSync(join(tmpdir(), "orvex-transcript-grouping-"));
let session;
try {
  session = await openProgram(["typeof window.__orvexTranscript === 'object'", "the transcript automation"], { scriptMs: 120_000 });
  const blocks = await session.execute("return window.__orvexTranscript.sampleChat(arguments[0])", [BLOCKS]);
  const ours = await session.execute(
    "const t = window.__orvexTranscript; return t.timeGrouping(t.sampleChat(arguments[0]), 20)",
    [BLOCKS],
  );
  const file = join(dir, "blocks.json");
  writeFileSync(file, JSON.stringify(blocks));
  let jqMs = Infinity;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const r = spawnSync("jq", ["[.[] | select(.role == \"tool\") | .tool.kind] | group_by(.) | map({(.[0]): length}) | add", file], {
      stdio: ["ignore", "ignore", "ignore"],
    });
    if (r.status !== 0) {
      jqMs = NaN;
      break;
    }
    jqMs = Math.min(jqMs, performance.now() - start);
  }
  console.log(`transcript_grouping (${BLOCKS} blocks, ${ours.items} display items, ${ours.summaries} summaries)`);
  console.log(`  Orvex in WebKitGTK        ${ours.ms.toFixed(2)} ms   (target < 20 ms)`);
  console.log(Number.isFinite(jqMs) ? `  jq tool-role count        ${jqMs.toFixed(2)} ms` : "  jq tool-role count        not available");
  if (Number.isFinite(jqMs)) console.log(`  ratio                     ${(ours.ms / jqMs).toFixed(2)}x   (target <= 1x)`);
} finally {
  await session?.close();
  rmSync(dir, { recursive: true, force: true });
}
