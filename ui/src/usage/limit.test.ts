import {
  checkUsageLimitResume,
  clearUsageLimit,
  switchProviderAccount,
  usageLimitAutoResumeDue,
  usageLimitStatus,
  type UsageLimitSession,
} from "./limit";

const NOW = new Date(2026, 5, 1, 12, 0).getTime();
const session = (extra: Partial<UsageLimitSession> = {}): UsageLimitSession => ({
  id: "s1",
  harness: "claude",
  model: "claude:sonnet-5",
  cwd: "/work/app",
  blocks: [{ id: "b1" }, { id: "b2" }],
  usageLimit: { resetsAt: NOW + 90 * 60_000 },
  providerAccountId: "default",
  providerSessionId: "native-1",
  ...extra,
});

describe("usage-limit status", () => {
  it.each([
    ["pending, local", {}, false, true, "Resets 13:30 · in 1h 30m"],
    ["no reset time", { usageLimit: {} }, true, false, "Reset time unknown"],
    ["past the reset", { usageLimit: { resetsAt: NOW - 1 } }, true, false, "Limit has reset"],
    ["busy", { busy: true, usageLimit: { resetsAt: NOW - 1 } }, false, false, "Limit has reset"],
    ["remote", { cwd: "remote://desk/app" }, false, false, "Resets 13:30 · in 1h 30m"],
    ["tomorrow", { usageLimit: { resetsAt: NOW + 24 * 3_600_000 } }, false, true, "Resets Jun 2, 12:00 · in 1d"],
  ])("%s", (_, extra, canResume, canAutoResume, label) => {
    const s = usageLimitStatus(session(extra as Partial<UsageLimitSession>), NOW)!;
    expect([s.canResume, s.canAutoResume, s.resetLabel]).toEqual([canResume, canAutoResume, label]);
  });

  it("explains why a session cannot continue", () => {
    expect(usageLimitStatus(session({ worktreeRemoved: true }), NOW)!.limitation).toMatch(/working copy was removed/);
    expect(usageLimitStatus(session({ cwd: "remote://d/x" }), NOW)!.limitation).toMatch(/^Continue this session on its remote desktop/);
  });
});

describe("resume checks", () => {
  const s = session();
  const token = usageLimitStatus(s, NOW)!.token;
  it.each([
    ["no limit", session({ usageLimit: undefined }), token, false, "This session is no longer paused by a usage limit"],
    ["stale token", { ...s, blocks: [...s.blocks, { id: "b3" }] }, token, false, "This session changed. Wait for it to refresh and try again."],
    ["manual before reset", s, token, false, "Resets 13:30 · in 1h 30m. Enable Resume at reset or try again after the allowance resets."],
    ["automatic before reset", s, token, true, null],
    ["busy", { ...s, busy: true }, usageLimitStatus({ ...s, busy: true }, NOW)!.token, true, "This session cannot continue right now. Check it on desktop and try again."],
  ])("%s", (_, target, t, automatic, expected) => {
    expect(checkUsageLimitResume(target, t, automatic, NOW)).toBe(expected);
  });

  it("is due for automatic resume 30 s after the reset", () => {
    const armed = session({ usageLimit: { resetsAt: NOW, resumeAtReset: true } });
    expect(usageLimitAutoResumeDue(armed, NOW + 29_999)).toBe(false);
    expect(usageLimitAutoResumeDue(armed, NOW + 30_000)).toBe(true);
    expect(usageLimitAutoResumeDue({ ...armed, busy: true }, NOW + 60_000)).toBe(false);
  });
});

describe("clearing and switching", () => {
  it("clears the limit and re-activates the queue without its errors", () => {
    const cleared = clearUsageLimit(session({ queuedMessages: [{ blockId: "q", error: "limit" }], queueStatus: "paused" }));
    expect(cleared.usageLimit).toBeUndefined();
    expect(cleared.queueStatus).toBe("active");
    expect(cleared.queuedMessages).toEqual([{ blockId: "q" }]);
    const busy = session({ busy: true });
    expect(clearUsageLimit(busy)).toBe(busy);
  });

  it("drops the conversation unless kept, recording where it came from", () => {
    const moved = switchProviderAccount(session({ modelSettings: { effort: "high" } }), "work", false);
    expect(moved.providerAccountId).toBe("work");
    expect(moved.providerSessionId).toBeUndefined();
    expect(moved.pendingSwitch).toEqual({
      from: "claude",
      fromModel: "claude:sonnet-5",
      fromSettings: { effort: "high" },
      fromProviderSessionId: "native-1",
      fromProviderAccountId: "default",
      skipOutgoingRecap: true,
    });
    const kept = switchProviderAccount(session(), "work", true);
    expect([kept.providerSessionId, kept.pendingSwitch]).toEqual(["native-1", undefined]);
  });
});
