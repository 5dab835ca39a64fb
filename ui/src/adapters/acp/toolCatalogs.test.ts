import { describe, expect, it } from "vitest";
import { fxCatalogue, fxDefaultName, parseFxModels } from "./fxCatalog";
import { hermesSessionModels } from "./hermesCatalog";
import { sessionNewCatalogue } from "./cursorCatalog";

describe("fx catalogue", () => {
  it.each([
    ["a bare list", '["openai/gpt-5", "zai/glm-5.2"]', ["openai/gpt-5", "zai/glm-5.2"]],
    ["an object under ids after prose", 'Loading…\n{"ids":["a/b"]}', ["a/b"]],
    ["an object under data, with key spellings", '{"data":[{"model_id":"x/one"},{"modelId":"x/two"},{"value":"x/three"},{"model":"x/one"}]}', ["x/one", "x/two", "x/three"]],
    ["plain lines with dashes", "gpt-5 - GPT 5\nglm-5 — GLM 5\nnot a model line\n", ["gpt-5", "glm-5"]],
    ["nothing usable", "error: not signed in", []],
  ])("reads %s", (_what, text, ids) => {
    expect(parseFxModels(text).map((m) => m.nativeId)).toEqual(ids);
  });

  it("names, effort and fast settings and the context window come from the entry", () => {
    const [m, one] = parseFxModels('[{"id":"a/b-c","displayName":"B C","efforts":["low","high"],"defaultEffort":"high","fastMode":true,"context_window":1000},{"id":"x/y","efforts":["high"]}]');
    expect(m).toMatchObject({ id: "fx:a/b-c", name: "B C", contextWindow: 1000 });
    expect(m.settings?.map((s) => [s.id, s.kind, s.value, s.options.map((o) => o.label)])).toEqual([
      ["effort", "select", "high", ["Low", "High"]],
      ["fast", "toggle", "false", ["Off", "On"]],
    ]);
    expect(one.settings).toBeUndefined();
    expect(fxDefaultName("zai/glm-5.2-fast")).toBe("Glm 5.2 Fast");
  });

  it("adds the status model first when it is new and marks it current", () => {
    expect(fxCatalogue('["a/b"]', '{"model":"c/d"}')).toMatchObject({ models: [{ nativeId: "c/d" }, { nativeId: "a/b" }], currentModelId: "c/d" });
    expect(fxCatalogue('["a/b"]', '{"model":{"id":"a/b"}}').models.map((m) => m.nativeId)).toEqual(["a/b"]);
    expect(fxCatalogue('["a/b"]', "").currentModelId).toBeUndefined();
  });
});

describe("Hermes and Cline session catalogues", () => {
  it("Hermes names providers and puts the current model first", () => {
    const { models, currentModelId } = hermesSessionModels({
      models: {
        currentModelId: "b:m2",
        availableModels: [
          { modelId: "a:m1", name: "Acme · M1" },
          { modelId: "b:m2", name: "M2", description: "Provider: Bee\nfast" },
          { modelId: "custom:mine:m3", name: "M3" },
          { modelId: "plain", name: "Plain" },
          { modelId: "a:m1", name: "again" },
          { name: "no id" },
        ],
      },
    });
    expect(currentModelId).toBe("b:m2");
    expect(models.map((m) => [m.id, m.provider])).toEqual([
      ["hermes:b:m2", { id: "b", name: "Bee" }],
      ["hermes:a:m1", { id: "a", name: "Acme" }],
      ["hermes:custom:mine:m3", { id: "custom:mine", name: "custom:mine" }],
      ["hermes:plain", undefined],
    ]);
  });

  it("Cline reads available models or the model option, with the current id", () => {
    expect(sessionNewCatalogue({ models: { currentModelId: "m2", availableModels: [{ modelId: "m1", name: "One" }, { modelId: "m2" }] } }, "cline")).toEqual({
      models: [
        { id: "cline:m1", harness: "cline", name: "One", nativeId: "m1" },
        { id: "cline:m2", harness: "cline", name: "m2", nativeId: "m2" },
      ],
      currentModelId: "m2",
    });
    const fromOption = sessionNewCatalogue({ configOptions: [{ id: "model", currentValue: "gone", options: [{ group: "g", options: [{ value: "m1", name: "One" }] }] }] }, "cline");
    expect(fromOption).toEqual({ models: [{ id: "cline:m1", harness: "cline", name: "One", nativeId: "m1" }] });
  });
});
