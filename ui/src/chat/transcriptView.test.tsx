import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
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
});
