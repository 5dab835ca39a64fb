import { describe, expect, it } from "vitest";
import { chooseNewSessionModel, matchCatalogueModel, normaliseModelId, offeredProviders, readCatalogue, type CatalogueModel } from "./catalogue";

const models: CatalogueModel[] = [
  { id: "sonnet-4-5", provider: "claude" },
  { id: "opus", nativeId: "claude-opus-4.1", provider: "claude" },
  { id: "gpt-5.1-codex", provider: "codex" },
  { id: "gpt-5", provider: "codex" },
];

describe("model matching", () => {
  it.each([
    ["claude-sonnet-4.5[1m]", "sonnet-4-5"],
    ["claude:claude-sonnet-4.5", "sonnet-4-5"],
    ["SONNET-4.5[1M]", "sonnet-4-5"],
    ["claude-opus-4-1", "opus"],
    ["codex:gpt-5.1-codex", "gpt-5.1-codex"],
    ["gpt-5", "gpt-5"],
    ["gpt-4", null],
    ["", null],
  ])("%j matches %j", (id, expected) => {
    expect(matchCatalogueModel(models, id)?.id ?? null).toBe(expected);
  });

  it("normalises as the host does", () => {
    expect(normaliseModelId("claude:Claude-Sonnet-4.5[1m]")).toBe("sonnet-4-5");
  });

  it("a new session keeps its agent and matching model, else takes the first offered", () => {
    const catalogue = { models, errors: {} };
    expect(chooseNewSessionModel(catalogue, ["codex", "claude"], "claude", "claude-sonnet-4.5[1m]")).toEqual({ harness: "claude", model: "sonnet-4-5" });
    expect(chooseNewSessionModel(catalogue, ["codex", "claude"], "codex", "")).toEqual({ harness: "codex", model: "gpt-5.1-codex" });
    expect(chooseNewSessionModel(catalogue, ["codex"], "cursor", "x")).toEqual({ harness: "codex", model: "gpt-5.1-codex" });
    expect(chooseNewSessionModel({ models: [], errors: {} }, ["codex"], "codex", "gpt-5")).toEqual({ harness: "codex", model: null });
  });

  it("reads replies of the wrong shape as far as they go", () => {
    expect(readCatalogue({ models: [{ id: "a", harness: "codex" }, { id: 3 }, null, { id: "b" }], errors: [{ provider: "claude", message: "not signed in" }] })).toEqual({
      models: [{ id: "a", harness: "codex", provider: "codex", nativeId: undefined, name: undefined }],
      errors: { claude: "not signed in" },
    });
    expect(readCatalogue("nonsense")).toEqual({ models: [], errors: {} });
    expect(offeredProviders(["codex", "unknown"])).toEqual(["codex"]);
    expect(offeredProviders(undefined)).toEqual(["codex", "claude"]);
  });
});
