import { describe, expect, it } from "vitest";
import { antigravityGroupFor, antigravityReportText, parseAntigravityCredits, parseAntigravityUsage } from "./antigravityReport";
import { idleUsage } from "./snapshot";

describe("Antigravity CLI reports", () => {
  it("reads free text per model group", () => {
    const groups = parseAntigravityUsage("\x1b[1mQuota\x1b[0m\n● Claude — 5h: 40% remaining · Weekly: 75% used\nGemini models\n  5h: 10% used, resets 2026-01-01T05:00:00Z\n  weekly 5 hours\nOther models: 3% used weekly\n");
    expect(groups).toEqual([
      { name: "Claude", session: { usedPercent: 60, windowMinutes: 300, resetsAt: null }, weekly: { usedPercent: 75, windowMinutes: 10_080, resetsAt: null } },
      { name: "Gemini", session: { usedPercent: 10, windowMinutes: 300, resetsAt: Date.UTC(2026, 0, 1, 5) }, weekly: null },
    ]);
  });

  it("leaves a window whose share is neither left nor used empty", () => {
    expect(() => parseAntigravityUsage("Claude: 5h 40%")).toThrow("Antigravity CLI quota format was not recognized. Run /usage to inspect the report.");
  });

  it("reads the table form with UTC reset cells", () => {
    const report = [
      "| Model group | Limit window | Remaining | Resets at (UTC) |",
      "|---|---|---|---|",
      "| Claude & GPT models | Weekly limit | 25% | 2026-02-01 10:00:00 |",
      "| gemini | 5-hour LIMIT | 100% | soon |",
      "| Other | Weekly limit | 5% | |",
    ].join("\n");
    expect(parseAntigravityUsage(report)).toEqual([
      { name: "Claude & GPT", session: null, weekly: { usedPercent: 75, windowMinutes: 10_080, resetsAt: Date.UTC(2026, 1, 1, 10) } },
      { name: "Gemini", session: { usedPercent: 0, windowMinutes: 300, resetsAt: null }, weekly: null },
    ]);
    expect(() => parseAntigravityUsage("| Model group | Limit window | Remaining | Resets at |\n| Claude | Weekly limit | lots | x |")).toThrow(
      "Antigravity CLI returned an unrecognized quota percentage",
    );
    expect(() => parseAntigravityUsage("| Model group | Limit window | Remaining | Resets at |\n| Claude | Weekly limit | 120% | x |")).toThrow(
      "Antigravity CLI returned an invalid quota percentage",
    );
  });

  it("unwraps the JSON envelope and reads credits", () => {
    expect(antigravityReportText(JSON.stringify({ result: { status: "SUCCESS", response: "text" } }))).toBe("text");
    expect(antigravityReportText(" [1] ")).toBe("[1]");
    expect(() => antigravityReportText("{broken")).toThrow("Invalid CLI report");
    expect(() => antigravityReportText(JSON.stringify({ status: "FAILED", response: "x" }))).toThrow("CLI report failed");
    expect(() => antigravityReportText(JSON.stringify({ status: "SUCCESS", response: 1 }))).toThrow("Unsupported CLI report format");
    expect(parseAntigravityCredits("Remaining AI credits: 1,234.5")).toBe(1234.5);
    expect(parseAntigravityCredits("credits remaining | 7")).toBe(7);
    expect(() => parseAntigravityCredits("no number")).toThrow("Antigravity CLI credit balance was not recognized");
    expect(() => parseAntigravityCredits("remaining credits: -3")).toThrow("Invalid CLI credit balance");
  });

  it("narrows a reading to the chat model's group", () => {
    const window = { usedPercent: 1, windowMinutes: 300, resetsAt: null };
    const reading = { ...idleUsage("antigravity-cli"), modelGroups: [{ name: "Gemini", session: window, weekly: null }, { name: "Claude & GPT", session: null, weekly: window }] };
    expect(antigravityGroupFor(reading, "antigravity-cli:gemini-3-pro").session).toBe(window);
    expect(antigravityGroupFor(reading, "antigravity-cli:GPT-5").weekly).toBe(window);
    expect(antigravityGroupFor(reading, "other").session).toBeNull();
  });
});
