import { claudeBuiltInCatalog, claudeCatalog } from "./claudeCatalog";

// The answer of Claude Code 2.1.358 to "list_models", shortened to three of its rows, plus the rows a list may also hold.
const LISTED = [
  {
    value: "default", resolvedModel: "claude-opus-5-6", displayName: "Default (recommended)", description: "Use the default model (currently Opus 5.6) · $4/$20 per Mtok",
    supportsEffort: true, supportedEffortLevels: ["low", "medium", "high", "xhigh", "max"], supportsAdaptiveThinking: true,
  },
  { value: "fable", resolvedModel: "claude-fable-5-2", displayName: "Fable", description: "Fable 5.2 · For your toughest challenges · $8/$40 per Mtok", supportsEffort: true, supportedEffortLevels: ["low", "medium", "high", "xhigh", "max"], supportsFastMode: true },
  { value: "opus", resolvedModel: "claude-opus-5-6", displayName: "Opus", description: "Opus 5.6 · For complex work and everyday tasks · $4/$20 per Mtok", supportsEffort: true, supportedEffortLevels: ["low", "medium", "high", "xhigh", "max"] },
  { value: "haiku[1m]", resolvedModel: "claude-haiku-5-5[1m]", displayName: "Haiku", description: "Fast", supportsEffort: false, supportsAdaptiveThinking: true },
  { value: "cc-update-required-x", displayName: "Update" },
  { value: "sonnet-old", displayName: "Old", disabled: true },
];

describe("Claude Code model catalogue", () => {
  it("converts the listed models, the default's model first, dropping disabled and update rows", () => {
    const models = claudeCatalog(LISTED);
    expect(models.map((m) => [m.id, m.name, m.nativeId])).toEqual([
      ["claude:opus-5-6", "Opus 5.6", "claude-opus-5-6"],
      ["claude:fable-5-2", "Fable 5.2", "claude-fable-5-2"],
      ["claude:haiku-5-5", "Haiku 5.5", "claude-haiku-5-5"],
    ]);
    expect(models[1].settings?.map((s) => s.id)).toEqual(["effort", "fast"]);
    expect(models[1].settings?.[0].options.map((o) => o.value)).toEqual(["low", "medium", "high", "xhigh", "max", "ultracode", "ultrathink"]);
    expect(models[2].settings?.map((s) => s.id)).toEqual(["thinking", "context"]);
  });

  it("gives Claude Code 2.1.150 without a list the built-in models but Opus 4.8 and newer", () => {
    const ids = claudeBuiltInCatalog("2.1.150 (Claude Code)").map((m) => m.id);
    expect(ids).toEqual(["claude:opus-4.7", "claude:opus-4.6", "claude:sonnet-4.6", "claude:opus-4.5", "claude:haiku-4.5"]);
    expect(claudeBuiltInCatalog("2.1.300")).toHaveLength(10);
  });
});
