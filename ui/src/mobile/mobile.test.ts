import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import type { MobileStatus } from "./client";
import { canSaveAddress, countdownText, createPhonesSection, EMPTY_STATUS_ERROR, renderPairingCode, secondsLeft } from "./state";

let bridge: FakeBridge;
let status: MobileStatus;
let now = 1_000_000;

// The core at the bridge: phone access as the commands change it.
beforeEach(() => {
  now = 1_000_000;
  status = { addresses: [], devices: [], enabled: false, fingerprint: null, listening: false, name: "desk", openRouter: false, remoteAddress: "", routerStatus: "Off" };
  bridge = new FakeBridge().install();
  bridge.handle("mobile_status", () => structuredClone(status));
  bridge.handle("mobile_configure", (a) => {
    if (String(a.remoteAddress).includes("99999")) throw "Invalid port";
    status = { ...status, enabled: !!a.enabled, listening: !!a.enabled, openRouter: !!a.openRouter, remoteAddress: String(a.remoteAddress).trim() };
    return null;
  });
  bridge.handle("mobile_invite", () => {
    if (!status.listening) throw "Enable mobile access first";
    return { url: `orvex://pair?i=code${bridge.commands("mobile_invite").length}`, expires: now + 900 };
  });
  bridge.handle("mobile_cancel_invite", () => null);
  bridge.handle("mobile_revoke", (a) => {
    status = { ...status, devices: status.devices.filter((d) => d.id !== a.deviceId) };
    return null;
  });
});

const section = () => createPhonesSection({ nowSecs: () => now, renderCode: async (url) => `image of ${url}` });

describe("the phones section", () => {
  it("pairs from access off: switches access on with the typed address, then shows a code counting down from 15:00", async () => {
    const s = section();
    const stop = s.start();
    await flush();
    s.setAddress(" vpn.example:4000 ");
    await s.pair();
    await flush();
    expect(bridge.commands("mobile_configure")[0].args).toEqual({ enabled: true, openRouter: false, remoteAddress: " vpn.example:4000 " });
    expect(s.get().invitation?.url).toBe("orvex://pair?i=code1");
    expect(countdownText(secondsLeft(s.get()))).toBe("Expires in 15:00");
    expect(s.get().codeImage).toBe("image of orvex://pair?i=code1");
    now += 61;
    expect(countdownText(secondsLeft({ invitation: s.get().invitation, now }))).toBe("Expires in 13:59");
    stop();
    expect(bridge.commands("mobile_cancel_invite")).toHaveLength(1);
  });

  it("announces the phone that paired while the code was shown", async () => {
    const s = section();
    const stop = s.start();
    await flush();
    await s.pair();
    status = { ...status, devices: [{ id: "p1", name: "Pixel", fingerprint: "ab" }] };
    await new Promise((r) => setTimeout(r, 2100));
    await flush();
    expect(s.get().invitation).toBeNull();
    expect(s.get().notice).toBe("Pixel is paired.");
    expect(bridge.commands("mobile_cancel_invite").length).toBeGreaterThan(0);
    stop();
  }, 5000);

  it("turns access off when the dialog closes with no phone paired, and leaves it on with one", async () => {
    const s = section();
    const stop = s.start();
    await flush();
    await s.pair();
    await s.closeDialog();
    expect(status.enabled).toBe(false);
    expect(s.get().invitation).toBeNull();
    status = { ...status, devices: [{ id: "p1", name: "Pixel", fingerprint: "ab" }] };
    await s.pair();
    status = { ...status, devices: [...status.devices] };
    await s.closeDialog();
    expect(status.enabled).toBe(true);
    stop();
  });

  it("turns access off after removing the last phone only", async () => {
    status = { ...status, enabled: true, listening: true, devices: [{ id: "a", name: "A", fingerprint: "1" }, { id: "b", name: "B", fingerprint: "2" }] };
    const s = section();
    const stop = s.start();
    await flush();
    s.askRemove("a");
    await s.confirmRemove();
    expect(s.get().notice).toBe("A was removed.");
    expect(status.enabled).toBe(true);
    s.askRemove("b");
    await s.confirmRemove();
    expect(status.enabled).toBe(false);
    expect(s.get().removing).toBeNull();
    stop();
  });

  it("shows failures in the error line and an empty status as an error object", async () => {
    const s = section();
    const stop = s.start();
    await flush();
    s.setAddress("host:99999");
    await s.saveAddress();
    expect(s.get().error).toBe("Invalid port");
    expect(s.get().busy).toBe(false);
    bridge.handle("mobile_status", () => null);
    await s.reconnect();
    expect(s.get().error).toBe(EMPTY_STATUS_ERROR);
    stop();
  });

  it("offers Save only while the trimmed field differs from the saved address", async () => {
    status = { ...status, remoteAddress: "vpn:9" };
    const s = section();
    const stop = s.start();
    await flush();
    expect(s.get().address).toBe("vpn:9");
    for (const [field, offered] of [["vpn:9", false], ["  vpn:9 ", false], ["vpn:10", true], ["", true]] as const) {
      s.setAddress(field);
      expect(canSaveAddress(s.get())).toBe(offered);
    }
    stop();
  });

  it("counts down to Code expired", () => {
    const invitation = { url: "u", expires: 1000 };
    expect([1000 - 899.5, 1000 - 9, 1000, 1200].map((t) => countdownText(secondsLeft({ invitation, now: t })))).toEqual([
      "Expires in 14:59",
      "Expires in 0:09",
      "Code expired",
      "Code expired",
    ]);
    expect(secondsLeft({ invitation: null, now: 0 })).toBe(0);
  });
});

describe("the pairing code", () => {
  it("renders the link as a PNG data URL", async () => {
    const image = await renderPairingCode("orvex://pair?i=abc");
    expect(image.startsWith("data:image/png;base64,")).toBe(true);
  });
});
