import { describe, expect, it } from "vitest";
import { openCodeCatalog, parseAgents, parseVerboseModels } from "./openCodeCatalog";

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
