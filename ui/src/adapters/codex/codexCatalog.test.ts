import { resetHarnessClientForTests } from "../../harness/client";
import { useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { RpcPeer } from "../../harness/testing/rpcPeer";
import { codexModelName, probeCodexModels } from "./codexCatalog";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  bridge.handle("home_dir", () => "/home/u");
});

type Obj = Record<string, unknown>;
function appServer(methods: Record<string, (p: Obj) => unknown>) {
  const spawned: string[] = [];
  bridge.handle("harness_spawn", (args) => {
    spawned.push(String(args.sessionId));
    new RpcPeer(bridge, String(args.sessionId), { initialize: () => ({}), "account/read": () => ({ account: { type: "apiKey" } }), ...methods }, false);
    return 1;
  });
  return spawned;
}

describe("Codex model catalogue", () => {
  it("merges the model/list pages into one list without repeats, the default model first, and stops the child", async () => {
    const pages: Record<string, Obj> = {
      "": { data: [{ model: "gpt-5.4", displayName: "GPT-5.4" }, { model: "gpt-5.5-codex", supportedReasoningEfforts: ["low", "high", "xhigh"], defaultReasoningEffort: "high" }], nextCursor: "p2" },
      p2: { data: [{ model: "gpt-5.4" }, { model: "gpt-5.6-luna", isDefault: true, serviceTiers: ["default", "fast"] }], nextCursor: "p3" },
      p3: { data: [{ model: "gpt-4.1", hidden: true }] },
    };
    const spawned = appServer({ "model/list": (p) => pages[String(p.cursor ?? "")] });
    const models = await probeCodexModels();
    expect(models.map((m) => [m.id, m.name])).toEqual([
      ["codex:gpt-5.6-luna", "GPT-5.6-Luna"],
      ["codex:gpt-5.4", "GPT-5.4"],
      ["codex:gpt-5.5-codex", "GPT-5.5-Codex"],
      ["codex:gpt-4.1", "GPT-4.1 (legacy)"],
    ]);
    expect(models[2].settings).toEqual([
      { id: "reasoningEffort", label: "Reasoning", kind: "select", value: "high", options: [{ value: "low", label: "Low" }, { value: "high", label: "High" }, { value: "xhigh", label: "Extra High" }] },
    ]);
    expect(models[0].settings?.[0].options).toEqual([{ value: "default", label: "Standard" }, { value: "fast", label: "Fast" }]);
    expect(spawned[0]).toMatch(/^orvex-codex-probe-[0-9a-f-]{36}$/);
    expect(bridge.commands("harness_kill").map((c) => c.args.sessionId)).toEqual(spawned);
  });

  it("fails without a signed-in account, still stopping the child", async () => {
    const spawned = appServer({ "account/read": () => ({ requiresOpenaiAuth: true }) });
    await expect(probeCodexModels()).rejects.toThrow("Codex CLI is not authenticated. Run `codex login` and try again.");
    expect(bridge.commands("harness_kill").map((c) => c.args.sessionId)).toEqual(spawned);
    expect(codexModelName("gpt-5-mini")).toBe("GPT-5-Mini");
  });
});
