import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyGitChanged } from "../wrappers";
import { setGitInvoker } from "../../harness/gitContext";
import { readDiffStats, setDiffStatsFromIndex, watchDiffStats } from "./diffStats";

// A core stand-in at the bridge boundary: records each read and lets the test answer it.
function recordingCore() {
  const calls: { name: string; resolve(v: unknown): void }[] = [];
  setGitInvoker((name) => new Promise((resolve) => calls.push({ name, resolve })));
  return calls;
}
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

beforeEach(() => vi.useFakeTimers({ toFake: ["Date"] }));
afterEach(() => {
  vi.useRealTimers();
  notifyGitChanged();
});

describe("change totals", () => {
  it("are read again on focus after 30 s, not after 10 s", async () => {
    const calls = recordingCore();
    const stop = watchDiffStats("/stats-a", () => {});
    expect(calls.length).toBe(1);
    calls[0].resolve({ files: 1, additions: 2, deletions: 3 });
    await flush();
    expect(readDiffStats("/stats-a")).toEqual({ files: 1, additions: 2, deletions: 3 });
    vi.advanceTimersByTime(10_000);
    window.dispatchEvent(new Event("focus"));
    expect(calls.length).toBe(1);
    vi.advanceTimersByTime(21_000);
    window.dispatchEvent(new Event("focus"));
    expect(calls.length).toBe(2);
    stop();
  });

  it("set by a fresh index are not overwritten by a read that was still running", async () => {
    const calls = recordingCore();
    const heard: number[] = [];
    const stop = watchDiffStats("/stats-b", () => heard.push(readDiffStats("/stats-b")!.files));
    setDiffStatsFromIndex("/stats-b", { files: 7, additions: 1, deletions: 1 });
    calls[0].resolve({ files: 2, additions: 0, deletions: 0 });
    await flush();
    expect(readDiffStats("/stats-b")?.files).toBe(7);
    // An equal setting tells nobody.
    setDiffStatsFromIndex("/stats-b", { files: 7, additions: 1, deletions: 1 });
    expect(heard).toEqual([7]);
    stop();
  });
});
