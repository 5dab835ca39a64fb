import { describe, expect, it, vi } from "vitest";
import { savePastedFiles, takeDrop } from "./state";

describe("staging files in the Share panel", () => {
  it("a pasted file over 20 MiB is refused before anything is saved", async () => {
    const big = new File([new Uint8Array(25_000_000)], "holiday.mov");
    await expect(savePastedFiles([big])).rejects.toThrow("holiday.mov is too big to paste. Use Files… instead.");
    const unnamed = new File([new Uint8Array(21 * 1024 * 1024)], "");
    await expect(savePastedFiles([unnamed])).rejects.toThrow("That file is too big to paste. Use Files… instead.");
  });

  it("two drops within 250 ms stage only the first", () => {
    expect(takeDrop(10_000)).toBe(true);
    expect(takeDrop(10_249)).toBe(false);
    expect(takeDrop(10_251)).toBe(true);
  });
});

describe("the panel opened from a notification", () => {
  it("opens only in the window that has the focus, on the notification it names", async () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    window.__ORVEX__ = {
      invoke: () => Promise.resolve({ items: [], phones: 1, limit: 100 }),
      listen: (name, handler) => {
        handlers.set(name, handler);
        return () => handlers.delete(name);
      },
    };
    const { installShare, sharePanelState, closeSharePanel } = await import("./state");
    installShare();
    const open = handlers.get("orvex-share-open")!;
    let focused = false;
    const hasFocus = vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    try {
      open({ view: "notifications", key: "n-1" });
      expect(sharePanelState().open).toBe(false);
      focused = true;
      open({ view: "notifications", key: "n-1" });
      expect(sharePanelState()).toMatchObject({ open: true, view: "notifications", focusKey: "n-1" });
      closeSharePanel();
      open(null);
      expect(sharePanelState()).toMatchObject({ open: true, view: "notifications" });
    } finally {
      hasFocus.mockRestore();
      delete window.__ORVEX__;
    }
  });
});
