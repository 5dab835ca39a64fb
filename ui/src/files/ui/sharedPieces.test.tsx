import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup } from "@testing-library/react";
import { ContextMenu } from "./ContextMenu";
import { extensionChains } from "./fileIcons";
import { iconIdFor } from "./fileIcons";
import { iconTheme } from "./iconThemeData";
import { menuKey, type MenuEntry } from "./menuModel";
import { shouldContainWheel } from "./wheelContainment";
import { FILE_DRAG_EVENT, useFileDrag, type FileDragDetail } from "./useFileDrag";

afterEach(cleanup);

const items: MenuEntry[] = [
  { kind: "item", id: "open", label: "Open", disabled: true },
  { kind: "sep" },
  { kind: "item", id: "copy", label: "Copy", count: 3 },
  { kind: "item", id: "more", label: "More", submenu: [{ kind: "item", id: "a", label: "A" }, { kind: "item", id: "b", label: "B" }] },
];

describe("context menu", () => {
  it("opens on a disabled first item that Enter does not pick, and walks over separators", async () => {
    const onPick = vi.fn();
    const onClose = vi.fn();
    render(<ContextMenu x={10} y={10} items={items} onPick={onPick} onClose={onClose} />);
    const menu = screen.getByRole("menu", { name: "File actions" });
    const active = () => menu.querySelector("[data-active]")?.getAttribute("aria-label");
    expect(active()).toBe("Open");
    fireEvent.keyDown(menu, { key: "Enter" });
    expect(onPick).not.toHaveBeenCalled();
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(active()).toBe("Copy, 3");
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    expect(active()).toBe("More");
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    expect(active()).toBe("Open");
  });

  it("closes an open submenu on Escape before the menu, and picks from it", () => {
    const onPick = vi.fn();
    const onClose = vi.fn();
    render(<ContextMenu x={10} y={10} items={items} onPick={onPick} onClose={onClose} />);
    const menu = screen.getByRole("menu", { name: "File actions" });
    fireEvent.keyDown(menu, { key: "ArrowUp" });
    fireEvent.keyDown(menu, { key: "ArrowRight" });
    expect(screen.getByRole("menu", { name: "More" })).toBeTruthy();
    act(() => void fireEvent.keyDown(menu, { key: "Escape" }));
    expect(screen.queryByRole("menu", { name: "More" })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(menu, { key: "Enter" });
    fireEvent.keyDown(menu, { key: "ArrowDown" });
    fireEvent.keyDown(menu, { key: "Enter" });
    expect(onPick).toHaveBeenCalledWith("b");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keyboard model: Left goes back only with a back handler and no submenu", () => {
    const state = { active: 2, open: -1, subActive: -1 };
    expect(menuKey(items, state, "ArrowLeft", true)).toEqual({ kind: "back" });
    expect(menuKey(items, state, "ArrowLeft", false)).toEqual({ kind: "none" });
    expect(menuKey(items, { active: 3, open: 3, subActive: -1 }, "ArrowUp", true)).toEqual({
      kind: "state",
      state: { active: 3, open: 3, subActive: 1 },
    });
  });
});

describe("file icons", () => {
  it("tries the name, then extension chains from the longest", () => {
    expect(extensionChains("a.test.ts")).toEqual(["test.ts", "ts"]);
    expect(extensionChains(".eslintrc.json")).toEqual(["json"]);
    expect(iconIdFor(iconTheme, { name: "package.json" })).toBe(iconTheme.fileNames["package.json"]);
    expect(iconIdFor(iconTheme, { name: "A.TEST.TS" })).toBe(iconTheme.fileExtensions["test.ts"]);
    expect(iconIdFor(iconTheme, { name: "x.unknownext" })).toBe(iconTheme.file);
    expect(iconIdFor(iconTheme, { name: "src", isDir: true, isOpen: true })).toBe(iconTheme.folderNamesExpanded["src"]);
    expect(iconIdFor(iconTheme, { name: "zzq", isDir: true })).toBe(iconTheme.folder);
    expect(iconTheme.url(iconIdFor(iconTheme, { name: "main.rs" }))).toBeTruthy();
  });
});

describe("wheel containment", () => {
  it("stops a wheel at the container's edge unless an inner element can scroll", () => {
    const container = document.createElement("div");
    const inner = document.createElement("div");
    container.appendChild(inner);
    document.body.appendChild(container);
    Object.defineProperties(container, { scrollHeight: { value: 200 }, clientHeight: { value: 100 } });
    container.scrollTop = 0;
    expect(shouldContainWheel(container, inner, 0, -10)).toBe(true);
    expect(shouldContainWheel(container, inner, 0, 10)).toBe(false);
    inner.style.overflowY = "auto";
    Object.defineProperties(inner, { scrollHeight: { value: 50 }, clientHeight: { value: 20 }, scrollTop: { value: 5, writable: true } });
    expect(shouldContainWheel(container, inner, 0, -10)).toBe(false);
    expect(shouldContainWheel(container, inner, 0, -10, true)).toBe(false);
    container.remove();
  });
});

function Draggable() {
  const drag = useFileDrag({ path: "/p/a.ts", name: "a.ts" });
  return (
    <button type="button" {...drag}>
      a.ts
    </button>
  );
}

describe("file drag", () => {
  it("starts after five pixels, announces moves, the drop and the end, then swallows a click", () => {
    const heard: FileDragDetail[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent<FileDragDetail>).detail);
    window.addEventListener(FILE_DRAG_EVENT, listener);
    const onClick = vi.fn();
    render(
      <div onClick={onClick}>
        <Draggable />
      </div>,
    );
    const button = screen.getByRole("button");
    fireEvent.pointerDown(button, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 12, clientY: 12 });
    expect(heard).toEqual([]);
    fireEvent.pointerMove(window, { clientX: 20, clientY: 10 });
    expect(document.documentElement.classList.contains("is-explorer-file-dragging")).toBe(true);
    expect(document.querySelector(".explorer-file-drag-preview")?.textContent).toBe("a.ts");
    fireEvent.pointerUp(window, { clientX: 30, clientY: 40 });
    expect(heard.map((d) => d.type)).toEqual(["move", "drop", "end"]);
    expect(heard[1]).toEqual({ type: "drop", path: "/p/a.ts", x: 30, y: 40 });
    expect(document.querySelector(".explorer-file-drag-preview")).toBeNull();
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
    window.removeEventListener(FILE_DRAG_EVENT, listener);
  });
});
