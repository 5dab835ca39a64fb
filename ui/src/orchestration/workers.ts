// The window's side of a worker's checkout: preparing its worktree, folder
// and session, copying an accepted worker's changes into the lead's
// checkout, and removing the worker checkout once nothing in it is needed.
import { pathKey } from "../lib/paths";
import { checkoutDescriptor } from "../turns";
import type { WorktreeList, WorktreeRecord } from "../worktrees";
import type { HistoryInvoke } from "./history";
import type { OrchestrationRun, OrchestrationTask, RunWorkspace } from "./model";

export const WORKTREE_MISSING = "This worker's retained worktree is missing. Its saved changes cannot be retried automatically.";
export const CONFIG_CHANGED = "This worker's configuration changed. Restore its approved harness, model and project before retrying.";
export const STORED_CHANGED = "The saved worker no longer matches its approved model. Create a new assignment.";
export const BRANCH_MOVED = "The worker or lead branch moved while this task was running. The worker worktree was kept for manual review.";
export const NOT_REGISTERED = "The worker or lead checkout is no longer registered. The worker worktree was kept.";
export const MOVED_BEFORE_CLEANUP = "The worker or lead branch moved before cleanup. The worker worktree was kept for manual review.";

/** The worker session fields this module reads and writes. */
export interface WorkerSession {
  id: string;
  harness: string;
  model: string;
  cwd: string;
  worktreeCwd?: string;
  branch?: string;
  worktreeRemoved?: boolean;
  runtimeMode?: string;
  orchestrationLeadId?: string;
  title?: string;
  busy?: boolean;
  [key: string]: unknown;
}

/** What the window lends the worker checkouts. */
export interface WorkerWindow {
  invoke: HistoryInvoke;
  /** The session open in the window. */
  open(id: string): WorkerSession | undefined;
  /** The stored session, for a worker not open in the window. */
  stored(id: string): Promise<WorkerSession | null>;
  /** A new worker session record. */
  fresh(run: OrchestrationRun, task: OrchestrationTask, lead: WorkerSession): WorkerSession;
  /** Puts the session into the window (or updates it there) and saves it. */
  put(session: WorkerSession): Promise<void>;
  /** Stops the session's turn and agent processes, and waits for its pending captures and saves. */
  stop(id: string): Promise<void>;
  /** Moves the sessions out of the removed worktree, back to the project folder. */
  moveOut(sessionIds: readonly string[], checkout: string, projectCwd: string): void;
  /** Tells the review views that the session's changes changed. */
  reviewChanged(sessionId: string): void;
}

/** The worker's branch: "ox/orch-" and the first twelve letters and digits of its task id. */
export function workerBranch(taskId: string, now = Date.now()): string {
  const tail = taskId.replace(/[^A-Za-z0-9]/g, "").slice(0, 12).toLowerCase();
  return `ox/orch-${tail || now.toString(36)}`;
}

export function createWorkerCheckouts(win: WorkerWindow) {
  const worktrees = async (run: OrchestrationRun) => ((await win.invoke("git_worktrees", { cwd: run.workspace.checkoutCwd })) as WorktreeList).worktrees;
  const listed = (list: readonly WorktreeRecord[], path: string) => list.find((w) => pathKey(w.path) === pathKey(path));

  async function createWorker(run: OrchestrationRun, task: OrchestrationTask): Promise<{ workspace: RunWorkspace; scratchDir?: string }> {
    const lead = win.open(run.leadId);
    if (!lead) throw new Error("Lead session is unavailable");
    let workspace: RunWorkspace;
    if (task.workspacePolicy === "shared") workspace = checkoutDescriptor(run.workspace.projectCwd, run.workspace.checkoutCwd, run.workspace.branch);
    else if (task.workspace) {
      const found = listed(await worktrees(run), task.workspace.checkoutCwd);
      if (!found) throw new Error(WORKTREE_MISSING);
      workspace = checkoutDescriptor(run.workspace.projectCwd, found.path, found.branch ?? task.workspace.branch);
    } else {
      const record = (await win.invoke("git_orchestration_worktree_create", { cwd: run.workspace.checkoutCwd, branch: workerBranch(task.id) })) as WorktreeRecord;
      workspace = checkoutDescriptor(run.workspace.projectCwd, record.path, record.branch ?? workerBranch(task.id));
    }
    const scratchDir = String(await win.invoke("control_attach_worker", { leadId: run.leadId, sessionId: task.sessionId }));
    const place = (s: WorkerSession): WorkerSession => ({
      ...s,
      cwd: workspace.projectCwd,
      worktreeCwd: pathKey(workspace.checkoutCwd) === pathKey(workspace.projectCwd) ? undefined : workspace.checkoutCwd,
      branch: workspace.branch,
      worktreeRemoved: false,
      runtimeMode: lead.runtimeMode,
      orchestrationLeadId: run.leadId,
    });
    const open = win.open(task.sessionId);
    if (open) {
      const sameCheckout = open.worktreeRemoved || pathKey(open.worktreeCwd || open.cwd) === pathKey(workspace.checkoutCwd);
      if (open.harness !== task.harness || open.model !== task.model || pathKey(open.cwd) !== pathKey(workspace.projectCwd) || !sameCheckout) throw new Error(CONFIG_CHANGED);
      await win.put(place(open));
    } else {
      const stored = await win.stored(task.sessionId);
      if (stored && (stored.harness !== task.harness || stored.model !== task.model)) throw new Error(STORED_CHANGED);
      await win.put(place(stored ? { ...stored, busy: false } : win.fresh(run, task, lead)));
    }
    // The worker's baseline: every file the seeding changed is recorded before its first turn,
    // so seeded files it leaves alone do not block its review.
    if (workspace.kind === "worktree") await win.invoke("session_checkpoint_ensure", { sessionId: task.sessionId, cwd: workspace.checkoutCwd });
    return { workspace, scratchDir };
  }

  async function integrateWorker(run: OrchestrationRun, task: OrchestrationTask): Promise<unknown> {
    if (!task.workspace) throw new Error("This worker's isolated checkout is unavailable");
    await win.stop(task.sessionId);
    const list = await worktrees(run);
    const worker = listed(list, task.workspace.checkoutCwd);
    const leadCheckout = listed(list, run.workspace.checkoutCwd);
    if (!worker || !leadCheckout) throw new Error(NOT_REGISTERED);
    if (worker.head !== leadCheckout.head) throw new Error(BRANCH_MOVED);
    return win.invoke("session_checkpoint_apply", { sessionId: task.sessionId, fromCwd: task.workspace.checkoutCwd, toCwd: run.workspace.checkoutCwd });
  }

  async function cleanupWorker(run: OrchestrationRun, task: OrchestrationTask, unchangedOnly: boolean): Promise<boolean> {
    const checkout = task.workspace;
    if (!checkout || checkout.kind !== "worktree") return true;
    const list = await worktrees(run);
    const worker = listed(list, checkout.checkoutCwd);
    if (worker) {
      const leadCheckout = listed(list, run.workspace.checkoutCwd);
      if (!leadCheckout || leadCheckout.head !== worker.head) {
        if (unchangedOnly) return false;
        throw new Error(MOVED_BEFORE_CLEANUP);
      }
      if (unchangedOnly) {
        if (!(await win.invoke("session_checkpoint_cleanup_safe", { sessionId: task.sessionId, cwd: checkout.checkoutCwd }))) return false;
      } else {
        await win.invoke("session_checkpoint_apply", { sessionId: task.sessionId, fromCwd: checkout.checkoutCwd, toCwd: run.workspace.checkoutCwd });
      }
      await win.stop(task.sessionId);
      const removal = (await win.invoke("git_orchestration_worktree_remove", { cwd: run.workspace.checkoutCwd, path: checkout.checkoutCwd })) as { sessionIds: string[]; projectCwd: string };
      win.moveOut([task.sessionId, ...removal.sessionIds], checkout.checkoutCwd, removal.projectCwd);
    } else {
      if (unchangedOnly) return false;
      const open = win.open(task.sessionId);
      if (open && !open.worktreeRemoved) win.moveOut([task.sessionId], checkout.checkoutCwd, run.workspace.projectCwd);
    }
    if (checkout.branch) await win.invoke("git_orchestration_branch_remove", { cwd: run.workspace.checkoutCwd, branch: checkout.branch });
    await win.invoke("session_checkpoint_forget", { sessionId: task.sessionId });
    win.reviewChanged(task.sessionId);
    return true;
  }

  return { createWorker, integrateWorker, cleanupWorker };
}
