import { parseAgyModels } from "./antigravity/agyCatalog";
import { parseCommandCodeCatalog } from "./commandCode/cmdcCatalog";

describe("Antigravity CLI model list", () => {
  it("folds effort variants into one model with a Reasoning setting and skips headers and repeats", () => {
    const out = [
      "\u001b[1mSLUG               NAME\u001b[0m",
      "gemini-3-pro-low    Gemini 3 Pro (Low)",
      "gemini-3-pro-high   Gemini 3 Pro (High)",
      "gemini-3-pro-high   Gemini 3 Pro again",
      "claude-sonnet\tClaude Sonnet",
      "flash-low  Flash (Low)",
    ].join("\n");
    expect(parseAgyModels(out)).toEqual([
      {
        id: "antigravity-cli:gemini-3-pro-high", harness: "antigravity-cli", name: "Gemini 3 Pro", nativeId: "gemini-3-pro-high",
        settings: [{ id: "effort", label: "Reasoning", kind: "select", value: "high", options: [{ value: "low", label: "Low" }, { value: "high", label: "High" }] }],
      },
      { id: "antigravity-cli:claude-sonnet", harness: "antigravity-cli", name: "Claude Sonnet", nativeId: "claude-sonnet" },
      { id: "antigravity-cli:flash-low", harness: "antigravity-cli", name: "Flash (Low)", nativeId: "flash-low" },
    ]);
    expect(() => parseAgyModels("nothing here")).toThrow(/^Antigravity CLI returned no recognizable model list\./);
  });
});

describe("Command Code model catalogue", () => {
  it("orders, groups, labels efforts and locks by plan", () => {
    const text = JSON.stringify({
      body: {
        roles: { default: "m-pro" },
        data: [
          { id: "m-hidden", name: "Hidden", hidden: true },
          { id: "m-pro", name: "Pro Model", minimumPlan: "individual-pro", display: { order: 1, group: "Anthropic Models", label: "Sonnet" }, reasoningEfforts: ["low", "medium", "xhigh", "Bad"], context_length: 200000 },
          { id: "m-free", name: "Free Model", display: { order: 2, group: "Open Models", badge: "free" } },
          { id: "m-pay", name: "Pay", minimumPlan: "individual-provider", display: { group: "Open Models" } },
        ],
      },
    });
    const list = parseCommandCodeCatalog(text);
    expect(list.map((m) => m.id)).toEqual(["command-code:default", "command-code:m-free", "command-code:m-pay", "command-code:m-pro"]);
    expect(list[0].name).toBe("Account default (Sonnet)");
    const pro = list.find((m) => m.id === "command-code:m-pro")!;
    expect(pro).toMatchObject({ name: "Sonnet", provider: { id: "anthropic-models", name: "Anthropic Models" }, contextWindow: 200000, locked: { reason: "Needs Pro plan" } });
    expect(pro.settings![0]).toMatchObject({ value: "medium", options: [{ value: "low", label: "Low" }, { value: "medium", label: "Medium" }, { value: "xhigh", label: "Extra high" }] });
    expect(list.find((m) => m.id === "command-code:m-pay")!.locked).toEqual({ reason: "Pay per use" });
    expect(list.find((m) => m.id === "command-code:m-free")!.badge).toBe("free");
  });
});
