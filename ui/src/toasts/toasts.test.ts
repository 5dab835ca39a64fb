import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { noticeAllowed } from "./notices";
import { currentToast, dismissToast, setToastHovered, showToast, TOAST_MS } from "./toastStore";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  dismissToast();
  vi.useRealTimers();
});

describe("share result toast", () => {
  it("lasts 3,500 ms, a second result replaces the first and restarts the time", () => {
    showToast(true, "Sent to phone");
    vi.advanceTimersByTime(3_000);
    const second = showToast(false, "Phone not reachable");
    expect(currentToast()).toMatchObject({ id: second, ok: false });
    vi.advanceTimersByTime(3_000);
    expect(currentToast()?.id).toBe(second);
    vi.advanceTimersByTime(500);
    expect(currentToast()).toBeNull();
  });

  it("waits while hovered and restarts the full time on leaving", () => {
    showToast(true, "Sent");
    vi.advanceTimersByTime(3_000);
    setToastHovered(true);
    vi.advanceTimersByTime(10_000);
    expect(currentToast()).not.toBeNull();
    setToastHovered(false);
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(currentToast()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(currentToast()).toBeNull();
  });
});

describe("agent-input notices", () => {
  it("hide while muted; one first drawn during the mute stays hidden after it", () => {
    const muted = { mutedUntilResumed: true, categoryOff: false, quietPoint: 0 };
    expect(noticeAllowed(muted, 100, 200)).toBe(false);
    const resumed = { mutedUntilResumed: false, categoryOff: false, quietPoint: 300 };
    expect(noticeAllowed(resumed, 100, 400)).toBe(false);
    expect(noticeAllowed(resumed, 350, 400)).toBe(true);
    expect(noticeAllowed({ ...resumed, categoryOff: true }, 350, 400)).toBe(false);
    expect(noticeAllowed(null, 0, 0)).toBe(true);
  });
});
