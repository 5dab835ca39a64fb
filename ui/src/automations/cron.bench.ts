// cron_next: nextCronRunAt over 500 random valid cron texts plus "0 9 29 2 *",
// five next runs of each, beside python3-croniter's get_next on the same texts
// and starts, in the same run (croniter's time counted inside its own process,
// without the interpreter's start). Target: at most 1x croniter's time. Run
// with `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { bench, describe } from "vitest";
import { cronScheduleError, nextCronRunAt } from "./cron";

// Days of month stop at 28: croniter 1.3 gives up on some valid texts with
// the 29th to 31st and a weekday list ("0 0 31 2 1").
// A small deterministic generator, so every run times the same texts.
function generator(seed: number) {
  let state = seed;
  return (n: number) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
}

function field(pick: (n: number) => number, min: number, max: number): string {
  switch (pick(5)) {
    case 0:
      return "*";
    case 1:
      return `*/${1 + pick(Math.max(1, Math.floor((max - min) / 2)))}`;
    case 2: {
      const from = min + pick(max - min + 1);
      return `${from}-${from + pick(max - from + 1)}`;
    }
    case 3:
      return [min + pick(max - min + 1), min + pick(max - min + 1)].sort((a, b) => a - b).join(",");
    default:
      return String(min + pick(max - min + 1));
  }
}

function texts(): string[] {
  const pick = generator(71);
  const out: string[] = [];
  while (out.length < 500) {
    const text = [field(pick, 0, 59), field(pick, 0, 23), field(pick, 1, 28), field(pick, 1, 12), field(pick, 0, 6)].join(
      " ",
    );
    if (cronScheduleError(text) === null) out.push(text);
  }
  out.push("0 9 29 2 *");
  return out;
}

const START = Date.UTC(2025, 4, 6, 13, 37, 12);

function croniterSeconds(list: string[]): number | undefined {
  const script = `
import croniter, datetime, json, sys, time
texts = json.loads(sys.stdin.read())
start = datetime.datetime.fromtimestamp(${START / 1000}, datetime.timezone.utc)
begin = time.perf_counter()
for text in texts:
    it = croniter.croniter(text, start)
    for _ in range(5):
        it.get_next(float)
print(time.perf_counter() - begin)`;
  const run = spawnSync("/usr/bin/python3", ["-c", script], { input: JSON.stringify(list), encoding: "utf8" });
  return run.status === 0 ? Number(run.stdout.trim()) : undefined;
}

describe("cron_next", () => {
  process.env.TZ = "UTC";
  const list = texts();
  const runAll = () => {
    let last = 0;
    for (const text of list) {
      let at = START;
      for (let i = 0; i < 5; i++) at = nextCronRunAt(text, at);
      last = at;
    }
    return last;
  };
  runAll();
  const runs: number[] = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    runAll();
    runs.push((performance.now() - start) / 1000);
  }
  const ours = Math.min(...runs);
  const peer = croniterSeconds(list);
  console.log(
    `cron_next: ${list.length} texts x 5 next runs: ${(ours * 1000).toFixed(1)} ms` +
      (peer
        ? `; croniter get_next ${(peer * 1000).toFixed(1)} ms, ratio ${(ours / peer).toFixed(2)}x (target <= 1x)`
        : "; python3-croniter not found"),
  );
  bench("nextCronRunAt, five runs of each text", () => void runAll(), { iterations: 1, time: 0 });
});
