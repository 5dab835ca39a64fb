// Usage-limit recovery against the real workspace store, the real driver
// (over the fake bridge, with a scripted agent) and a hand-driven clock.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver } from "./driver";
import { answerTurnChecks } from "./testing/checks";
import { resumeNow, watchResumeAtReset } from "./usageLimits";
import { handClock as clock } from "./testing/clock";

const limited = (resetsAt: number, resumeAtReset = true): Session => ({ ...newSession({ harness: "codex", cwd: "/p", id: "s1" }), usageLimit: { resetsAt, resumeAtReset } });

const bridge = useFakeBridge(resetHarnessClientForTests);
beforeEach(() => answerTurnChecks(bridge()));

describe("resume at reset", () => {
  it("resumes 30 s after a reset 10 minutes away, re-checking at most every 60 s, once", () => {
    const t = clock(1_000_000);
    const host = sessionHostOf(workspaceStoreWith([limited(1_000_000 + 600_000)]));
    const resumed: number[] = [];
    const stop = watchResumeAtReset(host, () => resumed.push(t.now()), t);
    t.advance(629_999);
    expect(resumed).toEqual([]);
    t.advance(1);
    expect(resumed).toEqual([1_000_000 + 630_000]);
    expect(Math.max(...t.delays)).toBe(60_000);
    // Later changes of the sessions do not resume it twice.
    host.updateSession("s1", (s) => ({ ...s, title: "x" }));
    t.advance(120_000);
    expect(resumed).toHaveLength(1);
    stop();
  });

  it("waits while the session is busy or the flag is off", () => {
    const t = clock(0);
    const host = sessionHostOf(workspaceStoreWith([{ ...limited(0), busy: true }]));
    const resumed: string[] = [];
    watchResumeAtReset(host, (id) => resumed.push(id), t);
    t.advance(120_000);
    expect(resumed).toEqual([]);
    host.updateSession("s1", (s) => ({ ...s, busy: false, usageLimit: { resetsAt: 0, resumeAtReset: false } }));
    t.advance(120_000);
    expect(resumed).toEqual([]);
    host.updateSession("s1", (s) => ({ ...s, usageLimit: { resetsAt: 0, resumeAtReset: true } }));
    t.advance(1);
    expect(resumed).toEqual(["s1"]);
  });

  it("a refused resume puts the limit back with the automatic resume off", async () => {
    const sent: string[] = [];
    registerHarnessAdapter({ id: "codex", live: true, sendTurn: async (turn) => void sent.push(String(turn.text)) });
    // A session whose worktree was removed takes no turn.
    const host = sessionHostOf(workspaceStoreWith([{ ...limited(5), worktreeRemoved: true }]));
    const driver = createTurnDriver(host);
    expect(resumeNow(host, driver, "s1")).toBe(false);
    expect(host.session("s1")!.usageLimit).toEqual({ resetsAt: 5, resumeAtReset: false });
    host.updateSession("s1", (s) => ({ ...s, worktreeRemoved: false }));
    expect(resumeNow(host, driver, "s1")).toBe(true);
    expect(host.session("s1")!.usageLimit).toBeUndefined();
    await until(() => sent.length === 1);
    expect(sent).toEqual(["Continue from where you left off."]);
    driver.dispose();
  });
});
