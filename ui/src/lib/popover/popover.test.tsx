import { act, render } from "@testing-library/react";
import { useRef, useState } from "react";
import { attachSharedHoverHighlight, setHoverHighlightReporter } from "./hoverHighlight";
import { placePopover, type PlacementInput } from "./placement";
import { InsideDialogContext, Popover, PopoverHostContext } from "./Popover";
import { popoverLayerFor, StackLayer } from "./layers";
import { dismissLayerStack } from "./dismissal";

const viewport = { width: 1000, height: 800 };
const place = (input: Partial<PlacementInput>) =>
  placePopover({ anchor: { left: 100, top: 100, width: 80, height: 20 }, size: { width: 200, height: 300 }, viewport, ...input });

describe("placement", () => {
  it("flips upwards near the bottom only when the space above is larger", () => {
    const nearBottom = { left: 100, top: 700, width: 80, height: 20 };
    expect(place({ anchor: nearBottom })).toEqual({ side: "top", left: 100, bottom: 106, width: 200, maxHeight: 686 });
    const middle = { left: 100, top: 390, width: 80, height: 20 };
    const stays = place({ anchor: middle, size: { width: 200, height: 500 } });
    expect(stays.side).toBe("bottom");
    expect(stays.top).toBe(416);
    expect(stays.maxHeight).toBe(376);
  });

  it("caps the width at the window minus the padding and keeps 8px from both edges", () => {
    const wide = place({ size: { width: 1400, height: 100 }, anchor: { left: 600, top: 10, width: 10, height: 10 } });
    expect(wide.width).toBe(984);
    expect(wide.left).toBe(8);
    const right = place({ anchor: { left: 950, top: 10, width: 40, height: 10 } });
    expect(right.left).toBe(1000 - 200 - 8);
  });

  it.each([
    ["start", 100],
    ["center", 40],
    ["end", -20],
  ] as const)("aligns %s", (align, left) => {
    expect(place({ align, anchor: { left: 100, top: 100, width: 80, height: 20 } }).left).toBe(Math.max(8, left));
  });

  it("places beside the anchor and shrinks to the window", () => {
    const beside = place({ side: "right", gap: -4, anchor: { left: 900, top: 600, width: 50, height: 30 } });
    expect(beside.side).toBe("left");
    expect(beside.left).toBe(900 + 4 - 200);
    expect(beside.top).toBe(800 - 300 - 8);
    expect(beside.maxHeight).toBe(300);
  });

  it("honours the height bounds", () => {
    const bounded = place({ size: { width: 200, height: 900 }, maxHeight: 240 });
    expect(bounded.side).toBe("bottom");
    expect(bounded.maxHeight).toBe(240);
  });
});

describe("layers", () => {
  it.each([
    [undefined, false, 80],
    [StackLayer.submenu, false, 81],
    [undefined, true, 91],
    [StackLayer.submenu, true, 92],
    [StackLayer.toast, true, 100],
  ])("layer %s inside dialog %s is %d", (layer, inside, z) => {
    expect(popoverLayerFor(layer, inside)).toBe(z);
  });

  it("raises a submenu inside a dialog to 92", () => {
    render(
      <InsideDialogContext.Provider value={true}>
        <Popover anchor={{ x: 10, y: 10 }} layer={StackLayer.submenu} data-testid="sub">
          x
        </Popover>
      </InsideDialogContext.Provider>,
    );
    const outer = document.querySelector("[data-dialog-popover]") as HTMLElement;
    expect(outer.style.zIndex).toBe("92");
  });
});

function press(target: Element) {
  target.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, cancelable: true }));
}
function escape() {
  const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  document.body.dispatchEvent(event);
  return event;
}

function Nested({ innerEscape = true, log }: { innerEscape?: boolean; log: string[] }) {
  const [outer, setOuter] = useState(true);
  const [inner, setInner] = useState(true);
  const anchor = useRef<HTMLButtonElement>(null);
  return (
    <>
      <button ref={anchor} data-testid="anchor">
        open
      </button>
      <div data-testid="elsewhere" />
      {outer && (
        <Popover anchor={anchor} onDismiss={(reason) => (log.push(`outer:${reason}`), setOuter(false))}>
          <span data-testid="outer-body">outer</span>
          {inner && (
            <Popover
              anchor={{ x: 1, y: 1 }}
              dismissOnEscape={innerEscape}
              onDismiss={(reason) => (log.push(`inner:${reason}`), setInner(false))}
            >
              <span data-testid="inner-body">inner</span>
            </Popover>
          )}
        </Popover>
      )}
    </>
  );
}

describe("dismissal", () => {
  afterEach(() => expect(dismissLayerStack).toHaveLength(0));

  it("closes the inner popover first on Escape, then the outer", () => {
    const log: string[] = [];
    const view = render(<Nested log={log} />);
    expect(dismissLayerStack).toHaveLength(2);
    let event!: KeyboardEvent;
    act(() => {
      event = escape();
    });
    expect(event.defaultPrevented).toBe(true);
    expect(log).toEqual(["inner:escape"]);
    act(() => void escape());
    expect(log).toEqual(["inner:escape", "outer:escape"]);
    view.unmount();
  });

  it("lets Escape reach the popover below when the inner one ignores it", () => {
    const log: string[] = [];
    const view = render(<Nested log={log} innerEscape={false} />);
    act(() => void escape());
    expect(log).toEqual(["outer:escape"]);
    view.unmount();
  });

  it("ignores presses inside the surface, a nested popover and the anchor; others close", () => {
    const log: string[] = [];
    const view = render(<Nested log={log} />);
    act(() => press(view.getByTestId("inner-body")));
    expect(log).toEqual([]);
    act(() => press(view.getByTestId("outer-body")));
    expect(log).toEqual(["inner:outside"]);
    act(() => press(view.getByTestId("anchor")));
    expect(log).toEqual(["inner:outside"]);
    act(() => press(view.getByTestId("elsewhere")));
    expect(log).toEqual(["inner:outside", "outer:outside"]);
    view.unmount();
  });

  it("counts the anchor as outside in host mode and honours ignore", () => {
    const host = document.createElement("div");
    document.body.appendChild(host);
    const log: string[] = [];
    function Hosted() {
      const anchor = useRef<HTMLButtonElement>(null);
      return (
        <PopoverHostContext.Provider value={host}>
          <button ref={anchor} data-testid="anchor" />
          <div className="keep" data-testid="kept" />
          <Popover anchor={anchor} ignore=".keep" onDismiss={(reason) => log.push(reason)}>
            hosted
          </Popover>
        </PopoverHostContext.Provider>
      );
    }
    const view = render(<Hosted />);
    expect(host.textContent).toBe("hosted");
    act(() => press(view.getByTestId("kept")));
    expect(log).toEqual([]);
    act(() => press(view.getByTestId("anchor")));
    expect(log).toEqual(["outside"]);
    view.unmount();
    host.remove();
  });

  it("keeps an unplaceable surface hidden", () => {
    const view = render(
      <Popover anchor={{ current: null }} data-testid="content">
        body
      </Popover>,
    );
    const outer = document.querySelector("[data-popover-side]") as HTMLElement;
    expect(outer.style.visibility).toBe("hidden");
    expect(view.getByTestId("content").className).not.toContain("popover-open");
    view.unmount();
  });
});

describe("shared hover highlight", () => {
  function list() {
    const container = document.createElement("div");
    container.innerHTML = `
      <span id="hl"></span>
      <div data-shared-hover-continuity>
        <button id="a" role="menuitem">A</button>
        <div id="gap"></div>
        <button id="b" role="menuitem">B</button>
      </div>
      <button id="off" role="menuitem" aria-disabled="true">Off</button>
      <div id="plain"></div>
      <button id="danger" role="menuitem" data-shared-hover-tone="danger">Delete</button>`;
    document.body.appendChild(container);
    const span = container.querySelector("#hl") as HTMLElement;
    const stop = attachSharedHoverHighlight(container, span);
    const move = (id: string) =>
      container.querySelector(`#${id}`)!.dispatchEvent(new MouseEvent("pointermove", { bubbles: true }));
    return { container, span, stop, move, byId: (id: string) => container.querySelector(`#${id}`)! };
  }

  it("follows enabled items, hides over disabled ones, stays across a continuity gap", () => {
    const { container, span, stop, move, byId } = list();
    move("a");
    expect(byId("a").getAttribute("data-shared-hover-active")).toBe("true");
    expect(span.getAttribute("data-visible")).toBe("true");
    move("gap");
    expect(byId("a").getAttribute("data-shared-hover-active")).toBe("true");
    move("b");
    expect(byId("a").hasAttribute("data-shared-hover-active")).toBe(false);
    expect(byId("b").getAttribute("data-shared-hover-active")).toBe("true");
    move("off");
    expect(span.hasAttribute("data-visible")).toBe(false);
    move("a");
    move("plain");
    expect(span.hasAttribute("data-visible")).toBe(false);
    move("danger");
    expect(span.getAttribute("data-shared-hover-highlight-tone")).toBe("danger");
    container.dispatchEvent(new MouseEvent("pointerleave"));
    expect(span.hasAttribute("data-visible")).toBe(false);
    stop();
    container.remove();
  });

  it("logs why each hide happened", async () => {
    const { container, stop, move, byId } = list();
    byId("plain").className = "row spacer wide extra";
    const hides: string[] = [];
    setHoverHighlightReporter((kind, _c, _item, reason) => kind === "hide" && hides.push(reason ?? ""));
    try {
      move("a");
      move("off");
      move("a");
      move("plain");
      (byId("b") as HTMLElement).focus();
      (byId("off") as HTMLElement).setAttribute("tabindex", "0");
      (byId("off") as HTMLElement).focus();
      (byId("a") as HTMLElement).focus();
      // A key press forgets the pointer, so focus leaving is the reason.
      byId("a").dispatchEvent(new KeyboardEvent("keydown", { bubbles: true }));
      (byId("a") as HTMLElement).blur();
      move("b");
      container.dispatchEvent(new MouseEvent("pointerleave"));
      move("a");
      byId("a").remove();
      await new Promise((r) => requestAnimationFrame(() => r(null)));
      await new Promise((r) => requestAnimationFrame(() => r(null)));
      expect(hides).toEqual([
        "pointer is over a disabled item",
        "pointer crossed div.row.spacer.wide, outside this list's glide region",
        "focus moved to a disabled item",
        "focus left the list",
        "pointer left the list",
        "item was removed or re-rendered",
      ]);
    } finally {
      setHoverHighlightReporter(null);
      stop();
      container.remove();
    }
  });
});
