import { describe, expect, it, vi } from "vitest";
import { compareQuota, invokeWithTimeout, readLocalEvidence, readSessionIdentity, usageTableModel, type Measurement } from "./state";

const evidence = (over: Record<string, unknown> = {}) => ({
  provider: "claude",
  nativeId: "N1",
  accountId: "default",
  source: "local-native-transcript",
  observedAt: 5,
  fileBytes: 10,
  readBytes: 10,
  truncated: false,
  changedDuringRead: false,
  malformedLines: 0,
  partialLines: 0,
  limitations: ["oversizedLineSkipped", "unknownCode", 7],
  measurements: [{ identity: "claude-message:m1", scope: "message", model: "bad model", uncachedInput: 3, output: -1 }],
  ...over,
});

describe("local evidence", () => {
  it("checks the answer and keeps only known texts, the two fixed ones first", async () => {
    const got = await readLocalEvidence("claude", "N1", "default", async () => evidence());
    expect(got.source).toBe("Claude Code JSONL");
    expect(got.limitations).toEqual([
      "Historical file snapshot; no provider activity was requested.",
      "Only the bounded read region is covered. Other applications and compressed/database formats may be unavailable.",
      "Records larger than 128 KiB were skipped.",
    ]);
    expect(got.measurements[0]).toEqual({ identity: "claude-message:m1", scope: "message", uncachedInput: 3 });
  });

  it.each([
    ["1,001 measurements", evidence({ measurements: Array.from({ length: 1001 }, (_, i) => ({ identity: `m${i}`, scope: "message" })) }), "Local evidence identity or format did not match."],
    ["another native id", evidence({ nativeId: "N2" }), "Local evidence identity or format did not match."],
    ["a count past 2^53", evidence({ fileBytes: 9_007_199_254_740_992 }), "Local evidence metadata was incomplete."],
    ["an unknown scope", evidence({ measurements: [{ identity: "x", scope: "weekly" }] }), "Unsupported local usage record."],
  ])("%s is refused", async (_what, answer, text) => {
    await expect(readLocalEvidence("claude", "N1", "default", async () => answer)).rejects.toThrow(text);
  });

  it("bad ids are refused before any call", async () => {
    const call = vi.fn();
    await expect(readLocalEvidence("claude", "a/b", "default", call)).rejects.toThrow("Choose a valid native session and account.");
    expect(call).not.toHaveBeenCalled();
  });

  it("a Codex identity of an orvo chat is refused", async () => {
    const answer = { sessionId: "c1", provider: "codex", nativeId: "N", accountId: "default" };
    await expect(readSessionIdentity("c1", true, async () => answer)).rejects.toThrow("Orvo's private Codex store is not supported by this reader.");
    await expect(readSessionIdentity("c1", false, async () => answer)).resolves.toEqual({ provider: "codex", nativeId: "N", accountId: "default" });
  });

  it("times out after 15 s", async () => {
    vi.useFakeTimers();
    const pending = invokeWithTimeout("x", {}, () => new Promise(() => undefined));
    vi.advanceTimersByTime(15_000);
    await expect(pending).rejects.toThrow("Local metadata read timed out.");
    vi.useRealTimers();
  });
});

describe("usage table and quota", () => {
  it("a sum column with a missing field is unknown; 150 measurements show the last 100", () => {
    const ms: Measurement[] = Array.from({ length: 150 }, (_, i) => ({ identity: `m${i}`, scope: "message", output: 1, ...(i === 3 ? {} : { uncachedInput: 2 }) }));
    const model = usageTableModel(ms, true);
    expect(model.sums?.output).toBe(150);
    expect(model.sums?.uncachedInput).toBeNull();
    expect(model.rows).toHaveLength(100);
    expect(model.rows[0].identity).toBe("m50");
    expect(model.clipped).toBe(true);
  });

  it("reversed readings compare nothing; a changed reset is not comparable", () => {
    const a = { provider: "claude", accountId: "default", updatedAt: 1, windows: { session: { usedPercent: 10, windowMinutes: 300, resetsAt: "r1" } } };
    const b = { provider: "claude", accountId: "default", updatedAt: 2, windows: { session: { usedPercent: 25, windowMinutes: 300, resetsAt: "r1" } } };
    expect(compareQuota(b, a)).toEqual([]);
    expect(compareQuota(a, b)).toEqual([{ name: "session", before: 90, after: 75, change: 15 }]);
    const reset = { ...b, windows: { session: { usedPercent: 5, windowMinutes: 300, resetsAt: "r2" } } };
    expect(compareQuota(a, reset)[0].change).toBeNull();
  });
});
