import { resetHarnessClientForTests } from "../../harness/client";
import { flush, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { RpcPeer, type MethodHandler } from "../../harness/testing/rpcPeer";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { defaultModelId, modelsFor, resetModelRegistryForTests } from "../../harness/modelRegistry";
import { grokAdapter } from "./acpTools";
import { devinAdapter, devinSessionTitle } from "./devin";
import { chooseDevinModel, devinCatalogEntries, devinModelFamilies, nearestEffort, parseDevinLabel } from "./devinModels";
import { grokModelCatalogue, parseGrokModelListing } from "./grokCatalog";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  resetModelRegistryForTests();
  bridge.handle("home_dir", () => "/home/u");
});

let n = 0;
function turn(over: Partial<TurnRequest> = {}): TurnRequest & { events: HarnessEvent[] } {
  const events: HarnessEvent[] = [];
  return { sessionId: `models-${++n}`, cwd: "/work/app", text: "go", runtimeMode: "auto", onEvent: (e) => events.push(e), events, ...over };
}

describe("Grok Build model catalogue", () => {
  it("reads the models of an ACP answer, their efforts and the current model's window", () => {
    const catalogue = grokModelCatalogue({
      sessionId: "g",
      models: {
        currentModelId: "grok-code",
        availableModels: [
          { modelId: "grok-4.6", name: "Grok 4.6", totalContextTokens: 500000, reasoningEfforts: [{ value: "high", label: "High Effort", default: true }, "low"] },
          { modelId: "grok-code", contextWindow: 256000, reasoningEfforts: ["xhigh", "medium"], reasoningEffort: "medium" },
        ],
      },
      _meta: { modelState: { availableModels: [{ id: "grok-4.6" }, { value: "grok-mini" }] } },
    });
    expect(catalogue.currentModelId).toBe("grok-code");
    expect(catalogue.contextWindow).toBe(256000);
    expect(catalogue.models).toEqual([
      {
        id: "grok:grok-4.6", harness: "grok", name: "Grok 4.6", nativeId: "grok-4.6", contextWindow: 500000,
        settings: [{ id: "effort", label: "Reasoning", kind: "select", value: "high", options: [{ value: "high", label: "High" }, { value: "low", label: "Low" }] }],
      },
      {
        id: "grok:grok-code", harness: "grok", name: "Grok Code", nativeId: "grok-code", contextWindow: 256000,
        settings: [{ id: "effort", label: "Reasoning", kind: "select", value: "medium", options: [{ value: "xhigh", label: "Extra High" }, { value: "medium", label: "Medium" }] }],
      },
      { id: "grok:grok-mini", harness: "grok", name: "Grok Mini", nativeId: "grok-mini" },
    ]);
    expect(grokModelCatalogue({ _meta: { currentModelId: "x", availableModels: [] } })).toEqual({ models: [], currentModelId: "x" });
    expect(grokModelCatalogue(null)).toEqual({ models: [] });
  });

  it("reads the model listing's bullet lines", () => {
    const listing = "\u001b[1mAvailable models\u001b[0m\n* grok-4.6 (default)  Grok 4.6\n+ grok-4.5\n- grok-code - Grok Code\nnot a model\n-grok-x\n";
    expect(parseGrokModelListing(listing)).toEqual({
      currentModelId: "grok-4.6",
      models: [
        { id: "grok:grok-4.6", harness: "grok", name: "Grok 4.6", nativeId: "grok-4.6" },
        { id: "grok:grok-4.5", harness: "grok", name: "Grok 4.5", nativeId: "grok-4.5" },
        { id: "grok:grok-code", harness: "grok", name: "Grok Code", nativeId: "grok-code" },
      ],
    });
  });

  it("publishes a live session's models and fills usage without a window", async () => {
    const t = turn();
    new RpcPeer(bridge, t.sessionId, {
      initialize: () => ({ protocolVersion: 1 }),
      "session/new": () => ({ sessionId: "g-1", models: { currentModelId: "grok-4.6", availableModels: [{ modelId: "grok-4.6", name: "Grok 4.6", totalContextTokens: 400000 }] } }),
      "session/prompt": (_p, peer) => {
        peer.notify("session/update", { sessionId: "g-1", update: { sessionUpdate: "usage_update", totalTokens: 1200 } });
        return { stopReason: "end_turn" };
      },
    });
    await grokAdapter.sendTurn(t);
    expect(modelsFor("grok").map((m) => m.id)).toEqual(["grok:grok-4.6"]);
    expect(t.events).toContainEqual({ type: "context", used: 1200, window: 400000 });
    await grokAdapter.stopSession(t.sessionId);
  });

  it("probes a short-lived child in the home folder, then falls back to the listing", async () => {
    const spawned: string[] = [];
    let methods: Record<string, MethodHandler> = {
      initialize: () => ({ protocolVersion: 1, authMethods: [{ id: "xai-key" }] }),
      authenticate: () => ({}),
      "session/new": () => ({ sessionId: "probe", models: { availableModels: [{ modelId: "grok-9", name: "Grok 9" }] } }),
    };
    bridge.handle("harness_spawn", (args) => {
      spawned.push(`${String(args.sessionId)} ${String(args.cwd)} ${(args.args as string[]).join(" ")}`);
      new RpcPeer(bridge, String(args.sessionId), methods);
      return 4100 + spawned.length;
    });
    await grokAdapter.refreshCatalog();
    expect(spawned[0]).toMatch(/^orvex-grok-probe-[0-9a-f-]{36} \/home\/u --no-auto-update agent --no-leader stdio$/);
    expect(modelsFor("grok").map((m) => m.id)).toEqual(["grok:grok-9"]);
    expect(bridge.commands("harness_kill")).toHaveLength(1);

    // A probe whose child exits falls back to `grok models`.
    methods = {
      initialize: () => {
        queueMicrotask(() => bridge.exit(String(bridge.commands("harness_spawn").at(-1)!.args.sessionId), 1, 4102));
        return new Promise(() => undefined);
      },
    };
    bridge.handle("harness_exec", (args) => ({ code: 0, stdout: (args.args as string[]).join(" ") === "models" ? "* grok-10 Grok 10\n" : "" }));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await grokAdapter.refreshCatalog();
    expect(String(warn.mock.calls[0])).toContain("Grok Build probe exited");
    warn.mockRestore();
    expect(modelsFor("grok").map((m) => m.id)).toEqual(["grok:grok-10"]);
    expect(defaultModelId("grok")).toBe("grok:grok-10");
  });
});

const CHOICES = [
  { value: "claude-sonnet-5", label: "Claude Sonnet 5" },
  { value: "claude-sonnet-5-thinking", label: "Claude Sonnet 5 High Thinking" },
  { value: "claude-sonnet-5-fast", label: "Claude Sonnet 5 High Thinking Fast" },
  { value: "gpt-6-low", label: "GPT-6 Low" },
  { value: "gpt-6-high", label: "GPT-6 High" },
  { value: "gpt-6-nothink", label: "GPT-6 No Thinking" },
  { value: "kimi-a", label: "Kimi K3" },
  { value: "kimi-b", label: "Kimi K3" },
  { value: "fusion-opus-high-sidekick-haiku", label: "Fusion (Opus High + Haiku)" },
  { value: "fusion-opus-low-sidekick-haiku", label: "Fusion (Opus Low + Haiku)" },
  { value: "fusion-gpt-sidekick-mini", label: "Fusion (GPT + Mini)" },
  { value: "adaptive", label: "Adaptive 1M" },
];

describe("Devin model families", () => {
  it.each([
    ["Claude Sonnet 5 High Thinking Fast", { base: "Claude Sonnet 5", effort: "high", fast: true }],
    ["GPT-6 No Thinking", { base: "GPT-6", effort: "none", fast: false }],
    ["Gemini X-High 1M", { base: "Gemini 1M", effort: "xhigh", fast: false }],
    ["Adaptive", { base: "Adaptive", fast: false }],
  ])("reads the label %j", (label, parsed) => {
    expect(parseDevinLabel(label)).toEqual(parsed);
  });

  it("groups variants, keeps ambiguous ones apart and puts the current family first", () => {
    const families = devinModelFamilies(CHOICES, "gpt-6-high");
    expect(families.map((f) => [f.key, f.kind, f.variants.length])).toEqual([
      ["gpt-6", "family", 3],
      ["claude-sonnet-5", "single", 1],
      ["claude-sonnet-5-thinking", "single", 1],
      ["claude-sonnet-5-fast", "single", 1],
      ["kimi-a", "single", 1],
      ["kimi-b", "single", 1],
      ["fusion", "fusion", 3],
      ["adaptive", "single", 1],
    ]);
    const entries = devinCatalogEntries(families, [{ value: "low", label: "Low" }, { value: "high", label: "High" }]);
    expect(entries[0]).toMatchObject({
      id: "devin:gpt-6",
      name: "GPT-6",
      settings: [{ id: "effort", value: "low", options: [{ value: "none", label: "No thinking" }, { value: "low", label: "Low" }, { value: "high", label: "High" }] }],
    });
    // Sonnet mixes a variant without effort with effort variants: each is its own entry.
    expect(entries.find((e) => e.id === "devin:claude-sonnet-5-fast")).toMatchObject({ name: "Claude Sonnet 5 High Thinking Fast" });
    expect(entries.find((e) => e.id === "devin:fusion")!.settings!.map((s) => [s.id, s.options.map((o) => o.value)])).toEqual([
      ["lead", ["opus", "gpt"]],
      ["effort", ["low", "high"]],
      ["sidekick", ["haiku", "mini"]],
    ]);
    expect(entries.find((e) => e.id === "devin:adaptive")).toMatchObject({ name: "Adaptive 1M", settings: [{ id: "effort", label: "Effort" }] });
  });

  it("chooses the option value of an entry and its settings", () => {
    const fams = devinModelFamilies([
      { value: "s5", label: "Sonnet 5 Low" },
      { value: "s5-high", label: "Sonnet 5 High" },
      { value: "s5-high-fast", label: "Sonnet 5 High Fast" },
      ...CHOICES.filter((c) => c.value.startsWith("fusion-")),
    ]);
    expect(chooseDevinModel(fams, "sonnet-5", {})).toBe("s5");
    expect(chooseDevinModel(fams, "sonnet-5", { effort: "high", fast: "true" })).toBe("s5-high-fast");
    expect(chooseDevinModel(fams, "sonnet-5", { effort: "low", fast: "true" })).toBe("s5");
    expect(chooseDevinModel(fams, "sonnet-5", { effort: "max" })).toBe("s5");
    expect(chooseDevinModel(fams, "fusion", {})).toBe("fusion-opus-high-sidekick-haiku");
    expect(chooseDevinModel(fams, "fusion", { lead: "opus", effort: "low" })).toBe("fusion-opus-low-sidekick-haiku");
    expect(chooseDevinModel(fams, "fusion", { lead: "gpt", sidekick: "nope" })).toBe("fusion-gpt-sidekick-mini");
    expect(chooseDevinModel(fams, "something-else", {})).toBe("something-else");
    expect(nearestEffort("xhigh", ["low", "high"])).toBe("high");
    expect(nearestEffort("minimal", ["low", "high"])).toBe("low");
  });
});

function devinPeer(sessionId: string, extra: Record<string, MethodHandler> = {}) {
  return new RpcPeer(bridge, sessionId, {
    initialize: () => ({ authMethods: [{ id: "devin-api-key" }] }),
    authenticate: () => ({}),
    "session/new": () => ({
      sessionId: "dv-1",
      configOptions: [
        { id: "model", category: "model", type: "select", currentValue: "gpt-6-low", options: CHOICES.map((c) => ({ value: c.value, name: c.label })) },
        { id: "effort", category: "thought_level", type: "select", currentValue: "low", options: [{ group: "g", name: "Levels", options: [{ value: "low", name: "Low" }, { value: "high", name: "High" }] }] },
      ],
    }),
    "session/set_config_option": () => ({}),
    "session/set_mode": () => ({}),
    "session/prompt": () => ({ stopReason: "end_turn" }),
    ...extra,
  });
}

describe("Devin sessions", () => {
  beforeEach(() => {
    bridge.handle("harness_exec", () => ({ code: 0, stdout: "Credentials path: /home/u/.config/devin/credentials.toml\n" }));
    bridge.handle("read_text_file", () => 'devin_api_key = "dv-key-000000000000"\n');
  });

  it("publishes the families, sets the chosen variant and the nearest effort, and names a vanished model once", async () => {
    const t = turn({ model: "devin:gpt-6", modelSettings: { effort: "high" } });
    const peer = devinPeer(t.sessionId);
    await devinAdapter.sendTurn(t);
    expect(modelsFor("devin")[0].id).toBe("devin:gpt-6");
    expect(defaultModelId("devin")).toBe("devin:gpt-6");
    expect(peer.requests("session/set_config_option").map((r) => r.params)).toEqual([{ sessionId: "dv-1", configId: "model", value: "gpt-6-high" }]);

    const t2 = turn({ sessionId: t.sessionId, model: "devin:adaptive", modelSettings: { reasoning: "xhigh", fast: "true" } });
    await devinAdapter.sendTurn(t2);
    expect(peer.requests("session/set_config_option").slice(1).map((r) => r.params)).toEqual([
      { sessionId: "dv-1", configId: "model", value: "adaptive" },
      { sessionId: "dv-1", configId: "effort", value: "high" },
    ]);

    for (const model of ["devin:retired-model", "devin:retired-model"]) {
      const again = turn({ sessionId: t.sessionId, model });
      await devinAdapter.sendTurn(again);
      t.events.push(...again.events);
    }
    expect(t.events.filter((e) => e.type === "status").map((e) => e.text)).toEqual([
      'Devin no longer offers the model "retired-model"; using its current model. Pick another model to change it.',
    ]);
    await devinAdapter.stopSession(t.sessionId);
  });

  it("hands the first real session title to a waiter, cut to 50 characters", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const t = turn();
    const peer = devinPeer(t.sessionId, {
      "session/prompt": (_p, p) => {
        for (const title of ["Working...", "functions.search", "{json}", "Thinking…", "  Fix the login redirect loop in the auth middleware of the web app  "]) {
          p.notify("session/update", { sessionId: "dv-1", update: { sessionUpdate: "session_info_update", title } });
        }
        return { stopReason: "end_turn" };
      },
    });
    const waiting = devinAdapter.generateTitle({ sessionId: t.sessionId });
    await devinAdapter.sendTurn(t);
    expect(await waiting).toEqual({ title: "Fix the login redirect loop in the auth middleware" });
    expect(peer.requests("session/prompt")).toHaveLength(1);
    const none = devinAdapter.waitForSessionTitle("no-such-chat");
    await vi.advanceTimersByTimeAsync(90_000);
    expect(await none).toBeUndefined();
    expect(devinSessionTitle("a".repeat(60))).toHaveLength(50);
    await devinAdapter.stopSession(t.sessionId);
  });

  it("probes a short-lived Devin for its models and each model's efforts, then deletes the session", async () => {
    let peer!: RpcPeer;
    const spawned: string[] = [];
    bridge.handle("harness_spawn", (args) => {
      spawned.push(String(args.sessionId));
      peer = devinPeer(String(args.sessionId), {
        "session/set_config_option": (params) =>
          params.value === "adaptive"
            ? { configOptions: [{ id: "effort", category: "thought_level", options: [{ value: "low", name: "Low" }, { value: "max", name: "Max" }] }] }
            : new Promise(() => undefined),
        "session/delete": () => ({}),
      });
      return 4200;
    });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const done = devinAdapter.refreshCatalog();
    await vi.advanceTimersByTimeAsync(6_000);
    await done;
    expect(spawned[0]).toMatch(/^orvex-devin-probe-[0-9a-f-]{36}$/);
    // The first model's request timed out, which ends the per-model pass.
    expect(peer.requests("session/set_config_option").map((r) => (r.params as { value: string }).value)).toEqual(["claude-sonnet-5"]);
    expect(peer.requests("session/delete")[0].params).toEqual({ sessionId: "dv-1" });
    expect(modelsFor("devin")[0].id).toBe("devin:gpt-6");
    expect(bridge.commands("harness_kill")).toHaveLength(1);
  });
});
void flush;
