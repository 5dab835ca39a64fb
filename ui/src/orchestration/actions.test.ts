import { describe, expect, it } from "vitest";
import { COMMAND_LIMIT, ControlActions, inactiveReason } from "./actions";
import { Orchestrator, type HostSession } from "./orchestrator";
import { memoryHistory, memoryHost, queuedTask } from "./testing/memoryHost";

const flush = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

async function running(tasks = [queuedTask("a", ["src"])], rows = new Map<string, string>()) {
  const store = memoryHistory(rows);
  const window = memoryHost([{ id: "lead", title: "Lead", cwd: "/p" } as HostSession]);
  const orch = new Orchestrator(store.history, window.host, { log: () => undefined });
  await orch.start("lead", ["codex"], 2, { tasks });
  await flush();
  const actions = new ControlActions(orch);
  const ask = (requestId: string, action: string, input: unknown = {}) => actions.handle("lead", requestId, action, input);
  return { orch, actions, ask, ...store, ...window };
}

const delegate = (extra: Record<string, unknown> = {}) => ({ title: "Docs", harness: "codex", prompt: "Write the docs", files: ["docs"], ...extra });

describe("control action admission", () => {
  it.each([
    ["x", {}, 'Unknown action "x". Use one of: list, delegate, get, message, retry, cancel, wait, review, finish, steer, respond, answer. Run the control CLI with --help.'],
    ["get", { foo: 1 }, "Unknown get field: foo. get accepts: taskId."],
    ["list", { a: 1, b: 2 }, "Unknown list fields: a, b. list takes no input."],
    ["get", { taskId: "nope" }, "Task does not belong to this run. Use a taskId returned by delegate or list."],
    ["get", { taskId: " " }, "Invalid taskId: provide a non-empty string"],
    ["wait", { timeoutSeconds: 26 }, "timeoutSeconds must be 0 to 25"],
    ["wait", { timeoutSeconds: "1" }, "timeoutSeconds must be 0 to 25"],
    ["delegate", delegate({ files: [] }), "Declare at least one file/directory scope in files, or '.' for exclusive checkout access"],
    ["delegate", delegate({ harness: "claude" }), 'Harness "claude" is not allowed in this run. Allowed: codex.'],
    ["delegate", delegate({ model: "x" }), "Choose a model ID returned by list for codex: gpt-5, gpt-5-mini."],
    ["delegate", delegate({ dependsOn: ["zz"] }), "dependsOn must hold taskIds from this run; unknown or cancelled: zz."],
    ["delegate", delegate({ title: "t".repeat(161) }), "Invalid title: keep it under 160 characters"],
    ["finish", {}, "Review all remaining tasks before finishing. Outstanding: Task a (running). Accept a completed task with review, correct a failed or blocked task with message/retry, or drop it with cancel."],
    ["message", { taskId: "a", text: "again" }, "Wait for this worker or cancel it before sending a new turn; Task a is running."],
  ])("%s %j fails with its text and changes nothing", async (action, input, error) => {
    const s = await running();
    const before = JSON.stringify(s.orch.run("lead"));
    await expect(s.ask("r1", action, input)).rejects.toThrow(error);
    expect(JSON.stringify(s.orch.run("lead"))).toBe(before);
  });

  it("answers a repeated request from the saved log, also after a restart, and refuses other input", async () => {
    const s = await running();
    const first = (await s.ask("r1", "delegate", delegate())) as { taskId: string };
    expect(first).toMatchObject({ status: "queued" });
    expect(await s.ask("r1", "delegate", delegate())).toEqual(first);
    await expect(s.ask("r1", "delegate", delegate({ title: "Other" }))).rejects.toThrow("Request ID was already used with different input");
    expect(s.orch.run("lead")!.tasks.filter((t) => t.title === "Docs")).toHaveLength(1);
    // A new window over the same history.
    const again = memoryHistory(s.rows);
    const orch = new Orchestrator(again.history, memoryHost([{ id: "lead", cwd: "/p" }]).host, { log: () => undefined });
    await orch.hydrate("lead");
    expect(await new ControlActions(orch).handle("lead", "r1", "delegate", delegate())).toEqual(first);
  });

  it("picks the first listed model and joins a repeated request still running", async () => {
    const s = await running();
    const one = s.ask("r1", "delegate", delegate());
    const two = s.ask("r1", "delegate", delegate());
    expect(await one).toEqual(await two);
    const task = s.orch.run("lead")!.tasks.find((t) => t.title === "Docs")!;
    expect(task).toMatchObject({ model: "gpt-5", files: ["docs"], scopes: ["/p/docs"], workspacePolicy: "isolated-child" });
  });

  it("stops delegating at 40 tasks and stops mutating at 512 logged requests while list still works", async () => {
    const tasks = Array.from({ length: 40 }, (_, i) => queuedTask(`t${i}`, [`d${i}`]));
    const s = await running(tasks);
    await expect(s.ask("r", "delegate", delegate())).rejects.toThrow("This run has reached its 40-task limit");
    const requests = Object.fromEntries(Array.from({ length: 512 }, (_, i) => [`q${i}`, { signature: "x", result: null }]));
    await s.orch.commit({ ...s.orch.run("lead")!, requests });
    await expect(s.ask("r513", "cancel", { taskId: "t1" })).rejects.toThrow(COMMAND_LIMIT);
    expect(await s.ask("r514", "list")).toMatchObject({ harnesses: [{ harness: "codex" }] });
  });

  it("lets a paused run answer list, get and wait and refuses delegate with the reason", async () => {
    const s = await running();
    await s.orch.pause("lead", "Could not save run: disk full");
    const reason = inactiveReason(s.orch.run("lead")!);
    expect(reason.startsWith("This run is paused. Could not save run: disk full list, get and wait remain available")).toBe(true);
    await expect(s.ask("r1", "delegate", delegate())).rejects.toThrow(reason);
    expect(await s.ask("r2", "list")).toMatchObject({ run: { status: "paused", recovery: reason } });
    expect(await s.ask("r3", "get", { taskId: "a" })).toMatchObject({ runStatus: "paused", status: "interrupted" });
    expect(await s.ask("r4", "wait", { timeoutSeconds: 0 })).toMatchObject({ status: "paused" });
    expect(s.orch.run("lead")!.requests).toEqual({});
  });
});

describe("control actions", () => {
  it("returns from wait when a task settles, and at once with 0", async () => {
    const s = await running();
    const view = (await s.ask("w0", "wait", { timeoutSeconds: 0 })) as { tasks: { status: string; prompt?: string; scopes?: string[] }[]; cli?: string };
    expect(view.tasks[0].status).toBe("running");
    expect(view.tasks[0].prompt).toBeUndefined();
    expect(view.cli).toBeUndefined();
    const waiting = s.ask("w1", "wait", { timeoutSeconds: 25 });
    s.turns[0].settle({ status: "completed", text: "ok" });
    expect(((await waiting) as { tasks: { status: string }[] }).tasks[0].status).toBe("completed");
  });

  it("decides a pending approval only with its exact request id", async () => {
    const s = await running();
    s.pending.set("w-a", { kind: "approval", requestId: 7, label: "Run npm test", detail: "npm test" });
    expect(await s.ask("g", "get", { taskId: "a" })).toMatchObject({ needsInput: { kind: "approval", requestId: 7 } });
    await expect(s.ask("r1", "respond", { taskId: "a", requestId: "7", decision: "allow" })).rejects.toThrow("Stale requestId. Task a is waiting on 7.");
    await expect(s.ask("r2", "answer", { taskId: "a", requestId: 7, skip: true })).rejects.toThrow("Task a is not waiting on a question.");
    await expect(s.ask("r3", "respond", { taskId: "a", requestId: 7, decision: "maybe" })).rejects.toThrow('decision must be "allow" or "deny"');
    expect(await s.ask("r4", "respond", { taskId: "a", requestId: 7, decision: "allow" })).toEqual({ taskId: "a", decision: "allow" });
    s.pending.set("w-a", { kind: "question", requestId: "q", label: "Pick", questions: [{ id: "db", options: [{ id: "pg" }, { id: "lite" }] }] });
    await expect(s.ask("r5", "answer", { taskId: "a", requestId: "q", answers: { x: ["pg"] } })).rejects.toThrow('Unknown question "x". Ask for: db.');
    await expect(s.ask("r6", "answer", { taskId: "a", requestId: "q", answers: { db: ["my", "ms"] } })).rejects.toThrow('Unknown options for "db": my, ms. Choose from: pg, lite.');
    await expect(s.ask("r7", "answer", { taskId: "a", requestId: "q", answers: { db: [] } })).rejects.toThrow('Answer at least one question, or pass {"skip":true}');
    expect(await s.ask("r8", "answer", { taskId: "a", requestId: "q", answers: { db: ["pg"] } })).toEqual({ taskId: "a", answered: true });
  });

  it("reviews a completed task: integrates it, cleans up, and lets the run finish", async () => {
    const s = await running();
    await expect(s.ask("r0", "review", { taskId: "a" })).rejects.toThrow("Only a completed result can be accepted; Task a is running. Wait for it to finish, or cancel it.");
    s.turns[0].settle({ status: "completed", text: "done" });
    await flush();
    expect(await s.ask("r1", "review", { taskId: "a" })).toEqual({ accepted: true, integrated: true, cleaned: true });
    expect(s.integrated).toEqual(["a"]);
    const run = s.orch.run("lead")!;
    expect(run.tasks[0]).toMatchObject({ accepted: true, acceptedDispatchId: run.tasks[0].lastDispatchId });
    expect(run.tasks[0].workspace).toBeUndefined();
    expect(run.dispatches[0].stage).toBe("cleaned");
    expect(await s.ask("r2", "finish")).toEqual({ finished: true });
    await flush();
    expect(s.orch.run("lead")!.status).toBe("finished");
    expect(s.calls[s.calls.length - 1]).toBe("control_disable");
  });

  it("reports a failed cleanup while the review still succeeds", async () => {
    const s = await running();
    s.host.cleanupWorker = async () => {
      throw new Error("worktree is locked");
    };
    s.turns[0].settle({ status: "completed", text: "done" });
    await flush();
    expect(await s.ask("r1", "review", { taskId: "a" })).toEqual({ accepted: true, integrated: true, cleaned: false, cleanupError: "worktree is locked" });
    expect(s.orch.run("lead")!.dispatches[0].cleanupError).toBe("worktree is locked");
  });

  it("re-queues a settled task with message and retry", async () => {
    const s = await running();
    s.turns[0].settle({ status: "failed", text: "", error: "boom" });
    await flush();
    await expect(s.ask("r0", "steer", { taskId: "a", text: "x" })).rejects.toThrow("Only a running agent can be steered; Task a is failed. Send it a fresh turn with message.");
    expect(await s.ask("r1", "retry", { taskId: "a", text: "Try lib too", files: ["lib", "lib"] })).toEqual({ taskId: "a", status: "queued", files: ["lib"] });
    await flush();
    const task = s.orch.run("lead")!.tasks[0];
    expect(task).toMatchObject({ status: "running", prompt: "Try lib too", files: ["lib"], scopes: ["/p/lib"] });
  });
});
