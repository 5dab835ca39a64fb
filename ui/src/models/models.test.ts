import {
  chooseModel,
  firstUsableHarness,
  initialModelSettings,
  moveSessionToProject,
  nativeModelId,
  newSession,
  newSessionForProject,
  normalizeModelSettings,
  preferredModel,
  projectProviderSettings,
  projectProvidersVersion,
  projectStartChoice,
  pushRecentModel,
  recentModels,
  resetChoiceCachesForTests,
  resolveModel,
  saveLastModelSettings,
  setProjectDefault,
  setProjectModel,
  setProjectProviderHidden,
  moveProjectProviderSettings,
  forgetProjectProviderSettings,
} from "./index";
import {
  defaultModelId,
  registerModelCatalog,
  resetModelRegistryForTests,
  setHarnessAvailability,
  HARNESS_ORDER,
  type ModelRecord,
} from "../harness/modelRegistry";

beforeEach(() => {
  localStorage.clear();
  resetModelRegistryForTests();
  resetChoiceCachesForTests();
});

const model = (harness: string, native: string, extra: Partial<ModelRecord> = {}): ModelRecord => ({
  id: `${harness}:${native}`,
  harness,
  name: native,
  nativeId: native,
  ...extra,
});

describe("resolveModel", () => {
  it.each([
    ["claude", "claude:opus", "claude:opus", "Claude Opus", "opus"],
    ["claude", "sonnet-4-6", "claude:sonnet-4.6", "Sonnet 4.6", "claude-sonnet-4-6"],
    ["claude", "claude-opus-4-5", "claude:opus-4.5", "Opus 4.5", "claude-opus-4-5"],
    ["claude", "claude:opus-9.1", "claude:opus-9.1", "claude-opus-9-1", "claude-opus-9-1"],
    ["cursor", "gpt-5", "cursor:composer-2.5", "Composer 2.5", "composer-2.5"],
    ["cursor", "cursor:gpt-5.4", "cursor:gpt-5.4", "GPT-5.4", "gpt-5.4"],
    ["codex", "codex:gpt-5-codex", "codex:gpt-5-codex", "GPT-5-Codex", "gpt-5-codex"],
    ["codex", "claude:opus", "", "Codex", ""],
    ["grok", undefined, "grok:grok-4.6", "Grok 4.6", "grok-4.6"],
  ])("%s %s → %s", (harness, wanted, id, name, native) => {
    const m = resolveModel(harness, wanted);
    expect([m.id, m.name, nativeModelId(m)]).toEqual([id, name, native]);
  });

  it("completes a model without settings from the entry it aliases", () => {
    const effort = { id: "effort", label: "Effort", kind: "select" as const, value: "high", options: [{ value: "high", label: "High" }] };
    registerModelCatalog("claude", [
      model("claude", "claude-opus-4-8", { settings: [effort], aliasTarget: "opus" }),
      model("claude", "opus"),
    ]);
    expect(resolveModel("claude", "claude:opus").settings).toEqual([effort]);
  });

  it("reads a Claude id given as text in the tool's own form", () => {
    expect(nativeModelId("claude:opus-7.2")).toBe("claude-opus-7-2");
    expect(nativeModelId("claude:sonnet-5")).toBe("claude-sonnet-5");
  });
});

describe("catalogue defaults", () => {
  it.each([
    ["cursor", ["gpt-5.4", "auto"], "cursor:auto"],
    ["cursor", ["gpt-5.4", "default", "composer-2.5"], "cursor:composer-2.5"],
    ["claude", ["opus", "sonnet"], "claude:sonnet"],
    ["codex", ["gpt-6", "gpt-5"], "codex:gpt-6"],
    ["fx", ["openai/gpt-5.2", "zai/glm-4.7"], "fx:zai/glm-4.7"],
    ["opencode", ["x", "y"], "opencode:x"],
  ])("%s %j → %s", (harness, natives, expected) => {
    registerModelCatalog(harness, natives.map((n) => model(harness, n)));
    expect(defaultModelId(harness)).toBe(expected);
  });

  it("ignores an empty catalogue", () => {
    registerModelCatalog("cursor", []);
    expect(defaultModelId("cursor")).toBe("cursor:composer-2.5");
  });
});

describe("settings", () => {
  const grok = () => resolveModel("grok", "grok:grok-4.6");
  it("maps extra-high to its twin and drops unknown values", () => {
    expect(normalizeModelSettings(grok(), { effort: "extra-high", other: "x" })).toEqual({ effort: "xhigh" });
    expect(normalizeModelSettings(grok(), { effort: "huge" })).toEqual({ effort: "high" });
  });
  it("lets the saved last settings win on a new session", () => {
    saveLastModelSettings({ effort: "extra-high" });
    expect(initialModelSettings(grok(), { effort: "low" })).toEqual({ effort: "xhigh" });
    saveLastModelSettings({ effort: "low" }, "fill");
    expect(initialModelSettings(grok())).toEqual({ effort: "xhigh" });
  });
  it("keeps Claude's execution and thinking display, and gives Antigravity its agent", () => {
    const claude = resolveModel("claude", "claude:sonnet-5");
    expect(normalizeModelSettings(claude, { claudeExecution: "interactive", claudeThinkingDisplay: "bogus" })).toEqual({
      claudeExecution: "interactive",
    });
    expect(initialModelSettings(resolveModel("antigravity-cli"))).toEqual({ antigravityAgent: "default" });
  });
});

describe("choices", () => {
  it("keeps at most six recents without repeats, most recent first", () => {
    for (const n of ["a", "b", "c", "a", "d", "e", "f", "g"]) pushRecentModel("codex", `codex:${n}`);
    expect(recentModels().map((r) => r.model)).toEqual(["codex:g", "codex:f", "codex:e", "codex:d", "codex:a", "codex:c"]);
  });

  it.each([
    ["orvex.recentModels", "{not json"],
    ["orvex.recentModels", '{"harness":"codex"}'],
    ["orvex.defaultModels", '["x"]'],
    ["orvex.lastModel", "42"],
    ["orvex.projectProviderSettings.v1", '"text"'],
  ])("%s stored as %s reads as the defaults", (key, raw) => {
    localStorage.setItem(key, raw);
    expect(recentModels()).toEqual([]);
    expect(preferredModel("cursor")).toBe("cursor:composer-2.5");
    expect(projectProviderSettings("/p")).toEqual({});
  });

  it("prefers the stored default, then the last model of the harness", () => {
    chooseModel("grok", "grok:grok-4.5");
    expect(preferredModel("grok")).toBe("grok:grok-4.5");
    localStorage.removeItem("orvex.defaultModels");
    expect(preferredModel("grok")).toBe("grok:grok-4.5");
    expect(preferredModel("cursor")).toBe("cursor:composer-2.5");
  });
});

describe("project provider settings", () => {
  it("stores under path keys, announces changes and drops empty entries", () => {
    const heard = vi.fn();
    window.addEventListener("orvex:project-providers-change", heard);
    const before = projectProvidersVersion();
    setProjectDefault("/work/app/", "codex", "codex:gpt-5");
    setProjectModel("/work/app", "cursor", "cursor:gpt-5.4");
    setProjectProviderHidden("/work/app", "claude", true);
    expect(JSON.parse(localStorage.getItem("orvex.projectProviderSettings.v1")!)).toEqual({
      "/work/app": { defaultHarness: "codex", defaultModel: "codex:gpt-5", models: { cursor: "cursor:gpt-5.4" }, hidden: ["claude"] },
    });
    expect(heard).toHaveBeenCalledTimes(3);
    expect(projectProvidersVersion()).toBeGreaterThan(before);
    moveProjectProviderSettings("/work/app", "/work/app2");
    expect(projectProviderSettings("/work/app")).toEqual({});
    setProjectProviderHidden("/work/app2", "claude", false);
    expect(projectProviderSettings("/work/app2").hidden).toBeUndefined();
    forgetProjectProviderSettings("/work/app2");
    expect(localStorage.getItem("orvex.projectProviderSettings.v1")).toBe("{}");
    window.removeEventListener("orvex:project-providers-change", heard);
  });

  it("starts a project on its default, skipping harnesses hidden or missing", () => {
    setProjectDefault("/p", "codex", "codex:gpt-5");
    expect(projectStartChoice("/p")).toEqual({ harness: "codex", model: "codex:gpt-5" });
    setHarnessAvailability({ codex: false, claude: true, cursor: true });
    expect(projectStartChoice("/p").harness).toBe("claude");
    setProjectProviderHidden("/p", "claude", true);
    expect(firstUsableHarness("/p", "codex")).toBe("cursor");
    for (const h of HARNESS_ORDER) setProjectProviderHidden("/p", h, true);
    expect(firstUsableHarness("/p", "codex")).toBe("codex");
  });

  it("moves a session, dropping the conversation when the harness changes", () => {
    const s = { ...newSession("claude", "/a", "claude:opus-4.6"), providerSessionId: "t1", providerAccountId: "acc", context: { used: 5, window: 9 } };
    setProjectDefault("/b", "cursor", "cursor:gpt-5.4");
    const moved = moveSessionToProject(s, "/b");
    expect(moved).toMatchObject({ cwd: "/b", harness: "cursor", model: "cursor:gpt-5.4", title: "cursor", context: { used: 5 } });
    expect(moved.providerSessionId).toBeUndefined();
    expect(moved.providerAccountId).toBeUndefined();
    const fresh = newSessionForProject(s, "/c");
    expect([fresh.harness, fresh.model, fresh.cwd]).toEqual(["claude", "claude:opus-4.6", "/c"]);
  });
});
