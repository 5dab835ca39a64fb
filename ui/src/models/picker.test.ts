import { antigravityAgentSetting, parseAntigravityAgents, pushRecentModel, recentMenuEntries, recentsTrigger, speedPill } from "./index";
import { resetModelRegistryForTests, type ModelSetting } from "../harness/modelRegistry";

beforeEach(() => {
  localStorage.clear();
  resetModelRegistryForTests();
});

describe("model picker rules", () => {
  it("opens the recents once for two triggers within 80 ms, and closes them on the next", () => {
    let t = 1_000;
    const recents = recentsTrigger(() => t);
    expect(recents.trigger()).toBe("opened");
    t += 79;
    expect(recents.trigger()).toBe("ignored");
    t += 1;
    expect(recents.trigger()).toBe("closed");
  });

  it("reads a default/priority tier as Standard switching to Fast", () => {
    const tier: ModelSetting = { id: "serviceTier", label: "Speed", kind: "select", value: "default", options: [{ value: "default", label: "Default" }, { value: "priority", label: "Priority" }] };
    expect(speedPill(tier, "default")).toEqual({ label: "Standard", next: "priority", tooltip: "Speed: Standard. Click to switch." });
    expect(speedPill(tier, "priority")?.label).toBe("Fast");
  });

  it("lists recents of the registry with the current model, at most six", () => {
    pushRecentModel("grok", "grok:grok-4.5");
    pushRecentModel("cursor", "grok:grok-4.6");
    expect(recentMenuEntries("cursor", "cursor:gpt-5.4").map((m) => m.id)).toEqual(["grok:grok-4.5", "cursor:gpt-5.4"]);
    localStorage.clear();
    expect(recentMenuEntries("claude", "claude:opus-4.6").map((m) => m.id)).toEqual(["claude:opus-4.6"]);
  });

  it("refuses an agent list with an id holding a space", () => {
    expect(parseAntigravityAgents([{ id: "default", scope: "user" }, { id: "review.v2", scope: "project" }])).toHaveLength(2);
    expect(() => parseAntigravityAgents([{ id: "my agent", scope: "user" }])).toThrow("Antigravity CLI returned an invalid agent list");
    expect(() => parseAntigravityAgents({})).toThrow("Antigravity CLI returned an invalid agent list");
  });

  it.each([
    ["before the first message", null, undefined, false, ["default:Default agent"], "Choose the Antigravity CLI agent before sending the first message."],
    [
      "with the folder's agents",
      { agents: [{ id: "default", scope: "user" as const }, { id: "review", scope: "project" as const }, { id: "ops.v2", scope: "user" as const }] },
      "review",
      false,
      ["default:Default agent", "review:review · Project", "ops.v2:ops.v2 · Global"],
      "Choose the Antigravity CLI agent before sending the first message.",
    ],
    ["a chosen agent the folder no longer lists", { agents: [] }, "gone", false, ["default:Default agent", "gone:gone · Unavailable"], undefined],
    ["a failed read keeps only the default and the chosen one", { error: "Antigravity CLI returned an invalid agent list" }, "review", false, ["default:Default agent", "review:review · Unavailable"], undefined],
    [
      "once the conversation started",
      { agents: [{ id: "review", scope: "project" as const }] },
      "review",
      true,
      ["review:review · Project"],
      "Agent is fixed for this conversation. Start a new chat to choose another agent.",
    ],
  ])("offers the agent setting %s", (_name, list, chosen, started, options, description) => {
    const setting = antigravityAgentSetting(list, chosen, started);
    expect(setting.id).toBe("antigravityAgent");
    expect(setting.label).toBe("Agent");
    expect(setting.options.map((o) => `${o.value}:${o.label}`)).toEqual(options);
    if (description) expect(setting.description).toBe(description);
    if (list && "error" in list) expect(setting.error).toBe(list.error);
  });
});
