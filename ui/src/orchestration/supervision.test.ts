import { describe, expect, it } from "vitest";
import { Orchestrator, type HostSession } from "./orchestrator";
import { MAX_CONTINUATIONS, Supervisor, outsideScope, unverifiable, wakeText } from "./supervision";
import { CONTINUATION_LIMIT, RUN_INTERRUPTED } from "./texts";
import { memoryHistory, memoryHost, queuedTask } from "./testing/memoryHost";

const flush = async () => {
  for (let i = 0; i < 12; i++) await new Promise((r) => setTimeout(r, 0));
};

async function supervised(tasks = [queuedTask("a", ["src"]), queuedTask("b", ["docs"])]) {
  const store = memoryHistory();
  const lead: HostSession = { id: "lead", title: "Lead", cwd: "/p" };
  const window = memoryHost([lead]);
  const orch = new Orchestrator(store.history, window.host, { log: () => undefined });
  const supervisor = new Supervisor(orch);
  await orch.start("lead", ["codex"], 2, { tasks });
  await flush();
  return { orch, supervisor, lead, ...store, ...window };
}

const write = (path: string, status = "running") => ({ type: "tool.started", status, preview: { kind: "write", path } });

describe("write checks", () => {
  it.each([
    ["a relative path inside the scope", "src/a.ts", undefined],
    ["an absolute path inside the worker checkout's scope", "/p-worktrees/a/src/deep/b.ts", undefined],
    ["the worker folder", "/tmp/orvex-worker-a/out.log", undefined],
    ["a sibling with the scope as prefix", "srcx/a.ts", "outside"],
    ["a relative path climbing out", "src/../../p/secrets", "outside"],
    ["another folder", "/etc/passwd", "outside"],
  ])("%s", async (_, path, verdict) => {
    const s = await supervised();
    s.supervisor.observe("w-a", write(path));
    await flush();
    const a = s.orch.run("lead")!.tasks[0];
    if (verdict) {
      expect(a).toMatchObject({ status: "blocked", error: outsideScope("Task a", path), delivered: false });
      expect(a.recoveryPrompt).toBeUndefined();
      expect(s.orch.run("lead")!.tasks[1].status).toBe("running");
      expect(s.stopped).toEqual(["lead", "w-a"]);
    } else expect(a.status).toBe("running");
  });

  it("ignores failed writes and other events, and blocks a path that cannot be resolved", async () => {
    const s = await supervised();
    s.supervisor.observe("w-a", write("/etc/x", "failed"));
    s.supervisor.observe("w-a", { type: "tool.started", preview: { kind: "read", path: "/etc/x" } });
    await flush();
    expect(s.orch.run("lead")!.tasks[0].status).toBe("running");
    s.orch.history.resolvePath = async () => {
      throw new Error("Permission denied");
    };
    s.supervisor.observe("w-a", { type: "tool.updated", paths: ["src/x"], preview: { kind: "write" } });
    await flush();
    expect(s.orch.run("lead")!.tasks[0].error).toBe(unverifiable("Task a", "src/x", "Permission denied"));
  });

  it("keeps a worker that wrote outside its scope from being reported completed", async () => {
    const s = await supervised();
    let release!: () => void;
    s.orch.history.resolvePath = (p) => new Promise((r) => (release = () => r(p)));
    s.supervisor.observe("w-a", write("/etc/x"));
    s.turns[0].settle({ status: "completed", text: "all done" });
    await flush();
    release();
    await flush();
    expect(s.orch.run("lead")!.tasks[0].status).toBe("blocked");
  });
});

describe("lead wake-ups", () => {
  it("reports two results settled while the lead was busy in one turn once it is idle", async () => {
    const s = await supervised();
    s.lead.busy = true;
    s.turns[0].settle({ status: "completed", text: "did a" });
    s.turns[1].settle({ status: "failed", text: "", error: "tests fail" });
    await flush();
    s.supervisor.sync();
    await flush();
    expect(s.turns.filter((t) => t.sessionId === "lead")).toHaveLength(0);
    s.lead.busy = false;
    s.supervisor.sync();
    await flush();
    const wakes = s.turns.filter((t) => t.sessionId === "lead");
    expect(wakes).toHaveLength(1);
    const run = s.orch.run("lead")!;
    expect(wakes[0].text.startsWith(wakeText(undefined, run.tasks, []))).toBe(true);
    expect(wakes[0].text).toContain("a — Task a: completed\n\ndid a\n\nb — Task b: failed\ntests fail\n");
    expect(run.continuations).toBe(1);
    expect(run.tasks.every((t) => t.delivered)).toBe(true);
  });

  it("wakes an idle lead when a result is settled with no change of the window after it", async () => {
    const s = await supervised([queuedTask("a", ["src"])]);
    s.turns[0].settle({ status: "completed", text: "wrote src/a.txt" });
    await flush();
    const wakes = s.turns.filter((t) => t.sessionId === "lead");
    expect(wakes).toHaveLength(1);
    expect(wakes[0].text).toContain("a — Task a: completed\n\nwrote src/a.txt");
    expect(s.orch.run("lead")!.tasks[0].delivered).toBe(true);
  });

  it("announces a pending approval once, and pauses at the continuation limit", async () => {
    const s = await supervised();
    s.pending.set("w-a", { kind: "approval", requestId: 3, label: "Run make", detail: "make test" });
    s.supervisor.sync();
    await flush();
    const wake = s.turns.find((t) => t.sessionId === "lead")!;
    expect(wake.text).toContain("a — Task a needs an approval (requestId 3): Run make\nmake test");
    wake.settle({ status: "completed", text: "" });
    await flush();
    expect(s.turns.filter((t) => t.sessionId === "lead")).toHaveLength(1);

    await s.orch.commit({ ...s.orch.run("lead")!, continuations: MAX_CONTINUATIONS });
    s.turns[1].settle({ status: "completed", text: "b" });
    await flush();
    s.supervisor.sync();
    await flush();
    expect(s.orch.run("lead")).toMatchObject({ status: "paused", error: CONTINUATION_LIMIT });
    expect(s.orch.run("lead")!.tasks[0].status).toBe("interrupted");
  });

  it("pauses the run and hands the results back when the wake-up turn fails", async () => {
    const s = await supervised([queuedTask("a", ["src"])]);
    s.turns[0].settle({ status: "completed", text: "x" });
    await flush();
    s.supervisor.sync();
    await flush();
    s.turns[1].settle({ status: "failed", text: "", error: "" });
    await flush();
    expect(s.orch.run("lead")).toMatchObject({ status: "paused", error: "Lead continuation was interrupted. Its agents were stopped; review and resume." });
    expect(s.orch.run("lead")!.tasks[0].delivered).toBe(false);
  });
  // A run active when the program ended: "a" was blocked and not yet reported, "lib" was running.
  async function resumed() {
    const blocked = outsideScope("Task a", "/etc/x");
    const rows = new Map([
      [
        "lead",
        JSON.stringify({
          version: 2,
          leadId: "lead",
          cwd: "/p",
          status: "active",
          allowedHarnesses: ["codex"],
          maxWorkers: 2,
          tasks: [queuedTask("a", ["src"], { status: "blocked", delivered: false, error: blocked }), queuedTask("lib", ["lib"], { status: "running", activeDispatchId: "d-lib" })],
          dispatches: [{ id: "d-lib", taskId: "lib", state: "running", stage: "turn_submitted" }],
        }),
      ],
    ]);
    const store = memoryHistory(rows);
    const lead: HostSession = { id: "lead", title: "Lead", cwd: "/p" };
    const window = memoryHost([lead]);
    const orch = new Orchestrator(store.history, window.host, { log: () => undefined });
    new Supervisor(orch);
    await orch.hydrate("lead");
    await orch.start("lead", ["codex"], 2);
    await flush();
    const leadTurns = () => window.turns.filter((t) => t.sessionId === "lead");
    return { orch, blocked, leadTurns, ...window };
  }

  it("tells a resumed run's lead of the interruption and the blocked task once", async () => {
    const s = await resumed();
    expect(s.leadTurns()).toHaveLength(1);
    const [note] = s.leadTurns();
    expect(note.text.startsWith(`Previous interruption: ${RUN_INTERRUPTED}\nInterrupted workers were continued`)).toBe(true);
    expect(note.text).toContain(`a — Task a: blocked\n${s.blocked}\n`);
    expect(note.text).not.toContain("lib — Task lib");
    expect(s.orch.run("lead")).toMatchObject({ status: "active", continuations: 1 });
    expect(s.orch.run("lead")!.lastPauseReason).toBeUndefined();
    note.settle({ status: "completed", text: "Noted." });
    await flush();
    s.turns.find((t) => t.sessionId === "w-lib")!.settle({ status: "completed", text: "built lib" });
    await flush();
    expect(s.leadTurns()).toHaveLength(2);
    const next = s.leadTurns()[1].text;
    expect(next).toContain("lib — Task lib: completed\n\nbuilt lib");
    expect(next).not.toContain("Previous interruption");
    expect(next).not.toContain("Task a");
  });

  it.each([
    ["cancelled", undefined, "Lead continuation was interrupted. Its agents were stopped; review and resume."],
    ["failed", "Codex app-server exited", "Codex app-server exited"],
  ])("pauses a resumed run whose first wake-up turn ends %s, with the blocked task to report again", async (status, error, reason) => {
    const s = await resumed();
    s.leadTurns()[0].settle({ status: status as "cancelled", text: "", error });
    await flush();
    const run = s.orch.run("lead")!;
    expect(run).toMatchObject({ status: "paused", error: reason });
    expect(run.tasks.find((t) => t.id === "a")).toMatchObject({ status: "blocked", delivered: false });
  });
});
