import { FakeBridge, flush, useFakeBridge } from "./testing/fakeBridge";
import {
  acquireHarnessChannels,
  dispatchCancel,
  dispatchSteer,
  dispatchTextPrompt,
  dispatchTurn,
  listenHarnessProcess,
  registerHarnessAdapter,
  requireHarnessAdapter,
  resetHarnessClientForTests,
  setIdleParkingPolicy,
  spawnHarness,
  windowHelperSession,
  IDLE_PARK_MS,
} from "./client";
import { clearTrace, traceState } from "./trace";
import type { HarnessAdapter, TurnRequest } from "./types";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

const turn = (sessionId: string, over: Partial<TurnRequest> = {}) => ({
  harness: "fake",
  sessionId,
  cwd: "/p",
  text: "hi",
  onEvent: () => undefined,
  ...over,
});

function adapter(over: Partial<HarnessAdapter> = {}): HarnessAdapter & { stopped: string[] } {
  const stopped: string[] = [];
  return { id: "fake", live: true, sendTurn: async () => undefined, stopSession: (s) => void stopped.push(s), stopped, ...over };
}

// Two windows each keep a usage probe and text helpers; under one id the core
// would stop the first window's process when the second starts its own.
test.each([
  ["main", "orvex-codex-usage-main"],
  ["window-2", "orvex-codex-usage-window-2"],
  ["odd label/with:chars", "orvex-codex-usage-odd-label-with-chars"],
])("a helper process of window %s is %s", (label, id) => {
  const bridge = window.__ORVEX__ as { windowLabel?: string };
  const before = bridge.windowLabel;
  bridge.windowLabel = label;
  try {
    expect(windowHelperSession("orvex-codex-usage")).toBe(id);
  } finally {
    bridge.windowLabel = before;
  }
});

describe("channels", () => {
  it("replays lines printed before the handler in order, keeping the newest 1000", async () => {
    acquireHarnessChannels();
    const spawned = spawnHarness({ sessionId: "s", command: "tool", args: [], cwd: "/p" });
    const lines = Array.from({ length: 1005 }, (_, i) => `line ${i}`);
    bridge.stdout("s", ...lines);
    await spawned;
    const got: string[] = [];
    listenHarnessProcess("s", (l) => got.push(l), () => undefined);
    expect(got).toHaveLength(1000);
    expect(got[0]).toBe("line 5");
    expect(got[999]).toBe("line 1004");
  });

  it("drops lines of a session that was never spawned", () => {
    acquireHarnessChannels();
    bridge.stdout("stranger", "x");
    const got: string[] = [];
    listenHarnessProcess("stranger", (l) => got.push(l), () => undefined);
    expect(got).toEqual([]);
  });

  it("delivers an exit racing the spawn answer once, after the pid is known", async () => {
    acquireHarnessChannels();
    let answer!: (pid: number) => void;
    bridge.handle("harness_spawn", () => new Promise((r) => (answer = r)));
    const exits: (number | null)[] = [];
    listenHarnessProcess("s", () => undefined, (c) => exits.push(c));
    const spawned = spawnHarness({ sessionId: "s", command: "tool", args: [], cwd: "/p" });
    await flush(1);
    bridge.emit("harness-exit", { sessionId: "s", code: 3, pid: 77 });
    expect(exits).toEqual([]);
    answer(77);
    await spawned;
    expect(exits).toEqual([3]);
    bridge.emit("harness-exit", { sessionId: "s", code: 3, pid: 77 });
    expect(exits).toEqual([3]);
  });

  it("ignores the exit of an older process of a relaunched session", async () => {
    acquireHarnessChannels();
    const exits: (number | null)[] = [];
    listenHarnessProcess("s", () => undefined, (c) => exits.push(c));
    await spawnHarness({ sessionId: "s", command: "tool", args: [], cwd: "/p" });
    const old = bridge.pids.get("s")!;
    await spawnHarness({ sessionId: "s", command: "tool", args: [], cwd: "/p" });
    bridge.exit("s", 1, old);
    expect(exits).toEqual([]);
    bridge.exit("s", 0);
    expect(exits).toEqual([0]);
  });

  it("keeps the listeners when released and acquired again within the same tick", async () => {
    const release = acquireHarnessChannels();
    release();
    acquireHarnessChannels();
    await flush(2);
    expect(bridge.listenerCount("harness-stdout")).toBe(1);
    const r2 = acquireHarnessChannels();
    r2();
  });
});

describe("dispatch", () => {
  it("names a missing adapter", () => {
    expect(() => requireHarnessAdapter("x")).toThrow('No harness adapter registered for "x"');
  });

  it("refuses an adapter that is not live", async () => {
    registerHarnessAdapter(adapter({ live: false }));
    await expect(dispatchTurn(turn("s"))).rejects.toThrow("fake is not connected yet");
  });

  it("authorises first, reports the finished turn after, and a failed authorisation stops the dispatch", async () => {
    const order: string[] = [];
    registerHarnessAdapter(adapter({ sendTurn: async () => void order.push("sendTurn") }));
    bridge.handle("control_authorize_turn", () => void order.push("authorize"));
    bridge.handle("control_turn_finished", () => void order.push("finished"));
    await dispatchTurn(turn("s", { appAccess: true }));
    expect(order).toEqual(["authorize", "sendTurn", "finished"]);
    expect(bridge.commands("control_authorize_turn")[0].args).toEqual({ sessionId: "s", cwd: "/p", appAccess: true });

    order.length = 0;
    bridge.handle("control_authorize_turn", () => Promise.reject(new Error("not allowed")));
    await expect(dispatchTurn(turn("s"))).rejects.toThrow("not allowed");
    expect(order).toEqual([]);
  });

  it("reports the turn finished even when the adapter fails", async () => {
    registerHarnessAdapter(adapter({ sendTurn: async () => Promise.reject(new Error("boom")) }));
    await expect(dispatchTurn(turn("s"))).rejects.toThrow("boom");
    expect(bridge.commands("control_turn_finished")).toHaveLength(1);
  });

  it("runs a session's turns in order and a steer during hand-over at once", async () => {
    const order: string[] = [];
    let finishFirst!: () => void;
    registerHarnessAdapter(
      adapter({
        sendTurn: (t) => {
          order.push(`start ${t.text}`);
          return t.text === "one" ? new Promise<void>((r) => (finishFirst = () => (order.push("end one"), r()))) : Promise.resolve();
        },
        steerTurn: async (s) => void order.push(`steer ${s.text}`),
      }),
    );
    const first = dispatchTurn(turn("s", { text: "one" }));
    const second = dispatchTurn(turn("s", { text: "two" }));
    await flush();
    const steer = dispatchSteer({ harness: "fake", sessionId: "s", text: "more" });
    await flush();
    expect(order).toEqual(["start one", "steer more"]);
    finishFirst();
    await Promise.all([first, second, steer]);
    expect(order).toEqual(["start one", "steer more", "end one", "start two"]);
  });

  it("passes turn.ready on acceptance and hides diagnostic events", async () => {
    registerHarnessAdapter(
      adapter({
        sendTurn: async (t) => {
          t.onEvent({ type: "diagnostic.measurement" });
          t.onAccepted?.();
          t.onEvent({ type: "message.delta", text: "x" });
        },
      }),
    );
    const events: string[] = [];
    await dispatchTurn(turn("s", { onEvent: (e) => events.push(e.type) }));
    expect(events).toEqual(["turn.ready", "message.delta"]);
  });

  it("records a submission once the tool accepts the turn, with its authorship and id in the dispatch's context", async () => {
    clearTrace();
    const accepts = { a: true, b: false };
    registerHarnessAdapter(adapter({ sendTurn: async (t) => (accepts[t.sessionId as "a" | "b"] ? t.onAccepted?.() : undefined) }));
    await dispatchTurn(turn("a", { humanAuthored: true }));
    await dispatchTurn(turn("b", { humanAuthored: true }));
    const submissions = traceState().events.filter((e) => e.kind === "submission");
    expect(submissions.map((e) => [e.sessionId, e.authorship, e.source])).toEqual([["a", "user", "accepted Orvex submission"]]);
    const dispatch = traceState().events.find((e) => e.kind === "dispatch" && e.sessionId === "a");
    expect(dispatch?.submissionId).toBe(submissions[0].identity);
    expect(submissions[0].identity).toMatch(/^submission-\d+$/);
  });

  it("stops an idle agent after 180,000 ms", async () => {
    vi.useFakeTimers();
    const a = adapter();
    registerHarnessAdapter(a);
    const p = dispatchTurn(turn("s"));
    await vi.advanceTimersByTimeAsync(0);
    await p;
    await vi.advanceTimersByTimeAsync(IDLE_PARK_MS - 1);
    expect(a.stopped).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(a.stopped).toEqual(["s"]);
  });

  it("with limit 0 stops an idle agent at once unless it is busy", async () => {
    vi.useFakeTimers();
    const a = adapter();
    registerHarnessAdapter(a);
    setIdleParkingPolicy({ limit: () => 0, keep: () => true });
    await dispatchCancel("fake", "s");
    await vi.advanceTimersByTimeAsync(0);
    expect(a.stopped).toEqual(["s"]);
  });

  it("with limit 3 a fourth idle agent stops the oldest not in the foreground", async () => {
    vi.useFakeTimers();
    const a = adapter();
    registerHarnessAdapter(a);
    setIdleParkingPolicy({ limit: () => 3, keep: (s) => s === "s1" });
    for (const s of ["s1", "s2", "s3"]) {
      await dispatchCancel("fake", s);
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(a.stopped).toEqual([]);
    await dispatchCancel("fake", "s4");
    await vi.advanceTimersByTimeAsync(0);
    expect(a.stopped).toEqual(["s2"]);
  });

  it("cancels a by-the-way prompt on abort", async () => {
    registerHarnessAdapter(adapter({ runTextPrompt: () => new Promise(() => undefined) }));
    const controller = new AbortController();
    const p = dispatchTextPrompt({ harness: "fake", text: "q", signal: controller.signal });
    controller.abort();
    await expect(p).rejects.toThrow("By-the-way request cancelled");
    const aborted = new AbortController();
    aborted.abort();
    await expect(dispatchTextPrompt({ harness: "fake", text: "q", signal: aborted.signal })).rejects.toThrow("By-the-way request cancelled");
  });
});
