import { describe, expect, it } from "vitest";
import { Orchestrator, type HostSession } from "./orchestrator";
import { LEAD_MODEL_CHANGED, NOT_REPAIRED, Planner, RUN_EXISTS, cardText, type PlanningHost, type PlanningOutcome, type PlanningSession } from "./planning";
import { planningPrompt, repairPrompt, type OrchestrationProposal } from "./proposals";
import { liveSummary, storedSummary, taskLabel } from "./summary";
import { memoryHistory, memoryHost } from "./testing/memoryHost";

const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

interface Sent {
  sessionId: string;
  shown: string;
  prompt: string;
  settle: (o: PlanningOutcome) => void;
}

function setup(checkout?: string | Error) {
  const lead: HostSession & PlanningSession = { id: "lead", title: "Lead", cwd: "/p", harness: "codex", model: "gpt-5", blocks: [] };
  const store = memoryHistory();
  const win = memoryHost([lead]);
  let n = 0;
  const orch = new Orchestrator(store.history, win.host, { now: () => 1, newId: () => `id${++n}`, log: () => undefined });
  const sent: Sent[] = [];
  const notices: string[] = [];
  const host: PlanningHost = {
    session: (id) => (id === lead.id ? lead : undefined),
    putBlock: (_id, block) => {
      const at = lead.blocks.findIndex((b) => b.id === block.id);
      lead.blocks = at < 0 ? [...lead.blocks, block] : lead.blocks.map((b, i) => (i === at ? block : b));
    },
    refreshModels: async () => undefined,
    prepareCheckout: async () => {
      if (checkout instanceof Error) throw checkout;
      return checkout ?? lead.worktreeCwd ?? lead.cwd;
    },
    notice: (_id, text) => void notices.push(text),
    submit: (sessionId, shown, prompt, settle) => {
      sent.push({ sessionId, shown, prompt, settle });
      return true;
    },
    modelName: (_h, m) => m.toUpperCase(),
    providerNotice: (text) => /usage limit/i.test(text),
    save: async () => undefined,
  };
  let b = 0;
  const planner = new Planner(orch, host, () => `block${++b}`);
  const card = () => lead.blocks[0]?.orchestration as OrchestrationProposal;
  return { lead, orch, planner, sent, notices, card, win, store };
}

const answer = (tasks: unknown[]) => `Here:\n<orvex_proposal>${JSON.stringify({ title: "Split", summary: "Two parts", tasks })}</orvex_proposal>`;
const task = (id: string, extra: Record<string, unknown> = {}) => ({ id, title: `Task ${id}`, prompt: `Do ${id}`, harness: "codex", model: "gpt-5", files: ["src"], ...extra });

describe("planning turns", () => {
  it("sends the planning prompt once the model lists are refreshed, and turns a good answer into a ready card", async () => {
    const { planner, sent, card, lead } = setup();
    expect(planner.plan("lead", "split the work")).toBe(true);
    expect(card().settings.choices).toEqual([]);
    expect(sent).toHaveLength(0);
    await flush();
    expect(card()).toMatchObject({ status: "planning", title: "Orchestration plan", request: "split the work", author: { harness: "codex", model: "gpt-5", name: "GPT-5" }, checkoutCwd: "/p" });
    const settings = card().settings;
    expect(settings.choices).toEqual([
      { harness: "codex", model: "gpt-5", name: "gpt-5" },
      { harness: "codex", model: "gpt-5-mini", name: "gpt-5-mini" },
    ]);
    expect(sent[0].prompt).toBe(planningPrompt("/p", settings, "split the work"));
    sent[0].settle({ status: "completed", text: answer([task("a", { files: ["/p"] }), task("b", { files: ["/p/lib"], dependsOn: ["a"] })]) });
    expect(card()).toMatchObject({ status: "ready", title: "Split", tasks: [{ id: "a", files: ["."] }, { id: "b", files: ["lib"], dependsOn: ["a"] }] });
    expect(card().error).toBeUndefined();
    expect(lead.blocks[0].text).toBe(cardText(card()));
    expect(lead.blocks[0].text).toContain("## Task b\n\ncodex · gpt-5\n\nDo b\n\nFiles: lib\n\nDepends on: a");
  });

  it("plans for the new worktree a lead starts in, and fails the card when it cannot be made", async () => {
    const made = setup("/p/.worktrees/lead");
    made.planner.plan("lead", "split the work");
    await flush();
    expect(made.card()).toMatchObject({ status: "planning", cwd: "/p", checkoutCwd: "/p/.worktrees/lead" });
    expect(made.sent[0].prompt).toBe(planningPrompt("/p/.worktrees/lead", made.card().settings, "split the work"));
    made.sent[0].settle({ status: "completed", text: answer([task("a", { files: ["/p/.worktrees/lead/src"] })]) });
    expect(made.card()).toMatchObject({ status: "ready", tasks: [{ id: "a", files: ["src"] }] });

    const failed = setup(new Error("Could not create the worktree: branch exists"));
    failed.planner.plan("lead", "split the work");
    await flush();
    expect(failed.sent).toHaveLength(0);
    expect(failed.card()).toMatchObject({ status: "invalid", error: "Could not create the worktree: branch exists" });
  });

  it("repairs an unusable answer once, then leaves the card invalid with its answer kept", async () => {
    const { planner, sent, card } = setup();
    planner.plan("lead", "go");
    await flush();
    const bad = answer([task("a", { files: ["../x"] })]);
    sent[0].settle({ status: "completed", text: bad });
    expect(sent).toHaveLength(2);
    expect(sent[1].shown).toBe("");
    const error = 'Could not prepare the assignment card: Assignment "a" has invalid file scope "../x". Use project-relative paths without \'..\', or \'.\' for the whole project';
    expect(sent[1].prompt).toBe(repairPrompt("/p", card().settings, "go", error, bad));
    sent[1].settle({ status: "completed", text: "[1, 2]" });
    expect(sent).toHaveLength(2);
    expect(card()).toMatchObject({ status: "invalid", error: "Could not prepare the assignment card: Expected an assignment object", response: "[1, 2]" });
    // Try again carries the kept answer into a repair prompt.
    const before = card();
    planner.retry("lead", "block1");
    expect(card().status).toBe("planning");
    await flush();
    expect(sent[2].prompt).toBe(repairPrompt("/p", before.settings, "go", before.error, "[1, 2]"));
  });

  it.each([
    ["a failed repair", { status: "failed" as const, text: "" }, NOT_REPAIRED],
    ["a repair with a provider error", { status: "failed" as const, text: "", error: "overloaded" }, "overloaded"],
  ])("reports %s", async (_, outcome, error) => {
    const { planner, sent, card } = setup();
    planner.plan("lead", "go");
    await flush();
    sent[0].settle({ status: "completed", text: "nothing useful" });
    sent[1].settle(outcome);
    expect(card()).toMatchObject({ status: "invalid", error, response: "nothing useful" });
  });

  it("sends no repair for a provider's usage-limit notice, nor for a failed turn", async () => {
    const { planner, sent, card } = setup();
    planner.plan("lead", "go");
    await flush();
    sent[0].settle({ status: "completed", text: "You've hit your usage limit." });
    expect(sent).toHaveLength(1);
    expect(card().status).toBe("invalid");
    planner.retry("lead", "block1");
    await flush();
    sent[1].settle({ status: "failed", text: "partial" });
    expect(card()).toMatchObject({ status: "invalid", error: "The lead could not finish planning.", response: "partial" });
  });

  it("refuses a planning turn while the session's run is active", async () => {
    const { planner, orch, notices, sent } = setup();
    await orch.start("lead", ["codex"], 2, { tasks: [] });
    expect(planner.plan("lead", "again")).toBe(false);
    expect(notices).toEqual([RUN_EXISTS]);
    expect(sent).toHaveLength(0);
  });
});

describe("confirming a card", () => {
  const ready = async () => {
    const t = setup();
    t.planner.plan("lead", "build it");
    await flush();
    t.sent[0].settle({ status: "completed", text: answer([task("a"), task("b", { files: ["lib"], dependsOn: ["a"] })]) });
    return t;
  };

  it("refuses after a switch of the lead's model and leaves the card ready", async () => {
    const t = await ready();
    t.lead.model = "gpt-5-mini";
    await t.planner.confirm("lead", "block1");
    expect(t.planner.error("block1")).toBe(LEAD_MODEL_CHANGED);
    expect(t.card().status).toBe("ready");
    expect(t.orch.run("lead")).toBeUndefined();
  });

  it("starts the run with exactly the approved tasks and tells the lead", async () => {
    const t = await ready();
    t.planner.update("lead", "block1", { maxWorkers: 1 });
    await t.planner.confirm("lead", "block1");
    expect(t.planner.error("block1")).toBeUndefined();
    expect(t.card().status).toBe("approved");
    const run = t.orch.run("lead")!;
    expect(run).toMatchObject({ status: "active", proposalId: "block1", maxWorkers: 1, allowedModels: [{ harness: "codex", model: "gpt-5" }, { harness: "codex", model: "gpt-5-mini" }] });
    const [a, b] = run.tasks;
    expect(a).toMatchObject({ assignmentId: "a", files: ["src"], scopes: ["/p"], workspacePolicy: "isolated-child", delivered: true, accepted: false });
    expect(b.dependsOn).toEqual([a.id]);
    expect(t.planner.editable("lead", "block1")).toBe(false);
    await flush();
    const leadTurn = t.win.turns.find((x) => x.sessionId === "lead")!;
    expect(leadTurn.text).toMatch(/^The user confirmed the orchestration card, including any edits\. .*\n\nOriginal request:\nbuild it\n\nApproved assignments:\n\[\{"taskId":"/);
    // One worker at a time: only the first task runs, the second waits for it anyway.
    expect(t.win.created).toEqual([a.id]);
    // A lead turn that does not complete pauses the run.
    leadTurn.settle({ status: "cancelled", text: "" });
    await flush();
    expect(t.orch.run("lead")).toMatchObject({ status: "paused", error: "The lead was interrupted. Its agents were stopped; review and resume the run." });
  });
});

describe("agent summaries", () => {
  it.each([
    [{ status: "active", live: true }, { status: "running", needsInput: true }, "Needs input"],
    [{ status: "active" }, { status: "running" }, "Saved"],
    [{ status: "paused" }, { status: "queued" }, "Saved"],
    [{ status: "paused", live: true }, { status: "queued" }, "Paused"],
    [{ status: "active", live: true }, { status: "running" }, "Working"],
    [{ status: "active", live: true }, { status: "blocked" }, "Needs review"],
    [{ status: "stopped" }, { status: "completed" }, "Done"],
  ])("labels %j / %j as %s", (summary, t, label) => {
    expect(taskLabel(summary, t)).toBe(label);
  });

  it("reads the stored summary and builds the live one", () => {
    expect(storedSummary({ status: "active", tasks: [{ sessionId: "w", title: "T", harness: "codex", model: "m", status: "running" }, { title: "no id" }] })).toEqual({
      status: "active",
      tasks: [{ sessionId: "w", title: "T", harness: "codex", model: "m", status: "running" }],
    });
    expect(storedSummary("x")).toBeUndefined();
    const live = liveSummary({ status: "active", tasks: [{ id: "t", sessionId: "w", title: "T", harness: "codex", model: "m", status: "running" }] } as never, (id) => id === "w");
    expect(live).toMatchObject({ live: true, tasks: [{ needsInput: true, taskId: "t" }] });
  });
});
