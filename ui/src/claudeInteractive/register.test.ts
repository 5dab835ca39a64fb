import { registeredHarnessAdapters, registerHarnessAdapter, harnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { HARNESS_LABELS } from "../harness/types";
import { registerHarnessAdapters } from "./register";
import { codexAdapter } from "../adapters/codex/codexAdapter";

describe("adapter registration", () => {
  beforeEach(() => resetHarnessClientForTests());

  it("registers the thirteen adapters in order, all live, with the steering refusals where expected", () => {
    registerHarnessAdapters();
    const all = registeredHarnessAdapters();
    expect(all.map((a) => a.id)).toEqual([
      "claude", "cursor", "codex", "grok", "opencode", "pi", "omp", "fx", "hermes", "antigravity-cli", "cline", "devin", "command-code",
    ]);
    expect(all.every((a) => a.live)).toBe(true);
    expect(all.filter((a) => a.canSteer === false).map((a) => a.id).sort()).toEqual(["antigravity-cli", "cline", "devin", "fx", "grok"]);
    expect(Object.keys(HARNESS_LABELS).sort()).toEqual(all.map((a) => a.id).sort());
  });

  it("puts Codex back when its entry was replaced", () => {
    registerHarnessAdapters();
    registerHarnessAdapter({ id: "codex", live: true, sendTurn: async () => undefined });
    registerHarnessAdapters();
    expect(harnessAdapter("codex")).toBe(codexAdapter);
  });
});
