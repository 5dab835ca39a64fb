import { describe, expect, it, vi } from "vitest";
import { clearTrace, recordHarnessEvent, traceState, type TraceEvent } from "../harness/trace";
import { compareQuota, eventDetails, latestTurnUsage, quotaAccounts, quotaInterval, invokeWithTimeout, liveUsage, readLocalEvidence, readSessionIdentity, timelineModel, usageTableModel, type Measurement } from "./state";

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

describe("timeline", () => {
  const event = (id: string, over: Partial<TraceEvent> = {}): TraceEvent => ({ id, kind: "turn", at: Number(id), updatedAt: Number(id), ...over });

  it("offers the providers seen and the kinds sorted, filters by both and shows the last 200 newest first", () => {
    const events = [
      ...Array.from({ length: 250 }, (_, i) => event(String(i + 1), { provider: i % 2 ? "codex" : "claude", kind: i % 3 ? "tool" : "dispatch" })),
      event("999", { kind: "submission" }),
    ];
    const all = timelineModel(events, "", "");
    expect(all.providers).toEqual(["claude", "codex"]);
    expect(all.kinds).toEqual(["dispatch", "submission", "tool"]);
    expect(all.shown).toHaveLength(200);
    expect(all.shown[0]!.id).toBe("999");
    expect(all.matching).toHaveLength(251);
    const narrowed = timelineModel(events, "codex", "dispatch");
    expect(narrowed.matching.every((e) => e.provider === "codex" && e.kind === "dispatch")).toBe(true);
    expect(narrowed.shown.map((e) => e.id)).toEqual(narrowed.matching.map((e) => e.id).reverse());
    expect(timelineModel(events, "gemini", "").shown).toEqual([]);
  });

  it("lists the live usages of one scope only", () => {
    const events = [
      event("1", { usage: { identity: "a", scope: "turn", output: 1 } }),
      event("2", { usage: { identity: "b", scope: "message", output: 2 } }),
      event("3"),
      event("4", { usage: { identity: "c", scope: "turn", output: 3 } }),
    ];
    expect(liveUsage(events, "turn").map((u) => u.identity)).toEqual(["a", "c"]);
    expect(liveUsage(events, "last-response")).toEqual([]);
  });

  it("fills the event card, Unknown where a value is missing", () => {
    const full = Object.fromEntries(
      eventDetails(
        event("5", {
          source: "claude-stream",
          sessionId: "s1",
          attemptId: "a1",
          identity: "claude-message:m1",
          settings: { fast: "on" },
          contextUsed: 12345,
          durationMs: 250,
          toolName: "",
        }),
      ),
    );
    expect(full["Source"]).toBe("claude-stream");
    expect(full["Dispatch"]).toBe("a1");
    expect(full["Deduplication identity"]).toBe("claude-message:m1");
    expect(full["Known settings"]).toBe('{"fast":"on"}');
    expect(full["Context used"]).toBe((12345).toLocaleString());
    expect(full["Context window"]).toBe("Unknown");
    expect(full["Duration"]).toBe("250 ms");
    expect(full["Tool category"]).toBe("Unknown");
    expect(full["Native session"]).toBe("Unknown");
    expect(eventDetails(event("6")).map(([label]) => label)).toEqual([
      "Source", "Session", "Native session", "Account", "Submission", "Dispatch", "Turn", "Process", "Deduplication identity",
      "Observed response / item ID", "Provider turn ID", "Observed request ID", "Authorship", "Model", "Effort", "Known settings",
      "Context used", "Context window", "Runtime mode", "Tool category", "Duration", "Last observed",
    ]);
  });
});

describe("quota interval", () => {
  const reading = (updatedAt: number, accountId = "acc") => ({ provider: "codex", accountId, updatedAt, windows: {} });
  const event = (id: string, over: Partial<TraceEvent>): TraceEvent => ({ id, kind: "dispatch", at: 150, updatedAt: 150, provider: "codex", accountId: "acc", ...over });

  it("lists the accounts in first-seen order", () => {
    expect(quotaAccounts([reading(1), reading(2, "b"), { ...reading(3), provider: "claude" }, reading(4)])).toEqual(["codex:acc", "codex:b", "claude:acc"]);
  });

  it("counts the interval's events and sums only operations that settled inside it", () => {
    const usage = (identity: string, output: number) => ({ identity, scope: "turn", output });
    const events = [
      event("s", { kind: "submission" }),
      event("r", { kind: "response" }),
      event("d1", { attemptId: "a1", state: "completed", durationMs: 40, updatedAt: 180 }),
      event("u1", { kind: "usage", attemptId: "a1", usage: usage("turn:a1", 5), sessionId: "x" }),
      // Started before the first reading: crosses the boundary.
      event("d2", { attemptId: "a2", state: "completed", durationMs: 100, updatedAt: 160 }),
      event("u2", { kind: "usage", attemptId: "a2", usage: usage("turn:a2", 7) }),
      // Still running, another account, and after the second reading.
      event("d3", { attemptId: "a3", state: "running", durationMs: 5 }),
      event("d4", { attemptId: "a4", state: "completed", durationMs: 5, accountId: "other" }),
      event("d5", { attemptId: "a5", state: "completed", durationMs: 5, at: 150, updatedAt: 250 }),
    ];
    const got = quotaInterval(events, reading(100), reading(200), null);
    expect([got.submissions, got.dispatches, got.responses]).toEqual([1, 3, 1]);
    expect(got.settled.map((m) => m.identity)).toEqual(["turn:a1"]);
    expect(got.local).toBeNull();
  });

  it("places local evidence of the same account by its timestamps, ends included", () => {
    const at = (ms: number) => new Date(ms).toISOString();
    const evidence = {
      provider: "codex" as const, nativeId: "n", accountId: "acc", source: "Codex rollout JSONL", observedAt: 0, fileBytes: 1, readBytes: 1,
      truncated: false, changedDuringRead: false, malformedLines: 0, partialLines: 0, limitations: [],
      measurements: [
        { identity: "a", scope: "session-cumulative", timestamp: at(100) },
        { identity: "b", scope: "session-cumulative", timestamp: at(200) },
        { identity: "c", scope: "session-cumulative", timestamp: at(201) },
        { identity: "d", scope: "last-response", timestamp: at(150) },
        { identity: "e", scope: "session-cumulative" },
      ],
    };
    expect(quotaInterval([], reading(100), reading(200), evidence).local?.map((m) => m.identity)).toEqual(["a", "b"]);
    expect(quotaInterval([], reading(100, "b"), reading(200, "b"), evidence).local).toBeNull();
  });
});

describe("latest turn usage from the harness trace", () => {
  it("takes a Claude chat's last result of each dispatch and a Codex turn, not subagent results or messages", () => {
    clearTrace();
    const usage = (n: number) => ({ input_tokens: n, output_tokens: 1 });
    const claude = { provider: "claude", sessionId: "c", accountId: "default", attemptId: "attempt-1" };
    recordHarnessEvent(claude, { type: "diagnostic.measurement", scope: "message", identity: "msg_1", usage: usage(1) });
    recordHarnessEvent(claude, { type: "diagnostic.measurement", scope: "sdk-result", identity: "claude-sdk-result:a", usage: usage(2), costUsd: 0.5 });
    recordHarnessEvent({ ...claude, purpose: "subagent" }, { type: "diagnostic.measurement", scope: "sdk-result", identity: "claude-sdk-result:sub", usage: usage(9) });
    recordHarnessEvent(claude, { type: "diagnostic.measurement", scope: "sdk-result", identity: "claude-sdk-result:b", usage: usage(3) });
    recordHarnessEvent({ provider: "codex", sessionId: "x", accountId: "default", attemptId: "attempt-2" }, { type: "usage", turn: { total: 12, input: 10, output: 2, cachedInput: 4 } });
    expect(latestTurnUsage(traceState().events)).toEqual([
      { identity: "claude-sdk-result:b", scope: "sdk-result", uncachedInput: 3, output: 1 },
      { identity: "turn", scope: "turn", input: 10, output: 2, cacheRead: 4, uncachedInput: 6 },
    ]);
  });
});
