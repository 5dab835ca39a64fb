import { clearTrace, exportTrace, recordTrace, sessionTraceContext, setSessionTraceContext, setTraceEnabled, traceState } from "./trace";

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
});
