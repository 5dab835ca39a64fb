import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { prefs } from "../lib/preferences";
import { SessionRow } from "./views/SessionRow";
import type { SidebarSession } from "./sessionList";

const session = (over: Partial<SidebarSession> = {}): SidebarSession => ({ id: "s1", cwd: "/home/u/app", harness: "claude", model: "claude-opus-4-1", title: "Fix the parser", updatedAt: 1, ...over });

afterEach(() => {
  cleanup();
  prefs.compactModelLabels.save(false);
  vi.useRealTimers();
});

describe("session rows", () => {
  it("a compact row shows its model only while compact model labels are on, following the change", () => {
    render(<SessionRow session={session({ providerAccountId: "work" })} compact now={10} onSelect={() => {}} />);
    const line = () => document.querySelector("[data-compact-model]");
    expect(line()).toBeNull();
    act(() => prefs.compactModelLabels.save(true));
    expect(line()?.textContent).toMatch(/^Model: .+ · .+$/);
    act(() => prefs.compactModelLabels.save(false));
    expect(line()).toBeNull();
  });

  it("the model text names the running turn's model over the next turn's choice, and the choice again once the turn ends", () => {
    prefs.compactModelLabels.save(true);
    const chosen = session({ harness: "claude", model: "claude:opus-4.6", providerAccountId: "work" });
    const { rerender } = render(<SessionRow session={chosen} compact now={10} onSelect={() => {}} />);
    const text = () => document.querySelector("[data-compact-model] .session-model")?.textContent;
    const idle = text();
    expect(idle).toMatch(/^Opus.* · /);
    rerender(<SessionRow session={{ ...chosen, activeTurnModel: { harness: "claude", id: "claude:sonnet-4.6", name: "Sonnet 4.6" } }} busy compact now={10} onSelect={() => {}} />);
    expect(text()).toMatch(/^Sonnet 4\.6 · /);
    // A tool that reports only its raw id: the catalogue's name for a listed id, else the id.
    rerender(<SessionRow session={{ ...chosen, activeTurnModel: { harness: "claude", id: "claude:sonnet-4.6", name: "" } }} busy compact now={10} onSelect={() => {}} />);
    expect(text()).toMatch(/^Sonnet 4\.6 · /);
    rerender(<SessionRow session={{ ...chosen, activeTurnModel: { harness: "claude", id: "fixture-model-x", name: "fixture-model-x" } }} busy compact now={10} onSelect={() => {}} />);
    expect(text()).toMatch(/^fixture-model-x · /);
    rerender(<SessionRow session={chosen} compact now={10} onSelect={() => {}} />);
    expect(text()).toBe(idle);
  });

  it("a compact row without a model shows no model line", () => {
    prefs.compactModelLabels.save(true);
    render(<SessionRow session={session({ model: undefined })} compact now={10} onSelect={() => {}} />);
    expect(document.querySelector("[data-compact-model]")).toBeNull();
  });

  it.each([
    [{ additions: 1234, deletions: 5 }, "+1,234 \u22125"],
    [{ additions: 0, deletions: 0 }, "+0 \u22120"],
    [{}, null],
  ])("the dense row's preview card shows the changes %o", (counts, expected) => {
    vi.useFakeTimers();
    render(<SessionRow session={session(counts)} dense now={10} onSelect={() => {}} />);
    fireEvent.pointerEnter(document.querySelector(".session-row")!, { pointerType: "mouse" });
    act(() => vi.advanceTimersByTime(1000));
    const card = document.querySelector("[data-session-preview]");
    expect(card).not.toBeNull();
    const row = [...card!.querySelectorAll(".session-preview-details > div")].find((d) => d.querySelector("dt")?.textContent === "Changes");
    expect(row?.querySelector("dd")?.textContent ?? null).toBe(expected);
  });
});
