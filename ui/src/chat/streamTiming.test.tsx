import { afterEach, describe, expect, it } from "vitest";
import { act, render } from "@testing-library/react";
import { createSessionEventQueue, type FrameClock } from "../turns";
import { MarkdownView } from "./markdown/MarkdownView";
import { createStreamMeasurement, MEASURE_STREAMING_KEY, STREAM_VISIBLE_MEASURE } from "../perf";

const manualClock = (): FrameClock => ({ now: () => performance.now(), frame: (run) => run(), after: () => () => undefined });
const measures = () => performance.getEntriesByName(STREAM_VISIBLE_MEASURE, "measure") as PerformanceMeasure[];

describe("streamed text reaching the screen", () => {
  afterEach(() => {
    localStorage.removeItem(MEASURE_STREAMING_KEY);
    performance.clearMeasures(STREAM_VISIBLE_MEASURE);
  });

  it("measures each delta from its arrival to the frame that shows it, only when switched on", async () => {
    const applied: string[] = [];
    const queue = createSessionEventQueue({ updateSessionsState: (b) => void applied.push(...b.keys()), isVisible: () => true }, manualClock());
    const stream = async (text: string) => {
      queue.enqueueEvent("s1", { type: "message.delta", text });
      const measurement = createStreamMeasurement("s1");
      const view = render(<MarkdownView text={text} streaming revealOnMount={false} measurement={measurement} paced={false} />);
      // The last word shows once the answer ends.
      view.rerender(<MarkdownView text={text} revealOnMount={false} measurement={measurement} paced={false} />);
      await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
      view.unmount();
    };
    await stream("Hello there.");
    expect([applied, measures().length]).toEqual([["s1"], 0]);

    localStorage.setItem(MEASURE_STREAMING_KEY, "1");
    await stream("Hello again.");
    const [m] = measures();
    expect(measures().length).toBe(1);
    const detail = m.detail as Record<string, number>;
    expect(Object.keys(detail).sort()).toEqual(["commitMs", "presentMs", "queueMs", "revealMs"]);
    expect(Object.values(detail).every((v) => v >= 0)).toBe(true);
    queue.dispose();
  });
});
