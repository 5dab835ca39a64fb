import { describe, expect, it } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { TranscriptView } from "./TranscriptView";
import { isNewDay } from "./turns";

const at = (iso: string) => new Date(iso).getTime();

describe("day separators", () => {
  it.each([
    [at("2026-12-20T10:00:00"), undefined, true],
    [at("2026-12-20T10:59:00"), at("2026-12-20T10:00:00"), false],
    [at("2026-12-20T11:01:00"), at("2026-12-20T10:00:00"), true],
    [at("2026-12-21T00:10:00"), at("2026-12-20T23:50:00"), true],
    [undefined, at("2026-12-20T10:00:00"), false],
  ])("a turn at %j after %j starts a new day: %j", (time, previous, want) => {
    expect(isNewDay(time, previous)).toBe(want);
  });

  it("shows a separator above the first turn and after a gap, only when asked", () => {
    const blocks: TranscriptBlock[] = [
      { id: "u1", role: "user", text: "one", startedAt: at("2026-12-20T10:00:00"), durationMs: 1000 },
      { id: "a1", role: "assistant", text: "first" },
      { id: "u2", role: "user", text: "two", startedAt: at("2026-12-20T10:20:00"), durationMs: 1000 },
      { id: "a2", role: "assistant", text: "second" },
      { id: "u3", role: "user", text: "three", startedAt: at("2026-12-22T09:00:00"), durationMs: 1000 },
      { id: "a3", role: "assistant", text: "third" },
    ];
    const { container, rerender } = render(<TranscriptView blocks={blocks} initialTurns={3} daySeparators />);
    const rows = [...container.querySelectorAll("[data-transcript-turn]")];
    expect(rows.map((r) => !!r.querySelector("[data-day-separator]"))).toEqual([true, false, true]);
    rerender(<TranscriptView blocks={blocks} initialTurns={3} />);
    expect(container.querySelector("[data-day-separator]")).toBeNull();
  });

  it("draws a reaction-only turn without footer or fold", () => {
    const blocks: TranscriptBlock[] = [{ id: "u1", role: "user", text: "thanks!", orvoReaction: "👍", startedAt: 1, durationMs: 500 }];
    const { container } = render(<TranscriptView blocks={blocks} />);
    expect(container.querySelector("[data-orvo-reaction]")?.textContent).toBe("👍");
    expect(container.querySelector("[data-turn-actions]")).toBeNull();
    expect(container.querySelector("[data-work-fold]")).toBeNull();
  });

  it("stacks the message after a reaction-only turn against it, and tails bubbles only with a mascot", () => {
    const blocks: TranscriptBlock[] = [
      { id: "u1", role: "user", text: "thanks!", startedAt: 1, durationMs: 500 },
      { id: "a1", role: "assistant", text: "<reaction>👍</reaction>" },
      { id: "u2", role: "user", text: "🎉", startedAt: 2, durationMs: 500 },
      { id: "a2", role: "assistant", text: "Party!" },
      { id: "u3", role: "user", text: "and now?", startedAt: 3, durationMs: 500 },
    ];
    const { container, rerender } = render(<TranscriptView blocks={blocks} initialTurns={3} bottomAligned agentMascot={{ name: "cat", color: "#f80" }} />);
    const stacked = [...container.querySelectorAll("[data-prompt-anchor]")].map((m) => [m.getAttribute("data-prompt-anchor"), m.getAttribute("data-stacked-on-previous")]);
    expect(stacked).toEqual([["u1", null], ["u2", "true"], ["u3", null]]);
    expect(container.querySelector("[data-emoji-only]")?.textContent).toBe("🎉");
    expect(container.querySelectorAll("[data-bubble-tail]").length).toBe(2);
    rerender(<TranscriptView blocks={blocks} initialTurns={3} bottomAligned />);
    expect([container.querySelector("[data-emoji-only]"), container.querySelector("[data-bubble-tail]")]).toEqual([null, null]);
  });

  it("pops in only a reaction that came after the message was drawn", () => {
    const prompt: TranscriptBlock = { id: "u1", role: "user", text: "thanks!", startedAt: 1, durationMs: 500 };
    const { container, rerender } = render(<TranscriptView blocks={[prompt]} bottomAligned />);
    expect(container.querySelector("[data-orvo-reaction]")).toBeNull();
    rerender(<TranscriptView blocks={[prompt, { id: "a1", role: "assistant", text: "<reaction>👍</reaction>" }]} bottomAligned />);
    expect(container.querySelector("[data-orvo-reaction]")?.classList.contains("orvo-reaction-in")).toBe(true);
    const stored = render(<TranscriptView blocks={[{ ...prompt, orvoReaction: "👍" }]} bottomAligned />);
    expect(stored.container.querySelector("[data-orvo-reaction]")?.classList.contains("orvo-reaction-in")).toBe(false);
  });
});

describe("earlier turns", () => {
  const blocks: TranscriptBlock[] = [
    { id: "u1", role: "user", text: "one", durationMs: 1000 },
    { id: "a1", role: "assistant", text: "first" },
  ];
  const status = (c: HTMLElement) => c.querySelector("[data-load-earlier-status]")?.textContent ?? null;

  it("load as the reader scrolls up near the top, retrying after a failure", async () => {
    const outcomes = ["fail", "ok"];
    let release: (() => void) | undefined;
    const calls: string[] = [];
    const onLoadEarlier = (apply: () => void) =>
      new Promise<void>((resolve, reject) => {
        const outcome = outcomes.shift()!;
        calls.push(outcome);
        release = () => (outcome === "ok" ? (apply(), resolve()) : reject(new Error("offline")));
      });
    const { container } = render(<TranscriptView blocks={blocks} hasEarlier onLoadEarlier={onLoadEarlier} loadEarlierOnScroll />);
    const scroller = container.querySelector(".agent-transcript")!;
    expect(container.querySelector("[data-load-earlier]")).toBeNull();
    expect(status(container)).toBeNull();

    fireEvent.wheel(scroller, { deltaY: -40 });
    expect(status(container)).toBe("Loading earlier messages…");
    // Only one load at a time.
    fireEvent.wheel(scroller, { deltaY: -40 });
    expect(calls).toEqual(["fail"]);
    await act(async () => release!());
    expect(status(container)).toBe("Couldn't load earlier messages. Scroll up to retry.");

    fireEvent.wheel(scroller, { deltaY: 40 });
    expect(calls).toEqual(["fail"]);
    fireEvent.wheel(scroller, { deltaY: -40 });
    expect(calls).toEqual(["fail", "ok"]);
    await act(async () => release!());
    expect(status(container)).toBeNull();
  });

  it("keep the button without scroll loading", async () => {
    const { container, getByRole } = render(<TranscriptView blocks={blocks} hasEarlier onLoadEarlier={() => Promise.reject(new Error("offline"))} />);
    fireEvent.wheel(container.querySelector(".agent-transcript")!, { deltaY: -40 });
    expect(getByRole("button", { name: "Load earlier messages" })).toBeTruthy();
    await act(async () => getByRole("button", { name: "Load earlier messages" }).click());
    expect(getByRole("button", { name: "Couldn't load messages. Try again" })).toBeTruthy();
    expect(status(container)).toBeNull();
  });
});

describe("thinking placeholder", () => {
  const prompt: TranscriptBlock = { id: "u1", role: "user", text: "go", startedAt: Date.now() };
  const thought: TranscriptBlock = { id: "r1", role: "reasoning", text: "Weighing the options" };
  const tool: TranscriptBlock = { id: "t1", role: "tool", text: "Run ls", tool: { callId: "c1", title: "Run ls", kind: "execute", status: "in_progress" } };

  it.each([
    ["only thought so far", [prompt, thought], true],
    ["thought, then a tool", [prompt, thought, tool], false],
    ["a tool first", [prompt, tool], false],
  ])("a live turn that has %s shows it: %j", (_, turn, shown) => {
    const { container } = render(<TranscriptView blocks={turn as TranscriptBlock[]} busy />);
    const placeholder = container.querySelector("[data-thinking-placeholder]");
    expect(!!placeholder).toBe(shown);
    if (shown) {
      expect(placeholder!.textContent).toBe("Thinking…");
      expect(placeholder!.querySelector(".shimmer-text")).not.toBeNull();
      expect(container.textContent).not.toContain("Weighing the options");
    }
  });
});
