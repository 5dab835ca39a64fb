// automation_schedules: dueOccurrences and nextTriggersRunAt over the triggers
// of 500 automations (a third custom cron texts, the rest simple schedules,
// each with one due occurrence), beside python3-croniter computing the same
// next runs from the cron form of every schedule in the same run (its time
// counted inside its own process). Target: at most 2x croniter's time. Run
// with `npx vitest bench --run`.
import { spawnSync } from "node:child_process";
import { bench, describe } from "vitest";
import { dueOccurrences, makeAutomationTrigger, nextTriggersRunAt, simpleScheduleToCron } from "./schedules";
import type { AutomationTrigger } from "./types";

const START = Date.UTC(2025, 4, 6, 13, 37, 12);
const CRONS = ["*/15 * * * *", "0 21 * * 1-5", "30 8 1,15 * *", "0 */2 * * *", "5 9 * * 1"];
const SIMPLE = ["hourly", "daily", "weekdays", "weekly"];

function automations(): AutomationTrigger[][] {
  return Array.from({ length: 500 }, (_, i) =>
    i % 3 === 0
      ? [makeAutomationTrigger("time", "custom", { cron: CRONS[i % CRONS.length] })]
      : [makeAutomationTrigger("time", SIMPLE[i % 4], { minute: i % 60, time: `${String(i % 24).padStart(2, "0")}:${i % 2 ? "30" : "00"}`, dayOfWeek: i % 7 })],
  );
}

function croniterSeconds(texts: string[], starts: number[]): number | undefined {
  const script = `
import croniter, datetime, json, sys, time
data = json.loads(sys.stdin.read())
begin = time.perf_counter()
for text, start in zip(data["texts"], data["starts"]):
    it = croniter.croniter(text, datetime.datetime.fromtimestamp(start / 1000, datetime.timezone.utc))
    it.get_next(float)
    it.get_next(float)
print(time.perf_counter() - begin)`;
  const run = spawnSync("/usr/bin/python3", ["-c", script], { input: JSON.stringify({ texts, starts }), encoding: "utf8" });
  return run.status === 0 ? Number(run.stdout.trim()) : undefined;
}

describe("automation_schedules", () => {
  process.env.TZ = "UTC";
  const list = automations();
  // Each automation's stored next run is its first run after START, so the walk up to it finds one due occurrence.
  const due = list.map((t) => nextTriggersRunAt(t, START));
  const runAll = () => {
    let n = 0;
    list.forEach((t, i) => {
      n += dueOccurrences(t, due[i], due[i]).length;
      n += nextTriggersRunAt(t, due[i]);
    });
    return n;
  };
  runAll();
  const runs: number[] = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    runAll();
    runs.push((performance.now() - start) / 1000);
  }
  const ours = Math.min(...runs);
  const peer = croniterSeconds(
    list.map((t) => (t[0].scheduleKind === "custom" ? t[0].cron : simpleScheduleToCron(t[0]))),
    due,
  );
  console.log(
    `automation_schedules: 500 automations, one due occurrence each: ${(ours * 1000).toFixed(1)} ms` +
      (peer ? `; croniter ${(peer * 1000).toFixed(1)} ms, ratio ${(ours / peer).toFixed(2)}x (target <= 2x)` : "; python3-croniter not found"),
  );
  bench("dueOccurrences and nextTriggersRunAt over 500 automations", () => void runAll(), { iterations: 1, time: 0 });
});
