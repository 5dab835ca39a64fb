import { describe, expect, it } from "vitest";
import { openCodeCatalog, openCodeProviderName, parseAgents, parseVerboseModels } from "./openCodeCatalog";
import { checkedMcpStatusList } from "./openCodeClient";

// The shape "opencode models --verbose" and "opencode agent list" print (1.19).
const MODELS = `opencode/zeta-free
{
  "id": "zeta-free",
  "providerID": "opencode",
  "name": "Zeta Free",
  "limit": { "context": 1048576, "output": 131072 },
  "variants": { "low": { "reasoningEffort": "low" }, "high": { "reasoningEffort": "high" } }
}
anthropic/claude-x
{
  "id": "claude-x",
  "name": "Alpha X",
  "variants": {}
}
opencode/zeta-free
{ "name": "again" }
local/broken
{ not json
old/gone
{ "name": "Gone", "status": "disabled" }
`;
const AGENTS = `build (primary)
  [
  { "permission": "*", "action": "allow" }
  ]
compaction (primary)
explore (subagent)
plan (primary)
helper (all)
title (primary)
`;

describe("the OpenCode catalogue", () => {
  it("reads each model with its details, de-duplicated, disabled ones left out, sorted by name", () => {
    const models = openCodeCatalog(parseVerboseModels(MODELS), parseAgents(AGENTS));
    expect(models.map((m) => [m.id, m.name])).toEqual([
      ["opencode:anthropic/claude-x", "Alpha X"],
      ["opencode:local/broken", "broken"],
      ["opencode:opencode/zeta-free", "Zeta Free"],
    ]);
    const zeta = models[2];
    expect(zeta.contextWindow).toBe(1048576);
    expect(zeta.settings?.map((s) => [s.id, s.options.map((o) => o.value)])).toEqual([
      ["variant", ["", "low", "high"]],
      ["agent", ["build", "plan", "helper"]],
    ]);
    expect(models[0].settings?.map((s) => s.id)).toEqual(["agent"]);
  });

  it("offers only primary and all-mode agents that are not OpenCode's own", () => {
    expect(parseAgents(AGENTS)).toEqual(["build", "plan", "helper"]);
    expect(openCodeCatalog(parseVerboseModels("a/b\n{}\n"), [])[0].settings).toBeUndefined();
  });
});

describe("OpenCode provider names", () => {
  it.each([
    ["anthropic", "Anthropic"],
    ["github-copilot", "GitHub Copilot"],
    ["google-antigravity", "Antigravity"],
    ["lm-studio", "LM Studio"],
    ["opencode-go", "OpenCode Go"],
    ["xai", "xAI"],
    ["my_local-llm/box", "My Local Llm Box"],
    ["constructor", "Constructor"],
  ])("%s is %s", (id, name) => {
    expect(openCodeProviderName(id)).toBe(name);
  });

  it("names a listed model's provider", () => {
    expect(openCodeCatalog(parseVerboseModels("deepseek/chat\n{}\n"), [])[0].provider).toEqual({ id: "deepseek", name: "DeepSeek" });
  });
});

describe("the second generation's MCP status list", () => {
  const ok = (name: string, status: string, error?: string) => ({ name, status: { status, ...(error ? { error } : {}) } });
  it("takes a valid list", () => {
    const list = [ok("fs", "connected"), ok("web", "pending"), ok("off", "disabled"), ok("bad", "failed", "exit 1"), ok("gh", "needs_auth", "sign in")];
    expect(checkedMcpStatusList(list)).toEqual(list);
    expect(checkedMcpStatusList([])).toEqual([]);
  });

  it.each([
    ["not a list", { fs: { status: "connected" } }],
    ["a repeated name", [ok("fs", "connected"), ok("fs", "pending")]],
    ["an empty name", [ok("", "connected")]],
    ["a name with spaces around it", [ok(" fs", "connected")]],
    ["a name with a control character", [ok("f\ns", "connected")]],
    ["an unknown status", [ok("fs", "running")]],
    ["a failure without its error", [ok("fs", "failed")]],
    ["needs_auth without its error", [ok("fs", "needs_auth")]],
    ["no status record", [{ name: "fs", status: "connected" }]],
  ])("refuses %s", (_what, list) => {
    expect(() => checkedMcpStatusList(list)).toThrow("OpenCode returned an invalid MCP server status list");
  });
});
