import { act, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { ATTACH_TO_CHAT_EVENT } from "../attachments";
import { BOOKMARKS_KEY, bookmarks, resetBookmarks, toggleBookmark } from "./bookmarks";
import type { NetworkRow } from "./chatTexts";
import { pageFit, viewKeyAction } from "./pageControl";
import { linkChatText, runPageAction } from "./pageActions";
import * as store from "./store";
import { addressSuggestions, localServers } from "./suggestions";
import { DevPanel } from "./views/DevPanel";
import { tabLinks } from "./views/BrowserMenus";
import { panelMaxWidth } from "./views/BrowserView";

function seedTab(url = "https://page.example/docs") {
  localStorage.clear();
  localStorage.setItem(store.TABS_KEY, JSON.stringify({ tabs: [{ id: 1, url, title: "Docs" }], active: 1 }));
  store.resetBrowserStore();
  store.subscribeBrowser(() => undefined);
  resetBookmarks();
}

/** The attachments handed to the chat while `run` goes on, taken by a composer. */
async function handedToChat(run: () => Promise<void> | void): Promise<Array<{ name: string; text: string }>> {
  const got: Array<{ name: string; text: string }> = [];
  const take = (e: Event) => {
    const detail = (e as CustomEvent).detail as { attachments: Array<{ name: string; text: string }>; handled: boolean };
    got.push(...detail.attachments);
    detail.handled = true;
  };
  window.addEventListener(ATTACH_TO_CHAT_EVENT, take);
  try {
    await run();
    await flush();
  } finally {
    window.removeEventListener(ATTACH_TO_CHAT_EVENT, take);
  }
  return got;
}

describe("bookmarks", () => {
  beforeEach(() => seedTab());

  it("reads stored bookmarks defensively", () => {
    localStorage.setItem(
      BOOKMARKS_KEY,
      JSON.stringify([{ url: "https://a.example/", title: 5 }, { url: "file:///etc/passwd" }, { url: 7 }, null, { url: "https://a.example/", title: "again" }, { url: "http://b.example/x", title: "B" }]),
    );
    resetBookmarks();
    expect(bookmarks()).toEqual([{ url: "https://a.example/", title: "" }, { url: "http://b.example/x", title: "B" }]);
    localStorage.setItem(BOOKMARKS_KEY, "{not json");
    resetBookmarks();
    expect(bookmarks()).toEqual([]);
  });

  it("adds, removes, and leaves pages that are not web addresses alone", () => {
    toggleBookmark("about:blank", "Blank");
    expect(bookmarks()).toEqual([]);
    expect(store.getBrowserState().notice).toBeNull();
    toggleBookmark("https://a.example/", "  A page ");
    expect(store.getBrowserState().notice?.text).toBe("Bookmark added");
    toggleBookmark("https://b.example/", "");
    expect(bookmarks().map((b) => b.url)).toEqual(["https://b.example/", "https://a.example/"]);
    expect(JSON.parse(localStorage.getItem(BOOKMARKS_KEY) ?? "")[1]).toEqual({ url: "https://a.example/", title: "A page" });
    toggleBookmark("https://a.example/", "A page");
    expect(store.getBrowserState().notice?.text).toBe("Bookmark removed");
    expect(bookmarks().map((b) => b.url)).toEqual(["https://b.example/"]);
    toggleBookmark("", "");
    expect(bookmarks()).toHaveLength(1);
  });
});

describe("address suggestions", () => {
  const lists = {
    bookmarks: [{ url: "https://docs.example/guide", title: "Guide" }],
    servers: [{ port: 5173, name: "vite" }, { port: 8000, name: "python3" }],
    recents: [
      { url: "https://docs.example/guide", title: "Guide again" },
      ...Array.from({ length: 10 }, (_, i) => ({ url: `https://r${i}.example/`, title: "" })),
    ],
  };

  it("lists bookmarks, running servers, then recents, each address once, at most 8", () => {
    const all = addressSuggestions("", "", lists);
    expect(all).toHaveLength(8);
    expect(all.slice(0, 4)).toEqual([
      { url: "https://docs.example/guide", label: "Guide", detail: "https://docs.example/guide", bookmark: true },
      { url: "http://localhost:5173/", label: "localhost:5173", detail: "Running · vite" },
      { url: "http://localhost:8000/", label: "localhost:8000", detail: "Running · python3" },
      { url: "https://r0.example/", label: "https://r0.example/", detail: "https://r0.example/" },
    ]);
  });

  it.each([
    ["the tab's own address lists everything", "HTTPS://r3.example/", "https://r3.example/", 8],
    ["a typed text narrows by address and label", "  VITE ", "https://r3.example/", 0],
    ["a port narrows to its server", "5173", "", 1],
    ["a title narrows", "guide", "", 1],
  ])("%s", (_, typed, tab, count) => {
    expect(addressSuggestions(typed, tab, lists)).toHaveLength(count);
  });

  it("asks the core for local servers; a failure or a malformed answer gives an empty list", async () => {
    const bridge = new FakeBridge().install();
    bridge.handle("browser_local_servers", () => [{ port: 3000, name: "node" }, { port: "x", name: "bad" }, null]);
    expect(await localServers()).toEqual([{ port: 3000, name: "node" }]);
    bridge.handle("browser_local_servers", () => {
      throw new Error("no monitor");
    });
    expect(await localServers()).toEqual([]);
    delete window.__ORVEX__;
  });
});

describe("pane rules", () => {
  it("fits a page size into the area less 36 pixels each way", () => {
    const fit = pageFit({ width: 300, height: 1000 }, { width: 375, height: 812 });
    expect(fit).toBeCloseTo(0.704, 6);
    expect(Math.floor(375 * fit)).toBe(264);
    expect(pageFit({ width: 2000, height: 2000 }, { width: 375, height: 812 })).toBe(1);
    expect(pageFit({ width: 2000, height: 400 }, { width: 375 })).toBe(1);
    expect(pageFit({ width: 300, height: 300 }, null)).toBe(1);
  });

  it.each([
    [{ key: "=", ctrlKey: true, shiftKey: false }, { zoom: 1.6 }],
    [{ key: "+", ctrlKey: true, shiftKey: true }, { zoom: 1.6 }],
    [{ key: "-", ctrlKey: true, shiftKey: false }, { zoom: 1.4 }],
    [{ key: "0", ctrlKey: true, shiftKey: false }, { zoom: 1 }],
    [{ key: "R", ctrlKey: true, shiftKey: true }, { reload: "hardReload" }],
    [{ key: "d", ctrlKey: true, shiftKey: false }, { bookmark: true }],
    [{ key: "D", ctrlKey: true, shiftKey: true }, null],
    [{ key: "=", ctrlKey: false, shiftKey: false }, null],
    [{ key: "r", ctrlKey: true, shiftKey: false }, null],
  ])("key %j does %j", (key, action) => {
    const got = viewKeyAction(key, 1.5);
    if (got && "zoom" in got && action && "zoom" in action) expect(got.zoom).toBeCloseTo(action.zoom, 9);
    else expect(got).toEqual(action);
  });

  it("caps the side panel at three quarters of the window, never under 320", () => {
    expect(panelMaxWidth(1600)).toBe(1200);
    expect(panelMaxWidth(300)).toBe(320);
  });

  it("copies each tab's web address once", () => {
    const tab = (id: number, url: string, pending: string | null = null) => ({ ...store.newTab(id, pending), url });
    expect(tabLinks([tab(1, "https://a.example/"), tab(2, "", "https://b.example/"), tab(3, "https://a.example/"), tab(4, "")])).toEqual([
      "https://a.example/",
      "https://b.example/",
    ]);
  });
});

describe("page menu actions", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    seedTab();
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("writes the link text, or the link alone when its text is blank", () => {
    expect(linkChatText("https://page.example/docs", "https://x.example/", "  Read more ")).toBe(
      'Link on https://page.example/docs:\n"Read more" → https://x.example/',
    );
    expect(linkChatText("https://page.example/docs", "https://x.example/", "   ")).toBe("Link on https://page.example/docs:\nhttps://x.example/");
  });

  it("adds the last 20 of 25 console errors", async () => {
    for (let i = 1; i <= 25; i++) bridge.emit("browser://devtools", { tab: 1, entry: { kind: "console", level: "error", text: `boom ${i}` } });
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "console", level: "log", text: "fine" } });
    const got = await handedToChat(() => runPageAction("addConsoleErrors", { tab: 1, x: 0, y: 0 }, Promise.resolve(null)));
    expect(got).toHaveLength(1);
    expect(got[0].name).toBe("Console errors: 25");
    const entries = got[0].text.split("\n\n");
    expect(entries).toHaveLength(20);
    expect(entries[0]).toBe("Browser console error on https://page.example/docs:\nboom 6");
    expect(store.getBrowserState().notice?.text).toBe("Console errors added to the chat");
  });

  it.each([["copySelector"], ["copyHtml"], ["addElement"]] as const)("%s on a vanished element tells so", async (action) => {
    const copied: string[] = [];
    store.setBrowserClipboard(async (t) => void copied.push(t));
    for (const answer of [null, { url: "https://page.example/docs" }]) {
      await runPageAction(action, { tab: 1, x: 0, y: 0 }, Promise.resolve(answer));
      expect(store.getBrowserState().notice).toMatchObject({ text: "Couldn't find the clicked element", tone: "error" });
    }
    expect(copied).toEqual([]);
  });

  it("describes the clicked element from the core's answer", async () => {
    const copied: string[] = [];
    store.setBrowserClipboard(async (t) => void copied.push(t));
    const answer = { url: "https://page.example/docs", title: "Docs", viewport: { width: 800, height: 600 }, item: { tag: "button", path: "main > button", text: "Save" }, html: "<button>Save</button>" };
    await runPageAction("copySelector", { tab: 1, x: 0, y: 0 }, Promise.resolve(answer));
    await runPageAction("copyHtml", { tab: 1, x: 0, y: 0 }, Promise.resolve(answer));
    expect(copied).toEqual(["main > button", "<button>Save</button>"]);
    expect(store.getBrowserState().notice?.text).toBe("HTML copied");
    const got = await handedToChat(() => runPageAction("addElement", { tab: 1, x: 0, y: 0 }, Promise.resolve(answer)));
    expect(got[0].name).toBe("Element: <button>");
    expect(got[0].text).toMatch(/^Browser feedback on Docs · https:\/\/page\.example\/docs · viewport 800×600\n/);
    expect(got[0].text).toContain('   element: <button> "Save"\n   selector: main > button');
  });

  it("reports a failed copy, clear-data and history in notices", async () => {
    store.setBrowserClipboard(async () => {
      throw new Error("denied");
    });
    await runPageAction("copyPage", { tab: 1, x: 0, y: 0, pageUrl: "" }, Promise.resolve(null));
    expect(store.getBrowserState().notice).toMatchObject({ text: "Couldn't copy the address", tone: "error" });
    bridge.handle("browser_page_action", () => null);
    await runPageAction("clearSiteData", { tab: 1, x: 0, y: 0 }, Promise.resolve(null));
    expect(store.getBrowserState().notice?.text).toBe("Site data cleared");
    expect(bridge.commands("browser_page_action").at(-1)?.args).toEqual({ tab: 1, action: "clearSiteData" });
    bridge.handle("browser_history", () => {
      throw new Error("No page to go back to");
    });
    await runPageAction("back", { tab: 1, x: 0, y: 0 }, Promise.resolve(null));
    await flush();
    expect(store.getBrowserState().notice).toMatchObject({ text: "No page to go back to", tone: "error" });
  });
});

describe("console and network panel", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    seedTab();
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  const request = (id: string, extra: Record<string, unknown>, response?: Record<string, unknown>, end: Record<string, unknown> = { kind: "finished" }) => {
    bridge.emit("browser://devtools", { tab: 1, entry: { kind: "request", id, method: "GET", url: `https://page.example/${id}`, type: "XHR", ...extra } });
    if (response) bridge.emit("browser://devtools", { tab: 1, entry: { kind: "response", id, ...response } });
    if (end) bridge.emit("browser://devtools", { tab: 1, entry: { ...end, id } });
  };
  const tab = () => store.getBrowserState().tabs[0];
  function Panel() {
    return <DevPanel tab={tab()} onClose={() => undefined} />;
  }

  it("shows a JSON body indented and a long body cut; an image never asks for its body", async () => {
    request("json", {}, { status: 200, mimeType: "application/json" });
    request("long", {}, { status: 200, mimeType: "text/plain" });
    request("img", {}, { status: 200, mimeType: "image/png" });
    const bodies: Record<string, string> = { json: '{"a":[1,2]}', long: "x".repeat(250_000) };
    bridge.handle("browser_response_body", (args) => ({ body: bodies[(args as { requestId: string }).requestId], base64Encoded: false }));
    const view = render(<Panel />);
    fireEvent.click(screen.getByRole("button", { name: /^Network/ }));
    const open = async (id: string) => {
      fireEvent.click(screen.getByText(`https://page.example/${id}`));
      fireEvent.click(screen.getByRole("tab", { name: "Response" }));
      await act(() => flush());
    };
    await open("json");
    expect(view.container.querySelector("[data-response-body]")?.textContent).toBe('{\n  "a": [\n    1,\n    2\n  ]\n}');
    await open("long");
    const shown = view.container.querySelector("[data-response-body]")?.textContent ?? "";
    expect(shown.startsWith("x".repeat(200_000) + "\n")).toBe(true);
    expect(shown.endsWith("… (50000 more characters not shown)")).toBe(true);
    await open("img");
    expect(screen.getByText("This response isn't text (image/png), so it isn't shown here.")).toBeTruthy();
    expect(bridge.commands("browser_response_body").map((c) => (c.args as { requestId: string }).requestId)).toEqual(["json", "long"]);
  });

  it("keeps problems only, closes details when the list is cleared, and hands a pending request over without asking for a body", async () => {
    request("ok", {}, { status: 200, mimeType: "text/html" });
    request("missing", {}, { status: 404, mimeType: "text/html" });
    request("broken", {}, undefined, { kind: "failed", error: "net::ERR_FAILED" });
    request("pending", {}, undefined, null as never);
    const view = render(<Panel />);
    fireEvent.click(screen.getByRole("button", { name: /^Network/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Problems only" }));
    const shownRows = () => [...view.container.querySelectorAll("[data-dev-rows] li")].map((li) => li.textContent);
    expect(shownRows().map((t) => t?.match(/page\.example\/([a-z]+)/)?.[1])).toEqual(["missing", "broken"]);
    fireEvent.click(screen.getByRole("checkbox", { name: "Problems only" }));
    const got = await handedToChat(async () => {
      fireEvent.click(view.container.querySelectorAll("[data-dev-rows] li")[3].querySelector("button") as HTMLButtonElement);
    });
    expect(got[0].name).toBe("GET: https://page.example/pending");
    expect(got[0].text).toContain("status: pending");
    expect(bridge.commands("browser_response_body")).toHaveLength(0);
    fireEvent.click(screen.getByText("https://page.example/missing"));
    expect(view.container.querySelector("[data-dev-details]")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Clear network" }));
    view.rerender(<Panel />);
    expect(view.container.querySelector("[data-dev-details]")).toBeNull();
    expect(screen.getByText("No requests yet. Reload to see the page's requests.")).toBeTruthy();
  });
});
