// The line diff on two 8 MiB texts with 1% of their lines changed, beside
// `git diff --no-index --no-color` on the same two files, in the same run.
// Target: at most twice git's time. Run with `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { bench, describe } from "vitest";
import { computeUnifiedDiff } from "./lineDiff";

const SIZE = 8 * 1024 * 1024;

function texts(): [string, string] {
  const lines: string[] = [];
  let size = 0;
  // Source-like lines: a few thousand distinct shapes, as real files repeat themselves.
  for (let i = 0; size < SIZE; i++) {
    const line = `    const value${i % 4000} = compute(${i % 97}, "${"x".repeat(i % 23)}"); // step ${i % 1500}`;
    lines.push(line);
    size += line.length + 1;
  }
  const changed = lines.map((l, i) => (i % 100 === 50 ? `${l} /* edited ${i} */` : l));
  return [lines.join("\n") + "\n", changed.join("\n") + "\n"];
}

const [original, current] = texts();
const dir = mkdtempSync(join(tmpdir(), "orvex-diff-engine-"));
const a = join(dir, "a.txt");
const b = join(dir, "b.txt");
writeFileSync(a, original);
writeFileSync(b, current);

describe("diff of two 8 MiB texts, 1% of lines changed", () => {
  bench("computeUnifiedDiff", () => {
    computeUnifiedDiff(original, current);
  }, { iterations: 3, warmupIterations: 1 });

  bench("git diff --no-index --no-color", () => {
    spawnSync("git", ["diff", "--no-index", "--no-color", "--", a, b], { stdio: ["ignore", "ignore", "ignore"] });
  }, { iterations: 3, warmupIterations: 1 });
});
