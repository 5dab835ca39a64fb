// The feature started in a window over the page bridge: the switches, the
// notes agent's configuration, the tracker fed the window's sessions, and
// the view offered only while the tracker is on.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { appViewSurface, featureServices, newSession, type Session } from "../workspace";
import { startActivityFeature } from "./feature";
import { activityNotesPref, activityTrackerPref } from "./preferences";

let bridge: FakeBridge;
let stop: (() => void) | null = null;
let closed = 0;
const calls = (name: string) => bridge.calls.filter((c) => c.name === name).map((c) => c.args);

beforeEach(() => {
  localStorage.clear();
  closed = 0;
  bridge = new FakeBridge().install();
  bridge.handle("activity_agent_configure", () => ({ phase: "off", enabled: false, engine: "agy" }));
  bridge.handle("activity_record", (args) => args.event);
});
afterEach(() => {
  stop?.();
  stop = null;
});

const start = () => (stop = startActivityFeature({ closeView: () => void closed++ }));
const chat = (text: string): Session => ({ ...newSession({ id: "c1", cwd: "/w/app" }), busy: true, blocks: [{ id: `u-${text}`, role: "user", text, startedAt: Date.now() - 1_000 }] });

describe("the activity switches", () => {
  it.each([
    ["1", true],
    ["true", true],
    ["yes", false],
    ["0", false],
    [null, true],
  ])("a stored tracker value of %s reads %s", (stored, on) => {
    if (stored !== null) localStorage.setItem("orvex.activityTrackerEnabled", stored);
    expect(activityTrackerPref.load()).toBe(on);
  });

  it("keeps notes off until turned on, stores 1 and 0 and says so with its event", () => {
    expect(activityNotesPref.load()).toBe(false);
    const heard: unknown[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener("orvex:activity-notes-change", listener);
    activityNotesPref.save(true);
    activityNotesPref.save(false);
    window.removeEventListener("orvex:activity-notes-change", listener);
    expect([localStorage.getItem("orvex.activityNotesEnabled"), heard]).toEqual(["0", [true, false]]);
  });

  it("sends the change event even when storage refuses the write, keeping the old value", () => {
    localStorage.setItem("orvex.activityTrackerEnabled", "1");
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    let heard = 0;
    const listener = () => void heard++;
    window.addEventListener("orvex:activity-tracker-change", listener);
    activityTrackerPref.save(false);
    window.removeEventListener("orvex:activity-tracker-change", listener);
    setItem.mockRestore();
    expect([heard, localStorage.getItem("orvex.activityTrackerEnabled")]).toEqual([1, "1"]);
  });
});

describe("the feature in a window", () => {
  it("configures the notes agent with both switches and the offset at start and on every change", async () => {
    start();
    activityNotesPref.save(true);
    activityTrackerPref.save(false);
    await flush();
    const offset = -new Date().getTimezoneOffset();
    expect(calls("activity_agent_configure")).toEqual([
      { enabled: false, tzOffsetMin: offset === 0 ? 0 : offset },
      { enabled: true, tzOffsetMin: offset === 0 ? 0 : offset },
      { enabled: false, tzOffsetMin: offset === 0 ? 0 : offset },
    ]);
  });

  it("records what the sessions bring while on; off it records nothing, closes the view and takes it away; on again it starts fresh", async () => {
    start();
    expect(appViewSurface("activity")).toBeDefined();
    const first = chat("Fix the build");
    featureServices().sessionsChanged?.([first]);
    await flush();
    expect(calls("activity_record").map((a) => (a.event as { blockId: string }).blockId)).toEqual(["u-Fix the build"]);

    activityTrackerPref.save(false);
    featureServices().sessionsChanged?.([chat("While off")]);
    await flush();
    expect([calls("activity_record").length, closed, appViewSurface("activity")]).toEqual([1, 1, undefined]);

    activityTrackerPref.save(true);
    featureServices().sessionsChanged?.([first]);
    await flush();
    expect(calls("activity_record")).toHaveLength(2);
    expect(appViewSurface("activity")).toBeDefined();
  });

  it("logs a failed record and does not send it again", async () => {
    bridge.handle("activity_record", () => Promise.reject("Activity log unavailable"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    start();
    const s = chat("Once");
    featureServices().sessionsChanged?.([s]);
    featureServices().sessionsChanged?.([{ ...s }]);
    await flush();
    expect(warn.mock.calls.map((c) => c[0])).toEqual(["activity: could not record event"]);
    expect(calls("activity_record")).toHaveLength(1);
    warn.mockRestore();
  });
});
