// The task pickers' ranking and the Task Manager's filter over 5,000 tasks,
// one query per keystroke of a six-letter word, beside fzf --filter over the
// same titles in the same run. Target: at most twice fzf's time. Run with
// `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { bench, describe } from "vitest";
import { filterTasks, type TaskRecord } from "./rules";
import { rankTaskCandidates } from "./tasks";

const COUNT = 5_000;
const WORD = "deploy";
const KEYSTROKES = Array.from({ length: WORD.length }, (_, i) => WORD.slice(0, i + 1));
const WORDS = ["fix", "login", "deploy", "docs", "refactor", "tests", "cache", "build", "release", "parser", "depot", "display"];

const tasks: TaskRecord[] = Array.from({ length: COUNT }, (_, i) => ({
  id: `t-${i.toString(36).padStart(4, "0")}`,
  title: `${WORDS[i % 12]} the ${WORDS[Math.floor(i / 12) % 12]} of module ${i}`,
  body: `Notes for ${WORDS[(i * 7) % 12]} and ${WORDS[(i * 5) % 12]}.`,
  status: i % 5 ? "todo" : "completed",
  tags: [WORDS[i % 7]],
  projectCwd: i % 3 ? "/work/app" : undefined,
  createdAt: i,
  updatedAt: (i * 7919) % COUNT,
  focusDays: [],
  subtasks: [],
}));

function ours(): number {
  let found = 0;
  for (const q of KEYSTROKES) {
    found += rankTaskCandidates(tasks, q, "/work/app").length;
    found += filterTasks(tasks, { query: q }).length;
  }
  return found;
}

function best(run: () => void, rounds: number): number {
  run();
  let min = Infinity;
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    run();
    min = Math.min(min, performance.now() - start);
  }
  return min;
}

describe("task rankers", () => {
  const titles = tasks.map((t) => t.title).join("\n");
  const oursMs = best(ours, 10);
  let fzfMs = Infinity;
  for (let round = 0; round < 3; round++) {
    const start = performance.now();
    let ok = true;
    for (const q of KEYSTROKES) {
      const r = spawnSync("fzf", ["--filter", q], { input: titles, encoding: "utf8" });
      if (r.error || r.status !== 0 || !r.stdout.trim()) ok = false;
    }
    if (!ok) {
      fzfMs = NaN;
      break;
    }
    fzfMs = Math.min(fzfMs, performance.now() - start);
  }
  console.log(`task rankers (${COUNT} tasks, ${KEYSTROKES.length} keystrokes of "${WORD}": # picker ranking and Task Manager filter)`);
  console.log(`  Orvex rank and filter          ${oursMs.toFixed(2)} ms`);
  if (Number.isFinite(fzfMs)) {
    console.log(`  fzf --filter                   ${fzfMs.toFixed(2)} ms`);
    console.log(`  ratio                          ${(oursMs / fzfMs).toFixed(2)}x   (target <= 2x) ${oursMs <= 2 * fzfMs ? "OK" : "OVER"}`);
  } else console.log("  fzf --filter                   not available");

  bench("rank and filter per keystroke", () => {
    ours();
  });
});
