// terminal_cwd: folder tracking over 100 MB of recorded terminal output in
// 64 KiB chunks, with folder reports sprinkled in, beside `rg -c` of the
// report pattern over the same file, in the same run. Target: at least
// 200 MB/s and within 4x of rg. Run with `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bench, describe } from "vitest";
import { trackTerminalCwd } from "./entries";

const TOTAL = 100 * 1024 * 1024;
const CHUNK = 64 * 1024;

// Shell-like output: coloured prompts, listings, and a folder report every ~200 lines.
function recordedOutput(): string {
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < TOTAL; i++) {
    const line =
      i % 200 === 0
        ? `\x1b]7;file://host/srv/project%20${i % 97}/src\x07\x1b[1;32muser@host\x1b[0m:\x1b[1;34m~/src\x1b[0m$ cd src\r\n`
        : `-rw-r--r-- 1 user user ${(i * 7919) % 100000} Dec 27 06:00 \x1b[0;36mfile-${i}.ts\x1b[0m\r\n`;
    parts.push(line);
    size += line.length;
  }
  return parts.join("").slice(0, TOTAL);
}

function rgSeconds(text: string): number | undefined {
  const dir = mkdtempSync(join(tmpdir(), "orvex-rg-"));
  try {
    const file = join(dir, "output.txt");
    writeFileSync(file, text, "latin1");
    spawnSync("rg", ["-c", "--", "\\x1b\\]7;file://", file], { stdio: "ignore" });
    const start = performance.now();
    const r = spawnSync("rg", ["-c", "--", "\\x1b\\]7;file://[^/\\x07\\x1b]*/[^\\x07\\x1b]*(\\x07|\\x1b\\\\)", file], {
      stdio: ["ignore", "ignore", "ignore"],
    });
    return r.status === 0 ? (performance.now() - start) / 1000 : undefined;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("terminal_cwd", () => {
  const output = recordedOutput();
  const chunks: string[] = [];
  for (let at = 0; at < output.length; at += CHUNK) chunks.push(output.slice(at, at + CHUNK));
  const track = () => {
    let carry = "";
    let cwd: string | null = null;
    for (const chunk of chunks) {
      const found = trackTerminalCwd(chunk, carry);
      carry = found.carry;
      if (found.cwd) cwd = found.cwd;
    }
    return cwd;
  };
  track();
  const runs: number[] = [];
  for (let i = 0; i < 3; i++) {
    const start = performance.now();
    track();
    runs.push((performance.now() - start) / 1000);
  }
  const ours = Math.min(...runs);
  const rg = rgSeconds(output);
  const mb = output.length / (1024 * 1024);
  console.log(
    `terminal_cwd: ${mb.toFixed(0)} MB in ${chunks.length} chunks: ${(mb / ours).toFixed(0)} MB/s (target >= 200)` +
      (rg ? `; rg -c ${(mb / rg).toFixed(0)} MB/s, ratio ${(ours / rg).toFixed(2)}x (target <= 4x)` : "; rg not found"),
  );
  bench("trackTerminalCwd over the recorded output", () => void track(), { iterations: 1, time: 0 });
});
