import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, useFakeBridge } from "../harness/testing/fakeBridge";
import type { TranscriptBlock } from "../transcript/reducer";
import { OrvoPaging } from "./paging";

const fake = useFakeBridge(() => undefined);
let bridge: FakeBridge;
const b = (id: string, text = id): TranscriptBlock => ({ id, role: "user", text }) as unknown as TranscriptBlock;
beforeEach(() => {
  bridge = fake();
  bridge.handle("orvo_session_page", (a) => {
    if (a.aroundBlockId === "o1") return { blocks: [b("o1"), b("o2")], before: null, hasNewer: true };
    if (a.before === 30) return { blocks: [b("p2a"), b("p2b")], before: 10, hasNewer: true };
    if (a.before === 10) return { blocks: [b("p1a")], before: null, hasNewer: true };
    return { blocks: [], before: null, hasNewer: false };
  });
  bridge.handle("orvo_session_find", () => ["p1a", "l1"]);
});

const session = { id: "s1", blocks: [b("l1", "needle here"), b("l2")], orvoTranscript: { before: 30 } };

describe("orvo transcript paging", () => {
  it("puts two older pages in front of the live blocks", async () => {
    const p = new OrvoPaging(session);
    expect(p.cursor).toBe(30);
    await p.loadEarlier();
    await p.loadEarlier();
    expect(p.shown.blocks.map((x) => x.id)).toEqual(["p1a", "p2a", "p2b", "l1", "l2"]);
    expect([...p.shown.historical]).toEqual(["p1a", "p2a", "p2b"]);
    expect(p.page!.hasNewer).toBe(false);
    expect(p.cursor).toBeNull();
    const calls = bridge.calls.length;
    await p.loadEarlier();
    expect(bridge.calls.length).toBe(calls);
  });

  it("reveals an old block's page alone and returns to the live end", async () => {
    const p = new OrvoPaging(session);
    expect(await p.reveal("l2")).toBe(true);
    expect(bridge.calls.filter((c) => c.name === "orvo_session_page")).toHaveLength(0);
    expect(await p.reveal("o1")).toBe(true);
    expect(p.shown.blocks.map((x) => x.id)).toEqual(["o1", "o2"]);
    expect(p.page!.hasNewer).toBe(true);
    p.latest();
    expect(p.shown.blocks.map((x) => x.id)).toEqual(["l1", "l2"]);
  });

  it("a newer request wins over a slower older one", async () => {
    const p = new OrvoPaging(session);
    const slow = p.loadEarlier();
    p.latest();
    await slow;
    expect(p.page).toBeNull();
    expect(await p.search("NEEDLE")).toEqual(["p1a", "l1"]);
    expect(new OrvoPaging({ id: "s", blocks: [], orvoTranscript: { before: null } }).cursor).toBeNull();
  });
});
