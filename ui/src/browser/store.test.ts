import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { ATTACH_TO_CHAT_EVENT } from "../attachments";
import * as store from "./store";
import { WINDOW_TAB_SPAN, windowTabSlot } from "./coreTabs";

const { getBrowserState: state } = store;

function seed(tabs: unknown, extra: Record<string, string> = {}) {
  localStorage.clear();
  if (tabs !== undefined) localStorage.setItem(store.TABS_KEY, typeof tabs === "string" ? tabs : JSON.stringify(tabs));
  for (const [k, v] of Object.entries(extra)) localStorage.setItem(k, v);
  store.resetBrowserStore();
}

describe("browser store", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = new FakeBridge().install();
    seed(undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ORVEX__;
  });

  it("restores only sound tabs", () => {
    const tabs = [0, -1, 2.5, ...Array.from({ length: 21 }, (_, i) => i + 1)].map((id) => ({
      id,
      url: id === 3 ? "file:///etc/passwd" : `https://e.example/${id}`,
      title: id === 1 ? 7 : `T${id}`,
      ...(id === 2 ? { preset: 375 } : { size: id === 4 ? { width: 199 } : { width: 500, height: 5000 } }),
    }));
    seed({ tabs, active: 999 });
    const s = state();
    expect(s.tabs.map((t) => t.id)).toEqual(Array.from({ length: 20 }, (_, i) => i + 1));
    expect(s.activeId).toBe(1);
    expect(s.tabs[0].title).toBe("");
    expect(s.tabs[1].size).toEqual({ width: 375, height: 812 });
    expect(s.tabs[2].url).toBe("");
    expect(s.tabs[3].size).toBeNull();
    expect(s.tabs[4].size).toEqual({ width: 500 });
  });

  it.each([
    ["not json", {}],
    [JSON.stringify({ tabs: "x" }), {}],
    [undefined, { [store.LAST_URL_KEY]: "https://last.example/" }],
    [undefined, { [store.LAST_URL_KEY]: "javascript:alert(1)" }],
  ])("falls back to one tab for %j", (tabs, extra) => {
    seed(tabs, extra as Record<string, string>);
    expect(state().tabs.map((t) => [t.id, t.url])).toEqual([[1, extra[store.LAST_URL_KEY as never] === "https://last.example/" ? "https://last.example/" : ""]]);
  });

  it("reads panel and sizes defensively", () => {
    seed(undefined, {
      [store.PANEL_KEY]: JSON.stringify({ open: "yes", width: 300 }),
      [store.SIZES_KEY]: JSON.stringify([
        { id: "a", name: "  Wide screen  ", width: 1920, height: 1080 },
        { id: 5, name: "bad id", width: 400 },
        { id: "b", name: "", width: 400 },
        { id: "c", name: "x".repeat(50), width: 100 },
      ]),
    });
    expect(state().panelOpen).toBe(false);
    expect(state().panelWidth).toBe(520);
    expect(state().customSizes).toEqual([{ id: "a", name: "Wide screen", width: 1920, height: 1080, own: true }]);
    store.setPanelWidth(200);
    expect(JSON.parse(localStorage.getItem(store.PANEL_KEY) ?? "")).toEqual({ open: false, width: 320 });
  });

  it("takes state events by their rules", () => {
    seed({ tabs: [{ id: 1, url: "https://a.example/", title: "A" }] });
    store.subscribeBrowser(() => undefined);
    const tab = state().tabs[0];
    store.setFit(1, 0.5);
    bridge.emit("browser://state", { tab: 1, zoom: 1.5 });
    expect(state().tabs[0].zoom).toBe(3);
    localStorage.removeItem(store.TABS_KEY);
    bridge.emit("browser://state", { tab: 1, loading: true });
    expect(localStorage.getItem(store.TABS_KEY)).toBeNull();
    bridge.emit("browser://state", { tab: 1, title: "Only title" });
    expect(JSON.parse(localStorage.getItem(store.TABS_KEY) ?? "").tabs[0].title).toBe("Only title");
    expect(store.recents()).toEqual([{ url: tab.url, title: "Only title" }]);
    for (const bad of [null, { tab: 9, title: "x" }, { tab: "1", title: "x" }, { tab: 1, zoom: "2" }]) bridge.emit("browser://state", bad);
    expect(state().tabs[0]).toMatchObject({ title: "Only title", zoom: 3 });
  });

  it("keeps the recents newest first, 20 at most, web addresses only", () => {
    for (let i = 0; i < 22; i++) store.recordRecent(`https://r.example/${i}`, `R${i}`);
    store.recordRecent("about:blank", "x");
    store.recordRecent("https://r.example/5");
    const list = store.recents();
    expect(list).toHaveLength(20);
    expect(list[0]).toEqual({ url: "https://r.example/5", title: "R5" });
  });

  it("keeps five downloads and completes the latest started one", () => {
    store.subscribeBrowser(() => undefined);
    bridge.emit("browser://download", { tab: 1, url: "https://d.example/f.zip", status: "started" });
    bridge.emit("browser://download", { tab: 1, url: "https://d.example/f.zip", status: "started" });
    expect(state().notice?.text).toBe("Downloading https://d.example/f.zip to Downloads");
    bridge.emit("browser://download", { tab: 1, url: "https://d.example/f.zip", path: "/home/u/Downloads/f (1).zip", status: "done" });
    expect(state().downloads.map((d) => d.status)).toEqual(["done", "started"]);
    expect(state().notice?.text).toBe("Downloaded f (1).zip");
    for (let i = 0; i < 4; i++) bridge.emit("browser://download", { tab: 1, url: `https://d.example/${i}`, status: "started" });
    expect(state().downloads).toHaveLength(5);
    // The sixth row pushed out the oldest, the second "started" one.
    expect(state().downloads.map((d) => d.status)).toEqual(["started", "started", "started", "started", "done"]);
    bridge.emit("browser://download", { tab: 1, url: "https://d.example/x", path: "C:\\dl\\x.bin", status: "failed" });
    expect(state().notice).toMatchObject({ text: "Download failed: x.bin", tone: "error" });
    vi.advanceTimersByTime(5999);
    expect(state().notice).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(state().notice).toBeNull();
  });

  it("closes tabs as the strip expects", () => {
    seed({ tabs: [{ id: 4, url: "" }], active: 4 });
    store.closeTab(4);
    expect(state().tabs.map((t) => t.id)).toEqual([5]);
    expect(state().activeId).toBe(5);
    seed({ tabs: [{ id: 1 }, { id: 2 }, { id: 3 }], active: 2 });
    store.closeTab(2);
    expect(state().activeId).toBe(3);
    expect(bridge.commands("browser_close").map((c) => c.args)).toEqual([{ tab: 4 }, { tab: 2 }]);
    store.closeAllPages();
    expect(bridge.commands("browser_close").slice(2).map((c) => c.args)).toEqual([{ tab: 1 }, { tab: 3 }]);
  });

  it("reaches its own pages in another window, never the same numbers of the main window", () => {
    window.__ORVEX__!.windowLabel = "window-2";
    seed({ tabs: [{ id: 1, url: "https://a.example/" }, { id: 2, url: "https://b.example/" }], active: 1 });
    const unsubscribe = store.subscribeBrowser(() => undefined);
    const own = 2 * WINDOW_TAB_SPAN;
    store.markOpened(1);
    store.setZoom(1, 2);
    store.closeTab(2);
    expect(bridge.calls.filter((c) => c.name === "browser_zoom" || c.name === "browser_close").map((c) => [c.name, c.args.tab])).toEqual([
      ["browser_zoom", own + 1],
      ["browser_close", own + 2],
    ]);
    // The main window's tab 1 and the next window's first tab are not this window's.
    bridge.emit("browser://state", { tab: 1, title: "Main's page" });
    bridge.emit("browser://state", { tab: own + WINDOW_TAB_SPAN + 1, title: "Next window's page" });
    expect(state().tabs.map((t) => t.title)).toEqual([""]);
    bridge.emit("browser://state", { tab: own + 1, title: "Mine" });
    expect(state().tabs.map((t) => t.title)).toEqual(["Mine"]);
    store.closeAllPages();
    expect(bridge.commands("browser_close").at(-1)?.args).toEqual({ tab: own + 1 });
    unsubscribe();
    expect([windowTabSlot("main"), windowTabSlot("window-7")]).toEqual([0, 7]);
    expect(windowTabSlot("quick-session-1")).toBeGreaterThanOrEqual(2048);
    expect(windowTabSlot("quick-session-1")).toBeLessThan(4096);
  });

  it("caps console and network rows and applies request rules", () => {
    store.subscribeBrowser(() => undefined);
    for (let i = 0; i < 401; i++) bridge.emit("browser://devtools", { tab: 1, entry: { kind: "console", level: "log", text: `c${i}` } });
    expect(state().tabs[0].console).toHaveLength(400);
    expect(state().tabs[0].console[0].text).toBe("c1");
    for (let i = 0; i < 301; i++) bridge.emit("browser://devtools", { tab: 1, entry: { kind: "request", id: `r${i}`, method: "GET", url: "https://n.example/" } });
    expect(state().tabs[0].network).toHaveLength(300);
    expect(state().tabs[0].network[0].id).toBe("r1");
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "response", id: "r5", status: 200 } });
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "request", id: "r5", method: "POST", url: "https://n.example/moved" } });
    const moved = state().tabs[0].network.at(-1);
    expect(moved).toMatchObject({ id: "r5", method: "POST", done: false });
    expect(moved?.status).toBeUndefined();
    // The entries' "headers" become the row's request and response headers.
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "response", id: "r5", status: 201, headers: { "Content-Type": "application/json" } } });
    expect(state().tabs[0].network.at(-1)?.responseHeaders).toEqual({ "Content-Type": "application/json" });
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "request", id: "r7", method: "GET", url: "https://n.example/h", headers: { Accept: "*/*" } } });
    expect(state().tabs[0].network.at(-1)?.requestHeaders).toEqual({ Accept: "*/*" });
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "failed", id: "r5", canceled: true, error: "net::ERR_ABORTED" } });
    expect(state().tabs[0].network.find((r) => r.id === "r5")).toMatchObject({ error: "canceled", done: true });
    store.clearList(1, "network");
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "response", id: "r6", status: 500 } });
    expect(state().tabs[0].network).toEqual([]);
  });

  it("clamps zoom and sends zoom times fit for an opened tab", () => {
    store.markOpened(1);
    store.setFit(1, 0.704);
    for (const [given, want] of [[0.2, 0.25], [7, 5], [1.234, 1.23]]) {
      store.setZoom(1, given);
      expect(state().tabs[0].zoom).toBe(want);
    }
    expect(bridge.commands("browser_zoom").at(-1)?.args).toEqual({ tab: 1, factor: 1.23 * 0.704 });
  });

  it("hands texts to a composer or keeps them for later", () => {
    const offered: unknown[] = [];
    let take = false;
    const onAttach = (e: Event) => {
      const detail = (e as CustomEvent<{ attachments: unknown[]; handled: boolean }>).detail;
      offered.push(detail.attachments);
      if (take) detail.handled = true;
    };
    window.addEventListener(ATTACH_TO_CHAT_EVENT, onAttach);
    expect(store.addTextToChat("Link", "https://example.com/  a\n b".repeat(3), "héllo")).toBe("kept");
    expect(state().notice?.text).toBe("Link saved; it goes into the chat when you go back to it");
    const attachment = store.keptAttachments()[0] as store.ContextAttachment;
    expect(attachment).toMatchObject({ mimeType: "application/x-orvex-context", kind: "file", size: 6, text: "héllo" });
    expect([...attachment.name]).toHaveLength(48);
    expect(attachment.name.endsWith("…")).toBe(true);
    take = true;
    store.flushKeptAttachments();
    expect(store.keptAttachments()).toEqual([]);
    expect(store.addTextToChat("Selection", "x", "y")).toBe("added");
    expect(state().notice?.text).toBe("Selection added to the chat");
    expect(offered).toHaveLength(3);
    window.removeEventListener(ATTACH_TO_CHAT_EVENT, onAttach);
  });

  it("reports a failed screenshot and a failed pick", async () => {
    vi.useRealTimers();
    bridge.handle("browser_screenshot", () => {
      throw new Error("page gone");
    });
    bridge.handle("browser_pick", () => {
      throw new Error("no page");
    });
    await store.screenshotToChat(1, null);
    expect(state().notice).toMatchObject({ text: "Screenshot failed: page gone", tone: "error" });
    await store.pick(1, "element");
    await flush(1);
    expect(state().tabs[0].picking).toBeNull();
    expect(state().notice?.text).toBe("no page");
  });

  it("opens new tabs from the core for web addresses only and opens in the pane", () => {
    store.subscribeBrowser(() => undefined);
    bridge.emit("browser://new-tab", { url: "about:blank" });
    expect(state().tabs).toHaveLength(1);
    store.openInPane("https://a.example/");
    expect(state().tabs).toHaveLength(1);
    expect(state().tabs[0].pending).toBe("https://a.example/");
    store.openInPane("https://b.example/");
    expect(state().tabs.map((t) => t.pending)).toEqual(["https://a.example/", "https://b.example/"]);
    expect(store.addBackgroundTab("mailto:x@y.example")).toBeNull();
    const bg = store.addBackgroundTab("https://c.example/");
    expect(state().activeId).toBe(2);
    expect(state().tabs.find((t) => t.id === bg)).toMatchObject({ url: "https://c.example/", pending: "https://c.example/" });
  });

  it("validates the user's sizes", () => {
    expect(store.addSize("x", 199)).toEqual({ error: "Use whole numbers from 200 to 4000" });
    expect(store.addSize("x", 300.5)).toEqual({ error: "Use whole numbers from 200 to 4000" });
    expect(store.addSize("x", 375, 812)).toEqual({ error: "That size is already in the list" });
    for (let i = 0; i < 12; i++) expect("size" in store.addSize(`s${i}`, 400 + i)).toBe(true);
    expect(store.addSize("x", 999)).toEqual({ error: "Up to 12 sizes" });
    expect(JSON.parse(localStorage.getItem(store.SIZES_KEY) ?? "[]")).toHaveLength(12);
  });
});
