import { resetHarnessClientForTests } from "../harness/client";
import { FakeBridge, flush, useFakeBridge } from "../harness/testing/fakeBridge";
import { CODEX_USAGE_SESSION } from "./fetchers";
import { phoneAccountsUsage, phoneUsageAll } from "./phone";
import { idleUsage, type UsageSnapshot } from "./snapshot";
import {
  bestAlternativeAccount,
  cachedUsage,
  fetchUsage,
  refreshStaleUsage,
  resetUsageStoreForTests,
  storeUsage,
  subscribeUsage,
  usageHeadroom,
  usageStatus,
} from "./store";

const fake = useFakeBridge(() => {
  resetHarnessClientForTests();
  resetUsageStoreForTests();
});
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

// Answers of the core's meter commands, as the loopback meter tests record them.
const claudeOk = (used: number) => ({ status: "ok", httpStatus: 200, body: JSON.stringify({ five_hour: { utilization: used }, seven_day: { utilization: 1 } }), error: null });
const claudeFailed = { status: "error", httpStatus: 500, body: null, error: "Claude usage request failed (500)" };

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("usage store", () => {
  it("makes one call for two views asking at once, and one more for forced refreshes during it", async () => {
    const answers = [deferred<unknown>(), deferred<unknown>()];
    let n = 0;
    bridge.handle("fetch_claude_usage", () => answers[n++].promise);
    const changes: UsageSnapshot[] = [];
    subscribeUsage(() => changes.push(cachedUsage("claude", "w1")));

    const a = fetchUsage("claude", "w1");
    const b = fetchUsage("claude", "w1");
    expect(a).toBe(b);
    const forced1 = fetchUsage("claude", "w1", true);
    const forced2 = fetchUsage("claude", "w1", true);
    expect(forced1).toBe(forced2);
    expect(cachedUsage("claude", "w1").status).toBe("fetching");
    answers[0].resolve(claudeOk(10));
    expect((await a).session?.usedPercent).toBe(10);
    await flush();
    answers[1].resolve(claudeOk(20));
    expect((await forced1).session?.usedPercent).toBe(20);
    expect(bridge.commands("fetch_claude_usage").map((c) => c.args)).toEqual([{ accountId: "w1" }, { accountId: "w1" }]);
    // A cached reading is answered without a call.
    await fetchUsage("claude", "w1");
    expect(bridge.commands("fetch_claude_usage")).toHaveLength(2);
    expect(changes.map((c) => c.status)).toEqual(["fetching", "ok", "fetching", "ok"]);
  });

  it("keeps the last windows when a refresh fails", async () => {
    let answer: unknown = claudeOk(40);
    bridge.handle("fetch_claude_usage", () => answer);
    await fetchUsage("claude");
    answer = claudeFailed;
    const failed = await fetchUsage("claude", "default", true);
    expect(failed).toMatchObject({ status: "error", error: "Claude usage request failed (500)" });
    expect(failed.session?.usedPercent).toBe(40);
    bridge.handle("fetch_claude_usage", () => Promise.reject(new Error("bridge down")));
    expect(await fetchUsage("claude", "default", true)).toMatchObject({ status: "error", error: "bridge down", session: failed.session });
    bridge.handle("fetch_claude_usage", () => ({ status: "unavailable", httpStatus: null, body: null, error: null }));
    expect(await fetchUsage("claude", "x", true)).toMatchObject({ status: "unavailable", error: "Claude not signed in" });
  });

  it("tells readiness from the tightest window", () => {
    const now = 1_000_000;
    const reading = (used: number, resetsAt: number | null): UsageSnapshot => ({
      ...idleUsage("claude"),
      status: "ok",
      session: { usedPercent: used, windowMinutes: 300, resetsAt },
      weekly: { usedPercent: 10, windowMinutes: 10_080, resetsAt: null },
    });
    expect(usageStatus(reading(85, null), now)).toEqual({ tone: "low", label: "Running low", detail: "15% left" });
    expect(usageStatus(reading(100, now + 2 * 3_600_000), now)).toEqual({ tone: "exhausted", label: "Exhausted", detail: "back in 2h" });
    expect(usageStatus(reading(100, now - 1), now)).toEqual({ tone: "ready", label: "Ready" });
    expect(usageStatus(reading(30, null), now)).toEqual({ tone: "ready", label: "Ready" });
    expect(usageStatus(idleUsage("claude"), now)).toEqual({ tone: "checking", label: "Checking…" });
    expect(usageStatus({ ...idleUsage("claude"), status: "unavailable" }, now)).toEqual({ tone: "unknown", label: "Not signed in" });
    expect(usageStatus({ ...idleUsage("claude"), status: "error" }, now)).toEqual({ tone: "unknown", label: "Usage unavailable" });
    expect(usageHeadroom(idleUsage("claude"), now)).toBeNull();
    const accounts = [{ id: "a", provider: "claude" }, { id: "b", provider: "claude" }, { id: "c", provider: "claude" }];
    const readings: Record<string, UsageSnapshot> = { a: reading(90, null), b: reading(50, null), c: reading(50, null) };
    expect(bestAlternativeAccount(accounts, (acc) => readings[acc.id], now)?.id).toBe("b");
    expect(bestAlternativeAccount([accounts[0]], (acc) => readings[acc.id], now)).toBeUndefined();
  });

  it("probes Codex through its app-server, one probe at a time, and stops it", async () => {
    const spawns: Record<string, unknown>[] = [];
    bridge.handle("harness_spawn", (args) => {
      spawns.push(args);
      return 4000 + spawns.length;
    });
    let reply: (msg: Record<string, unknown>) => unknown = () => ({ rateLimits: { primary: { usedPercent: 12, windowDurationMins: 300 } } });
    bridge.tool(CODEX_USAGE_SESSION, {
      onLine: (msg) => {
        if (msg.method === "initialize") bridge.stdout(CODEX_USAGE_SESSION, { id: msg.id, result: {} });
        else if (msg.id !== undefined) {
          const r = reply(msg);
          if (r instanceof Error) bridge.stdout(CODEX_USAGE_SESSION, { id: msg.id, error: { code: -1, message: r.message } });
          else bridge.stdout(CODEX_USAGE_SESSION, { id: msg.id, result: r });
        }
      },
    });
    const [first, second] = await Promise.all([fetchUsage("codex", "w1"), fetchUsage("codex", "w2")]);
    expect(first.session?.usedPercent).toBe(12);
    expect(second.status).toBe("ok");
    expect(spawns.map((s) => [s.sessionId, s.args, s.account])).toEqual([
      [CODEX_USAGE_SESSION, ["app-server"], { provider: "codex", id: "w1" }],
      [CODEX_USAGE_SESSION, ["app-server"], { provider: "codex", id: "w2" }],
    ]);
    const sent = bridge.sent(CODEX_USAGE_SESSION);
    expect(sent[0]).toEqual({ id: 1, method: "initialize", params: { clientInfo: { name: "orvex", title: "Orvex", version: "0.1.0" }, capabilities: { experimentalApi: true } } });
    expect(sent[1]).toEqual({ method: "initialized" });
    expect(sent[2]).toEqual({ id: 2, method: "account/rateLimits/read", params: {} });
    // Each probe stops a leftover first and its own process at the end.
    expect(bridge.commands("harness_kill").length).toBeGreaterThanOrEqual(4);

    reply = () => new Error("Codex account is not signed in");
    expect(await fetchUsage("codex", "w1", true)).toMatchObject({ status: "unavailable", error: "Codex not signed in" });
    reply = () => ({});
    expect(await fetchUsage("codex", "w1", true)).toMatchObject({ status: "unavailable", error: "No Codex usage data" });
  });

  it("gives up a Codex probe after 15 seconds", async () => {
    vi.useFakeTimers();
    // Initialised after 10 s, then silent: the whole probe ends at 15 s.
    bridge.tool(CODEX_USAGE_SESSION, {
      onLine: (msg) => {
        if (msg.method === "initialize") setTimeout(() => bridge.stdout(CODEX_USAGE_SESSION, { id: msg.id, result: {} }), 10_000);
      },
    });
    const reading = fetchUsage("codex", "w1");
    await vi.advanceTimersByTimeAsync(14_900);
    expect(cachedUsage("codex", "w1").status).toBe("fetching");
    await vi.advanceTimersByTimeAsync(100);
    expect(await reading).toMatchObject({ status: "error", error: "Codex usage probe timed out" });
    expect(bridge.commands("harness_kill").length).toBeGreaterThanOrEqual(2);
  });

  it("refreshes stale readings one after another and stops once the window is left", async () => {
    vi.useFakeTimers();
    bridge.handle("fetch_claude_usage", () => claudeOk(5));
    const old = { ...idleUsage("claude"), status: "ok" as const, updatedAt: Date.now() - 300_000 };
    for (const id of ["a", "b", "c"]) storeUsage("claude", id, old);
    storeUsage("claude", "fresh", { ...old, updatedAt: Date.now() });
    let active = true;
    const pass = refreshStaleUsage(["fresh", "a", "b", "c"].map((accountId) => ({ provider: "claude", accountId })), () => active);
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.commands("fetch_claude_usage").map((c) => c.args.accountId)).toEqual(["a"]);
    await vi.advanceTimersByTimeAsync(749);
    expect(bridge.commands("fetch_claude_usage")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.commands("fetch_claude_usage").map((c) => c.args.accountId)).toEqual(["a", "b"]);
    active = false;
    await vi.advanceTimersByTimeAsync(750);
    await pass;
    expect(bridge.commands("fetch_claude_usage")).toHaveLength(2);
  });

  it("answers the phone's account usage for Claude and Codex only", async () => {
    await expect(phoneAccountsUsage({ provider: "devin" }, () => [])).rejects.toThrow("Usage is only available for Claude Code and Codex accounts");
    bridge.handle("fetch_claude_usage", (args) => (args.accountId === "w1" ? claudeOk(85) : claudeFailed));
    const answer = await phoneAccountsUsage({ provider: "claude", refresh: true }, () => [
      { id: "w1", provider: "claude" },
      { id: "w2", provider: "claude" },
    ]);
    expect(answer.accounts.w1.status).toEqual({ tone: "low", label: "Running low", detail: "15% left" });
    expect(answer.accounts.w1.meters.map((m) => [m.title, m.label, m.reset])).toEqual([
      ["5h", "15% left", "5h"],
      ["Weekly", "99% left", "wk"],
    ]);
    expect(answer.accounts.w2).toMatchObject({ stale: true, meters: [] });
  });

  it("lists every Claude and Codex account for the phone, then the single-account providers that answer", async () => {
    bridge.handle("fetch_claude_usage", (args) => (args.accountId === "w1" ? claudeOk(40) : claudeFailed));
    bridge.handle("fetch_command_code_usage", () => ({ status: "ok", credits: { windowLimits: { fiveHour: { used: 1, cap: 4 } } } }));
    bridge.handle("fetch_opencode_go_usage", () => ({ status: "unavailable", httpStatus: null, body: null, error: "OpenCode Go not connected" }));
    const accounts = (provider: string) => (provider === "claude" ? [{ id: "w1", provider, label: "Work" }, { id: "w2", provider, label: "Home" }] : []);
    const { providers } = await phoneUsageAll({ refresh: true }, accounts);
    // Codex has no account here; OpenCode Go, Devin and Antigravity do not answer.
    expect(providers.map((p) => [p.provider, p.label, p.accounts.map((a) => [a.id, a.label])])).toEqual([
      ["claude", "Claude Code", [["w1", "Work"], ["w2", "Home"]]],
      ["command-code", "Command Code", [["default", "Command Code"]]],
    ]);
    expect(providers[0].accounts[0].usage.meters[0]).toMatchObject({ title: "5h", label: "60% left" });
    expect(providers[0].accounts[1].usage).toMatchObject({ stale: true, meters: [] });
    expect(providers[1].accounts[0].usage.meters.map((m) => [m.title, m.label])).toEqual([["5h", "75% left"]]);
  });
});
