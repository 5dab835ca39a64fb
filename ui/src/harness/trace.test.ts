import { clearTrace, exportTrace, recordHarnessEvent, recordTrace, sessionTraceContext, setSessionTraceContext, setTraceEnabled, traceState } from "./trace";

beforeEach(() => {
  setTraceEnabled(true);
  clearTrace();
});

describe("harness trace", () => {
  it("drops the oldest past 2000 events and counts it", () => {
    for (let i = 0; i <= 2000; i++) recordTrace({ provider: "codex", sessionId: "s" }, "tool", { identity: `call-${i}`, state: "running" });
    expect(traceState().events).toHaveLength(2000);
    expect(traceState().dropped).toBe(1);
    expect(traceState().events[0].identity).toBe("call-1");
  });

  it("records nothing while disabled and forgets the session contexts", () => {
    setSessionTraceContext("s", { provider: "pi" });
    setTraceEnabled(false);
    recordTrace({ provider: "pi" }, "tool", { identity: "x" });
    expect(traceState().events).toHaveLength(0);
    expect(sessionTraceContext("s")).toBeUndefined();
  });

  it("exports the same anonymised ids twice and never the raw ones", () => {
    recordTrace({ provider: "claude", sessionId: "secret-session", model: "claude-opus" }, "tool", { identity: "toolu_1", source: "odd source" });
    const strip = (t: string) => ({ ...JSON.parse(t), generatedAt: 0 });
    const a = exportTrace();
    expect(strip(a)).toEqual(strip(exportTrace()));
    expect(a).not.toContain("secret-session");
    const ev = JSON.parse(a).events[0];
    expect(ev.sessionId).toMatch(/^id-\d+$/);
    expect(ev.source).toBe("diagnostic observation");
    expect(JSON.parse(a).format).toBe("orvex-debug-inspector-v1");
  });

  it("carries local transcript measurements with ISO times, checked counts and names, and aliased identities", () => {
    recordTrace({ provider: "claude", sessionId: "s", model: "claude-opus" }, "tool", { identity: "msg_1" });
    const local = {
      observedAt: Date.UTC(2026, 11, 30, 12, 0, 0),
      measurements: [
        { identity: "msg_1", scope: "message", model: "claude-opus", timestamp: "2026-12-30T11:59:00.000+01:00", input: 10, output: 2, cacheRead: -1, costUsd: Number.POSITIVE_INFINITY },
        { identity: "msg_2", scope: "message", model: "bad model name", timestamp: "not a date", reasoning: 9_007_199_254_740_992 },
      ],
    };
    const report = JSON.parse(exportTrace(local));
    expect(report.local).toEqual({
      source: "native transcript metadata",
      observedAt: "2026-12-30T12:00:00.000Z",
      measurements: [
        { identity: report.events[0].identity, scope: "message", model: report.events[0].model, timestamp: "2026-12-30T10:59:00.000Z", input: 10, output: 2 },
        { identity: expect.stringMatching(/^id-\d+$/), scope: "message" },
      ],
    });
    expect(JSON.stringify(report)).not.toContain("msg_");
    expect(JSON.parse(exportTrace()).local).toBeUndefined();
  });

  const claudeUsage = { input_tokens: 3, output_tokens: 7, cache_read_input_tokens: 100, cache_creation_input_tokens: 20, cache_creation: { ephemeral_5m_input_tokens: 20, ephemeral_1h_input_tokens: 0 } };
  it.each([
    ["a Claude message", "claude", { type: "diagnostic.measurement", scope: "message", identity: "msg_1", usage: claudeUsage }, "response",
      { identity: "msg_1", scope: "message", uncachedInput: 3, output: 7, cacheRead: 100, cacheWrite: 20, cacheWrite5m: 20, cacheWrite1h: 0 }],
    ["a Claude result with its cost", "claude", { type: "diagnostic.measurement", scope: "sdk-result", identity: "claude-sdk-result:r1", usage: claudeUsage, costUsd: 0.25 }, "usage",
      { identity: "claude-sdk-result:r1", scope: "sdk-result", uncachedInput: 3, output: 7, cacheRead: 100, cacheWrite: 20, cacheWrite5m: 20, cacheWrite1h: 0, costUsd: 0.25 }],
    ["a Codex turn, its uncached input derived", "codex", { type: "usage", turn: { total: 130, input: 120, output: 10, cachedInput: 100, reasoning: 4 } }, "usage",
      { identity: "turn", scope: "turn", input: 120, output: 10, cacheRead: 100, reasoning: 4, uncachedInput: 20 }],
    ["another tool's turn, no uncached input", "pi", { type: "usage", turn: { total: 15, input: 10, output: 5 } }, "usage",
      { identity: "turn", scope: "turn", input: 10, output: 5 }],
  ])("records %s as a measurement", (_name, provider, event, kind, usage) => {
    recordHarnessEvent({ provider, sessionId: "s", attemptId: "attempt-1" }, event as { type: string });
    const ev = traceState().events.find((e) => e.kind === kind);
    expect(ev?.usage).toEqual(usage);
  });

  it("keeps a Claude message's usage once however often the message repeats, and drops usage without counts", () => {
    for (let i = 0; i < 3; i++) recordHarnessEvent({ provider: "claude", sessionId: "s" }, { type: "diagnostic.measurement", scope: "message", identity: "msg_1", usage: { output_tokens: i } });
    recordHarnessEvent({ provider: "claude", sessionId: "s" }, { type: "diagnostic.measurement", scope: "message", identity: "msg_2", usage: { input_tokens: -1 } });
    const responses = traceState().events.filter((e) => e.kind === "response");
    expect(responses.map((e) => [e.identity, e.usage])).toEqual([["msg_1", { identity: "msg_1", scope: "message", output: 2 }], ["msg_2", undefined]]);
  });
});
