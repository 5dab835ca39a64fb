import { describe, expect, it } from "vitest";
import { readRun } from "./history";
import { scopesOverlap } from "./model";
import { Orchestrator } from "./orchestrator";
import { CHECKOUT_HAS_RUN, HARNESS_GONE, LEAD_MOVED, LEAD_PAUSED, RUN_INTERRUPTED, TASK_INTERRUPTED, UNSUPPORTED_HISTORY, WORKER_MANAGED, leadEnvelope, recoveryPrompt, shellQuoted, workerEnvelope, withoutEnvelope } from "./texts";
import { memoryHistory, memoryHost, queuedTask } from "./testing/memoryHost";
import type { HostSession } from "./orchestrator";

const lead: HostSession = { id: "lead", title: "Lead", cwd: "/p" };
const flush = () => new Promise((r) => setTimeout(r, 0));
const settleAll = async () => {
  for (let i = 0; i < 10; i++) await flush();
};

function setup(sessions: HostSession[] = [{ ...lead }], rows?: Map<string, string>) {
  const store = memoryHistory(rows);
  const window = memoryHost(sessions);
  let id = 0;
  const orch = new Orchestrator(store.history, window.host, { now: () => 1000, newId: () => `d${++id}`, log: () => undefined });
  return { orch, ...store, ...window };
}

const storedRun = (extra: Record<string, unknown>) => JSON.stringify({ version: 2, leadId: "lead", cwd: "/p", status: "paused", tasks: [], dispatches: [], ...extra });

describe("run history", () => {
  it.each([
    ["another version", { version: 3 }],
    ["another lead", { leadId: "other" }],
    ["no task list", { tasks: {} }],
  ])("refuses a document of %s", (_, extra) => {
    expect(() => readRun(storedRun(extra), "lead")).toThrow(UNSUPPORTED_HISTORY);
  });

  it("upgrades an older document: a main checkout, shared tasks, no dispatches", () => {
    const run = readRun(JSON.stringify({ version: 1, leadId: "lead", cwd: "/p/app/", status: "stopped", tasks: [{ id: "t", title: "T", status: "completed" }] }), "lead");
    expect(run).toMatchObject({ version: 2, cwd: "/p/app", workspace: { id: "checkout:/p/app", kind: "main", projectCwd: "/p/app", checkoutCwd: "/p/app" }, dispatches: [] });
    expect(run.tasks[0].workspacePolicy).toBe("shared");
  });

  it("marks only the offending task of a scope pause blocked", () => {
    const error = "Parser reported a write outside its assignment: /etc/x. Only this worker was stopped";
    const failed = (id: string, title: string) => ({ id, title, status: "failed", error, lastDispatchId: `d-${id}` });
    const run = readRun(
      storedRun({ error, tasks: [failed("a", "Docs"), failed("b", "Parser"), failed("c", "Parser")], dispatches: ["a", "b", "c"].map((t) => ({ id: `d-${t}`, state: "failed" })) }),
      "lead",
    );
    expect(run.tasks.map((t) => [t.status, t.delivered])).toEqual([["interrupted", true], ["blocked", false], ["interrupted", true]]);
    expect(run.dispatches.map((d) => d.state)).toEqual(["interrupted", "blocked", "interrupted"]);
  });

  it("leaves a lead without a stored run alone and retries an unsupported one later", async () => {
    const rows = new Map<string, string>();
    const { orch } = setup([lead], rows);
    await orch.hydrate("lead");
    expect(orch.run("lead")).toBeUndefined();
    const { orch: second } = setup([lead], rows.set("lead", storedRun({ version: 3 })));
    await expect(second.hydrate("lead")).rejects.toThrow(UNSUPPORTED_HISTORY);
    rows.set("lead", storedRun({}));
    await second.hydrate("lead");
    expect(second.run("lead")?.status).toBe("paused");
  });

  it("brings a run that was active at exit back paused with its agents stopped", async () => {
    const rows = new Map([
      [
        "lead",
        storedRun({
          status: "active",
          tasks: [queuedTask("a", ["src"], { status: "running", activeDispatchId: "d-a" }), queuedTask("b", ["docs"], { status: "completed", delivered: false, accepted: true })],
          dispatches: [{ id: "d-a", state: "running", stage: "turn_submitted" }],
        }),
      ],
    ]);
    const { orch, stopped, calls } = setup([lead], rows);
    await orch.hydrate("lead");
    const run = orch.run("lead")!;
    expect(run).toMatchObject({ status: "paused", error: RUN_INTERRUPTED, lastPauseReason: "Orvex stopped while the orchestration run was active." });
    expect(run.tasks[0]).toMatchObject({ status: "interrupted", error: TASK_INTERRUPTED, lastDispatchId: "d-a", accepted: false, delivered: true, recoveryPrompt: recoveryPrompt("Orvex stopped while the worker was running") });
    expect(run.tasks[0].activeDispatchId).toBeUndefined();
    expect(run.tasks[1].delivered).toBe(true);
    expect(run.dispatches[0]).toMatchObject({ state: "interrupted", stage: "settled", error: "Interrupted while Orvex was not running." });
    expect(stopped.sort()).toEqual(["lead", "w-a"]);
    expect(calls).toContain("control_disable");
    expect(JSON.parse(rows.get("lead")!).status).toBe("paused");
    const before = calls.length;
    await orch.hydrate("lead");
    expect(calls.length).toBe(before);
  });

  it("pauses the run and interrupts its workers when a save fails, and still tries the next save", async () => {
    const { orch, failSaves, stopped, rows } = setup();
    await orch.start("lead", ["codex"], 2, { tasks: [queuedTask("a", ["src"])] });
    await settleAll();
    expect(orch.run("lead")!.tasks[0].status).toBe("running");
    failSaves("disk full");
    await expect(orch.commit({ ...orch.run("lead")!, continuations: 1 })).rejects.toThrow("disk full");
    const run = orch.run("lead")!;
    expect(run).toMatchObject({ status: "paused", error: "Could not save run: disk full" });
    expect(run.tasks[0]).toMatchObject({ status: "interrupted", error: "Stopped because run history could not be saved. Resume will continue from the retained worker checkout.", recoveryPrompt: recoveryPrompt("run history could not be saved") });
    expect(stopped).toContain("w-a");
    failSaves(undefined);
    await orch.commit({ ...run, continuations: 2 });
    expect(JSON.parse(rows.get("lead")!).continuations).toBe(2);
  });
});

describe("starting a run", () => {
  it("refuses with the first failing check", async () => {
    const cases: [string, () => Promise<unknown>, string][] = [];
    const busyLead = setup([{ ...lead, busy: true }]);
    cases.push(["a busy lead", () => busyLead.orch.start("lead", ["codex"], 2), "Wait for the lead's current turn to finish"]);
    const none = setup([]);
    cases.push(["no lead", () => none.orch.start("lead", ["codex"], 2), "The orchestration lead is unavailable"]);
    for (const n of [0, 5, 1.5]) {
      const s = setup();
      cases.push([`${n} workers`, () => s.orch.start("lead", ["codex"], n), "Choose 1 to 4 workers"]);
    }
    const noHarness = setup();
    cases.push(["an uninstalled harness", () => noHarness.orch.start("lead", ["claude"], 2), "Choose installed worker harnesses"]);
    const other = setup([{ ...lead }, { id: "x", title: "Fixer", cwd: "/p", busy: true }]);
    cases.push(["a busy session in the checkout", () => other.orch.start("lead", ["codex"], 2), '"Fixer" is still running in this checkout. Stop it before starting orchestration.']);
    for (const [name, run, error] of cases) await expect(run(), name).rejects.toThrow(error);

    const twice = setup();
    const first = twice.orch.start("lead", ["codex"], 2);
    await expect(twice.orch.start("lead", ["codex"], 2)).rejects.toThrow("The run is already starting");
    await first;
  });

  it("resumes a paused run only in its own checkout and re-queues interrupted tasks with their recovery prompt", async () => {
    const rows = new Map([["lead", storedRun({ status: "active", tasks: [queuedTask("a", ["src"], { status: "running", activeDispatchId: "d0" })], dispatches: [{ id: "d0", state: "running" }] })]]);
    const sessions: HostSession[] = [{ ...lead, worktreeCwd: "/p-other" }];
    const s = setup(sessions, rows);
    await s.orch.hydrate("lead");
    await expect(s.orch.start("lead", ["codex"], 2)).rejects.toThrow("Return the lead to its original checkout before resuming orchestration");
    sessions[0].worktreeCwd = undefined;
    await s.orch.start("lead", ["codex"], 2);
    await settleAll();
    const run = s.orch.run("lead")!;
    expect(run.status).toBe("active");
    expect(run.lastPauseReason).toBe(RUN_INTERRUPTED);
    expect(run.tasks[0].status).toBe("running");
    expect(s.turns[0].text.startsWith(recoveryPrompt("Orvex stopped while the worker was running"))).toBe(true);
  });
});

describe("scheduling", () => {
  it.each([
    [["src"], ["src/app"], true],
    [["src"], ["srcx"], false],
    [["."], ["docs/readme.md"], true],
    [["/p"], ["/p/src"], true],
    [["a/./b"], ["a/c/../b/x"], true],
    [["/P/src"], ["/p/src"], false],
  ])("%j and %j overlap: %s", (a, b, overlap) => {
    expect(scopesOverlap(a, b)).toBe(overlap);
  });

  it("runs at most maxWorkers tasks and starts the next when one settles", async () => {
    const s = setup();
    await s.orch.start("lead", ["codex"], 2, { tasks: [queuedTask("a", ["src"]), queuedTask("b", ["docs"]), queuedTask("c", ["tests"])] });
    await settleAll();
    expect(s.orch.run("lead")!.tasks.map((t) => t.status)).toEqual(["running", "running", "queued"]);
    expect(s.turns[0].text).toBe(workerEnvelope("Do a", ["src"], "/tmp/orvex-worker-a"));
    expect(s.orch.run("lead")!.tasks[0]).toMatchObject({ workspace: { branch: "ox/orch-a" }, writeScopes: ["/p-worktrees/a/src"], scratchDir: "/tmp/orvex-worker-a" });
    s.turns[0].settle({ status: "completed", text: "done a" });
    await settleAll();
    const run = s.orch.run("lead")!;
    expect(run.tasks.map((t) => t.status)).toEqual(["completed", "running", "running"]);
    expect(run.tasks[0]).toMatchObject({ result: "done a", delivered: false, lastDispatchId: "d1" });
    expect(run.dispatches.find((d) => d.id === "d1")).toMatchObject({ state: "completed", stage: "settled" });
    // A repeated or stale outcome of a settled dispatch changes nothing.
    s.turns[0].settle({ status: "failed", text: "late" });
    await settleAll();
    expect(s.orch.run("lead")!.tasks[0].status).toBe("completed");
  });

  it("holds back overlapping scopes and tasks after a cancelled dependency", async () => {
    const s = setup();
    await s.orch.start("lead", ["codex"], 4, { tasks: [queuedTask("a", ["src"]), queuedTask("b", ["src/app"]), queuedTask("c", ["docs"], { dependsOn: ["a"] })] });
    await settleAll();
    let run = s.orch.run("lead")!;
    expect(run.tasks.map((t) => t.status)).toEqual(["running", "queued", "queued"]);
    expect(s.orch.waitingFor(run, run.tasks[1])).toBe("Waiting for files: Task a");
    await s.orch.cancelTask("lead", "a");
    await settleAll();
    run = s.orch.run("lead")!;
    expect(run.tasks.map((t) => t.status)).toEqual(["cancelled", "running", "queued"]);
    expect(s.cleaned).toContain("a");
  });

  it("fails a task whose harness or model is gone and drops its unchanged checkout", async () => {
    const s = setup();
    s.setChoices([{ harness: "codex", models: [{ id: "gpt-5" }] }]);
    await s.orch.start("lead", ["codex"], 2, { tasks: [queuedTask("a", ["src"], { model: "old" })] });
    await settleAll();
    expect(s.orch.run("lead")!.tasks[0]).toMatchObject({ status: "failed", error: HARNESS_GONE });
    expect(s.created).toEqual([]);
  });
});

describe("stopping and deleting", () => {
  it("stops a run before deleting its worker, then reads the lead's run again", async () => {
    const s = setup();
    await s.orch.start("lead", ["codex"], 2, { tasks: [queuedTask("a", ["src"]), queuedTask("b", ["docs"])] });
    await settleAll();
    const order: string[] = [];
    await s.orch.deleteSession("w-a", async () => void order.push(`delete while ${s.orch.run("lead")!.status}`));
    expect(order).toEqual(["delete while stopped"]);
    expect(s.stopped).toEqual(expect.arrayContaining(["lead", "w-a", "w-b"]));
    const reread = s.orch.run("lead")!;
    expect(reread.status).toBe("stopped");
    expect(reread.tasks.map((t) => t.status)).toEqual(["cancelled", "cancelled"]);
    expect(s.calls.filter((c) => c === "control_load").length).toBe(1);
  });

  it("shows a stop whose history could not be saved, and still switches off control", async () => {
    const s = setup();
    await s.orch.start("lead", ["codex"], 1, { tasks: [queuedTask("a", ["src"])] });
    await settleAll();
    s.failSaves("read-only");
    await s.orch.stopRun("lead");
    expect(s.orch.run("lead")!.error).toBe("Run stopped; could not save history: read-only");
    expect(s.calls[s.calls.length - 1]).toBe("control_disable");
    expect(s.cleaned).toEqual([]);
  });
});

describe("turns of a run", () => {
  it("refuses user turns that would disturb a run", async () => {
    const sessions: HostSession[] = [{ ...lead }, { id: "w-a", cwd: "/p" }, { id: "other", cwd: "/p" }];
    const s = setup(sessions);
    await s.orch.start("lead", ["codex"], 1, { tasks: [queuedTask("a", ["src"])] });
    await settleAll();
    expect(s.orch.submissionError("w-a", false)).toBe(WORKER_MANAGED);
    expect(s.orch.submissionError("w-a", true)).toBeUndefined();
    expect(s.orch.submissionError("other", false)).toBe(CHECKOUT_HAS_RUN);
    expect(s.orch.submissionError("lead", false)).toBeUndefined();
    sessions[0].worktreeCwd = "/elsewhere";
    expect(s.orch.submissionError("lead", false)).toBe(LEAD_MOVED);
    await s.orch.pause("lead", "x");
    expect(s.orch.submissionError("lead", false)).toBe(LEAD_PAUSED);
  });

  it("wraps turns in their envelopes and shows user text without them", () => {
    expect(shellQuoted("/opt/orvex/orvex")).toBe("/opt/orvex/orvex");
    expect(shellQuoted("/opt/my apps/it's")).toBe("'/opt/my apps/it'\\''s'");
    expect(shellQuoted('C:\\Program Files\\"o"')).toBe('"C:\\Program Files\\o"');
    const text = leadEnvelope("Plan it", "/opt/my apps/orvex");
    expect(text.split("\n").slice(0, 4)).toEqual(["Plan it", "", "<orvex_orchestration>", expect.stringContaining("using '/opt/my apps/orvex' control. Run `'/opt/my apps/orvex' control --help`")]);
    expect(text.endsWith("\n</orvex_orchestration>")).toBe(true);
    expect(text.split("\n").length).toBe(3 + 5 + 1);
    expect(workerEnvelope("Fix", ["src", "docs"])).toContain("Your assigned write scope is: src, docs. Read other files");
    expect(workerEnvelope("Fix", ["src"], "/tmp/w")).toContain('scratch directory: "/tmp/w". TMPDIR, TMP and TEMP point there.');
    expect(withoutEnvelope(`${workerEnvelope("Fix it  ", ["src"])}`)).toBe("Fix it");
    expect(withoutEnvelope("plain <orvex_assignment> text")).toBe("plain <orvex_assignment> text");
  });
});
