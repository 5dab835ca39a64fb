import { describe, expect, it } from "vitest";
import { compactBar, controlSummary, meterBars, needsSignIn } from "./meters";
import { piReading, piUsageProvider } from "./piMeter";
import { idleUsage, type UsageSnapshot } from "./snapshot";

const NOW = 1_000_000_000;
const reading = (parts: Partial<UsageSnapshot>): UsageSnapshot => ({ ...idleUsage("claude"), status: "ok", updatedAt: NOW, ...parts });

describe("usage meter texts", () => {
  it("titles a day-long session window Daily, and remaining bars show what is left in the used share's colour", () => {
    const r = reading({ session: { usedPercent: 85, windowMinutes: 1440, resetsAt: NOW + 90 * 60_000 }, weekly: { usedPercent: 10, windowMinutes: 10080, resetsAt: null } });
    const [day, week] = meterBars(r, true);
    expect([day.title, day.cardTitle, day.fill, day.tone, day.text]).toEqual(["Daily", "Daily limit", 15, "amber", "15% remaining"]);
    expect(week.cardTitle).toBe("Weekly limit");
    const summary = controlSummary(r, NOW, false);
    expect(summary.parts).toEqual([
      { title: "Daily", text: "85% used", reset: "1h 30m" },
      { title: "Weekly", text: "10% used", reset: "wk" },
    ]);
    expect(summary.tooltip).toBe("85% used · Resets in 1h 30m · 10% used · wk window");
    expect(controlSummary(r, NOW, true, "shortest").parts).toEqual([{ title: "Daily", text: "15% left", reset: "1h 30m" }]);
  });

  it.each([
    ["loading", { status: "idle" }, "···"],
    ["unavailable", { status: "unavailable", error: "Devin not signed in" }, "not connected"],
    ["an expired sign-in", { status: "error", error: "Token expired" }, "expired"],
    ["an Antigravity error", { provider: "antigravity-cli", status: "error", error: "boom" }, "Usage unavailable"],
    ["nothing else", { status: "error", error: "boom" }, "—"],
  ] as const)("reads %s without windows", (_name, parts, text) => {
    expect(controlSummary(reading(parts as Partial<UsageSnapshot>), NOW, false).parts).toEqual([{ text }]);
  });

  it("opens on the sign-in card only for signed-out readings without windows", () => {
    expect(needsSignIn(reading({ status: "unavailable", error: "Devin not signed in" }))).toBe(true);
    expect(needsSignIn(reading({ status: "error", error: "authentication failed" }))).toBe(true);
    expect(needsSignIn(reading({ status: "error", error: "network down" }))).toBe(false);
    expect(needsSignIn(reading({ status: "error", error: "not signed in", weekly: { usedPercent: 1, windowMinutes: 10080, resetsAt: null } }))).toBe(false);
  });

  it("compact bars read Full at 100 % until the reset is due", () => {
    const w = { usedPercent: 100, windowMinutes: 300, resetsAt: NOW + 60_000 };
    expect(compactBar("5h", w, NOW, false)).toMatchObject({ share: "Full", full: true, reset: "1m", tone: "red" });
    expect(compactBar("5h", { ...w, resetsAt: NOW - 1 }, NOW, false)).toMatchObject({ share: "100%", reset: "reset due" });
    expect(compactBar("5h", w, NOW, true)).toMatchObject({ share: "0% left", fill: 0 });
  });
});

describe("the Pi meter", () => {
  it.each([
    ["pi:default", "Send a message so Pi can report its configured provider."],
    [undefined, "Send a message so Pi can report its configured provider."],
    ["pi:openrouter/x", "Subscription usage is not supported for this Pi provider."],
  ])("%s has no meter", (id, reason) => expect(piUsageProvider(id)).toEqual({ reason }));

  it("accepts only well-formed windows", () => {
    expect(piUsageProvider("pi:anthropic/claude-sonnet")).toEqual({ provider: "anthropic" });
    const ok = piReading("openai-codex", { status: "ok", windows: { session: { usedPercent: 20, windowMinutes: 300, resetsAt: 5 }, weekly: null } }, NOW);
    expect([ok.provider, ok.status, ok.session?.usedPercent, ok.weekly]).toEqual(["codex", "ok", 20, null]);
    for (const windows of [{ session: null, weekly: null }, { session: { usedPercent: 120, windowMinutes: 300 } }, { session: { usedPercent: 5, windowMinutes: 1.5 } }])
      expect(piReading("anthropic", { status: "ok", windows }, NOW).error).toBe("Pi usage response was unexpected. Try refreshing.");
    expect(piReading("anthropic", { status: "unavailable", message: "Sign in to Pi" }, NOW)).toMatchObject({ provider: "claude", status: "unavailable", error: "Sign in to Pi" });
  });
});
