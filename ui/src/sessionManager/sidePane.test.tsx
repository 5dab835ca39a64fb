import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { SessionBoardCard } from "./board";
import { BOARD_WIDTH_KEY, boardWidthAt, stepBoardWidth } from "./boardView";
import { SessionBoardView, type SessionBoardViewProps } from "./views/SessionBoardView";
import { stubResizeObserver } from "../test/domStubs";

const card: SessionBoardCard = {
  sessionId: "s1",
  runId: "r1",
  title: "Fix the login flow",
  cwd: "/work/app",
  harness: "claude",
  model: "opus",
  status: "in_progress",
  queuedCount: 0,
  updatedAt: Date.now(),
};

beforeAll(() => {
  // jsdom measures nothing: the columns keep one row, and motion is off so the pane opens and closes at once.
  stubResizeObserver();
  window.matchMedia = ((query: string) => ({ matches: query.includes("reduce"), media: query, addEventListener() {}, removeEventListener() {} })) as unknown as typeof window.matchMedia;
});

afterEach(() => localStorage.clear());

function mount(over: Partial<SessionBoardViewProps> = {}) {
  const visible: boolean[] = [];
  const host = { current: null as HTMLElement | null };
  const props: SessionBoardViewProps = {
    cards: [card],
    cwd: "/work/app",
    recents: [],
    loading: false,
    error: null,
    onOpenSession: async () => true,
    onClose: () => undefined,
    onReload: async () => undefined,
    onHide: async () => undefined,
    activeSessionId: "s1",
    onWorkspaceHost: (el) => void (host.current = el),
    onPaneVisible: (v) => void visible.push(v),
    ...over,
  };
  const view = render(<SessionBoardView {...props} />);
  const openCard = async () => {
    await act(async () => {
      fireEvent.click(view.container.querySelector('[data-board-card="s1"]')!);
    });
  };
  const boardBasis = () => (view.container.querySelector("[data-session-board]") as HTMLElement).style.flexBasis;
  return { view, visible, host, openCard, boardBasis };
}

describe("the Session Manager's side pane", () => {
  it("opens beside the board at the stored width within 25..75, 48 when none is stored", async () => {
    const rows: [string | null, string][] = [
      ["90", "75%"],
      [null, "48%"],
      ["30", "30%"],
    ];
    for (const [stored, basis] of rows) {
      if (stored !== null) localStorage.setItem(BOARD_WIDTH_KEY, stored);
      const m = mount();
      expect(m.boardBasis(), "closed").toBe("");
      await m.openCard();
      expect(m.boardBasis(), String(stored)).toBe(basis);
      expect(screen.getByRole("separator", { name: "Board and session divider" }).getAttribute("aria-valuenow")).toBe(basis.replace("%", ""));
      expect(m.host.current?.getAttribute("aria-label")).toBe("Board session workspace");
      expect(m.visible).toEqual([false, true]);
      m.view.unmount();
      localStorage.clear();
    }
  });

  it("keeps the pane closed when the conversation is gone", async () => {
    const m = mount({ onOpenSession: async () => false });
    await m.openCard();
    expect(screen.queryByRole("separator")).toBeNull();
    expect(m.host.current).toBeNull();
  });

  it("moves the divider by arrow keys and stores the width; closing keeps it", async () => {
    const m = mount();
    await m.openCard();
    expect(screen.getByText("Fix the login flow", { selector: ".session-board-pane-title span" })).toBeTruthy();
    const divider = screen.getByRole("separator");
    for (const [key, basis] of [["ArrowRight", "53%"], ["ArrowLeft", "48%"], ["Enter", "48%"]] as const) {
      fireEvent.keyDown(divider, { key });
      expect(m.boardBasis(), key).toBe(basis);
    }
    for (let i = 0; i < 12; i++) fireEvent.keyDown(divider, { key: "ArrowLeft" });
    expect(m.boardBasis()).toBe("25%");
    expect(localStorage.getItem(BOARD_WIDTH_KEY)).toBe("25");
    fireEvent.click(screen.getByRole("button", { name: "Close session" }));
    expect(screen.queryByRole("separator")).toBeNull();
    expect(m.visible.at(-1)).toBe(false);
    expect(m.host.current).toBeNull();
    await m.openCard();
    expect(m.boardBasis()).toBe("25%");
  });

  it("titles the pane Session when no card is the pane's conversation", async () => {
    const m = mount({ activeSessionId: "gone" });
    await m.openCard();
    expect(screen.getByText("Session", { selector: ".session-board-pane-title span" })).toBeTruthy();
  });

  it("takes the divider's position as a percent of the view, within 25..75", () => {
    const rows: [number, number, number, number][] = [
      [600, 100, 1000, 50],
      [100, 100, 1000, 25],
      [1100, 100, 1000, 75],
      [350, 100, 1000, 25],
      [5, 0, 0, 48],
    ];
    for (const [x, left, width, percent] of rows) expect(boardWidthAt(x, left, width), `${x}`).toBe(percent);
    expect(stepBoardWidth(75, "ArrowRight")).toBe(75);
    expect(stepBoardWidth(50, "Home")).toBeNull();
  });
});

// A failing storage write leaves the width for this view only.
describe("a refused storage write", () => {
  it("still moves the divider", async () => {
    const m = mount();
    await m.openCard();
    const set = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    fireEvent.keyDown(screen.getByRole("separator"), { key: "ArrowRight" });
    expect(m.boardBasis()).toBe("53%");
    set.mockRestore();
  });
});
