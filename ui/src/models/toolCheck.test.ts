import { beforeEach, describe, expect, it } from "vitest";
import { HARNESS_ORDER } from "../harness/modelRegistry";
import { createAgentToolCheck, toolCheckCandidates, type ToolCheckWork } from "./toolCheck";

function deferred() {
  let resolve!: () => void;
  let reject!: (e: Error) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Work whose detections finish when the test says so.
function work() {
  const runs: { force: boolean; done: ReturnType<typeof deferred> }[] = [];
  const refreshed: string[][] = [];
  const w: ToolCheckWork = {
    detect(options) {
      const done = deferred();
      runs.push({ force: options.force, done });
      return done.promise;
    },
    async refresh(ids) {
      refreshed.push(ids);
    },
    now: () => 1234,
  };
  return { w, runs, refreshed };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => localStorage.clear());

describe("agent tool check", () => {
  it("unforced calls share a run; a forced one starts another after it", async () => {
    const { w, runs } = work();
    const check = createAgentToolCheck(w);
    const a = check.run();
    const b = check.run();
    expect(a).toBe(b);
    const forced = check.run({ force: true });
    await settle();
    expect(runs).toHaveLength(1);
    expect(check.read().phase).toBe("checking");
    runs[0].done.resolve();
    await a;
    await settle();
    expect(runs.map((r) => r.force)).toEqual([false, true]);
    runs[1].done.resolve();
    await forced;
    expect(check.read()).toEqual({ phase: "ready", completedAt: 1234, failed: [] });
  });

  it("a failed detection marks every candidate failed; all tools hidden still ends ready", async () => {
    const { w, runs, refreshed } = work();
    const check = createAgentToolCheck(w);
    const seen: string[] = [];
    check.subscribe((s) => seen.push(s.phase));
    const run = check.run({ force: true });
    runs[0].done.reject(new Error("probe failed"));
    await run;
    expect(check.read().phase).toBe("error");
    expect(check.read().failed).toEqual(refreshed[0]);
    localStorage.setItem("orvex.hiddenPickerProviders", JSON.stringify(HARNESS_ORDER));
    expect(toolCheckCandidates(true)).toEqual([]);
    const again = check.run();
    runs[1].done.resolve();
    await again;
    expect(check.read()).toEqual({ phase: "ready", completedAt: 1234, failed: [] });
    expect(seen).toEqual(["checking", "error", "checking", "ready"]);
  });
});
