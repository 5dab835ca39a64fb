// The automation loop on a hand-driven clock: one recovery, a claim at start,
// every 30 s and when the window is shown, never two at once.
import { watchAutomationRuns, type AutomationRuns } from "./automationRuns";
import { handClock } from "./testing/clock";

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("automation runs", () => {
  it("recovers once, then claims at start, every 30 s and when shown, one check at a time", async () => {
    const t = handClock(1000);
    const log: string[] = [];
    let release: (() => void) | null = null;
    let fail = false;
    const runs: AutomationRuns = {
      recover: async (before) => void log.push(`recover<${before}`),
      claimDue: (now) => {
        log.push(`claim@${now}`);
        if (fail) return Promise.reject(new Error("busy store"));
        if (now === 61000) return new Promise((r) => (release = () => r(["slow"])));
        return Promise.resolve(now === 1000 ? ["a", "b"] : []);
      },
      launch: (run) => void log.push(`launch ${run}`),
    };
    let shown: () => void = () => undefined;
    const stop = watchAutomationRuns(runs, t, { onShown: (l) => ((shown = l), () => undefined) });
    await settle();
    expect(log).toEqual(["recover<1000", "claim@1000", "launch a", "launch b"]);
    t.advance(30_000);
    await settle();
    expect(log.at(-1)).toBe("claim@31000");
    t.advance(30_000);
    await settle();
    // A check that is still running is not started again, by the clock or by the window.
    shown();
    t.advance(30_000);
    await settle();
    expect(log.filter((l) => l.startsWith("claim")).at(-1)).toBe("claim@61000");
    release!();
    await settle();
    expect(log.at(-1)).toBe("launch slow");
    // A claim that fails waits for the next check.
    fail = true;
    shown();
    await settle();
    fail = false;
    t.advance(30_000);
    await settle();
    expect(log.slice(-2)).toEqual(["claim@91000", "claim@121000"]);
    expect(log.filter((l) => l.startsWith("recover"))).toHaveLength(1);
    stop();
  });

  it("tries a failed recovery again at the next check, and still claims in the failed one", async () => {
    const t = handClock(1000);
    const log: string[] = [];
    let recoveries = 0;
    const runs: AutomationRuns = {
      recover: async () => {
        log.push("recover");
        if (++recoveries === 1) throw new Error("database is locked");
      },
      claimDue: async (now) => (log.push(`claim@${now}`), []),
      launch: () => undefined,
    };
    const stop = watchAutomationRuns(runs, t, { onShown: () => () => undefined });
    await settle();
    for (let i = 0; i < 2; i++) {
      t.advance(30_000);
      await settle();
    }
    expect(log).toEqual(["recover", "claim@1000", "recover", "claim@31000", "claim@61000"]);
    stop();
  });
});
