import { describe, expect, it, vi } from "vitest";
import { createMonitor, formatMemory, KEPT_RUNNING, mergeOwned, monitorTotals, startPressureWatcher, stoppableIdle, type MonitorStats, type OwnedTree } from "./state";
import { settleIdleMinutes } from "./views/ExperimentationPage";

const base = { park: async () => false, closeBrowserPages: () => undefined };

const tree = (id: string, over: Partial<OwnedTree> = {}, kind: OwnedTree["root"]["kind"] = "structured"): OwnedTree => ({
  root: { id, pid: 10, identity: "10:1", cwd: "/w", kind, idleMs: 5000 },
  cpu: 1,
  memory: 100,
  gpu: null,
  processes: 1,
  status: "live",
  children: [{ pid: 10, identity: "10:1", parent: 1, name: "claude", depth: 0, cpu: 1, memory: 100, gpu: null }],
  ...over,
});
const stats = (owned: OwnedTree[]): MonitorStats => ({
  app: { pid: 1, cpu: 2, memory: 1000, gpu: null, processes: 3, unreadable: 0, children: [] },
  owned,
  browser: null,
  activity: { phase: "idle", enabled: true, today: { calls: 0, notes: 0, failures: 0 }, process: null },
});

describe("formats and totals", () => {
  it.each([
    [1_610_612_736, "1.5 GiB"],
    [524_288_000, "500 MiB"],
    [null, "unavailable"],
  ])("%s bytes read %s", (bytes, text) => expect(formatMemory(bytes)).toBe(text));

  it("a vanished tree shows Exited for one poll only", () => {
    const first = mergeOwned(null, [tree("a"), tree("b")]);
    const second = mergeOwned(first, [tree("a")]);
    expect(second.map((t) => [t.root.id, t.status, t.children.length, t.cpu])).toEqual([["a", "live", 1, 1], ["b", "exited", 0, null]]);
    expect(mergeOwned(second, [tree("a")]).map((t) => t.root.id)).toEqual(["a"]);
  });

  it("totals skip exited trees and mark unavailable ones partial", () => {
    const t = monitorTotals(stats([]), [tree("a", { gpu: 70 }), tree("b", { status: "exited", cpu: 50 }), tree("c", { status: "unavailable", gpu: 45 })]);
    expect(t).toEqual({ cpu: 4, memory: 1200, gpu: 100, partial: true });
  });

  it.each([["", 15], ["70", 60], ["4", 5], ["12.6", 13], ["x", 15]])("idle minutes %j settle at %d", (text, n) => expect(settleIdleMinutes(text)).toBe(n));
});

describe("the monitor", () => {
  const timers = () => {
    const scheduled: Array<{ fn: () => void; ms: number }> = [];
    return { scheduled, setTimer: (fn: () => void, ms: number) => scheduled.push({ fn, ms }), clearTimer: () => undefined };
  };

  it("polls every 10 s closed and 3 s open, one request at a time", async () => {
    let resolve!: (v: unknown) => void;
    const call = vi.fn(() => new Promise((r) => (resolve = r)));
    const t = timers();
    const m = createMonitor({ host: { ...base, sessions: () => [], stopSession: async () => undefined }, call, ...t });
    m.start();
    void m.poll();
    expect(call).toHaveBeenCalledTimes(1);
    expect(t.scheduled.at(-1)?.ms).toBe(100);
    resolve(stats([]));
    await vi.waitFor(() => expect(t.scheduled.at(-1)?.ms).toBe(10_000));
    m.setOpen(true);
    resolve(stats([]));
    await vi.waitFor(() => expect(t.scheduled.at(-1)?.ms).toBe(3000));
    m.stop();
  });

  it("a failed poll keeps the last data", async () => {
    const answers: Array<() => Promise<unknown>> = [async () => stats([tree("a")]), async () => Promise.reject(new Error("boom"))];
    const m = createMonitor({ host: { ...base, sessions: () => [], stopSession: async () => undefined }, call: () => answers.shift()!(), ...timers() });
    m.start();
    await vi.waitFor(() => expect(m.get().owned?.length).toBe(1));
    await m.poll();
    expect(m.get().error).toBe("boom");
    expect(m.get().owned?.length).toBe(1);
  });

  it("Stop all idle skips a chat that turned busy and reports a park that answers false", async () => {
    const sessions = [{ id: "a", title: "A", cwd: "/w", harness: "claude", busy: false }, { id: "i", title: "I", cwd: "/w", harness: "claude" }];
    const stopSession = vi.fn(async () => undefined);
    const calls: string[] = [];
    const call = vi.fn(async (name: string) => {
      calls.push(name);
      if (name === "process_monitor_stats" && calls.filter((c) => c === name).length > 1) sessions[0].busy = true; // turned busy meanwhile
      return stats([tree("a"), tree("claude-interactive:i", {}, "interactive")]);
    });
    const m = createMonitor({ host: { ...base, sessions: () => sessions, stopSession, interactiveIdle: () => true }, call, ...timers() });
    m.start();
    await vi.waitFor(() => expect(m.get().owned?.length).toBe(2));
    expect(stoppableIdle(m.get().owned![0], sessions)).toBe(true);
    await m.stopAllIdle();
    expect(stopSession).not.toHaveBeenCalled();
    expect(m.get().notice).toBe(KEPT_RUNNING);
  });

  it("a tool stop calls process_stop_tool with both identities; depth 0 is refused", async () => {
    const call = vi.fn(async () => stats([]));
    const m = createMonitor({ host: { ...base, sessions: () => [], stopSession: async () => undefined }, call, ...timers() });
    const t = tree("a");
    await m.stopTool(t, t.children[0]);
    expect(call).not.toHaveBeenCalledWith("process_stop_tool", expect.anything());
    await m.stopTool(t, { ...t.children[0], pid: 11, identity: "11:2", depth: 1 });
    expect(call).toHaveBeenCalledWith("process_stop_tool", { rootId: "a", rootPid: 10, rootIdentity: "10:1", pid: 11, identity: "11:2" });
  });

  it("pressure comes after three strained samples, goes after six calm ones and not again within 60 s", () => {
    const onPressure = vi.fn();
    const m = createMonitor({ host: { ...base, sessions: () => [], stopSession: async () => undefined, onPressure }, call: async () => null, ...timers() });
    const hot = { cpuPercent: 90, stallShare: 0 };
    const calm = { cpuPercent: 10, stallShare: 0 };
    m.evaluatePressure(hot, 0);
    m.evaluatePressure(hot, 3000);
    expect(m.get().pressure.active).toBe(false);
    m.evaluatePressure(hot, 6000);
    expect(m.get().pressure.active).toBe(true);
    expect(m.get().pressure.reasons).toEqual(["CPU saturation"]);
    for (let i = 0; i < 5; i++) m.evaluatePressure(calm, 9000 + i * 3000);
    expect(m.get().pressure.active).toBe(true);
    m.evaluatePressure(calm, 24_000);
    expect(m.get().pressure.active).toBe(false);
    for (let i = 0; i < 3; i++) m.evaluatePressure(hot, 27_000 + i * 3000);
    expect(m.get().pressure.active).toBe(false);
    m.evaluatePressure(hot, 66_000);
    expect(m.get().pressure.active).toBe(true);
    expect(onPressure.mock.calls).toEqual([[true], [false], [true]]);
  });

  it("a hidden document starts the strained and calm counts again", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "performance", "Date"] });
    let hidden = false;
    const visibility = vi.spyOn(document, "visibilityState", "get").mockImplementation(() => (hidden ? "hidden" : "visible"));
    const onPressure = vi.fn();
    const m = createMonitor({ host: { ...base, sessions: () => [], stopSession: async () => undefined, onPressure }, call: async () => null, ...timers() });
    const asked: string[] = [];
    const stop = startPressureWatcher(m, async (name) => {
      asked.push(name);
      return { cpuPercent: 95, memoryPressure: 0 };
    });
    const samples = async (n: number) => {
      const before = asked.length;
      while (asked.length < before + n) await vi.advanceTimersByTimeAsync(500);
    };
    try {
      await samples(2);
      expect([m.get().pressure.high, m.get().pressure.active]).toEqual([2, false]);
      hidden = true;
      await vi.advanceTimersByTimeAsync(500);
      expect([m.get().pressure.high, m.get().pressure.low]).toEqual([0, 0]);
      hidden = false;
      await samples(2);
      expect([m.get().pressure.high, m.get().pressure.active]).toEqual([2, false]);
      await samples(1);
      expect(m.get().pressure.active).toBe(true);
      expect(onPressure.mock.calls).toEqual([[true]]);
    } finally {
      stop();
      visibility.mockRestore();
      vi.useRealTimers();
    }
  });
});
