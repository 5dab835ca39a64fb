import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { openWebLink, webLinkAddress, OPEN_IN_BROWSER_EVENT } from "./links";

describe("terminal links", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["http://localhost:5173", "http://localhost:5173/"],
    ["file:///etc/passwd", null],
    ["javascript:alert(1)", null],
    ["not a url", null],
  ])("%s", (uri, address) => {
    expect(webLinkAddress(uri)).toBe(address);
  });

  describe("opening", () => {
    let bridge: FakeBridge;
    const opened: string[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent<string>).detail);
    beforeEach(() => {
      localStorage.clear();
      opened.length = 0;
      bridge = new FakeBridge().install();
      window.addEventListener(OPEN_IN_BROWSER_EVENT, onOpen);
    });
    afterEach(() => {
      window.removeEventListener(OPEN_IN_BROWSER_EVENT, onOpen);
      delete window.__ORVEX__;
    });

    it.each([[null], ["orvex"]])("goes to the program's browser pane when the target is %s", (target) => {
      if (target) localStorage.setItem("orvex.terminalLinkTarget", target);
      openWebLink("https://example.com/");
      openWebLink("ftp://example.com/");
      openWebLink("mailto:a@example.com");
      expect(opened).toEqual(["https://example.com/"]);
      expect(bridge.calls).toEqual([]);
    });

    it("goes to the system's opener otherwise, logging a failure", async () => {
      localStorage.setItem("orvex.terminalLinkTarget", "default");
      bridge.handle("plugin:opener|open_url", () => {
        throw new Error("no handler");
      });
      const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
      openWebLink("http://example.com/x");
      await flush(2);
      expect(bridge.commands("plugin:opener|open_url").map((call) => call.args)).toEqual([{ url: "http://example.com/x" }]);
      expect(logged.mock.calls[0][0]).toBe("Failed to open web link:");
      expect(opened).toEqual([]);
      logged.mockRestore();
    });
  });
});
