import { act, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge } from "../harness/testing/fakeBridge";

const flush = () => vi.advanceTimersByTimeAsync(20);
import { resetBookmarks } from "./bookmarks";
import * as store from "./store";
import { BrowserView } from "./views/BrowserView";

// jsdom lays nothing out: the page area gets a size of its own here.
function sizePageArea() {
  const rect = { left: 100, top: 80, right: 900, bottom: 680, width: 800, height: 600, x: 100, y: 80, toJSON: () => ({}) };
  return vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    return (this.matches("[data-browser-page], .browser-page-area") ? rect : { ...rect, width: 0, height: 0, right: 0, bottom: 0 }) as DOMRect;
  });
}

describe("browser pane view", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = new FakeBridge().install();
    for (const name of ["browser_open", "browser_select", "browser_set_bounds", "browser_set_visible", "browser_zoom", "browser_context_element"])
      bridge.handle(name, () => null);
    bridge.handle("browser_screenshot", () => "c3RpbGw=");
    bridge.handle("browser_local_servers", () => []);
    localStorage.clear();
    localStorage.setItem(store.TABS_KEY, JSON.stringify({ tabs: [{ id: 4, url: "https://page.example/", title: "Page" }], active: 4 }));
    store.resetBrowserStore();
    resetBookmarks();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.__ORVEX__;
  });

  async function openedView() {
    sizePageArea();
    Object.defineProperty(window, "devicePixelRatio", { value: 2, configurable: true });
    const view = render(<BrowserView active />);
    await act(() => flush());
    expect(bridge.commands("browser_open")[0]?.args).toEqual({ tab: 4, url: "https://page.example/", bounds: { x: 200, y: 160, width: 1600, height: 1200 } });
    await act(() => flush());
    return view;
  }

  it.each([
    { layout: "full page", props: {}, first: "header", dragged: true },
    { layout: "inset tab", props: { tabbed: true }, first: "tablist", dragged: false },
    { layout: "side panel", props: { panel: true }, first: "tablist", dragged: false },
  ])("the $layout leads with its $first row", async ({ props, first, dragged }) => {
    render(<BrowserView active {...props} />);
    await act(() => flush());
    const rows = [...screen.getByRole("region", { name: "Browser" }).children].slice(0, 2);
    expect(rows[0].matches(first === "header" ? "header" : "[role=tablist]")).toBe(true);
    expect(rows[1].matches(first === "header" ? "[role=tablist]" : ".browser-toolbar")).toBe(true);
    // The header row is the window's drag region around the toolbar: a press on it moves the window, one on its field does not.
    expect(rows[0].hasAttribute("data-window-drag-region")).toBe(dragged);
    fireEvent.pointerDown(rows[0], { button: 0 });
    fireEvent.pointerDown(screen.getByPlaceholderText("Search or type an address"), { button: 0 });
    await act(() => flush());
    expect(bridge.commands("plugin:window|start_dragging")).toHaveLength(dragged ? 1 : 0);
  });

  it("opens the page menu over a still of the page for its own tab only", async () => {
    const view = await openedView();
    bridge.emit("browser://context-menu", { tab: 9, x: 10, y: 10, kind: "page", pageUrl: "https://page.example/" });
    await act(() => flush());
    expect(screen.queryByRole("menu", { name: "Page actions" })).toBeNull();

    bridge.emit("browser://context-menu", { tab: 4, x: 200, y: 100, kind: "image", pageUrl: "https://page.example/", linkUrl: "https://x.example/", sourceUrl: "https://x.example/i.png" });
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(bridge.commands("browser_screenshot").at(-1)?.args).toEqual({ tab: 4, clip: null, quick: true });
    expect(bridge.commands("browser_context_element")).toHaveLength(1);
    expect(view.container.querySelector<HTMLImageElement>("[data-browser-still] img")?.src).toBe("data:image/jpeg;base64,c3RpbGw=");
    expect(document.documentElement.classList.contains("browser-page-paused")).toBe(true);
    expect(bridge.commands("browser_set_visible").at(-1)?.args).toEqual({ visible: false });
    const menu = screen.getByRole("menu", { name: "Page actions" });
    const items = [...menu.querySelectorAll("[role=menuitem]")].map((n) => n.getAttribute("aria-label"));
    expect(items).toEqual([
      "Open link in new tab", "Open link in background tab", "Open link in default browser", "Copy link address", "Add link to chat", "Send link to phone",
      "Open image in new tab", "Copy image address", "Add image to chat", "Send image address to phone",
      "Developer", "Inspect",
    ]);

    fireEvent.keyDown(menu, { key: "Escape" });
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(screen.queryByRole("menu", { name: "Page actions" })).toBeNull();
    expect(bridge.commands("browser_set_visible").at(-1)?.args).toEqual({ visible: true });
    expect(view.container.querySelector("[data-browser-still]")).toBeNull();
    expect(document.documentElement.classList.contains("browser-page-paused")).toBe(false);
  });

  it("a slow still hides the page at once and fills the area when it comes, unless the cover is gone", async () => {
    const shots: Array<(data: string) => void> = [];
    bridge.handle("browser_screenshot", () => new Promise((resolve) => shots.push(resolve)));
    const view = await openedView();
    const still = () => view.container.querySelector<HTMLImageElement>("[data-browser-still] img")?.src ?? null;

    bridge.emit("browser://context-menu", { tab: 4, x: 200, y: 100, kind: "page", pageUrl: "https://page.example/" });
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(screen.getByRole("menu", { name: "Page actions" })).toBeTruthy();
    expect(bridge.commands("browser_set_visible").at(-1)?.args).toEqual({ visible: false });
    expect(still()).toBeNull();
    await act(async () => shots.shift()?.("bGF0ZQ=="));
    await act(() => flush());
    expect(still()).toBe("data:image/jpeg;base64,bGF0ZQ==");

    fireEvent.keyDown(screen.getByRole("menu", { name: "Page actions" }), { key: "Escape" });
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(bridge.commands("browser_set_visible").at(-1)?.args).toEqual({ visible: true });
    expect(still()).toBeNull();

    // A capture that comes after its menu closed is not put over the live page.
    bridge.emit("browser://context-menu", { tab: 4, x: 200, y: 100, kind: "page", pageUrl: "https://page.example/" });
    await act(() => vi.advanceTimersByTimeAsync(400));
    fireEvent.keyDown(screen.getByRole("menu", { name: "Page actions" }), { key: "Escape" });
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(bridge.commands("browser_set_visible").at(-1)?.args).toEqual({ visible: true });
    await act(async () => shots.shift()?.("c3RhbGU="));
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(still()).toBeNull();
    expect(document.documentElement.classList.contains("browser-page-paused")).toBe(false);
  });

  it("zooms, reloads and bookmarks from the keyboard; Ctrl+D on about:blank does nothing", async () => {
    const view = await openedView();
    const region = view.getByRole("region", { name: "Browser" });
    bridge.handle("browser_history", () => null);
    fireEvent.keyDown(region, { key: "=", ctrlKey: true });
    expect(bridge.commands("browser_zoom").at(-1)?.args).toEqual({ tab: 4, factor: 1.1 });
    expect(view.getByTitle("Reset zoom").textContent).toBe("110%");
    fireEvent.keyDown(region, { key: "R", ctrlKey: true, shiftKey: true });
    expect(bridge.commands("browser_history").at(-1)?.args).toEqual({ tab: 4, action: "hardReload" });
    fireEvent.keyDown(region, { key: "d", ctrlKey: true });
    expect(view.getByRole("button", { name: "Remove bookmark" }).getAttribute("aria-pressed")).toBe("true");
    expect(store.getBrowserState().notice?.text).toBe("Bookmark added");

    act(() => store.onStateEvent({ tab: 4, url: "about:blank", title: "" }));
    act(() => store.dismissNotice());
    const stored = localStorage.getItem("orvex.browser.bookmarks");
    fireEvent.keyDown(region, { key: "d", ctrlKey: true });
    expect(localStorage.getItem("orvex.browser.bookmarks")).toBe(stored);
    expect(store.getBrowserState().notice).toBeNull();
  });

  it("fits a page size into the area and hands the core zoom × fit", async () => {
    const view = await openedView();
    act(() => store.setSize(4, { width: 1280, height: 800 }));
    await act(() => flush());
    // The area is 800 × 600 here: (800 − 36) ÷ 1280 is the smaller term.
    expect(store.getBrowserState().tabs[0].fit).toBe(0.596875);
    expect(bridge.commands("browser_zoom").at(-1)?.args).toEqual({ tab: 4, factor: 0.596875 });
    expect(view.container.querySelector(".browser-device-rim")).not.toBeNull();
  });
});
