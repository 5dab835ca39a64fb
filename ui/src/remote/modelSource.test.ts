import { describe, expect, it } from "vitest";
import { chosenHostModel, hostModelSettings, hostModelSource, settingsForModel, type HostModelChoice } from "./modelSource";
import { planBuildMessage, PLAN_MODEL_DIFFERS } from "./paneActions";
import { remoteWorktreeRefusal, WORKTREE_FIXED, WORKTREE_ON_THIS_MACHINE } from "../worktrees";
import type { ModelCatalogue } from "./catalogue";
import { newSession } from "../workspace";

const catalogue: ModelCatalogue = {
  models: [
    { id: "gpt-5", name: "GPT-5", provider: "codex" },
    { id: "claude-sonnet-4-5", nativeId: "claude-sonnet-4.5", name: "Sonnet 4.5", provider: "claude" },
    {
      id: "opus-x",
      name: "Opus X",
      provider: "claude",
      settings: [{ id: "effort", label: "Reasoning", kind: "select", value: "medium", options: [{ value: "low", label: "Low" }, { value: "medium", label: "Medium" }] }],
    },
  ],
  errors: {},
};

const options = (settings: { id: string; options: { value: string; label: string }[] }[] | undefined, id: string) =>
  settings?.find((s) => s.id === id)?.options.map((o) => o.label);

describe("the host's models in the composer", () => {
  it.each([
    // [what, catalogue, provider, model id, name shown]
    ["a catalogue model by its desktop form", catalogue, "claude", "claude-sonnet-4.5[1m]", "Sonnet 4.5"],
    ["an unknown model while the catalogue is on its way", null, "codex", "gpt-5", "Loading models…"],
    ["no model while the catalogue is on its way", null, "claude", undefined, "Loading models…"],
    ["no model once the catalogue is in: the tool's first", catalogue, "claude", undefined, "Sonnet 4.5"],
    ["a model the catalogue lacks keeps its id as its name", catalogue, "codex", "gpt-9-preview", "gpt-9-preview"],
  ])("%s", (_what, given, provider, id, name) => {
    expect(chosenHostModel(given, provider, id, {}).name).toBe(name);
  });

  it("each tool has its reasoning setting, defaulting to high, and its known settings for saved keys", () => {
    const codex = chosenHostModel(catalogue, "codex", "gpt-5", { serviceTier: "fast" });
    expect(codex.settings?.map((s) => [s.id, s.value])).toEqual([
      ["reasoningEffort", "high"],
      ["serviceTier", "default"],
    ]);
    expect(options(codex.settings, "serviceTier")).toEqual(["Standard", "Fast"]);
    const claude = chosenHostModel(catalogue, "claude", "claude-sonnet-4-5", { context: "1M", thinking: "true" });
    expect(options(claude.settings, "effort")).toEqual(["Low", "Medium", "High", "Max", "Ultrathink"]);
    expect(options(claude.settings, "context")).toEqual(["200k", "1M"]);
    expect(claude.settings?.find((s) => s.id === "thinking")?.value).toBe("false");
  });

  it("a saved value no option has is offered with \" (saved)\"; an unknown key is a choice of its value alone", () => {
    const settings = hostModelSettings("codex", undefined, { reasoningEffort: "turbo", verbosity: "low", claudeExecution: "interactive" });
    expect(options(settings, "reasoningEffort")).toEqual(["Low", "Medium", "High", "Extra High", "turbo (saved)"]);
    expect(options(settings, "verbosity")).toEqual(["low"]);
    // The desktop's own way of running Claude is no setting of the host's.
    expect(settings.some((s) => s.id === "claudeExecution")).toBe(false);
  });

  it("the catalogue's own settings come first and are kept", () => {
    const opus = chosenHostModel(catalogue, "claude", "opus-x", { effort: "medium" });
    expect(opus.settings?.[0]).toMatchObject({ id: "effort", value: "medium" });
    expect(options(opus.settings, "effort")).toEqual(["Low", "Medium"]);
  });

  it("a choice keeps the values the model offers and takes the defaults of the rest", () => {
    const picked: HostModelChoice[] = [];
    const source = hostModelSource(catalogue, ["claude", "codex"], { harness: "claude", model: "claude-sonnet-4-5", settings: { effort: "max", context: "1M" } }, (c) => picked.push(c));
    expect(source.models("codex").map((m) => m.name)).toEqual(["GPT-5"]);
    source.choose("claude", "opus-x");
    expect(picked.at(-1)).toEqual({ harness: "claude", model: "opus-x", modelSettings: { effort: "medium" } });
    source.choose("cursor", "gpt-5");
    expect(picked.at(-1)?.harness).toBe("claude");
    source.setSettings({ effort: "low", context: "1M" });
    expect(picked.at(-1)?.modelSettings).toEqual({ effort: "low", context: "1M" });
    expect(settingsForModel(chosenHostModel(catalogue, "codex", "gpt-5", {}), { reasoningEffort: "nope" })).toEqual({ reasoningEffort: "high" });
  });
});

describe("building a plan on the host", () => {
  const blocks = [
    { id: "p1", role: "plan", text: "1. Do it.", turnModel: { harness: "claude", id: "claude-sonnet-4.5", name: "Sonnet 4.5" } },
    { id: "p2", role: "plan", text: "Plan two." },
    { id: "p3", role: "plan", text: "  " },
  ];
  it.each([
    ["the plan's model, in another form", "p1", "claude-sonnet-4-5", { text: "Build the approved plan:\n\n1. Do it." }],
    ["another model", "p1", "opus-x", { refusal: PLAN_MODEL_DIFFERS }],
    ["a plan that names no model", "p2", "gpt-5", { text: "Build the approved plan:\n\nPlan two." }],
    ["an empty plan", "p3", "gpt-5", null],
    ["no such plan", "p9", "gpt-5", null],
  ])("%s", (_what, id, model, expected) => {
    expect(planBuildMessage(blocks, id, model)).toEqual(expected);
  });
});

describe("a remote session's worktree", () => {
  const session = (extra: Record<string, unknown> = {}) => ({ ...newSession({ harness: "codex", cwd: "remote://env-a/home/me/app" }), ...extra });
  it.each([
    ["a worktree of the same machine before the session exists", session(), "remote://env-a/home/me/app-wt", null],
    ["a folder on this computer", session(), "/home/me/app-wt", WORKTREE_ON_THIS_MACHINE],
    ["a worktree of another machine", session(), "remote://env-b/home/me/app-wt", WORKTREE_ON_THIS_MACHINE],
    ["a session the host has", session({ remoteSessionId: "h1" }), "remote://env-a/home/me/app-wt", WORKTREE_FIXED],
    ["a session that was sent a message", session({ blocks: [{ id: "u1", role: "user", text: "Hi" }] }), "remote://env-a/home/me/app-wt", WORKTREE_FIXED],
  ])("%s", (_what, s, path, expected) => {
    expect(remoteWorktreeRefusal(s, path)).toBe(expected);
  });
});
