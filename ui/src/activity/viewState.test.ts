// The view's state over the page bridge as the core answers it: request
// numbers, the live period's debounced reloads and timers, and a past day.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { createActivityViewState, RELOAD_WAIT_MS, WATCH_RELOAD_DAY_MS, WATCH_RELOAD_LONG_MS } from "./viewState";

const watch = { available: false, error: "ActivityWatch is not running.", hasAfk: false, activeMs: 0, activeSpans: [], apps: [], hasWeb: false, sites: [], meetings: [], meetingMs: 0 };
let bridge: FakeBridge;
const count = (name: string) => bridge.calls.filter((c) => c.name === name).length;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date(2025, 9, 8, 15, 0));
  localStorage.clear();
  bridge = new FakeBridge().install();
  bridge.handle("activity_list", () => ({ events: [], notes: [] }));
  bridge.handle("activity_watch_summary", () => watch);
  bridge.handle("activity_phone_summary", () => "not an object");
  bridge.handle("activity_agent_status", () => ({ phase: "idle", enabled: true, engine: "agy" }));
  bridge.handle("activity_period_summary", () => null);
});
afterEach(() => vi.useRealTimers());

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("loading a period", () => {
  it("drops the late reply of an older range", async () => {
    const answers: ((v: unknown) => void)[] = [];
    bridge.handle("activity_list", () => new Promise((resolve) => answers.push(resolve)));
    const view = createActivityViewState();
    view.show();
    view.step(-1);
    await settle();
    answers[1]({ events: [], notes: [{ id: 2, ts: 2, firstEventId: 0, lastEventId: 0, body: "new range", kind: "prompts" }] });
    await settle();
    answers[0]({ events: [], notes: [{ id: 1, ts: 1, firstEventId: 0, lastEventId: 0, body: "old range", kind: "prompts" }] });
    await settle();
    expect(view.get().list.data?.notes.map((n) => n.body)).toEqual(["new range"]);
    expect(bridge.calls.filter((c) => c.name === "activity_list").map((c) => c.args)).toEqual([
      { start: new Date(2025, 9, 8).getTime(), end: new Date(2025, 9, 9).getTime() },
      { start: new Date(2025, 9, 7).getTime(), end: new Date(2025, 9, 8).getTime() },
    ]);
  });

  it("asks for the phone only with its source on, reads a bad reply as unavailable, and keeps old data after a failure", async () => {
    const view = createActivityViewState();
    view.show();
    await settle();
    expect(count("activity_phone_summary")).toBe(0);
    view.toggleSource("phone");
    await settle();
    expect(view.get().phone.data).toEqual({ available: false, devices: [], apps: [], activeSpans: [] });
    bridge.handle("activity_list", () => Promise.reject("database is locked"));
    view.refresh();
    await settle();
    expect(view.get().list).toEqual({ data: { events: [], notes: [] }, loading: false, error: "database is locked" });
  });
});

describe("a live day", () => {
  it("reloads once 250 ms after ten changes in a row, takes pushed status, and reloads the desktop every minute", async () => {
    const view = createActivityViewState();
    view.show();
    await settle();
    expect([count("activity_list"), count("activity_agent_status")]).toEqual([1, 1]);
    for (let i = 0; i < 10; i++) {
      bridge.emit("activity-changed", null);
      await vi.advanceTimersByTimeAsync(20);
    }
    await vi.advanceTimersByTimeAsync(RELOAD_WAIT_MS - 21);
    expect(count("activity_list")).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(count("activity_list")).toBe(2);
    bridge.emit("activity-agent-status", { phase: "writing", enabled: true, engine: "agy" });
    expect(view.get().status?.phase).toBe("writing");
    const before = count("activity_watch_summary");
    await vi.advanceTimersByTimeAsync(WATCH_RELOAD_DAY_MS);
    expect(count("activity_watch_summary")).toBe(before + 1);
    // At midnight the day is over: its listeners go and it shows as past.
    await vi.advanceTimersByTimeAsync(new Date(2025, 9, 9).getTime() - Date.now());
    expect([view.get().live, bridge.listenerCount("activity-changed")]).toEqual([false, 0]);
    view.hide();
    expect([bridge.listenerCount("activity-changed"), bridge.listenerCount("activity-agent-status")]).toEqual([0, 0]);
  });

  it("reloads a live week's desktop every ten minutes, and never reloads a past day", async () => {
    const view = createActivityViewState();
    view.show();
    view.setScope("week");
    await settle();
    const before = count("activity_watch_summary");
    await vi.advanceTimersByTimeAsync(WATCH_RELOAD_LONG_MS - 1);
    expect(count("activity_watch_summary")).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(count("activity_watch_summary")).toBe(before + 1);

    view.setScope("day");
    view.step(-1);
    await settle();
    expect(view.get().live).toBe(false);
    const lists = count("activity_list");
    bridge.emit("activity-changed", null);
    await vi.advanceTimersByTimeAsync(WATCH_RELOAD_LONG_MS);
    expect([count("activity_list"), bridge.listenerCount("activity-changed")]).toEqual([lists, 0]);
  });
});

describe("the period summary", () => {
  it("reads the stored summary when the key changes and writes one for the period's key and label", async () => {
    bridge.handle("activity_period_summarize", (args) => ({ key: args.key, start: args.start, end: args.end, body: "## Highlights", createdAt: 5 }));
    const view = createActivityViewState();
    view.show();
    view.setScope("week");
    await settle();
    expect(bridge.calls.filter((c) => c.name === "activity_period_summary").map((c) => c.args)).toEqual([{ key: "week:2025-10-06" }]);
    view.writeSummary();
    expect(view.get().summary.running).toBe(true);
    await settle();
    const call = bridge.calls.find((c) => c.name === "activity_period_summarize")!.args;
    expect(call).toMatchObject({ key: "week:2025-10-06", start: new Date(2025, 9, 6).getTime(), end: new Date(2025, 9, 13).getTime() });
    expect(String(call.label)).toMatch(/^week of Mon,? 6 Oct 2025$/);
    expect(view.get().summary).toMatchObject({ running: false, summary: { body: "## Highlights" } });
  });
});
