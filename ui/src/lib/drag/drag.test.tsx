import { fireEvent, render } from "@testing-library/react";
import { createAnimatedReorder } from "./animatedReorder";
import { createListReorder } from "./listReorder";
import { createDragState, tabStripTargetAt } from "./dragStates";
import { RevealBlock } from "./hooks";
import { revealItemInDir, openUrl } from "./opener";
import { moveItem } from "./shared";
import { nextTabSlots, finishTabSlot } from "./tabSlots";

function rectAt(left: number, top: number, width: number, height: number): DOMRect {
  return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} } as DOMRect;
}

function row(count: number, width = 100, axis: "x" | "y" = "x") {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const ids = Array.from({ length: count }, (_, i) => String.fromCharCode(97 + i));
  const elements = ids.map((id, i) => {
    const element = document.createElement("div");
    element.id = id;
    element.getBoundingClientRect = () => (axis === "x" ? rectAt(i * width, 0, width, 20) : rectAt(0, i * width, 200, width));
    container.appendChild(element);
    return element;
  });
  return { container, ids, elements, cleanup: () => container.remove() };
}

function pointer(type: string, x: number, init: Partial<{ buttons: number; pointerId: number; y: number }> = {}) {
  const event = new MouseEvent(type, { bubbles: true, clientX: x, clientY: init.y ?? x, buttons: init.buttons ?? 1 });
  Object.defineProperty(event, "pointerId", { value: init.pointerId ?? 1 });
  Object.defineProperty(event, "pointerType", { value: "mouse" });
  window.dispatchEvent(event);
}

const down = (x: number) => ({ button: 0, pointerId: 1, clientX: x, clientY: x, target: null });

describe("moveItem", () => {
  it.each([
    [[1, 2, 3], 0, 2, [2, 3, 1]],
    [[1, 2, 3], 2, 0, [3, 1, 2]],
  ])("%j %d→%d", (list, from, to, result) => {
    expect(moveItem(list, from, to)).toEqual(result);
  });
  it("returns the same list for no move or bad indices", () => {
    const list = [1, 2];
    expect(moveItem(list, 1, 1)).toBe(list);
    expect(moveItem(list, 0, 5)).toBe(list);
    expect(moveItem(list, -1, 0)).toBe(list);
  });
});

describe("animated reorder", () => {
  function setup(count = 3) {
    const r = row(count);
    const onReorder = vi.fn();
    const controller = createAnimatedReorder({ ids: () => r.ids, onReorder, axis: "x" });
    r.ids.forEach((id, i) => controller.setItemRef(id, r.elements[i]));
    return { ...r, onReorder, controller };
  }

  it("starts at 5px and moves the item to its nearest slot", () => {
    const { controller, onReorder, cleanup, elements } = setup();
    controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 54);
    expect(elements[0].hasAttribute("data-dragging")).toBe(false);
    pointer("pointermove", 55);
    expect(elements[0].hasAttribute("data-dragging")).toBe(true);
    expect(controller.draggingId()).toBe("a");
    pointer("pointermove", 200);
    pointer("pointerup", 200, { buttons: 0 });
    expect(onReorder).toHaveBeenLastCalledWith(["b", "a", "c"], "a");
    controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 260);
    pointer("pointerup", 260, { buttons: 0 });
    expect(onReorder).toHaveBeenLastCalledWith(["b", "c", "a"], "a");
    expect(elements[0].style.transform).toBe("");
    controller.destroy();
    cleanup();
  });

  it("clamps the last tab past the end and calls nothing when released there", () => {
    const { controller, onReorder, cleanup } = setup();
    controller.onItemPointerDown("c", down(250));
    pointer("pointermove", 400);
    pointer("pointermove", 900);
    pointer("pointerup", 900, { buttons: 0 });
    expect(onReorder).not.toHaveBeenCalled();
    expect(controller.consumeClick()).toBe(true);
    cleanup();
  });

  it("puts the item back when the window loses focus or Escape is pressed", () => {
    const { controller, onReorder, cleanup, elements } = setup();
    controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 260);
    window.dispatchEvent(new Event("blur"));
    pointer("pointerup", 260, { buttons: 0 });
    expect(onReorder).not.toHaveBeenCalled();
    expect(elements[0].hasAttribute("data-dragging")).toBe(false);
    controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 260);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    pointer("pointerup", 260, { buttons: 0 });
    expect(onReorder).not.toHaveBeenCalled();
    cleanup();
  });

  it("never drags a single item, ignores other buttons and other pointers", () => {
    const single = setup(1);
    single.controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 300);
    expect(single.controller.draggingId()).toBeNull();
    single.cleanup();

    const { controller, onReorder, cleanup } = setup();
    controller.onItemPointerDown("a", { ...down(50), button: 2 });
    pointer("pointermove", 300);
    expect(controller.draggingId()).toBeNull();
    controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 300, { pointerId: 7 });
    expect(controller.draggingId()).toBeNull();
    pointer("pointerup", 50, { buttons: 0 });
    expect(onReorder).not.toHaveBeenCalled();
    expect(controller.consumeClick()).toBe(false);
    cleanup();
  });

  it("swallows clicks for 400ms after a drop", () => {
    vi.useFakeTimers();
    const { controller, cleanup } = setup();
    controller.onItemPointerDown("a", down(50));
    pointer("pointermove", 160);
    pointer("pointerup", 160, { buttons: 0 });
    expect(controller.consumeClick()).toBe(true);
    vi.advanceTimersByTime(399);
    expect(controller.consumeClick()).toBe(true);
    vi.advanceTimersByTime(2);
    expect(controller.consumeClick()).toBe(false);
    vi.useRealTimers();
    cleanup();
  });
});

describe("list reorder", () => {
  it("reorders, drops on items and groups, and refuses what canDropOn refuses", () => {
    const r = row(3, 40, "y");
    const group = document.createElement("div");
    group.getBoundingClientRect = () => rectAt(0, 500, 200, 40);
    const onReorder = vi.fn();
    const onDropOnItem = vi.fn();
    const onDropOnGroup = vi.fn();
    const controller = createListReorder({
      ids: () => r.ids,
      onReorder,
      axis: "y",
      onDropOnItem,
      onDropOnGroup,
      canDropOn: (_dragged, kind, target) => !(kind === "tab" && target === "c"),
    });
    r.ids.forEach((id, i) => controller.setItemRef(id, r.elements[i]));
    controller.setGroupDropRef("g", group);

    controller.onItemPointerDown("a", { ...down(10), clientY: 10 });
    pointer("pointermove", 10, { y: 118 });
    pointer("pointerup", 10, { y: 118, buttons: 0 });
    expect(onReorder).toHaveBeenCalledWith(["b", "c", "a"], "a");

    controller.onItemPointerDown("a", { ...down(10), clientY: 10 });
    pointer("pointermove", 10, { y: 60 });
    expect(controller.state().dropTarget).toEqual({ kind: "tab", id: "b", allowed: true });
    pointer("pointerup", 10, { y: 60, buttons: 0 });
    expect(onDropOnItem).toHaveBeenCalledWith("a", "b");

    controller.onItemPointerDown("a", { ...down(10), clientY: 10 });
    pointer("pointermove", 10, { y: 100 });
    pointer("pointerup", 10, { y: 100, buttons: 0 });
    expect(onDropOnItem).toHaveBeenCalledTimes(1);

    controller.onItemPointerDown("b", { ...down(10), clientY: 60 });
    pointer("pointermove", 10, { y: 510 });
    pointer("pointerup", 10, { y: 510, buttons: 0 });
    expect(onDropOnGroup).toHaveBeenCalledWith("b", "g");

    const noDrag = document.createElement("span");
    noDrag.setAttribute("data-no-drag", "");
    r.elements[0].appendChild(noDrag);
    controller.onItemPointerDown("a", { ...down(10), clientY: 10, target: noDrag });
    pointer("pointermove", 10, { y: 118 });
    expect(controller.state().draggingId).toBeNull();
    r.cleanup();
  });
});

describe("tab slots", () => {
  const items = (...ids: string[]) => ids.map((id) => ({ id }));
  const shape = (entries: ReturnType<typeof nextTabSlots<{ id: string }>>) =>
    entries.map((entry) => `${entry.id}${entry.closing ? "-" : ""}${entry.opening ? "+" : ""}`);

  it("keeps two closing neighbours in their old order", () => {
    let slots = nextTabSlots([], items("a", "b", "c", "d"), true);
    slots = nextTabSlots(slots, items("a", "d"), true, new Map([["b", 120]]));
    expect(shape(slots)).toEqual(["a", "b-", "c-", "d"]);
    expect(slots[1].width).toBe(120);
    slots = finishTabSlot(slots, "b") as typeof slots;
    expect(shape(slots)).toEqual(["a", "c-", "d"]);
  });

  it("opens new tabs, shows replacements and non-animated lists at once", () => {
    let slots = nextTabSlots([], items("a"), true);
    expect(shape(slots)).toEqual(["a"]);
    slots = nextTabSlots(slots, items("a", "b"), true);
    expect(shape(slots)).toEqual(["a", "b+"]);
    expect(shape(finishTabSlot(slots, "b") as typeof slots)).toEqual(["a", "b"]);
    expect(shape(nextTabSlots(slots, items("x", "y"), true))).toEqual(["x", "y"]);
    expect(shape(nextTabSlots(slots, items("b"), false))).toEqual(["b"]);
    expect(shape(nextTabSlots(nextTabSlots(slots, items("b"), true), items("b"), true))).toEqual(["a-", "b+"]);
  });
});

describe("drag states and hit tests", () => {
  it("republishes only when a field changes", () => {
    const state = createDragState<{ fromId: string; overId: string | null }>();
    const heard = vi.fn();
    state.subscribe(heard);
    state.set(null);
    state.set({ fromId: "a", overId: null });
    state.set({ fromId: "a", overId: null });
    state.set({ fromId: "a", overId: "p" });
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("finds the nearest tab of the strip and the side of its centre", () => {
    const strip = document.createElement("div");
    strip.setAttribute("data-title-tab-strip", "");
    ["t1", "t2"].forEach((id, i) => {
      const tab = document.createElement("div");
      tab.setAttribute("data-title-tab-id", id);
      tab.getBoundingClientRect = () => rectAt(i * 100, 0, 100, 30);
      strip.appendChild(tab);
    });
    document.body.appendChild(strip);
    expect(tabStripTargetAt(strip.children[1], 120)).toEqual({ tabId: "t2", position: "before" });
    expect(tabStripTargetAt(strip, 400)).toEqual({ tabId: "t2", position: "after" });
    expect(tabStripTargetAt(document.body, 10)).toBeNull();
    strip.remove();
  });
});

describe("opener", () => {
  it("calls the framework's opener commands, wrapping a single path", async () => {
    const calls: Array<[string, unknown]> = [];
    window.__ORVEX__ = { invoke: async (name, args) => void calls.push([name, args]), listen: () => () => {} };
    await openUrl("https://example.com");
    await revealItemInDir("/home/a/x.txt");
    await revealItemInDir(["/a", "/b"]);
    expect(calls).toEqual([
      ["plugin:opener|open_url", { url: "https://example.com" }],
      ["plugin:opener|reveal_item_in_dir", { paths: ["/home/a/x.txt"] }],
      ["plugin:opener|reveal_item_in_dir", { paths: ["/a", "/b"] }],
    ]);
    delete window.__ORVEX__;
  });
});

describe("reveal block", () => {
  it("animates in after being closed and stops rendering at the end of its closing animation", () => {
    const view = render(<RevealBlock open={true}>body</RevealBlock>);
    const block = () => view.container.firstElementChild as HTMLElement | null;
    expect(block()!.className).toBe("");
    view.rerender(<RevealBlock open={false}>body</RevealBlock>);
    expect(block()!.className).toBe("reveal-height-out");
    expect(block()!.hasAttribute("inert")).toBe(true);
    fireEvent.animationEnd(block()!.firstElementChild!);
    expect(block()).not.toBeNull();
    fireEvent.animationEnd(block()!);
    expect(block()).toBeNull();
    view.rerender(<RevealBlock open={true}>body</RevealBlock>);
    expect(block()!.className).toBe("reveal-height-in");
  });
});
