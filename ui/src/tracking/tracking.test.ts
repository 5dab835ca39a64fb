import { describe, expect, it } from "vitest";
import { createAttentionNotifier, createReplyCounter, createUnseenTracker, initialPressure, nextPressureState, type TrackedSession } from "./tracking";

const s = (id: string, over: Partial<TrackedSession> = {}): TrackedSession => ({ id, blocks: [], ...over });

describe("unseen completions and reply counts", () => {
  it("marks sessions that finish unfocused, never the focused one or a lead", () => {
    const t = createUnseenTracker();
    t.update([s("a", { busy: true }), s("b", { busy: true }), s("lead", { busy: true, orchestration: {} })], "b");
    const after = t.update([s("a"), s("b"), s("lead", { orchestration: {} })], "b");
    expect([...after]).toEqual(["a"]);
    expect([...t.update([s("a"), s("b")], "a")]).toEqual([]);
  });

  it("a chat shown outside the tabs is seen: finishing there marks nothing, and showing it clears its mark", () => {
    const t = createUnseenTracker();
    const shown = new Set(["sheet"]);
    t.update([s("sheet", { busy: true }), s("a")], "a", shown);
    expect([...t.update([s("sheet"), s("a")], "a", shown)]).toEqual([]);
    t.update([s("sheet", { busy: true }), s("a")], "a");
    expect([...t.update([s("sheet"), s("a")], "a")]).toEqual(["sheet"]);
    expect([...t.update([s("sheet"), s("a")], "a")]).toEqual(["sheet"]);
    expect([...t.update([s("sheet"), s("a")], "a", shown)]).toEqual([]);
  });

  it("counts replies of tracked sessions and clears the focused one", () => {
    const c = createReplyCounter();
    const tracked = new Set(["o1", "o2"]);
    c.update(tracked, new Set(["o1", "o2", "x"]), null);
    const counts = c.update(tracked, new Set(), "o2");
    expect([...counts]).toEqual([["o1", 1]]);
    expect([...c.noteReply("o1", tracked, null)]).toEqual([["o1", 2]]);
    expect(c.noteReply("o2", tracked, "o2")).toBe(c.noteReply("x", tracked, null));
    expect([...c.update(new Set(["o2"]), new Set(), null)]).toEqual([]);
  });
});

describe("attention notifications", () => {
  it("raises one notification per session per pass and each request once", () => {
    const raised: string[] = [];
    const n = createAttentionNotifier((session, e, focused) => raised.push(`${session.id}:${e.kind}:${e.requestId}:${focused}`));
    const two = s("a", { blocks: [{ approval: { requestId: "r1" } }, { approval: { requestId: "r2" } }] });
    n.pass([two, s("q", { pendingQuestion: { requestId: "k1" }, inboxAsk: undefined })], "q");
    expect(raised).toEqual(["a:approval:r1:false", "q:question:k1:true"]);
    n.pass([two], null);
    expect(raised.slice(2)).toEqual(["a:approval:r2:false"]);
    n.pass([two], null);
    expect(raised).toHaveLength(3);
    // Decided, then asked again under a new id.
    n.pass([s("a", { blocks: [{ approval: { requestId: "r1", decided: "allow" } }] })], null);
    n.pass([s("a", { blocks: [{ approval: { requestId: "r3" } }] })], null);
    expect(raised.at(-1)).toBe("a:approval:r3:false");
    n.pass([s("i", { inboxAsk: {}, blocks: [{ approval: { requestId: "z" } }] })], null);
    expect(raised).toHaveLength(4);
  });
});

describe("pressure notice", () => {
  const hot = { cpuPercent: 90 };
  const calm = { cpuPercent: 10, memoryPressure: 0, stallShare: 0 };
  const between = { cpuPercent: 70 };

  it("activates after three pressured samples, ends after six calm ones, refuses a new one within 60 s", () => {
    let st = initialPressure();
    st = nextPressureState(st, hot, 0);
    st = nextPressureState(st, hot, 1);
    expect(st.active).toBe(false);
    st = nextPressureState(st, { cpuPercent: 90, stallShare: 0.2 }, 2);
    expect(st).toMatchObject({ active: true, lastNotice: 2, reasons: ["CPU saturation", "UI stalls"] });
    st = nextPressureState(st, { memoryPressure: 2 }, 3);
    expect(st.reasons).toEqual(["Memory pressure"]);
    for (let i = 0; i < 5; i++) st = nextPressureState(st, calm, 4 + i);
    expect(st.active).toBe(true);
    st = nextPressureState(st, calm, 10);
    expect(st).toMatchObject({ active: false, high: 0, reasons: [] });
    for (let i = 0; i < 3; i++) st = nextPressureState(st, hot, 20 + i);
    expect(st.active).toBe(false);
    st = nextPressureState(st, hot, 60_002);
    expect(st.active).toBe(true);
  });

  it("resets both counters on a sample neither pressured nor calm", () => {
    let st = nextPressureState(nextPressureState(initialPressure(), hot, 0), calm, 1);
    st = nextPressureState(nextPressureState(st, hot, 2), between, 3);
    expect(st).toMatchObject({ high: 0, low: 0 });
  });
});
