import { fpsTone, hoverCounts, meterReading } from "./liveMeter";
import type { HoverEvent } from "./report";

describe("the overlay's live meter", () => {
  it("takes the frame rate from the newest second and the worst frame and stutters from the last ten", () => {
    // 9 s of 20 ms frames with one 80 ms frame early on, then a second of 10 ms frames.
    const frames = [...Array(450).fill(20), 80, ...Array(100).fill(10)];
    expect(meterReading(frames, null, 0)).toEqual({ fps: 100, worstMs: 80, stutters: 1, longTasks: null });
    // Frames older than ten seconds count no more.
    expect(meterReading([120, ...Array(500).fill(20), ...Array(100).fill(10)], [], 0).worstMs).toBe(20);
    expect(meterReading([], [], 0).fps).toBe(0);
  });

  it("counts the long tasks of the last ten seconds with the longest", () => {
    expect(meterReading([16], [{ at: 1_000, ms: 70 }, { at: 15_000, ms: 120 }, { at: 19_000, ms: 60 }], 20_000).longTasks).toEqual({ count: 2, longestMs: 120 });
  });

  it("colours the rate and counts the hover kinds of the last ten seconds", () => {
    expect([60, 55, 54, 30, 29].map(fpsTone)).toEqual(["good", "good", "fair", "fair", "poor"]);
    const e = (kind: HoverEvent["kind"], at: number): HoverEvent => ({ kind, surface: "s", item: "i", ownFill: false, at });
    expect(hoverCounts([e("glide", 19_000), e("glide", 12_000), e("snap", 11_000), e("hide", 5_000)], 20_000)).toEqual({ glide: 2, snap: 1, hide: 0 });
  });
});
