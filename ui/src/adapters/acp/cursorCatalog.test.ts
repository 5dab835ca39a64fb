import { cursorListedModels, cursorSessionModels, parseCursorModelListing } from "./cursorCatalog";

describe("Cursor catalogue", () => {
  it("gathers effort, thinking and fast variants of the --list-models lines under one model", () => {
    const listing = [
      "Available models",
      "",
      "\u001b[1mauto - Auto\u001b[0m",
      "composer-2.5 - Composer 2.5 (default)",
      "gpt-5.4-low - GPT-5.4 Low",
      "gpt-5.4 - GPT-5.4",
      "gpt-5.4-high - GPT-5.4 High",
      "gpt-5.4-high-fast - GPT-5.4 High Fast",
      "claude-sonnet-4-6-thinking - Sonnet 4.6 Thinking",
      "claude-sonnet-4-6 - Sonnet 4.6",
    ].join("\n");
    const models = parseCursorModelListing(listing);
    expect(models.map((m) => [m.id, m.name])).toEqual([
      ["cursor:auto", "Auto"],
      ["cursor:composer-2.5", "Composer 2.5"],
      ["cursor:gpt-5.4", "GPT-5.4"],
      ["cursor:claude-sonnet-4-6", "Sonnet 4.6"],
    ]);
    const gpt = models[2].settings!;
    expect(gpt.map((s) => [s.id, s.kind, s.value, s.options.map((o) => o.label)])).toEqual([
      ["reasoning", "select", "low", ["Low", "High"]],
      ["fast", "toggle", "false", ["Off", "Fast"]],
    ]);
    expect(models[3].settings!.map((s) => s.id)).toEqual(["thinking"]);
  });

  it("reads the ACP list and a new session's models, dropping entries without an id", () => {
    const listed = cursorListedModels({
      models: [
        { value: "gpt-5.4", name: "GPT-5.4", configOptions: [{ id: "fast", name: "Fast", type: "boolean", currentValue: true }, { id: "model" }] },
        { name: "no id" },
        { modelId: "composer-2.5", name: "Composer", configOptions: [{ id: "effort", options: [{ group: "g", options: [{ value: "low", name: "Low" }, { value: "high" }] }], currentValue: "high" }] },
      ],
    });
    expect(listed.map((m) => [m.id, m.settings?.map((s) => [s.id, s.kind, s.value])])).toEqual([
      ["cursor:gpt-5.4", [["fast", "toggle", "true"]]],
      ["cursor:composer-2.5", [["effort", "select", "high"]]],
    ]);
    expect(cursorSessionModels({ models: { availableModels: [{ modelId: "auto", name: "Auto" }] } }).map((m) => m.id)).toEqual(["cursor:auto"]);
    expect(cursorSessionModels({ configOptions: [{ id: "model", options: [{ value: "default", name: "Default" }] }] }).map((m) => m.nativeId)).toEqual(["default"]);
  });
});
