import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { countdownStep, idleHibernateArmed, setIdleHibernate } from "./idleHibernate";
import { applyStatsEvent, mergeStatsAnswer, phoneStatusState, phoneStatusText, readPhoneStatus, ringPhone, type PhoneStatus } from "./phoneStatus";

const NOW = 1_800_000_000_000;
const GiB = 2 ** 30;
const full = { battery: 0.824, charging: true, temperature: 31.6, storageFree: 12.4 * GiB, storageTotal: 128 * GiB, network: "wifi" };

describe("the phones' status", () => {
  it("keeps only values in range, storage as a pair, and a time only with a report", () => {
    const cases: [unknown, Partial<PhoneStatus> | null][] = [
      [{ name: "Pixel" }, null],
      [{ peer: "", name: "Pixel" }, null],
      [{ peer: "p", name: "  ", at: NOW, stats: null }, { name: "Phone", at: null, stats: null }],
      [{ peer: "p", name: "Pixel", at: NOW }, { name: "Pixel", at: null, stats: null }],
      [{ peer: "p", name: "Pixel", at: "1", stats: full }, { at: null, stats: null }],
      [
        { peer: "p", name: "Pixel", at: NOW, stats: { battery: 1.5, charging: "yes", temperature: 200, storageFree: 5, storageTotal: 4, network: "5g" } },
        { at: NOW, stats: { battery: null, charging: null, temperature: null, storageFree: null, storageTotal: null, network: null } },
      ],
      [
        { peer: "p", name: "Pixel", at: NOW, stats: { battery: 0, temperature: -40, storageFree: 0, storageTotal: Infinity, network: "none" } },
        { stats: { battery: 0, charging: null, temperature: -40, storageFree: null, storageTotal: null, network: "none" } },
      ],
    ];
    for (const [raw, want] of cases) {
      const got = readPhoneStatus(raw);
      if (want === null) expect(got, JSON.stringify(raw)).toBeNull();
      else expect(got, JSON.stringify(raw)).toMatchObject(want);
    }
  });

  it("writes each phone's line, waiting without a report, dimmed with its age when old", () => {
    const fresh = readPhoneStatus({ peer: "p", name: "Pixel", at: NOW - 1000, stats: full })!;
    expect(phoneStatusText(fresh, NOW)).toBe("82% · charging · 32 °C · 12 of 128 GB free · Wi-Fi");
    const old = readPhoneStatus({ peer: "p", name: "Pixel", at: NOW - 5 * 60_000, stats: { network: "cellular" } })!;
    expect(phoneStatusText(old, NOW)).toBe("Mobile data · 5m ago");
    expect(phoneStatusText(readPhoneStatus({ peer: "p", name: "Pixel" })!, NOW)).toBe("Waiting for the phone…");
    expect(phoneStatusText(readPhoneStatus({ peer: "p", at: NOW, stats: {} })!, NOW)).toBe("Waiting for the phone…");
  });

  it("keeps a newer shown report over an older answer and follows reports as they come", () => {
    const shown = [readPhoneStatus({ peer: "a", name: "A", at: NOW, stats: full })!];
    const merged = mergeStatsAnswer(shown, { phones: [{ peer: "a", name: "A", at: NOW - 9000, stats: { network: "none" } }, { peer: "b", name: "B", at: null, stats: null }, { name: "no peer" }] });
    expect(merged.map((p) => [p.peer, p.at])).toEqual([
      ["a", NOW],
      ["b", null],
    ]);
    expect(mergeStatsAnswer(shown, "junk")).toEqual([]);
    const next = applyStatsEvent(merged, { peer: "b", name: null, at: NOW + 1, stats: { battery: 0.5 } });
    expect(next.map((p) => [p.peer, p.name, p.at])).toEqual([
      ["a", "A", NOW],
      ["b", "Phone", NOW + 1],
    ]);
    expect(applyStatsEvent(next, { peer: "c", name: "C", at: NOW, stats: null })).toBe(next);
    expect(applyStatsEvent(next, { peer: "c", name: "C", at: NOW, stats: {} }).map((p) => p.peer)).toEqual(["a", "b", "c"]);
  });
});

describe("the idle-hibernate countdown", () => {
  it("waits two minutes, counts down 30 seconds, then hibernates", () => {
    const cases: [number, ReturnType<typeof countdownStep>][] = [
      [0, { kind: "wait" }],
      [119_999, { kind: "wait" }],
      [120_000, { kind: "notice", seconds: 30 }],
      [120_001, { kind: "notice", seconds: 30 }],
      [149_001, { kind: "notice", seconds: 1 }],
      [150_000, { kind: "hibernate" }],
      [400_000, { kind: "hibernate" }],
    ];
    for (const [elapsed, want] of cases) expect(countdownStep(elapsed), String(elapsed)).toEqual(want);
  });
});

describe("ringing the phone and arming hibernation through the core", () => {
  const calls: [string, unknown][] = [];
  let refuse: string | null = null;
  beforeEach(() => {
    calls.length = 0;
    refuse = null;
    window.__ORVEX__ = {
      invoke: (name, args) => {
        calls.push([name, args]);
        return refuse ? Promise.reject(new Error(refuse)) : Promise.resolve(null);
      },
      listen: () => () => undefined,
    };
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__ORVEX__;
  });

  it("rings, stops, and falls back to Find my phone 120 s after a start; a refusal shows its text", async () => {
    vi.useFakeTimers();
    const errors: string[] = [];
    await ringPhone((e) => errors.push(e));
    expect(phoneStatusState().ringing).toBe(true);
    vi.advanceTimersByTime(119_999);
    expect(phoneStatusState().ringing).toBe(true);
    vi.advanceTimersByTime(1);
    expect(phoneStatusState().ringing).toBe(false);
    await ringPhone((e) => errors.push(e));
    await ringPhone((e) => errors.push(e));
    expect(phoneStatusState().ringing).toBe(false);
    vi.advanceTimersByTime(200_000);
    refuse = "Pair a phone first";
    await ringPhone((e) => errors.push(e));
    expect(phoneStatusState().ringing).toBe(false);
    expect(calls).toEqual([
      ["mobile_pc_ring", { start: true }],
      ["mobile_pc_ring", { start: true }],
      ["mobile_pc_ring", { start: false }],
      ["mobile_pc_ring", { start: true }],
    ]);
    expect(errors).toEqual(["Pair a phone first"]);
  });

  it("shows a toggle at once and puts the old value back when the core refuses", async () => {
    await setIdleHibernate(true);
    expect(idleHibernateArmed()).toBe(true);
    refuse = "Only workspace windows can do this";
    const change = setIdleHibernate(false);
    expect(idleHibernateArmed()).toBe(false);
    await change;
    expect(idleHibernateArmed()).toBe(true);
    expect(calls).toEqual([
      ["idle_hibernate_set", { armed: true }],
      ["idle_hibernate_set", { armed: false }],
    ]);
  });
});
