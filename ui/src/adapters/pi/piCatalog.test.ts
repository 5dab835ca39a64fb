import { resetHarnessClientForTests } from "../../harness/client";
import { useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { OMP, PI } from "./piAdapter";
import { piCatalog, probePiModels } from "./piCatalog";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  bridge.handle("home_dir", () => "/home/u");
});

// A Pi whose model list answers with `models(n)` on the n-th request.
function pi(models: (n: number) => unknown[]) {
  let n = 0;
  bridge.handle("harness_spawn", (args) => {
    const session = String(args.sessionId);
    bridge.tool(session, { onLine: (m) => bridge.stdout(session, { type: "response", id: m.id, command: m.type, success: true, data: { models: models(++n) } }) });
    return 1;
  });
  return () => n;
}
const clock = () => {
  let t = 0;
  return { now: () => t, sleep: async (ms: number) => void (t += ms) };
};

describe("Pi and omp model catalogue", () => {
  it("asks Pi until the list held for a second after 5 s, and omp once", async () => {
    const asked = pi(() => [{ id: "b-model", provider: "p", name: "Bee" }, { id: "a-model", provider: "p", name: "Ant", reasoning: true }]);
    const models = await probePiModels(PI, clock());
    expect(models.map((m) => [m.id, m.name])).toEqual([["pi:p/a-model", "Ant"], ["pi:p/b-model", "Bee"]]);
    expect(models[0].settings?.[0].value).toBe("medium");
    expect(asked()).toBe(11);
    expect(String(bridge.commands("harness_spawn")[0].args.sessionId)).toMatch(/^orvex-pi-probe-/);
    expect(bridge.commands("harness_kill")).toHaveLength(1);
    pi(() => [{ id: "m", provider: "p" }]);
    expect((await probePiModels(OMP, clock()))[0].settings?.map((s) => s.id)).toEqual(["fast"]);
  });

  it("keeps the models found when the probe times out with a list still changing", async () => {
    pi((n) => Array.from({ length: n }, (_, i) => ({ id: `m${i}`, provider: "p" })));
    const models = await probePiModels(PI, clock());
    expect(models.length).toBe(90);
    expect(bridge.commands("harness_kill")).toHaveLength(1);
  });

  it("drops Copilot's internal and dated models", () => {
    const ids = ["gpt-4o-2024-05-13", "gpt-4.1-2025-04-14", "exec-agent-x", "gpt-4", "gpt-4o-mini", "claude-sonnet-4", "gpt-4o"];
    expect(piCatalog("pi", ids.map((id) => ({ id, provider: "github-copilot" }))).map((m) => m.nativeId)).toEqual(["github-copilot/claude-sonnet-4", "github-copilot/gpt-4o"]);
  });
});
