import { describe, expect, it } from "vitest";
import { checkoutDescriptor } from "../turns";
import { BRANCH_MOVED, CONFIG_CHANGED, WORKTREE_MISSING, createWorkerCheckouts, workerBranch, type WorkerSession } from "./workers";
import { queuedTask } from "./testing/memoryHost";
import type { OrchestrationRun } from "./model";

const run = { leadId: "lead", workspace: checkoutDescriptor("/p", "/p"), status: "active", tasks: [], dispatches: [] } as unknown as OrchestrationRun;
const tree = (path: string, head = "c1", branch: string | null = null) => ({ path, head, branch, isMain: path === "/p" });

function window(worktrees: ReturnType<typeof tree>[], sessions: WorkerSession[] = []) {
  const calls: [string, Record<string, unknown>][] = [];
  const open = new Map(sessions.map((s) => [s.id, s]));
  const checkouts = createWorkerCheckouts({
    invoke: async (command, args) => {
      calls.push([command, args]);
      if (command === "git_worktrees") return { worktrees, defaultRoot: "/p-worktrees" };
      if (command === "git_orchestration_worktree_create") return tree(`/p-worktrees/${String(args.branch).replace("/", "-")}`, "c1", String(args.branch));
      if (command === "control_attach_worker") return "/tmp/orvex-worker-1";
      if (command === "session_checkpoint_cleanup_safe") return true;
      if (command === "git_orchestration_worktree_remove") return { sessionIds: [], projectCwd: "/p" };
      return null;
    },
    open: (id) => open.get(id),
    stored: async () => null,
    fresh: (_r, task) => ({ id: task.sessionId, harness: task.harness, model: task.model, cwd: "/p", title: task.title }),
    put: async (s) => void open.set(s.id, s),
    stop: async () => undefined,
    moveOut: () => undefined,
    reviewChanged: () => undefined,
  });
  return { ...checkouts, calls, open };
}

const lead: WorkerSession = { id: "lead", harness: "codex", model: "gpt-5", cwd: "/p", runtimeMode: "full-access" };

describe("worker checkouts", () => {
  it.each([
    ["3f2a9c1e-7b4d-4e5f-8a9b-0c1d2e3f4a5b", "ox/orch-3f2a9c1e7b4d"],
    ["AB-cd", "ox/orch-abcd"],
    ["---", `ox/orch-${(42).toString(36)}`],
  ])("names the branch of task %s %s", (id, branch) => {
    expect(workerBranch(id, 42)).toBe(branch);
  });

  it("prepares a new worker with the lead's permission mode, its own folder and a recorded baseline", async () => {
    const w = window([tree("/p")], [lead]);
    const task = queuedTask("3f2a9c1e-7b4d", ["src"]);
    const prepared = await w.createWorker(run, task);
    expect(prepared).toEqual({ workspace: checkoutDescriptor("/p", "/p-worktrees/ox-orch-3f2a9c1e7b4d", "ox/orch-3f2a9c1e7b4d"), scratchDir: "/tmp/orvex-worker-1" });
    expect(w.open.get(task.sessionId)).toMatchObject({ runtimeMode: "full-access", orchestrationLeadId: "lead", worktreeCwd: "/p-worktrees/ox-orch-3f2a9c1e7b4d", title: task.title });
    expect(w.calls.map(([c]) => c)).toEqual(["git_orchestration_worktree_create", "control_attach_worker", "session_checkpoint_ensure"]);
  });

  it("refuses a vanished retained worktree and a worker whose model changed", async () => {
    const retained = queuedTask("a", ["src"], { workspace: checkoutDescriptor("/p", "/p-worktrees/a", "ox/orch-a") });
    await expect(window([tree("/p")], [lead]).createWorker(run, retained)).rejects.toThrow(WORKTREE_MISSING);
    const switched: WorkerSession = { id: retained.sessionId, harness: "codex", model: "gpt-5-mini", cwd: "/p", worktreeCwd: "/p-worktrees/a" };
    await expect(window([tree("/p"), tree("/p-worktrees/a")], [lead, switched]).createWorker(run, retained)).rejects.toThrow(CONFIG_CHANGED);
  });

  it("keeps the worker checkout when the lead's branch moved", async () => {
    const task = queuedTask("a", ["src"], { workspace: checkoutDescriptor("/p", "/p-worktrees/a", "ox/orch-a") });
    const w = window([tree("/p", "c2"), tree("/p-worktrees/a", "c1")], [lead]);
    await expect(w.integrateWorker(run, task)).rejects.toThrow(BRANCH_MOVED);
    expect(await w.cleanupWorker(run, task, true)).toBe(false);
    expect(w.calls.some(([c]) => c === "git_orchestration_worktree_remove")).toBe(false);
  });

  it("removes an unchanged worker's worktree and branch", async () => {
    const task = queuedTask("a", ["src"], { workspace: checkoutDescriptor("/p", "/p-worktrees/a", "ox/orch-a") });
    const w = window([tree("/p"), tree("/p-worktrees/a")], [lead]);
    expect(await w.cleanupWorker(run, task, true)).toBe(true);
    expect(w.calls.map(([c]) => c)).toEqual(["git_worktrees", "session_checkpoint_cleanup_safe", "git_orchestration_worktree_remove", "git_orchestration_branch_remove", "session_checkpoint_forget"]);
  });
});
