import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { TranscriptView } from "./TranscriptView";
import { liveStatusText } from "./liveStatus";
import { effectOf } from "./MessageEffect";
import { bookmarkRanges, quotedBookmarks } from "./bookmarkQuotes";

afterEach(() => vi.useRealTimers());

describe("live turn header", () => {
  it.each([
    [12_000, {}, "Working for 12s"],
    [65_000, { agentName: "Ada" }, "Ada working for 1m 5s"],
    [3_000, { waiting: "approval" as const }, "Waiting for approval"],
    [3_000, { waiting: "answers" as const, backgroundTasks: ["dev server"] }, "Waiting for answers · running in background"],
    [3_000, { waiting: "orchestrator" as const }, "Waiting for orchestrator"],
    [3_000, { backgroundTasks: ["a", "b", "c"] }, "Working for 3s · 3 tasks running in background"],
  ])("%j ms with %j reads %j", (ms, opts, want) => {
    expect(liveStatusText(ms, opts)).toBe(want);
  });

  it("ticks every second and stands still while an approval waits", () => {
    vi.useFakeTimers({ now: 102_000 });
    const prompt: TranscriptBlock = { id: "u1", role: "user", text: "go", startedAt: 100_000 };
    const tool: TranscriptBlock = { id: "t1", role: "tool", text: "Run ls", tool: { callId: "c1", title: "Run ls", kind: "execute", status: "in_progress" } };
    const { container, rerender } = render(<TranscriptView blocks={[prompt, tool]} busy />);
    const status = () => container.querySelector("[data-live-status]")?.textContent;
    act(() => void vi.advanceTimersByTime(3000));
    expect(status()).toBe("Working for 5s");
    const approval: TranscriptBlock = { id: "p1", role: "approval", text: "Run rm?", approval: { requestId: "r1" } };
    rerender(<TranscriptView blocks={[prompt, tool, approval]} busy />);
    expect(status()).toBe("Waiting for approval");
    act(() => void vi.advanceTimersByTime(10_000));
    rerender(<TranscriptView blocks={[prompt, tool, { ...approval, approval: { requestId: "r1", decided: "allow" } }]} busy />);
    act(() => void vi.advanceTimersByTime(1000));
    // The ten seconds spent waiting do not count.
    expect(status()).toBe("Working for 6s");
  });

  it("lists an idle agent's background tasks under the last turn with their stop buttons", () => {
    const stop = vi.fn();
    const blocks: TranscriptBlock[] = [{ id: "u1", role: "user", text: "go", durationMs: 2000 }, { id: "a1", role: "assistant", text: "done" }];
    const { getByLabelText, container } = render(<TranscriptView blocks={blocks} backgroundTasks={["npm run dev"]} onStopBackgroundTask={stop} />);
    expect(container.querySelector("[data-background-tasks]")?.textContent).toContain("1 task running in background");
    const button = getByLabelText("Stop background task npm run dev");
    expect(button.getAttribute("title")).toBe('Ask Claude to stop "npm run dev"');
    button.click();
    expect(stop).toHaveBeenCalledWith("npm run dev");
  });
});

describe("message effects", () => {
  it.each([
    [{ text: "/orvex open settings" }, "sparkles"],
    [{ text: "hi", orvex: true }, "sparkles"],
    [{ text: "make a plan", intent: "plan" }, "plan"],
    [{ text: "split it", intent: "orchestrate" }, "constellation"],
    [{ text: "/orvex", draft: true }, null],
    [{ text: "plain" }, null],
  ])("%j plays %j", (fields, want) => {
    expect(effectOf({ id: "u", role: "user", ...fields } as TranscriptBlock)).toBe(want);
  });
});

describe("bookmark quotes", () => {
  it("reads quoted bookmarks from a panel document and skips the malformed", () => {
    const doc = JSON.stringify({ bookmarks: [{ blockId: "a1", quote: "the cache" }, { blockId: "a2" }, { quote: "x" }, null, { blockId: "a3", quote: "  " }] });
    expect(quotedBookmarks(doc)).toEqual([{ blockId: "a1", quote: "the cache" }]);
    expect(quotedBookmarks("{not json")).toEqual([]);
    expect(quotedBookmarks(null)).toEqual([]);
  });

  it("finds a quote inside its own block only, ignoring white space", () => {
    document.body.innerHTML = `<div id="root"><div data-block-ids="a1"><p>The cache\n  keeps   results.</p></div><div data-block-ids="a2 a3"><p>the cache keeps results</p></div></div>`;
    const root = document.getElementById("root")!;
    const [range] = bookmarkRanges(root, [{ blockId: "a3", quote: "cache keeps" }]);
    expect(range.toString()).toBe("cache keeps");
    expect(range.startContainer.parentElement!.closest("[data-block-ids]")!.getAttribute("data-block-ids")).toBe("a2 a3");
    expect(bookmarkRanges(root, [{ blockId: "a1", quote: "cachekeeps results" }])[0].toString()).toBe("cache\n  keeps   results");
    expect(bookmarkRanges(root, [{ blockId: "zz", quote: "cache" }])).toEqual([]);
  });
});
