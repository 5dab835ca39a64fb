import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { ZenView, readZenSplit } from "./ZenView";
import { startZenDrag, zenDragState } from "./drag";
import type { ZenChatRow, ZenGrid } from "./grid";

const chat = (id: string, updatedAt = 0): ZenChatRow => ({ id, cwd: "/work/app", title: `Chat ${id}`, harness: "claude", model: "", updatedAt, hidden: false });
const chats = ["a", "b", "c", "d", "e"].map((id, i) => chat(id, i));

function Harness({ start }: { start: ZenGrid }) {
  const [grid, setGrid] = useState(start);
  return (
    <ZenView
      grid={grid}
      chats={chats}
      focusedId={grid.columns[0]?.[0] ?? null}
      tool="chat"
      pinned={false}
      renderPane={(id) => <div>pane {id}</div>}
      onGridChange={setGrid}
      onFocus={() => {}}
      onShow={() => {}}
      onNewChat={() => {}}
      onToolChange={() => {}}
      onTogglePin={() => {}}
      onSettings={() => {}}
      onExit={() => {}}
    />
  );
}

const g = (...rows: string[][]): ZenGrid => ({ columns: rows, overflow: [] });

describe("zen view", () => {
  it("labels the add button and the leave button", () => {
    const cases: Array<[ZenGrid, string]> = [
      [g(["a"]), "Add a chat below"],
      [g(["a"], ["b"]), "Add a chat beside"],
      [g(["a", "b"], ["c", "d"]), "Zen shows four chats at most"],
    ];
    for (const [grid, label] of cases) {
      const view = render(<Harness start={grid} />);
      expect(screen.getByRole("button", { name: label })).toBeTruthy();
      expect(screen.getByRole("button", { name: "Leave Zen mode (Ctrl+Alt+Z)" })).toBeTruthy();
      view.unmount();
    }
  });

  it("opens a pending spot, cancels it, and removes chats down to \"No chat open\"", () => {
    render(<Harness start={g(["a"], ["b"])} />);
    fireEvent.click(screen.getByRole("button", { name: "Add a chat beside" }));
    expect(screen.getByRole("region", { name: "New chat spot" })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Cancel split" }).length).toBe(2);
    fireEvent.click(screen.getAllByRole("button", { name: "Cancel split" })[0]);
    expect(screen.queryByRole("region", { name: "New chat spot" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Remove Chat a from Zen" }));
    expect(screen.queryByRole("button", { name: /Remove .* from Zen/ })).toBeNull();
    expect(screen.getByText("pane b")).toBeTruthy();
  });

  it("shows \"No chat open\" for an empty grid", () => {
    render(<Harness start={g()} />);
    expect(screen.getByRole("heading", { name: "No chat open" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Add a chat below" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("reads stored split shares clamped", () => {
    const cases: Array<[string | null, number]> = [["0.9", 0.8], ["abc", 0.5], [null, 0.5], ["0.3", 0.3]];
    for (const [stored, want] of cases) {
      if (stored === null) localStorage.removeItem("orvex.zenSplit.v1:chats");
      else localStorage.setItem("orvex.zenSplit.v1:chats", stored);
      expect(readZenSplit("chats"), String(stored)).toBe(want);
    }
  });

  it("starts a drag only after 5 px and cancels it on Escape", () => {
    const button = document.createElement("button");
    document.body.append(button);
    const drops: unknown[] = [];
    const clicks: number[] = [];
    button.addEventListener("click", () => clicks.push(1));
    const press = { button: 0, clientX: 10, clientY: 10, pointerId: 1, currentTarget: button };
    const move = (x: number) => window.dispatchEvent(Object.assign(new MouseEvent("pointermove", { clientX: x, clientY: 10 }), { pointerId: 1 }));
    const up = (x: number) => window.dispatchEvent(Object.assign(new MouseEvent("pointerup", { clientX: x, clientY: 10 }), { pointerId: 1 }));

    startZenDrag(press, "a", "Chat a", () => true, (p) => drops.push(p));
    move(13);
    expect(zenDragState()).toBeNull();
    up(13);
    button.click();
    expect(clicks).toEqual([1]);

    startZenDrag(press, "a", "Chat a", () => true, (p) => drops.push(p));
    move(30);
    expect(zenDragState()).toMatchObject({ id: "a", label: "Chat a", x: 30, over: null });
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(zenDragState()).toBeNull();
    up(30);
    expect(drops).toEqual([]);
    button.remove();
  });
});
