import { afterEach, describe, expect, it, vi } from "vitest";
import { updateProjectNotificationPrefs } from "./projectPrefs";
import { announceUpdate, playCue, setSoundsEnabled, shimmerTail, SOUNDS } from "./sounds";

afterEach(() => {
  window.localStorage.clear();
  vi.useRealTimers();
});

describe("sound cues", () => {
  it("gate on the preference, the project and the time sounds were switched on", () => {
    vi.useFakeTimers({ now: 1_000 });
    const cases: { name: string; setup: () => void; go: () => boolean; played: boolean }[] = [
      { name: "before any gesture it still goes ahead", setup: () => {}, go: () => playCue("turnFinished"), played: true },
      { name: "sounds off", setup: () => setSoundsEnabled(false), go: () => playCue("switch"), played: false },
      { name: "project refuses", setup: () => updateProjectNotificationPrefs(["p"], { mutedUntil: null }), go: () => playCue("turnFinished", { projectId: "p", category: "agentFinished" }), played: false },
      { name: "switch ignores project rules", setup: () => updateProjectNotificationPrefs(["p"], { mutedUntil: null }), go: () => playCue("switch"), played: true },
      {
        name: "occurred before sounds were switched on",
        setup: () => (setSoundsEnabled(false), setSoundsEnabled(true)),
        go: () => playCue("turnFinished", { projectId: "p", category: "agentFinished", occurredAt: 999 }),
        played: false,
      },
      {
        name: "occurred after sounds were switched on",
        setup: () => (setSoundsEnabled(false), setSoundsEnabled(true)),
        go: () => playCue("copy") && playCue("turnFinished", { projectId: "p", category: "agentFinished", occurredAt: 1_000 }),
        played: true,
      },
    ];
    for (const c of cases) {
      window.localStorage.clear();
      c.setup();
      expect(c.go(), c.name).toBe(c.played);
    }
    expect(window.localStorage.getItem("orvex.soundsEnabledAt")).toBe("1000");
  });

  it("announce an update once per version", () => {
    expect([announceUpdate("1.2.0"), announceUpdate("1.2.0"), announceUpdate(null), announceUpdate("1.2.0"), announceUpdate("1.3.0")]).toEqual([true, false, false, true, true]);
  });

  it("give each shimmer the tail of its echoes", () => {
    expect(shimmerTail(undefined)).toBe(0);
    expect(shimmerTail({ delay: 0.1, feedback: 0, wet: 0.1, lowpass: 1 })).toBe(0);
    expect(shimmerTail({ delay: 0.1, feedback: 1, wet: 0.1, lowpass: 1 })).toBe(0.1);
    expect(shimmerTail(SOUNDS.success.shimmer)).toBeCloseTo(0.1 * (1 + Math.ceil(Math.log(0.001) / Math.log(0.22))));
  });
});
