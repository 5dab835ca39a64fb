import { act, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { consoleEntryText, networkRequestText, picksText, shortAddress, sourcePath, type NetworkRow } from "./chatTexts";
import { bodyWorthFetching, filterRows, prettyPrint, shownBody, statusColumn } from "./networkPanel";
import { consoleErrorsText, pageMenuEntries, type PageMenuEntry } from "./pageMenu";
import { LinkActions } from "./LinkActions";
import { holdBrowserViewActive } from "./linkGestures";
import * as store from "./store";

const labels = (entries: PageMenuEntry[]) =>
  entries.map((e) => ("separator" in e ? "—" : "submenu" in e ? `${e.submenu}[${e.items.map((i) => i.label).join(", ")}]` : e.label));

describe("page menu", () => {
  it("shows the link and image groups and the developer group for an image link", () => {
    const menu = labels(pageMenuEntries({ tab: 1, x: 0, y: 0, kind: "image", linkUrl: "https://a.example/", sourceUrl: "https://a.example/i.png" }, 0));
    expect(menu[0]).toBe("Open link in new tab");
    expect(menu).toContain("Open image in new tab");
    expect(menu.slice(-2)).toEqual([
      "Developer[Copy element selector, Copy element HTML, Add element to chat, Add console errors to chat, Clear site data and reload]",
      "Inspect",
    ]);
    expect(menu).not.toContain("Back");
    expect(menu.filter((l) => l === "—")).toHaveLength(2);
  });

  it("shows the four page groups on the bare page and counts console errors", () => {
    const menu = pageMenuEntries({ tab: 1, x: 0, y: 0, selection: "   " }, 0);
    expect(labels(menu).filter((l) => l === "—")).toHaveLength(3);
    expect(labels(menu).slice(0, 4)).toEqual(["Back", "Forward", "Reload", "Reload without cache"]);
    const developer = (entries: PageMenuEntry[]) => entries.find((e) => "submenu" in e) as Extract<PageMenuEntry, { submenu: string }>;
    expect(developer(menu).items[3]).toMatchObject({ disabled: true });
    expect(developer(pageMenuEntries({ tab: 1, x: 0, y: 0 }, 25)).items[3]).toMatchObject({ count: 25 });
    expect(labels(pageMenuEntries({ tab: 1, x: 0, y: 0, selection: " a long selected passage of text " }, 0))[1]).toBe("Search the web for “a long selected passage…”");
  });

  it("adds the last 20 of 25 console errors", () => {
    const rows = Array.from({ length: 30 }, (_, i) => ({ kind: "console" as const, level: i % 6 === 5 ? "warn" : "error", text: `e${i}`, source: null }));
    const { count, text } = consoleErrorsText(rows, (r) => consoleEntryText(r, "https://p.example/"));
    expect(count).toBe(25);
    expect(text.split("\n\n")).toHaveLength(20);
    expect(text.startsWith("Browser console error on https://p.example/:\ne6")).toBe(true);
  });
});

describe("texts for the chat", () => {
  it("shortens addresses and reads source paths", () => {
    expect(shortAddress(`https://a.example/p?${"q".repeat(61)}`)).toBe("https://a.example/p?…");
    expect(shortAddress("https://a.example/p?x=1#h")).toBe("https://a.example/p?x=1");
    expect(shortAddress("not   an address", 8)).toBe("not an …");
    expect(sourcePath("http://localhost:5173/@fs/home/u/src/app%20x.ts:12:4")).toBe("/home/u/src/app x.ts:12");
    expect(sourcePath("weird source")).toBe("weird source");
  });

  it("writes requests and picks", () => {
    const row: NetworkRow = { kind: "network", id: "1", method: "POST", url: "https://a.example/api", type: "Fetch", postData: "{}", done: false };
    expect(networkRequestText(row)).toBe("Browser network request: POST https://a.example/api\nstatus: pending\nrequest body:\n{}");
    const done = { ...row, done: true, status: 200, statusText: "OK", mimeType: "application/json", size: 12 };
    expect(networkRequestText(done, { body: "x".repeat(3005), base64Encoded: false })).toContain(`${"x".repeat(3000)}… (5 more characters cut)`);
    expect(networkRequestText({ ...done, error: "net::ERR" }, { body: "AA==", base64Encoded: true })).toContain("status: failed: net::ERR · application/json · 12 bytes\n");
    expect(picksText({ url: "https://a.example/", title: "Home", viewport: { width: 800, height: 600 } }, [{ tag: "button", text: "Go", ariaLabel: "Go", path: "main > button", rect: { x: 1, y: 2, width: 3, height: 4 }, styles: { color: "red" } }])).toBe(
      [
        "Browser feedback on Home · https://a.example/ · viewport 800×600",
        "Each item: the change asked for, then how to find the element.",
        "",
        "1. (no comment)",
        '   element: <button> "Go"',
        "   selector: main > button",
        "   box: 3×4 at 1,2 · color: red",
      ].join("\n"),
    );
  });
});

describe("console and network panel", () => {
  const request = (extra: Partial<NetworkRow>): NetworkRow => ({ kind: "network", id: "r", method: "GET", url: "u", type: "", postData: null, done: true, ...extra });
  it("keeps problems only", () => {
    const rows = [request({ status: 200 }), request({ status: 404 }), request({ error: "x" }), request({ done: false })];
    expect(filterRows(rows, true).map(statusColumn)).toEqual(["404", "fail"]);
    expect(statusColumn(rows[3])).toBe("…");
    const console = ["error", "warn", "info", "log", "debug"].map((level) => ({ kind: "console" as const, level, text: "", source: null }));
    expect(filterRows(console, true).map((r) => r.level)).toEqual(["error", "warn"]);
  });

  it("shows bodies pretty and cut, and fetches text bodies only", () => {
    expect(prettyPrint('{"a":[1,{"b":2}]}')).toBe('{\n  "a": [\n    1,\n    {\n      "b": 2\n    }\n  ]\n}');
    expect(prettyPrint("{not json")).toBe("{not json");
    const shown = shownBody("y".repeat(250_000));
    expect(shown.startsWith("y".repeat(200_000) + "\n")).toBe(true);
    expect(shown.endsWith("… (50000 more characters not shown)")).toBe(true);
    expect(bodyWorthFetching(request({ mimeType: "image/png" }))).toBe(false);
    expect(bodyWorthFetching(request({ mimeType: "application/problem+json" }))).toBe(true);
    expect(bodyWorthFetching(request({ mimeType: "text/html", done: false }))).toBe(false);
  });
});

describe("link gestures", () => {
  beforeEach(() => {
    localStorage.clear();
    new FakeBridge().install();
    store.resetBrowserStore();
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ORVEX__;
  });

  function page() {
    return render(
      <div>
        <LinkActions />
        <a href="https://one.example/">one</a>
        <a href="https://two.example/">{"  "}</a>
        <a href="mailto:a@b.example">mail</a>
        <div className="cm-editor"><a href="https://code.example/">in code</a></div>
        <div className="orvex-terminal"><a href="https://term.example/">in terminal</a></div>
      </div>,
    );
  }

  it("opens Link actions on a web link only", () => {
    page();
    fireEvent.contextMenu(screen.getByText("one"));
    const menu = screen.getByRole("menu", { name: "Link actions" });
    expect([...menu.querySelectorAll('[role="menuitem"]')].map((n) => n.textContent)).toEqual([
      "Open in Orvex browser",
      "Open in background tab",
      "Open in default browser",
      "Copy link",
      "Copy link text",
      "Send to phone",
    ]);
    fireEvent.keyDown(menu, { key: "Escape" });
    for (const text of ["mail", "in code", "in terminal"]) {
      const event = fireEvent.contextMenu(screen.getByText(text));
      expect(event).toBe(true);
      expect(screen.queryByRole("menu", { name: "Link actions" })).toBeNull();
    }
  });

  it("counts background tabs in one toast unless a browser view is shown", () => {
    page();
    const middle = (el: Element, onLink = true) => {
      expect(fireEvent.mouseDown(el, { button: 1 })).toBe(!onLink);
      fireEvent(el, new MouseEvent("auxclick", { bubbles: true, cancelable: true, button: 1 }));
    };
    middle(screen.getByText("one"));
    act(() => vi.advanceTimersByTime(3000));
    fireEvent.click(screen.getByText("one"), { ctrlKey: true });
    middle(screen.getByText("in code"), false);
    fireEvent.click(document.querySelector('a[href="https://two.example/"]') as Element, { metaKey: true });
    expect(screen.getByRole("status").textContent).toContain("Opened 3 background tabs");
    expect(store.getBrowserState().tabs.map((t) => t.url)).toEqual(["", "https://one.example/", "https://one.example/", "https://two.example/"]);
    act(() => vi.advanceTimersByTime(6000));
    expect(screen.queryByText(/background tab/)).toBeNull();
    const release = holdBrowserViewActive();
    middle(screen.getByText("one"));
    expect(screen.queryByText(/background tab/)).toBeNull();
    release();
  });
});
