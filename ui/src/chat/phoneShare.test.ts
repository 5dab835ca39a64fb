import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { currentToast, dismissToast, sendFilesToPhone, sendTextToPhone } from "./phoneShare";

describe("Send to phone", () => {
  let bridge: FakeBridge;
  let refusal: unknown = null;
  beforeEach(() => {
    refusal = null;
    bridge = new FakeBridge().install();
    for (const name of ["mobile_share_send_text", "mobile_share_send_files"])
      bridge.handle(name, () => {
        if (refusal !== null) throw refusal;
        return null;
      });
  });
  afterEach(() => {
    dismissToast();
    delete window.__ORVEX__;
  });
  const toast = () => {
    const t = currentToast();
    return t && [t.ok, t.message];
  };

  it("names what went, one file or the count of several", async () => {
    const cases: [string[], [boolean, string]][] = [
      [["/p/report.pdf"], [true, "File sent to your phone"]],
      [["/p/a.png", "/p/b.png"], [true, "2 files sent to your phone"]],
      [Array.from({ length: 20 }, (_, i) => `/p/${i}.txt`), [true, "20 files sent to your phone"]],
    ];
    for (const [paths, want] of cases) {
      expect(await sendFilesToPhone(paths)).toBe(true);
      expect(toast()).toEqual(want);
      expect(bridge.calls.at(-1)).toEqual({ name: "mobile_share_send_files", args: { paths } });
    }
    expect(await sendTextToPhone("  https://a.b/x  ", "Link")).toBe(true);
    expect(toast()).toEqual([true, "Link sent to your phone"]);
    expect(bridge.calls.at(-1)).toEqual({ name: "mobile_share_send_text", args: { text: "https://a.b/x", clipboard: false } });
  });

  it("sends nothing for nothing, and shows a refusal's text", async () => {
    const before = bridge.calls.length;
    expect([await sendFilesToPhone([]), await sendTextToPhone("  \n ")]).toEqual([false, false]);
    expect(bridge.calls.length).toBe(before);
    expect(toast()).toBeNull();
    refusal = new Error("Send at most 20 files at once");
    expect(await sendFilesToPhone(Array.from({ length: 21 }, (_, i) => `/p/${i}`))).toBe(false);
    expect(toast()).toEqual([false, "Send at most 20 files at once"]);
    refusal = "Pair a phone first";
    expect(await sendTextToPhone("hello")).toBe(false);
    expect(toast()).toEqual([false, "Pair a phone first"]);
    refusal = new Error("  ");
    expect(await sendTextToPhone("hello")).toBe(false);
    expect(toast()).toEqual([false, "Couldn't send it"]);
  });
});
