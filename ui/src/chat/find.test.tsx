import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import type { TranscriptBlock } from "../transcript/reducer";
import { clearReveal, findStatus, localMatches, mergeMatches, pendingReveal, requestReveal, stepMatch, subscribeReveals } from "./find";
import { FindBar } from "./FindBar";
import { ImageViewer } from "./ImageViewer";
import { currentToast, dismissToast, sendTextToPhone, setToastHovered, TOAST_MS } from "./phoneShare";
import { readSelection } from "./selection";
import { findTextRanges, PANEL_SEARCH_MATCH, setHighlightRanges } from "./searchHighlight";

const blocks: TranscriptBlock[] = [
  { id: "u1", role: "user", text: "Where is the Parser?" },
  { id: "a1", role: "assistant", text: "The parser is in src/parse.rs" },
  { id: "r1", role: "reasoning", text: "parser thoughts" },
  { id: "t1", role: "tool", text: "Read", tool: { callId: "c", kind: "read", title: "Read parse.rs", status: "completed" } } as TranscriptBlock,
];

describe("find in conversation", () => {
  it("matches searchable blocks case-insensitively and puts unloaded server hits first", () => {
    expect(localMatches(blocks, "PARSE")).toEqual(["u1", "a1", "t1"]);
    expect(localMatches(blocks, "  ")).toEqual([]);
    const loaded = new Set(blocks.map((b) => b.id));
    // "u1" is loaded but no longer matches locally: dropped; "old" is not loaded: first.
    expect(mergeMatches(["old", "a1", "r1"], ["a1", "t1"], loaded)).toEqual(["old", "a1", "t1"]);
    expect(findStatus("x", 3, 1, false, false)).toBe("2 of 3");
    expect(findStatus("x", 0, 0, false, false)).toBe("No results");
    expect(findStatus("x", 0, 0, true, false)).toBe("Searching…");
    expect(findStatus("x", 0, 0, false, true)).toBe("Search failed");
    expect(findStatus(" ", 3, 0, false, false)).toBe("");
    expect([stepMatch(2, 1, 3), stepMatch(0, -1, 3)]).toEqual([0, 2]);
  });

  it("opens on Ctrl+F, steps through matches and clears the transcript's search on close", async () => {
    vi.useFakeTimers();
    const onNavigate = vi.fn();
    render(<FindBar blocks={blocks} visible focused onNavigate={onNavigate} />);
    fireEvent.keyDown(window, { key: "f", ctrlKey: true });
    const input = screen.getByPlaceholderText("Find in conversation");
    fireEvent.change(input, { target: { value: "parse" } });
    await act(async () => vi.advanceTimersByTime(20));
    expect(screen.getByText("1 of 3")).toBeTruthy();
    expect(onNavigate).toHaveBeenLastCalledWith("u1", "parse");
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    await act(async () => vi.advanceTimersByTime(20));
    expect(onNavigate).toHaveBeenLastCalledWith("t1", "parse");
    fireEvent.keyDown(window, { key: "F3" });
    await act(async () => vi.advanceTimersByTime(20));
    expect(onNavigate).toHaveBeenLastCalledWith("u1", "parse");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByPlaceholderText("Find in conversation")).toBeNull();
    expect(onNavigate).toHaveBeenLastCalledWith(undefined, "");
    vi.useRealTimers();
  });

  it("under an image viewer keeps Escape for the viewer, then takes the next one", () => {
    const closeViewer = vi.fn();
    const view = (viewing: boolean) => (
      <>
        <FindBar blocks={blocks} visible focused onNavigate={() => {}} />
        {viewing && <ImageViewer src="data:image/png;base64," alt="chart" onClose={closeViewer} />}
      </>
    );
    const { rerender } = render(view(false));
    fireEvent.keyDown(window, { key: "f", ctrlKey: true });
    rerender(view(true));
    fireEvent.keyDown(document.activeElement!, { key: "Escape", bubbles: true });
    expect(closeViewer).toHaveBeenCalledTimes(1);
    expect(screen.getByPlaceholderText("Find in conversation")).toBeTruthy();
    rerender(view(false));
    fireEvent.keyDown(screen.getByPlaceholderText("Find in conversation"), { key: "Escape", bubbles: true });
    expect(screen.queryByPlaceholderText("Find in conversation")).toBeNull();
    expect(closeViewer).toHaveBeenCalledTimes(1);
  });

  it("leaves Ctrl+F in a terminal alone", () => {
    render(
      <>
        <div className="orvex-terminal">
          <textarea data-testid="term" />
        </div>
        <FindBar blocks={blocks} visible focused onNavigate={() => {}} />
      </>,
    );
    fireEvent.keyDown(screen.getByTestId("term"), { key: "f", ctrlKey: true });
    expect(screen.queryByPlaceholderText("Find in conversation")).toBeNull();
  });

  it("keeps one reveal request per session, cleared only by its own token", () => {
    const seen = vi.fn();
    const off = subscribeReveals(seen);
    const first = requestReveal("s1", "b1", "q");
    const second = requestReveal("s1", "b2");
    clearReveal("s1", first.token);
    expect(pendingReveal("s1")).toEqual(second);
    clearReveal("s1", second.token);
    expect(pendingReveal("s1")).toBeUndefined();
    expect(seen).toHaveBeenCalledTimes(3);
    off();
  });
});

describe("send to phone", () => {
  const bridge = useFakeBridge(dismissToast);
  it("sends the trimmed text, shows the toast for 3.5 s and holds it while hovered", async () => {
    vi.useFakeTimers();
    bridge().handle("mobile_share_send_text", () => null);
    expect(await sendTextToPhone("   ")).toBe(false);
    expect(await sendTextToPhone("  hello  ")).toBe(true);
    expect(bridge().calls.filter((c) => c.name === "mobile_share_send_text").map((c) => c.args)).toEqual([{ text: "hello", clipboard: false }]);
    expect(currentToast()?.message).toBe("Text sent to your phone");
    setToastHovered(true);
    vi.advanceTimersByTime(TOAST_MS * 2);
    expect(currentToast()).not.toBeNull();
    setToastHovered(false);
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(currentToast()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(currentToast()).toBeNull();
  });
  it("shows the failure's message, or a plain one", async () => {
    bridge().handle("mobile_share_send_text", () => {
      throw new Error("No phone is paired.");
    });
    expect(await sendTextToPhone("x")).toBe(false);
    expect(currentToast()).toMatchObject({ ok: false, message: "No phone is paired." });
  });
});

describe("selection inside one answer", () => {
  const dom = () => {
    document.body.innerHTML = `<div id="root"><div data-selectable-agent-response="a1"><p id="p1">First answer text</p></div><p id="gap">   </p><div data-selectable-agent-response="a2"><p id="p2">Second answer</p></div></div>`;
    return document.getElementById("root")!;
  };
  const range = (from: Node, fromOffset: number, to: Node, toOffset: number) => {
    const r = document.createRange();
    r.setStart(from, fromOffset);
    r.setEnd(to, toOffset);
    return r;
  };
  it("counts a selection within an answer, also with the blank after it; not one across answers", () => {
    const root = dom();
    const t1 = document.getElementById("p1")!.firstChild!;
    const t2 = document.getElementById("p2")!.firstChild!;
    const gap = document.getElementById("gap")!.firstChild!;
    expect(readSelection(range(t1, 6, t1, 12), root)).toMatchObject({ text: "answer", responseId: "a1" });
    expect(readSelection(range(t1, 6, gap, 2), root)).toMatchObject({ text: "answer text", responseId: "a1" });
    expect(readSelection(range(t1, 6, t2, 6), root)).toBeNull();
    expect(readSelection(range(gap, 0, gap, 2), root)).toBeNull();
  });
});

describe("shared highlight entries", () => {
  it("show the union of their owners' ranges and go once the last owner leaves", () => {
    // jsdom has no highlight registry: a platform stand-in of its two calls.
    class Highlight {
      ranges: Range[];
      constructor(...ranges: Range[]) {
        this.ranges = ranges;
      }
    }
    const entries = new Map<string, Highlight>();
    vi.stubGlobal("Highlight", Highlight);
    vi.stubGlobal("CSS", { highlights: entries, escape: (s: string) => s });
    try {
      const root = document.createElement("div");
      root.textContent = "alpha beta alpha";
      const a = findTextRanges(root, "alpha");
      const b = findTextRanges(root, "beta");
      const left = {};
      const right = {};
      setHighlightRanges(PANEL_SEARCH_MATCH, left, a);
      setHighlightRanges(PANEL_SEARCH_MATCH, right, b);
      expect(entries.get(PANEL_SEARCH_MATCH)?.ranges.map((r) => r.toString())).toEqual(["alpha", "alpha", "beta"]);
      setHighlightRanges(PANEL_SEARCH_MATCH, left, []);
      expect(entries.get(PANEL_SEARCH_MATCH)?.ranges.map((r) => r.toString())).toEqual(["beta"]);
      setHighlightRanges(PANEL_SEARCH_MATCH, right, []);
      expect(entries.has(PANEL_SEARCH_MATCH)).toBe(false);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("text matches", () => {
  it("cross the inline elements of one paragraph, never two paragraphs", () => {
    const root = document.createElement("div");
    root.innerHTML = "<p>The <b>Par</b>ser is <code>here</code></p><p>x parser</p><div>end</div><div>ing</div><p hidden>parser</p>";
    expect(findTextRanges(root, "parser").map((r) => r.toString())).toEqual(["Parser", "parser"]);
    expect(findTextRanges(root, "is here").map((r) => r.toString())).toEqual(["is here"]);
    expect(findTextRanges(root, "herex")).toEqual([]);
    expect(findTextRanges(root, "ending")).toEqual([]);
  });
});
