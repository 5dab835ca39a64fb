// The agent-tool probe over the real adapters.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { harnessAvailable, resetModelRegistryForTests } from "../harness/modelRegistry";
import { accessModeLabel, agentToolNotFoundMessage, probeAgentTools, resetChoiceCachesForTests } from "../models";
import { cursorAdapter } from "./acp/acpTools";
import { codexAdapter } from "./codex/codexAdapter";

const ADAPTERS = [cursorAdapter, codexAdapter];

beforeEach(() => {
  localStorage.clear();
  resetModelRegistryForTests();
  resetChoiceCachesForTests();
});

describe("availability probe", () => {
  beforeEach(() => resetHarnessClientForTests());
  const live = (id: string) => registerHarnessAdapter(ADAPTERS.find((a) => a.id === id)!);

  it("probes live adapters once, shares a running probe and skips a fresh one", async () => {
    live("codex");
    live("cursor");
    let calls = 0;
    let clock = 1_000_000;
    const probe = async (h: string) => {
      calls += 1;
      if (h === "cursor") throw new Error("not found");
      return { path: `/bin/${h}` };
    };
    const a = probeAgentTools({}, probe, () => clock);
    const b = probeAgentTools({}, probe, () => clock);
    expect(b).toBe(a);
    await a;
    expect(calls).toBe(2);
    expect([harnessAvailable("codex"), harnessAvailable("cursor"), harnessAvailable("claude")]).toEqual([true, false, false]);
    clock += 29_999;
    await probeAgentTools({}, probe, () => clock);
    expect(calls).toBe(2);
    await probeAgentTools({ force: true }, probe, () => clock);
    expect(calls).toBe(4);
  });

  it("names the missing tool with its hint", () => {
    expect(agentToolNotFoundMessage("codex")).toBe("Codex CLI not found. Install it, or restart Orvex if it is already installed.");
    expect(agentToolNotFoundMessage("cline")).toBe("Cline CLI not found (`npm i -g cline`). Install it, or restart Orvex if it is already installed.");
    expect(accessModeLabel("auto", "antigravity-cli")).toBe("CLI policy");
  });
});
