import {
  codexConfigServers,
  contextFreshness,
  contextPercent,
  contextRatio,
  contextSummary,
  contextTone,
  costText,
  estimatedBreakdown,
  formatTokens,
  mergeContextReading,
  pricesFor,
  usageCost,
} from "./context";
import { meterBars } from "./meters";
import type { UsageSnapshot } from "./snapshot";

describe("context readings", () => {
  it.each([
    [150_000, 200_000, 75, "amber", "75% context used", "150K / 200K tokens"],
    [180_000, 200_000, 90, "red", "90% context used", "180K / 200K tokens"],
    [1_234, undefined, undefined, "neutral", "Context used", "1.2K tokens"],
    [250_000, 200_000, 100, "red", "100% context used", "250K / 200K tokens"],
  ])("%d of %s", (used, window, percent, tone, headline, detail) => {
    const reading = { used, window };
    expect([contextPercent(reading), contextTone(contextRatio(reading)), contextSummary(reading)]).toEqual([percent, tone, { headline, detail }]);
  });

  it.each([
    [-5, "0"], [999.4, "999"], [1_000, "1K"], [9_960, "10K"], [12_345, "12K"], [1_500_000, "1.5M"], [NaN, "0"],
  ])("formats %d tokens as %s", (n, text) => expect(formatTokens(n)).toBe(text));

  it("merges readings and tells their freshness", () => {
    expect(mergeContextReading({ used: 5, window: 100 }, { used: 7 })).toEqual({ used: 7, window: 100 });
    expect(mergeContextReading(undefined, {})).toEqual({ used: 0 });
    const blocks = [{ id: "u1", role: "user" }, { id: "a", role: "assistant" }];
    const reading = { used: 10, measuredAtUserBlockId: "u1" };
    expect(contextFreshness(reading, blocks, false)).toBe("current");
    expect(contextFreshness(reading, blocks, true)).toBe("updating");
    expect(contextFreshness(reading, [...blocks, { id: "u2", role: "user" }], false)).toBe("stale");
    expect(contextFreshness({ used: 0 }, blocks, false)).toBe("unknown");
  });

  it("reserves Claude's autocompact buffer in an assumed window", () => {
    const segments = estimatedBreakdown({
      harness: "claude",
      reading: { used: 10_000 },
      globalRulesTokens: 0,
      memoryTokens: 0,
      skillTokens: 0,
      messageTokens: 50_000,
    });
    const byId = Object.fromEntries(segments.map((s) => [s.id, s.tokens]));
    expect([byId.buffer, byId.free]).toEqual([33_000, 157_000]);
    expect(byId.system + byId.memory + byId.skills + byId.messages + byId.unclassified).toBe(10_000);
  });

  it("lists only the Codex servers and plugins left enabled", () => {
    const toml = [
      "[mcp_servers.docs]",
      'command = "docs"',
      '[mcp_servers."off-one"]',
      "enabled = false",
      "[mcp_servers.'quoted']",
      "enabled = true # kept",
      "[plugins.lint]",
      "[profiles.x]",
      "enabled = false",
    ].join("\n");
    expect(codexConfigServers(toml)).toEqual({ servers: ["docs", "quoted"], plugins: ["lint"] });
  });

  it("prices cached input and shows the saving", () => {
    const cost = usageCost({ total: 1_000_000, input: 1_000_000, output: 0, cachedInput: 400_000 }, pricesFor("claude-sonnet-5", "claude"));
    expect(costText(cost.input + cost.cacheRead)).toBe("$1.92");
    expect(costText(cost.savings)).toBe("$1.08");
    expect(pricesFor("gpt-4o-mini-2024", "codex").input).toBe(0.15);
    expect(pricesFor("unknown", "codex").input).toBe(2.5);
    expect([costText(0), costText(0.0004), costText(0.0042)]).toEqual(["$0.00", "<$0.001", "$0.004"]);
  });
});

describe("meter bars", () => {
  const reading = {
    provider: "devin",
    session: { usedPercent: 85, windowMinutes: 1_440, resetsAt: null },
    weekly: { usedPercent: 92, windowMinutes: 10_080, resetsAt: null },
    monthly: null,
  } as unknown as UsageSnapshot;

  it("titles a day-long session window Daily and fills bars with what is left", () => {
    expect(meterBars(reading, true).map((b) => [b.title, b.cardTitle, b.fill, b.tone, b.text])).toEqual([
      ["Daily", "Daily limit", 15, "amber", "15% remaining"],
      ["Weekly", "Weekly limit", 8, "red", "8% remaining"],
    ]);
    expect(meterBars(reading, false)[0].text).toBe("85% used");
  });
});
