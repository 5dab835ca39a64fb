import { describe, expect, it } from "vitest";
import {
  commandCodePlanAllowance,
  durationLabel,
  errorUsage,
  fetchingUsage,
  idleUsage,
  parseClaudeUsage,
  parseCodexRateLimits,
  parseCommandCodeUsage,
  parseDevinUsage,
  parseOpenCodeUsage,
  parseUsageTime,
  resetLabel,
  windowLabel,
  windowSummary,
} from "./snapshot";

describe("usage snapshots", () => {
  it("reads reset times as seconds up to 10,000,000,000 and milliseconds above", () => {
    const cases: [unknown, number | null][] = [
      [1_700_000_000, 1_700_000_000_000],
      [10_000_000_000, 10_000_000_000_000],
      [10_000_000_001, 10_000_000_001],
      ["1700000000", 1_700_000_000_000],
      [0, null],
      [-5, null],
      ["2026-01-01T00:00:00Z", Date.UTC(2026, 0, 1)],
      ["soon", null],
      [null, null],
    ];
    for (const [value, expected] of cases) expect(parseUsageTime(value), String(value)).toBe(expected);
  });

  it("assigns Codex windows by their length", () => {
    const cases: { limits: unknown; session?: number; weekly?: number; monthly?: number }[] = [
      { limits: { primary: { usedPercent: 10, windowDurationMins: 299 }, secondary: { used_percent: 20, window_duration_mins: 10_080 } }, session: 300, weekly: 10_080 },
      { limits: { primary: { usedPercent: 10, windowDurationMins: 120 } }, session: 120 },
      { limits: { secondary: { usedPercent: 10, windowDurationMins: 120 } }, weekly: 120 },
      { limits: { primary: { usedPercent: 1, windowDurationMins: 10_080 }, secondary: { usedPercent: 2, windowDurationMins: 43_200 } }, weekly: 10_080, monthly: 43_200 },
    ];
    for (const c of cases) {
      const s = parseCodexRateLimits({ rateLimits: c.limits });
      expect(s.session?.windowMinutes).toBe(c.session);
      expect(s.weekly?.windowMinutes).toBe(c.weekly);
      expect(s.monthly?.windowMinutes).toBe(c.monthly);
      expect(s.status).toBe("ok");
    }
    const credits = parseCodexRateLimits({ rateLimitResetCredits: { availableCount: 2.7, credits: [{ id: " " }, { id: "c1", status: "available", expiresAt: 1_700_000_000 }] } });
    expect(credits.resetCredits?.availableCount).toBe(2);
    expect(credits.resetCredits?.credits.map((c) => [c.id, c.expiresAt])).toEqual([["c1", 1_700_000_000_000]]);
  });

  it("parses each provider's answer", () => {
    const claude = parseClaudeUsage(JSON.stringify({ five_hour: { utilization: 150, resets_at: "2026-01-01T00:00:00Z" }, seven_day: { used_percentage: "40" } }));
    expect([claude.session, claude.weekly]).toEqual([
      { usedPercent: 100, windowMinutes: 300, resetsAt: Date.UTC(2026, 0, 1) },
      { usedPercent: 40, windowMinutes: 10_080, resetsAt: null },
    ]);
    expect(parseClaudeUsage("nope")).toMatchObject({ status: "error", error: "Claude usage response was not JSON" });
    expect(parseClaudeUsage("3")).toMatchObject({ status: "error", error: "Claude usage response was empty" });

    const devin = parseDevinUsage({ dailyRemainingPercent: 30, dailyResetsAt: 1_700_000_000, weeklyRemainingPercent: null, extraUsageBalanceMicros: 2_500_000 });
    expect(devin.session).toEqual({ usedPercent: 70, windowMinutes: 1_440, resetsAt: 1_700_000_000_000 });
    expect(devin.weekly).toBeNull();
    expect(devin.extraUsageBalance).toBe(2.5);

    const open = parseOpenCodeUsage({ usage: { rolling: { status: "ok", percent: 5 }, weekly: { status: "error", percent: 9 }, monthly: { status: "rate-limited", usedPercent: 100 } } });
    expect(open.session?.usedPercent).toBe(5);
    expect(open.weekly).toBeNull();
    expect(open.monthly?.usedPercent).toBe(100);
  });

  it("reads Command Code's credits, plan allowance and caps", () => {
    expect(commandCodePlanAllowance("individual_pro_v1")).toBe(80);
    expect(commandCodePlanAllowance("individual-pro-x")).toBe(30);
    expect(commandCodePlanAllowance("unknown")).toBeUndefined();
    const s = parseCommandCodeUsage({
      credits: { credits: { monthlyCredits: 20, purchasedCredits: 5, freeCredits: -3 }, windowLimits: { fiveHour: { used: 1, cap: 4 }, weekly: { used: 1, cap: 0 } } },
      subscription: { data: { status: "active", planId: "individual_pro_v1", currentPeriodEnd: 1_800_000_000 } },
      summary: { totalCost: 12 },
    });
    // total = max(80, 20) + 5 + 0; used = (85 - 25) / 85
    expect(s.monthly?.usedPercent).toBeCloseTo((60 / 85) * 100);
    expect(s.monthly?.resetsAt).toBe(1_800_000_000_000);
    expect(s.session?.usedPercent).toBe(25);
    expect(s.weekly).toBeNull();
    expect(s.creditBalance).toBe(25);
    const noPlan = parseCommandCodeUsage({ credits: { credits: { monthlyCredits: 10 } }, summary: { totalCost: 30 } });
    expect(noPlan.monthly?.usedPercent).toBe(75);
  });

  it("keeps the last data through fetching and error states", () => {
    const good = parseClaudeUsage(JSON.stringify({ five_hour: { utilization: 10 } }));
    expect(fetchingUsage("claude", good)).toMatchObject({ status: "fetching", session: good.session });
    expect(fetchingUsage("claude", { ...idleUsage("claude"), updatedAt: 5 })).toMatchObject({ status: "fetching", session: null, updatedAt: 5 });
    const failed = errorUsage("claude", "boom", good, 99);
    expect(failed).toMatchObject({ status: "error", error: "boom", session: good.session, updatedAt: 99 });
    expect(errorUsage("claude", "boom", idleUsage("claude")).session).toBeNull();
  });

  it("labels windows, durations and resets", () => {
    const labels: [number, string][] = [[1_440, "1d"], [2_880, "2d"], [90, "90m"], [300, "5h"], [10_080, "wk"], [43_200, "mo"], [60, "1h"], [45, "45m"], [120, "2h"], [20_160, "2wk"]];
    for (const [minutes, label] of labels) expect(windowLabel(minutes), String(minutes)).toBe(label);
    const durations: [number, string][] = [[0, "now"], [59_000, "0m"], [90 * 60_000, "1h 30m"], [2 * 3_600_000, "2h"], [26 * 3_600_000, "1d 2h"], [48 * 3_600_000, "2d"]];
    for (const [ms, label] of durations) expect(durationLabel(ms)).toBe(label);
    expect(resetLabel(1_000, 2_000)).toBe("Resets now");
    expect(windowSummary({ usedPercent: 85.4, windowMinutes: 300, resetsAt: 7_200_000 }, 0)).toBe("85% used · Resets in 2h");
    expect(windowSummary({ usedPercent: 85.4, windowMinutes: 300, resetsAt: null }, 0, true)).toBe("15% left · 5h window");
  });
});
