import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { confirmTerminalClose } from "./closeCheck";
import {
  ACK_BYTES,
  acknowledgeTerminalOutput,
  appendPendingOutput,
  attachTerminal,
  disposeTerminal,
  replayTerminal,
  terminalEventsSubscribed,
  terminalReceivedBytes,
  PENDING_OUTPUT_BYTES,
  PENDING_OUTPUT_CHUNKS,
  RELEASE_DELAY_MS,
  resetTerminalClientForTests,
  type PendingOutput,
} from "./client";

const base64 = (text: string) => btoa(text);
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe("pending output bounds", () => {
  const fill = (sizes: number[]) => {
    const pending: PendingOutput = { chunks: [], size: 0 };
    let offset = 0;
    for (const size of sizes) {
      appendPendingOutput(pending, { bytes: new Uint8Array(size), offset });
      offset += size;
    }
    return pending;
  };

  it.each([
    ["under both bounds", [10, 20, 30], 3, 60],
    ["over the byte bound", [200_000, 50_000, 20_000], 2, 70_000],
    ["a newest chunk above the bound", [10, PENDING_OUTPUT_BYTES + 5], 1, PENDING_OUTPUT_BYTES + 5],
    ["over the chunk bound", Array(PENDING_OUTPUT_CHUNKS + 7).fill(1), PENDING_OUTPUT_CHUNKS, PENDING_OUTPUT_CHUNKS],
  ])("%s", (_name, sizes, chunks, size) => {
    const pending = fill(sizes);
    expect([pending.chunks.length, pending.size]).toEqual([chunks, size]);
    expect(pending.chunks.at(-1)!.offset).toBe(sizes.slice(0, -1).reduce((a, b) => a + b, 0));
  });
});

describe("terminal client", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    resetTerminalClientForTests();
    bridge = new FakeBridge().install();
    bridge.handle("pty_kill", () => null);
    bridge.handle("pty_replay", () => ({ start: 2, total: 5, data: base64("llo") }));
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ORVEX__;
  });

  it("routes output with offsets, keeps it while nobody listens and delivers it on attach", async () => {
    const seen: Array<[string, string, number]> = [];
    const detachA = attachTerminal("a", (bytes, offset) => seen.push(["a", text(bytes), offset]), () => {});
    expect([bridge.listenerCount("pty-data"), bridge.listenerCount("pty-exit")]).toEqual([1, 1]);
    const detachB = attachTerminal("b", (bytes, offset) => seen.push(["b", text(bytes), offset]), () => {});
    expect(bridge.listenerCount("pty-data")).toBe(1);
    bridge.emit("pty-data", { id: "a", data: base64("hello") });
    bridge.emit("pty-data", { id: "b", data: base64("xy") });
    bridge.emit("pty-data", { id: "a", data: "not base64!" });
    bridge.emit("pty-data", { id: "unknown", data: base64("zz") });
    detachA();
    bridge.emit("pty-data", { id: "a", data: base64(" world") });
    bridge.emit("pty-data", { id: "a", data: base64("!") });
    expect(seen).toEqual([["a", "hello", 0], ["b", "xy", 0]]);
    expect([terminalReceivedBytes("a"), terminalReceivedBytes("unknown")]).toEqual([12, 0]);
    const later: Array<[string, number]> = [];
    const detachAgain = attachTerminal("a", (bytes, offset) => later.push([text(bytes), offset]), () => {});
    expect(later).toEqual([[" world", 5], ["!", 11]]);
    detachAgain();
    detachB();
    await disposeTerminal("a");
    await disposeTerminal("b");
  });

  it("drops what was kept when attaching fresh, and forgets a disposed terminal", async () => {
    const detach = attachTerminal("c", () => {}, () => {});
    detach();
    bridge.emit("pty-data", { id: "c", data: base64("old") });
    const seen: string[] = [];
    const again = attachTerminal("c", (bytes, offset) => seen.push(`${text(bytes)}@${offset}`), () => {}, { fresh: true });
    bridge.emit("pty-data", { id: "c", data: base64("new") });
    expect(seen).toEqual(["new@0"]);
    await disposeTerminal("c");
    expect(bridge.commands("pty_kill")).toEqual([{ name: "pty_kill", args: { id: "c" } }]);
    bridge.emit("pty-data", { id: "c", data: base64("gone") });
    expect([seen.length, terminalReceivedBytes("c")]).toEqual([1, 0]);
    again();
  });

  it("calls the exit listener registered last, and a stale detach leaves the newer one", () => {
    const codes: Array<[string, number | null]> = [];
    const first = attachTerminal("d", () => {}, (code) => codes.push(["first", code]));
    const second = attachTerminal("d", () => {}, (code) => codes.push(["second", code]));
    first();
    bridge.emit("pty-exit", { id: "d", code: 1 });
    bridge.emit("pty-exit", { id: "d", code: null });
    expect(codes).toEqual([["second", 1], ["second", null]]);
    second();
    void disposeTerminal("d");
  });

  it("keeps the subscriptions 500 ms after the last attachment is given back", () => {
    vi.useFakeTimers();
    const detach = attachTerminal("e", () => {}, () => {});
    detach();
    detach();
    vi.advanceTimersByTime(RELEASE_DELAY_MS - 1);
    const again = attachTerminal("e", () => {}, () => {});
    vi.advanceTimersByTime(RELEASE_DELAY_MS * 2);
    expect(terminalEventsSubscribed()).toBe(true);
    again();
    vi.advanceTimersByTime(RELEASE_DELAY_MS);
    expect([terminalEventsSubscribed(), bridge.listenerCount("pty-data"), bridge.listenerCount("pty-exit")]).toEqual([false, 0, 0]);
    void disposeTerminal("e");
  });

  it("holds the flow once per window while views acknowledge, and acknowledges in runs", async () => {
    for (const name of ["pty_attach", "pty_detach", "pty_ack"]) bridge.handle(name, () => null);
    const flowCalls = () => bridge.calls.filter((c) => c.name.startsWith("pty_a") || c.name === "pty_detach").map((c) => [c.name, c.args]);
    // A plain attachment (the interactive mirror) holds nothing.
    const plain = attachTerminal("t", () => {}, () => {});
    acknowledgeTerminalOutput("t", ACK_BYTES);
    expect(flowCalls()).toEqual([]);
    // A view mounting again before the old one has gone keeps the one hold.
    const first = attachTerminal("t", () => {}, () => {}, { acknowledge: true });
    const second = attachTerminal("t", () => {}, () => {}, { acknowledge: true });
    first();
    acknowledgeTerminalOutput("t", ACK_BYTES - 1);
    expect(flowCalls()).toEqual([["pty_attach", { id: "t" }]]);
    acknowledgeTerminalOutput("t", 2);
    second();
    second();
    acknowledgeTerminalOutput("t", ACK_BYTES);
    expect(flowCalls()).toEqual([
      ["pty_attach", { id: "t" }],
      ["pty_ack", { id: "t", bytes: ACK_BYTES + 1 }],
      ["pty_detach", { id: "t" }],
    ]);
    plain();
    await flush(1);
  });

  it("decodes a replay", async () => {
    const replay = await replayTerminal("f", 2);
    expect([replay.start, replay.total, text(replay.data)]).toEqual([2, 5, "llo"]);
    expect(bridge.commands("pty_replay")[0].args).toEqual({ id: "f", offset: 2 });
    await flush(1);
  });

  it("asks each terminal's status before a close, a failed call counting as nothing running", async () => {
    bridge.handle("pty_status", (args) => {
      if (args.id === "gone") throw new Error("Terminal is not running");
      return { foreground: null };
    });
    const entries = ["t1", "gone"].map((id) => ({ id, path: id, cwd: "/", terminal: true as const }));
    expect(await confirmTerminalClose(entries)).toBe(true);
    expect(bridge.commands("pty_status").map((call) => call.args.id)).toEqual(["t1", "gone"]);
  });
});
